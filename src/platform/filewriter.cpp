#include "platform/filewriter.h"

#include "platform/filereader.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace qxms {
namespace {

// Hands every write to the writer, so that a device user's unchecked write still fails the commit.
class WriterDevice : public QIODevice {
public:
  explicit WriterDevice(CFileWriter& owner) : m_owner(owner) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override { return m_owner.Write(data, size) ? size : -1; }

private:
  CFileWriter& m_owner;
};

}  // namespace

CFileWriter::CFileWriter(const QString& path) : m_file(path) {}

CFileWriter::~CFileWriter() { Cancel(); }

bool CFileWriter::Open() {
  if (IsNoRegularFileToWrite(m_file.fileName())) {
    Fail(QStringLiteral("cannot write \"%1\": it is not a regular file").arg(m_file.fileName()));
    m_bDone = true;
    return false;
  }
  // Unbuffered: each write reaches the file at once and its count says whether all of it did.
  if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return true;
  Fail(m_file.errorString());
  m_bDone = true;
  return false;
}

void CFileWriter::Fail(const QString& reason) {
  if (m_bFailed)
    return;
  m_bFailed = true;
  m_strError = reason.isEmpty() ? QStringLiteral("cannot write \"%1\"").arg(m_file.fileName()) : reason;
}

bool CFileWriter::Write(const char* data, qint64 size) {
  if (m_bFailed || m_bDone || !m_file.isOpen()) {
    Fail(QStringLiteral("\"%1\" is not open for writing").arg(m_file.fileName()));
    return false;
  }
  // A write the disk takes only in part answers a short count and no error; the rest is tried
  // again, and the write that then fails tells why.
  while (size > 0) {
    errno = 0;
    const qint64 written = m_file.write(data, size);
    const int code = errno;
    if (written > 0) {
      m_nWritten += written;
      data += written;
      size -= written;
    }
    if (written <= 0 || m_file.error() != QFileDevice::NoError) {
      Fail(StoppedShortText(code));
      return false;
    }
  }
  return true;
}

QString CFileWriter::StoppedShortText(int code) const {
  QString why;
  switch (code) {
  case ENOSPC: why = QStringLiteral("no room is left on the disk"); break;
  case EDQUOT: why = QStringLiteral("the disk quota is used up"); break;
  case EFBIG: why = QStringLiteral("the file-size limit is reached"); break;
  default:
    why = m_file.error() != QFileDevice::NoError ? m_file.errorString()
          : code != 0                            ? QString::fromLocal8Bit(std::strerror(code))
                                                 : QStringLiteral("the write stopped short");
  }
  return QStringLiteral("cannot write \"%1\": %2 (%3 bytes were written)").arg(m_file.fileName(), why).arg(m_nWritten);
}

QIODevice& CFileWriter::Device() {
  if (!m_pDevice)
    m_pDevice = std::make_unique<WriterDevice>(*this);
  return *m_pDevice;
}

bool CFileWriter::Commit() {
  if (m_bDone) {
    Fail({});
    return false;
  }
  if (!m_bFailed && !m_file.isOpen())
    Fail({});
  if (!m_bFailed && (!m_file.flush() || m_file.error() != QFileDevice::NoError))
    Fail(m_file.errorString());
  if (m_bFailed) {
    Cancel();
    return false;
  }
  m_bDone = true;
  if (!m_file.commit()) {
    Fail(m_file.errorString());
    return false;
  }
  return true;
}

void CFileWriter::Cancel() {
  if (m_bDone)
    return;
  m_bDone = true;
  if (m_file.isOpen()) {
    m_file.cancelWriting();
    m_file.commit();  // with the write cancelled this only removes the temporary file
  }
}

QString NameTakenText(const QString& path) {
  return QStringLiteral("\"%1\" is already there: a new file is not written over it.").arg(path);
}

QString ChangedSinceReadText(const QString& path) {
  return QStringLiteral("\"%1\" has changed since it was read: it is not written over.").arg(path);
}

WriteResult WriteOverFileRead(const QString& path, const char* data, qint64 size, const FileIdentity& read,
                              QString* error, FileIdentity* written) {
  QString why;
  const auto failed = [&](WriteResult result) {
    if (error)
      *error = why;
    return result;
  };
  if (!read.Read() || !IsNameTaken(path)) {
    // Nothing read there: a file that came meanwhile is another's, and stays.
    if (!WriteFileWhole(path, data, size, &why, WriteMode::CreateNew))
      return failed(StampOfFile(path).size >= 0 && IsNameTaken(path) && why == NameTakenText(path) ? WriteResult::Changed
                                                                                                   : WriteResult::Failed);
  } else {
    CFileWriter writer(path);
    if (!writer.Open() || !writer.Write(data, size)) {
      why = writer.ErrorString();
      return failed(WriteResult::Failed);
    }
    if (!IsFileAsRead(path, read)) {
      writer.Cancel();
      why = ChangedSinceReadText(path);
      return failed(WriteResult::Changed);
    }
    if (!writer.Commit()) {
      why = writer.ErrorString();
      return failed(WriteResult::Failed);
    }
  }
  if (written) {
    // Stamped, then read back: the stamp stands for these bytes only when they are what is there.
    const FileStamp stamp = StampOfFile(path);
    QByteArray back;
    const bool same = ReadWholeFile(path, size, back) == WholeFileRead::Read && back.size() == size &&
                      (size == 0 || std::memcmp(back.constData(), data, static_cast<size_t>(size)) == 0);
    *written = IdentityOfRead(same ? stamp : FileStamp{}, data, size);
  }
  return WriteResult::Written;
}

bool WriteFileWhole(const QString& path, const char* data, qint64 size, QString* error, WriteMode mode) {
  if (mode == WriteMode::CreateNew) {
    // The claim is an empty file of our own (O_EXCL: it fails on anything there, a link too); the
    // whole file then replaces only that, and a failed write takes the claim away again.
    QFile claim(path);
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (error)
        *error = IsNameTaken(path) ? NameTakenText(path) : claim.errorString();
      return false;
    }
    claim.close();
    if (WriteFileWhole(path, data, size, error, WriteMode::Replace))
      return true;
    if (StampOfFile(path).size == 0)
      QFile::remove(path);
    return false;
  }
  CFileWriter writer(path);
  const bool written = writer.Open() && writer.Write(data, size) && writer.Commit();
  if (!written && error)
    *error = writer.ErrorString();
  return written;
}

bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error, WriteMode mode) {
  return WriteFileWhole(path, bytes.constData(), bytes.size(), error, mode);
}

}  // namespace qxms
