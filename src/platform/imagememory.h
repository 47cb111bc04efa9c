// Large images whose pixel memory is mapped and filled in one call.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <vector>

namespace qxms {

// A w x h image of the format with every byte zero (transparent for the ARGB formats). Past a
// few hundred kilobytes its pixels are mapped with their pages made present at once, each whole
// 2 MB of them in a huge page: a freshly loaded panel's first paint touches megabytes of new
// bitmaps, and where each first touch of a page costs a fault of its own (virtual machines above
// all) that costs about ten times what making them present in one call does, and that about
// twenty times what a huge page costs. Null for an empty size or when no memory is left.
// The memory of such an image, once it goes, is kept present for the next (16 MB at most): a
// newly shown panel takes what the panel before it let go. How much a fresh page costs varies
// with the host: a fresh huge page cost 5 ms here on a day small pages cost 1 ms a 3 MB image,
// so the turns that show a panel take memory made before where they can.
QImage NewClearImage(int w, int h, QImage::Format format);

// Makes present ahead, at a turn with nothing else to do, the memory of one image of `sizes`
// that the memory kept would not serve yet: the first panel's page and bitmaps then take it
// instead of new pages. True when one was made (call again on a later turn for the rest).
bool MakePixelMemoryAhead(const std::vector<QSize>& sizes, QImage::Format format);

// Pixel memory kept for an image drawn again at other sizes (a page at each zoom): a size that
// fits the memory it has takes no new pages, whose first touch costs what NewClearImage says.
class KeptImageMemory {
public:
  // A w x h image of the format over the kept memory when that is large enough and no image it
  // gave is still held; else over new memory (clear), kept from then on. Kept memory holds what
  // the last image left in it: the caller draws every pixel. Null for an empty size or when no
  // memory is left.
  QImage Take(int w, int h, QImage::Format format);
  // Memory for a w x h image of the format is kept (an image over it may still be held).
  bool Keeps(int w, int h, QImage::Format format) const;
  // The memory goes once no image over it is held.
  void Release() { m_pBlock.reset(); }
  bool Holds() const { return m_pBlock != nullptr; }

private:
  std::shared_ptr<QImage> m_pBlock;  // owns the memory; each image given holds it too
};

}  // namespace qxms
