#include "platform/filereader.h"

#include <QFile>
#include <algorithm>

namespace qxms {

WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes) {
  bytes.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return WholeFileRead::CannotRead;
  const qint64 size = file.size();
  if (size > limit)
    return WholeFileRead::TooLarge;
  // Asked for its size only: a read of the limit would reserve the limit.
  bytes = file.read(size);
  if (bytes.size() < size) {
    bytes.clear();
    return WholeFileRead::CannotRead;
  }
  // A file that grew since its size was taken: the rest, up to one byte past the limit.
  constexpr qint64 kPiece = 64 * 1024;
  while (bytes.size() <= limit && !file.atEnd()) {
    const QByteArray more = file.read(std::min(kPiece, limit + 1 - bytes.size()));
    if (more.isEmpty())
      break;
    bytes += more;
  }
  if (bytes.size() > limit) {
    bytes.clear();
    return WholeFileRead::TooLarge;
  }
  return WholeFileRead::Read;
}

QString ByteSizeText(qint64 bytes) {
  constexpr qint64 kMB = 1024 * 1024;
  return bytes < kMB        ? QString::number(bytes) + QStringLiteral(" bytes")
         : bytes % kMB == 0 ? QString::number(bytes / kMB) + QStringLiteral(" MB")
                            : QString::number(static_cast<double>(bytes) / kMB, 'f', 1) + QStringLiteral(" MB");
}

QString FileTooLargeText(const QString& name, qint64 limit) {
  return QStringLiteral("The file '") + name + QStringLiteral("' is larger than ") + ByteSizeText(limit) +
         QStringLiteral(": it is not read.");
}

}  // namespace qxms
