// How the docking panes' caption buttons and splitters look: caption buttons as rounded faces
// (hot, then pushed on top), the "About" button as a two-pixel question mark, splitters 6 pixels
// wide with a dotted grip. Installed on the main window as a style over the application's own.
#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QRect>

class QPainter;

class CDockingPanePaintManager : public QProxyStyle {
public:
  static constexpr int kSplitterWidth = 6;
  static constexpr int ID_ABOUT_BUTTON = 21449;
  static constexpr int ID_CLOSE_BUTTON = 61536;   // the close symbol
  static constexpr int ID_HIDE_BUTTON = 61537;    // the pin (auto-hide, or dock again)
  static constexpr int ID_MENU_BUTTON = 61538;    // the caption menu's arrow

  // The one instance for the process (a style must outlive every widget that uses it).
  static CDockingPanePaintManager* Instance();

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

  // The face of button `id` in `rect`, then its symbol at the rectangle's centre.
  static void DrawCaptionButtonFace(QPainter& p, int id, const QRect& rect, bool hot, bool pushed,
                                    const QColor& color, bool pinned = true);
  // The symbol of `id` centred at (cx, cy); `pinned` picks the pin's upright or lying form.
  static void DrawCaptionButtonGlyph(QPainter& p, int id, int cx, int cy, const QColor& color,
                                     bool pinned = true);
  static void DrawSplitterGrip(QPainter& p, const QRect& client, bool horizontal, const QPalette& palette);

  static const QColor kHotFill;
  static const QColor kPushedFill;
  static const QColor kOutline;

private:
  CDockingPanePaintManager() = default;
};
