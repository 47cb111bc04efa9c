// A map from IPv4 addresses to small values for tables that outsiders fill: open addressing
// with linear probes in slots picked by the process's seeded hash, kept at most half full, so a
// look-up reads a few slots whatever addresses are sent. Entries are only added, and all
// cleared at once (the tables it indexes only grow and are emptied whole).
#pragma once

#include "core/seededhash.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qxms {

template <typename Value>
class AddressIndex {
public:
  // The value of `address`; null when none.
  const Value* Find(uint32_t address) const {
    if (m_slots.empty())
      return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = Home(address, mask);; at = (at + 1) & mask) {
      ++m_probeSteps;
      const Slot& s = m_slots[at];
      if (!s.used)
        return nullptr;
      if (s.address == address)
        return &s.value;
    }
  }
  // Adds `address` with `value` unless it is there; false when it was (its value stays).
  bool Add(uint32_t address, Value value) {
    if (2 * (m_count + 1) > m_slots.size())
      Grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = Home(address, mask);
    for (; m_slots[at].used; at = (at + 1) & mask)
      if (m_slots[at].address == address)
        return false;
    m_slots[at] = {address, true, std::move(value)};
    ++m_count;
    return true;
  }
  size_t size() const { return m_count; }
  void Clear() {
    std::vector<Slot>().swap(m_slots);
    m_count = 0;
  }
  // Slots the look-ups have read so far (tests: what one look-up costs).
  uint64_t ProbeSteps() const { return m_probeSteps; }

private:
  struct Slot {
    uint32_t address = 0;
    bool used = false;
    Value value{};
  };
  static size_t Home(uint32_t address, size_t mask) { return static_cast<size_t>(SeededHash64(address)) & mask; }
  void Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.empty() ? 16 : 2 * old.size());
    m_count = 0;
    for (Slot& s : old)
      if (s.used)
        Add(s.address, std::move(s.value));
  }

  std::vector<Slot> m_slots;
  size_t m_count = 0;
  mutable uint64_t m_probeSteps = 0;
};

}  // namespace qxms
