#include "core/filecipher.h"

#include "platform/filereader.h"
#include "platform/filewriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The program's own key constants. They only keep casual eyes off the data files: anyone with
// the program has them, so they protect nothing. Each one is a setting with this default.
constexpr const char* kDefaultKindKeys[4] = {
    "1d15f0b56086b3996ae8761e",  // LIBI
    "d30efc0bbcd70766f55aee90",  // PICL
    "79371d3351b4f96f17d0d851",  // PRJF
    "e65f7c719e1a81c81d0503fb",  // USER
};
constexpr const char* kKindKeyVariables[4] = {
    "QXMS_CIPHER_KEY_LIBI", "QXMS_CIPHER_KEY_PICL", "QXMS_CIPHER_KEY_PRJF", "QXMS_CIPHER_KEY_USER"};
constexpr const char* kDefaultMasterKey = "7f0d0737276fff0eca9b3e5a7893a10fcfc8627783d5097cac3e248eaaef7c53";
constexpr const char* kDefaultChain = "b8c5626281dcdbd1d805fe019af17d97";

constexpr const char* kTags[4] = {"LIBI", "PICL", "PRJF", "USER"};
constexpr int kKinds[4] = {kCipherLibrary, kCipherPicture, kCipherProject, kCipherUser};

constexpr int kKeySize = 16;
constexpr int kBlock = 16;
constexpr uint8_t kFill = 0x5A;  // 'Z': padding of the final block
// Files are read and written in pieces of this size (a multiple of the block), each
// enciphered or deciphered while it is still in the cache.
constexpr size_t kPieceSize = 64 * 1024;

int KindIndex(int kind) {
  for (int i = 0; i < 4; ++i)
    if (kKinds[i] == kind)
      return i;
  return -1;
}

// Exactly 2*n hex digits into n bytes; false leaves `out` untouched.
bool ParseHex(const QByteArray& text, uint8_t* out, int n) {
  if (text.size() != 2 * n)
    return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  const QByteArray bytes = QByteArray::fromHex(text);
  if (bytes.size() != n)
    return false;
  std::memcpy(out, bytes.constData(), n);
  return true;
}

// The setting when it is set and well formed, else the built-in value.
void ReadKey(const char* variable, const char* fallback, uint8_t* out, int n) {
  if (qEnvironmentVariableIsSet(variable) && ParseHex(qgetenv(variable), out, n))
    return;
  ParseHex(QByteArray(fallback), out, n);
}

void PutUInt64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetUInt64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

bool CopyKeyPart(uint8_t* array, const uint8_t* bytes, size_t n) {
  if (n > 32)
    return false;
  if (n > 0)
    std::memcpy(array, bytes, n);
  std::memset(array + n, 0, 32 - n);
  return true;
}

}  // namespace

const uint8_t* FileCipherKeySet::KindKey(int kind) const {
  const int i = KindIndex(kind);
  return i < 0 ? nullptr : kindKey[i];
}

FileCipherKeySet FileCipherKeys() {
  FileCipherKeySet keys{};
  for (int i = 0; i < 4; ++i)
    ReadKey(kKindKeyVariables[i], kDefaultKindKeys[i], keys.kindKey[i], 12);
  ReadKey("QXMS_CIPHER_MASTER_KEY", kDefaultMasterKey, keys.masterKey, 32);
  ReadKey("QXMS_CIPHER_CHAIN", kDefaultChain, keys.chain, 16);
  return keys;
}

CFileCipher::CFileCipher() : m_keys(FileCipherKeys()) {}

const char* CFileCipher::TagOfKind(int kind) {
  const int i = KindIndex(kind);
  return i < 0 ? "" : kTags[i];
}

int CFileCipher::KindOfTag(const uint8_t* tag) {
  for (int i = 0; i < 4; ++i)
    if (std::memcmp(tag, kTags[i], 4) == 0)
      return kKinds[i];
  return 0;
}

bool CFileCipher::SetKeyPartA(const uint8_t* bytes, size_t n) { return CopyKeyPart(m_keyPartA, bytes, n); }
bool CFileCipher::SetKeyPartB(const uint8_t* bytes, size_t n) { return CopyKeyPart(m_keyPartB, bytes, n); }
bool CFileCipher::SetKeyPartC(const uint8_t* bytes, size_t n) { return CopyKeyPart(m_keyPartC, bytes, n); }
bool CFileCipher::SetWorkingKey(const uint8_t* bytes, size_t n) { return CopyKeyPart(m_workingKey, bytes, n); }

bool CFileCipher::MixKey(size_t n) {
  if (n > 32)
    return false;
  for (size_t i = 0; i < 32; ++i)
    m_workingKey[i] = i < n ? m_keyPartB[i] : m_keyPartA[i - n];
  return true;
}

bool CFileCipher::UnwrapWorkingKey() {
  std::memcpy(m_workingKey, m_keys.masterKey, 32);
  MakeKey(m_workingKey, m_keys.chain, kKeySize, kBlock);
  uint8_t plain[32];
  Decrypt(m_keyPartC, plain, sizeof plain, CFB);
  std::memcpy(m_workingKey, plain, sizeof plain);
  return true;
}

uint64_t CFileCipher::RunBuffer(uint8_t* bytes, uint64_t length, bool encrypt, int mode) {
  if (!bytes || length == 0 || length % kBlock != 0)
    return 0;
  MakeKey(m_workingKey, m_keys.chain, kKeySize, kBlock);
  if (encrypt)
    Encrypt(bytes, bytes, length, mode);
  else
    Decrypt(bytes, bytes, length, mode);
  return length;
}

uint64_t CFileCipher::EncryptBufferEcb(uint8_t* bytes, uint64_t length) { return RunBuffer(bytes, length, true, ECB); }
uint64_t CFileCipher::DecryptBufferEcb(uint8_t* bytes, uint64_t length) { return RunBuffer(bytes, length, false, ECB); }
uint64_t CFileCipher::EncryptBuffer(uint8_t* bytes, uint64_t length) { return RunBuffer(bytes, length, true, CFB); }
uint64_t CFileCipher::DecryptBuffer(uint8_t* bytes, uint64_t length) { return RunBuffer(bytes, length, false, CFB); }

void CFileCipher::DrawSalt() {
  // Two 16-bit words of 0..32767, as the header has always held; from the system's source,
  // so two containers written in the same second still get different keys.
  QRandomGenerator* random = QRandomGenerator::system();
  for (int i = 0; i < 2; ++i) {
    const uint16_t word = static_cast<uint16_t>(random->bounded(32768u));
    m_keyPartA[2 * i] = static_cast<uint8_t>(word);
    m_keyPartA[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
}

bool CFileCipher::BeginContainer(int kind, uint8_t* header) {
  const uint8_t* kindKey = m_keys.KindKey(kind);
  if (!kindKey)
    return false;
  DrawSalt();
  std::memcpy(m_keyPartB, kindKey, 12);
  MixKey(12);
  MakeKey(m_workingKey, m_keys.chain, kKeySize, kBlock);
  std::memcpy(header, TagOfKind(kind), 4);
  std::memcpy(header + 4, m_keyPartA, 4);
  return true;
}

int CFileCipher::FinishContainer(const uint8_t* payload, uint64_t length, uint8_t* out) {
  const uint64_t body = length & ~uint64_t(kBlock - 1);
  const uint64_t tail = length - body;
  const int finalSize = tail == 0 ? kBlock : 2 * kBlock;
  std::memset(out, kFill, 2 * kBlock);
  if (tail == 0) {
    PutUInt64(out, length);
  } else {
    std::memcpy(out, payload + body, tail);
    PutUInt64(out + kBlock, length);
  }
  Encrypt(out, out, finalSize, CFB);
  return finalSize;
}

QByteArray CFileCipher::BuildContainer(const uint8_t* payload, uint64_t length, int kind) {
  uint8_t header[kHeaderSize];
  if (!BeginContainer(kind, header))
    return {};
  const uint64_t body = length & ~uint64_t(kBlock - 1);
  uint8_t last[2 * kBlock];
  QByteArray out(static_cast<qsizetype>(kHeaderSize + body), Qt::Uninitialized);
  uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(p, header, kHeaderSize);
  if (body)
    Encrypt(payload, p + kHeaderSize, body, CFB);
  const int finalSize = FinishContainer(payload, length, last);
  out.append(reinterpret_cast<const char*>(last), finalSize);
  return out;
}

bool CFileCipher::EncryptFile(const uint8_t* payload, uint64_t length, const QString& path, int kind,
                              bool keepExisting) {
  if (keepExisting) {
    QFile existing(path);
    if (qxms::OpenRegularFile(existing, QIODevice::ReadOnly))
      return true;
  }
  if (!payload && length > 0)
    return false;
  uint8_t header[kHeaderSize];
  if (!BeginContainer(kind, header))
    return false;
  // Written whole under a temporary name, so a failed write leaves the old file.
  qxms::CFileWriter file(path);
  if (!file.Open())
    return false;
  auto put = [&file](const uint8_t* bytes, qint64 n) { return file.Write(reinterpret_cast<const char*>(bytes), n); };
  if (!put(header, kHeaderSize))
    return false;
  const uint64_t body = length & ~uint64_t(kBlock - 1);
  std::vector<uint8_t> piece(kPieceSize);
  for (uint64_t done = 0; done < body;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(body - done, kPieceSize));
    Encrypt(payload + done, piece.data(), n, CFB);
    if (!put(piece.data(), static_cast<qint64>(n)))
      return false;
    done += n;
  }
  uint8_t last[2 * kBlock];
  if (!put(last, FinishContainer(payload, length, last)))
    return false;
  return file.Commit();
}

void CFileCipher::SetContainerKey(const uint8_t* header) {
  std::memcpy(m_keyPartA, header + 4, 4);
  std::memcpy(m_keyPartB, m_keys.KindKey(KindOfTag(header)), 12);
  MixKey(12);
  MakeKey(m_workingKey, m_keys.chain, kKeySize, kBlock);
}

bool CFileCipher::OpenContainerData(const uint8_t* header, uint8_t* data, uint64_t dataLength, uint64_t& stored) {
  SetContainerKey(header);
  if (DecryptBuffer(data, dataLength) == 0)
    return false;
  return CloseContainerData(data, dataLength, stored);
}

bool CFileCipher::CloseContainerData(uint8_t* data, uint64_t dataLength, uint64_t& stored) {
  if (dataLength < static_cast<uint64_t>(kBlock))
    return false;
  // The length field begins 16 bytes before the end; a zero byte goes over its first byte.
  uint8_t* field = data + dataLength - kBlock;
  stored = GetUInt64(field);
  field[0] = 0;
  if (stored > dataLength - kBlock)
    return false;
  // The layout gives the exact size: the payload's whole blocks, then one final block, or two
  // when a tail is left. A container cut at a block boundary still holds some length there.
  const uint64_t body = stored & ~uint64_t(kBlock - 1);
  return dataLength == body + (stored == body ? kBlock : 2 * kBlock);
}

bool CFileCipher::DecryptFile(QByteArray& out, uint64_t& length, const QString& path, QString* error) {
  length = 0;
  out.clear();
  QFile file(path);
  bool notRegular = false;
  if (!qxms::OpenRegularFile(file, QIODevice::ReadOnly, &notRegular)) {
    if (notRegular && error)
      *error = qxms::FileNotRegularText(path);
    return false;
  }
  // Taken in pieces, so the whole-file reader's size rule is applied here.
  if (file.size() > qxms::kMaxBinaryFileBytes) {
    if (error)
      *error = qxms::FileTooLargeText(path, qxms::kMaxBinaryFileBytes);
    return false;
  }
  if (file.size() < kMinFileSize)
    return false;
  const QByteArray header = file.read(kHeaderSize);
  if (header.size() != kHeaderSize)
    return false;
  const auto* h = reinterpret_cast<const uint8_t*>(header.constData());

  if (KindOfTag(h) == 0) {
    // Not a container: the plain content, with a zero byte after it.
    if (!file.seek(0))
      return false;
    QByteArray content = file.read(file.size());
    if (content.size() < kMinFileSize)
      return false;
    const uint64_t size = content.size();
    content.append('\0');
    out = std::move(content);
    length = size;
    return true;
  }

  // Read and deciphered piece by piece into one buffer, each piece while it is in the cache.
  const qint64 dataLength = file.size() - kHeaderSize;
  if (dataLength % kBlock != 0)
    return false;
  QByteArray data(static_cast<qsizetype>(dataLength), Qt::Uninitialized);
  uint8_t* p = reinterpret_cast<uint8_t*>(data.data());
  SetContainerKey(h);
  for (qint64 done = 0; done < dataLength;) {
    const qint64 n = std::min<qint64>(dataLength - done, static_cast<qint64>(kPieceSize));
    if (file.read(reinterpret_cast<char*>(p + done), n) != n)
      return false;
    Decrypt(p + done, p + done, static_cast<size_t>(n), CFB);
    done += n;
  }
  file.close();
  uint64_t stored = 0;
  if (!CloseContainerData(p, static_cast<uint64_t>(dataLength), stored))
    return false;
  out = std::move(data);
  length = stored;
  return true;
}

bool CFileCipher::EncryptMemory(QByteArray& buffer, uint64_t& length, int kind) {
  if (length > static_cast<uint64_t>(buffer.size()))
    return false;
  // The payload is read whole into the new container before the buffer is overwritten.
  const QByteArray container =
      BuildContainer(reinterpret_cast<const uint8_t*>(buffer.constData()), length, kind);
  if (container.isEmpty())
    return false;
  if (buffer.size() < container.size())
    buffer.resize(container.size());
  std::memcpy(buffer.data(), container.constData(), container.size());
  length = container.size();
  return true;
}

int CFileCipher::DecryptMemory(QByteArray& buffer, uint64_t& length) {
  if (length > static_cast<uint64_t>(buffer.size()))
    return 0;
  if (length < 4 || KindOfTag(reinterpret_cast<const uint8_t*>(buffer.constData())) == 0)
    return 2;
  if (length < static_cast<uint64_t>(kHeaderSize))
    return 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(buffer.data());
  uint64_t stored = 0;
  if (!OpenContainerData(p, p + kHeaderSize, length - kHeaderSize, stored))
    return 0;
  std::memmove(p, p + kHeaderSize, stored);
  p[stored] = 0;
  length = stored;
  return 1;
}
