/*
 * Keeps one base address for the whole process, changeable at run time, and joins page paths to
 * it.
 */
#include "platform/webaddress.h"

namespace qxms {
namespace {

QString& Base() {
  static QString base = QString::fromLatin1(kDefaultWebBase);
  return base;
}

}  // namespace

QString WebBaseAddress() { return Base(); }

// Trimmed, so that a base of blanks alone counts as empty.
void SetWebBaseAddress(const QString& base) { Base() = base.trimmed(); }

QString WebAddress(const QString& path) {
  QString base = Base();
  if (base.isEmpty())
    return QString();
  while (base.endsWith(u'/'))
    base.chop(1);
  QString tail = path;
  while (tail.startsWith(u'/'))
    tail.remove(0, 1);
  return base + u'/' + tail;
}

}  // namespace qxms
