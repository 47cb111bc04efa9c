// The positions of a table's records by one key, each list ascending: the records that share
// a key are found without comparing every pair (a site of 2048 units has two million pairs).
#pragma once

#include "core/texthelpers.h"

#include <QString>
#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>
#include <vector>

template <typename Key>
class CKeyIndex {
public:
  // Positions are added in ascending order.
  void Add(const Key& key, int position) { m_positions[key].push_back(position); }
  // Every position that holds `key`.
  std::span<const int> At(const Key& key) const {
    const auto found = m_positions.find(key);
    return found == m_positions.end() ? std::span<const int>{} : std::span<const int>(found->second);
  }
  // The positions after `after` that hold `key`.
  std::span<const int> After(const Key& key, int after) const {
    const std::span<const int> all = At(key);
    return all.subspan(static_cast<size_t>(std::upper_bound(all.begin(), all.end(), after) - all.begin()));
  }

  // `visit(key, positions)` for every key.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& [key, positions] : m_positions)
      visit(key, std::span<const int>(positions));
  }

private:
  std::map<Key, std::vector<int>> m_positions;
};

// The same lookups for a table indexed whole and only then read: one sorted array in place of
// a node and a list per key (a binding indexes thousands of records at every choice).
template <typename Key>
class CBuiltKeyIndex {
public:
  // Positions are added in ascending order; Build() ends the adding, before any At().
  void Reserve(int count) { m_added.reserve(static_cast<size_t>(std::max(count, 0))); }
  void Add(const Key& key, int position) { m_added.push_back({key, position}); }
  void Build() {
    // Unique positions: sorted by key, then position, a key's positions stay ascending.
    std::sort(m_added.begin(), m_added.end());
    m_keys.reserve(m_added.size());
    m_positions.reserve(m_added.size());
    for (const auto& [key, position] : m_added) {
      m_keys.push_back(key);
      m_positions.push_back(position);
    }
    m_added = {};
  }
  std::span<const int> At(const Key& key) const {
    const auto [first, last] = std::equal_range(m_keys.begin(), m_keys.end(), key);
    return std::span<const int>(m_positions).subspan(static_cast<size_t>(first - m_keys.begin()),
                                                     static_cast<size_t>(last - first));
  }

private:
  std::vector<std::pair<Key, int>> m_added;
  std::vector<Key> m_keys;
  std::vector<int> m_positions;
};

// A MAC address as the six numbers that `IsSameMACAddress` compares.
using MACNumbers = std::array<int, 6>;
// One not yet read (empty, read as six zeros) is no address.
inline bool IsKnownMAC(const MACNumbers& mac) { return mac != MACNumbers{}; }

// Adds `position` under `mac` when the address is known: one not yet read matches nothing.
inline void AddKnownMAC(CKeyIndex<MACNumbers>& index, const QString& mac, int position) {
  const MACNumbers key = MACAddressNumbers(mac);
  if (IsKnownMAC(key))
    index.Add(key, position);
}
inline void AddKnownMAC(CBuiltKeyIndex<MACNumbers>& index, const QString& mac, int position) {
  const MACNumbers key = MACAddressNumbers(mac);
  if (IsKnownMAC(key))
    index.Add(key, position);
}
