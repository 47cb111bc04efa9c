// The default connection settings of a master controller, kept as one 1056-byte record in
// "QX-HCXXXX.qxd" in the program folder. Constructing the record loads the file, or writes the
// defaults when there is none or its tag is wrong. A write failure shows nothing; the writes answer
// false and keep the old file.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class CControllerDefaults {
public:
  static constexpr char kFileName[] = "QX-HCXXXX.qxd";
  static constexpr char kTag[] = "QX-HCXXXX_QXD";
  static constexpr char kDefaultName[] = "NONE";
  static constexpr int kRecordSize = 1056;
  static constexpr int kTagSize = 16;
  static constexpr int kNameSize = 1024;
  // Field offsets in the record; integers are little-endian.
  static constexpr int kTagOffset = 0;
  static constexpr int kReserved1Offset = 16;
  static constexpr int kAddressOffset = 17;
  static constexpr int kReserved2Offset = 21;
  static constexpr int kPortOffset = 22;
  static constexpr int kOption1Offset = 24;
  static constexpr int kOption2Offset = 28;
  static constexpr int kNameOffset = 32;

  CControllerDefaults();

  // In memory: address 192.168.0.239, port 23, options 1 and 0, tag and name empty.
  void Reset();
  // The full defaults in memory, then the file; false when the file could not be written.
  bool WriteDefaults();
  // The record as it stands into the file; false (the old file kept) when it could not be written.
  bool Save();
  // At most 1023 bytes of 8-bit text and a zero.
  void SetName(const QString& text);

  // The text of the tag and the name: up to their first zero, never past their field.
  QString Tag() const;
  QString Name() const;
  QString FilePath() const;

  // The record's 1056 bytes, field by field, and the reverse.
  QByteArray Encode() const;
  void Decode(const QByteArray& record);

  std::array<char, kTagSize> m_szTag{};
  uint8_t m_nReserved1 = 0;
  std::array<uint8_t, 4> m_Address{};
  uint8_t m_nReserved2 = 0;
  uint16_t m_nPort = 0;
  int32_t m_nOption1 = 0;
  int32_t m_nOption2 = 0;
  std::array<char, kNameSize> m_szName{};

private:
  void Load();
  bool WriteFile();
};
