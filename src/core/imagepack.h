// The image pack: pictures as entries of name and bytes back to back in one file. Entries:
// length, name length, name length + 60, the 8-bit name, the data; the first 128 bytes of an
// entry are masked.
#pragma once

#include "core/picturecheck.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <limits>

class QIODevice;

constexpr int kMaxPackName = 248;
constexpr int kPackMaskedBytes = 128;
constexpr int kPackEntryHeader = 8;
// A photograph of 24 megapixels (6000 x 4000), in any shape of at most as many pixels: far above a
// panel's pictures, and what a user's camera picture has.
constexpr qint64 kMaxPackPicturePixels = qint64{6000} * 4000;
// What such a picture may hold as it is decoded: its pixels at 4 bytes each, and the coefficients
// a progressive JPEG keeps until its last scan (2 bytes a pixel for each of up to four full-size
// components). A deeper format (16-bit channels) is built at 8 bits.
constexpr qint64 kMaxPackPictureBytes = kMaxPackPicturePixels * (4 + 2 * 4);
// The largest picture file read: a bitmap of the largest size at 32 bits a pixel (96 MB) fits.
constexpr qint64 kMaxPictureFileBytes = qint64{128} << 20;
// Each scan of a JPEG passes over the whole picture: the encoders' progressive scripts write about
// 10, and an entry of a few bytes a scan could repeat one for minutes.
constexpr int kMaxPackJpegScans = 100;
// What one picture of a pack, and each picture the window shows, is held to; the work each may
// ask follows its bytes (PictureWorkAllowed), and a pack's pictures share what the pack's bytes
// allow (PackWorkAllowed).
constexpr PictureBounds kPackPictureBounds{kMaxPackPicturePixels, kMaxPackPictureBytes, kMaxPackJpegScans,
                                           std::numeric_limits<qint64>::max()};
// What the pictures of one pack hold together: each is decoded whole (a JPEG cut short too, its
// missing rows filled): sixteen pictures of 4096 x 4096, eleven photographs of the largest size.
constexpr qint64 kMaxPackPixels = qint64{16} * 4096 * 4096;

// Writes one entry; the data is masked in place. False, and nothing written, for a name above
// kMaxPackName bytes or a failed write.
bool WritePackEntry(QIODevice& file, const QString& name, QByteArray& data);
// The mask value of entry position p (readers use the same).
quint8 PackMask(int p);
// Why a pack is not whole: "" when its entries fill it exactly and each holds a picture that
// decodes as the window decodes it (core/picturecheck.h), of at most kMaxPackPicturePixels,
// kMaxPackPictureBytes as the window holds it and kMaxPackJpegScans scans, all of them together
// at most kMaxPackPixels and at most the work the pack's bytes allow (PackWorkAllowed, counted as
// they decode: the check ends at the step that passes it); else which entry fails and how. The
// check holds little beyond what that decode holds. `stopped` is asked before each entry, at each read of the decoder and
// between its steps: once it answers true the check ends there ("stopped"). No failed
// allocation ends the program. The process-wide settings of the picture readers stay as they are.
QString ImagePackProblem(const QByteArray& pack, const std::function<bool()>& stopped);
// The same, stopped when `stop` is given and set.
QString ImagePackProblem(const QByteArray& pack, const std::atomic<bool>* stop = nullptr);
