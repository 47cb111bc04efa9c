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

QString FileTooLargeText(const QString& name, qint64 limit) {
  constexpr qint64 kMB = 1024 * 1024;
  // Whole megabytes as they are, a part of one to a tenth (1.5 MB).
  const QString size = limit < kMB        ? QString::number(limit) + QStringLiteral(" bytes")
                       : limit % kMB == 0 ? QString::number(limit / kMB) + QStringLiteral(" MB")
                                          : QString::number(static_cast<double>(limit) / kMB, 'f', 1) + QStringLiteral(" MB");
  return QStringLiteral("The file '") + name + QStringLiteral("' is larger than ") + size +
         QStringLiteral(": it is not read.");
}

}  // namespace qxms
