/*
 * Keeps two maps keyed by a unit's address, one of units shown and one of unsent control values.
 */
#include "panels/unsentsettings.h"

#include <algorithm>

void CUnsentSettings::Note(int kind, void* object) {
  if (!object)
    return;
  // A repeated note keeps the old order number and only refreshes the kind.
  const auto [it, added] = m_Units.try_emplace(object, Noted{kind, object, m_nNoted});
  if (added)
    ++m_nNoted;
  else
    it->second.kind = kind;
}

void CUnsentSettings::Forget(const void* object) {
  if (!object)
    return;
  m_Units.erase(object);
  m_Values.erase(object);
}

std::vector<CUnsentSettings::Unit> CUnsentSettings::Units() const {
  std::vector<const Noted*> noted;
  noted.reserve(m_Units.size());
  for (const auto& entry : m_Units)
    noted.push_back(&entry.second);
  // The map runs in address order, so the order numbers restore first-shown order.
  std::sort(noted.begin(), noted.end(), [](const Noted* a, const Noted* b) { return a->order < b->order; });
  std::vector<Unit> units;
  units.reserve(noted.size());
  for (const Noted* n : noted)
    units.push_back({n->kind, n->object});
  return units;
}
