// Our own small pictures for the panes, drawn with QPainter so that tests render them
// without files: the item images of the video-over-IP trees, the lock-state images, the
// Properties toolbar's Read and Update buttons and the state tree's two cursors.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <vector>

namespace paneart {

constexpr int kItemImageCount = 40;
constexpr int kItemImageSize = 16;
constexpr int kStateImageCount = 16;  // 8 dots, then 8 padlocks
constexpr int kStateImageSize = 13;

// Image i of the item strip (0 a transmitter, 1 a receiver, the rest plain markers).
QImage ItemImage(int index);
// State image i: 0..7 dots of growing fill, 8..15 padlocks (8..11 open, 12..15 shut).
QImage StateImage(int index);
std::vector<QIcon> ItemImageList();
std::vector<QIcon> StateImageList();

QIcon ReadDeviceIcon();
QIcon UpdateDeviceIcon();

// Over a state image: `on` for items with a state, else the off cursor.
QCursor StateCursor(bool on);

}  // namespace paneart

namespace paneart {
// A toolbar button face: one character on a light square.
QIcon GlyphIcon(QChar glyph);
// A toolbar picture of ours (res/toolbar, drawn by scripts/toolbar_icons.py), by its name.
QIcon ToolbarIcon(const char* name);
// Starts reading these toolbar pictures on a thread of their own; ToolbarIcon takes each once.
void ReadToolbarPicturesAhead(std::vector<const char*> names);
}  // namespace paneart

namespace paneart {
constexpr int kPaneImageCount = 8;
// The docking panes' icons, 16 x 16, for panes 130 to 137 in that order.
QImage PaneImage(int index);
}  // namespace paneart

namespace paneart {
constexpr int kDevicesImageCount = 40;
// The Devices and IP System trees' images, one per item kind in kind order.
QImage DevicesImage(int kind);
std::vector<QIcon> DevicesImageList();
}  // namespace paneart

namespace paneart {
constexpr int kIPSystemImageCount = 7;
// The IP System tree's images by item kind: the configuration root, the switcher, the Inputs
// and Outputs groups, an input, an output and a video wall.
QImage IPSystemImage(int kind);
std::vector<QIcon> IPSystemImageList();
}  // namespace paneart
