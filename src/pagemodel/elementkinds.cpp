/*
 * Translates between kind numbers and type names through one table, searched by name in one
 * direction and indexed by number in the other.
 */
#include "pagemodel/elementkinds.h"

const ElementKindRow kElementKindTable[13] = {
    {0, "none", 0, 1},       {1, "image", 2, 2},   {2, "text", 3, 3},     {3, "button", 4, 4},
    {4, "group", 5, 5},      {5, "list", 6, 6},    {6, "slider", 7, 7},   {7, "animation", 8, 8},
    {8, "special", 9, 9},    {9, "graphic", 13, 13}, {10, "items", 11, 11}, {11, "", 12, 12},
    {12, "common", 14, 15},
};

int FindElementKind(const QString& name) {
  // Rows 10 to 12 are not searched, so "items" or "common" gives -1.
  for (int k = 0; k < kElementKindCount; ++k)
    if (name == QLatin1String(kElementKindTable[k].name))
      return k;
  return -1;
}

const char* ElementKindName(int kind) {
  return kind >= 0 && kind < kElementKindCount ? kElementKindTable[kind].name : kElementKindTable[0].name;
}
