// The one hash for tables keyed by what outsiders send (addresses, MAC addresses, names, ids):
// SipHash-2-4 under a key drawn from the system's random source once per process. An outsider
// who picks keys cannot know which of them share a bucket or a run of slots, so a table holds
// its expected cost per look-up whatever is sent. Every such table hashes with SeededHash (or
// is ordered: std::map, std::set, the key indexes), never with std::hash, whose integers hash
// to themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace qxms {

// The process's secret key, chosen at its first use (the start's first table) and never shown.
struct HashKey {
  uint64_t k0 = 0, k1 = 0;
};
const HashKey& ProcessHashKey();

// SipHash-2-4 of the eight bytes of `value` (little-endian) under `key`.
uint64_t SipHash64(uint64_t value, const HashKey& key);
// The same under the process's key.
inline uint64_t SeededHash64(uint64_t value) { return SipHash64(value, ProcessHashKey()); }

struct SeededHash {
  size_t operator()(uint64_t value) const { return static_cast<size_t>(SeededHash64(value)); }
};

template <typename Key, typename Value>
using SeededMap = std::unordered_map<Key, Value, SeededHash>;

}  // namespace qxms
