#include "platform/imagememory.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <utility>
#include <vector>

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
  // Every byte of the pixels is zero: memory made ahead and not handed out since.
  bool clear;
};

Mapping MappingOf(const uchar* pixels) {
  Mapping m{};
  __builtin_memcpy(&m, pixels - kHeader, sizeof m);
  return m;
}

void MarkClear(uchar* pixels, bool clear) {
  Mapping m = MappingOf(pixels);
  m.clear = clear;
  __builtin_memcpy(pixels - kHeader, &m, sizeof m);
}

// The bytes of pixels a mapping holds from its pixels' start.
size_t Capacity(const uchar* pixels) {
  const Mapping m = MappingOf(pixels);
  return static_cast<size_t>(static_cast<const uchar*>(m.base) + m.length - pixels);
}

// Pixel memory that large images let go, kept with its pages present for the next ones: the
// next panel's bitmaps and page take the memory the last one had, not new pages, whose first
// touch costs on a virtual machine one to several milliseconds a megabyte. Memory made ahead at
// an idle turn waits here too. Up to kSpareLimit (a large panel's page and bitmaps take about
// 12 MB); the oldest goes first.
constexpr size_t kSpareLimit = 16 * 1024 * 1024;

class SparePixels {
public:
  // A block serves an image that uses at least half of it.
  static bool Fits(size_t capacity, size_t bytes) { return capacity >= bytes && capacity / 2 <= bytes; }

  // Present memory for `bytes` of pixels, zeroed, that wastes at most as much again; null when
  // none is spare. Only memory an image had is cleared here: a block made ahead is zero already.
  uchar* Take(size_t bytes) {
    uchar* best = nullptr;
    {
      const std::lock_guard lock(m_Lock);
      size_t at = m_Blocks.size();
      for (size_t i = 0; i < m_Blocks.size(); ++i) {
        const size_t capacity = Capacity(m_Blocks[i]);
        if (Fits(capacity, bytes) && (!best || capacity < Capacity(best))) {
          best = m_Blocks[i];
          at = i;
        }
      }
      if (!best)
        return nullptr;
      m_nBytes -= Capacity(best);
      m_Blocks.erase(m_Blocks.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!MappingOf(best).clear)
      std::memset(best, 0, bytes);
    MarkClear(best, false);  // the image it serves draws into it
    return best;
  }
  // Kept while there is room (the oldest making room), else unmapped.
  void Give(uchar* pixels) {
    const size_t capacity = Capacity(pixels);
    std::vector<uchar*> gone;
    {
      const std::lock_guard lock(m_Lock);
      if (capacity > kSpareLimit) {
        gone.push_back(pixels);
      } else {
        while (m_nBytes + capacity > kSpareLimit && !m_Blocks.empty()) {
          m_nBytes -= Capacity(m_Blocks.front());
          gone.push_back(m_Blocks.front());
          m_Blocks.erase(m_Blocks.begin());
        }
        m_Blocks.push_back(pixels);
        m_nBytes += capacity;
      }
    }
    for (uchar* p : gone) {
      const Mapping m = MappingOf(p);
      munmap(m.base, m.length);
    }
  }
  // A spare block not in `taken` would serve `bytes` (the one Take would give): it joins them.
  bool Serves(size_t bytes, std::vector<const uchar*>& taken) {
    const std::lock_guard lock(m_Lock);
    const uchar* best = nullptr;
    for (const uchar* p : m_Blocks)
      if (Fits(Capacity(p), bytes) && (!best || Capacity(p) < Capacity(best)) &&
          std::find(taken.begin(), taken.end(), p) == taken.end())
        best = p;
    if (best)
      taken.push_back(best);
    return best != nullptr;
  }

private:
  std::mutex m_Lock;
  std::vector<uchar*> m_Blocks;
  size_t m_nBytes = 0;
};

// Never destroyed: an image may let its memory go as the program ends.
SparePixels& Spares() {
  static auto* spares = new SparePixels;
  return *spares;
}

// An image's memory: it holds what the image drew.
void GiveBack(void* pixels) {
  MarkClear(static_cast<uchar*>(pixels), false);
  Spares().Give(static_cast<uchar*>(pixels));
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
  const Mapping m{base, length, true};
  __builtin_memcpy(pixels - kHeader, &m, sizeof m);
  return pixels;
}

// The bytes of a w x h image of the format, its bytes per line in `line`; 0 when too large.
size_t ImageBytes(int w, int h, QImage::Format format, qsizetype& line) {
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  line = ((static_cast<qsizetype>(w) * depth + 31) / 32) * 4;
  const bool fits = line <= std::numeric_limits<int>::max() / 4 &&
                    line <= (std::numeric_limits<qsizetype>::max() - static_cast<qsizetype>(kHeader)) / h;
  return fits ? static_cast<size_t>(line) * static_cast<size_t>(h) : 0;
}

}  // namespace

QImage NewClearImage(int w, int h, QImage::Format format) {
  if (w <= 0 || h <= 0)
    return QImage();
  qsizetype bytesPerLine = 0;
  const size_t bytes = ImageBytes(w, h, format, bytesPerLine);
  if (bytes >= kMappedFrom) {
    uchar* pixels = Spares().Take(bytes);
    if (!pixels)
      pixels = MapPixels(bytes);  // anonymous pages come zeroed
    if (pixels) {
      QImage image(pixels, w, h, bytesPerLine, format, GiveBack, pixels);
      if (!image.isNull())
        return image;
      GiveBack(pixels);
    }
  }
  QImage image(w, h, format);
  if (!image.isNull())
    image.fill(0);
  return image;
}

bool MakePixelMemoryAhead(const std::vector<QSize>& sizes, QImage::Format format) {
  std::vector<const uchar*> served;
  for (const QSize& size : sizes) {
    if (size.width() <= 0 || size.height() <= 0)
      continue;
    qsizetype line = 0;
    const size_t bytes = ImageBytes(size.width(), size.height(), format, line);
    if (bytes < kMappedFrom || Spares().Serves(bytes, served))
      continue;
    uchar* pixels = MapPixels(bytes);
    if (!pixels)
      return false;  // no memory left: the images will say so when they are made
    Spares().Give(pixels);
    return true;
  }
  return false;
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
