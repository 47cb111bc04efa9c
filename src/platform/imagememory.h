// Large images whose pixel memory is mapped and filled in one call.
#pragma once

#include <QImage>

namespace qxms {

// A w x h image of the format with every byte zero (transparent for the ARGB formats). Past a
// few hundred kilobytes its pixels are mapped with their pages made present at once: a freshly
// loaded panel's first paint touches megabytes of new bitmaps, and where each first touch of a
// page costs a fault of its own (virtual machines above all) that costs about ten times what
// making them present in one call does. Null for an empty size or when no memory is left.
QImage NewClearImage(int w, int h, QImage::Format format);

}  // namespace qxms
