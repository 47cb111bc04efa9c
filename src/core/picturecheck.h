// One picture decoded by the library of its format: libjpeg and libpng read the picture
// themselves and are asked for its size, its scans and the memory they take as they go, so no
// second reader of the format stands beside them to disagree. The window's pictures and the
// image pack's check both go through here.
#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>
#include <functional>

// A picture's bytes in two pieces: an image pack entry's masked start, unmasked in a copy, then
// the rest where it lies in the pack (an entry is never copied whole).
struct PictureBytes {
  const char* head = nullptr;
  qsizetype headSize = 0;
  const char* tail = nullptr;
  qsizetype tailSize = 0;

  qsizetype size() const { return headSize + tailSize; }
  quint8 at(qsizetype i) const;
  // The bytes from `pos` on that lie together in one piece; null at or past the end.
  const char* Piece(qsizetype pos, qsizetype& length) const;
  // Copies up to `max` bytes from `pos`; the number copied.
  qsizetype Read(qsizetype pos, char* out, qsizetype max) const;
  // `length` bytes from `pos`, cut at the end.
  PictureBytes Mid(qsizetype pos, qsizetype length) const;
  bool StartsWith(const char* bytes, qsizetype length) const;
};

struct PictureBounds {
  qint64 pixels;  // width x height
  qint64 bytes;   // what the decode holds at its height, the pixels it builds included (its own
                  // rows and windows may take kPictureWorkingBytes beyond)
  int scans;      // of a JPEG, as the decoder reads them
  qint64 work;    // what the decode may ask, in work units (below), besides what its bytes allow
};

// What a decoder's own rows, windows and tables may take beyond the pixels it builds.
inline constexpr qint64 kPictureWorkingBytes = qint64{4} << 20;

// Work: what a decode asks of the processor, counted as it decodes from what the decoder does:
// each pixel it builds, each block of coefficients a scan passes over, each byte it decodes,
// each weighted by what that step costs (a unit is about a nanosecond of one core of an ordinary
// desktop). The count depends on the bytes alone, never on the machine or the clock. A picture,
// and a pack of pictures together, may ask a fixed allowance and as much again for each MB of
// its bytes: what a few bytes may ask is bounded, and a larger file may ask more as it brings
// more to decode; one picture, whatever its size, at most kPictureWorkMost (a second or two).
inline constexpr qint64 kPictureWorkFixed = 1'000'000'000;
inline constexpr qint64 kPictureWorkPerMB = 1'000'000'000;
inline constexpr qint64 kPictureWorkMost = 4'000'000'000;
// The work a pack of `bytes` may ask.
qint64 PackWorkAllowed(qint64 bytes);
// The work a picture of `bytes` may ask.
qint64 PictureWorkAllowed(qint64 bytes);

enum class PictureVerdict {
  Whole, DoesNotDecode, TooManyPixels, TooManyBytes, TooManyScans, TooMuchWork, RefinesUnset, NotShown, Stopped,
  OutOfMemory
};

struct PictureJudgement {
  PictureVerdict verdict = PictureVerdict::DoesNotDecode;
  QSize size;          // as the decoder builds it; invalid before its header is read
  qint64 bytes = 0;    // what the decode takes, once known: the pixels as built, and a JPEG's
                       // coefficients where it is read in several scans
  qint64 work = 0;     // the work counted: all of it when Whole; TooMuchWork: up to the step
                       // that passed the bound (that step not done)
  int components = 0;  // of a JPEG; NotShown: a count no picture of the window has
};

// The one reader of the pictures the window shows and of those a download brings: a picture
// passes the check exactly when the window's load of the same bytes decodes it, within the same
// bounds, stopped the same way.
//
// With `image`, the pixels are kept there as the window draws them (Grayscale8 for a grey JPEG,
// RGB32, or ARGB32 where a PNG has alpha); without, each row is decoded into a row that is
// dropped, through the same calls, transforms and limits. The pixels as built count in
// bounds.bytes either way, so what passes without an image fits with one. `stopped` is asked at
// every read of the decoder and between its steps (rows, scans); once it answers true the
// judgement is Stopped and `image` is left null.
//
// Every format: refused (TooMuchWork) before the step whose work would take the count past
// bounds.work or what a picture of the bytes given may ask (PictureWorkAllowed), whichever is less.
//
// JPEG (libjpeg): 1, 3 or 4 colour components (another count is NotShown); refused above
// bounds.scans as libjpeg counts them, when a scan refines coefficients no earlier scan set
// (RefinesUnset: libjpeg's own warning of such an order), or when its pixels and its
// coefficients (a progressive or multi-scan picture keeps every block) take more than
// bounds.bytes, which libjpeg's own memory limit holds it to. A picture cut short is decoded as
// far as it goes, the rest filled, as the decoder does. PNG (libpng, also as an icon's picture): 4 bytes a pixel as built, whatever its
// depth; libpng's allocations are counted and refused past what the pixels leave of bounds.bytes
// and kPictureWorkingBytes;
// text, profile and suggested-palette chunks are passed over unread. Other formats (GIF, BMP, an
// icon's bitmap, PBM/PGM/PPM, XBM, XPM): Qt's reader, sized from the header as it builds the
// picture (a GIF at its logical screen, an icon's bitmap at its own header's size and 32 bits a
// pixel) and refused before it decodes when that passes the bounds.
//
// `keep` (with `image`): the most of each side worth keeping, where the picture is drawn smaller;
// invalid keeps it whole. A side above it is kept at it: a JPEG is decoded at the smallest of
// libjpeg's scales (n/8) that still gives it, other formats whole, and the picture is then
// scaled down to it. The verdict, `size`, `bytes` and `work` are those of the whole picture
// whatever is kept: each step is counted as the whole decode counts it.
PictureJudgement DecodePicture(const PictureBytes& bytes, const PictureBounds& bounds,
                               const std::function<bool()>& stopped, QImage* image = nullptr, QSize keep = QSize());
// The size a picture of `whole` is kept at for `keep`: each side at most its side of `keep`.
QSize KeptSize(QSize whole, QSize keep);
