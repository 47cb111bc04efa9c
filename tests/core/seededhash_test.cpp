// The hash of keys an outsider picks: SipHash under the process's secret key, so keys chosen to
// share a bucket of a plain table fall apart.
#include "core/seededhash.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <unordered_map>

namespace {

// The reference vector of SipHash-2-4 (key 00..0f, message 00..07): the keyed hash is the
// real one, not a mix an outsider can undo.
TEST(SeededHash, IsSipHashUnderTheKey) {
  qxms::HashKey key{0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
  EXPECT_EQ(qxms::SipHash64(0x0706050403020100ull, key), 0x93F5F5799A932462ull);
}

// Addresses that are multiples of a plain table's bucket count all land in one bucket of it
// (std::hash gives an integer itself); under the seeded hash they spread like any others.
TEST(SeededHash, KeysChosenForOneBucketSpread) {
  constexpr size_t kKeys = 4000;
  std::unordered_map<uint32_t, int> plain;
  plain.reserve(kKeys);
  qxms::SeededMap<uint32_t, int> seeded;
  seeded.reserve(kKeys);
  const size_t buckets = plain.bucket_count();
  ASSERT_EQ(seeded.bucket_count(), buckets);
  for (size_t k = 1; k <= kKeys; ++k) {
    const auto key = static_cast<uint32_t>(k * buckets);
    plain.emplace(key, 0);
    seeded.emplace(key, 0);
  }
  auto longest = [](const auto& table) {
    size_t most = 0;
    for (size_t b = 0; b < table.bucket_count(); ++b)
      most = std::max(most, table.bucket_size(b));
    return most;
  };
  EXPECT_EQ(longest(plain), kKeys) << "the chosen keys share one bucket of a plain table";
  EXPECT_LE(longest(seeded), 12u);
  EXPECT_EQ(seeded.size(), kKeys);
}

}  // namespace
