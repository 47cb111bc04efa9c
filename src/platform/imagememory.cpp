#include "platform/imagememory.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sys/mman.h>

namespace qxms {

namespace {

// Below this the heap's own reuse serves better than a mapping of its own.
constexpr size_t kMappedFrom = 256 * 1024;
// The mapping's length sits in front of the pixels; the pixels stay 64-byte aligned.
constexpr size_t kHeader = 64;

void Unmap(void* base) {
  size_t length = 0;
  __builtin_memcpy(&length, base, sizeof length);
  munmap(base, length);
}

}  // namespace

QImage NewClearImage(int w, int h, QImage::Format format) {
  if (w <= 0 || h <= 0)
    return QImage();
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  const qsizetype bytesPerLine = ((static_cast<qsizetype>(w) * depth + 31) / 32) * 4;
  const bool fits = bytesPerLine <= std::numeric_limits<int>::max() / 4 &&
                    bytesPerLine <= (std::numeric_limits<qsizetype>::max() - static_cast<qsizetype>(kHeader)) / h;
  const size_t bytes = fits ? static_cast<size_t>(bytesPerLine) * static_cast<size_t>(h) : 0;
  if (bytes >= kMappedFrom) {
    const size_t length = bytes + kHeader;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base != MAP_FAILED) {
      __builtin_memcpy(base, &length, sizeof length);
      QImage image(static_cast<uchar*>(base) + kHeader, w, h, bytesPerLine, format, Unmap, base);
      if (!image.isNull())
        return image;  // anonymous pages come zeroed
      munmap(base, length);
    }
  }
  QImage image(w, h, format);
  if (!image.isNull())
    image.fill(0);
  return image;
}

}  // namespace qxms
