/*
 * Turns a theme number, with the ribbon's colour set where it matters, into colours and a caption
 * style, and paints pane captions and strip tabs with them. The constructor looks both up once in
 * a table, or takes the colours from the application's palette for the native theme. The drawing
 * methods then only read that stored state and the tab settings, while the caller supplies the
 * rectangles, icon, title and active state. ApplyTo spreads the background colour over a widget
 * palette. CCustomTheme draws a different caption, reading the application's palette at every
 * paint.
 */
#include "app/docking/dockingtheme.h"
#include "ui/themes.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>

namespace {

// Several rows may share a number when their schemes differ. Order matters: the first row of a
// number is its fallback, and the first row of the table serves numbers that have none.
struct ThemeRow {
  int number;
  int scheme;  // the ribbon's colour set for the ribbon themes; 0 otherwise
  CaptionStyle style;
  // Filled by position, in the order given above the table. The values carry no alpha byte; QColor
  // built from a QRgb ignores alpha, so 0x666666 still paints as opaque grey.
  DockingPalette colours;
};

// back; caption, captionEnd, captionText; active, activeEnd, activeText; line; tab, tabText, tabOut
const ThemeRow kThemes[] = {
    {kDockDefault, 0, CaptionStyle::Gradient,
     {0xd4d0c8, 0x666666, 0x757575, 0xffffff, 0x0a246a, 0x3a6ea5, 0xffffff, 0x808080, 0xd4d0c8, 0x000000, 0xffffff}},
    {kDockFlat, 0, CaptionStyle::Flat,
     {0xeeede5, 0xdedcd2, 0xdedcd2, 0x202020, 0x3169c6, 0x3169c6, 0xffffff, 0xa7a6aa, 0xf7f6f1, 0x202020, 0xc1d2ee}},
    {kDockSoft, 0, CaptionStyle::Gradient,
     {0xc4daf9, 0xe3effe, 0xa6c3ee, 0x15428b, 0xffefc3, 0xffc774, 0x15428b, 0x7b9ebd, 0xe3effe, 0x15428b, 0xffd58b}},
    {kDockGrippered, 0, CaptionStyle::Grippered,
     {0xe4e2dc, 0xe4e2dc, 0xe4e2dc, 0x202020, 0xd8dde6, 0xd8dde6, 0x0a246a, 0x9d9a92, 0xeeece7, 0x202020, 0xffffff}},
    {kDockVisio, 0, CaptionStyle::Gradient,
     {0xe8eef7, 0xcfdcef, 0x9db7dd, 0x102a52, 0xfde3ac, 0xf4b05a, 0x102a52, 0x8aa4c8, 0xf0f4fa, 0x102a52, 0xfde3ac}},
    {kDockShortcutBar, 0, CaptionStyle::Gradient,
     {0xd0d0d4, 0x4a4a52, 0x2d2d30, 0xf1f1f1, 0x1879be, 0x0066b8, 0xffffff, 0x3f3f46, 0xe4e4e8, 0x2d2d30, 0xffffff}},
    {kDockOutline, 0, CaptionStyle::Gradient,
     {0xd6dff7, 0xffffff, 0xc6d3f7, 0x1e55b6, 0x3b73d1, 0x2456c0, 0xffffff, 0x9eb4e8, 0xf2f5fd, 0x1e55b6, 0xffffff}},
    {kDockStudio, 0, CaptionStyle::Gradient,
     {0xebe9dd, 0xf3f2ec, 0xd6d3c8, 0x202020, 0x3675c6, 0x627494, 0xffffff, 0xa5a297, 0xf7f6f1, 0x202020, 0xffffff}},
    // The ribbon themes follow the ribbon's colour set; theme 11 takes the same colours.
    {kDockRibbon, 2789, CaptionStyle::Gradient,
     {0xbfdbff, 0xe4ecf7, 0xc4d8f2, 0x15428b, 0xffe7a2, 0xffd26b, 0x15428b, 0x8db2e3, 0xdde9f8, 0x15428b, 0xffe7a2}},
    {kDockRibbon, 2790, CaptionStyle::Gradient,
     {0xc6c8cc, 0x6a6e74, 0x45484d, 0xffffff, 0xffe7a2, 0xffd26b, 0x202020, 0x55595e, 0xe6e7e9, 0x202020, 0xffe7a2}},
    {kDockRibbon, 2791, CaptionStyle::Gradient,
     {0xd5d9de, 0xf3f4f6, 0xd7dbe1, 0x3b4350, 0xffe7a2, 0xffd26b, 0x3b4350, 0xa7aeb8, 0xeceff3, 0x3b4350, 0xffe7a2}},
    {kDockRibbon, 2792, CaptionStyle::Gradient,
     {0xb5dbe0, 0xeef8f9, 0xc7e6ea, 0x1d5c68, 0xfff1c4, 0xffd98a, 0x1d5c68, 0x88bfc8, 0xe3f3f5, 0x1d5c68, 0xfff1c4}},
};

// A snapshot of the application's palette in the same field order as the table rows. Caption and
// active colours have equal start and end values, so they would look flat even under a gradient.
DockingPalette NativePalette() {
  const QPalette p = QApplication::palette();
  const auto c = [&p](QPalette::ColorRole role) { return p.color(role).rgb(); };
  DockingPalette n = {c(QPalette::Window),    c(QPalette::Midlight), c(QPalette::Midlight), c(QPalette::WindowText),
                       c(QPalette::Highlight), c(QPalette::Highlight), c(QPalette::HighlightedText), c(QPalette::Mid),
                       c(QPalette::Button),    c(QPalette::ButtonText), c(QPalette::Light)};
  // The desktop's highlight may be too light for its own text.
  n.active = n.activeEnd = themes::Readable(n.active, n.activeText);
  return n;
}

// Finds the row for a theme: 2791 with the ribbon gives the third ribbon row, while a scheme no
// ribbon row has gives the first one, 2789. Null means that no row has this number, so callers
// must check.
const ThemeRow* FindRow(int number, int scheme) {
  const int key = number == kDockDocument ? kDockRibbon : number;
  const ThemeRow* first = nullptr;
  for (const ThemeRow& row : kThemes) {
    if (row.number != key)
      continue;
    if (!first)
      first = &row;
    // Scheme 0 marks a row that fits whatever scheme was passed in.
    if (row.scheme == 0 || row.scheme == scheme)
      return &row;
  }
  return first;
}

// The soft blue set of the tabs (colour set 4).
constexpr QRgb kSoftTab = 0xe3effe, kSoftTabText = 0x15428b, kSoftTabOut = 0xffd58b, kSoftLine = 0x7b9ebd;

}  // namespace

DockingPalette CDockingTheme::PaletteOf(int number, int scheme) {
  if (number == kDockNative)
    return NativePalette();
  const ThemeRow* row = FindRow(number, scheme);
  return row ? row->colours : kThemes[0].colours;
}

// The style starts as Flat and stays so for a theme without a row, such as the native one. The
// document theme is handled before the lookup because FindRow would give it the ribbon's row and
// with it the Gradient style.
CDockingTheme::CDockingTheme(int number, int scheme)
    : m_nNumber(number), m_Palette(PaletteOf(number, scheme)), m_Style(CaptionStyle::Flat) {
  if (number == kDockDocument)
    m_Tabs.atTop = true;  // flat captions in the ribbon's colours, tabs over the panes
  else if (const ThemeRow* row = FindRow(number, scheme))
    m_Style = row->style;
}

QColor CDockingTheme::CaptionTextColor(bool active) const {
  return QColor(active ? m_Palette.activeText : m_Palette.captionText);
}

void CDockingTheme::DrawCaption(QPainter& p, const CaptionPaint& c) const {
  const QColor from(c.active ? m_Palette.active : m_Palette.caption);
  const QColor to(c.active ? m_Palette.activeEnd : m_Palette.captionEnd);
  if (m_Style == CaptionStyle::Gradient) {
    QLinearGradient fill(c.rect.topLeft(), c.rect.bottomLeft());
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.fillRect(c.rect, fill);
  } else {
    // Flat and gripped captions use the start colour alone; their end colour has no effect here.
    p.fillRect(c.rect, from);
  }
  p.setPen(QColor(m_Palette.line));
  p.drawLine(c.rect.bottomLeft(), c.rect.bottomRight());

  // The icon's place is worked out for left-to-right and then mirrored within the caption, so it
  // sits 4 pixels from the right edge in a right-to-left layout. The text rectangle is used as
  // passed in; only its alignment changes.
  const QRect icon = QStyle::visualRect(c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, c.rect,
                                        QRect(c.rect.left() + 4, c.rect.top() + (c.rect.height() - 16) / 2, 16, 16));
  p.drawPixmap(icon.topLeft(), c.icon);
  QFont font = c.font;
  // Set either way, so a bold font from the caller turns regular in the other themes. It must
  // precede the metrics, or the title would be cut to the wrong width.
  font.setBold(m_nNumber == kDockShortcutBar || m_nNumber == kDockOutline);
  p.setFont(font);
  const QFontMetrics metrics(font);
  const QString text = metrics.elidedText(c.title, Qt::ElideRight, std::max(0, c.textRect.width()));
  p.setPen(CaptionTextColor(c.active));
  p.drawText(c.textRect, Qt::AlignVCenter | (c.rightToLeft ? Qt::AlignRight : Qt::AlignLeft), text);

  if (m_Style == CaptionStyle::Grippered) {
    // Two grip lines in the room the title leaves.
    const int width = metrics.horizontalAdvance(text) + 6;
    QRect grip = c.textRect;
    if (c.rightToLeft)
      grip.setRight(grip.right() - width);
    else
      grip.setLeft(grip.left() + width);
    // With a text rectangle 100 wide, a title of 60 leaves 100 - 66 = 34 pixels and gets its grip;
    // a title of 90 leaves 4 and gets none.
    if (grip.width() > 8) {
      const int mid = c.rect.center().y();
      // Each grip line is a white row with a dark row below it: mid - 2 and mid - 1, then mid + 1
      // and mid + 2, leaving the middle row as a gap.
      for (int y : {mid - 2, mid + 1}) {
        p.setPen(QColor(Qt::white));
        p.drawLine(grip.left(), y, grip.right(), y);
        p.setPen(QColor(m_Palette.line));
        p.drawLine(grip.left(), y + 1, grip.right(), y + 1);
      }
    }
  }
}

// Colour set 4 replaces the theme's tab colours, while the panel setting picks the shape. The
// title is neither shortened nor given a font here, so the caller sets the font and makes the face
// long enough.
void CDockingTheme::DrawStripTab(QPainter& p, const QRect& face, const QPixmap& icon, const QString& title,
                                 bool out) const {
  const bool soft = m_Tabs.colourSet == 4;
  const QColor fill(out ? (soft ? kSoftTabOut : m_Palette.tabOut) : (soft ? kSoftTab : m_Palette.tab));
  const QColor line(soft ? kSoftLine : m_Palette.line);
  // A one-pixel outline reaches one pixel past the rectangle's width and height. A face of 100 by
  // 22 gives 99 by 17, whose outline covers 100 by 18 and leaves two rows free above and below.
  const QRect r = face.adjusted(0, 2, -1, -3);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, m_Tabs.panel == kTabsSheet || m_Tabs.panel == kTabsVisio);
  p.setPen(line);
  p.setBrush(fill);
  switch (m_Tabs.panel) {
  case kTabsSheet: {
    // A sheet tab: slanted sides.
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.left() + 6, r.bottom());
    path.lineTo(r.right() - 6, r.bottom());
    path.lineTo(r.right(), r.top());
    path.closeSubpath();
    p.drawPath(path);
    break;
  }
  case kTabsVisio:
    // The half-pixel inset puts the pen on pixel centres, which keeps the straight edges sharp
    // under antialiasing.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    break;
  case kTabsStateButtons:
    // A button face: light top-left, dark bottom-right.
    p.fillRect(r, fill);
    // A slid-out tab swaps the light and dark edges and so looks pressed in.
    p.setPen(out ? line.darker(130) : QColor(Qt::white));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(out ? QColor(Qt::white) : line.darker(130));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    break;
  default:
    p.drawRect(r);
    break;
  }
  // Drops the antialiasing and the brush before the icon and title are drawn.
  p.restore();
  int textLeft = 6;
  if (m_Tabs.icons) {
    p.drawPixmap(face.left() + 4, face.top() + (face.height() - 16) / 2, icon);
    // 4 pixels before the icon, 16 for it and 4 after it.
    textLeft = 24;
  }
  p.setPen(QColor(soft ? kSoftTabText : m_Palette.tabText));
  p.drawText(face.adjusted(textLeft, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
}

// The native theme replaces the whole palette. The others change only the background shades of the
// active and inactive groups, so text colours and the disabled group stay as the caller passed
// them.
void CDockingTheme::ApplyTo(QPalette& palette) const {
  if (m_nNumber == kDockNative) {
    palette = QApplication::palette();
    return;
  }
  const QColor back(m_Palette.back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, back);
    palette.setColor(group, QPalette::Button, back.lighter(106));
    // Brightness beyond the maximum is taken out of the saturation: from 0xd4d0c8 this comes out
    // white.
    palette.setColor(group, QPalette::Light, back.lighter(150));
    palette.setColor(group, QPalette::Midlight, back.lighter(115));
    palette.setColor(group, QPalette::Mid, back.darker(130));
    palette.setColor(group, QPalette::Dark, back.darker(160));
  }
}

// --- the program's own caption

QColor CCustomTheme::CaptionTextColor(bool) const { return QApplication::palette().color(QPalette::ButtonText); }

// Paints background, two frames and title, without the icon or a separate active look. The fill
// starts at fixed coordinates 0 and 2, so the rectangle is expected to begin at the painter's
// origin. With a height of 24 the fill covers rows 2 to 22 and the outer frame rows 0 to 23.
void CCustomTheme::DrawCaption(QPainter& p, const CaptionPaint& c) const {
  const QPalette system = QApplication::palette();
  const QRect& r = c.rect;
  // The caption's height leaves room for the frames: the outer one runs to r's bottom.
  const int captionHeight = r.height() - 3;
  QRect caption(QPoint(0, 2), QPoint(r.right(), captionHeight + 1));
  p.fillRect(caption, system.color(QPalette::Button));
  const auto frame3d = [&p](int x, int y, int cx, int cy, const QColor& colour) {
    p.fillRect(x, y, cx - 1, 1, colour);
    p.fillRect(x, y, 1, cy - 1, colour);
    p.fillRect(x + cx - 1, y, 1, cy, colour);
    p.fillRect(x, y + cy - 1, cx, 1, colour);
  };
  frame3d(1, r.top() + 1, r.width() - 1, caption.bottom() + 1, system.color(QPalette::Base));
  // Drawn after the light frame because both bottom edges fall on the same row, where the dark one
  // has to win. On the right the dark edge lies one pixel inside the light one.
  frame3d(0, r.top(), r.width() - 1, caption.bottom() + 2, system.color(QPalette::Dark));
  // Keeps the title clear of both frame columns at the right, with one pixel to spare.
  caption.setRight(caption.right() - 3);
  if (c.title.isEmpty())
    return;
  // The title runs up to the buttons, in one line, ended with an ellipsis when it is too long.
  QRect text(QPoint(caption.left() + kTextIndent, caption.top() + 1), caption.bottomRight());
  if (c.rightToLeft) {  // mirrored: the buttons sit at the left
    text.setLeft(std::max(caption.left(), c.textRect.left()));
    text.setRight(r.right() - kTextIndent);
  } else {
    // Whichever ends first limits the title: the frame or the room the caller left beside the
    // buttons.
    text.setRight(std::min(text.right(), c.textRect.right()));
  }
  p.setFont(c.font);
  p.setPen(CaptionTextColor(c.active));
  p.drawText(text, Qt::AlignVCenter | (c.rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
             QFontMetrics(c.font).elidedText(c.title, Qt::ElideRight, std::max(0, text.width())));
}
