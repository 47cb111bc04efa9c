#include "core/imagepack.h"

#include "core/picturecheck.h"
#include "platform/filereader.h"
#include "platform/text8.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <climits>
#include <new>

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

quint32 GetLe(const PictureBytes& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<quint32>(b.at(at + i)) << (8 * i);
  return v;
}

int Side(qint64 v) { return static_cast<int>(std::clamp<qint64>(v < 0 ? -v : v, 0, INT_MAX)); }

constexpr PictureBounds kPackBounds{kMaxPackPicturePixels, kMaxPackPictureBytes, kMaxPackJpegScans};
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Icon directory: 0, type 1 (icon) or 2 (cursor), entries; the first entry's data length at 14
// and offset at 18. The decoder reads the first entry.
bool IsIcon(const PictureBytes& d) {
  return d.size() >= 22 && GetLe(d, 0, 2) == 0 && (GetLe(d, 2, 2) == 1 || GetLe(d, 2, 2) == 2) && GetLe(d, 4, 2) > 0;
}
PictureBytes IconEntry(const PictureBytes& d) { return d.Mid(GetLe(d, 18, 4), GetLe(d, 14, 4)); }

// The size the decoder builds, where the header the reader asks tells another: a GIF is built at
// its logical screen whatever its frame's size, an icon's bitmap at the size its own header
// gives whatever the directory says.
QSize BuiltSize(const PictureBytes& d, QSize told) {
  if (d.StartsWith("GIF8", 4) && d.size() >= 10)
    return told.expandedTo({Side(GetLe(d, 6, 2)), Side(GetLe(d, 8, 2))});
  if (IsIcon(d)) {
    // A bitmap's own header: its height counts the picture and its mask.
    const PictureBytes entry = IconEntry(d);
    if (entry.size() >= 12)
      return told.expandedTo({Side(static_cast<qint32>(GetLe(entry, 4, 4))), Side(static_cast<qint32>(GetLe(entry, 8, 4)) / 2)});
  }
  return told;
}

// An entry's bytes as the picture reader takes them, asking at every read whether the check is
// stopped. Not a QBuffer: a reader may take a buffer's bytes all at once and could not be stopped.
class StoppableSource : public QIODevice {
public:
  StoppableSource(const PictureBytes& data, const std::function<bool()>& stopped) : m_data(data), m_stopped(stopped) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool Stopped() const { return m_bStopped; }
  qint64 size() const override { return m_data.size(); }

protected:
  qint64 readData(char* out, qint64 max) override {
    if (!m_bStopped && m_stopped && m_stopped())
      m_bStopped = true;
    if (m_bStopped)
      return 0;
    return m_data.Read(pos(), out, static_cast<qsizetype>(max));
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  const PictureBytes& m_data;
  const std::function<bool()>& m_stopped;
  bool m_bStopped = false;
};

QString JudgementProblem(const PictureJudgement& j, const QString& picture) {
  switch (j.verdict) {
  case PictureVerdict::Whole:
    return {};
  case PictureVerdict::Stopped:
    return QStringLiteral("stopped");
  case PictureVerdict::TooManyPixels:
    return picture + QStringLiteral(" is %1 x %2 pixels, above the %3 a pack takes")
                         .arg(j.size.width()).arg(j.size.height()).arg(kMaxPackPicturePixels);
  case PictureVerdict::TooManyBytes:
    // The decoder's own limit may stop it before its figure is known.
    if (j.bytes <= kMaxPackPictureBytes)
      return picture + QStringLiteral(" takes more than the %1 a pack takes to decode").arg(qxms::ByteSizeText(kMaxPackPictureBytes));
    return picture + QStringLiteral(" takes %1 decoded, above the %2 a pack takes")
                         .arg(qxms::ByteSizeText(j.bytes), qxms::ByteSizeText(kMaxPackPictureBytes));
  case PictureVerdict::TooManyScans:
    return picture + QStringLiteral(" is read in more than %1 scans").arg(kMaxPackJpegScans);
  case PictureVerdict::OutOfMemory:
    return picture + QStringLiteral(" could not be checked: out of memory");
  case PictureVerdict::DoesNotDecode:
    break;
  }
  return picture + QStringLiteral(" does not decode");
}

// Why the picture of entry `number` is not taken. JPEG and PNG (also as an icon's picture) are
// judged by libjpeg and libpng as they decode; the other formats by the program's picture
// reader, their size and depth from the header first, then the decode itself.
QString PictureProblem(const PictureBytes& data, int number, const std::function<bool()>& stopped) {
  const QString picture = QStringLiteral("the picture of entry %1").arg(number);
  if (data.StartsWith("\xFF\xD8", 2))
    return JudgementProblem(JudgeJpeg(data, kPackBounds, stopped), picture);
  if (data.StartsWith(kPngSignature, 8))
    return JudgementProblem(JudgePng(data, kPackBounds, stopped), picture);
  const bool icon = IsIcon(data);
  if (icon && IconEntry(data).StartsWith(kPngSignature, 8))
    return JudgementProblem(JudgePng(IconEntry(data), kPackBounds, stopped), picture);

  StoppableSource source(data, stopped);
  QImageReader reader(&source);
  // The header gives the size: a small entry may claim a picture that takes seconds and
  // gigabytes to decode. A header that tells none belongs to no picture the readers decode.
  const QSize told = reader.size();
  if (!told.isValid())
    return source.Stopped() ? QStringLiteral("stopped") : picture + QStringLiteral(" does not decode");
  PictureJudgement judgement;
  judgement.size = BuiltSize(data, told);
  const qint64 pixels = qint64{judgement.size.width()} * judgement.size.height();
  judgement.verdict = PictureVerdict::TooManyPixels;
  if (pixels > kMaxPackPicturePixels)
    return JudgementProblem(judgement, picture);
  // An icon's bitmap is built at 32 bits a pixel whatever depth its directory gives.
  const QImage::Format format = reader.imageFormat();
  const qint64 bits = icon || format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  judgement.bytes = (pixels * bits + 7) / 8;
  judgement.verdict = PictureVerdict::TooManyBytes;
  if (judgement.bytes > kMaxPackPictureBytes)
    return JudgementProblem(judgement, picture);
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

namespace {

QString EntriesProblem(const QByteArray& pack, const std::function<bool()>& stopped, int& number) {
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
    // The picture: its bytes among the first kPackMaskedBytes of the entry unmasked, the rest
    // read in place.
    const qsizetype dataAt = kPackEntryHeader + nameLength;
    PictureBytes data;
    data.head = head.constData() + std::min<qsizetype>(dataAt, head.size());
    data.headSize = std::clamp<qsizetype>(head.size() - dataAt, 0, dataLength);
    data.tail = pack.constData() + at + dataAt + data.headSize;
    data.tailSize = dataLength - data.headSize;
    const QString problem = PictureProblem(data, number, stopped);
    if (!problem.isEmpty())
      return problem;
    at += whole;
  }
  return {};
}

}  // namespace

QString ImagePackProblem(const QByteArray& pack, const std::function<bool()>& stopped) {
  int number = 0;
  try {
    return EntriesProblem(pack, stopped, number);
  } catch (const std::bad_alloc&) {
    // A check that cannot have its memory ends with a verdict, never the program.
    return QStringLiteral("entry %1 could not be checked: out of memory").arg(number);
  }
}

QString ImagePackProblem(const QByteArray& pack, const std::atomic<bool>* stop) {
  if (!stop)
    return ImagePackProblem(pack, std::function<bool()>());
  return ImagePackProblem(pack, [stop] { return stop->load(); });
}
