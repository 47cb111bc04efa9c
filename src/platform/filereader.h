// The one way the program reads a whole file on the UI thread: the size is checked first, so
// that a huge file (a parse takes many times its size) is refused with a message instead of
// freezing the window or taking the memory. Only a regular file is read: a named pipe, a device
// or a socket (or a link to one), which a copied folder or an archive can hold, would wait for a
// writer or never end.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

namespace qxms {

// Limits by kind of file: far above any real file of the kind, far below what reading it would
// take. What a JSON document builds is bounded by its values, not its bytes (core/jsoncost.h):
// its byte limit only bounds the text itself, twice a large site's panel project.
constexpr qint64 kMaxSettingsFileBytes = qint64{1} << 20;     // QXMS.ini, docking layouts
constexpr qint64 kMaxDocumentFileBytes = qint64{32} << 20;    // JSON: projects, libraries, panel templates
constexpr qint64 kMaxBinaryFileBytes = qint64{64} << 20;      // pictures, containers, firmware, copies

enum class WholeFileRead { Read, CannotRead, TooLarge, NotRegular };

// Reads the whole file when it holds at most `limit` bytes (also when it grows while read);
// CannotRead when it cannot be opened or reads short; NotRegular, without waiting, when it is no
// regular file. `bytes` is empty unless Read.
// `opened` (when given) gets the stamp of the file opened, as it was before the read.
struct FileStamp;
WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes, FileStamp* opened = nullptr);
// Opens `file` (its name set) for `mode` only when it is a regular file, without waiting on a
// writer and without making it; `notRegular` tells a file of another kind from a missing one;
// `opened` (when given) gets the stamp of the file opened (its size -1 when none was).
// Append and ExistingOnly are kept; Truncate is not taken.
bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, bool* notRegular = nullptr, FileStamp* opened = nullptr);
// Something other than a regular file is there (a folder too); false when nothing is.
bool IsNotRegularFile(const QString& path);
// A name a save must leave alone: something other than a regular file, or a link that leads to
// no regular file (a link to nothing too: a write through it would make its target).
bool IsNoRegularFileToWrite(const QString& path);
// Something is there under this name now: a file, a folder, a link (to nothing too). Asked of
// the file system at the call, never of a list: what a write that must not replace goes by.
bool IsNameTaken(const QString& path);
// A regular file as one stat sees it, its times in ns as they stand (QFileInfo's go through the
// local time zone, which reads the zone file again on every call): what tells that a file read
// before is no longer the one read. `size` -1: no regular file there (or no stat here).
struct FileStamp {
  qint64 device = 0, inode = 0, size = -1;
  qint64 modified = 0, changed = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const QString& path);
// What was read of a file: the file as a stat saw it just before the read, and the bytes read
// (their count and SHA-256). A save replaces a file only while it is still this one; `size` -1:
// nothing was read, so a save may only make a new file.
struct FileIdentity {
  FileStamp stamp;   // size -1: not known (the file changed while it was read)
  qint64 size = -1;  // bytes read
  QByteArray hash;   // their SHA-256; empty: not known (then only the stamp tells)
  bool Read() const { return size >= 0; }
};
// `bytes` as read from a file that `before` stamped just before the read.
FileIdentity IdentityOfRead(const FileStamp& before, const char* bytes, qint64 size);
FileIdentity IdentityOfRead(const FileStamp& before, const QByteArray& bytes);
// The regular file at `path` as it is now, by its stamp (the user agreed to replace it as it
// is); nothing read when no regular file is there.
FileIdentity IdentityOfFileNow(const QString& path);
// The file at `path` is still the one `read` names, asked of the file system now: the same
// bytes (read again when as many are there), or where they are not known the same stamp. False
// when `read` names nothing or no regular file is there.
bool IsFileAsRead(const QString& path, const FileIdentity& read);
// "The file 'name' is larger than N MB: it is not read."
QString FileTooLargeText(const QString& name, qint64 limit);
// "The file 'name' is not a regular file: it is not read."
QString FileNotRegularText(const QString& name);
// "The file 'name' cannot be read: it is not written over." (a file that is there, but that
// this user may not read: what it holds is not known)
QString FileUnreadableText(const QString& name);
// The text of a refusal a user is told of (TooLarge, NotRegular), else empty.
QString FileRefusedText(WholeFileRead read, const QString& name, qint64 limit);
// "N MB", "1.5 MB" (a part of one to a tenth), or "N bytes" below a megabyte.
QString ByteSizeText(qint64 bytes);

}  // namespace qxms
