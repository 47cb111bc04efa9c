/*
 * Encodes bytes to Base64 three at a time, and sends texts through the same encoder by taking each
 * character as one byte. Decoding works on groups of four characters and looks for padding in the
 * characters themselves, because DecodeChar gives "=" the same value as "/".
 */
#include "library/base64.h"

#include <vector>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int Base64Encode(std::string* out, const void* data, size_t length) {
  if (!out || !data || length == 0)
    return 0;
  const auto* in = static_cast<const unsigned char*>(data);
  const size_t start = out->size();
  out->reserve(start + 4 * ((length + 2) / 3));
  for (size_t i = 0; i < length; i += 3) {
    const size_t left = length - i;
    const unsigned b0 = in[i];
    // Missing bytes count as zero bits: the single byte 77 gives the values 19 and 16, so "TQ=="
    // is written.
    const unsigned b1 = left > 1 ? in[i + 1] : 0;
    const unsigned b2 = left > 2 ? in[i + 2] : 0;
    out->push_back(kAlphabet[b0 >> 2]);
    out->push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out->push_back(left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
    out->push_back(left > 2 ? kAlphabet[b2 & 63] : '=');
  }
  return static_cast<int>(out->size() - start);
}

QChar CBase64::EncodeChar(int value) {
  // The value 63 also takes the fallback, which is its own character.
  return QLatin1Char(value >= 0 && value < 63 ? kAlphabet[value] : '/');
}

int CBase64::DecodeChar(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 'A' && u <= 'Z')
    return u - 'A';
  if (u >= 'a' && u <= 'z')
    return u - 'a' + 26;
  if (u >= '0' && u <= '9')
    return u - '0' + 52;
  if (u == '+')
    return 62;
  return 63;
}

QString CBase64::Encode(const QString& text, int count) {
  const qsizetype n = count > 0 && count < text.size() ? count : text.size();
  std::vector<unsigned char> bytes(static_cast<size_t>(n));
  for (qsizetype i = 0; i < n; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(text.at(i).unicode() & 0xFF);
  std::string out;
  // For an empty text Base64Encode appends nothing, and the result is empty.
  Base64Encode(&out, bytes.data(), bytes.size());
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString CBase64::Decode(const QString& text, int* count) {
  QString out;
  out.reserve((text.size() + 3) / 4 * 3);
  // Places past the end read as "A", not "=", so an unpadded "TQ" yields three characters: 77, 0
  // and 0.
  auto at = [&text](qsizetype i) { return i < text.size() ? text.at(i) : QLatin1Char('A'); };
  for (qsizetype i = 0; i < text.size(); i += 4) {
    const int v1 = DecodeChar(at(i));
    const int v2 = DecodeChar(at(i + 1));
    const int v3 = DecodeChar(at(i + 2));
    const int v4 = DecodeChar(at(i + 3));
    // For "TQ==" this is 19 * 4 + 16 / 16 = 77; both later bytes are left out.
    out += QChar(static_cast<char16_t>(v1 * 4 + v2 / 16));
    if (at(i + 2) != QLatin1Char('='))
      out += QChar(static_cast<char16_t>((v2 % 16) * 16 + v3 / 4));
    if (at(i + 3) != QLatin1Char('='))
      out += QChar(static_cast<char16_t>(v4 + (v3 % 4) * 64));
  }
  if (count)
    *count = static_cast<int>(out.size());
  return out;
}
