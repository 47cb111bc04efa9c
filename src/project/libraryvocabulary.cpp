/*
 * Translates node kinds and size modes between index and name; each index is the name's position
 * in a fixed table.
 */
#include "project/libraryvocabulary.h"

namespace libvocab {

// Order matters: "device", "page" and "element" sit at 3, 14 and 15, matching CLibrary's type
// constants.
const char* const kNodeKindNames[kNodeKindCount] = {
    "none",    "scan",     "system", "device",  "zone",    "controller", "HC 1",     "HC 2",
    "HC 3",    "HC 0",     "HC GC",  "SubSys",  "port",    "screen",     "page",     "element",
    "vert_tx", "vert_rx",  "event",  "action",  "variable", "driver",    "macros",   "d_brand",
    "d_type",  "d_model",  "hard btn", "module", "ip_tx",  "ip_rx",      "",
};

const char* const kSizeModeNames[kSizeModeCount] = {"original", "zoom", "16x16", "32x32", "48x48", "64x64"};

namespace {
// N comes from the table itself; matching is exact and case-sensitive, and an unknown name gives
// -1.
template <int N> int Find(const char* const (&table)[N], const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  for (int i = 0; i < N; ++i)
    if (utf8 == table[i])
      return i;
  return -1;
}
}  // namespace

int FindNodeKind(const QString& name) { return Find(kNodeKindNames, name); }
int FindSizeMode(const QString& name) { return Find(kSizeModeNames, name); }

// An index outside the table, such as FindNodeKind's -1, gives a null string.
QString NodeKindName(int index) {
  return index >= 0 && index < kNodeKindCount ? QString::fromUtf8(kNodeKindNames[index]) : QString();
}

QString SizeModeName(int index) {
  return index >= 0 && index < kSizeModeCount ? QString::fromUtf8(kSizeModeNames[index]) : QString();
}

}  // namespace libvocab
