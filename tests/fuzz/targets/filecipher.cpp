// The cipher container: opening any bytes as a container, in memory and from a file, and
// sealing a payload and opening it again.
#include "fuzztargets.h"

#include "core/filecipher.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

// The payload of an opened container lies before its final block.
constexpr uint64_t kFinalBlock = 16;

}  // namespace

int FuzzFileCipher(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  CFileCipher cipher;
  switch (data[0] % 3) {
  case 0: {
    QByteArray buffer = bytes;
    uint64_t length = static_cast<uint64_t>(buffer.size());
    const int result = cipher.DecryptMemory(buffer, length);
    if (result == 1) {
      FUZZ_CHECK(length + CFileCipher::kHeaderSize + kFinalBlock <= static_cast<uint64_t>(bytes.size()));
      FUZZ_CHECK(buffer[static_cast<qsizetype>(length)] == '\0');
    } else if (result == 2)
      FUZZ_CHECK(buffer == bytes);
    return 0;
  }
  case 1: {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      return 0;
    file.close();
    QByteArray out;
    uint64_t length = 0;
    if (cipher.DecryptFile(out, length, path)) {
      if (CFileCipher::KindOfTag(data + 1))
        FUZZ_CHECK(length + kFinalBlock <= static_cast<uint64_t>(out.size()));
      else
        FUZZ_CHECK(out == bytes + '\0');
    }
    return 0;
  }
  default: {
    // Sealed and opened again, a payload comes back whole.
    if (bytes.isEmpty())
      return 0;
    const int kind = static_cast<uint8_t>(bytes[0]) % 6;
    QByteArray buffer = bytes.mid(1);
    uint64_t length = static_cast<uint64_t>(buffer.size());
    if (!cipher.EncryptMemory(buffer, length, kind)) {
      FUZZ_CHECK(!CFileCipher::TagOfKind(kind)[0]);
      return 0;
    }
    buffer.truncate(static_cast<qsizetype>(length));
    FUZZ_CHECK(cipher.DecryptMemory(buffer, length) == 1);
    FUZZ_CHECK(length == static_cast<uint64_t>(bytes.size() - 1));
    FUZZ_CHECK(std::memcmp(buffer.constData(), bytes.constData() + 1, length) == 0);
    return 0;
  }
  }
}
