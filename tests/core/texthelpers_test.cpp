/*
 * Pins what the text helpers return for odd input: a malformed number or address yields a defined
 * value and not an error. Tables run one input through several helpers side by side, so their
 * differences show. The hex test checks the bytes written as well as the returned count, and the
 * address tests hold two overloads to the same answer.
 */
#include "core/texthelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, Texts) {
  EXPECT_TRUE(IsSameString("", ""));
  EXPECT_FALSE(IsSameString("abc", "ABC"));
  EXPECT_FALSE(IsSameString("abc", "abcd"));
  EXPECT_EQ(TrimRightBlanks("ab  "), "ab");
  EXPECT_EQ(TrimRightBlanks("   "), "");
  EXPECT_EQ(TrimRightBlanks("ab\t"), "ab\t");
  EXPECT_EQ(TrimRightBlanks("ab \r"), "ab \r");
  EXPECT_EQ(ReplaceCharacter("a.b.c", '.', '_'), "a_b_c");
  // The result has one byte a character: U+00E9 fits in 8 bits and becomes E9, while U+20AC does
  // not and becomes '?'.
  EXPECT_EQ(CStringToStdString(QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC")), std::string("a\xE9?"));
}

TEST(TextHelpers, Numbers) {
  // A sign counts towards leading, and parsed is -1 when leading is 0, so -1 means either no
  // number or a real -1. A blank splits the two parsers: " 15" parses as -1, yet the unsigned
  // reading skips the blank and gives 15. A small negative wraps there, -12 to 4294967296 - 12 =
  // 4294967284, whereas a number too large stops at the type's limit.
  struct Case { const char* text; int leading; int parsed; uint32_t unsignedValue; };
  const Case cases[] = {
      {"", 0, -1, 0},
      {"-12x", 3, -12, 4294967284u},
      {"1-2", 1, 1, 1},
      {"x1", 0, -1, 0},
      {"-", 1, 0, 0},
      {"+", 1, 0, 0},
      {"+42abc", 3, 42, 42},
      {"99999999999", 11, 2147483647, 4294967295u},
      {"-99999999999", 12, -2147483647 - 1, 4294967295u},
      {"2147483648", 10, 2147483647, 2147483648u},
      {" 15", 0, -1, 15},
      {"-1", 2, -1, 4294967295u},
      {"x", 0, -1, 0},
      {"4294967295", 10, 2147483647, 4294967295u},
      {"4294967296", 10, 2147483647, 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountLeadingDigits(c.text), c.leading);
    EXPECT_EQ(ParseSignedInt(c.text), c.parsed);
    EXPECT_EQ(ParseUnsignedInt(c.text), c.unsignedValue);
  }
  // Only the ten ASCII digits count (a full-width digit does not).
  EXPECT_EQ(CountLeadingDigits(QString::fromUtf8("\xEF\xBC\x91")), 0);
}

TEST(TextHelpers, SameNumber) {
  EXPECT_TRUE(IsSameNumber("", "0"));
  EXPECT_TRUE(IsSameNumber("abc", "0"));
  EXPECT_TRUE(IsSameNumber("007", "7"));
  EXPECT_TRUE(IsSameNumber(" 7x", "+7"));
  EXPECT_FALSE(IsSameNumber("7", "8"));
}

TEST(TextHelpers, HexToBytes) {
  // Filled with 9 so that a byte written as 0 can be told from one left alone.
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(HexToBytes(out, "0aFF", 2), 2);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  uint8_t bad[2] = {9, 9};
  // G is no hex digit, so the first pair fails: the count is 0 and that pair's byte is cleared.
  EXPECT_EQ(HexToBytes(bad, "0G12", 2), 0);
  EXPECT_EQ(bad[0], 0);
  uint8_t shortText[4] = {9, 9, 9, 9};
  EXPECT_EQ(HexToBytes(shortText, "12", 4), 1);
  EXPECT_EQ(shortText[0], 0x12);
  EXPECT_EQ(shortText[1], 0);
  EXPECT_EQ(shortText[2], 9);  // untouched after the stop
}

TEST(TextHelpers, IPAddresses) {
  EXPECT_TRUE(IsSameIPAddress("", "0.0.0.0"));
  // Octets are read as decimal whatever their leading zeros: 010 is 10, not octal 8.
  EXPECT_TRUE(IsSameIPAddress("192.168.001.010", "192.168.1.10"));
  EXPECT_TRUE(IsSameIPAddress(" 192.168.1.10", "192.168.1.10"));
  EXPECT_FALSE(IsSameIPAddress("192.168.1.10", "192.168.1.11"));
  // Against a number it must judge exactly as against that number's text, odd texts included.
  const char* texts[] = {"", "0.0.0.0", "192.168.001.010", " 192.168.1.10", "192.168.1.10x", "192.168.1",
                         "1.2.3.256", "1.2.3.-4", "+1.2.3.4", "1.2.3.4.5", "4294967297.0.0.1", "1. 2.3.4",
                         "1.2.3.\u0134", "255.255.255.255"};
  const uint32_t numbers[] = {0, 0xC0A8010Au, 0xC0A80100u, 0x01020304u, 0x01000001u, 0xFFFFFFFFu, 0x01020300u};
  for (const char* t : texts)
    for (uint32_t n : numbers) {
      const QString text = QString::fromUtf8(t);
      const QString asText = QString::asprintf("%u.%u.%u.%u", n >> 24, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
      EXPECT_EQ(IsSameIPAddress(text, n), IsSameIPAddress(text, asText)) << t << " against " << asText.toStdString();
    }

  // judged: an address, a number the normaliser reads outside 0 to 255 (a wrapping one too), or
  // text its reading does not reach.
  constexpr IPAddressText A = IPAddressText::Address, Out = IPAddressText::NumberOutOfRange,
                          Beyond = IPAddressText::TextBeyond;
  struct Norm { const char* in; const char* normalized; const char* formatted; const char* last; IPAddressText judged; };
  const Norm norms[] = {
      {"192.168.1.10", "192.168.001.010", "192.168.1.10", ".001.010", A},
      {"192.168.001.010", "192.168.001.010", "192.168.1.10", ".001.010", A},
      {"", "000.000.000.000", "0.0.0.0", ".000.000", A},
      {"10.1", "010.001.000.000", "0.0.0.0", ".000.000", A},
      {"10.", "010.000.000.000", "0.0.0.0", ".000.000", A},
      {"192.168.1", "192.168.001.000", "0.0.0.0", ".001.000", A},
      {" 1. 2.+3.4", "001.002.003.004", "1.2.3.4", ".003.004", A},
      {"1.2.3.256", "001.002.003.256", "0.0.0.0", ".003.256", Out},
      {"1.2.3.-4", "001.002.003.-04", "0.0.0.0", ".003.-04", Out},
      {"300.1.2.3", "300.001.002.003", "300.1.2.3", ".002.003", Out},
      {"1.2.3.255", "001.002.003.255", "1.2.3.255", ".003.255", A},
      {"4294967296.1.1", "000.001.001.000", "0.0.0.0", ".001.000", Out},
      {"1.2.3.4 999", "001.002.003.004", "1.2.3.4", ".003.004", Beyond},
      {"10.0.0.5.7", "010.000.000.005", "10.0.0.5", ".000.005", Beyond},
      {"1.2.3.4.", "001.002.003.004", "1.2.3.4", ".003.004", Beyond},
      {"1.2.3.4 ", "001.002.003.004", "1.2.3.4", ".003.004", Beyond},
      {"10.x", "010.000.000.000", "0.0.0.0", ".000.000", Beyond},
      {"10. ", "010.000.000.000", "0.0.0.0", ".000.000", Beyond},
      {"1.2.3.4.300", "001.002.003.004", "1.2.3.4", ".003.004", Beyond},
      {"0255.1.1.1", "255.001.001.001", "255.1.1.1", ".001.001", A},
  };
  for (const Norm& n : norms) {
    SCOPED_TRACE(n.in);
    EXPECT_EQ(NormalizeIPAddress(n.in), n.normalized);
    EXPECT_EQ(FormatIPAddress(n.in), n.formatted);
    EXPECT_EQ(FormatIPLastOctets(n.in), n.last);
    EXPECT_EQ(JudgeIPAddressText(n.in), n.judged);
  }

  EXPECT_FALSE(IsIPAddressLess("10.0.0.9", "9.0.0.10"));
  EXPECT_TRUE(IsIPAddressLess("9.0.0.10", "10.0.0.9"));
  EXPECT_FALSE(IsIPAddressLess("1.2.3.4", "1.2.3.4"));
  EXPECT_TRUE(IsSameSubnet("192.168.1.10", "192.168.1.200"));
  EXPECT_FALSE(IsSameSubnet("192.168.1.10", "192.168.2.10"));
}

TEST(TextHelpers, MACAddresses) {
  EXPECT_TRUE(IsSameMACAddress("00:1a:2B:3c:4D:5e", "0:1A:2b:3C:4d:5E"));
  EXPECT_FALSE(IsSameMACAddress("00:1a:2B:3c:4D:5e", "00:1a:2B:3c:4D:5f"));
  // Only ':' separates: a '-' text yields its first number alone.
  EXPECT_TRUE(IsSameMACAddress("00-11-22-33-44-55", "00-66-77-88-99-AA"));
}

}  // namespace
