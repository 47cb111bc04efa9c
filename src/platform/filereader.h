// The one way the program reads a whole file on the UI thread: the size is checked first, so
// that a huge file (a parse takes many times its size) is refused with a message instead of
// freezing the window or taking the memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace qxms {

// Limits by kind of file: far above any real file of the kind, far below what reading and
// parsing it would take. JSON costs most: a tree of about 55 bytes per byte of text (a value per
// two bytes), and a page builds an element of some 380 bytes per three ("{},"), so 1.5 MB of
// panel JSON load within about 280 MB at worst. The largest panel template we ship is 0.36 MB.
constexpr qint64 kMaxSettingsFileBytes = qint64{1} << 20;     // QXMS.ini, docking layouts
constexpr qint64 kMaxDocumentFileBytes = qint64{1536} << 10;  // JSON: projects, libraries, panel templates
constexpr qint64 kMaxBinaryFileBytes = qint64{64} << 20;      // pictures, containers, firmware, copies

enum class WholeFileRead { Read, CannotRead, TooLarge };

// Reads the whole file when it holds at most `limit` bytes (also when it grows while read);
// CannotRead when it cannot be opened or reads short. `bytes` is empty unless Read.
WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes);
// "The file 'name' is larger than N MB: it is not read."
QString FileTooLargeText(const QString& name, qint64 limit);

}  // namespace qxms
