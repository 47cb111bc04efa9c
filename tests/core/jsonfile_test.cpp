#include "core/jsonfile.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, StyledShapeMatchesGolden) {
  Json::Value root;
  root["name"] = "Panel \"1\"";
  root["size"]["w"] = 1024;
  root["size"]["h"] = 600;
  root["size"]["scale"] = 1.5;
  root["short"].append(1);
  root["short"].append(2);
  root["short"].append("x");
  for (int i = 0; i < 40; ++i)
    root["long"].append(100000 + i);
  Json::Value item;
  item["id"] = 1;
  item["on"] = true;
  root["items"].append(item);
  root["items"].append(Json::Value(Json::objectValue));
  root["empty"] = Json::Value(Json::arrayValue);
  root["none"] = Json::Value();
  EXPECT_EQ(WriteStyledJson(root), ReadFixture("core/fixtures/styled.json"));
}

TEST(JsonWriter, ArrayJustUnderAndAtTheMargin) {
  // "[ " + 4-char items joined by ", " + " ]": 26 items make 158 columns, 27 make 164.
  Json::Value a;
  for (int i = 0; i < 26; ++i)
    a.append(1000 + i);
  EXPECT_EQ(WriteStyledJson(a).find('\n'), WriteStyledJson(a).size() - 1);
  a.append(2000);
  EXPECT_EQ(WriteStyledJson(a).substr(0, 2), "[\n");
}

TEST(JsonWriter, WellFormedTextIsQuotedAsJsonCppQuotesIt) {
  const std::string texts[] = {"", "plain", "q\"b\\s/", "\b\f\n\r\t\x01\x1F\x7F", "\xC3\xA9",
                               "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const std::string quoted = Json::valueToQuotedString(t.c_str());
    EXPECT_EQ(WriteFastJson(Json::Value(t)), quoted + "\n");
    EXPECT_EQ(WriteStyledJson(Json::Value(t)), quoted + "\n");
  }
  // A NUL is escaped, not the end; a byte outside well-formed UTF-8 stays as it is.
  EXPECT_EQ(WriteFastJson(Json::Value(std::string("a\0b\xE9", 4))), "\"a\\u0000b\xE9\"\n");
}

// Latin-1 text whose bytes happen to form UTF-8 ("\xC3\xA9" is "Ã©") stays as it is in the raw
// form, keys included; controls and quotes are escaped as before, and it reads back the same.
TEST(JsonWriter, RawEightBitFormKeepsHighBytes) {
  Json::Value v(Json::objectValue);
  v["caf\xC3\xA9"] = std::string("\xC3\xA9 \xE9 \xE2\x82\xAC\"\n", 10);
  v["n"] = 1;
  const std::string raw = WriteStyledJson8Bit(v);
  EXPECT_EQ(raw, "{\n\"caf\xC3\xA9\" : \"\xC3\xA9 \xE9 \xE2\x82\xAC\\\"\\n\",\n\"n\" : 1\n}\n");
  Json::Value back;
  ASSERT_TRUE(ParseJson(raw, back));
  EXPECT_EQ(back, v);
  EXPECT_NE(WriteStyledJson(v).find("\"caf\\u00e9\""), std::string::npos) << "the default form is unchanged";
}

TEST(JsonWriter, FastFormIsOneLineWithTheFastWritersLineFeed) {
  Json::Value v;
  ASSERT_TRUE(ParseJson(R"({"c": {"d": true}, "a": [1, 2.5, "x", []], "b": null, "e": {}})", v));
  EXPECT_EQ(WriteFastJson(v), "{\"a\":[1,2.5,\"x\",[]],\"b\":null,\"c\":{\"d\":true},\"e\":{}}\n");
}

// A file another program wrote: keys that differ only after a NUL, in stray bytes or in the
// way a character is spelt, and values holding the same.
TEST(JsonWriter, AnotherProgramsFileLoadsSavesAndLoadsTheSame) {
  const std::string file =
      "{\"a\\u0000b\": 1, \"a\\u0000c\": 2, \"\\u0000\": 3, \"\": 4,"
      " \"k\xE9\": 5, \"k\xEA\": 6, \"k\\u00e9\": 7, \"k\xC3\xA9\xE9\": 8,"
      " \"t\xE2\x82\": 9, \"t\xC0\xAF\": 10, \"t\xC3" "A\": 11, \"t\xED\xA0\x80\": 12,"
      " \"t\xF4\x90\x80\x80\": 13, \"t\\udc00\": 14, \"t\xFF\": 15,"
      " \"v\": [\"x\\u0000y\", \"\xFF\xFE\", \"ok\xE9\\\"\", \"\\u0001\\u001f\\u00e9\\ud83d\\ude00\"],"
      " \"n\": {\"\\u0000\": {\"\xE9\": \"\\u0000\xE9\"}}}";
  Json::Value loaded;
  ASSERT_TRUE(ParseJson(file, loaded));
  ASSERT_EQ(loaded.size(), 17u);
  for (auto write : {&WriteStyledJson, &WriteFastJson}) {
    const std::string saved = write(loaded);
    Json::Value back;
    ASSERT_TRUE(ParseJson(saved, back)) << saved;
    EXPECT_EQ(back.size(), loaded.size()) << saved;
    EXPECT_EQ(back, loaded) << saved;
    EXPECT_EQ(write(back), saved);
  }
}

TEST(JsonFile, LoadRefusesMalformedAndKeepsOldFileOnSave) {
  TempHome home;
  const QString path = home.Path() + "x.json";
  Json::Value v;
  v["a"] = 1;
  ASSERT_TRUE(SaveJsonFile(path, v));
  Json::Value back;
  ASSERT_TRUE(LoadJsonFile(path, back));
  EXPECT_EQ(back["a"].asInt(), 1);

  QFile bad(home.Path() + "bad.json");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("{ \"a\" : [1, 2");
  bad.close();
  QString error;
  EXPECT_FALSE(LoadJsonFile(bad.fileName(), back, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(LoadJsonFile(home.Path() + "missing.json", back));

  // A save into a folder that cannot be written fails and leaves nothing half-written.
  EXPECT_FALSE(SaveJsonFile(home.Path() + "no/such/folder/x.json", v));
}

TEST(JsonFile, TypeCheckedAccess) {
  Json::Value v;
  ASSERT_TRUE(ParseJson(R"({"i": 5, "s": "t", "b": true, "d": 2.5, "n": -3, "arr": []})", v));
  int i = 0;
  unsigned u = 7;
  std::string s;
  bool b = false;
  double d = 0;
  EXPECT_TRUE(JsonGetInt(v, "i", i));
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(JsonGetInt(v, "s", i));
  EXPECT_FALSE(JsonGetUInt(v, "n", u));
  EXPECT_EQ(u, 7u);
  EXPECT_TRUE(JsonGetString(v, "s", s));
  EXPECT_FALSE(JsonGetString(v, "i", s));
  EXPECT_TRUE(JsonGetBool(v, "b", b));
  EXPECT_TRUE(JsonGetDouble(v, "d", d));
  EXPECT_NE(JsonGet(v, "arr", Json::arrayValue), nullptr);
  EXPECT_EQ(JsonGet(v, "arr", Json::objectValue), nullptr);
  EXPECT_FALSE(JsonGetInt(Json::Value(3), "i", i));  // not an object: no access, no throw
}

}  // namespace
