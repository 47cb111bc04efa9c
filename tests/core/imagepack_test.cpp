#include "core/imagepack.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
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

// A PNG whose header claims `side` x `side` pixels (its picture data is a few bytes), of 8-bit grey
// or of 16-bit RGBA.
QByteArray ClaimingPng(quint32 side, bool deep = false) {
  // Width, height, bit depth, colour type (0 grey, 6 RGBA), the standard methods.
  const QByteArray header =
      BigEndian(side) + BigEndian(side) + (deep ? QByteArray("\x10\x06\0\0\0", 5) : QByteArray("\x08\0\0\0\0", 5));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) +
         Chunk("IEND", {});
}

QByteArray Le16(int v) { return QByteArray(1, static_cast<char>(v & 0xFF)) + static_cast<char>(v >> 8 & 0xFF); }

// A GIF whose logical screen is `screen` and whose one frame of two colours is `frame` pixels.
QByteArray Gif(QSize screen, QSize frame) {
  QByteArray gif = "GIF89a" + Le16(screen.width()) + Le16(screen.height()) + QByteArray("\x80\0\0", 3) +
                   QByteArray("\0\0\0\xff\xff\xff", 6) + '\x2c' + Le16(0) + Le16(0) + Le16(frame.width()) +
                   Le16(frame.height()) + QByteArray(1, '\0') + '\x02';
  // LZW codes of 3 bits: a clear before every two pixels keeps the code width from growing.
  QByteArray codes;
  quint32 bits = 0;
  int held = 0;
  const auto put = [&](quint32 code) {
    bits |= code << held;
    for (held += 3; held >= 8; held -= 8, bits >>= 8)
      codes += static_cast<char>(bits & 0xFF);
  };
  const int pixels = frame.width() * frame.height();
  for (int i = 0; i < pixels; i += 2) {
    put(4);
    put(1);
    if (i + 1 < pixels)
      put(1);
  }
  put(5);
  if (held)
    codes += static_cast<char>(bits & 0xFF);
  for (qsizetype at = 0; at < codes.size(); at += 255) {
    const QByteArray block = codes.mid(at, 255);
    gif += static_cast<char>(block.size()) + block;
  }
  return gif + QByteArray("\0\x3b", 2);
}

// An icon whose directory says 16 x 16 and whose one entry holds `png`.
QByteArray IconHolding(const QByteArray& png) {
  const auto le32 = [](quint32 v) { return Le16(static_cast<int>(v & 0xFFFF)) + Le16(static_cast<int>(v >> 16)); };
  return QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) +
         le32(static_cast<quint32>(png.size())) + le32(22) + png;
}

QByteArray Jpeg(QSize size, bool progressive) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    QRandomGenerator(static_cast<quint32>(y)).fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), size.width());
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return jpeg;
}

// The JPEG with its first scan (marker, header and data) repeated `times` more after it.
QByteArray RepeatFirstScan(const QByteArray& jpeg, int times) {
  const qsizetype start = jpeg.indexOf("\xFF\xDA");
  qsizetype end = start + 2;
  while (end + 1 < jpeg.size() && !(jpeg[end] == '\xFF' && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
    ++end;
  return jpeg.left(end) + jpeg.mid(start, end - start).repeated(times) + jpeg.mid(end);
}

int Scans(const QByteArray& jpeg) { return static_cast<int>(jpeg.count("\xFF\xDA")); }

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

// What a picture costs is taken as the decoder will build it, not as a header that another part
// of the file overrules says: a GIF is built at its logical screen, an icon at the size of the
// PNG it holds; a 16-bit picture counts its 8 bytes a pixel.
TEST(ImagePack, TheSizeIsTheOneTheDecoderBuilds) {
  QImage deep(64, 48, QImage::Format_RGBA64);
  deep.fill(Qt::red);
  QByteArray deepPng;
  QBuffer buffer(&deepPng);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(deep.save(&buffer, "PNG"));
  const struct {
    const char* shape;
    QByteArray picture;
    QString problem;
  } cases[] = {
      {"gif", Gif({16, 16}, {16, 16}), ""},
      {"gif on a 64x64 screen", Gif({64, 64}, {16, 16}), ""},
      {"gif on a 4100x4100 screen", Gif({4100, 4100}, {16, 16}),
       "the picture of entry 1 is 4100 x 4100 pixels, above the 16777216 a pack takes"},
      {"icon of a small png", IconHolding(Png({20, 20})), ""},
      {"icon of a large png", IconHolding(ClaimingPng(5000)),
       "the picture of entry 1 is 5000 x 5000 pixels, above the 16777216 a pack takes"},
      {"16-bit png", deepPng, ""},
      {"16-bit png of 3000 x 3000", ClaimingPng(3000, true),
       "the picture of entry 1 takes 68.7 MB decoded, above the 64 MB a pack takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(ImagePackProblem(Pack({c.picture})), c.problem);
  }
  // The check changes nothing for the rest of the program: every picture it loads elsewhere has
  // the readers' limit it had before (a 16-bit 3000 x 3000 PNG no longer loaded after a check
  // that lowered it to 64 MB).
  const int limit = QImageReader::allocationLimit();
  EXPECT_EQ(ImagePackProblem(Pack({Png({40, 30}), Gif({64, 64}, {16, 16}), deepPng})), "");
  EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

// Every scan of a progressive JPEG passes over the whole picture: scans beyond the cap are
// refused from the markers before any decoding (a 1 MB entry repeating a 4096 x 4096 picture's
// scan 30,000 times decoded for 53 s).
TEST(ImagePack, AJpegIsReadInABoundedNumberOfScans) {
  const QByteArray progressive = Jpeg({64, 64}, true);
  const int scans = Scans(progressive);
  ASSERT_GT(scans, 1);
  EXPECT_EQ(ImagePackProblem(Pack({progressive, Jpeg({64, 64}, false)})), "");
  const QByteArray atCap = RepeatFirstScan(progressive, kMaxPackJpegScans - scans);
  EXPECT_EQ(Scans(atCap), kMaxPackJpegScans);
  EXPECT_EQ(ImagePackProblem(Pack({atCap})), "");
  for (const int times : {kMaxPackJpegScans - scans + 1, 30000})
    EXPECT_EQ(ImagePackProblem(Pack({RepeatFirstScan(progressive, times)})),
              "the picture of entry 1 is read in more than 100 scans");
}

// The check is asked whether to stop at each read of the decoder, not only between entries: a
// stop in the middle of one picture ends its decode there.
TEST(ImagePack, AStopEndsTheDecodeOfAPicture) {
  const QByteArray pack = Pack({Jpeg({512, 512}, true)});
  int asks = 0;
  EXPECT_EQ(ImagePackProblem(pack, [&asks] { return ++asks < 0; }), "");
  const int whole = asks;
  ASSERT_GT(whole, 20) << "the decoder reads the picture in pieces";
  asks = 0;
  EXPECT_EQ(ImagePackProblem(pack, [&asks, whole] { return ++asks > whole / 2; }), "stopped");
}

}  // namespace
