#include "common/testpictures.h"

#include "core/imagepack.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

namespace testpictures {

QByteArray Pack(const std::vector<QByteArray>& pictures, const QString& name) {
  QByteArray pack;
  QBuffer buffer(&pack);
  buffer.open(QIODevice::WriteOnly);
  for (QByteArray data : pictures)
    WritePackEntry(buffer, name, data);
  return pack;
}

std::pair<qsizetype, qsizetype> ScanAt(const QByteArray& jpeg, int index) {
  qsizetype start = -1;
  for (int i = 0; i <= index; ++i)
    start = jpeg.indexOf("\xFF\xDA", start + 1);
  qsizetype end = start + 2;
  while (end + 1 < jpeg.size() && !(jpeg[end] == '\xFF' && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
    ++end;
  return {start, end};
}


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

QByteArray LibpngWrites(const QImage& image, bool interlaced) {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t length) {
        static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGBA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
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

QByteArray Le16(int v) { return QByteArray(1, static_cast<char>(v & 0xFF)) + static_cast<char>(v >> 8 & 0xFF); }

QByteArray Le32(quint32 v) { return Le16(static_cast<int>(v & 0xFFFF)) + Le16(static_cast<int>(v >> 16)); }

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

QByteArray ClaimingPng(quint32 side, bool deep) {
  // Width, height, bit depth, colour type (0 grey, 6 RGBA), the standard methods.
  const QByteArray header =
      BigEndian(side) + BigEndian(side) + (deep ? QByteArray("\x10\x06\0\0\0", 5) : QByteArray("\x08\0\0\0\0", 5));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) +
         Chunk("IEND", {});
}

QByteArray PngWith(const QByteArray& png, const QByteArray& chunks) {
  const qsizetype afterHeader = 8 + 8 + 13 + 4;
  return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

QByteArray Deflated(const QByteArray& bytes) { return qCompress(bytes, 9).mid(4); }  // qCompress puts the length first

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

QByteArray IconHolding(const QByteArray& png) {
  return QByteArray("\0\0\1\0\1\0", 6) + QByteArray("\x10\x10\0\0\1\0\x20\0", 8) +
         Le32(static_cast<quint32>(png.size())) + Le32(22) + png;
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

QByteArray LibjpegWrites(QSize size, int components, bool progressive, int restartRows, bool noise) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &out, &length);
  cinfo.image_width = static_cast<JDIMENSION>(size.width());
  cinfo.image_height = static_cast<JDIMENSION>(size.height());
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_UNKNOWN;
  jpeg_set_defaults(&cinfo);
  if (progressive)
    jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(size.width()) * static_cast<size_t>(cinfo.input_components));
  for (size_t i = 0; i < row.size(); ++i)
    row[i] = static_cast<JSAMPLE>(i / 32 % 256);
  QRandomGenerator random(7);
  while (cinfo.next_scanline < cinfo.image_height) {
    if (noise)
      for (JSAMPLE& sample : row)
        sample = static_cast<JSAMPLE>(random.bounded(256));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  const QByteArray jpeg(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

}  // namespace testpictures
