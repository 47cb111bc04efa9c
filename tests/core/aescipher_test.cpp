/*
 * Checks CAesCipher against published answers, against itself across its two code paths, and on
 * calls it must refuse. Vectors are kept as hex strings, turned into bytes for the cipher, and its
 * output is turned back into hex so that a mismatch prints readably. MakeKey sets the key, the
 * chain value and the block length together; Encrypt and Decrypt then advance that chain from call
 * to call. A test that wants a stream from its start must therefore call MakeKey again first, also
 * when it turns from enciphering to deciphering.
 */
#include "core/aescipher.h"

#include "core/cipherpaths.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Hex(const char* text) {
  const QByteArray b = QByteArray::fromHex(text);
  return {b.begin(), b.end()};
}

// Takes a pointer and a count because the outputs are fixed arrays often larger than the part in
// use; the digits come out in lower case, as the expected strings are written.
std::string ToHex(const uint8_t* p, size_t n) {
  return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n)).toHex().toStdString();
}

// Key and block lengths are not stored but follow from the hex: 48 digits in `key` make a 24-byte
// key. `rounds` follows the longer of key and block, in 4-byte words plus 6: a 16-byte key with a
// 24-byte block gives max(4, 6) + 6 = 12.
struct BlockVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
  int rounds;
};

// FIPS-197 Appendix C, and the published Rijndael values for the digits of pi under the
// digits of e, which also cover the 24- and 32-byte blocks.
const BlockVector kBlockVectors[] = {
    {"FIPS C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
    {"FIPS C.2", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
    {"FIPS C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
    {"b16 k16", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32", 10},
    {"b24 k16", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e03707344a4093822299f31d",
     "b24d275489e82bb8f7375e0d5fcdb1f481757c538b65148a", 12},
    {"b24 k24", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5", "3243f6a8885a308d313198a2e03707344a4093822299f31d",
     "725ae43b5f3161de806a7c93e0bca93c967ec1ae1b71e1cf", 12},
    {"b24 k32", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d", "0ebacf199e3315c2e34b24fcc7c46ef4388aa475d66c194c", 14},
    {"b32 k16", "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19", 14},
    {"b32 k24", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2", 14},
    {"b32 k32", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a", 14},
};

TEST(AesCipher, PublishedBlockVectorsBothDirections) {
  for (const BlockVector& v : kBlockVectors) {
    SCOPED_TRACE(v.name);
    const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    CAesCipher aes;
    aes.MakeKey(key.data(), nullptr, int(key.size()), int(plain.size()));
    ASSERT_TRUE(aes.IsKeyMade());
    EXPECT_EQ(aes.Rounds(), v.rounds);
    // 32 bytes hold the largest block in the table; only the first plain.size() of them are
    // compared.
    uint8_t out[32] = {}, back[32] = {};
    aes.EncryptBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, plain.size()), v.cipher);
    aes.DecryptBlock(cipher.data(), back);
    EXPECT_EQ(ToHex(back, plain.size()), v.plain);
  }
}

// NIST SP 800-38A, F.2.1/F.2.2 (CBC-AES128) and F.3.13/F.3.14 (CFB128-AES128).
const char* const kSp80038aKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kSp80038aIv = "000102030405060708090a0b0c0d0e0f";
// Four 16-byte blocks, 64 bytes in all, which is where the buffer sizes and piece lengths of the
// mode test come from.
const char* const kSp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

struct ModeVector {
  const char* name;
  int mode;
  const char* cipher;
};
const ModeVector kModeVectors[] = {
    {"CBC", CAesCipher::CBC,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CFB128", CAesCipher::CFB,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
};

TEST(AesCipher, Sp80038aModesWholeAndAcrossCalls) {
  const auto key = Hex(kSp80038aKey), iv = Hex(kSp80038aIv), plain = Hex(kSp80038aPlain);
  for (const bool tables : CipherPaths())
    for (const ModeVector& v : kModeVectors) {
      // Made before the cipher and alive to the end of the iteration, so the key set-up and all
      // calls below run under one setting of the process-wide switch.
      const ScopedCipherPath cipherPath(tables);
      SCOPED_TRACE(CipherPathName(tables));
      SCOPED_TRACE(v.name);
      CAesCipher aes;
      uint8_t out[64], back[64];
      aes.MakeKey(key.data(), iv.data(), 16, 16);
      aes.Encrypt(plain.data(), out, 64, v.mode);
      EXPECT_EQ(ToHex(out, 64), v.cipher);

      // The running chain carries over between calls: three pieces give the same stream.
      aes.MakeKey(key.data(), iv.data(), 16, 16);
      // Pieces of 1, 2 and 1 blocks at offsets 0, 16 and 48. A chain restarted at a call would
      // first show in the second piece.
      aes.Encrypt(plain.data(), out, 16, v.mode);
      aes.Encrypt(plain.data() + 16, out + 16, 32, v.mode);
      aes.Encrypt(plain.data() + 48, out + 48, 16, v.mode);
      EXPECT_EQ(ToHex(out, 64), v.cipher);

      const auto cipher = Hex(v.cipher);
      // Enciphering has moved the chain on, so deciphering needs the initial value put back. The
      // two halves of 32 bytes then check that the chain carries over in this direction too.
      aes.MakeKey(key.data(), iv.data(), 16, 16);
      aes.Decrypt(cipher.data(), back, 32, v.mode);
      aes.Decrypt(cipher.data() + 32, back + 32, 32, v.mode);
      EXPECT_EQ(ToHex(back, 64), kSp80038aPlain);

      // In place, both ways.
      std::copy(plain.begin(), plain.end(), out);
      aes.MakeKey(key.data(), iv.data(), 16, 16);
      aes.Encrypt(out, out, 64, v.mode);
      EXPECT_EQ(ToHex(out, 64), v.cipher);
      aes.MakeKey(key.data(), iv.data(), 16, 16);
      // The hard case in place: CBC and CFB need each cipher block to decipher the next one, yet
      // writing the plain bytes overwrites it, so it has to be kept aside first.
      aes.Decrypt(out, out, 64, v.mode);
      EXPECT_EQ(ToHex(out, 64), kSp80038aPlain);
    }
}

// The AES instructions give the table rounds' bytes for every key length and mode, over runs
// long enough for the blocks worked side by side and their remainder, whole and in pieces,
// and in place.
TEST(AesCipher, AesInstructionsGiveTheTableBytes) {
  if (!CAesCipher::CpuHasAesInstructions())
    GTEST_SKIP() << "this CPU has no AES instructions";
  // 43 blocks: five groups of eight and three left over. Each list in `splits` must add up to
  // this, as 1 + 7 + 9 + 16 + 10 does, or part of the output stays unprocessed.
  constexpr size_t kBlocks = 8 * 5 + 3;
  std::vector<uint8_t> plain(kBlocks * 16), chain(16);
  // i * 151 alone repeats every 256 bytes, that is every 16 blocks. The added i >> 7 grows by 2
  // over that distance, so a block mixed up with the one 16 further on shows.
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = uint8_t(i * 151 + (i >> 7));
  for (size_t i = 0; i < chain.size(); ++i)
    chain[i] = uint8_t(0xA5 ^ i);
  // The full 32 bytes; the shorter key lengths use the first 16 or 24 of them.
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe");
  // Piece lengths in blocks: one call, then pieces that split the side-by-side groups.
  const std::vector<std::vector<size_t>> splits = {{kBlocks}, {1, 7, 9, 16, 10}, {3, 3, 3, 34}};
  for (int keyLength : {16, 24, 32})
    for (int mode : {CAesCipher::ECB, CAesCipher::CBC, CAesCipher::CFB})
      for (const auto& split : splits) {
        SCOPED_TRACE(testing::Message() << "key " << keyLength << " mode " << mode << " pieces " << split.size());
        // One complete pass over `in` with a fresh cipher, cut into the pieces of `split`. In
        // place, `out` starts as a copy of the input and each piece is read from where it is
        // written.
        auto run = [&](bool tables, bool encrypt, const std::vector<uint8_t>& in, bool inPlace) {
          const ScopedCipherPath cipherPath(tables);
          CAesCipher aes;
          aes.MakeKey(key.data(), chain.data(), keyLength, 16);
          // Without this a pass that silently fell back to the table rounds would compare them
          // with themselves and succeed.
          EXPECT_EQ(aes.UsesAesInstructions(), !tables);
          std::vector<uint8_t> out = inPlace ? in : std::vector<uint8_t>(in.size());
          size_t at = 0;
          for (size_t blocks : split) {
            uint8_t* dst = out.data() + at;
            const uint8_t* src = inPlace ? dst : in.data() + at;
            if (encrypt)
              aes.Encrypt(src, dst, blocks * 16, mode);
            else
              aes.Decrypt(src, dst, blocks * 16, mode);
            at += blocks * 16;
          }
          return out;
        };
        // The table rounds, out of place, give the reference; the mode test above ties them to
        // published values for the 16-byte key.
        const std::vector<uint8_t> cipher = run(true, true, plain, false);
        EXPECT_NE(cipher, plain);
        for (bool inPlace : {false, true}) {
          EXPECT_EQ(run(false, true, plain, inPlace), cipher) << "in place " << inPlace;
          EXPECT_EQ(run(false, false, cipher, inPlace), plain) << "in place " << inPlace;
          EXPECT_EQ(run(true, false, cipher, inPlace), plain) << "in place " << inPlace;
        }
      }
}

TEST(AesCipher, RefusedCallsChangeNothing) {
  const auto key = Hex(kSp80038aKey), plain = Hex(kSp80038aPlain);
  uint8_t out[64];

  CAesCipher none;  // no key yet
  // A marker value, so that any byte written by a refused call can be seen.
  std::fill(std::begin(out), std::end(out), 0xEE);
  none.Encrypt(plain.data(), out, 16, CAesCipher::ECB);
  none.EncryptBlock(plain.data(), out);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(out[15], 0xEE);

  // Bad lengths and a null key make no key.
  none.MakeKey(key.data(), nullptr, 20, 16);
  none.MakeKey(key.data(), nullptr, 16, 8);
  none.MakeKey(nullptr, nullptr, 16, 16);
  EXPECT_FALSE(none.IsKeyMade());

  // n = 20 with 16-byte blocks, and n = 0, leave the output alone and the chain where it was.
  CAesCipher aes;
  // The chain bytes are a temporary that is gone after this statement, so the calls below work
  // only if MakeKey takes its own copy.
  aes.MakeKey(key.data(), Hex(kSp80038aIv).data(), 16, 16);
  aes.Encrypt(plain.data(), out, 20, CAesCipher::CFB);
  aes.Encrypt(plain.data(), out, 0, CAesCipher::CFB);
  // Sixteen marker bytes of 0xEE read as 32 letters e.
  EXPECT_EQ(ToHex(out, 16), std::string(32, 'e'));
  aes.Encrypt(plain.data(), out, 16, CAesCipher::CFB);
  // The first block of the published CFB stream, which comes out only if the two refused calls
  // left the chain at its initial value.
  EXPECT_EQ(ToHex(out, 16), "3b3fd92eb72dad20333449f8e83cfb4a");

  // A refused MakeKey keeps the key that was made before.
  aes.MakeKey(key.data(), nullptr, 17, 16);
  EXPECT_EQ(aes.BlockLength(), 16);
}

// The 24- and 32-byte blocks have no published mode vectors here, so the checks are that
// deciphering restores the input and that working in place gives the same bytes as working between
// buffers.
TEST(AesCipher, LargeBlockChainingRoundTrips) {
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe");
  // 96 bytes are a whole number of blocks for both sizes: four of 24 or three of 32.
  std::vector<uint8_t> plain(96), out(96), back(96);
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = uint8_t(i * 7 + 3);
  for (int block : {24, 32})
    for (int mode : {CAesCipher::ECB, CAesCipher::CBC, CAesCipher::CFB}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " mode " << mode);
      CAesCipher aes;
      // The start of `plain` doubles as the chain value. It must be the same at each MakeKey
      // below, and `plain` is never written to after it is filled, which keeps it so.
      aes.MakeKey(key.data(), plain.data(), 32, block);
      aes.Encrypt(plain.data(), out.data(), 96, mode);
      EXPECT_NE(out, plain);
      aes.MakeKey(key.data(), plain.data(), 32, block);
      aes.Decrypt(out.data(), back.data(), 96, mode);
      EXPECT_EQ(back, plain);
      std::vector<uint8_t> inPlace = plain;
      aes.MakeKey(key.data(), plain.data(), 32, block);
      aes.Encrypt(inPlace.data(), inPlace.data(), 96, mode);
      EXPECT_EQ(inPlace, out);
      aes.MakeKey(key.data(), plain.data(), 32, block);
      aes.Decrypt(inPlace.data(), inPlace.data(), 96, mode);
      EXPECT_EQ(inPlace, plain);
    }
}

}  // namespace
