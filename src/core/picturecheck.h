// One picture judged by the library that decodes it: libjpeg and libpng read the picture
// themselves and are asked for its size, its scans and the memory they take as they go, so no
// second reader of the format stands beside them to disagree.
#pragma once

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
  qint64 bytes;   // what the decode holds at its height
  int scans;      // of a JPEG, as the decoder reads them
};

enum class PictureVerdict { Whole, DoesNotDecode, TooManyPixels, TooManyBytes, TooManyScans, Stopped, OutOfMemory };

struct PictureJudgement {
  PictureVerdict verdict = PictureVerdict::DoesNotDecode;
  QSize size;        // as the decoder read it from the header; invalid before
  qint64 bytes = 0;  // what the decode takes, once known: the pixels as built, and a JPEG's
                     // coefficients where it is read in several scans
};

// Each decodes the whole picture in rows it does not keep, so what the check holds is the
// decoder's own working memory: a progressive JPEG's coefficients, a row, the inflate window.
// `stopped` is asked at every read of the decoder and between its steps (rows, scans); once it
// answers true the judgement is Stopped.
//
// A JPEG: refused above bounds.scans as libjpeg counts them, or when its pixels as built (1 byte
// a pixel grey, 4 colour) and its coefficients (a progressive or multi-scan picture keeps every
// block) take more than bounds.bytes; libjpeg's own memory limit holds it to the same figure.
PictureJudgement JudgeJpeg(const PictureBytes& bytes, const PictureBounds& bounds, const std::function<bool()>& stopped);
// A PNG: its pixels as built (8 bytes a pixel at 16 bits a channel, else 4); libpng's allocations
// are counted and refused past bounds.bytes, text, profile and suggested-palette chunks are passed
// over unread (nothing in them decides whether the picture decodes).
PictureJudgement JudgePng(const PictureBytes& bytes, const PictureBounds& bounds, const std::function<bool()>& stopped);
