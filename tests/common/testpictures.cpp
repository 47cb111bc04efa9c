/*
 * Makes picture files in memory for tests: PNG, JPEG, GIF and icon bytes, and packs of several
 * pictures. Some come from an encoder (Qt, libpng or libjpeg); others are put together byte by
 * byte, which lets a header claim a size its data does not hold, or a file carry a chosen number
 * of empty scans. The hand-made ones rest on small helpers that add the lengths, byte order and
 * checksums of each format. Nothing is kept between calls, and noise comes from generators with
 * fixed seeds, so equal arguments give equal pixels.
 */
#include "common/testpictures.h"

#include "core/imagepack.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

namespace testpictures {

// The entries follow each other in the order of `pictures`, and all of them carry the same `name`.
QByteArray Pack(const std::vector<QByteArray>& pictures, const QString& name) {
  QByteArray pack;
  QBuffer buffer(&pack);
  buffer.open(QIODevice::WriteOnly);
  for (QByteArray data : pictures)
    WritePackEntry(buffer, name, data);
  return pack;
}

// The half-open byte range of scan `index` (from 0): from its FF DA marker up to the next marker.
// The file must hold that many scans; a failed search gives -1, and the next pass would begin
// again at the front.
std::pair<qsizetype, qsizetype> ScanAt(const QByteArray& jpeg, int index) {
  qsizetype start = -1;
  for (int i = 0; i <= index; ++i)
    start = jpeg.indexOf("\xFF\xDA", start + 1);
  qsizetype end = start + 2;
  // Inside scan data FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers, so
  // neither ends the scan; the mask 0xF8 folds the eight restart markers into one test.
  while (end + 1 < jpeg.size() && !(jpeg[end] == '\xFF' && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
    ++end;
  return {start, end};
}


// The result of the save is not looked at: an image or format Qt cannot write shows as an empty
// array.
QByteArray Written(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QByteArray Png(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QByteArray Png(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::blue);
  return Png(image);
}

// `depth` is 8 or 16 bits a sample. It picks both the header's depth and the pixel format the rows
// are converted to, and the two must agree, as libpng reads the rows by the header.
QByteArray LibpngWrites(const QImage& image, bool interlaced, int depth) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        // The I/O pointer is `out`, so each piece libpng hands over is appended to the result.
        static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), depth,
               PNG_COLOR_TYPE_RGBA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  // One fixed filter for all rows, where libpng would otherwise choose: each row is stored as its
  // difference from the row above.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  if (depth == 16 && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    png_set_swap(png);  // the file's samples are big-endian
  const QImage rgba = image.convertToFormat(depth == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
  // The row pointers point into `rgba`, which must live until the image is written. With
  // interlacing, png_write_image goes over the same rows once for each pass.
  std::vector<png_bytep> rows(static_cast<size_t>(rgba.height()));
  for (int y = 0; y < rgba.height(); ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

QByteArray BigEndian(quint32 word) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(word >> (24 - 8 * i));
  return bytes;
}

// Low byte first: 300 (0x012C) gives 2C 01. Bits above the sixteenth are dropped.
QByteArray Le16(int v) { return QByteArray(1, static_cast<char>(v & 0xFF)) + static_cast<char>(v >> 8 & 0xFF); }

QByteArray Le32(quint32 v) { return Le16(static_cast<int>(v & 0xFFFF)) + Le16(static_cast<int>(v >> 16)); }

// A PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC covers
// type and data.
QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
  const QByteArray body = type + data;
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : body) {
    crc ^= static_cast<quint8>(byte);
    // One bit at a time: 0 - (crc & 1) is all ones when the low bit is set, so the polynomial is
    // applied just then, without a branch.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return BigEndian(static_cast<quint32>(data.size())) + body + BigEndian(crc ^ 0xFFFFFFFFu);
}

// The file stays 61 bytes long whatever `side` says. A deep one claims 8 bytes a pixel (four
// samples of 16 bits), a grey one a single byte, so at side 1000 that is 8 MB against 1 MB.
QByteArray ClaimingPng(quint32 side, bool deep) {
  // Width, height, bit depth, colour type (0 grey, 6 RGBA), the standard methods.
  const QByteArray header =
      BigEndian(side) + BigEndian(side) + (deep ? QByteArray("\x10\x06\0\0\0", 5) : QByteArray("\x08\0\0\0\0", 5));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) +
         Chunk("IEND", {});
}

// Puts whole chunks, as `Chunk` makes them, right behind the header chunk. The offset is 33:
// signature 8, length and type 8, header data 13, CRC 4.
QByteArray PngWith(const QByteArray& png, const QByteArray& chunks) {
  const qsizetype afterHeader = 8 + 8 + 13 + 4;
  return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

QByteArray Deflated(const QByteArray& bytes) { return qCompress(bytes, 9).mid(4); }  // qCompress puts the length first

// The screen and the frame have sizes of their own and need not agree; the frame lies at 0,0 and
// all its pixels have colour index 1.
QByteArray Gif(QSize screen, QSize frame) {
  QByteArray gif = "GIF89a" + Le16(screen.width()) + Le16(screen.height()) + QByteArray("\x80\0\0", 3) +
                   QByteArray("\0\0\0\xff\xff\xff", 6) + '\x2c' + Le16(0) + Le16(0) + Le16(frame.width()) +
                   Le16(frame.height()) + QByteArray(1, '\0') + '\x02';
  // LZW codes of 3 bits: a clear before every two pixels keeps the code width from growing.
  QByteArray codes;
  quint32 bits = 0;
  int held = 0;
  // Codes are packed from the low bit up. The codes 4, 1, 1 make 4 + 8 + 64 = 76, so the byte 0x4C
  // goes out and one bit stays held.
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
  // The end code; the bits still held after it go out as a last byte filled with zeros.
  put(5);
  if (held)
    codes += static_cast<char>(bits & 0xFF);
  // Data goes in sub-blocks, each led by its length in one byte, hence at most 255 bytes; the zero
  // length added at the end closes them.
  for (qsizetype at = 0; at < codes.size(); at += 255) {
    const QByteArray block = codes.mid(at, 255);
    gif += static_cast<char>(block.size()) + block;
  }
  return gif + QByteArray("\0\x3b", 2);
}

// The picture starts at offset 22: 6 bytes of file header and one directory entry of 16. The entry
// says 16 x 16 whatever the size of `png`.
QByteArray IconHolding(const QByteArray& png) {
  return QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) +
         Le32(static_cast<quint32>(png.size())) + Le32(22) + png;
}

// Each row is noise seeded with its own number, so a row's pixels depend on nothing but its
// position and the width.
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

namespace {

// A libjpeg compressor writing into memory, its size and input given and its defaults set; the
// caller sets what differs, then `Write` compresses the rows `row` gives (one row's samples)
// and returns the file.
class MemoryJpeg {
public:
  // The error manager comes first, since creating the compressor may already report through it;
  // the colour space must be set before jpeg_set_defaults, which chooses by it. The standard
  // manager ends the process on a fatal error, so no call here returns a failure.
  MemoryJpeg(QSize size, int components, J_COLOR_SPACE space) {
    cinfo.err = jpeg_std_error(&m_err);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &m_out, &m_length);
    cinfo.image_width = static_cast<JDIMENSION>(size.width());
    cinfo.image_height = static_cast<JDIMENSION>(size.height());
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
  }
  ~MemoryJpeg() {
    jpeg_destroy_compress(&cinfo);
    std::free(m_out);
  }
  // No copies: libjpeg's structure holds pointers to this object's own members.
  MemoryJpeg(const MemoryJpeg&) = delete;
  MemoryJpeg& operator=(const MemoryJpeg&) = delete;

  QByteArray Write(const std::function<void(std::vector<JSAMPLE>&)>& row) {
    jpeg_start_compress(&cinfo, TRUE);
    // One buffer serves all rows and starts as zeros: a callback that leaves it alone repeats the
    // row before.
    std::vector<JSAMPLE> samples(static_cast<size_t>(cinfo.image_width) * static_cast<size_t>(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
      row(samples);
      JSAMPROW rows[1] = {samples.data()};
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return QByteArray(reinterpret_cast<const char*>(m_out), static_cast<qsizetype>(m_length));
  }

  jpeg_compress_struct cinfo{};

private:
  jpeg_error_mgr m_err{};
  // Allocated by libjpeg, freed here; pointer and length are final only after
  // jpeg_finish_compress.
  unsigned char* m_out = nullptr;
  unsigned long m_length = 0;
};

}  // namespace

// Component counts other than 1, 3 and 4 are stored without a colour space. `restartRows` 0 means
// no restart markers.
QByteArray LibjpegWrites(QSize size, int components, bool progressive, int restartRows, bool noise, bool arithmetic) {
  MemoryJpeg jpeg(size, components,
                  components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_UNKNOWN);
  if (progressive)
    jpeg_simple_progression(&jpeg.cinfo);
  jpeg.cinfo.restart_in_rows = restartRows;
  jpeg.cinfo.arith_code = arithmetic ? TRUE : FALSE;
  QRandomGenerator random(7);
  bool first = true;
  return jpeg.Write([&](std::vector<JSAMPLE>& row) {
    if (noise) {
      for (JSAMPLE& sample : row)
        sample = static_cast<JSAMPLE>(random.bounded(256));
    } else if (first) {
      // Steps of 32 equal samples: samples 0 to 31 are 0, 32 to 63 are 1, and after 8192 samples
      // it starts over. Later rows keep what the first left in the buffer.
      for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<JSAMPLE>(i / 32 % 256);
    }
    first = false;
  });
}

// Sends one bit of precision at a time: for the DC and then the AC coefficients a first scan from
// bit 10 and ten refinements, 22 scans in all. Even grey of 128 is zero after the level shift, so
// the scans have no coefficients to carry.
QByteArray SuccessiveJpeg(QSize size, bool arithmetic) {
  MemoryJpeg jpeg(size, 1, JCS_GRAYSCALE);
  jpeg.cinfo.arith_code = arithmetic ? TRUE : FALSE;
  // Bit 10 is the highest a scan may start from at 8 bits a sample.
  constexpr int kTop = 10;
  std::vector<jpeg_scan_info> scans;
  for (const auto& [ss, se] : {std::pair{0, 0}, std::pair{1, 63}}) {
    scans.push_back({1, {0}, ss, se, 0, kTop});
    for (int al = kTop - 1; al >= 0; --al)
      scans.push_back({1, {0}, ss, se, al + 1, al});
  }
  // Taken once the list is complete, as growing it may move it; the list must outlive `Write`.
  jpeg.cinfo.scan_info = scans.data();
  jpeg.cinfo.num_scans = static_cast<int>(scans.size());
  return jpeg.Write([](std::vector<JSAMPLE>& row) { std::fill(row.begin(), row.end(), JSAMPLE{128}); });
}

QImage Photograph(QSize size) {
  // 64 rows of shading across, edges and grain, repeated down in a shifting order, then shaded
  // down: the pixels are made by Qt's own fills, as fast under the sanitizers as without.
  constexpr int kRows = 64;
  QImage strip(size.width(), kRows, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < kRows; ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int a = static_cast<int>(60 * std::sin(x / 170.0)) + (x / 700 % 2 ? 40 : 0);
      const int g = static_cast<int>(random.bounded(16));
      line[x] = qRgb(std::clamp(110 + a + g, 0, 255), std::clamp(130 - a / 2 + g, 0, 255), std::clamp(150 - a + g, 0, 255));
    }
  }
  QImage image(size, QImage::Format_RGB32);
  // 7 and 64 share no factor, so all 64 strip rows are used before one returns: rows 0, 7, 14 and
  // so on to 63, then 6.
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(image.scanLine(y), strip.constScanLine(y * 7 % kRows), static_cast<size_t>(image.bytesPerLine()));
  QPainter painter(&image);
  QLinearGradient down(0, 0, 0, size.height());
  down.setColorAt(0, QColor(250, 240, 230));
  down.setColorAt(0.5, QColor(160, 170, 200));
  down.setColorAt(1, QColor(90, 100, 80));
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.fillRect(image.rect(), down);
  return image;
}

QByteArray QtJpeg(const QImage& image, bool progressive) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return jpeg;
}

namespace {

// The length counts its own two bytes but not the marker, so a body may have at most 65533 bytes.
QByteArray Segment(quint8 marker, const QByteArray& body) {
  const auto length = static_cast<int>(body.size() + 2);
  return QByteArray(1, '\xFF') + static_cast<char>(marker) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + body;
}

// Entropy-coded bits, a 0xFF byte followed by a stuffed zero, the last byte filled with ones.
class BitWriter {
public:
  // Writes the lowest `count` bits, highest first; a count of 0 writes nothing.
  void Put(quint32 bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      m_byte = static_cast<quint8>(m_byte << 1 | (bits >> i & 1));
      if (++m_held == 8)
        Flush();
    }
  }
  QByteArray Done() {
    while (m_held)
      Put(1, 1);
    return m_out;
  }

private:
  void Flush() {
    m_out += static_cast<char>(m_byte);
    if (m_byte == 0xFF)
      m_out += '\0';
    m_byte = 0;
    m_held = 0;
  }
  QByteArray m_out;
  quint8 m_byte = 0;
  int m_held = 0;
};

}  // namespace

// `scans` counts the DC scan too: with `dc`, 5 scans are one DC and four AC scans. Without it
// there are refinements alone. `side` must fit 16 bits.
QByteArray EmptyScansJpeg(int side, int scans, bool dc) {
  QByteArray jpeg("\xFF\xD8", 2);
  jpeg += Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
  jpeg += Segment(0xC2, QByteArray("\x08", 1) + static_cast<char>(side >> 8) + static_cast<char>(side & 0xFF) +
                            static_cast<char>(side >> 8) + static_cast<char>(side & 0xFF) + QByteArray("\x01\x01\x11\x00", 4));
  // DC table 0: category 0 as the one-bit code 0. AC table 0: the end-of-band runs EOB0..EOB14
  // (symbols r << 4) as 4-bit codes 0..14.
  QByteArray counts(16, '\0');
  // Index 3 counts the codes of 4 bits. Fifteen is the most there can be, as JPEG forbids a code
  // of all ones.
  counts[3] = 15;
  QByteArray runs;
  for (int r = 0; r <= 14; ++r)
    runs += static_cast<char>(r << 4);
  jpeg += Segment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0') +
                            QByteArray(1, '\x10') + counts + runs);
  const int blocks = (side + 7) / 8 * ((side + 7) / 8);
  // Every block ends at once: end-of-band runs of at most 32767 blocks.
  BitWriter empty;
  for (int left = blocks; left > 0;) {
    const int run = std::min(left, 32767);
    // `r` becomes the highest set bit of the run; the rest follows in `r` bits. Side 100 has 13 x
    // 13 = 169 blocks: r is 7, then 169 - 128 = 41 in 7 bits, 11 bits in all. A run of 32767 gives
    // r = 14, the last symbol in the table.
    int r = 0;
    while ((2 << r) <= run)
      ++r;
    empty.Put(static_cast<quint32>(r), 4);
    empty.Put(static_cast<quint32>(run - (1 << r)), r);
    left -= run;
  }
  // One piece of data serves first scans and refinements alike: with no coefficient ever non-zero,
  // a refinement has no correction bits to add.
  const QByteArray emptyData = empty.Done();
  for (int i = 0; i < scans; ++i) {
    if (dc && i == 0) {
      BitWriter zeros;
      for (int b = 0; b < blocks; ++b)
        zeros.Put(0, 1);
      jpeg += Segment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) + zeros.Done();
      continue;
    }
    // Coefficients 1..63; first scans set them (Ah 0, Al 0), refinements add their next bit (Ah 1).
    jpeg += Segment(0xDA, QByteArray("\x01\x01\x00\x01\x3F", 5) + (dc ? '\x00' : '\x10')) + emptyData;
  }
  return jpeg + QByteArray("\xFF\xD9", 2);
}

}  // namespace testpictures
