/*
 * Supplies the colours of the command bars and the frames of the panes. CommandBarPalette takes
 * fixed colours from a table, or for the native theme builds them from the application's palette
 * and passes the selection and application button backgrounds through Readable. Readable relies on
 * Contrast, which compares two luminances. ApplyPaneBorder and PaneBorderShown are a pair: one
 * writes the frame's shape and shadow, the other recognises the switches by them, so a change to
 * one needs the same change in the other.
 */
#include "ui/themes.h"

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace themes {

namespace {

// One look in the table. The default theme must stay the first row, since CommandBarPalette falls
// back to it by position; colours are filled by position too, in the order listed below.
struct BarRow {
  int theme;
  int scheme;  // for the ribbon theme; 0 otherwise
  RibbonPalette colours;
};

// row, rowLine, rowText; pageTop, pageBottom, pageLine; groupTop, groupBottom, groupLine;
// caption, captionLine, captionText; text, disabled; hot, hotLine, pushed, pushedLine;
// appTop, appBottom, appLine, appText
const BarRow kBars[] = {
    // Default: the classic grey face with raised and pressed bevels.
    {kBarsDefault, 0,
     {0xd4d0c8, 0x808080, 0x000000, 0xe0ddd6, 0xd4d0c8, 0x808080, 0xe6e3dd, 0xd4d0c8, 0xa09d96, 0xc4c0b8, 0xa09d96,
      0x000000, 0x000000, 0x808080, 0xeceae5, 0x808080, 0xc4c0b8, 0x404040, 0x3a6ea5, 0x0a246a, 0x0a246a,
      0xffffff}},
    // Flat: light warm grey with a blue selection.
    {kBarsFlat, 0,
     {0xf0efe9, 0xa7a6aa, 0x202020, 0xfcfcf9, 0xf0eee6, 0xa7a6aa, 0xffffff, 0xf5f4ef, 0xc5c2b8, 0xe6e4dc, 0xc5c2b8,
      0x333333, 0x202020, 0x9c9a94, 0xc1d2ee, 0x316ac5, 0x98b5e2, 0x316ac5, 0x4374c4, 0x316ac5, 0x1c4a94,
      0xffffff}},
    // Soft: blue gradients with an orange selection.
    {kBarsSoft, 0,
     {0xc4daf9, 0x7b9ebd, 0x15428b, 0xf1f6fe, 0xc9ddfa, 0x7b9ebd, 0xf7fbff, 0xd6e6fc, 0x8fb0dc, 0xa9c6ef, 0x8fb0dc,
      0x15428b, 0x0d2a5c, 0x8098bb, 0xffefc3, 0xe3a21a, 0xfed495, 0xc58a16, 0x3a6fc7, 0x1e4b9a, 0x002d96,
      0xffffff}},
    // Studio: beige greys with a blue selection.
    {kBarsStudio, 0,
     {0xe9e7dc, 0xa5a297, 0x2a2a2a, 0xfbfaf6, 0xe6e3d9, 0xa5a297, 0xffffff, 0xeeece4, 0xb9b6ab, 0xdcd9ce, 0xb9b6ab,
      0x444444, 0x2a2a2a, 0x9d9a8f, 0xc1d2ee, 0x316ac5, 0x98b5e2, 0x316ac5, 0x5e759c, 0x3f5d8f, 0x2f466c,
      0xffffff}},
    {kBarsRibbon, kRibbonBlue,
     {0xbfdbff, 0x8db2e3, 0x15428b, 0xeaf2fc, 0xc7dbf4, 0x8db2e3, 0xf4f8fd, 0xd6e5f7, 0x9ebfe5, 0xc2d9f1, 0xa9c6ea,
      0x15428b, 0x15428b, 0x8da3c0, 0xffe7a2, 0xffbd69, 0xffc46e, 0xe3a21a, 0x4176ba, 0x1b57a8, 0x19417a,
      0xffffff}},
    {kBarsRibbon, kRibbonBlack,
     {0x535353, 0x3b3b3b, 0xffffff, 0xf1f2f4, 0xc9ccd1, 0x8f939a, 0xfafafa, 0xdfe1e4, 0xa5a9af, 0x6a6e74, 0x55595e,
      0xffffff, 0x222222, 0x8b8e93, 0xffe7a2, 0xffbd69, 0xffc46e, 0xe3a21a, 0x6c6f74, 0x3c3e42, 0x2a2b2e,
      0xffffff}},
    {kBarsRibbon, kRibbonSilver, CRibbonBar::kSilver},
    {kBarsRibbon, kRibbonAqua,
     {0xc7e6ea, 0x88bfc8, 0x1d5c68, 0xf0fafb, 0xcfe9ec, 0x8fc3cb, 0xf8fdfd, 0xddf0f2, 0x9ccbd2, 0xb4dde2, 0x97c9d0,
      0x1d5c68, 0x174c56, 0x8aa9ae, 0xfff1c4, 0xe0b860, 0xffd98a, 0xc2913c, 0x317f8b, 0x1d7786, 0x15606c,
      0xffffff}},
};

// Builds the palette from the desktop's colours at each call, so a caller must ask again after the
// application's palette changes. The values follow the order listed above kBars.
RibbonPalette NativePalette() {
  const QPalette p = QApplication::palette();
  const auto c = [&p](QPalette::ColorRole role) { return p.color(role).rgb(); };
  const QColor highlight = p.color(QPalette::Highlight);
  RibbonPalette n = {c(QPalette::Window),    c(QPalette::Mid),        c(QPalette::WindowText),  c(QPalette::Light),
          c(QPalette::Window),    c(QPalette::Mid),        c(QPalette::Base),        c(QPalette::Button),
          c(QPalette::Mid),       c(QPalette::Midlight),   c(QPalette::Mid),         c(QPalette::ButtonText),
          c(QPalette::ButtonText), p.color(QPalette::Disabled, QPalette::ButtonText).rgb(),
          highlight.lighter(185).rgb(), highlight.rgb(),   highlight.lighter(150).rgb(), highlight.darker(120).rgb(),
          highlight.rgb(),        highlight.darker(125).rgb(), highlight.darker(150).rgb(),
          c(QPalette::HighlightedText)};
  // The desktop's highlight may be too light for its own text.
  for (QRgb* back : {&n.hot, &n.pushed})
    *back = Readable(*back, n.text);
  for (QRgb* back : {&n.appTop, &n.appBottom})
    *back = Readable(*back, n.appText);
  return n;
}

// Relative luminance, from 0 for black to 1 for white. Each part is turned from its stored sRGB
// value into linear light before weighting; the weights add up to 1.
double Luminance(QRgb c) {
  const auto part = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * part(qRed(c)) + 0.7152 * part(qGreen(c)) + 0.0722 * part(qBlue(c));
}

}  // namespace

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives 1.05 / 0.05 = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb Readable(QRgb back, QRgb text) {
  // Around luminance 0.18 black and white part equally well from the text: 0.23 / 0.05 = 4.6
  // against 1.05 / 0.23, about 4.57. The chosen end therefore exceeds kMinContrast for any text,
  // and the loop gets there by step 20 at the latest.
  const QColor toward = Luminance(text) > 0.18 ? Qt::black : Qt::white;
  QColor c(back);
  // Each step mixes 5 % more of the target into the original colour, not into the last result, so
  // rounding does not add up. White behind white text moves towards black: step 10 gives a
  // contrast of about 3.95, step 11 about 4.74, and there it stops.
  for (int step = 1; step <= 20 && Contrast(c.rgb(), text) < kMinContrast; ++step) {
    const double k = step / 20.0;
    const QColor from(back);
    c = QColor::fromRgbF(static_cast<float>(from.redF() + (toward.redF() - from.redF()) * k),
                         static_cast<float>(from.greenF() + (toward.greenF() - from.greenF()) * k),
                         static_cast<float>(from.blueF() + (toward.blueF() - from.blueF()) * k));
  }
  return c.rgb();
}

RibbonPalette CommandBarPalette(int theme, int scheme) {
  // The native theme has no row in the table; without this test it would get the default colours.
  if (theme == kBarsNative)
    return NativePalette();
  // Handled apart from the other themes so that an unknown colour set ends at silver instead of
  // the default theme. For the others the scheme is ignored.
  if (theme == kBarsRibbon) {
    for (const BarRow& row : kBars)
      if (row.theme == kBarsRibbon && row.scheme == scheme)
        return row.colours;
    return CRibbonBar::kSilver;
  }
  for (const BarRow& row : kBars)
    if (row.theme == theme)
      return row.colours;
  // Reached by numbers without a row, such as 5.
  return kBars[0].colours;
}

// The values are in the order border, staticEdge, clientEdge: style 4 gives false, false, true,
// and style 2 gives three times false.
PaneBorder PaneBorderOf(int style) { return {style == 0, style == 1, style == 4}; }

void ApplyPaneBorder(QFrame& frame, const PaneBorder& b) {
  // The deepest edge shows; one style sets at most one switch.
  if (b.clientEdge) {
    frame.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    frame.setLineWidth(2);
  } else if (b.staticEdge) {
    frame.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame.setLineWidth(1);
  } else if (b.border) {
    frame.setFrameStyle(QFrame::Box | QFrame::Plain);
    frame.setLineWidth(1);
  } else {
    // NoFrame also clears a frame set earlier, so a pane can go back to having none.
    frame.setFrameStyle(QFrame::NoFrame);
  }
}

// Looks at shape and shadow together and leaves the line width out; a frame with another pairing
// reports no switch.
PaneBorder PaneBorderShown(const QFrame& frame) {
  const int shape = frame.frameShape(), shadow = frame.frameShadow();
  return {shape == QFrame::Box && shadow == QFrame::Plain, shape == QFrame::Panel && shadow == QFrame::Sunken,
          shape == QFrame::WinPanel && shadow == QFrame::Sunken};
}

}  // namespace themes
