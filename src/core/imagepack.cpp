/*
 * Writes and checks packs of pictures. WritePackEntry lays out one entry and masks its start in
 * place before writing. ImagePackProblem walks a finished pack from front to back: it unmasks a
 * copy of each entry's start, reads the lengths there, has the picture decoded under the remaining
 * limits and steps to the next entry. Pixels and work are budgets shared by the pack, so a verdict
 * on one picture can depend on those before it.
 */
#include "core/imagepack.h"

#include "core/picturecheck.h"
#include "platform/filereader.h"
#include "platform/text8.h"

#include <QIODevice>
#include <algorithm>
#include <array>
#include <new>

namespace {

// Obfuscation only: it keeps a pack from being read as plain pictures at a glance. The same
// 16 values repeat over the first 128 bytes of every entry.
constexpr std::array<quint8, 16> kPackMask = {0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x61, 0x9D,
                                              0x36, 0xA8, 0x0F, 0xE2, 0x74, 0xB9, 0x4C, 0xD1};

// Low byte first, and bits above the given bytes are dropped. A name of 248 bytes gives 308 in the
// third field, stored as 34 01, so two bytes suffice.
void PutLe(QByteArray& b, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller makes sure the bytes exist. Without the cast to quint8, a byte from 0x80 up could be
// sign-extended where char is signed and set the higher bits of the result.
quint32 GetLe(const QByteArray& b, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<quint32>(static_cast<quint8>(b[at + i])) << (8 * i);
  return v;
}

// An empty text means the picture passed. The switch has no default, so a verdict without its own
// case ends in the general text at the bottom, never as a pass.
QString JudgementProblem(const PictureJudgement& j, const QString& picture, qint64 pictureBytes) {
  switch (j.verdict) {
  case PictureVerdict::Whole:
    return {};
  case PictureVerdict::Stopped:
    return QStringLiteral("stopped");
  case PictureVerdict::TooManyPixels:
    return picture + QStringLiteral(" is %1 x %2 pixels, above the %3 (6000 x 4000) a pack takes")
                         .arg(j.size.width()).arg(j.size.height()).arg(kMaxPackPicturePixels);
  case PictureVerdict::TooManyBytes:
    // The decoder's own limit may stop it before its figure is known.
    if (j.bytes <= kMaxPackPictureBytes)
      return picture + QStringLiteral(" takes more than the %1 a pack takes to decode").arg(qxms::ByteSizeText(kMaxPackPictureBytes));
    return picture + QStringLiteral(" takes %1 decoded, above the %2 a pack takes")
                         .arg(qxms::ByteSizeText(j.bytes), qxms::ByteSizeText(kMaxPackPictureBytes));
  case PictureVerdict::TooManyScans:
    return picture + QStringLiteral(" is read in more than %1 scans").arg(kMaxPackJpegScans);
  case PictureVerdict::TooMuchWork:
    return picture + QStringLiteral(" takes more work to decode than a picture of %1 may ask")
                         .arg(qxms::ByteSizeText(pictureBytes));
  case PictureVerdict::RefinesUnset:
    return picture + QStringLiteral(" is a JPEG whose scans refine what no scan set");
  case PictureVerdict::NotShown:
    return picture + QStringLiteral(" has %1 colour components, and only pictures of 1, 3 or 4 can be shown").arg(j.components);
  case PictureVerdict::OutOfMemory:
    return picture + QStringLiteral(" could not be checked: out of memory");
  case PictureVerdict::DoesNotDecode:
    break;
  }
  return picture + QStringLiteral(" does not decode");
}

}  // namespace

// XOR undoes itself, so the same values mask and unmask, provided p counts from the entry's first
// header byte and not from its data.
quint8 PackMask(int p) { return kPackMask[static_cast<size_t>(p) % kPackMask.size()]; }

bool WritePackEntry(QIODevice& file, const QString& name, QByteArray& data) {
  const std::string eight = qxms::ToEightBit(name);
  // The limit holds for the 8-bit form, whose size is also what the header stores.
  if (eight.size() > static_cast<size_t>(kMaxPackName))
    return false;
  const auto nameLength = static_cast<quint32>(eight.size());
  QByteArray header;
  PutLe(header, static_cast<quint32>(data.size()), 4);
  PutLe(header, nameLength, 2);
  PutLe(header, nameLength + 60, 2);
  header.append(eight.data(), static_cast<qsizetype>(eight.size()));
  const qsizetype total = header.size() + data.size();
  // Header and data are masked as one run. A 20-byte name makes a 28-byte header, so 100 data
  // bytes are masked; a 248-byte name uses up the run and leaves the data as it is. The caller's
  // data stays masked afterwards, so it can't be written again as a picture.
  for (qsizetype p = 0; p < kPackMaskedBytes && p < total; ++p) {
    char& c = p < header.size() ? header[p] : data[p - header.size()];
    c = static_cast<char>(static_cast<quint8>(c) ^ PackMask(static_cast<int>(p)));
  }
  return file.write(header) == header.size() && file.write(data) == data.size();
}

namespace {

QString EntriesProblem(const QByteArray& pack, const std::function<bool()>& stopped, int& number) {
  qint64 pixelsLeft = kMaxPackPixels;
  qint64 workLeft = PackWorkAllowed(pack.size());
  for (qsizetype at = 0; at < pack.size();) {
    if (stopped && stopped())
      return QStringLiteral("stopped");
    // Counted before this entry's first allocation, so an out-of-memory text names the right
    // entry.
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
    // Summed in 64 bits, so a data length near 4 GB can't wrap past the check. The sum is at least
    // 8, so the walk always advances.
    const qint64 whole = kPackEntryHeader + qint64{nameLength} + dataLength;
    if (whole > room)
      return QStringLiteral("entry %1 is cut short").arg(number);
    // The picture: its bytes among the first kPackMaskedBytes of the entry unmasked, the rest
    // read in place.
    const qsizetype dataAt = kPackEntryHeader + nameLength;
    // With a 20-byte name and 1000 data bytes, the head part holds 100 bytes and the tail 900. The
    // clamp covers both ends: a long name leaves no head part, and a short picture keeps the next
    // entry's bytes out.
    PictureBytes data;
    data.head = head.constData() + std::min<qsizetype>(dataAt, head.size());
    data.headSize = std::clamp<qsizetype>(head.size() - dataAt, 0, dataLength);
    data.tail = pack.constData() + at + dataAt + data.headSize;
    data.tailSize = dataLength - data.headSize;
    // The pictures together: what is left of the pack's pixels and work bounds this one.
    PictureBounds bounds = kPackPictureBounds;
    bounds.pixels = std::min(bounds.pixels, pixelsLeft);
    bounds.work = workLeft;
    const PictureJudgement judgement = DecodePicture(data, bounds, stopped);
    const qint64 pixels = qint64{judgement.size.width()} * judgement.size.height();
    // Within the limit for one picture, so the shared remainder was the bound. After eleven
    // pictures of 24,000,000 pixels, 4,435,456 are left, and one of 3000 x 2000 is refused here.
    if (judgement.verdict == PictureVerdict::TooManyPixels && pixels <= kMaxPackPicturePixels)
      return QStringLiteral("the pictures up to entry %1 hold more than the %2 pixels a pack takes").arg(number).arg(kMaxPackPixels);
    if (judgement.verdict == PictureVerdict::TooMuchWork && workLeft < PictureWorkAllowed(dataLength))
      return QStringLiteral("the pictures up to entry %1 take more work to decode than a pack of %2 may ask")
          .arg(number)
          .arg(qxms::ByteSizeText(pack.size()));
    const QString problem = JudgementProblem(judgement, QStringLiteral("the picture of entry %1").arg(number), dataLength);
    if (!problem.isEmpty())
      return problem;
    pixelsLeft -= pixels;
    workLeft -= judgement.work;
    // Never passes the pack's end, as the entry fits the room; leaving the loop therefore means
    // the entries fill the pack exactly.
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
  // The empty function is spelled out because a plain nullptr would pick this same overload and
  // recurse without end.
  if (!stop)
    return ImagePackProblem(pack, std::function<bool()>());
  return ImagePackProblem(pack, [stop] { return stop->load(); });
}
