#include "core/filecipher.h"

#include "core/cipherpaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QByteArray Payload(int n, int seed = 1) {
  QByteArray p(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i)
    p[i] = char((i * 31 + seed * 17) & 0xFF);
  return p;
}

const uint8_t* U8(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

uint64_t LengthField(const QByteArray& plain, int at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | uint8_t(plain[at + i]);
  return v;
}

// The openssl command line on `input`; the output, and false when it did not run cleanly.
bool Openssl(const QStringList& args, const QByteArray& input, QByteArray& output) {
  QProcess p;
  p.start("openssl", args);
  if (!p.waitForStarted(10000))
    return false;
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(30000))
    return false;
  output = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The AES key of a container: the kind key, then the 4 salt bytes of its header.
QByteArray ContainerKey(int kind, const QByteArray& header) {
  const FileCipherKeySet keys = FileCipherKeys();
  return QByteArray(reinterpret_cast<const char*>(keys.KindKey(kind)), 12) + header.mid(4, 4);
}

QByteArray Chain() {
  const FileCipherKeySet keys = FileCipherKeys();
  return QByteArray(reinterpret_cast<const char*>(keys.chain), 16);
}

class FileCipherTest : public ::testing::Test {
protected:
  QString Path(const char* name) const { return m_dir.path() + "/" + name; }
  QTemporaryDir m_dir;
  CFileCipher m_cipher;
};

// What a container must look like for each payload size: 8 + body + final block, the tag,
// and a round trip through the memory reader (which has no minimum size).
TEST_F(FileCipherTest, ContainerSizesAndRoundTrips) {
  struct Case {
    int payload;
    int fileSize;
  };
  const Case cases[] = {{0, 24}, {1, 40}, {15, 40}, {16, 40}, {17, 56}, {32, 56}, {33, 72}, {1000, 1032}, {40000, 40024},
                        {65536, 65560}, {200003, 200040}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const QByteArray payload = Payload(c.payload);
    const QString path = Path("c.bin");
    ASSERT_TRUE(m_cipher.EncryptFile(U8(payload), payload.size(), path, kCipherProject, false));
    QByteArray file = ReadAll(path);
    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file.left(4), "PRJF");

    uint64_t length = file.size();
    ASSERT_EQ(m_cipher.DecryptMemory(file, length), 1);
    ASSERT_EQ(length, uint64_t(c.payload));
    EXPECT_EQ(file.left(c.payload), payload);
    EXPECT_EQ(file[c.payload], '\0');

    QByteArray out;
    const bool read = m_cipher.DecryptFile(out, length, path);
    EXPECT_EQ(read, c.fileSize >= 40);  // the empty payload's 24-byte file is too short for it
    if (read) {
      EXPECT_EQ(length, uint64_t(c.payload));
      EXPECT_EQ(out.left(c.payload), payload);
    } else {
      EXPECT_EQ(length, 0u);
      EXPECT_TRUE(out.isEmpty());
    }
  }
}

// openssl deciphers what we wrote: the whole stream after the header is one AES-128 CFB
// stream under kind key + salt from the fixed chain value; the final block is laid out with
// the tail, 'Z' padding and the little-endian length 16 bytes before the end.
TEST_F(FileCipherTest, OpensslDeciphersOurContainers) {
  const int kinds[] = {kCipherLibrary, kCipherPicture, kCipherProject, kCipherUser};
  const char* tags[] = {"LIBI", "PICL", "PRJF", "USER"};
  constexpr int kSeveralPieces = 3 * 65536 + 21;  // written in several pieces; one kind is enough
  const int sizes[] = {0, 16, 17, 45, kSeveralPieces};
  for (const bool tables : CipherPaths())
    for (int k = 0; k < 4; ++k)
      for (int size : sizes) {
        const ScopedCipherPath cipherPath(tables);
        SCOPED_TRACE(CipherPathName(tables));
        if (size == kSeveralPieces && k > 0)
          continue;
        SCOPED_TRACE(testing::Message() << tags[k] << " " << size);
        const QByteArray payload = Payload(size, k);
        const QString path = Path("peer.bin");
        ASSERT_TRUE(m_cipher.EncryptFile(U8(payload), payload.size(), path, kinds[k], false));
        const QByteArray file = ReadAll(path);
        ASSERT_EQ(file.left(4), tags[k]);
        const QByteArray header = file.left(8);
        EXPECT_LE(uint8_t(header[5]), 0x7F);  // each salt word is 0..32767
        EXPECT_LE(uint8_t(header[7]), 0x7F);

        QByteArray plain;
        ASSERT_TRUE(Openssl({"enc", "-d", "-aes-128-cfb", "-nopad", "-K", ContainerKey(kinds[k], header).toHex(),
                             "-iv", Chain().toHex()},
                            file.mid(8), plain));
        const int body = size & ~15, tail = size - body;
        ASSERT_EQ(plain.size(), body + (tail ? 32 : 16));
        EXPECT_EQ(plain.left(size), payload);
        const int lengthAt = plain.size() - 16;
        EXPECT_EQ(LengthField(plain, lengthAt), uint64_t(size));
        EXPECT_EQ(plain.mid(size, (tail ? body + 16 : body) - size), QByteArray(tail ? 16 - tail : 0, 'Z'));
        EXPECT_EQ(plain.mid(lengthAt + 8), QByteArray(8, 'Z'));
      }
}

// The other way: a container whose stream openssl enciphered is read back by DecryptFile.
TEST_F(FileCipherTest, ReadsContainerEncipheredByOpenssl) {
  for (const bool tables : CipherPaths()) {
    const ScopedCipherPath cipherPath(tables);
    SCOPED_TRACE(CipherPathName(tables));
    const QByteArray payload = Payload(37, 9);
    QByteArray stream = payload.left(32) + payload.mid(32) + QByteArray(11, 'Z');
    QByteArray len(8, '\0');
    for (int i = 0; i < 8; ++i)
      len[i] = char((uint64_t(payload.size()) >> (8 * i)) & 0xFF);
    stream += len + QByteArray(8, 'Z');
    const QByteArray header = QByteArray("LIBI") + QByteArray::fromHex("3412ff7f");
    QByteArray enciphered;
    ASSERT_TRUE(Openssl({"enc", "-e", "-aes-128-cfb", "-nopad", "-K", ContainerKey(kCipherLibrary, header).toHex(), "-iv",
                         Chain().toHex()},
                        stream, enciphered));
    const QString path = Path("from-openssl.bin");
    ASSERT_TRUE(WriteAll(path, header + enciphered));
    QByteArray out;
    uint64_t length = 0;
    ASSERT_TRUE(m_cipher.DecryptFile(out, length, path));
    EXPECT_EQ(length, 37u);
    EXPECT_EQ(out.left(37), payload);
  }
}

TEST_F(FileCipherTest, RefusedContainers) {
  const QByteArray payload = Payload(40);
  const QString good = Path("good.bin");
  ASSERT_TRUE(m_cipher.EncryptFile(U8(payload), payload.size(), good, kCipherLibrary, false));
  const QByteArray file = ReadAll(good);
  QByteArray out;
  uint64_t length = 99;

  // Body length (file length - 8) not a multiple of 16.
  ASSERT_TRUE(WriteAll(Path("odd.bin"), file + "x"));
  EXPECT_FALSE(m_cipher.DecryptFile(out, length, Path("odd.bin")));
  EXPECT_EQ(length, 0u);

  // A stored length beyond the deciphered length - 16: in CFB a flipped cipher bit flips the
  // same plain bit, so the top byte of the length field becomes 0x80.
  QByteArray tampered = file;
  tampered[tampered.size() - 9] = char(tampered[tampered.size() - 9] ^ 0x80);
  ASSERT_TRUE(WriteAll(Path("long.bin"), tampered));
  length = 99;
  EXPECT_FALSE(m_cipher.DecryptFile(out, length, Path("long.bin")));
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(out.isEmpty());
  uint64_t memLength = tampered.size();
  EXPECT_EQ(m_cipher.DecryptMemory(tampered, memLength), 0);

  // A missing file.
  EXPECT_FALSE(m_cipher.DecryptFile(out, length, Path("missing.bin")));

  // Kinds 0 and 4 do not exist: false, and the target is not created.
  for (int kind : {0, 4, 6}) {
    EXPECT_FALSE(m_cipher.EncryptFile(U8(payload), payload.size(), Path("nokind.bin"), kind, false));
    EXPECT_FALSE(QFile::exists(Path("nokind.bin")));
    QByteArray buffer = payload;
    uint64_t n = buffer.size();
    EXPECT_FALSE(m_cipher.EncryptMemory(buffer, n, kind));
    EXPECT_EQ(buffer, payload);
  }

  // A file that cannot be created.
  EXPECT_FALSE(m_cipher.EncryptFile(U8(payload), payload.size(), Path("no/such/dir/x.bin"), kCipherLibrary, false));
}

// A container cut at a block boundary still deciphers, and the bytes that then stand
// where the length belongs (here the payload's zeros) may give a length that fits: only the
// exact size the layout gives for that length is taken. A cut that leaves exactly an empty
// container (24 bytes) cannot be told from one.
TEST_F(FileCipherTest, OnlyTheExactSizeOfTheStoredLengthIsTaken) {
  QByteArray payload(56, '\0');  // 8 + 48 + 32 = 88 bytes
  auto length = static_cast<uint64_t>(payload.size());
  ASSERT_TRUE(m_cipher.EncryptMemory(payload, length, kCipherProject));
  const QByteArray whole = payload.left(static_cast<qsizetype>(length));
  ASSERT_EQ(whole.size(), 88);
  for (const int size : {40, 56, 72}) {
    SCOPED_TRACE(size);
    const QByteArray spoiled = whole.left(size);
    QByteArray file = spoiled;
    uint64_t n = static_cast<uint64_t>(file.size());
    EXPECT_EQ(m_cipher.DecryptMemory(file, n), 0);
    ASSERT_TRUE(WriteAll(Path("cut.bin"), spoiled));
    QByteArray out;
    EXPECT_FALSE(m_cipher.DecryptFile(out, n, Path("cut.bin")));
  }
  QByteArray file = whole;
  uint64_t n = static_cast<uint64_t>(file.size());
  EXPECT_EQ(m_cipher.DecryptMemory(file, n), 1);
  EXPECT_EQ(n, 56u);
}

TEST_F(FileCipherTest, PlainFilesPassThrough) {
  const QByteArray forty = Payload(40, 3);
  ASSERT_TRUE(WriteAll(Path("plain40"), forty));
  QByteArray out;
  uint64_t length = 0;
  ASSERT_TRUE(m_cipher.DecryptFile(out, length, Path("plain40")));
  EXPECT_EQ(length, 40u);
  ASSERT_EQ(out.size(), 41);
  EXPECT_EQ(out.left(40), forty);
  EXPECT_EQ(out[40], '\0');

  ASSERT_TRUE(WriteAll(Path("plain39"), forty.left(39)));
  EXPECT_FALSE(m_cipher.DecryptFile(out, length, Path("plain39")));

  QByteArray buffer = forty;
  uint64_t n = buffer.size();
  EXPECT_EQ(m_cipher.DecryptMemory(buffer, n), 2);
  EXPECT_EQ(buffer, forty);
  EXPECT_EQ(n, 40u);
}

TEST_F(FileCipherTest, KeepExistingLeavesTheFileAlone) {
  const QString path = Path("keep.bin");
  ASSERT_TRUE(WriteAll(path, "old content"));
  const QByteArray payload = Payload(20);
  EXPECT_TRUE(m_cipher.EncryptFile(U8(payload), payload.size(), path, kCipherPicture, true));
  EXPECT_EQ(ReadAll(path), "old content");
  // Without the flag the file is replaced.
  EXPECT_TRUE(m_cipher.EncryptFile(U8(payload), payload.size(), path, kCipherPicture, false));
  EXPECT_EQ(ReadAll(path).left(4), "PICL");
}

TEST_F(FileCipherTest, MemoryContainerInPlace) {
  const QByteArray payload = Payload(17, 5);
  QByteArray buffer = payload;  // shorter than the 56-byte container: it grows
  uint64_t length = buffer.size();
  ASSERT_TRUE(m_cipher.EncryptMemory(buffer, length, kCipherUser));
  EXPECT_EQ(length, 56u);
  EXPECT_EQ(buffer.left(4), "USER");
  ASSERT_EQ(m_cipher.DecryptMemory(buffer, length), 1);
  EXPECT_EQ(length, 17u);
  EXPECT_EQ(buffer.left(17), payload);

  // Too short to hold a header behind its tag, and a length beyond the buffer.
  QByteArray shortOne("PRJF12");
  uint64_t n = shortOne.size();
  EXPECT_EQ(m_cipher.DecryptMemory(shortOne, n), 0);
  n = 100;
  EXPECT_EQ(m_cipher.DecryptMemory(shortOne, n), 0);
  QByteArray small = payload;
  n = 1000;
  EXPECT_FALSE(m_cipher.EncryptMemory(small, n, kCipherUser));
}

TEST_F(FileCipherTest, SaltDiffersBetweenContainers) {
  const QByteArray payload = Payload(16);
  QByteArray a = payload, b = payload;
  uint64_t na = a.size(), nb = b.size();
  ASSERT_TRUE(m_cipher.EncryptMemory(a, na, kCipherLibrary));
  CFileCipher other;
  ASSERT_TRUE(other.EncryptMemory(b, nb, kCipherLibrary));
  // Two draws of 30 bits from the system source: equal by chance once in a billion.
  EXPECT_NE(a.mid(4, 4), b.mid(4, 4));
  EXPECT_NE(a.mid(8), b.mid(8));
}

TEST_F(FileCipherTest, KeyPartsAndMixing) {
  uint8_t a[33], b[12];
  for (int i = 0; i < 33; ++i)
    a[i] = uint8_t(0xA0 + i);
  for (int i = 0; i < 12; ++i)
    b[i] = uint8_t(0x10 + i);
  ASSERT_TRUE(m_cipher.SetKeyPartA(a, 4));
  ASSERT_TRUE(m_cipher.SetKeyPartB(b, 12));
  EXPECT_EQ(m_cipher.GetKeyPartA()[4], 0);  // the rest is cleared

  uint8_t before[32];
  std::memcpy(before, m_cipher.GetKeyPartA(), 32);
  EXPECT_FALSE(m_cipher.SetKeyPartA(a, 33));
  EXPECT_EQ(std::memcmp(before, m_cipher.GetKeyPartA(), 32), 0);

  ASSERT_TRUE(m_cipher.MixKey(12));
  std::memcpy(before, m_cipher.GetWorkingKey(), 32);
  EXPECT_EQ(std::memcmp(before, b, 12), 0);
  EXPECT_EQ(std::memcmp(before + 12, a, 4), 0);
  EXPECT_FALSE(m_cipher.MixKey(33));
  EXPECT_EQ(std::memcmp(before, m_cipher.GetWorkingKey(), 32), 0);

  // The image store's path: key parts, MixKey(12) and DecryptBuffer read a container's data.
  const QByteArray payload = Payload(50, 2);
  QByteArray container = payload;
  uint64_t n = container.size();
  ASSERT_TRUE(m_cipher.EncryptMemory(container, n, kCipherPicture));
  container.truncate(int(n));
  CFileCipher store;
  store.SetKeyPartA(U8(container) + 4, 4);
  store.SetKeyPartB(FileCipherKeys().KindKey(kCipherPicture), 12);
  store.MixKey(12);
  QByteArray data = container.mid(8);
  ASSERT_EQ(store.DecryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size()), uint64_t(data.size()));
  EXPECT_EQ(LengthField(data, data.size() - 16), 50u);
  EXPECT_EQ(data.left(50), payload);
}

// The buffer operations against openssl with the same key, and the working-key unwrap.
TEST_F(FileCipherTest, BufferOperationsAndUnwrapMatchOpenssl) {
  const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  ASSERT_TRUE(m_cipher.SetWorkingKey(U8(key), 16));
  const int kLong = 2 * 16384 + 48;  // across the pieces the buffer operations work in
  const QByteArray plain = Payload(kLong, 7);
  struct Mode {
    const char* cipher;
    uint64_t (CFileCipher::*encrypt)(uint8_t*, uint64_t);
    uint64_t (CFileCipher::*decrypt)(uint8_t*, uint64_t);
  };
  const Mode modes[] = {{"-aes-128-ecb", &CFileCipher::EncryptBufferEcb, &CFileCipher::DecryptBufferEcb},
                        {"-aes-128-cfb", &CFileCipher::EncryptBuffer, &CFileCipher::DecryptBuffer}};
  for (const bool tables : CipherPaths())
    for (const Mode& m : modes) {
      const ScopedCipherPath cipherPath(tables);
      SCOPED_TRACE(CipherPathName(tables));
      SCOPED_TRACE(m.cipher);
      QStringList args{"enc", "-e", m.cipher, "-nopad", "-K", key.toHex()};
      if (std::strcmp(m.cipher, "-aes-128-cfb") == 0)
        args << "-iv" << Chain().toHex();
      QByteArray expected;
      ASSERT_TRUE(Openssl(args, plain, expected));
      QByteArray data = plain;
      auto* p = reinterpret_cast<uint8_t*>(data.data());
      ASSERT_EQ((m_cipher.*m.encrypt)(p, kLong), uint64_t(kLong));
      EXPECT_EQ(data, expected);
      // Each call starts a fresh chain, so deciphering needs no reset.
      ASSERT_EQ((m_cipher.*m.decrypt)(p, kLong), uint64_t(kLong));
      EXPECT_EQ(data, plain);
      EXPECT_EQ((m_cipher.*m.encrypt)(p, 0), 0u);
      EXPECT_EQ((m_cipher.*m.encrypt)(p, 17), 0u);
      EXPECT_EQ((m_cipher.*m.encrypt)(nullptr, 16), 0u);
      EXPECT_EQ(data, plain);
    }

  // Key part C holds a working key enciphered (CFB) under the master key.
  const FileCipherKeySet keys = FileCipherKeys();
  const QByteArray wanted = Payload(32, 11);
  QByteArray wrapped;
  ASSERT_TRUE(Openssl({"enc", "-e", "-aes-128-cfb", "-nopad", "-K",
                       QByteArray(reinterpret_cast<const char*>(keys.masterKey), 16).toHex(), "-iv", Chain().toHex()},
                      wanted, wrapped));
  ASSERT_TRUE(m_cipher.SetKeyPartC(U8(wrapped), 32));
  ASSERT_TRUE(m_cipher.UnwrapWorkingKey());
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(m_cipher.GetWorkingKey()), 32), wanted);
}

// The keys are settings: another value reads back its own containers but not the default's.
TEST_F(FileCipherTest, KeysComeFromTheSettings) {
  const QByteArray payload = Payload(64, 4);
  const QString path = Path("default.bin");
  ASSERT_TRUE(m_cipher.EncryptFile(U8(payload), payload.size(), path, kCipherLibrary, false));

  qputenv("QXMS_CIPHER_KEY_LIBI", "00112233445566778899aabb");
  CFileCipher other;
  QByteArray out;
  uint64_t length = 0;
  EXPECT_FALSE(other.DecryptFile(out, length, path));
  ASSERT_TRUE(other.EncryptFile(U8(payload), payload.size(), Path("other.bin"), kCipherLibrary, false));
  EXPECT_TRUE(other.DecryptFile(out, length, Path("other.bin")));
  EXPECT_EQ(std::memcmp(FileCipherKeys().KindKey(kCipherLibrary), QByteArray::fromHex("00112233445566778899aabb").constData(), 12),
            0);

  // A malformed value is ignored: the default key reads the first container again.
  qputenv("QXMS_CIPHER_KEY_LIBI", "0011zz");
  CFileCipher fallback;
  EXPECT_TRUE(fallback.DecryptFile(out, length, path));
  EXPECT_EQ(out.left(64), payload);
  qunsetenv("QXMS_CIPHER_KEY_LIBI");
}

}  // namespace
