// Pictures made in a test, byte for byte where the shape matters, and the heap's peak while
// some work runs.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace testpictures {

inline constexpr qint64 kMB = 1 << 20;

// An image pack of the pictures, each entry named `name`.
QByteArray Pack(const std::vector<QByteArray>& pictures, const QString& name = QStringLiteral("p.png"));
// The bytes Qt writes of `image` in `format`.
QByteArray Written(const QImage& image, const char* format);
// Where scan `index` (marker, header and data) of a JPEG starts and ends.
std::pair<qsizetype, qsizetype> ScanAt(const QByteArray& jpeg, int index);

// A PNG of `size`, blue, as Qt writes it.
QByteArray Png(QSize size);
// The same of any picture.
QByteArray Png(const QImage& image);
QByteArray BigEndian(quint32 word);
QByteArray Le16(int v);
QByteArray Le32(quint32 v);
// The picture as libpng writes it: RGBA of 8 or 16 bits a channel, interlaced (Adam7) or not, at
// zlib's fastest level, each row filtered by the row above.
QByteArray LibpngWrites(const QImage& image, bool interlaced, int depth = 8);
// A PNG chunk: length, type, data, CRC-32 of type and data.
QByteArray Chunk(const QByteArray& type, const QByteArray& data);
// A PNG whose header claims `side` x `side` pixels (its picture data is a few bytes), of 8-bit grey
// or of 16-bit RGBA.
QByteArray ClaimingPng(quint32 side, bool deep = false);
// A PNG with `chunks` put between its header and its picture data.
QByteArray PngWith(const QByteArray& png, const QByteArray& chunks);
// A zlib stream of `bytes`.
QByteArray Deflated(const QByteArray& bytes);
// A GIF whose logical screen is `screen` and whose one frame of two colours is `frame` pixels.
QByteArray Gif(QSize screen, QSize frame);
// An icon whose directory says 16 x 16 and whose one entry holds `png`.
QByteArray IconHolding(const QByteArray& png);
// A JPEG of noise as Qt writes it, baseline or progressive.
QByteArray Jpeg(QSize size, bool progressive);
// A JPEG written by libjpeg itself, of 1 (grey), 2, 3 (colour) or 4 (inks) components, baseline
// or progressive (its standard script), with a restart marker every `restartRows` rows of
// blocks; stripes or noise.
QByteArray LibjpegWrites(QSize size, int components, bool progressive, int restartRows, bool noise,
                         bool arithmetic = false);
// A photograph's likeness (smooth shading, edges and some grain) of `size`, RGB32.
QImage Photograph(QSize size);
// The picture as Qt's writer makes a JPEG of it, baseline or progressive.
QByteArray QtJpeg(const QImage& image, bool progressive);
// A flat grey JPEG as libjpeg writes it, Huffman or arithmetic coded, in the longest valid order of
// scans: its DC and then all its AC coefficients first sent from bit 10 and refined a bit a scan
// (22 scans, the refinements each passing over every coefficient of every block).
QByteArray SuccessiveJpeg(QSize size, bool arithmetic);
// A progressive grey JPEG of `side` x `side` pixels whose `scans` scans set nothing: with `dc`, a
// scan of zero DC differences and then first scans of every AC coefficient that end every block
// at once (a valid order); without, AC refinement scans of coefficients no scan set and no DC
// scan. A few bytes a scan, each passing over every block.
QByteArray EmptyScansJpeg(int side, int scans, bool dc);

// The most the heap held above where it stood while `work` ran, every thread's allocations
// counted through the sanitizer's allocator hooks; none without them.
std::optional<qint64> PeakHeap(const std::function<void()>& work);

}  // namespace testpictures
