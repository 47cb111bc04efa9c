// The page vocabularies: a page stores an index into each table; names compare case-sensitively.
#pragma once

#include <QString>

constexpr int kPageTypeCount = 4;
extern const char* const kPageTypes[kPageTypeCount];  // "type"
constexpr int kPageAnimationTypeCount = 6;
extern const char* const kPageAnimationTypes[kPageAnimationTypeCount];  // "anmType"
constexpr int kPageIconCount = 24;
extern const char* const kPageIconNames[kPageIconCount];  // names of icon numbers 0..23
constexpr int kPageCategoryCount = 41;
extern const char* const kPageCategories[kPageCategoryCount];  // "category"; 15..40 empty
constexpr int kVerticalPositionCount = 3;
extern const char* const kVerticalPositions[kVerticalPositionCount];

constexpr int kDefaultPageIcon = 23;  // "Common"

// The index of the first entry equal to `name`, else -1.
int FindTableEntry(const char* const* table, int count, const QString& name);
// The entry at `index`, or the empty text outside the table.
const char* TableEntry(const char* const* table, int count, int index);
