/*
 * Formats command lines and takes numbered element names apart; handlers test the prefix first,
 * then read the number behind it.
 */
#include "switcherpanel/panelcommands.h"

#include "core/texthelpers.h"

#include <cstdarg>

namespace panel {

QString PanelLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const QString line = QString::vasprintf(format, args);
  va_end(args);
  return line;
}

bool IsOfFamily(const QString& element, const QString& prefix) {
  // A name shorter than the prefix is compared whole and does not match.
  return IsSameString(element.left(prefix.size()), prefix);
}

int FamilyNumber(const QString& element, const QString& prefix) {
  return ParseSignedInt(element.mid(prefix.size()));
}

}  // namespace panel
