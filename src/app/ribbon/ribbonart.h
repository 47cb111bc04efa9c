// Our own pictures for the ribbon's commands, drawn with QPainter: the scan and connect
// commands 492 to 496, Stop Communications 498, Exit 212 and 57665, Website 354, About 359
// and 57664, and the application button's image 500.
#pragma once

#include <QIcon>
#include <QImage>

namespace ribbonart {

// The picture of command `id` at size x size pixels; null for an id without one.
QImage CommandImage(int id, int size);
// Both sizes (16 and 32) of the picture in one icon; empty for an id without one.
QIcon CommandIcon(int id);

}  // namespace ribbonart
