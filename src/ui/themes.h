// The looks of the visual themes that belong to the controls: the ribbon's colours by
// command-bar theme and colour set, and the frames of the pane windows by border style.
#pragma once

#include "ui/ribbonbar.h"

class QFrame;

namespace themes {

// Command-bar themes by number.
enum : int { kBarsDefault = 0, kBarsFlat = 1, kBarsSoft = 2, kBarsNative = 3, kBarsStudio = 4, kBarsRibbon = 6 };
// The ribbon theme's colour sets, by the commands that pick them.
enum : int { kRibbonBlue = 2789, kRibbonBlack = 2790, kRibbonSilver = 2791, kRibbonAqua = 2792 };

// The ribbon's colours under command-bar theme `theme`; the ribbon theme takes colour set
// `scheme`. An unknown theme looks like the default one, an unknown set like silver. The
// native theme follows the application's palette.
RibbonPalette CommandBarPalette(int theme, int scheme);

// The contrast of two colours as the web's accessibility guidelines reckon it, 1 to 21; texts
// keep at least kMinContrast on their backgrounds.
constexpr double kMinContrast = 4.5;
double Contrast(QRgb a, QRgb b);
// `back` moved towards black or white, whichever parts it from `text`, until the two keep
// kMinContrast; unchanged when they already do. For colours that come from the desktop.
QRgb Readable(QRgb back, QRgb text);

// The three frame switches of a pane border style: 0 a plain line, 1 a static edge (one
// sunken pixel), 4 a client edge (two sunken pixels), any other style none.
struct PaneBorder {
  bool border = false, staticEdge = false, clientEdge = false;
  bool operator==(const PaneBorder&) const = default;
};
PaneBorder PaneBorderOf(int style);
void ApplyPaneBorder(QFrame& frame, const PaneBorder& border);
// The switches that `frame` shows.
PaneBorder PaneBorderShown(const QFrame& frame);

}  // namespace themes
