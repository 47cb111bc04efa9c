// The number and address helpers over two texts.
#include "fuzztargets.h"

#include "core/texthelpers.h"

#include <QString>
#include <cstring>
#include <string>

// Drives the text helpers with one fuzz input: byte 0 picks the options and the rest becomes texts
// a and b. Some calls only have to return, while the others must also keep the relations checked
// after them.
int FuzzTextHelpers(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  // Two texts split at the first NUL; Latin-1, or UTF-8 for characters above 255.
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  const void* nul = std::memchr(text, 0, n);
  const size_t na = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : n;
  // The NUL belongs to neither text: "ab\0cde" gives na = 2 and nb = 6 - 2 - 1 = 3. Without one, b
  // is empty.
  const size_t nb = nul ? n - na - 1 : 0;
  const bool utf8 = data[0] & 1;
  auto decode = [&](const char* p, size_t len) {
    return utf8 ? QString::fromUtf8(p, static_cast<qsizetype>(len)) : QString::fromLatin1(p, static_cast<qsizetype>(len));
  };
  const QString a = decode(text, na);
  const QString b = decode(text + na + (nul ? 1 : 0), nb);

  IsSameString(a, b);
  const std::string eight = CStringToStdString(a);
  // One byte per UTF-16 unit, even for characters above 255.
  FUZZ_CHECK(eight.size() == static_cast<size_t>(a.size()));
  const QString trimmed = TrimRightBlanks(a);
  FUZZ_CHECK(a.startsWith(trimmed) && !trimmed.endsWith(u' '));
  ReplaceCharacter(a, u'.', u':');
  FUZZ_CHECK(CountLeadingDigits(a) <= a.size());
  ParseSignedInt(a);
  ParseUnsignedInt(a);
  IsSameNumber(a, b);
  uint8_t bytes[32];
  // At most 31, so the count fits the 32-byte buffer.
  const int want = data[0] >> 3;  // 0..31
  const int got = HexToBytes(bytes, eight, want);
  FUZZ_CHECK(got >= 0 && got <= want);

  // The address comparisons are consistent with each other and with the normal form.
  const bool same = IsSameIPAddress(a, b);
  FUZZ_CHECK(same == IsSameIPAddress(b, a));
  FUZZ_CHECK(!(IsIPAddressLess(a, b) && IsIPAddressLess(b, a)));
  FUZZ_CHECK(!same || (!IsIPAddressLess(a, b) && IsSameSubnet(a, b)));
  FUZZ_CHECK(IsSameIPAddress(a, NormalizeIPAddress(a)));
  const QString formatted = FormatIPAddress(a);
  FUZZ_CHECK(formatted == QLatin1String("0.0.0.0") || IsSameIPAddress(a, formatted));
  FormatIPLastOctets(a);
  FUZZ_CHECK(IsSameMACAddress(a, b) == IsSameMACAddress(b, a));

  int values[8] = {};
  constexpr char kSeparators[] = {'.', ':', ',', '-'};
  // Bits 1 and 2, apart from the decoding bit and the count: 0x0D gives index 2, the comma.
  const char sep = kSeparators[(data[0] >> 1) & 3];
  FUZZ_CHECK(ScanDecimalNumbers(eight, sep, values, 8) <= 8);
  FUZZ_CHECK(ScanHexNumbers(eight, sep, values, 8) <= 8);
  return 0;
}
