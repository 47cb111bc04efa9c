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
  const qint64 mb = limit / (1024 * 1024);
  const QString size =
      mb > 0 ? QString::number(mb) + QStringLiteral(" MB") : QString::number(limit) + QStringLiteral(" bytes");
  return QStringLiteral("The file '") + name + QStringLiteral("' is larger than ") + size +
         QStringLiteral(": it is not read.");
}

}  // namespace qxms
