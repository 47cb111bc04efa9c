// The looks of the docking panes: a theme is a palette (the pane area, captions inactive and
// active, tabs) with a caption style and the drawing of the tabs, docked and on the auto-hide
// strips. The manager owns the theme it is given; CCustomTheme draws a flat framed caption in
// the system's colours.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QRgb>
#include <QString>
#include <memory>

class QPainter;
class QPalette;

// Docking themes by number.
enum : int {
  kDockDefault = 0,
  kDockFlat = 1,
  kDockSoft = 2,
  kDockNative = 3,
  kDockGrippered = 4,
  kDockVisio = 5,
  kDockShortcutBar = 7,
  kDockOutline = 8,
  kDockStudio = 9,
  kDockRibbon = 10,
  kDockDocument = 11,
};

// Tab appearances of the docked and strip tabs.
enum : int { kTabsDefault = 0, kTabsStateButtons = 4, kTabsSheet = 7, kTabsVisio = 8 };

struct DockingPalette {
  QRgb back;                           // the pane area, splitters and view toolbars
  QRgb caption, captionEnd, captionText;
  QRgb active, activeEnd, activeText;  // the caption of the pane with the focus
  QRgb line;                           // caption and tab outlines
  QRgb tab, tabText, tabOut;           // strip tabs; tabOut for the slid-out pane's
};

enum class CaptionStyle { Flat, Gradient, Grippered };

// What a caption shows: the rectangle, the free room for icon and text, the title.
struct CaptionPaint {
  QRect rect;
  QRect textRect;
  QPixmap icon;
  QString title;
  QFont font;
  bool active = false;
  bool rightToLeft = false;
};

// Tab drawing: the appearance of docked tabs and of the strip ("panel") tabs, their colour
// set, whether they show the panes' icons, and where the docked tabs sit.
struct TabLook {
  int docked = kTabsDefault;
  int panel = kTabsDefault;
  int colourSet = 0;         // 4: the soft blue set
  bool icons = true;
  bool atTop = false;
  bool flatButtons = false;  // the further option of the Visio-like tabs
};

class CDockingTheme {
public:
  // The theme `number`; the ribbon themes take the ribbon's colour set `scheme`.
  explicit CDockingTheme(int number, int scheme = 0);
  virtual ~CDockingTheme() = default;

  int Number() const { return m_nNumber; }
  const DockingPalette& Palette() const { return m_Palette; }
  CaptionStyle Style() const { return m_Style; }
  TabLook m_Tabs;

  // The caption of a pane: fill, frame, icon and title.
  virtual void DrawCaption(QPainter& p, const CaptionPaint& c) const;
  // The colour of the caption's buttons.
  virtual QColor CaptionTextColor(bool active) const;
  // One tab of an auto-hide strip in `face` (drawn as a horizontal tab).
  void DrawStripTab(QPainter& p, const QRect& face, const QPixmap& icon, const QString& title, bool out) const;
  // The pane area's colours over `base` (the native theme keeps `base`).
  void ApplyTo(QPalette& palette) const;

  // The palette of theme `number` (and colour set `scheme` for the ribbon themes).
  static DockingPalette PaletteOf(int number, int scheme);

protected:
  int m_nNumber;
  DockingPalette m_Palette;
  CaptionStyle m_Style;
};

// The program's own caption: button-face fill framed by window-coloured and shadow edges.
class CCustomTheme : public CDockingTheme {
public:
  CCustomTheme() : CDockingTheme(kDockGrippered) {}
  void DrawCaption(QPainter& p, const CaptionPaint& c) const override;
  QColor CaptionTextColor(bool active) const override;
  static constexpr int kTextIndent = 4;
};
