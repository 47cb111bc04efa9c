/*
 * Turns property texts into numbers in two ways and holds the label table. ReadInt and ReadReal
 * share the Extract template, which reports failure and then leaves the output alone; ReadLong
 * scans by hand and yields a number for every text. A caller that must tell a bad text from 0
 * therefore needs the first pair.
 */
#include "pagemodel/propertyvalues.h"

#include "core/texthelpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

const char* const kPropertyLabels[kPropertyLabelCount] = {
    " (I) x",       " (I) y",        " (I) width",     " (I) height",   " (I) depth",    " (I) visible",
    " (S) value",   " (I) value",    " (D) value",     " (S) type",     " (S) align",    " (S) font",
    " (I) size",    " (D) r",        " (D) g",         " (D) b",        " (D) a",        " (S) name",
    " (S) cmd",     " (S) style",    " (D) time",      " (S) mainPN",   " (S) devicePN", " (S) controlPN",
    " (S) color",   " (S) text",     " (S) adjust",    " (I) nSteps",   " (I) length",   " (D) min",
    " (D) max",     " (S) textType", " (S) device",    " (S) key",      " (S) par1",     " (S) par2",
    " (S) par3",    " (S) par4",
};

namespace propvalue {

namespace {

// Characters beyond 8 bits become '?', which no number reading takes.
template <typename T>
bool Extract(const QString& text, T& out) {
  std::istringstream in(CStringToStdString(text));
  // The classic locale fixes '.' as the decimal point and allows no digit grouping, whatever the
  // global locale is.
  in.imbue(std::locale::classic());
  // A failed extraction can still store 0 or a limit, so it goes to a local first and reaches the
  // output only on success.
  T value{};
  in >> value;
  if (in.fail())
    return false;
  out = value;
  return true;
}

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool ReadInt(const QString& text, int& out) { return Extract(text, out); }

bool ReadReal(const QString& text, double& out) { return Extract(text, out); }

int ReadLong(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && IsBlank(text.at(i).unicode()))
    ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
    negative = text.at(i++) == QLatin1Char('-');
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < '0' || c > '9')
      break;
    // Capping at 2^32 after each digit keeps value * 10 well inside 64 bits however long the text
    // is, yet lies beyond both 32-bit limits so that the clamp saturates: "99999999999" becomes
    // 4294967296 here and 2147483647 at the end.
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 32);  // past either limit
  }
  if (negative)
    value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

}  // namespace propvalue
