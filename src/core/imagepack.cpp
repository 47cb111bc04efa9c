#include "core/imagepack.h"

#include "platform/filereader.h"
#include "platform/text8.h"

#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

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

quint32 GetBe32(const QByteArray& b, qsizetype at) {
  quint32 v = 0;
  for (int i = 0; i < 4; ++i)
    v = v << 8 | static_cast<quint8>(b[at + i]);
  return v;
}

int Side(qint64 v) { return static_cast<int>(std::clamp<qint64>(v < 0 ? -v : v, 0, INT_MAX)); }

// The size the decoder builds, where the header the reader asks tells another: a GIF is built at
// its logical screen whatever its frame's size, an icon at the size of the PNG or bitmap its
// first entry holds whatever the directory says.
QSize BuiltSize(const QByteArray& d, QSize told) {
  if (d.startsWith("GIF8") && d.size() >= 10)
    return told.expandedTo({Side(GetLe(d, 6, 2)), Side(GetLe(d, 8, 2))});
  // Icon directory: 0, type 1 (icon) or 2 (cursor), entries; an entry's data offset at 18.
  if (d.size() >= 22 && GetLe(d, 0, 2) == 0 && (GetLe(d, 2, 2) == 1 || GetLe(d, 2, 2) == 2) && GetLe(d, 4, 2) > 0) {
    const qint64 at = GetLe(d, 18, 4);
    if (at + 24 <= d.size() && d.mid(at, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8))
      return told.expandedTo({Side(GetBe32(d, at + 16)), Side(GetBe32(d, at + 20))});
    // A bitmap's own header: its height counts the picture and its mask.
    if (at + 12 <= d.size())
      return told.expandedTo({Side(static_cast<qint32>(GetLe(d, at + 4, 4))),
                              Side(static_cast<qint32>(GetLe(d, at + 8, 4)) / 2)});
  }
  return told;
}

// The scans a JPEG decoder reads, counted from the markers as it walks them: any bytes between
// markers (entropy-coded data among them) are passed over, and nothing after the end marker is
// read. Counting stops above `cap`.
int JpegScans(const QByteArray& d, int cap) {
  const qsizetype n = d.size();
  const auto at = [&d](qsizetype i) { return static_cast<quint8>(d[i]); };
  int scans = 0;
  for (qsizetype p = 2; p < n && scans <= cap;) {
    while (p < n && at(p) != 0xFF)
      ++p;
    while (p < n && at(p) == 0xFF)
      ++p;
    if (p >= n)
      break;
    const quint8 marker = at(p++);
    if (marker == 0xD9)  // the end of the picture
      break;
    // A stuffed zero in scan data, TEM and the restarts carry no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
      continue;
    if (p + 2 > n)
      break;
    if (marker == 0xDA)
      ++scans;
    p += at(p) << 8 | at(p + 1);
  }
  return scans;
}

// An entry's bytes as the decoder reads them, asking at every read whether the check is stopped.
// Not a QBuffer: the JPEG reader takes a buffer's bytes all at once and could not be stopped.
class StoppableSource : public QIODevice {
public:
  StoppableSource(const QByteArray& data, const std::function<bool()>& stopped) : m_data(data), m_stopped(stopped) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool Stopped() const { return m_bStopped; }
  qint64 size() const override { return m_data.size(); }

protected:
  qint64 readData(char* out, qint64 max) override {
    if (!m_bStopped && m_stopped && m_stopped()) {
      m_bStopped = true;
      // A marker that JPEG reserves ends a JPEG decode at once, where an end of data would still
      // build the whole picture from the scans read; other formats fail on it or at the end of
      // data that follows.
      if (max >= 2) {
        std::memcpy(out, "\xFF\xC8", 2);
        return 2;
      }
    }
    if (m_bStopped)
      return 0;
    const qint64 n = std::min<qint64>(max, m_data.size() - pos());
    if (n <= 0)
      return 0;
    std::memcpy(out, m_data.constData() + pos(), static_cast<size_t>(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  const QByteArray& m_data;
  const std::function<bool()>& m_stopped;
  bool m_bStopped = false;
};

// Why the picture of entry `number` is not taken: its size, depth and scans from the header
// first, then the decode itself.
QString PictureProblem(const QByteArray& data, int number, const std::function<bool()>& stopped) {
  StoppableSource source(data, stopped);
  QImageReader reader(&source);
  const QString picture = QStringLiteral("the picture of entry %1").arg(number);
  // The header gives the size: a small entry may claim a picture that takes seconds and
  // gigabytes to decode. A header that tells none belongs to no picture the readers decode.
  const QSize told = reader.size();
  if (!told.isValid())
    return source.Stopped() ? QStringLiteral("stopped") : picture + QStringLiteral(" does not decode");
  const QSize size = BuiltSize(data, told);
  const qint64 pixels = qint64{size.width()} * size.height();
  if (pixels > kMaxPackPicturePixels)
    return picture + QStringLiteral(" is %1 x %2 pixels, above the %3 a pack takes")
                         .arg(size.width()).arg(size.height()).arg(kMaxPackPicturePixels);
  const QImage::Format format = reader.imageFormat();
  const qint64 bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  const qint64 bytes = (pixels * bits + 7) / 8;
  if (bytes > kMaxPackPictureBytes)
    return picture + QStringLiteral(" takes %1 decoded, above the %2 a pack takes")
                         .arg(qxms::ByteSizeText(bytes), qxms::ByteSizeText(kMaxPackPictureBytes));
  if (data.startsWith("\xFF\xD8")) {
    const int scans = JpegScans(data, kMaxPackJpegScans);
    if (scans > kMaxPackJpegScans)
      return picture + QStringLiteral(" is read in more than %1 scans").arg(kMaxPackJpegScans);
  }
  const bool decoded = !reader.read().isNull();
  if (source.Stopped())
    return QStringLiteral("stopped");
  return decoded ? QString() : picture + QStringLiteral(" does not decode");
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

QString ImagePackProblem(const QByteArray& pack, const std::function<bool()>& stopped) {
  int number = 0;
  for (qsizetype at = 0; at < pack.size();) {
    if (stopped && stopped())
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
    const QString problem = PictureProblem(data, number, stopped);
    if (!problem.isEmpty())
      return problem;
    at += whole;
  }
  return {};
}

QString ImagePackProblem(const QByteArray& pack, const std::atomic<bool>* stop) {
  if (!stop)
    return ImagePackProblem(pack, std::function<bool()>());
  return ImagePackProblem(pack, [stop] { return stop->load(); });
}
