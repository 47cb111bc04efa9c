// The one way the program writes a whole file: to a temporary name beside the target, renamed
// over the old file only when every byte has reached the disk.
//
// A buffered file object accepts the last piece into its buffer, fails to flush it at the
// commit (disk full, a file-size limit) and still renames the cut-short file over the good one.
// So the file is written unbuffered, every write is checked, and any failure cancels: the old
// file stays as it was and the caller gets false with the reason.
#pragma once

#include "platform/filereader.h"

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace qxms {

class CFileWriter {
public:
  explicit CFileWriter(const QString& path);
  ~CFileWriter();  // a write that was not committed is cancelled

  CFileWriter(const CFileWriter&) = delete;
  CFileWriter& operator=(const CFileWriter&) = delete;

  // Opens the temporary file; false when it cannot be made, or when the target is there and is
  // no regular file (a pipe, a link to a device or to nothing): the rename would put the file
  // in its place, through a link even where the link points, so such a target is left as it is.
  // A link to a regular file is written through: its target gets the new file.
  bool Open();
  // Appends the bytes; false when they did not all reach the file (and every later call fails).
  bool Write(const char* data, qint64 size);
  bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
  // A device for code that writes through a QIODevice (pack entries, image writers): its writes
  // go through Write, so a short one is remembered and fails the commit.
  QIODevice& Device();
  // Renames the temporary file over the target when nothing failed; otherwise removes it and
  // leaves the target as it was. False on any failure, before or at the rename.
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Cancel();

  bool Failed() const { return m_bFailed; }
  // Why the write failed ("" while nothing did).
  QString ErrorString() const { return m_strError; }

private:
  void Fail(const QString& reason);
  // Why a write stopped short, from its error code, and how much of the file was written.
  QString StoppedShortText(int code) const;

  QSaveFile m_file;
  std::unique_ptr<QIODevice> m_pDevice;
  bool m_bFailed = false;
  bool m_bDone = false;
  qint64 m_nWritten = 0;
  QString m_strError;
};

// Replace: the file takes the new bytes whole, whatever was there. CreateNew: a new file, never
// in place of one: the name is claimed in one step that fails when anything is there, so a file
// that came after the name was checked (or that a list did not show) is left as it is.
enum class WriteMode { Replace, CreateNew };

// Writes the bytes as the whole file through CFileWriter; false (the old file untouched, the
// reason in *error when given) on any failure.
bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    WriteMode mode = WriteMode::Replace);
bool WriteFileWhole(const QString& path, const char* data, qint64 size, QString* error = nullptr,
                    WriteMode mode = WriteMode::Replace);
// "'path' is already there: a new file is not written over it."
QString NameTakenText(const QString& path);
// "'path' has changed since it was read: it is not written over."
QString ChangedSinceReadText(const QString& path);

enum class WriteResult { Written, Changed, Failed };
// Writes the bytes as the whole file in place of the file `read` names, only while it is still
// that one: asked of the file system (IsFileAsRead) once every byte is in the temporary file,
// just before the rename. Where nothing was read, or the file read is gone, only as a new file
// (CreateNew). Changed: a regular file is there that is not the one read (changed since, or come
// where none was read); nothing is written, and *error says so. Failed: the write failed or was
// refused (a pipe, a full disk); the old file stays. On Written, *written is the identity of what
// was written, read back (when it does not read back, only its bytes tell: a later write then
// asks them).
WriteResult WriteOverFileRead(const QString& path, const char* data, qint64 size, const FileIdentity& read,
                              QString* error = nullptr, FileIdentity* written = nullptr);

}  // namespace qxms
