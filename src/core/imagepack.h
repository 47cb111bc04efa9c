// The image pack: pictures as entries of name and bytes back to back in one file. Entries:
// length, name length, name length + 60, the 8-bit name, the data; the first 128 bytes of an
// entry are masked.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

class QIODevice;

constexpr int kMaxPackName = 248;
constexpr int kPackMaskedBytes = 128;
constexpr int kPackEntryHeader = 8;
// Eight times a full-HD panel picture: far above any panel's, far below what takes seconds to decode.
constexpr qint64 kMaxPackPicturePixels = qint64{4096} * 4096;

// Writes one entry; the data is masked in place. False, and nothing written, for a name above
// kMaxPackName bytes or a failed write.
bool WritePackEntry(QIODevice& file, const QString& name, QByteArray& data);
// The mask value of entry position p (readers use the same).
quint8 PackMask(int p);
// Why a pack is not whole: "" when its entries fill it exactly and each holds a picture of at
// most kMaxPackPicturePixels (read from its header before anything is decoded) that decodes;
// else which entry fails and how. `stop`, when given and set, ends the check early ("stopped").
QString ImagePackProblem(const QByteArray& pack, const std::atomic<bool>* stop = nullptr);
