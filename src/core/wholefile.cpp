/*
 * Loads a file into memory under a size limit and words the refusal of one that is too large.
 */
#include "core/wholefile.h"

#include <QFile>

WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes) {
  bytes.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return WholeFileRead::CannotOpen;
  if (file.size() > limit)
    return WholeFileRead::TooLarge;
  // One byte past the limit tells a file that grew since its size was taken.
  bytes = file.read(limit + 1);
  // With a limit of 100, getting 101 bytes means too large, and the partial content is dropped.
  if (bytes.size() > limit) {
    bytes.clear();
    return WholeFileRead::TooLarge;
  }
  return WholeFileRead::Read;
}

QString FileTooLargeText(const QString& name, qint64 limit) {
  // Rounded down: 1572864 bytes show as 1 MB, and a limit below 1048576 is given in bytes.
  const qint64 mb = limit / (1024 * 1024);
  const QString size =
      mb > 0 ? QString::number(mb) + QStringLiteral(" MB") : QString::number(limit) + QStringLiteral(" bytes");
  return QStringLiteral("The file '") + name + QStringLiteral("' is larger than ") + size +
         QStringLiteral(": it is not read.");
}
