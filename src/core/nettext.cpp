/*
 * Swaps characters one for one in a copy, so the length stays.
 */
#include "core/nettext.h"

QString ReplaceControlCharacters(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    // Tab (0x09) is replaced too.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
      c = QLatin1Char('?');
  }
  return out;
}
