#include "core/jsonescape.h"
#include "core/jsonfile.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(JsonEscape, Escape) {
  struct Case { QString in; std::string out; };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"a\"b\\c", "a\"b\\c"},
      {U("\xC3\xA9"), "\\u00E9"},
      {U("\xCE\xA9"), "\\u03A9"},
      {U("\xE2\x82\xAC"), "\\u20AC"},
      {U("\xF0\x9F\x98\x80"), "\\uD83D\\uDE00"},  // two sequences, one per surrogate
      {QString(QChar(0x7F)), "\x7F"},
      {QString(QChar(0x80)), "\\u0080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(EscapeJsonString(c.in), c.out);
    EXPECT_EQ(UnescapeJsonString(c.out), c.in);
  }
}

TEST(JsonEscape, Unescape) {
  EXPECT_EQ(UnescapeJsonString("\\u00e9"), QString(QChar(0x02E9)));  // lower-case digits do not decode
  EXPECT_EQ(UnescapeJsonString("\\u00E"), "\\u00E");                // only five characters remain
  EXPECT_EQ(UnescapeJsonString("x\\u0041"), "xA");
  EXPECT_EQ(UnescapeJsonString("\\n\\x"), "\\n\\x");
  EXPECT_EQ(UnescapeJsonString("ab"), "ab");
  EXPECT_EQ(UnescapeJsonString(std::string("ab\0cd", 5)), "ab");   // ends at the first NUL
  // UTF-8 from a file written by another program reads as its characters; a stray byte as Latin-1.
  EXPECT_EQ(UnescapeJsonString("\xC3\xA9"), U("\xC3\xA9"));
  EXPECT_EQ(UnescapeJsonString("\xE9x"), QString(QChar(0xE9)) + "x");
}

TEST(JsonEscape, RoundTripThroughFile) {
  const QString text = U("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \"q\" \\");
  Json::Value root;
  root["name"] = EscapeJsonString(text);
  const std::string file = WriteStyledJson(root);
  // The file holds two backslashes before the u.
  EXPECT_NE(file.find("Caf\\\\u00E9"), std::string::npos) << file;
  Json::Value back;
  ASSERT_TRUE(ParseJson(file, back));
  EXPECT_EQ(UnescapeJsonString(back["name"].asString()), text);
}

}  // namespace
