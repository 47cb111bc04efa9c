// Where the canvas puts the page: the zoom that fits the window, the display rectangle centred
// in the client area, the scroll ranges when the page is larger, the scale the page image is
// rendered at, and the name of the next snapshot file. Pure functions of their inputs.
#pragma once

#include <QString>
#include <functional>

// A rectangle by its edges, right and bottom exclusive.
struct CanvasRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const CanvasRect&) const = default;
};

// The page is always shown in landscape: a 1024 x 768 page inside a 2-pixel border.
constexpr CanvasRect kLandscapeFrame{0, 0, 1028, 772};
constexpr CanvasRect kLandscapePage{2, 2, 1026, 770};

// The zoom in percent at which the landscape frame fits the client area; at least 1.
int FitZoom(int clientWidth, int clientHeight);

struct CanvasLayout {
  int zoom = 100;
  float scale = 1.0f;        // zoom / 100; 1 for a snapshot
  CanvasRect client;         // the area composed (the landscape frame for a snapshot)
  CanvasRect display;        // where the page image lands in it
  int rangeX = 0, rangeY = 0;        // scroll ranges 0..range
  int scrollX = 0, scrollY = 0;      // scroll positions, within the ranges
  float renderScale = 1.0f;          // the page image's scale: never above 1
  int imageWidth = 0, imageHeight = 0;  // the page image's size
};

// Lays the page out in a client area of the given size at the given zoom (or fitted), keeping
// the scroll positions within the new ranges. A snapshot lays it out at 100 % on its own.
CanvasLayout LayOutCanvas(int clientWidth, int clientHeight, int zoom, bool fitToWindow,
                          bool snapshot, int scrollX, int scrollY);

// The scroll-bar actions, as the canvas answers them.
enum class ScrollCode { LineBack, LineForward, PageBack, PageForward, ToStart, ToEnd, Track, EndTrack };
// The scroll position after an action: a line moves one pixel, a page or an end jumps to the
// start or the range, a drag takes the thumb position.
int ScrollPositionAfter(ScrollCode code, int position, int range, int thumb);

// The first free of `folder` + the project name less its last 4 characters + "_00.png" ..
// "_99.png"; empty when all 100 exist.
QString NextSnapshotPath(const QString& folder, const QString& projectName,
                         const std::function<bool(const QString&)>& exists);
