/*
 * Works out where the landscape frame lies in a client area and at what size its image is
 * rendered, from the arguments alone and with no state kept. LayOutCanvas settles the zoom first,
 * through FitZoom when fitting, since the scale, the centred display, the scroll ranges and the
 * image size all derive from it. The scroll step and the snapshot name search stand apart from
 * that path.
 */
#include "project/canvaslayout.h"

#include <algorithm>
#include <cmath>

int FitZoom(int clientWidth, int clientHeight) {
  const double rx = static_cast<double>(clientWidth) / kLandscapeFrame.Width();
  const double ry = static_cast<double>(clientHeight) / kLandscapeFrame.Height();
  // The tighter side decides: a 514 x 772 client has ratios 0.5 and 1.0, so the width gives 50.
  const double zoom = ry > rx ? clientWidth * 100.0 / kLandscapeFrame.Width()
                              : clientHeight * 100.0 / kLandscapeFrame.Height();
  // A tiny window must not give zoom 0: every pointer conversion divides by the zoom.
  return std::max(1, static_cast<int>(std::trunc(zoom)));
}

CanvasLayout LayOutCanvas(int clientWidth, int clientHeight, int zoom, bool fitToWindow,
                          bool snapshot, int scrollX, int scrollY) {
  CanvasLayout out;
  out.client = {0, 0, std::max(0, clientWidth), std::max(0, clientHeight)};
  out.zoom = fitToWindow ? FitZoom(out.client.Width(), out.client.Height()) : std::max(1, zoom);
  out.scale = static_cast<float>(out.zoom) / 100.0f;
  if (snapshot) {
    // Set before the sizes below are read, so the display equals the frame; the ranges and scroll
    // positions stay 0.
    out.scale = 1.0f;
    out.client = kLandscapeFrame;
  }
  const int cw = out.client.Width();
  const int ch = out.client.Height();
  const int sw = static_cast<int>(kLandscapeFrame.Width() * out.scale);
  const int sh = static_cast<int>(kLandscapeFrame.Height() * out.scale);
  out.display = {out.client.left + (cw - sw) / 2, out.client.top + (ch - sh) / 2,
                 out.client.left + (cw + sw) / 2, out.client.top + (ch + sh) / 2};
  if (!snapshot) {
    out.rangeX = std::max(0, sw - cw);
    out.rangeY = std::max(0, sh - ch);
    out.scrollX = std::clamp(scrollX, 0, out.rangeX);
    out.scrollY = std::clamp(scrollY, 0, out.rangeY);
    // Centring already shifted the page by half the range: client 828, page 1028 gives left -100,
    // and scroll 0 adds 100, scroll 200 takes 100 off.
    const int dx = out.rangeX / 2 - out.scrollX;
    const int dy = out.rangeY / 2 - out.scrollY;
    out.display.left += dx;
    out.display.right += dx;
    out.display.top += dy;
    out.display.bottom += dy;
  }
  // Above 100 % the page renders at 100 % and is stretched.
  out.renderScale = out.scale >= 1.0f ? 1.0f : out.scale;
  out.imageWidth = static_cast<int>(kLandscapeFrame.Width() * out.renderScale);
  out.imageHeight = static_cast<int>(kLandscapeFrame.Height() * out.renderScale);
  return out;
}

int ScrollPositionAfter(ScrollCode code, int position, int range, int thumb) {
  switch (code) {
    case ScrollCode::LineBack: return std::max(0, position - 1);
    case ScrollCode::LineForward: return std::min(range, position + 1);
    case ScrollCode::PageBack:
    case ScrollCode::ToStart: return 0;
    case ScrollCode::PageForward:
    case ScrollCode::ToEnd: return range;
    case ScrollCode::Track: return thumb;
    case ScrollCode::EndTrack: return position;
  }
  return position;
}

QString NextSnapshotPath(const QString& folder, const QString& projectName,
                         const std::function<bool(const QString&)>& exists) {
  // The folder must bring its own separator. Without the 0 bound, a name under 4 characters would
  // pass a negative count, for which left() returns the whole name.
  const QString stem = folder + projectName.left(std::max<qsizetype>(0, projectName.size() - 4));
  for (int i = 0; i <= 99; ++i) {
    const QString path = stem + QString::asprintf("_%02d.png", i);
    if (!exists(path))
      return path;
  }
  return {};
}
