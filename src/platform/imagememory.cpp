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
// Each whole 2 MB of pixels lies in a huge page (where the system gives them): one fault for it
// instead of 512, some twenty times cheaper than making as many small pages present. What is
// left past the last whole one takes small pages, so that no image holds memory it does not use.
constexpr size_t kHugePage = 2 * 1024 * 1024;
// The mapping's base and length sit in front of the pixels; the pixels stay 64-byte aligned.
constexpr size_t kHeader = 64;
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it and fault on touch
#endif

struct Mapping {
  void* base;
  size_t length;
};

void Unmap(void* pixels) {
  Mapping m{};
  __builtin_memcpy(&m, static_cast<uchar*>(pixels) - kHeader, sizeof m);
  munmap(m.base, m.length);
}

// Zeroed memory for `bytes` of pixels, with its pages present; null when none is left. Past a
// huge page the mapping has room to start the pixels on one, the header just before them.
uchar* MapPixels(size_t bytes) {
  const bool huge = bytes >= kHugePage;
  const size_t length = bytes + kHeader + (huge ? kHugePage : 0);
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (huge ? 0 : MAP_POPULATE),
                    -1, 0);
  if (base == MAP_FAILED)
    return nullptr;
  auto* pixels = static_cast<uchar*>(base) + kHeader;
  if (huge) {
    pixels = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(pixels) + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1));
    madvise(pixels, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    madvise(pixels, bytes, MADV_POPULATE_WRITE);
  }
  const Mapping m{base, length};
  __builtin_memcpy(pixels - kHeader, &m, sizeof m);
  return pixels;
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
    if (uchar* pixels = MapPixels(bytes)) {
      QImage image(pixels, w, h, bytesPerLine, format, Unmap, pixels);
      if (!image.isNull())
        return image;  // anonymous pages come zeroed
      Unmap(pixels);
    }
  }
  QImage image(w, h, format);
  if (!image.isNull())
    image.fill(0);
  return image;
}

bool KeptImageMemory::Keeps(int w, int h, QImage::Format format) const {
  if (!m_pBlock || w <= 0 || h <= 0)
    return false;
  const qsizetype bytesPerLine = ((static_cast<qsizetype>(w) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32) * 4;
  return bytesPerLine <= m_pBlock->sizeInBytes() / h;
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
