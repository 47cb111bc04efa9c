#include "core/texthelpers.h"

#include "platform/text8.h"

#include <cstdio>
#include <limits>
#include <string_view>

namespace {

constexpr char kDigits[] = "0123456789";  // the digit list: nothing else counts as a digit

bool IsDigit(QChar c) {
  for (const char* d = kDigits; *d; ++d)
    if (c == QLatin1Char(*d))
      return true;
  return false;
}

bool IsCSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A character as the 8-bit conversion gives it: above 255 it reads as '?'.
int CharAt(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }
int CharAt(std::u16string_view s, size_t i) { return s[i] < 256 ? s[i] : '?'; }
size_t SizeOf(const std::string& s) { return s.size(); }
size_t SizeOf(std::u16string_view s) { return s.size(); }

// One scanf "%d" (base 10) or "%x" (base 16) conversion at pos; false when nothing matched.
// Overflow wraps at 32 bits, as the conversions of the devices' own tool chain do. A QString
// is read as its 8-bit form, without making that copy.
template <typename Text>
bool ScanOne(const Text& s, size_t& pos, int base, int& out) {
  const size_t size = SizeOf(s);
  size_t i = pos;
  while (i < size && IsCSpace(CharAt(s, i)))
    ++i;
  bool neg = false;
  if (i < size && (CharAt(s, i) == '+' || CharAt(s, i) == '-'))
    neg = CharAt(s, i++) == '-';
  if (base == 16 && i + 2 < size && CharAt(s, i) == '0' && (CharAt(s, i + 1) == 'x' || CharAt(s, i + 1) == 'X') &&
      HexDigitValue(CharAt(s, i + 2)) >= 0)
    i += 2;
  uint32_t value = 0;
  size_t start = i;
  while (i < size) {
    const int c = CharAt(s, i);
    const int d = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0)
      break;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    ++i;
  }
  if (i == start)
    return false;
  out = static_cast<int>(neg ? 0u - value : value);
  pos = i;
  return true;
}

template <typename Text>
int ScanNumbers(const Text& text, char sep, int base, int* values, int count) {
  size_t pos = 0;
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      if (pos >= SizeOf(text) || CharAt(text, pos) != static_cast<unsigned char>(sep))
        return k;
      ++pos;
    }
    if (!ScanOne(text, pos, base, values[k]))
      return k;
  }
  return count;
}

void ReadIP(const QString& text, int v[4], int fourthStart = 0) {
  v[0] = v[1] = v[2] = 0;
  v[3] = fourthStart;
  ScanNumbers(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())),
              '.', 10, v, 4);
}

}  // namespace

int ScanDecimalNumbers(const std::string& text, char sep, int* values, int count) {
  return ScanNumbers(text, sep, 10, values, count);
}

int ScanHexNumbers(const std::string& text, char sep, int* values, int count) {
  return ScanNumbers(text, sep, 16, values, count);
}

bool IsSameString(const QString& a, const QString& b) { return a == b; }

std::string CStringToStdString(const QString& text) { return qxms::ToEightBit(text); }

QString TrimRightBlanks(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
    --n;
  return text.left(n);
}

QString ReplaceCharacter(const QString& text, QChar find, QChar put) {
  QString out = text;
  for (QChar& c : out)
    if (c == find)
      c = put;
  return out;
}

int CountLeadingDigits(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool ok = IsDigit(c) || (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')));
    if (!ok)
      break;
    ++n;
  }
  return n;
}

int ParseSignedInt(const QString& text) {
  if (text.isEmpty())
    return -1;
  const int n = CountLeadingDigits(text);
  if (n == 0)
    return -1;
  const std::string s = CStringToStdString(text.left(n));
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+')
    neg = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{1} << 32)
      break;  // already past either limit
  }
  if (neg)
    v = -v;
  if (v > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int>(v);
}

uint32_t ParseUnsignedInt(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).unicode() < 128 && IsCSpace(text.at(i).unicode()))
    ++i;
  bool neg = false;
  if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
    neg = text.at(i++) == QLatin1Char('-');
  uint64_t v = 0;
  bool overflow = false;
  const qsizetype start = i;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < '0' || c > '9')
      break;
    v = v * 10 + (c - '0');
    if (v > 0xFFFFFFFFull) {
      overflow = true;
      v = 0xFFFFFFFFull;
    }
  }
  if (i == start)
    return 0;
  if (overflow)
    return 0xFFFFFFFFu;
  const uint32_t u = static_cast<uint32_t>(v);
  return neg ? 0u - u : u;
}

bool IsSameNumber(const QString& a, const QString& b) {
  int va = 0, vb = 0;
  ScanDecimalNumbers(CStringToStdString(a), '\0', &va, 1);
  ScanDecimalNumbers(CStringToStdString(b), '\0', &vb, 1);
  return va == vb;
}

int HexToBytes(uint8_t* out, const std::string& text, int n) {
  auto at = [&](size_t p) -> int { return p < text.size() ? static_cast<unsigned char>(text[p]) : 0; };
  for (int i = 0; i < n; ++i) {
    const int hi = HexDigitValue(at(2 * static_cast<size_t>(i)));
    const int lo = HexDigitValue(at(2 * static_cast<size_t>(i) + 1));
    if (hi < 0 || lo < 0) {
      out[i] = 0;
      return i;
    }
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return n;
}

std::array<int, 4> IPAddressNumbers(const QString& text) {
  std::array<int, 4> v;
  ReadIP(text, v.data());
  return v;
}

bool IsSameIPAddress(const QString& a, const QString& b) { return IPAddressNumbers(a) == IPAddressNumbers(b); }

bool IsSameIPAddress(const QString& text, uint32_t address) {
  // The usual spelling, four numbers of one to three digits between dots, is read here in
  // one pass; any other goes through the full reader.
  const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype size = text.size();
  int v[4] = {0, 0, 0, 0};
  int part = 0, digits = 0;
  bool plain = true;
  for (qsizetype i = 0; i < size && plain; ++i) {
    if (c[i] >= u'0' && c[i] <= u'9' && digits < 3) {
      v[part] = v[part] * 10 + (c[i] - u'0');
      ++digits;
    } else if (c[i] == u'.' && digits > 0 && part < 3) {
      ++part;
      digits = 0;
    } else {
      plain = false;
    }
  }
  if (!plain || part != 3 || digits == 0)
    ReadIP(text, v);
  for (int i = 0; i < 4; ++i)
    if (v[i] != static_cast<int>((address >> (24 - 8 * i)) & 0xFF))
      return false;
  return true;
}

bool IsSameSubnet(const QString& a, const QString& b) {
  int va[4], vb[4];
  ReadIP(a, va);
  ReadIP(b, vb);
  return va[0] == vb[0] && va[1] == vb[1] && va[2] == vb[2];
}

bool IsIPAddressLess(const QString& a, const QString& b) {
  int va[4], vb[4];
  ReadIP(a, va);
  ReadIP(b, vb);
  for (int i = 0; i < 4; ++i)
    if (va[i] != vb[i])
      return static_cast<uint32_t>(va[i]) < static_cast<uint32_t>(vb[i]);
  return false;
}

QString NormalizeIPAddress(const QString& text) {
  int v[4];
  ReadIP(text, v);
  return QString::asprintf("%03d.%03d.%03d.%03d", v[0], v[1], v[2], v[3]);
}

IPAddressText JudgeIPAddressText(const QString& text) {
  // The reading of ReadIP (blanks, a sign, digits; "." between), without its 32-bit wrap: a
  // number is checked as its digits come, so that no long one wraps back into range.
  const qsizetype size = text.size();
  qsizetype read = 0;  // how far the reading has gone
  for (int part = 0; part < 4; ++part) {
    qsizetype i = read;
    if (part > 0) {
      if (i >= size || text.at(i) != QLatin1Char('.'))
        break;
      read = ++i;  // a "." before a part that has no number is still read
    }
    while (i < size && text.at(i).unicode() < 256 && IsCSpace(text.at(i).unicode()))
      ++i;
    bool negative = false;
    if (i < size && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
      negative = text.at(i++) == QLatin1Char('-');
    const qsizetype start = i;
    int value = 0;
    for (; i < size && IsDigit(text.at(i)); ++i) {
      value = value * 10 + (text.at(i).unicode() - '0');
      if (value > 255)
        return IPAddressText::NumberOutOfRange;
    }
    if (i == start)
      break;  // the reading ends here, before the blanks and the sign: the numbers not read are 0
    if (negative && value != 0)
      return IPAddressText::NumberOutOfRange;
    read = i;
  }
  return read == size ? IPAddressText::Address : IPAddressText::TextBeyond;
}

QString FormatIPAddress(const QString& text) {
  int v[4];
  ReadIP(text, v, 256);
  if (static_cast<uint32_t>(v[3]) >= 256)
    return QStringLiteral("0.0.0.0");
  return QString::asprintf("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
}

QString FormatIPLastOctets(const QString& text) {
  int v[4];
  ReadIP(text, v);
  return QString::asprintf(".%03d.%03d", v[2], v[3]);
}

std::array<int, 6> MACAddressNumbers(const QString& text) {
  std::array<int, 6> v{};
  // Read in place: a binding reads thousands of these, and the 8-bit copy of a MAC text is too
  // long for a string's own buffer.
  ScanNumbers(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())),
              ':', 16, v.data(), 6);
  return v;
}

bool IsSameMACAddress(const QString& a, const QString& b) { return MACAddressNumbers(a) == MACAddressNumbers(b); }

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
