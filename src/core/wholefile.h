// Files read whole on the UI thread: a size limit first, so that a huge file (a parse takes
// many times its size) is refused with a message instead of freezing the window.
#pragma once

#include <QByteArray>
#include <QString>

enum class WholeFileRead { Read, CannotOpen, TooLarge };

// Reads the whole file when it holds at most `limit` bytes (also when it grows while read).
WholeFileRead ReadWholeFile(const QString& path, qint64 limit, QByteArray& bytes);
// "The file 'name' is larger than N MB: it is not read."
QString FileTooLargeText(const QString& name, qint64 limit);
