// The Rijndael block cipher: keys and blocks of 16, 24 or 32 bytes, with ECB, CBC and CFB
// (full-block feedback) over whole blocks. The data files use only the AES-128 subset in CFB.
// Blocks of 16 bytes run through the CPU's AES instructions where it has them (chosen at run
// time); the table rounds serve the other CPUs and the 24- and 32-byte blocks. Both give the
// same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

class CAesCipher {
public:
  // Block chaining modes of Encrypt/Decrypt; any other value is ECB.
  enum { ECB = 0, CBC = 1, CFB = 2 };
  static constexpr int kMaxBlock = 32;
  static constexpr int kMaxRounds = 14;

  CAesCipher() = default;

  // Key and block length must each be 16, 24 or 32 and the key not null, else nothing changes.
  // Restarts the chain from `chain` (block-length bytes; null means zeros).
  void MakeKey(const uint8_t* key, const uint8_t* chain, int keyLength, int blockLength);
  bool IsKeyMade() const { return m_bKeyMade; }
  int BlockLength() const { return m_blockLength; }
  int Rounds() const { return m_rounds; }

  // One block of the block length; nothing happens before a key is made.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;
  // The 16-byte block round functions (table lookups, four tables per direction).
  void EncryptBlock128(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock128(const uint8_t* in, uint8_t* out) const;

  // n bytes of whole blocks, continuing the running chain of earlier calls. Nothing happens
  // without a key, for n == 0 or when n is not a multiple of the block length.
  // `in` and `out` are the same buffer (in place) or do not overlap.
  void Encrypt(const uint8_t* in, uint8_t* out, size_t n, int mode = ECB);
  void Decrypt(const uint8_t* in, uint8_t* out, size_t n, int mode = ECB);

  // buffer[i] ^= data[i] over one block length.
  void Xor(uint8_t* buffer, const uint8_t* data) const;

  // True when Encrypt and Decrypt of this key run on the CPU's AES instructions.
  bool UsesAesInstructions() const;
  // True when the CPU has AES instructions.
  static bool CpuHasAesInstructions();
  // Every cipher takes the table rounds while set (tests compare the two paths; process-wide).
  static void ForceTablePath(bool force);

private:
  void EncryptBlockGeneral(const uint8_t* in, uint8_t* out) const;
  void DecryptBlockGeneral(const uint8_t* in, uint8_t* out) const;

  bool m_bKeyMade = false;
  uint32_t m_Ke[kMaxRounds + 1][8] = {};  // encryption round keys
  uint32_t m_Kd[kMaxRounds + 1][8] = {};  // decryption round keys (equivalent inverse cipher)
  int m_keyLength = 0;
  int m_blockLength = 0;
  int m_rounds = 0;
  uint8_t m_chain0[kMaxBlock] = {};  // initial chain block
  uint8_t m_chain[kMaxBlock] = {};   // running chain block
  // The round keys as the AES instructions take them (bytes in block order), 16-byte blocks only.
  alignas(16) uint8_t m_hwKe[kMaxRounds + 1][16] = {};
  alignas(16) uint8_t m_hwKd[kMaxRounds + 1][16] = {};
};
