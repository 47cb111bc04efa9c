#include "platform/filereader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qxms {

bool IsNotRegularFile(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
#else
  const QFileInfo info(path);
  return info.exists() && !info.isFile();
#endif
}

bool IsNameTaken(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
#else
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
#endif
}

bool IsNoRegularFileToWrite(const QString& path) {
  if (IsNotRegularFile(path))
    return true;
#ifdef Q_OS_UNIX
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(native.constData(), &st) != 0;
#else
  const QFileInfo info(path);
  return info.isSymLink() && !info.exists();
#endif
}

namespace {

FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<qint64>(st.st_dev), static_cast<qint64>(st.st_ino), static_cast<qint64>(st.st_size),
                   static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<qint64>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

}  // namespace

bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, bool* notRegular, FileStamp* opened) {
  if (notRegular)
    *notRegular = false;
  if (opened)
    *opened = {};
  const auto refuse = [notRegular] {
    if (notRegular)
      *notRegular = true;
    return false;
  };
  mode &= ~(QIODevice::Truncate | QIODevice::NewOnly | QIODevice::ExistingOnly);
#ifdef Q_OS_UNIX
  // Looked at first, so that a device is not even opened (opening some has effects of its own).
  if (IsNotRegularFile(file.fileName()))
    return refuse();
  const QByteArray native = QFile::encodeName(file.fileName());
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a pipe's open waits for a writer without it
  if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
    flags |= O_RDWR;
  else if (mode & (QIODevice::WriteOnly | QIODevice::Append))
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  if (mode & QIODevice::Append)
    flags |= O_APPEND;
  int fd = -1;
  do
    fd = ::open(native.constData(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  // What was opened is what counts: the name may have been given to another file since the look.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse();
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1 ||
      !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  if (opened)
    *opened = StampOf(st);
  return true;
#else
  const QFileInfo info(file.fileName());
  if (info.exists() && !info.isFile())
    return refuse();
  if (!file.open(mode | QIODevice::ExistingOnly))
    return false;
  if (opened)
    *opened = StampOfFile(file.fileName());
  return true;
#endif
}

WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes, FileStamp* opened) {
  bytes.clear();
  QFile file(path);
  bool notRegular = false;
  FileStamp stamp;
  if (!OpenRegularFile(file, QIODevice::ReadOnly, &notRegular, &stamp)) {
    if (opened)
      *opened = {};
    return notRegular ? WholeFileRead::NotRegular : WholeFileRead::CannotRead;
  }
  if (opened)
    *opened = stamp;
  // The size its open saw (one look at the file less than asking the file again).
  const qint64 size = stamp.size >= 0 ? stamp.size : file.size();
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

FileStamp StampOfFile(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return {};
  return StampOf(st);
}

FileIdentity IdentityOfRead(const FileStamp& before, const char* bytes, qint64 size) {
  FileIdentity identity;
  // A stamp that does not count the bytes read was taken of another state of the file.
  if (before.size == size)
    identity.stamp = before;
  identity.size = size;
  identity.hash = QCryptographicHash::hash(QByteArrayView(bytes, size), QCryptographicHash::Sha256);
  return identity;
}

FileIdentity IdentityOfRead(const FileStamp& before, const QByteArray& bytes) {
  return IdentityOfRead(before, bytes.constData(), bytes.size());
}

FileIdentity IdentityOfFileNow(const QString& path) {
  FileIdentity identity;
  identity.stamp = StampOfFile(path);
  identity.size = identity.stamp.size;
  return identity;
}

bool IsFileAsRead(const QString& path, const FileIdentity& read) {
  if (!read.Read())
    return false;
  const FileStamp now = StampOfFile(path);
  if (now.size < 0)
    return false;
  // The file system stamps times from a clock that moves a tick (milliseconds) at a time: a file
  // written again in place with as many bytes within that tick keeps its stamp. So the bytes
  // decide where they are known; the same bytes written again (a copy put back, a touch) lose
  // nothing of another writer's.
  if (read.hash.isEmpty())
    return read.stamp.size >= 0 && now == read.stamp;
  if (now.size != read.size)
    return false;
  QByteArray bytes;
  return ReadWholeFile(path, read.size, bytes) == WholeFileRead::Read &&
         QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) == read.hash;
}

QString FileUnreadableText(const QString& name) {
  return QStringLiteral("The file '") + name + QStringLiteral("' cannot be read: it is not written over.");
}

QString FileTooLargeText(const QString& name, qint64 limit) {
  return QStringLiteral("The file '") + name + QStringLiteral("' is larger than ") + ByteSizeText(limit) +
         QStringLiteral(": it is not read.");
}

QString FileNotRegularText(const QString& name) {
  return QStringLiteral("The file '") + name + QStringLiteral("' is not a regular file: it is not read.");
}

QString FileRefusedText(WholeFileRead read, const QString& name, qint64 limit) {
  switch (read) {
  case WholeFileRead::TooLarge:
    return FileTooLargeText(name, limit);
  case WholeFileRead::NotRegular:
    return FileNotRegularText(name);
  case WholeFileRead::Read:
  case WholeFileRead::CannotRead:
    break;
  }
  return {};
}

}  // namespace qxms
