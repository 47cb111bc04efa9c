// The tagged data-file container ("LIBI", "PICL", "PRJF", "USER"): an 8-byte plain header
// (tag, salt), then the payload's whole blocks and a final block holding the tail and the
// payload length, all in one AES-128 CFB stream keyed by the kind key and the salt.
//
// This is obfuscation, not protection: the keys are constants of the program (a setting can
// replace them, see FileCipherKeys), so anyone with the program can read these files.
#pragma once

#include "core/aescipher.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// Container kinds; 4 does not exist.
enum FileCipherKind { kCipherLibrary = 1, kCipherPicture = 2, kCipherProject = 3, kCipherUser = 5 };

// The cipher's constants. Defaults are built in; each can be replaced through the environment
// (hex digits): QXMS_CIPHER_KEY_LIBI, _PICL, _PRJF, _USER (12 bytes each),
// QXMS_CIPHER_MASTER_KEY (32 bytes) and QXMS_CIPHER_CHAIN (16 bytes). A value of the wrong
// length or with a non-hex digit is ignored. A container can be read only with the values
// it was written with.
struct FileCipherKeySet {
  uint8_t kindKey[4][12];  // LIBI, PICL, PRJF, USER
  uint8_t masterKey[32];
  uint8_t chain[16];       // initial chain value of every CFB stream
  // The 12-byte key of a kind, or null for a kind that does not exist.
  const uint8_t* KindKey(int kind) const;
};
FileCipherKeySet FileCipherKeys();

class CFileCipher : public CAesCipher {
public:
  static constexpr int kHeaderSize = 8;
  static constexpr int kMinFileSize = 40;

  // Reads the key set once; the salt comes from the system's random source.
  CFileCipher();

  // The four tags by kind ("" for none) and the kind of a 4-byte tag (0 for none).
  static const char* TagOfKind(int kind);
  static int KindOfTag(const uint8_t* tag);

  // Copy n bytes (n <= 32) into the array and zero the rest; false and no change above 32.
  bool SetKeyPartA(const uint8_t* bytes, size_t n);
  bool SetKeyPartB(const uint8_t* bytes, size_t n);
  bool SetKeyPartC(const uint8_t* bytes, size_t n);
  bool SetWorkingKey(const uint8_t* bytes, size_t n);
  uint8_t* GetKeyPartA() { return m_keyPartA; }
  uint8_t* GetKeyPartB() { return m_keyPartB; }
  uint8_t* GetKeyPartC() { return m_keyPartC; }
  uint8_t* GetWorkingKey() { return m_workingKey; }

  // Working key = the first n bytes of part B, then part A. False and no change for n > 32.
  bool MixKey(size_t n);
  // Working key = key part C deciphered (CFB) under the master key.
  bool UnwrapWorkingKey();

  // In place, under a fresh AES-128 key from the working key; the length, or 0 for null bytes,
  // a zero length or a length that is not a multiple of 16.
  uint64_t EncryptBufferEcb(uint8_t* bytes, uint64_t length);
  uint64_t DecryptBufferEcb(uint8_t* bytes, uint64_t length);
  uint64_t EncryptBuffer(uint8_t* bytes, uint64_t length);  // CFB
  uint64_t DecryptBuffer(uint8_t* bytes, uint64_t length);  // CFB

  // Writes a container of the payload. With keepExisting and a readable file at the path, the
  // file is left alone and the result is true. A refused kind leaves the path untouched.
  bool EncryptFile(const uint8_t* payload, uint64_t length, const QString& path, int kind, bool keepExisting);
  // Reads a container, or a plain file (any file without a known tag). `out` is the whole
  // buffer: a container's deciphered data (payload first), or the plain content followed by a
  // zero byte; `length` is the payload length. False (length 0, out empty) on failure; a file
  // above qxms::kMaxBinaryFileBytes is not read, and *error (when given) says so.
  bool DecryptFile(QByteArray& out, uint64_t& length, const QString& path, QString* error = nullptr);
  // The payload in the first `length` bytes of `buffer` becomes a container in place; the
  // buffer grows when it is shorter than the container. False for a refused kind or a length
  // beyond the buffer.
  bool EncryptMemory(QByteArray& buffer, uint64_t& length, int kind);
  // 1 deciphered (payload moved to the start, a zero byte after it, `length` its size),
  // 0 failed, 2 not a container (buffer unchanged).
  int DecryptMemory(QByteArray& buffer, uint64_t& length);

private:
  uint64_t RunBuffer(uint8_t* bytes, uint64_t length, bool encrypt, int mode);
  void DrawSalt();
  // A new container's salt, key and 8-byte header; false for a refused kind.
  bool BeginContainer(int kind, uint8_t* header);
  // The enciphered final block(s) of the payload (its tail and length) into `out` (32 bytes of
  // room), after the body went through the running stream; their size, 16 or 32.
  int FinishContainer(const uint8_t* payload, uint64_t length, uint8_t* out);
  // Header, enciphered body and final block of a payload; empty for a refused kind.
  QByteArray BuildContainer(const uint8_t* payload, uint64_t length, int kind);
  // Starts the stream of the container whose header this is.
  void SetContainerKey(const uint8_t* header);
  // Deciphers the data after a header in place; false when its length does not pass, else the
  // stored payload length.
  bool OpenContainerData(const uint8_t* header, uint8_t* data, uint64_t dataLength, uint64_t& stored);
  // Reads the stored length from deciphered data and marks its end; false when the data is not
  // the exact size the container of that length has.
  bool CloseContainerData(uint8_t* data, uint64_t dataLength, uint64_t& stored);

  FileCipherKeySet m_keys;
  uint8_t m_keyPartA[32] = {};
  uint8_t m_keyPartB[32] = {};
  uint8_t m_keyPartC[32] = {};
  uint8_t m_workingKey[32] = {};
};
