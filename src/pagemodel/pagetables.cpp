/*
 * Fixed name tables and the two lookups that convert between a name and its index. For a name that
 * occurs once in its table they undo each other: "Audio Sys" in kPageCategories gives 2, and 2
 * gives "Audio Sys" back. Pages keep the index, so reordering entries or inserting one in the
 * middle changes what stored indexes mean.
 */
#include "pagemodel/pagetables.h"

const char* const kPageTypes[kPageTypeCount] = {"normal", "anmStart", "anmEnd", "anmBoth"};

const char* const kPageAnimationTypes[kPageAnimationTypeCount] = {"none", "", "", "", "", ""};

const char* const kPageIconNames[kPageIconCount] = {
    "Virtual", "Main",    "Device",  "Control", "icon 1",  "icon 2",  "icon 3",  "icon 4",
    "icon 5",  "icon 6",  "icon 7",  "Remote1", "Remote2", "Remote3", "Remote4", "Remote5",
    "Remote6", "Remote7", "icon x1", "icon x2", "icon x3", "icon x4", "icon x5", "Common"};

const char* const kPageCategories[kPageCategoryCount] = {
    "Control", "Display", "Audio Sys", "Switcher", "Video Source", "Audio Source", "A/V Source", "Lights",
    "Shades",  "Climate", "Security",  "Scene",    "Automation",   "Auxiliary",    "WEB",        "",
    "",        "",        "",          "",         "",             "",             "",           "",
    "",        "",        "",          "",         "",             "",             "",           "",
    "",        "",        "",          "",         "",             "",             "",           "",
    ""};

const char* const kVerticalPositions[kVerticalPositionCount] = {"Top", "Middle", "Bottom"};

int FindTableEntry(const char* const* table, int count, const QString& name) {
  for (int i = 0; i < count; ++i)
    if (name == QString::fromUtf8(table[i]))
      return i;
  return -1;
}

const char* TableEntry(const char* const* table, int count, int index) {
  // The range check lets a caller pass on the -1 of a failed FindTableEntry and get the empty
  // text.
  return index >= 0 && index < count ? table[index] : "";
}
