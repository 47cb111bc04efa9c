/*
 * Checks how a connection record is read from JSON and written back. Loading sets most fields to
 * defaults first and then takes each key only if its value has the right kind, so a damaged record
 * still gives a usable connection. Saving writes the whole record, either into the given value or
 * into an element of an array. Some tests load text, others save, and two send a record through
 * both directions.
 */
#include "library/csconnection.h"

#include "core/jsonfile.h"

#include <gtest/gtest.h>

namespace {

// A parse failure is reported with its text, but the value is still returned, so the calling test
// goes on.
Json::Value Json(const char* text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

// Loading must report success for whatever JSON it gets, including wrong kinds; tests of bad input
// rely on that.
CSConnection Loaded(const char* text) {
  CSConnection c(0);
  EXPECT_TRUE(c.LoadJson(Json(text), 0));
  return c;
}

TEST(Connection, AnEmptyObjectGivesTheDefaultsAndKeepsTheSwitches) {
  CSConnection c(7);
  EXPECT_EQ(c.kind, 7);
  // Fills the record first, so that the second load shows which fields are reset and which are
  // left alone.
  c.LoadJson(Json(R"({"name":"n","host":"1.2.3.4","port":"9","type":"RS232","rs232":{"bitrate":"9600"},
                      "time":0.5,"isURL":1,"isDHCP":2,"isDDNS":3,"isBuff":4,"isServer":5,"DDNSname":"d"})"),
             0);
  ASSERT_EQ(c.hasRs232, 1);
  // An empty object resets the address, login, time, type and serial settings. The five switches,
  // DDNSname and the kind from the constructor keep their values, so loading into a used object is
  // not the same as loading into a new one.
  EXPECT_TRUE(c.LoadJson(Json("{}"), 0));
  EXPECT_EQ(c.type, kConnectionOther);
  EXPECT_EQ(c.host, QStringLiteral("0.0.0.0"));
  EXPECT_EQ(c.ghost, QStringLiteral("0.0.0.0"));
  EXPECT_TRUE(c.name.isEmpty() && c.port.isEmpty() && c.gport.isEmpty() && c.login.isEmpty() &&
              c.pass.isEmpty());
  EXPECT_EQ(c.time, 0.0);
  EXPECT_EQ(c.hasRs232, 0);
  EXPECT_EQ(c.rs232.bitrate, QStringLiteral("57600"));
  EXPECT_EQ(c.rs232.stop, QStringLiteral("1"));
  EXPECT_EQ(c.rs232.parity, QStringLiteral("NO"));
  EXPECT_EQ(c.rs232.flowcontrol, QStringLiteral("NONE"));
  EXPECT_EQ(c.isURL, 1);
  EXPECT_EQ(c.isDHCP, 2);
  EXPECT_EQ(c.isDDNS, 3);
  EXPECT_EQ(c.isBuff, 4);
  EXPECT_EQ(c.isServer, 5);
  EXPECT_EQ(c.DDNSname, QStringLiteral("d"));
  EXPECT_EQ(c.kind, 7);

  // Not an object at all: the same defaults, and no exception.
  for (const char* other : {"[1,2]", "\"x\"", "null", "3"})
    EXPECT_EQ(Loaded(other).host, QStringLiteral("0.0.0.0")) << other;
}

TEST(Connection, EachKeyIsTakenOnlyInItsKind) {
  // Type names match by exact case, and anything else becomes "Other".
  EXPECT_EQ(Loaded(R"({"type":"TCP"})").type, kConnectionTCP);
  EXPECT_EQ(Loaded(R"({"type":"rs232"})").type, kConnectionOther);
  EXPECT_EQ(Loaded(R"({"type":1})").type, kConnectionOther);
  // The port alone may be a text or an integer; a fraction leaves it empty.
  EXPECT_EQ(Loaded(R"({"port":8080})").port, QStringLiteral("8080"));
  EXPECT_EQ(Loaded(R"({"port":"8080"})").port, QStringLiteral("8080"));
  EXPECT_EQ(Loaded(R"({"port":80.5})").port, QString());
  EXPECT_EQ(Loaded(R"({"host":7})").host, QStringLiteral("0.0.0.0"));
  // Switches accept only integers that fit an int: true, 1.0 and 4294967295 all leave 0, while 2
  // is kept as 2 and not reduced to 1.
  EXPECT_EQ(Loaded(R"({"isURL":true})").isURL, 0);
  EXPECT_EQ(Loaded(R"({"isURL":1.0})").isURL, 0);
  EXPECT_EQ(Loaded(R"({"isURL":2})").isURL, 2);
  EXPECT_EQ(Loaded(R"({"isServer":4294967295})").isServer, 0);

  // "time": a real as it is, an integer in twentieths; other kinds are skipped, not thrown.
  const struct {
    const char* json;
    double time;
  } times[] = {{R"({"time":10})", 0.5},     {R"({"time":0.25})", 0.25},       {R"({"time":0})", 0.0},
               {R"({"time":true})", 0.05},  {R"({"time":-20})", -1.0},        {R"({"time":null})", 0.0},
               {R"({"time":"abc"})", 0.0},  {R"({"time":{}})", 0.0},          {R"({"time":[1]})", 0.0},
               {R"({"time":3000000000})", 0.0}, {R"({"time":-3000000000})", 0.0}};
  for (const auto& t : times) {
    SCOPED_TRACE(t.json);
    EXPECT_DOUBLE_EQ(Loaded(t.json).time, t.time);
  }
  // A skipped "time" leaves a whole record: the keys read after it are there.
  const CSConnection after = Loaded(R"({"time":"abc","type":"RS232","rs232":{"stop":"2"},"isBuff":1})");
  EXPECT_EQ(after.type, kConnectionRS232);
  EXPECT_EQ(after.rs232.stop, QStringLiteral("2"));
  EXPECT_EQ(after.isBuff, 1);
}

TEST(Connection, SerialSettingsBelongOnlyToAnRS232Connection) {
  // The serial block is read only when the type says RS232, whatever the file holds; otherwise the
  // defaults stay and saving leaves the block out.
  CSConnection tcp = Loaded(R"({"type":"TCP","rs232":{"bitrate":"9600"}})");
  EXPECT_EQ(tcp.hasRs232, 0);
  EXPECT_EQ(tcp.rs232.bitrate, QStringLiteral("57600"));
  Json::Value saved;
  tcp.SaveJson(saved, -1);
  EXPECT_FALSE(saved.isMember("rs232"));

  CSConnection serial = Loaded(R"({"type":"RS232","rs232":{"bitrate":"9600","stop":2}})");
  EXPECT_EQ(serial.hasRs232, 1);
  EXPECT_EQ(serial.rs232.bitrate, QStringLiteral("9600"));
  EXPECT_EQ(serial.rs232.stop, QStringLiteral("1"));  // not a string
  EXPECT_EQ(serial.rs232.parity, QStringLiteral("NO"));
  // Emptied first, so that nothing from the TCP record can pass for output of the serial one.
  saved.clear();
  serial.SaveJson(saved, -1);
  EXPECT_EQ(saved["rs232"], Json(R"({"bitrate":"9600","stop":"1","parity":"NO","flowcontrol":"NONE"})"));

  // A block that is not an object counts as none, even for the right type.
  EXPECT_EQ(Loaded(R"({"type":"RS232","rs232":"9600"})").hasRs232, 0);
}

TEST(Connection, SaveWritesEveryKeyAndReadsBack) {
  CSConnection c(0);
  c.type = kConnectionRS232;
  c.name = QStringLiteral("Projector");
  c.host = QStringLiteral("10.0.0.9");
  c.port = QStringLiteral("4352");
  c.login = QStringLiteral("admin");
  c.pass = QStringLiteral("secret");
  c.ghost = QStringLiteral("10.0.0.10");
  c.gport = QStringLiteral("23");
  c.time = 1.25;
  c.isURL = 1;
  c.isDHCP = 1;
  c.isDDNS = 1;
  c.isBuff = 1;
  c.isServer = 1;
  c.DDNSname = QStringLiteral("dyn");
  c.hasRs232 = 1;
  c.rs232.bitrate = QStringLiteral("19200");

  Json::Value saved;
  c.SaveJson(saved, -1);
  // The comparison covers the whole object, so a key that is missing or extra fails as well.
  EXPECT_EQ(saved, Json(R"({"name":"Projector","host":"10.0.0.9","port":"4352","ghost":"10.0.0.10",
      "gport":"23","login":"admin","pass":"secret","time":1.25,"type":"RS232","isURL":1,"isDHCP":1,
      "isDDNS":1,"DDNSname":"dyn","isBuff":1,"isServer":1,
      "rs232":{"bitrate":"19200","stop":"1","parity":"NO","flowcontrol":"NONE"}})"));

  CSConnection back(0);
  back.LoadJson(saved, 0);
  Json::Value again;
  back.SaveJson(again, -1);
  // Comparing the second save with the first tests reading and writing together: a field lost on
  // loading would come back as its default.
  EXPECT_EQ(again, saved);

  // A kind outside the table is written as "Other".
  c.type = 42;
  c.SaveJson(saved, -1);
  EXPECT_EQ(saved["type"], "Other");
}

TEST(Connection, IndexConventionOfSave) {
  CSConnection c(0);
  Json::Value array;
  // An index of -1 writes into the value itself, while one from 0 up writes an array element.
  // Index 2 on an empty value makes an array of three, with nulls in the places before it.
  c.SaveJson(array, 2);
  ASSERT_TRUE(array.isArray());
  ASSERT_EQ(array.size(), 3u);
  EXPECT_TRUE(array[0].isNull());
  EXPECT_EQ(array[2]["host"], "0.0.0.0");

  Json::Value serial;
  c.rs232.SaveJson(serial, 1);
  EXPECT_EQ(serial[1]["parity"], "NO");

  // An object has no elements: nothing is written, nothing thrown.
  Json::Value object = Json(R"({"a":1})");
  c.SaveJson(object, 0);
  c.rs232.SaveJson(object, 0);
  EXPECT_EQ(object, Json(R"({"a":1})"));
}

TEST(Connection, EscapedAndPlainTextsInTheFile) {
  CSConnection c(0);
  // The name is stored as an escape sequence in plain text, whose backslash JSON doubles, while
  // the host is stored as the single byte E9. U+0141 has no Latin-1 byte, so DDNSname could not
  // survive as a plain one.
  c.name = QStringLiteral("\u00E9");
  c.host = QStringLiteral("\u00E9");
  c.DDNSname = QStringLiteral("\u0141x");
  Json::Value saved;
  c.SaveJson(saved, -1);
  const std::string file = WriteStyledJson8Bit(saved);
  EXPECT_NE(file.find(R"("name" : "\\u00E9")"), std::string::npos) << file;
  EXPECT_NE(file.find("\"host\" : \"\xE9\""), std::string::npos) << file;

  Json::Value parsed;
  // Parses the 8-bit file text instead of reusing the saved value, so the byte form of each field
  // is part of the round trip.
  ASSERT_TRUE(ParseJson(file, parsed));
  CSConnection back(0);
  back.LoadJson(parsed, 0);
  EXPECT_EQ(back.name, QStringLiteral("\u00E9"));
  EXPECT_EQ(back.host, QStringLiteral("\u00E9"));
  EXPECT_EQ(back.DDNSname, QStringLiteral("\u0141x"));
}

}  // namespace
