// The image pack: pictures as entries of name and bytes back to back in one file. Entries:
// length, name length, name length + 60, the 8-bit name, the data; the first 128 bytes of an
// entry are masked.
#pragma once

#include "core/picturecheck.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class QIODevice;

constexpr int kMaxPackName = 248;
constexpr int kPackMaskedBytes = 128;
constexpr int kPackEntryHeader = 8;
// Eight times a full-HD panel picture: far above any panel's, far below what takes seconds to decode.
constexpr qint64 kMaxPackPicturePixels = qint64{4096} * 4096;
// What such a picture takes decoded at 4 bytes a pixel: the most a picture's decode may hold,
// counting a deeper format's own bytes (16-bit channels) and the coefficients a progressive
// JPEG keeps until its last scan.
constexpr qint64 kMaxPackPictureBytes = kMaxPackPicturePixels * 4;
// Each scan of a JPEG passes over the whole picture: the encoders' progressive scripts write about
// 10, and an entry of a few bytes a scan could repeat one for minutes.
constexpr int kMaxPackJpegScans = 100;
// A JPEG's scans together: sixteen passes over the largest picture (libjpeg's own scripts take
// six to ten), and 16 MB of progressive scans, which libjpeg reads at about 30 MB a second.
constexpr qint64 kMaxPackScanPixels = 16 * kMaxPackPicturePixels;
constexpr qint64 kMaxPackProgressiveBytes = qint64{16} << 20;
// What one picture of a pack, and each picture the window shows, is held to.
constexpr PictureBounds kPackPictureBounds{kMaxPackPicturePixels, kMaxPackPictureBytes, kMaxPackJpegScans,
                                           kMaxPackScanPixels, kMaxPackProgressiveBytes};
// What the pictures of one pack hold together: each is decoded whole (a JPEG cut short too, its
// missing rows filled), so a pack of small entries that each claim millions of pixels would take
// hours. Sixteen pictures of the largest size: far above a panel project's pictures, about a
// second to check.
constexpr qint64 kMaxPackPixels = 16 * kMaxPackPicturePixels;

// Writes one entry; the data is masked in place. False, and nothing written, for a name above
// kMaxPackName bytes or a failed write.
bool WritePackEntry(QIODevice& file, const QString& name, QByteArray& data);
// The mask value of entry position p (readers use the same).
quint8 PackMask(int p);
// Why a pack is not whole: "" when its entries fill it exactly and each holds a picture that
// decodes as the window decodes it (core/picturecheck.h), of at most kMaxPackPicturePixels,
// kMaxPackPictureBytes as the window holds it and kMaxPackJpegScans scans, all of them together
// at most kMaxPackPixels; else which entry fails and how. The check holds little beyond what
// that decode holds. `stopped` is asked before each entry, at each read of the decoder and
// between its steps: once it answers true the check ends there ("stopped"). No failed
// allocation ends the program. The process-wide settings of the picture readers stay as they are.
QString ImagePackProblem(const QByteArray& pack, const std::function<bool()>& stopped);
// The same, stopped when `stop` is given and set.
QString ImagePackProblem(const QByteArray& pack, const std::atomic<bool>* stop = nullptr);
