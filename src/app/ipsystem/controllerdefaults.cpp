/*
 * Keeps the controller's default address, port, options, tag and name in a fixed-size record file
 * in the program folder. Construction loads it: Reset supplies the values, the file's bytes are
 * laid over them, and a wrong tag brings back the defaults and rewrites the file. Encode and
 * Decode use the same offsets and must change together. SetName alters memory only, until Save
 * writes the record.
 */
#include "app/ipsystem/controllerdefaults.h"

#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/folders.h"
#include "platform/text8.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 4> kDefaultAddress = {192, 168, 0, 239};
constexpr uint16_t kDefaultPort = 23;
constexpr int32_t kDefaultOption1 = 1;
constexpr int32_t kDefaultOption2 = 0;

// Writes the low byte first whatever the host's byte order: port 23 in two bytes becomes 17 00
// hex. The caller provides the room.
void PutLE(QByteArray& out, int offset, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLE(const QByteArray& in, int offset, int bytes) {
  uint32_t value = 0;
  // Each char goes through uint8_t first; a byte such as 0x80 could otherwise be negative and set
  // the higher bits too.
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(in[offset + i])) << (8 * i);
  return value;
}

// A field with no terminator is read to its full length and not beyond.
template <size_t N>
QString FieldText(const std::array<char, N>& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return qxms::FromEightBit(field.data(), static_cast<size_t>(end - field.begin()));
}

template <size_t N>
void SetFieldText(std::array<char, N>& field, const std::string& text) {
  field.fill('\0');
  // At most N - 1 bytes are copied, so the fill above leaves a terminating zero; longer text is
  // cut.
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

}  // namespace

CControllerDefaults::CControllerDefaults() { Load(); }

// Leaves the tag blank and the two reserved bytes as they are; WriteDefaults adds the tag.
void CControllerDefaults::Reset() {
  m_Address = kDefaultAddress;
  m_nPort = kDefaultPort;
  m_nOption1 = kDefaultOption1;
  m_nOption2 = kDefaultOption2;
  m_szTag.fill('\0');
  m_szName.fill('\0');
}

bool CControllerDefaults::WriteDefaults() {
  Reset();
  SetFieldText(m_szTag, kTag);
  SetFieldText(m_szName, kDefaultName);
  return WriteFile();
}

bool CControllerDefaults::Save() { return WriteFile(); }

void CControllerDefaults::SetName(const QString& text) { SetFieldText(m_szName, qxms::ToEightBit(text)); }

QString CControllerDefaults::Tag() const { return FieldText(m_szTag); }
QString CControllerDefaults::Name() const { return FieldText(m_szName); }

QString CControllerDefaults::FilePath() const { return qxms::ProgramFolder() + QLatin1String(kFileName); }

QByteArray CControllerDefaults::Encode() const {
  // Bytes that no field covers stay zero.
  QByteArray out(kRecordSize, '\0');
  std::memcpy(out.data() + kTagOffset, m_szTag.data(), kTagSize);
  out[kReserved1Offset] = static_cast<char>(m_nReserved1);
  for (int i = 0; i < 4; ++i)
    out[kAddressOffset + i] = static_cast<char>(m_Address[static_cast<size_t>(i)]);
  out[kReserved2Offset] = static_cast<char>(m_nReserved2);
  PutLE(out, kPortOffset, m_nPort, 2);
  PutLE(out, kOption1Offset, static_cast<uint32_t>(m_nOption1), 4);
  PutLE(out, kOption2Offset, static_cast<uint32_t>(m_nOption2), 4);
  std::memcpy(out.data() + kNameOffset, m_szName.data(), kNameSize);
  return out;
}

void CControllerDefaults::Decode(const QByteArray& record) {
  // A record of another size changes nothing.
  if (record.size() != kRecordSize)
    return;
  std::memcpy(m_szTag.data(), record.constData() + kTagOffset, kTagSize);
  m_nReserved1 = static_cast<uint8_t>(record[kReserved1Offset]);
  for (int i = 0; i < 4; ++i)
    m_Address[static_cast<size_t>(i)] = static_cast<uint8_t>(record[kAddressOffset + i]);
  m_nReserved2 = static_cast<uint8_t>(record[kReserved2Offset]);
  m_nPort = static_cast<uint16_t>(GetLE(record, kPortOffset, 2));
  m_nOption1 = static_cast<int32_t>(GetLE(record, kOption1Offset, 4));
  m_nOption2 = static_cast<int32_t>(GetLE(record, kOption2Offset, 4));
  std::memcpy(m_szName.data(), record.constData() + kNameOffset, kNameSize);
}

void CControllerDefaults::Load() {
  Reset();
  QFile file(FilePath());
  if (!file.exists()) {
    WriteDefaults();
    return;
  }
  if (!qxms::OpenRegularFile(file, QIODevice::ReadOnly))
    return;  // there but unreadable, or no regular file: left alone
  // A short file fills only the front; the rest keeps the reset values.
  QByteArray record = Encode();
  const QByteArray bytes = file.read(kRecordSize);
  file.close();
  // Replaces as many bytes as it puts in, so the record keeps its length: 10 bytes read change the
  // first 10 only.
  record.replace(0, bytes.size(), bytes);
  Decode(record);
  // Foreign content under this name is overwritten with the defaults, not just ignored.
  if (std::memcmp(m_szTag.data(), kTag, sizeof(kTag)) != 0)
    WriteDefaults();
}

bool CControllerDefaults::WriteFile() {
  // Written whole under a temporary name, then renamed: a failed write keeps the old file.
  return qxms::WriteFileWhole(FilePath(), Encode());
}
