/*
 * Enciphers and deciphers whole blocks with Rijndael, for keys and blocks of 16, 24 or 32 bytes in
 * any pairing, chaining them by CBC or CFB or treating each block alone in the remaining mode.
 * MakeKey has to come first: it expands the key into the round keys that the block functions read
 * and sets the chain block; until it succeeds, the cipher calls leave their output untouched.
 * Encrypt and Decrypt split the data into blocks and take one of two paths: the CPU's AES
 * instructions for 16-byte blocks, or lookup tables built at compile time. Both paths leave the
 * last cipher block in m_chain, so successive calls continue one stream.
 */
#include "core/aescipher.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QXMS_AES_X86 1
#include <immintrin.h>
#endif

namespace {

// ---- Tables, computed at compile time from the field arithmetic of GF(2^8) ----

constexpr uint8_t XTime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Shift-and-add product in the field: for each set bit of b, the matching doubling of a is added
// by XOR. Mul(3, 3): r becomes 3, a doubles to 6, then r = 3 ^ 6 = 5.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1)
      r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

struct SBoxes {
  std::array<uint8_t, 256> fwd{};
  std::array<uint8_t, 256> inv{};
};

// Each entry is the field inverse of its index, spread by four rotations and XORed with 0x63. For
// v = 1 the inverse is 1, the rotations give 1 ^ 2 ^ 4 ^ 8 ^ 0x10 = 0x1f, and 0x1f ^ 0x63 = 0x7c.
// The inverse table is filled from the same pass, so the two cannot disagree.
constexpr SBoxes MakeSBoxes() {
  // Powers and logarithms of the generator 3 give the multiplicative inverse.
  std::array<uint8_t, 256> exp{}, log{};
  uint8_t x = 1;
  // The powers of 3 run through all 255 non-zero bytes before repeating, so log gets an entry for
  // every v but 0.
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = Mul(x, 3);
  }
  SBoxes s;
  for (int v = 0; v < 256; ++v) {
    // Zero has no inverse and stands for itself. The remainder matters for v = 1: its logarithm is
    // 0, and exponent 255 must wrap to 0 because exp[255] is never filled.
    const uint8_t b = v == 0 ? 0 : exp[(255 - log[v]) % 255];
    const uint8_t a = static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    s.fwd[v] = a;
    s.inv[a] = static_cast<uint8_t>(v);
  }
  return s;
}

constexpr SBoxes kBoxes = MakeSBoxes();
constexpr const std::array<uint8_t, 256>& S = kBoxes.fwd;
constexpr const std::array<uint8_t, 256>& Si = kBoxes.inv;

// n must be 1 to 31: with 0 the left shift would be by 32 bits, which is undefined.
constexpr uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

using Table = std::array<uint32_t, 256>;
struct RoundTables {
  Table t[4];
};

// Substitution and column mixing in one lookup: column (02 01 01 03) forward,
// (0e 09 0d 0b) inverse, each next table the same word rotated by one byte.
constexpr RoundTables MakeTables(bool inverse) {
  RoundTables r;
  for (int x = 0; x < 256; ++x) {
    uint32_t w;
    if (!inverse) {
      const uint8_t s = S[x];
      w = Word(Mul(s, 2), s, s, Mul(s, 3));
    } else {
      const uint8_t s = Si[x];
      w = Word(Mul(s, 0x0e), Mul(s, 0x09), Mul(s, 0x0d), Mul(s, 0x0b));
    }
    // Table 0 takes the word unrotated because Ror cannot take 0. For x = 0 forward, s is 0x63, so
    // t[0] holds 0xc66363a5 and t[1] holds 0xa5c66363.
    for (int k = 0; k < 4; ++k)
      r.t[k][x] = k == 0 ? w : Ror(w, 8 * k);
  }
  return r;
}

constexpr RoundTables kTe = MakeTables(false);
constexpr RoundTables kTd = MakeTables(true);
constexpr const Table& Te0 = kTe.t[0];
constexpr const Table& Te1 = kTe.t[1];
constexpr const Table& Te2 = kTe.t[2];
constexpr const Table& Te3 = kTe.t[3];
constexpr const Table& Td0 = kTd.t[0];
constexpr const Table& Td1 = kTd.t[1];
constexpr const Table& Td2 = kTd.t[2];
constexpr const Table& Td3 = kTd.t[3];

// Known pairs stop the build if the field arithmetic above is changed wrongly.
static_assert(S[0x00] == 0x63 && S[0x53] == 0xed && Si[0x63] == 0x00, "S-box");

// The first byte goes to the top of the word whatever the host's byte order, so B0 to B3 name rows
// 0 to 3 of a column.
inline uint32_t Load(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }
inline void Store(uint8_t* p, uint32_t w) {
  p[0] = uint8_t(w >> 24);
  p[1] = uint8_t(w >> 16);
  p[2] = uint8_t(w >> 8);
  p[3] = uint8_t(w);
}

inline uint8_t B0(uint32_t w) { return uint8_t(w >> 24); }
inline uint8_t B1(uint32_t w) { return uint8_t(w >> 16); }
inline uint8_t B2(uint32_t w) { return uint8_t(w >> 8); }
inline uint8_t B3(uint32_t w) { return uint8_t(w); }

// Row shifts by number of columns: 4 and 6 columns shift rows 1..3 by 1, 2, 3; 8 columns by 1, 3, 4.
struct Shifts {
  int c1, c2, c3;
};
constexpr Shifts ShiftsFor(int columns) { return columns == 8 ? Shifts{1, 3, 4} : Shifts{1, 2, 3}; }

bool IsValidLength(int n) { return n == 16 || n == 24 || n == 32; }

}  // namespace

// A null key or a length other than 16, 24 or 32 returns before anything is changed, so an earlier
// key and chain stay in force. A null chain means a chain block of zeros; otherwise `chain` must
// hold blockLength bytes.
void CAesCipher::MakeKey(const uint8_t* key, const uint8_t* chain, int keyLength, int blockLength) {
  if (!key || !IsValidLength(keyLength) || !IsValidLength(blockLength))
    return;
  m_keyLength = keyLength;
  m_blockLength = blockLength;
  if (chain)
    std::memcpy(m_chain0, chain, blockLength);
  else
    std::memset(m_chain0, 0, sizeof m_chain0);
  std::memcpy(m_chain, m_chain0, sizeof m_chain);

  const int nk = keyLength / 4;
  const int nb = blockLength / 4;
  // The longer of key and block decides the rounds: 16 and 16 bytes give 4 + 6 = 10, and 32 bytes
  // on either side give 14.
  m_rounds = (nk > nb ? nk : nb) + 6;

  // Key expansion: Nb * (Nr + 1) words, read row by row into the round keys.
  uint32_t w[(kMaxRounds + 1) * 8];
  // One block of key per round plus one for the start: 4 * 11 = 44 words for 16-byte key and
  // block, and at most 8 * 15 = 120.
  const int total = nb * (m_rounds + 1);
  for (int i = 0; i < nk; ++i)
    w[i] = Load(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    // The first word of each key-length group is rotated by one byte, substituted and XORed with a
    // round constant that doubles in the field each time, so the groups do not repeat a pattern.
    if (i % nk == 0) {
      t = Word(S[B1(t)], S[B2(t)], S[B3(t)], S[B0(t)]) ^ (uint32_t(rcon) << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Only 32-byte keys get here: a second substitution in the middle of each group of eight
      // words (i = 12, 20 and so on), without rotation or constant.
      t = Word(S[B0(t)], S[B1(t)], S[B2(t)], S[B3(t)]);
    }
    w[i] = w[i - nk] ^ t;
  }
  for (int r = 0; r <= m_rounds; ++r)
    for (int c = 0; c < nb; ++c)
      m_Ke[r][c] = w[r * nb + c];

  // Decryption keys in reverse order, the inner ones through the inverse column mixing.
  for (int r = 0; r <= m_rounds; ++r) {
    for (int c = 0; c < nb; ++c) {
      // The decryption rounds mix columns before adding the key, so the inner keys must be mixed
      // beforehand to match. The Td tables include the inverse S-box; looking up S first cancels
      // it and leaves the mixing alone. The first and last keys meet no mixing and are copied as
      // they are.
      const uint32_t k = m_Ke[m_rounds - r][c];
      if (r == 0 || r == m_rounds)
        m_Kd[r][c] = k;
      else
        m_Kd[r][c] = Td0[S[B0(k)]] ^ Td1[S[B1(k)]] ^ Td2[S[B2(k)]] ^ Td3[S[B3(k)]];
    }
  }
  // The same keys as bytes, the form the AES instructions load. Four columns are enough because
  // that path is taken for 16-byte blocks only.
  for (int r = 0; r <= m_rounds; ++r)
    for (int c = 0; c < 4; ++c) {
      Store(m_hwKe[r] + 4 * c, m_Ke[r][c]);
      Store(m_hwKd[r] + 4 * c, m_Kd[r][c]);
    }
  m_bKeyMade = true;
}

// Works on four column words. The whole input is loaded before the first Store, so `in` and `out`
// may be the same block.
void CAesCipher::EncryptBlock128(const uint8_t* in, uint8_t* out) const {
  const uint32_t* rk = m_Ke[0];
  uint32_t s0 = Load(in) ^ rk[0];
  uint32_t s1 = Load(in + 4) ^ rk[1];
  uint32_t s2 = Load(in + 8) ^ rk[2];
  uint32_t s3 = Load(in + 12) ^ rk[3];
  for (int r = 1; r < m_rounds; ++r) {
    rk = m_Ke[r];
    // The row shift is in the choice of columns: new column j takes row k from column j + k, so t0
    // reads s0, s1, s2, s3 and t1 starts at s1.
    const uint32_t t0 = Te0[B0(s0)] ^ Te1[B1(s1)] ^ Te2[B2(s2)] ^ Te3[B3(s3)] ^ rk[0];
    const uint32_t t1 = Te0[B0(s1)] ^ Te1[B1(s2)] ^ Te2[B2(s3)] ^ Te3[B3(s0)] ^ rk[1];
    const uint32_t t2 = Te0[B0(s2)] ^ Te1[B1(s3)] ^ Te2[B2(s0)] ^ Te3[B3(s1)] ^ rk[2];
    const uint32_t t3 = Te0[B0(s3)] ^ Te1[B1(s0)] ^ Te2[B2(s1)] ^ Te3[B3(s2)] ^ rk[3];
    // The state is replaced only after all four new columns are ready, since each of them reads
    // all four old ones.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk = m_Ke[m_rounds];
  // The last round has no column mixing, so it uses the plain S-box instead of the Te tables.
  Store(out, Word(S[B0(s0)], S[B1(s1)], S[B2(s2)], S[B3(s3)]) ^ rk[0]);
  Store(out + 4, Word(S[B0(s1)], S[B1(s2)], S[B2(s3)], S[B3(s0)]) ^ rk[1]);
  Store(out + 8, Word(S[B0(s2)], S[B1(s3)], S[B2(s0)], S[B3(s1)]) ^ rk[2]);
  Store(out + 12, Word(S[B0(s3)], S[B1(s0)], S[B2(s1)], S[B3(s2)]) ^ rk[3]);
}

void CAesCipher::DecryptBlock128(const uint8_t* in, uint8_t* out) const {
  const uint32_t* rk = m_Kd[0];
  uint32_t s0 = Load(in) ^ rk[0];
  uint32_t s1 = Load(in + 4) ^ rk[1];
  uint32_t s2 = Load(in + 8) ^ rk[2];
  uint32_t s3 = Load(in + 12) ^ rk[3];
  for (int r = 1; r < m_rounds; ++r) {
    rk = m_Kd[r];
    // Rows shift the other way here: column j takes row k from column j - k, so t0 reads row 1
    // from s3 and row 3 from s1.
    const uint32_t t0 = Td0[B0(s0)] ^ Td1[B1(s3)] ^ Td2[B2(s2)] ^ Td3[B3(s1)] ^ rk[0];
    const uint32_t t1 = Td0[B0(s1)] ^ Td1[B1(s0)] ^ Td2[B2(s3)] ^ Td3[B3(s2)] ^ rk[1];
    const uint32_t t2 = Td0[B0(s2)] ^ Td1[B1(s1)] ^ Td2[B2(s0)] ^ Td3[B3(s3)] ^ rk[2];
    const uint32_t t3 = Td0[B0(s3)] ^ Td1[B1(s2)] ^ Td2[B2(s1)] ^ Td3[B3(s0)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk = m_Kd[m_rounds];
  Store(out, Word(Si[B0(s0)], Si[B1(s3)], Si[B2(s2)], Si[B3(s1)]) ^ rk[0]);
  Store(out + 4, Word(Si[B0(s1)], Si[B1(s0)], Si[B2(s3)], Si[B3(s2)]) ^ rk[1]);
  Store(out + 8, Word(Si[B0(s2)], Si[B1(s1)], Si[B2(s0)], Si[B3(s3)]) ^ rk[2]);
  Store(out + 12, Word(Si[B0(s3)], Si[B1(s2)], Si[B2(s1)], Si[B3(s0)]) ^ rk[3]);
}

// Blocks of 6 and 8 columns: the same round function with the column count and row shifts
// of the block length.
void CAesCipher::EncryptBlockGeneral(const uint8_t* in, uint8_t* out) const {
  const int nb = m_blockLength / 4;
  const Shifts sh = ShiftsFor(nb);
  uint32_t a[8], t[8];
  for (int j = 0; j < nb; ++j)
    a[j] = Load(in + 4 * j) ^ m_Ke[0][j];
  for (int r = 1; r < m_rounds; ++r) {
    // The column index wraps at the block's width. With 8 columns and j = 6, rows 1 to 3 come from
    // columns 7, 1 and 2.
    for (int j = 0; j < nb; ++j)
      t[j] = Te0[B0(a[j])] ^ Te1[B1(a[(j + sh.c1) % nb])] ^ Te2[B2(a[(j + sh.c2) % nb])] ^
             Te3[B3(a[(j + sh.c3) % nb])] ^ m_Ke[r][j];
    std::memcpy(a, t, sizeof(uint32_t) * nb);
  }
  for (int j = 0; j < nb; ++j)
    Store(out + 4 * j, Word(S[B0(a[j])], S[B1(a[(j + sh.c1) % nb])], S[B2(a[(j + sh.c2) % nb])],
                            S[B3(a[(j + sh.c3) % nb])]) ^
                           m_Ke[m_rounds][j]);
}

void CAesCipher::DecryptBlockGeneral(const uint8_t* in, uint8_t* out) const {
  const int nb = m_blockLength / 4;
  const Shifts sh = ShiftsFor(nb);
  uint32_t a[8], t[8];
  for (int j = 0; j < nb; ++j)
    a[j] = Load(in + 4 * j) ^ m_Kd[0][j];
  for (int r = 1; r < m_rounds; ++r) {
    // Adding nb before subtracting keeps the index from going negative, where % would give a
    // negative result: with 6 columns, j = 0 and a shift of 1, it gives column 5.
    for (int j = 0; j < nb; ++j)
      t[j] = Td0[B0(a[j])] ^ Td1[B1(a[(j + nb - sh.c1) % nb])] ^ Td2[B2(a[(j + nb - sh.c2) % nb])] ^
             Td3[B3(a[(j + nb - sh.c3) % nb])] ^ m_Kd[r][j];
    std::memcpy(a, t, sizeof(uint32_t) * nb);
  }
  for (int j = 0; j < nb; ++j)
    Store(out + 4 * j, Word(Si[B0(a[j])], Si[B1(a[(j + nb - sh.c1) % nb])], Si[B2(a[(j + nb - sh.c2) % nb])],
                            Si[B3(a[(j + nb - sh.c3) % nb])]) ^
                           m_Kd[m_rounds][j]);
}

// One block with no chaining; m_chain is neither read nor changed here. Without a key, `out` keeps
// what it held.
void CAesCipher::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  if (!m_bKeyMade)
    return;
  if (m_blockLength == 16)
    EncryptBlock128(in, out);
  else
    EncryptBlockGeneral(in, out);
}

void CAesCipher::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  if (!m_bKeyMade)
    return;
  if (m_blockLength == 16)
    DecryptBlock128(in, out);
  else
    DecryptBlockGeneral(in, out);
}

namespace {
// A block length's bytes (a multiple of 8) a word at a time; memcpy keeps it alignment-safe and
// compiles to plain loads and stores.
inline void XorWords(uint8_t* buffer, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, buffer + i, 8);
    std::memcpy(&b, data + i, 8);
    a ^= b;
    std::memcpy(buffer + i, &a, 8);
  }
}
}  // namespace

void CAesCipher::Xor(uint8_t* buffer, const uint8_t* data) const {
  XorWords(buffer, data, static_cast<size_t>(m_blockLength));
}

// ---- The 16-byte block modes on the CPU's AES instructions ----

namespace {

// Shared by all cipher objects. It guards no other data, which is why a relaxed read is enough.
std::atomic<bool> g_forceTablePath{false};

}  // namespace

bool CAesCipher::CpuHasAesInstructions() {
#ifdef QXMS_AES_X86
  // The CPU is asked once, at the first call; later calls reuse the answer. SSE2 is needed too,
  // for the loads, stores and XORs around the AES instructions.
  static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
  return has;
#else
  return false;
#endif
}

// Takes effect at the next Encrypt or Decrypt call of every object; the path is chosen once per
// call. A stream can change paths between calls because both keep the chain in m_chain.
void CAesCipher::ForceTablePath(bool force) { g_forceTablePath.store(force); }

bool CAesCipher::UsesAesInstructions() const {
  return m_bKeyMade && m_blockLength == 16 && !g_forceTablePath.load(std::memory_order_relaxed) &&
         CpuHasAesInstructions();
}

#ifdef QXMS_AES_X86
namespace {

// Lets just these functions use the instructions without building everything else for them. They
// may run only after CpuHasAesInstructions has returned true.
#define QXMS_AES_TARGET __attribute__((target("aes,sse2")))

// Blocks worked on side by side where the mode lets them: the instructions' latency is
// hidden behind the other blocks.
constexpr size_t kLanes = 8;

// Room for the 14 rounds of a 32-byte key plus the starting key.
struct RoundKeys {
  __m128i k[15];
  int rounds;
};

// The aligned load needs each key row on a 16-byte boundary; an unaligned row would fault.
QXMS_AES_TARGET inline RoundKeys LoadKeys(const uint8_t (*keys)[16], int rounds) {
  RoundKeys rk;
  rk.rounds = rounds;
  for (int r = 0; r <= rounds; ++r)
    rk.k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(keys[r]));
  return rk;
}

// Callers' buffers and the chain may have any alignment, hence the unaligned forms.
QXMS_AES_TARGET inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QXMS_AES_TARGET inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

QXMS_AES_TARGET inline __m128i Encipher(__m128i b, const RoundKeys& rk) {
  b = _mm_xor_si128(b, rk.k[0]);
  for (int r = 1; r < rk.rounds; ++r)
    b = _mm_aesenc_si128(b, rk.k[r]);
  return _mm_aesenclast_si128(b, rk.k[rk.rounds]);
}

// The instruction expects inner keys already put through the inverse column mixing and in
// decryption order, which is how MakeKey stores them in m_hwKd.
QXMS_AES_TARGET inline __m128i Decipher(__m128i b, const RoundKeys& rk) {
  b = _mm_xor_si128(b, rk.k[0]);
  for (int r = 1; r < rk.rounds; ++r)
    b = _mm_aesdec_si128(b, rk.k[r]);
  return _mm_aesdeclast_si128(b, rk.k[rk.rounds]);
}

QXMS_AES_TARGET inline void EncipherLanes(__m128i (&b)[kLanes], const RoundKeys& rk) {
  for (__m128i& x : b)
    x = _mm_xor_si128(x, rk.k[0]);
  for (int r = 1; r < rk.rounds; ++r)
    for (__m128i& x : b)
      x = _mm_aesenc_si128(x, rk.k[r]);
  for (__m128i& x : b)
    x = _mm_aesenclast_si128(x, rk.k[rk.rounds]);
}

QXMS_AES_TARGET inline void DecipherLanes(__m128i (&b)[kLanes], const RoundKeys& rk) {
  for (__m128i& x : b)
    x = _mm_xor_si128(x, rk.k[0]);
  for (int r = 1; r < rk.rounds; ++r)
    for (__m128i& x : b)
      x = _mm_aesdec_si128(x, rk.k[r]);
  for (__m128i& x : b)
    x = _mm_aesdeclast_si128(x, rk.k[rk.rounds]);
}

// Every block reads its input before it writes, so `in` may be `out`.
QXMS_AES_TARGET void EncryptAesNi(const uint8_t (*keys)[16], int rounds, uint8_t* chain, const uint8_t* in,
                                  uint8_t* out, size_t blocks, int mode) {
  const RoundKeys rk = LoadKeys(keys, rounds);
  size_t i = 0;
  if (mode == CAesCipher::CBC || mode == CAesCipher::CFB) {
    // Each block needs the cipher block before it: one at a time.
    __m128i c = Load128(chain);
    for (; i < blocks; ++i) {
      const __m128i p = Load128(in + 16 * i);
      // CBC mixes the plain block in before enciphering, CFB after it. Either way c is both the
      // output and the chain for the next block.
      c = mode == CAesCipher::CBC ? Encipher(_mm_xor_si128(c, p), rk) : _mm_xor_si128(Encipher(c, rk), p);
      Store128(out + 16 * i, c);
    }
    // Written back so that the next call carries on from here.
    Store128(chain, c);
    return;
  }
  // Independent blocks, so the chain is left alone. 19 blocks make two passes of eight, and the
  // loop below does the last three singly.
  for (; i + kLanes <= blocks; i += kLanes) {
    __m128i b[kLanes];
    for (size_t j = 0; j < kLanes; ++j)
      b[j] = Load128(in + 16 * (i + j));
    EncipherLanes(b, rk);
    for (size_t j = 0; j < kLanes; ++j)
      Store128(out + 16 * (i + j), b[j]);
  }
  for (; i < blocks; ++i)
    Store128(out + 16 * i, Encipher(Load128(in + 16 * i), rk));
}

QXMS_AES_TARGET void DecryptAesNi(const uint8_t (*encKeys)[16], const uint8_t (*decKeys)[16], int rounds,
                                  uint8_t* chain, const uint8_t* in, uint8_t* out, size_t blocks, int mode) {
  size_t i = 0;
  if (mode == CAesCipher::CFB) {
    // The key stream is the enciphered previous cipher block: all known ahead.
    const RoundKeys rk = LoadKeys(encKeys, rounds);
    __m128i prev = Load128(chain);
    for (; i + kLanes <= blocks; i += kLanes) {
      __m128i c[kLanes], s[kLanes];
      for (size_t j = 0; j < kLanes; ++j)
        c[j] = Load128(in + 16 * (i + j));
      // The first lane needs the last cipher block of the pass before, or the chain at the start;
      // the others take their left neighbour in this pass.
      s[0] = prev;
      for (size_t j = 1; j < kLanes; ++j)
        s[j] = c[j - 1];
      EncipherLanes(s, rk);
      for (size_t j = 0; j < kLanes; ++j)
        Store128(out + 16 * (i + j), _mm_xor_si128(s[j], c[j]));
      prev = c[kLanes - 1];
    }
    for (; i < blocks; ++i) {
      const __m128i c = Load128(in + 16 * i);
      Store128(out + 16 * i, _mm_xor_si128(Encipher(prev, rk), c));
      prev = c;
    }
    Store128(chain, prev);
    return;
  }
  const RoundKeys rk = LoadKeys(decKeys, rounds);
  if (mode == CAesCipher::CBC) {
    __m128i prev = Load128(chain);
    for (; i + kLanes <= blocks; i += kLanes) {
      __m128i c[kLanes], p[kLanes];
      // c keeps the cipher blocks while p is deciphered: they are still needed for the XOR with
      // the next block, and writing `out` may already have overwritten `in`.
      for (size_t j = 0; j < kLanes; ++j)
        p[j] = c[j] = Load128(in + 16 * (i + j));
      DecipherLanes(p, rk);
      Store128(out + 16 * i, _mm_xor_si128(p[0], prev));
      for (size_t j = 1; j < kLanes; ++j)
        Store128(out + 16 * (i + j), _mm_xor_si128(p[j], c[j - 1]));
      prev = c[kLanes - 1];
    }
    for (; i < blocks; ++i) {
      const __m128i c = Load128(in + 16 * i);
      Store128(out + 16 * i, _mm_xor_si128(Decipher(c, rk), prev));
      prev = c;
    }
    Store128(chain, prev);
    return;
  }
  for (; i + kLanes <= blocks; i += kLanes) {
    __m128i b[kLanes];
    for (size_t j = 0; j < kLanes; ++j)
      b[j] = Load128(in + 16 * (i + j));
    DecipherLanes(b, rk);
    for (size_t j = 0; j < kLanes; ++j)
      Store128(out + 16 * (i + j), b[j]);
  }
  for (; i < blocks; ++i)
    Store128(out + 16 * i, Decipher(Load128(in + 16 * i), rk));
}

}  // namespace
#endif

// n must be a multiple of the block length; otherwise nothing is written and the chain stays: 20
// bytes with 16-byte blocks do nothing at all, not one block. `in` may be `out`.
void CAesCipher::Encrypt(const uint8_t* in, uint8_t* out, size_t n, int mode) {
  if (!m_bKeyMade || n == 0 || n % m_blockLength != 0)
    return;
#ifdef QXMS_AES_X86
  if (UsesAesInstructions()) {
    EncryptAesNi(m_hwKe, m_rounds, m_chain, in, out, n / 16, mode);
    return;
  }
#endif
  const size_t bl = m_blockLength;
  uint8_t stream[kMaxBlock];
  for (size_t off = 0; off < n; off += bl) {
    const uint8_t* pin = in + off;
    uint8_t* pout = out + off;
    if (mode == CBC) {
      // The chain block doubles as the work buffer: it takes in the plain block, is enciphered to
      // the output and is then replaced by that cipher block.
      XorWords(m_chain, pin, bl);
      EncryptBlock(m_chain, pout);
      std::memcpy(m_chain, pout, bl);
    } else if (mode == CFB) {
      EncryptBlock(m_chain, stream);
      XorWords(stream, pin, bl);
      std::memcpy(pout, stream, bl);
      // stream now holds the cipher block, taken from there rather than from `in`, which may have
      // been overwritten.
      std::memcpy(m_chain, stream, bl);
    } else {
      EncryptBlock(pin, pout);  // reads the whole block before it writes
    }
  }
}

// Has the same length rule as Encrypt, and needs the chain that encryption started from, since the
// first block is undone with it.
void CAesCipher::Decrypt(const uint8_t* in, uint8_t* out, size_t n, int mode) {
  if (!m_bKeyMade || n == 0 || n % m_blockLength != 0)
    return;
#ifdef QXMS_AES_X86
  if (UsesAesInstructions()) {
    DecryptAesNi(m_hwKe, m_hwKd, m_rounds, m_chain, in, out, n / 16, mode);
    return;
  }
#endif
  const size_t bl = m_blockLength;
  uint8_t stream[kMaxBlock];
  for (size_t off = 0; off < n; off += bl) {
    const uint8_t* pin = in + off;
    uint8_t* pout = out + off;
    if (mode == CBC) {
      // Deciphers to a side buffer, because the cipher block in `pin` must still be copied to the
      // chain before `pout`, perhaps the same memory, is written.
      DecryptBlock(pin, stream);
      XorWords(stream, m_chain, bl);
      std::memcpy(m_chain, pin, bl);
      std::memcpy(pout, stream, bl);
    } else if (mode == CFB) {
      // Only the forward cipher: the key stream is the enciphered previous cipher block.
      EncryptBlock(m_chain, stream);
      // The key stream is already made, so the chain can take the cipher block now; the XOR then
      // reads that copy.
      std::memcpy(m_chain, pin, bl);
      XorWords(stream, m_chain, bl);
      std::memcpy(pout, stream, bl);
    } else {
      DecryptBlock(pin, pout);
    }
  }
}
