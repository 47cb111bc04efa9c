#include "library/cslibrary.h"

#include "common/testutil.h"
#include "core/jsonfile.h"
#include "library/drivervocabulary.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(ParseJson(text, v)) << text;
  return v;
}

Json::Value Fixture(const char* name) { return Parse(ReadFixture(QString("library/fixtures/") + name)); }

std::string Saved(const CSLibrary& lib) {
  Json::Value v(Json::objectValue);
  lib.SaveJson(v, -1);
  return WriteStyledJson(v);
}

const CLibraryKeyData* Find(CSLibrary& lib, const char* name) { return lib.GetCommand(QString::fromLatin1(name)); }

int CountPlaceholders(const CSLibrary& lib) {
  return static_cast<int>(std::count_if(lib.commands.begin(), lib.commands.end(),
                                        [](const CLibraryKeyData& c) { return c.defined == 0; }));
}

void ExpectListsAgree(const CSLibrary& lib) {
  ASSERT_EQ(lib.commandNames.size(), static_cast<qsizetype>(lib.commands.size()));
  ASSERT_EQ(lib.commandItems.size(), lib.commands.size());
  for (size_t i = 0; i < lib.commands.size(); ++i)
    EXPECT_EQ(lib.commandNames[static_cast<qsizetype>(i)], lib.commands[i].name) << i;
}

TEST(DriverRecord, NewDriverWritesItsDefaultsAndReadsBackOnlyPlaceholders) {
  CSLibrary fresh;
  Json::Value v(Json::objectValue);
  fresh.SaveJson(v, -1);
  EXPECT_EQ(WriteStyledJson(v), ReadFixture("library/fixtures/driver_new.json"));
  EXPECT_EQ(v.size(), 31u);
  EXPECT_TRUE(v["extkeys"].isObject());
  EXPECT_TRUE(v["extkeys"].empty());
  EXPECT_EQ(v["delay"].type(), Json::realValue);
  EXPECT_EQ(v["polynom"].type(), Json::intValue);

  CSLibrary back;
  ASSERT_TRUE(back.LoadJson(v, 0, false, false));
  EXPECT_EQ(back.extendedFormat, 1);
  ASSERT_EQ(back.commands.size(), 116u);
  ExpectListsAgree(back);
  for (int i = 0; i < 116; ++i) {
    const CLibraryKeyData& c = back.commands[static_cast<size_t>(i)];
    EXPECT_EQ(c.defined, 0);
    EXPECT_EQ(c.id, i + 1);
    EXPECT_EQ(c.name, i < 100 ? StandardCommandName(i + 1) : QString("INPUT %1").arg(i - 99));
    EXPECT_TRUE(c.data.isEmpty());
  }
  EXPECT_TRUE(back.IsSameAs(&back));
  EXPECT_EQ(Saved(back), Saved(fresh));  // placeholders are never written
}

TEST(DriverRecord, KindsAreStrict) {
  CSLibrary lib;
  ASSERT_TRUE(lib.LoadJson(Fixture("driver_kinds.json"), 0, false, false));
  EXPECT_EQ(lib.delay, 0.02);       // 1 is an integer
  EXPECT_EQ(lib.first, 1.0);        // 1.0 is a real
  EXPECT_EQ(lib.next, 0.1);         // a string
  EXPECT_EQ(lib.swin, 16);          // 2.0 is a real
  EXPECT_EQ(lib.repeat, 0);         // beyond 32 bits
  EXPECT_EQ(lib.polynom, 4464);     // 70000 modulo 65536
  EXPECT_EQ(lib.baudrate, "57600");
  EXPECT_EQ(lib.parity, "None");
  EXPECT_EQ(lib.swout, 1);
  CSLibrary real;
  ASSERT_TRUE(real.LoadJson(Parse(R"({"model": "r", "delay": 1.0, "swin": 1e1, "port": -0})"), 0, false, false));
  EXPECT_EQ(real.delay, 1.0);
  EXPECT_EQ(real.swin, 16);
  EXPECT_EQ(real.port, 0);

  // "five", "nothing" and "list" are no command objects.
  EXPECT_EQ(Find(lib, "five"), nullptr);
  EXPECT_EQ(Find(lib, "nothing"), nullptr);
  EXPECT_EQ(Find(lib, "list"), nullptr);
  // "MUTE" comes before "mute" in byte order and takes standard 8; the other stays custom.
  EXPECT_EQ(Find(lib, "MUTE")->id, 8);
  EXPECT_EQ(Find(lib, "mute")->id, 0);
  EXPECT_EQ(Find(lib, "mute")->delay, 0.0);
  EXPECT_EQ(Find(lib, "Out 1 vol")->once, 0);
  EXPECT_EQ(Find(lib, "Out 1 vol")->show, 1);
  EXPECT_EQ(lib.FindCommand("MUTE TOGGLE", true), -1);
  ASSERT_EQ(lib.commands.size(), 4u + 99u + 16u);
  EXPECT_EQ(CountPlaceholders(lib), 99 + 16);
  ExpectListsAgree(lib);

  // Id 2005 lies past output 1: loaded, not written; 1005 is written.
  Json::Value v(Json::objectValue);
  lib.SaveJson(v, -1);
  EXPECT_FALSE(v["extkeys"].isMember("Out 1 vol"));
  EXPECT_EQ(v["extkeys"]["Out 1 ok"]["id"].asInt(), 1005);
  EXPECT_EQ(v["extkeys"].size(), 3u);
}

TEST(DriverRecord, OlderKeysForm) {
  CSLibrary lib;
  ASSERT_TRUE(lib.LoadJson(Fixture("driver_keys.json"), 0, false, false));
  EXPECT_EQ(lib.extendedFormat, 0);
  EXPECT_EQ(lib.comment, "older form");
  const struct {
    const char* name;
    int id;
    int again;
  } cases[] = {{"Vol -", 5, 3}, {"power", 3, 1}, {"ENTER", 39, 1}, {"menu", 20, 1}};
  for (const auto& c : cases) {
    const CLibraryKeyData* cmd = Find(lib, c.name);
    ASSERT_NE(cmd, nullptr) << c.name;
    EXPECT_EQ(cmd->id, c.id) << c.name;
    EXPECT_EQ(cmd->again, c.again) << c.name;
    EXPECT_EQ(cmd->orig, 1);
    EXPECT_EQ(cmd->defined, 1);
    EXPECT_EQ(cmd->checksum, "0");
  }
  EXPECT_EQ(Find(lib, "bad"), nullptr);
  EXPECT_EQ(CountPlaceholders(lib), 96 + 16);

  // Written back in the newer form only.
  Json::Value v(Json::objectValue);
  lib.SaveJson(v, -1);
  EXPECT_FALSE(v.isMember("keys"));
  EXPECT_EQ(v["extkeys"]["Vol -"]["data"].asString(), "AB-CD-EF");
  EXPECT_EQ(v["extkeys"]["Vol -"]["again"].asInt(), 3);

  // An empty older object: FALSE, after the settings were reset and read.
  EXPECT_FALSE(lib.LoadJson(Parse(R"({"model": "E", "swin": 4, "keys": {}})"), 0, false, false));
  EXPECT_EQ(lib.model, "E");
  EXPECT_EQ(lib.swin, 4);
  EXPECT_EQ(lib.extendedFormat, 0);
  EXPECT_TRUE(lib.commands.empty());
  EXPECT_TRUE(lib.commandNames.isEmpty());
}

TEST(DriverRecord, HostileFiles) {
  // "model" not a string: FALSE and nothing changes.
  CSLibrary lib;
  ASSERT_TRUE(lib.LoadJson(Fixture("driver_full.json"), 0, false, false));
  lib.SelectCommand("Power");
  const std::string before = Saved(lib);
  const size_t entries = lib.commands.size();
  for (const Json::Value& v : {Fixture("hostile_model.json"), Parse("[1, 2]"), Parse("\"model\""), Parse("null")}) {
    EXPECT_FALSE(lib.LoadJson(v, 0, false, false));
    EXPECT_FALSE(lib.LoadJson(v, 0, true, true));
  }
  EXPECT_EQ(Saved(lib), before);
  EXPECT_EQ(lib.commands.size(), entries);
  EXPECT_EQ(lib.selectedName, "Power");

  // Negative ids reserve nothing and show as custom commands; they are written back.
  CSLibrary ids;
  ASSERT_TRUE(ids.LoadJson(Fixture("hostile_ids.json"), 0, false, false));
  EXPECT_EQ(Find(ids, "neg")->id, -5);
  EXPECT_EQ(Find(ids, "negblock")->id, -1000);
  EXPECT_EQ(Find(ids, "mute")->id, 8);
  EXPECT_EQ(CSLibrary::GetStandardName(-5), "CUSTOM");
  EXPECT_EQ(CountPlaceholders(ids), 99 + 16);
  Json::Value saved(Json::objectValue);
  ids.SaveJson(saved, -1);
  EXPECT_EQ(saved["extkeys"]["neg"]["id"].asInt(), -5);
  EXPECT_EQ(saved["extkeys"]["low"]["id"].asInt(), INT32_MIN);
  EXPECT_FALSE(saved["extkeys"].isMember("huge"));  // INT32_MAX lies past output 0

  // A huge "swin" makes placeholders only for ids inside block 0 and is written back as it is.
  CSLibrary wide;
  ASSERT_TRUE(wide.LoadJson(Fixture("hostile_swin.json"), 0, false, false));
  EXPECT_EQ(wide.swin, 2000000000);
  EXPECT_EQ(CountPlaceholders(wide), 100 + kMaxInputPlaceholders);
  EXPECT_EQ(wide.commands.back().name, "INPUT 899");
  EXPECT_EQ(wide.commands.back().id, 999);
  saved = Json::Value(Json::objectValue);
  wide.SaveJson(saved, -1);
  EXPECT_EQ(saved["swin"].asInt(), 2000000000);
  EXPECT_TRUE(saved["extkeys"].isMember("far"));       // 300005 lies in output 300
  EXPECT_FALSE(saved["extkeys"].isMember("farther"));  // 301000 does not
  // The output limit is worked out in 64 bits.
  wide.swout = INT32_MAX;
  saved = Json::Value(Json::objectValue);
  wide.SaveJson(saved, -1);
  EXPECT_TRUE(saved["extkeys"].isMember("farther"));

  // "extkeys" that is no object reads as an empty one (and "keys" is then not read).
  CSLibrary arr;
  ASSERT_TRUE(arr.LoadJson(Fixture("hostile_extkeys.json"), 0, false, false));
  EXPECT_EQ(arr.extendedFormat, 1);
  EXPECT_EQ(arr.commands.size(), 116u);
  EXPECT_EQ(CountPlaceholders(arr), 116);
  // "keys" that is no object reads as an empty one: FALSE.
  CSLibrary str;
  EXPECT_FALSE(str.LoadJson(Fixture("hostile_keys.json"), 0, false, false));
  EXPECT_EQ(str.model, "h");
  EXPECT_TRUE(str.commands.empty());
}

TEST(DriverRecord, EveryFieldRoundTripsByteForByte) {
  CSLibrary lib;
  ASSERT_TRUE(lib.LoadJson(Fixture("driver_full.json"), 0, false, false));
  EXPECT_EQ(lib.model, QString::fromUtf8("Caf\u00e9"));
  EXPECT_EQ(lib.baudrate, "9600");
  EXPECT_EQ(lib.nbit, "7");
  EXPECT_EQ(lib.parity, "Even");
  EXPECT_EQ(lib.stop, "2");
  EXPECT_EQ(lib.flowcntr, "Hardware");
  EXPECT_EQ(lib.delay, 0.5);
  EXPECT_EQ(lib.encrypt, "ASCII");
  EXPECT_EQ(lib.repeat, 2);
  EXPECT_EQ(lib.swout, 2);
  EXPECT_EQ(lib.swin, 4);
  EXPECT_EQ(lib.min, 3);
  EXPECT_EQ(lib.first, 0.25);
  EXPECT_EQ(lib.next, 0.75);
  EXPECT_EQ(lib.level, -2.5);
  EXPECT_EQ(lib.carriage, 3);
  EXPECT_EQ(lib.handshaking, "1");
  EXPECT_EQ(lib.telnet, "1");
  EXPECT_EQ(lib.official, "1");
  EXPECT_EQ(lib.interchardelay, "5");
  EXPECT_EQ(lib.comment, QString::fromUtf8("d\u00e9j\u00e0 vu, \"quoted\"\ttab"));
  EXPECT_EQ(lib.control, 1);
  EXPECT_EQ(lib.isURL, 1);
  EXPECT_EQ(lib.url, "http://127.0.0.1:8080/cmd");
  EXPECT_EQ(lib.headLen, 2);
  EXPECT_EQ(lib.polynom, 4129);
  EXPECT_EQ(lib.port, 4001);
  EXPECT_EQ(lib.year, 126);
  EXPECT_EQ(lib.mon, 11);
  EXPECT_EQ(lib.day, 13);
  const CLibraryKeyData* power = Find(lib, "Power");
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->data, "PWR\\r");
  EXPECT_EQ(power->description, "toggles");
  EXPECT_EQ(power->id, 3);
  EXPECT_EQ(power->once, 1);
  EXPECT_EQ(power->again, 2);
  EXPECT_EQ(power->param, 3);
  EXPECT_EQ(power->repeat, 4);
  EXPECT_EQ(power->min, 5);
  EXPECT_EQ(power->show, 0);
  EXPECT_EQ(power->delay, 0.125);
  EXPECT_EQ(power->checksum, "1");
  EXPECT_EQ(power->orig, 1);
  const CLibraryKeyData* cafe = lib.GetCommand(QString::fromUtf8("Caf\u00e9 on"));
  ASSERT_NE(cafe, nullptr);
  EXPECT_EQ(cafe->data, QString::fromLatin1("\xe9\xe8\xff"));
  EXPECT_EQ(cafe->id, 2005);
  EXPECT_EQ(cafe->delay, 0.001);

  const std::string first = Saved(lib);
  // Texts are Latin-1 bytes written raw, never escaped.
  EXPECT_NE(first.find("\"model\" : \"Caf\xe9\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"Caf\xe9 on\""), std::string::npos);
  EXPECT_EQ(first.find("\\u"), std::string::npos);

  CSLibrary again;
  ASSERT_TRUE(again.LoadJson(Parse(first), 0, false, false));
  EXPECT_EQ(Saved(again), first);
  EXPECT_EQ(again.model, QString::fromUtf8("Caf\u00e9"));
  EXPECT_TRUE(again.IsSameAs(&lib));
}

TEST(DriverRecord, StandardNamesTakeTheirIdOnce) {
  // A name in other letter case takes id 1, and no placeholder holds 1.
  CSLibrary lib;
  ASSERT_TRUE(lib.LoadJson(Parse(R"({"model": "m", "extkeys": {"power on": {"data": "1"}}})"), 0, false, false));
  EXPECT_EQ(Find(lib, "power on")->id, 1);
  EXPECT_EQ(lib.GetCommandById(1), Find(lib, "power on"));
  EXPECT_EQ(lib.FindCommand("POWER ON", false), -1);

  // Two case variants: the first in byte order takes it.
  ASSERT_TRUE(lib.LoadJson(
      Parse(R"({"model": "m", "extkeys": {"Power On": {"data": "b"}, "POWER ON": {"data": "a"}}})"), 0, false,
      false));
  EXPECT_EQ(Find(lib, "POWER ON")->id, 1);
  EXPECT_EQ(Find(lib, "Power On")->id, 0);
  EXPECT_EQ(lib.commands.front().name, "POWER ON");

  // A command that names id 1 itself keeps the other one custom.
  ASSERT_TRUE(lib.LoadJson(
      Parse(R"({"model": "m", "extkeys": {"A": {"id": 1}, "POWER ON": {"data": "a"}}})"), 0, false, false));
  EXPECT_EQ(Find(lib, "A")->id, 1);
  EXPECT_EQ(Find(lib, "POWER ON")->id, 0);
}

TEST(DriverRecord, KeysOnlyAndHeaderOnly) {
  CSLibrary lib;
  ASSERT_TRUE(lib.LoadJson(Fixture("driver_full.json"), 0, false, false));
  const size_t entries = lib.commands.size();

  // keysOnly keeps the settings; a name the driver has (a placeholder too) is skipped; the
  // standard indices this call left free get placeholders again.
  const Json::Value merge = Parse(
      R"({"model": "other", "swin": 1, "extkeys": {"VOLUME +": {"data": "x"}, "Power": {"data": "y"}, "New": {"id": 50}}})");
  ASSERT_TRUE(lib.LoadJson(merge, 0, true, false));
  EXPECT_EQ(lib.model, QString::fromUtf8("Caf\u00e9"));
  EXPECT_EQ(lib.swin, 4);
  EXPECT_EQ(Find(lib, "Power")->data, "PWR\\r");
  EXPECT_EQ(Find(lib, "New")->id, 50);
  EXPECT_EQ(lib.commands.size(), entries + 1 + 99);  // New and 99 standard; the inputs stand already
  ExpectListsAgree(lib);

  // headerOnly reads the settings and no commands.
  CSLibrary header;
  ASSERT_TRUE(header.LoadJson(Fixture("driver_full.json"), 0, false, true));
  EXPECT_EQ(header.baudrate, "9600");
  EXPECT_TRUE(header.commands.empty());
  // Neither "extkeys" nor "keys": TRUE without commands.
  ASSERT_TRUE(header.LoadJson(Parse(R"({"model": "bare"})"), 0, false, false));
  EXPECT_TRUE(header.commands.empty());
  EXPECT_EQ(header.extendedFormat, 0);
}

TEST(DriverRecord, SaveIntoAnElementAndResetKeepsWhatItShould) {
  CSLibrary lib;
  lib.model = "A";
  Json::Value models;
  lib.SaveJson(models, 2);
  ASSERT_TRUE(models.isArray());
  EXPECT_EQ(models.size(), 3u);
  EXPECT_TRUE(models[0].isNull());
  EXPECT_EQ(models[2]["model"].asString(), "A");
  Json::Value object(Json::objectValue);
  lib.SaveJson(object, 0);  // an object has no elements: nothing is written, nothing throws
  EXPECT_TRUE(object.empty());

  lib.comment = "kept";
  lib.telnet = "1";
  lib.spareIndices[1] = 7;
  lib.checked = 1;
  lib.swin = 3;
  lib.AddPlaceholder(5);
  lib.Reset();
  EXPECT_EQ(lib.comment, "kept");
  EXPECT_EQ(lib.telnet, "1");
  EXPECT_EQ(lib.spareIndices[1], 7);
  EXPECT_EQ(lib.checked, 0);
  EXPECT_EQ(lib.swin, 16);
  EXPECT_EQ(lib.extendedFormat, 0);
  EXPECT_TRUE(lib.commands.empty());
  EXPECT_TRUE(lib.model.isEmpty());
}

}  // namespace
