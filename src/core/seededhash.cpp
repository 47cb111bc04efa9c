/*
 * Mixes a 64-bit value with a two-word key through four state words; the process key is drawn once
 * and reused, so equal values hash alike until exit.
 */
#include "core/seededhash.h"

#include <random>

namespace qxms {
namespace {

// b must stay within 1 to 63: at 0 the right shift would be by 64, which is undefined.
constexpr uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }
  void Compress(uint64_t m) {
    v3 ^= m;
    Round();
    Round();
    v0 ^= m;
  }
};

HashKey DrawKey() {
  // std::random_device reads the system's random source (getrandom on Linux).
  std::random_device source;
  // One draw gives 32 bits, so two fill a word.
  auto word = [&] { return (static_cast<uint64_t>(source()) << 32) ^ static_cast<uint64_t>(source()); };
  HashKey key;
  key.k0 = word();
  key.k1 = word();
  return key;
}

}  // namespace

const HashKey& ProcessHashKey() {
  // Initialised once even when threads race here; a later change would strand entries already
  // placed by hash.
  static const HashKey key = DrawKey();
  return key;
}

uint64_t SipHash64(uint64_t value, const HashKey& key) {
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
             key.k1 ^ 0x7465646279746573ull};
  s.Compress(value);
  s.Compress(uint64_t{8} << 56);  // the last block: the message's length, no bytes left
  // Marks the end of input, so it must follow the last Compress.
  s.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i)
    s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qxms
