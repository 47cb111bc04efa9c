#include "core/imagepack.h"

#include "platform/text8.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <array>

namespace {

// Obfuscation only: it keeps a pack from being read as plain pictures at a glance. The same
// 16 values repeat over the first 128 bytes of every entry.
constexpr std::array<quint8, 16> kPackMask = {0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x61, 0x9D,
                                              0x36, 0xA8, 0x0F, 0xE2, 0x74, 0xB9, 0x4C, 0xD1};

void PutLe(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

quint32 GetLe(const QByteArray& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<quint32>(static_cast<quint8>(b[at + i])) << (8 * i);
  return v;
}

}  // namespace

quint8 PackMask(int p) { return kPackMask[static_cast<size_t>(p) % kPackMask.size()]; }

bool WritePackEntry(QIODevice& file, const QString& name, QByteArray& data) {
  const std::string eight = qxms::ToEightBit(name);
  if (eight.size() > static_cast<size_t>(kMaxPackName))
    return false;
  const auto nameLength = static_cast<quint32>(eight.size());
  QByteArray header;
  PutLe(header, static_cast<quint32>(data.size()), 4);
  PutLe(header, nameLength, 2);
  PutLe(header, nameLength + 60, 2);
  header.append(eight.data(), static_cast<qsizetype>(eight.size()));
  const qsizetype total = header.size() + data.size();
  for (qsizetype p = 0; p < kPackMaskedBytes && p < total; ++p) {
    char& c = p < header.size() ? header[p] : data[p - header.size()];
    c = static_cast<char>(static_cast<quint8>(c) ^ PackMask(static_cast<int>(p)));
  }
  return file.write(header) == header.size() && file.write(data) == data.size();
}

QString ImagePackProblem(const QByteArray& pack, const std::atomic<bool>* stop) {
  int number = 0;
  for (qsizetype at = 0; at < pack.size();) {
    if (stop && stop->load())
      return QStringLiteral("stopped");
    ++number;
    const qsizetype room = pack.size() - at;
    // The masked start of this entry, unmasked.
    QByteArray head = pack.mid(at, std::min<qsizetype>(room, kPackMaskedBytes));
    for (qsizetype p = 0; p < head.size(); ++p)
      head[p] = static_cast<char>(static_cast<quint8>(head[p]) ^ PackMask(static_cast<int>(p)));
    if (head.size() < kPackEntryHeader)
      return QStringLiteral("entry %1 is cut short").arg(number);
    const qint64 dataLength = GetLe(head, 0, 4);
    const quint32 nameLength = GetLe(head, 4, 2);
    if (GetLe(head, 6, 2) != nameLength + 60 || nameLength > static_cast<quint32>(kMaxPackName))
      return QStringLiteral("entry %1 has no entry header").arg(number);
    const qint64 whole = kPackEntryHeader + qint64{nameLength} + dataLength;
    if (whole > room)
      return QStringLiteral("entry %1 is cut short").arg(number);
    QByteArray data = pack.mid(at + kPackEntryHeader + nameLength, static_cast<qsizetype>(dataLength));
    for (qsizetype p = kPackEntryHeader + nameLength; p < kPackMaskedBytes && p < whole; ++p) {
      char& c = data[p - kPackEntryHeader - nameLength];
      c = static_cast<char>(static_cast<quint8>(c) ^ PackMask(static_cast<int>(p)));
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header gives the size: a small entry may claim a picture that takes seconds and
    // gigabytes to decode.
    const QSize size = reader.size();
    if (size.isValid() && qint64{size.width()} * size.height() > kMaxPackPicturePixels)
      return QStringLiteral("the picture of entry %1 is %2 x %3 pixels, above the %4 a pack takes")
          .arg(number).arg(size.width()).arg(size.height()).arg(kMaxPackPicturePixels);
    // A reader that knows no size up front still may not allocate more than such a picture.
    reader.setAllocationLimit(static_cast<int>(kMaxPackPicturePixels * 4 / (1024 * 1024)));
    if (reader.read().isNull())
      return QStringLiteral("the picture of entry %1 does not decode").arg(number);
    at += whole;
  }
  return {};
}
