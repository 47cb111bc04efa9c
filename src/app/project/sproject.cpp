/*
 * Keeps the project record's idle clock and stores its name and device count as archive bytes.
 * NoteInput stamps the last input and OnTimeTick measures against it, both through NowUtc, so they
 * share one clock. Serialize writes with ArchiveWideString and PutLE and reads back with
 * ReadArchiveString and GetLE.
 */
#include "app/project/sproject.h"

#include "device/csdevice.h"
#include "library/cslibrarymanager.h"
#include "platform/clock.h"
#include "platform/text8.h"

#include <QIODevice>

namespace {

QDateTime NowUtc() { return qxms::Clock().LocalNow().toUTC(); }

// Low byte first: 0xFFFE in two bytes becomes FE FF.
void PutLE(QByteArray& out, quint64 value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Exactly `bytes` little-endian bytes, or false.
bool GetLE(QIODevice& in, int bytes, quint64& value) {
  const QByteArray raw = in.read(bytes);
  if (raw.size() != bytes)
    return false;
  value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<quint64>(static_cast<quint8>(raw[i])) << (8 * i);
  return true;
}

}  // namespace

// "AB" becomes FF FE FF 02 41 00 42 00: the wide mark, the length, then two bytes for each UTF-16
// unit. The length counts those units, so a character outside the basic plane counts twice.
QByteArray ArchiveWideString(const QString& text) {
  QByteArray out;
  PutLE(out, 0xFF, 1);
  PutLE(out, 0xFFFE, 2);
  const quint64 length = static_cast<quint64>(text.size());
  if (length < 0xFF) {
    PutLE(out, length, 1);
  } else if (length < 0xFFFE) {
    PutLE(out, 0xFF, 1);
    PutLE(out, length, 2);
  } else {
    PutLE(out, 0xFF, 1);
    PutLE(out, 0xFFFF, 2);
    PutLE(out, length, 4);
  }
  for (QChar c : text)
    PutLE(out, c.unicode(), 2);
  return out;
}

// `text` is assigned only once all characters have been read, so a failure leaves it alone, though
// the device has moved on.
bool ReadArchiveString(QIODevice& archive, QString& text) {
  quint64 value = 0;
  int charSize = 1;
  if (!GetLE(archive, 1, value))
    return false;
  quint64 length = value;
  if (value == 0xFF) {
    if (!GetLE(archive, 2, value))
      return false;
    if (value == 0xFFFE) {
      // The wide form: the length starts again with one byte.
      charSize = 2;
      if (!GetLE(archive, 1, value))
        return false;
      if (value == 0xFF && !GetLE(archive, 2, value))
        return false;
    }
    length = value;
    if (value == 0xFFFF) {
      if (!GetLE(archive, 4, value))
        return false;
      length = value;
      // The reader also takes an 8-byte length after FFFFFFFF, a form ArchiveWideString does not
      // write.
      if (value == 0xFFFFFFFFu && !GetLE(archive, 8, length))
        return false;
    }
  }
  // The length is the file's claim: only what is there is read.
  const qint64 available = archive.bytesAvailable();
  // Dividing the available bytes, rather than multiplying the claimed length, keeps a huge claim
  // from overflowing and passing the test.
  if (available < 0 || length > static_cast<quint64>(available) / static_cast<quint64>(charSize))
    return false;
  const QByteArray raw = archive.read(static_cast<qint64>(length) * charSize);
  if (raw.size() != static_cast<qsizetype>(length) * charSize)
    return false;
  if (charSize == 1) {
    text = qxms::FromEightBit(raw.constData(), static_cast<size_t>(raw.size()));
    return true;
  }
  QString wide;
  wide.reserve(static_cast<qsizetype>(length));
  for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
    wide.append(QChar(static_cast<char16_t>(static_cast<quint8>(raw[i]) | (static_cast<quint8>(raw[i + 1]) << 8))));
  text = wide;
  return true;
}

CSProject::CSProject() : m_LastInput(NowUtc()) {}

CSProject::~CSProject() = default;

void CSProject::NoteInput() { m_LastInput = NowUtc(); }

void CSProject::OnTimeTick() {
  const qint64 idleMs = m_LastInput.msecsTo(NowUtc());
  ++m_nTickCount;
  // The idle time is read as a time of day: whole days are dropped. A clock set back since the
  // last input gives no idle time at all.
  constexpr qint64 kDayMs = 24LL * 3600 * 1000;
  // An idle time of 24 hours and 1 minute leaves 60,000 ms, below the 120,000 of the window, and
  // counts as active; exactly two minutes does not.
  if (idleMs < 0 || idleMs % kDayMs < kActiveWindowMs)
    ++m_nActiveTickCount;
  if (m_pOwner)
    m_pOwner->UpdateTitle();
}

bool CSProject::Serialize(QIODevice& archive, bool storing) {
  if (storing) {
    QByteArray out = ArchiveWideString(m_strName);
    PutLE(out, static_cast<quint32>(m_Devices.size()), 4);
    return archive.write(out) == out.size();
  }
  // The name is read into a local first, so a missing count leaves m_strName as it was.
  QString name;
  quint64 count = 0;
  if (!ReadArchiveString(archive, name) || !GetLE(archive, 4, count))
    return false;
  // The count is read past; the devices themselves are not stored.
  m_strName = name;
  return true;
}

void CSProject::Clear() {
  m_strTextB.clear();
  for (auto& device : m_Devices)
    device.reset();
  m_Devices.clear();
  // The library array has a fixed size, so its slots stay and become null.
  for (auto& library : m_pLibraries)
    library.reset();
  for (QStringList& list : m_TextLists)
    list.clear();
  m_nValueB = 0;
  m_strTextA.clear();
  m_nValueD = 0;
  m_nValueE = 0;
  m_nTickCount = 0;
  m_nActiveTickCount = 0;
}
