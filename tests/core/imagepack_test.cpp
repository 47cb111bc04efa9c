#include "core/imagepack.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray Png(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QByteArray BigEndian(quint32 word) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(word >> (24 - 8 * i));
  return bytes;
}

// A PNG chunk: length, type, data, CRC-32 of type and data.
QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
  const QByteArray body = type + data;
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : body) {
    crc ^= static_cast<quint8>(byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return BigEndian(static_cast<quint32>(data.size())) + body + BigEndian(crc ^ 0xFFFFFFFFu);
}

// A PNG whose header claims `side` x `side` pixels (its picture data is a few bytes).
QByteArray ClaimingPng(quint32 side) {
  // Width, height, bit depth 8, colour type 0 (grey), the standard methods.
  const QByteArray header = BigEndian(side) + BigEndian(side) + QByteArray("\x08\0\0\0\0", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) +
         Chunk("IEND", {});
}

QByteArray Pack(const std::vector<QByteArray>& pictures) {
  QByteArray pack;
  QBuffer buffer(&pack);
  buffer.open(QIODevice::WriteOnly);
  for (QByteArray data : pictures)
    WritePackEntry(buffer, QStringLiteral("p.png"), data);
  return pack;
}

TEST(ImagePack, EveryEntryWholeAndEveryPictureWithinTheCap) {
  const QByteArray small = Png({40, 30});
  EXPECT_EQ(ImagePackProblem(Pack({small, small})), QString());
  EXPECT_EQ(ImagePackProblem(Pack({small, small}).chopped(1)), "entry 2 is cut short");
  // The header's size decides before anything is decoded: a few bytes may claim gigapixels.
  EXPECT_EQ(ImagePackProblem(Pack({small, ClaimingPng(5600)})),
            "the picture of entry 2 is 5600 x 5600 pixels, above the 16777216 a pack takes");
  EXPECT_EQ(ImagePackProblem(Pack({ClaimingPng(100)})), "the picture of entry 1 does not decode");
  std::atomic<bool> stop{true};
  EXPECT_EQ(ImagePackProblem(Pack({small}), &stop), "stopped");
}

}  // namespace
