#include "platform/imagememory.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sys/mman.h>
#include <utility>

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

QImage KeptImageMemory::Take(int w, int h, QImage::Format format) {
  if (w <= 0 || h <= 0)
    return QImage();
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  const qsizetype bytesPerLine = ((static_cast<qsizetype>(w) * depth + 31) / 32) * 4;
  const bool fits = m_pBlock && m_pBlock.use_count() == 1 && bytesPerLine <= m_pBlock->sizeInBytes() / h;
  if (!fits) {
    QImage block = NewClearImage(w, h, format);
    if (block.isNull())
      return QImage();
    m_pBlock = std::make_shared<QImage>(std::move(block));
  }
  auto* holder = new std::shared_ptr<QImage>(m_pBlock);
  // Read through the const view: the block is never shared, so nothing is copied either way.
  auto* bits = const_cast<uchar*>(std::as_const(*m_pBlock).constBits());
  QImage image(bits, w, h, bytesPerLine, format,
               [](void* info) { delete static_cast<std::shared_ptr<QImage>*>(info); }, holder);
  if (image.isNull())
    delete holder;  // refused: the image took no cleanup
  return image;
}

}  // namespace qxms
