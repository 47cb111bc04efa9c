#include "platform/text8.h"

#include <QList>
#include <unordered_set>

namespace qxms {

std::string ToEightBit(const QString& text) {
  std::string out;
  out.resize(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    out[static_cast<size_t>(i)] = u < 256 ? static_cast<char>(u) : '?';
  }
  return out;
}

QString FromEightBit(const std::string& bytes) { return FromEightBit(bytes.data(), bytes.size()); }

QString FromEightBit(const char* bytes, size_t length) {
  return QString::fromLatin1(bytes, static_cast<qsizetype>(length));
}

std::vector<char32_t> CharactersBeyondEightBit(const QString& text) {
  std::vector<char32_t> beyond;
  std::unordered_set<char32_t> seen;  // a pasted page of distinct characters stays one pass
  for (qsizetype i = 0; i < text.size();) {
    // A lone half of a surrogate pair is named as itself, not as the replacement character.
    char32_t c = text.at(i++).unicode();
    if (QChar::isHighSurrogate(c) && i < text.size() && text.at(i).isLowSurrogate())
      c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text.at(i++).unicode());
    if (c > 255 && seen.insert(c).second)
      beyond.push_back(c);
  }
  return beyond;
}

}  // namespace qxms
