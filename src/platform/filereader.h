// The one way the program reads a whole file on the UI thread: the size is checked first, so
// that a huge file (a parse takes many times its size) is refused with a message instead of
// freezing the window or taking the memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace qxms {

// Limits by kind of file: far above any real file of the kind, far below what reading it would
// take. What a JSON document builds is bounded by its values, not its bytes (core/jsoncost.h):
// its byte limit only bounds the text itself, twice a large site's panel project.
constexpr qint64 kMaxSettingsFileBytes = qint64{1} << 20;     // QXMS.ini, docking layouts
constexpr qint64 kMaxDocumentFileBytes = qint64{32} << 20;    // JSON: projects, libraries, panel templates
constexpr qint64 kMaxBinaryFileBytes = qint64{64} << 20;      // pictures, containers, firmware, copies

enum class WholeFileRead { Read, CannotRead, TooLarge };

// Reads the whole file when it holds at most `limit` bytes (also when it grows while read);
// CannotRead when it cannot be opened or reads short. `bytes` is empty unless Read.
WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes);
// "The file 'name' is larger than N MB: it is not read."
QString FileTooLargeText(const QString& name, qint64 limit);
// "N MB", "1.5 MB" (a part of one to a tenth), or "N bytes" below a megabyte.
QString ByteSizeText(qint64 bytes);

}  // namespace qxms
