// The words the element library stores for its kind of tree node ("type") and for the size of
// its preview pictures ("size"). The library keeps the index; the file holds the name.
#pragma once

#include <QString>

namespace libvocab {

constexpr int kNodeKindCount = 31;  // the last entry is the empty text
constexpr int kSizeModeCount = 6;

extern const char* const kNodeKindNames[kNodeKindCount];
extern const char* const kSizeModeNames[kSizeModeCount];

// The first entry equal to `name` (exact, with case), -1 when none.
int FindNodeKind(const QString& name);
int FindSizeMode(const QString& name);
// The entry's name; the empty text outside the table.
QString NodeKindName(int index);
QString SizeModeName(int index);

}  // namespace libvocab
