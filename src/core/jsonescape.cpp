#include "core/jsonescape.h"

#include <cstring>

std::string EscapeJsonString(const QString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<size_t>(text.size()) * 6 + 3);
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 128) {
      out += static_cast<char>(u);
    } else {
      out += "\\u";
      out += kHex[(u >> 12) & 0xF];
      out += kHex[(u >> 8) & 0xF];
      out += kHex[(u >> 4) & 0xF];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

namespace {

// Digits are not validated: only the upper-case digits the escaper writes decode as hex.
int DigitValue(char c) {
  const int code = static_cast<signed char>(c);
  return code < 'A' ? code - 48 : code - 55;
}

// Length of a well-formed UTF-8 sequence starting at p (1 when it is not one).
size_t Utf8Length(const unsigned char* p, size_t left, char32_t& cp) {
  const unsigned char b = p[0];
  size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (len == 0 || len > left)
    return 1;
  cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80)
      return 1;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 1;
  return len;
}

}  // namespace

QString UnescapeJsonString(const std::string& text) {
  const size_t n = std::strlen(text.c_str());  // the text ends at its first NUL
  const char* s = text.c_str();
  // Most texts are plain ASCII: each byte is its character.
  size_t plain = 0;
  while (plain < n && static_cast<unsigned char>(s[plain]) < 0x80 && s[plain] != '\\')
    ++plain;
  if (plain == n)
    return QString::fromLatin1(s, static_cast<qsizetype>(n));
  QString out;
  out.reserve(static_cast<qsizetype>(n));
  size_t i = 0;
  while (i < n) {
    if (n >= 6 && i <= n - 6 && s[i] == '\\' && s[i + 1] == 'u') {
      int unit = 0;
      for (int k = 2; k < 6; ++k)
        unit = unit * 16 + DigitValue(s[i + k]);
      out += QChar(static_cast<char16_t>(unit & 0xFFFF));
      i += 6;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      // Bytes from 128 up come only from files written by other programs: the JSON reader
      // turned their own "\u" escapes into UTF-8, so decode UTF-8; a stray byte is Latin-1.
      char32_t cp = b;
      const size_t len = Utf8Length(reinterpret_cast<const unsigned char*>(s + i), n - i, cp);
      if (len == 1)
        out += QChar(static_cast<char16_t>(b));
      else
        out += QString::fromUcs4(&cp, 1);
      i += len;
      continue;
    }
    out += QChar(static_cast<char16_t>(b));
    ++i;
  }
  return out;
}
