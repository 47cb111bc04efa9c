// A setting the user can set has two values: what the unit has (its last answer) and what the
// user set that the unit does not have yet. A read gives the unit's value only; the user's value
// follows it where the user set none (it was the unit's, or an empty text), so a read never
// writes over what the user set. Only the user's own Read drops the user's values.
#pragma once

#include "core/texthelpers.h"

#include <QString>

template <typename T>
void TakeUnitValue(T& user, T& unit, const T& answer) {
  const T value = answer;  // the answer may be one of the two
  if (user == unit)
    user = value;
  unit = value;
}

// A text compared as its field reads it (an address by its numbers, a port by its number). With
// `keepSpelling` a user's text that already means the answer keeps its spelling (an address the
// program found a unit by, which the log shows as found).
inline void TakeUnitText(QString& user, QString& unit, const QString& answer,
                         bool (*same)(const QString&, const QString&) = IsSameString, bool keepSpelling = false) {
  const QString value = answer;
  if (user.isEmpty() || (same(user, unit) && !(keepSpelling && same(user, value))))
    user = value;
  unit = value;
}
