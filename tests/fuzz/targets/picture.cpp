// A picture decoded as the image pack's check decodes it and as the window does, keeping the
// pixels: the two take the same verdict, and a whole picture has its pixels. Byte 0: where the
// bytes are split into the two pieces a pack entry gives (its masked start and the rest).
#include "fuzztargets.h"

#include "core/picturecheck.h"

#include <QImage>
#include <algorithm>

namespace {

// Small bounds keep each input fast; the checks and the window use the same code with larger ones.
constexpr PictureBounds kBounds{qint64{1} << 20, qint64{8} << 20, 20, qint64{100'000'000}};

}  // namespace

int FuzzPicture(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const auto* bytes = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<qsizetype>(size - 1);
  PictureBytes picture;
  picture.head = bytes;
  picture.headSize = std::min<qsizetype>(data[0], length);
  picture.tail = bytes + picture.headSize;
  picture.tailSize = length - picture.headSize;
  const PictureJudgement checked = DecodePicture(picture, kBounds, {});
  QImage image;
  const PictureJudgement shown = DecodePicture(picture, kBounds, {}, &image);
  FUZZ_CHECK(checked.verdict == shown.verdict);
  FUZZ_CHECK(checked.size == shown.size);
  FUZZ_CHECK(checked.work == shown.work);
  FUZZ_CHECK((shown.verdict == PictureVerdict::Whole) == !image.isNull());
  return 0;
}
