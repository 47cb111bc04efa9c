/*
 * Draws and runs the pickers for colours, fonts, styles, table sizes and undo steps. A gallery
 * owns its items in order; GetItemRect works out each place from that order, and both Paint and
 * HitTest rely on it, so drawing and mouse agree. The mouse moves the selection through
 * SetSelectedItem and its OnSelectionChanged hook, and table and undo items read it back from the
 * gallery when they draw. The selection is an index, while the check mark goes by item id. The
 * fill functions at the end load a gallery with colours or font faces.
 */
#include "ui/galleryitems.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

// A rectangle from its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Red sits in the lowest byte: 0x00C0FF is red 255, green 192, blue 0. Bits above the lowest 24
// are ignored.
QColor FromColorRef(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

unsigned ToColorRef(const QColor& c) {
  return static_cast<unsigned>(c.red()) | (static_cast<unsigned>(c.green()) << 8) |
         (static_cast<unsigned>(c.blue()) << 16);
}

// A one-pixel frame just inside the rectangle.
void Frame(QPainter& p, const QRect& r, const QColor& colour) {
  // Callers shrink a rectangle step by step and may arrive at an empty one, which could still get
  // a line outside itself.
  if (r.width() <= 0 || r.height() <= 0)
    return;
  p.fillRect(r.left(), r.top(), r.width(), 1, colour);
  p.fillRect(r.left(), r.bottom(), r.width(), 1, colour);
  p.fillRect(r.left(), r.top(), 1, r.height(), colour);
  p.fillRect(r.right(), r.top(), 1, r.height(), colour);
}

const QColor kSelectedBorder(242, 148, 54);
const QColor kCheckedBorder(239, 72, 16);
const QColor kInnerBorder(255, 226, 148);
const QColor kStandardColour5(255, 255, 255);  // the window colour

// The tint table: six rows of ten percentages, by column.
constexpr int kTints[6][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-5, 50, -10, 80, 80, 80, 80, 80, 80, 80},
    {-15, 35, -25, 60, 60, 60, 60, 60, 60, 60},
    {-25, 25, -50, 40, 40, 40, 40, 40, 40, 40},
    {-35, 15, -75, -25, -25, -25, -25, -25, -25, -25},
    {-50, 5, -90, -50, -50, -50, -50, -50, -50, -50},
};

// The swatches of a theme-colours entry, by column: "Text 2", "Background 2", then the accents.
constexpr int kSwatchColumns[8] = {3, 2, 4, 5, 6, 7, 8, 9};

// The hovered cell of a table picker: row and column from 1, both 0 while none.
struct HoveredCell {
  int row = 0, column = 0, columns = 0;
};

// Turns the selected index into a table cell. Index 0 lies outside the grid, so cells count from
// 1: with 5 columns, index 7 is row 2, column 2. This agrees with GetItemRect only while the cells
// use the gallery's item size and the first one starts a fresh line.
HoveredCell Hovered(const CControlGallery* gallery) {
  HoveredCell h;
  const int width = gallery->GetItemSize().width();
  h.columns = width > 0 ? gallery->GetItemsRect().width() / width : 0;
  const int s = gallery->GetSelectedItem();
  if (s > 0 && h.columns > 0) {
    h.column = (s - 1) % h.columns + 1;
    h.row = (s - 1) / h.columns + 1;
  }
  return h;
}

}  // namespace

// kTints and kSwatchColumns address this table by position, so its order can change only together
// with theirs.
const ThemeColour kThemeColours[10] = {
    {"Background 1", "White", 255, 255, 255}, {"Text 1", "Black", 0, 0, 0},
    {"Background 2", "Tan", 238, 236, 225},   {"Text 2", "Dark Blue", 31, 73, 125},
    {"Accent 1", "Blue", 79, 129, 189},       {"Accent 2", "Red", 192, 80, 77},
    {"Accent 3", "Olive Green", 155, 187, 89}, {"Accent 4", "Purple", 128, 100, 162},
    {"Accent 5", "Aqua", 75, 172, 198},       {"Accent 6", "Orange", 247, 150, 70},
};

namespace galleryfonts {

// The position in the table is the theme id that CGalleryItemThemeFonts carries in m_nId.
const ThemeFonts kThemeFonts[kThemeCount] = {
    {"Serif", "Sans Serif"}, {"Sans Serif", "Serif"},           {"Sans Serif", "Sans Serif"},
    {"Serif", "Serif"},      {"Sans Serif", "Sans Serif"},      {"Serif", "Serif"},
    {"Sans Serif", "Sans Serif"}, {"Sans Serif", "Serif"},
};

const char* const kPreferredFaces[2] = {"Sans Serif", "Serif"};

// The tables hold generic names; QFontInfo reports the family the system really picks for one,
// which is the name to show and to look up among the installed families.
QString ResolveFamily(const char* family) { return QFontInfo(QFont(QString::fromLatin1(family))).family(); }

}  // namespace galleryfonts

// --- the framework's look

namespace galleryart {

// A disabled item gets no background, even when checked. The order of the tests ranks the looks:
// pressed, or selected and checked together, wins over selected alone, and that over checked
// alone.
void DrawItemBackground(QPainter& p, const QRect& rect, bool enabled, bool selected, bool pressed, bool checked) {
  if (!enabled)
    return;
  if (pressed || (selected && checked)) {
    p.fillRect(rect, QColor(251, 140, 60));
    Frame(p, rect, QColor(142, 129, 101));
  } else if (selected) {
    p.fillRect(rect, QColor(255, 231, 162));
    Frame(p, rect, QColor(255, 189, 105));
  } else if (checked) {
    p.fillRect(rect, QColor(255, 213, 140));
    Frame(p, rect, QColor(255, 171, 63));
  }
}

QColor TextColour(bool enabled) { return enabled ? QColor(0, 0, 0) : QColor(141, 141, 141); }

void DrawCheckMark(QPainter& p, const QRect& rect) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0), 1.6));
  const QPointF c = QRectF(rect).center();
  // Around a centre of 10,10 the stroke runs from 6,10 down to 9,13 and up to 14,7, since y grows
  // downwards.
  p.drawPolyline(QPolygonF({c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)}));
  p.restore();
}

void DrawItemText(QPainter& p, const QRect& rect, const QString& text, int flags) {
  if (rect.width() <= 0)
    return;
  // The width is measured with the painter's current font, so the font has to be set before the
  // call.
  const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
  p.drawText(rect, Qt::AlignVCenter | Qt::TextSingleLine | flags, shown);
}

}  // namespace galleryart

// --- items

void CGalleryItem::DrawItem(QPainter& p, CControlGallery*, const QRect& rect, bool enabled, bool selected,
                            bool pressed, bool checked) {
  // A label is a heading band and ignores the selected, pressed and checked states.
  if (m_bLabel) {
    p.fillRect(rect, QColor(221, 231, 238));
    p.fillRect(rect.left(), rect.bottom(), rect.width(), 1, QColor(197, 197, 197));
    QFont bold = p.font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    p.setPen(galleryart::TextColour(enabled));
    galleryart::DrawItemText(p, rect.adjusted(galleryart::kTextGap, 0, 0, 0), m_strCaption);
    p.restore();
    return;
  }
  galleryart::DrawItemBackground(p, rect, enabled, selected, pressed, checked);
  p.setPen(galleryart::TextColour(enabled));
  galleryart::DrawItemText(p, rect.adjusted(galleryart::kTextGap, 0, -2, 0), m_strCaption);
}

void CGalleryItemStyleSet::DrawItem(QPainter& p, CControlGallery*, const QRect& rect, bool enabled, bool selected,
                                    bool pressed, bool checked) {
  const int w = galleryart::kColumnWidth;
  // The strip behind the check column goes down first, so that the background of a selected or
  // checked row can cover it.
  p.fillRect(QRect(rect.left() - 1, rect.top(), w, rect.height()), QColor(233, 238, 238));
  galleryart::DrawItemBackground(p, rect, enabled, selected, pressed, checked);
  if (checked && enabled) {
    const QRect box = Edges(rect.left() + 1, rect.top() + 1, rect.left() + w - 3, rect.bottom());
    galleryart::DrawItemBackground(p, box, true, false, false, true);
    galleryart::DrawCheckMark(p, box);
  }
  p.setPen(galleryart::TextColour(enabled));
  galleryart::DrawItemText(p, Edges(rect.left() + galleryart::kTextGap + w - 1, rect.top(), rect.right() + 1,
                                    rect.bottom() + 1),
                           m_strCaption);
}

CGalleryItemThemeColors::CGalleryItemThemeColors(int theme, const QString& caption) : CGalleryItem(theme, caption) {
  m_strToolTip = caption;
}

void CGalleryItemThemeColors::DrawItem(QPainter& p, CControlGallery*, const QRect& rect, bool enabled,
                                       bool selected, bool pressed, bool checked) {
  // The checked state shows as a box round the swatches, so the row itself is drawn as unchecked.
  galleryart::DrawItemBackground(p, rect, enabled, selected, pressed, false);
  const int left = rect.left(), top = rect.top(), bottom = rect.bottom() + 1;
  const QRect r = Edges(left + 2, top + 2, left + 110, bottom - 2);
  if (checked && enabled)
    galleryart::DrawItemBackground(p, r, true, false, false, true);
  QRect swatch = r.adjusted(2, 2, -2, -2);
  // In a row 20 pixels high the swatches are 12 wide and start 13 apart, so the eight take 103 of
  // the 104 pixels inside the box. A higher row needs a wider box and a caption further right.
  swatch.setWidth(swatch.height());
  for (int column : kSwatchColumns) {
    const ThemeColour& c = kThemeColours[column];
    p.fillRect(swatch, QColor(c.r, c.g, c.b));
    Frame(p, swatch, QColor(134, 134, 134));
    swatch.moveLeft(swatch.right() + 2);
  }
  p.setPen(galleryart::TextColour(enabled));
  galleryart::DrawItemText(p, Edges(left + 120, top, rect.right() + 1, bottom), m_strCaption);
}

CGalleryItemThemeFonts::CGalleryItemThemeFonts(int theme, const QString& caption) : CGalleryItem(theme, caption) {
  m_strToolTip = caption;
}

void CGalleryItemThemeFonts::DrawItem(QPainter& p, CControlGallery*, const QRect& rect, bool enabled, bool selected,
                                      bool pressed, bool checked) {
  galleryart::DrawItemBackground(p, rect, enabled, selected, pressed, checked);
  const int left = rect.left(), top = rect.top(), right = rect.right() + 1, bottom = rect.bottom() + 1;
  QRect b = Edges(left + 6, top + 6, left + 49, bottom - 6);
  for (const QColor& frame : {QColor(97, 108, 129), QColor(255, 255, 255), QColor(195, 200, 213)}) {
    Frame(p, b, frame);
    b.adjust(1, 1, -1, -1);
  }
  p.fillRect(b, QColor(243, 243, 244));
  // An id outside the table shows theme 0 instead of reading past its end.
  const int theme = m_nId >= 0 && m_nId < galleryfonts::kThemeCount ? m_nId : 0;
  QFont heading(QString::fromLatin1(galleryfonts::kThemeFonts[theme].heading));
  heading.setPointSize(13);
  QFont body(QString::fromLatin1(galleryfonts::kThemeFonts[theme].body));
  body.setPointSize(12);
  p.save();
  p.setPen(QColor(0, 0, 0));
  const int bottomOnly = Qt::AlignBottom | Qt::TextSingleLine;
  p.setFont(heading);
  // Both letters are aligned to one bottom line, five pixels above the bottom of the box, with the
  // heading font on the left and the body font beside it.
  p.drawText(Edges(b.left() + 5, b.top(), b.right() + 1, b.bottom() + 1 - 5), bottomOnly, QStringLiteral("A"));
  p.drawText(Edges(left + 70, top + 17, right, bottom), Qt::AlignTop | Qt::TextSingleLine,
             galleryfonts::ResolveFamily(galleryfonts::kThemeFonts[theme].heading));
  p.setFont(body);
  p.drawText(Edges(b.left() + 20, b.top(), b.right() + 1, b.bottom() + 1 - 5), bottomOnly, QStringLiteral("a"));
  p.drawText(Edges(left + 70, top + 37, right, bottom), Qt::AlignTop | Qt::TextSingleLine,
             galleryfonts::ResolveFamily(galleryfonts::kThemeFonts[theme].body));
  p.restore();
}

void CGalleryItemTable::DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool, bool, bool, bool) {
  const HoveredCell h = Hovered(gallery);
  bool lit = false;
  if (h.columns > 0 && m_nIndex > 0) {
    const int column = (m_nIndex - 1) % h.columns + 1;
    const int row = (m_nIndex - 1) / h.columns + 1;
    // Lights the block from the first cell to the hovered one: with 5 columns and index 7 hovered,
    // indexes 1, 2, 6 and 7 light up. With nothing hovered h.row is 0 and no cell qualifies.
    lit = h.row >= row && h.column >= column;
  }
  QRect r = rect.adjusted(0, 0, -1, -1);
  if (lit) {
    Frame(p, r, kCheckedBorder);
    r.adjust(1, 1, -1, -1);
    Frame(p, r, kInnerBorder);
  } else {
    // The single frame sits one pixel further in than the lit one, so the white area keeps its
    // size and place when the cell lights up.
    r.adjust(1, 1, -1, -1);
    Frame(p, r, QColor(0, 0, 0));
  }
  r.adjust(1, 1, -1, -1);
  p.fillRect(r, kStandardColour5);
}

// The caption is rewritten at each paint, rows first: index 11 with 5 columns reads "3x1 Table".
void CGalleryItemTableLabel::DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled,
                                      bool selected, bool pressed, bool checked) {
  const HoveredCell h = Hovered(gallery);
  // Without columns no cell can be hovered: the picker asks to insert.
  m_strCaption = gallery->GetSelectedItem() >= 1 && h.columns > 0
                     ? QString::asprintf("%ix%i Table", h.row, h.column)
                     : QStringLiteral("Insert Table");
  CGalleryItem::DrawItem(p, gallery, rect, enabled, selected, pressed, checked);
}

CGalleryItemFontColor::CGalleryItemFontColor(unsigned colorRef, const QString& stringTableText) {
  // The packed colour doubles as the id, so SetCheckedItem called with a colour marks the swatch
  // that has it.
  m_nId = static_cast<int>(colorRef);
  m_strToolTip = stringTableText;
}

CGalleryItemFontColor::CGalleryItemFontColor(unsigned colorRef, const QString& name, bool topGap, bool bottomGap)
    : m_bTopMargin(topGap), m_bBottomMargin(bottomGap) {
  m_nId = static_cast<int>(colorRef);
  m_strCaption = m_strToolTip = name;
  // Each side without a gap takes two pixels off the height, and DrawItem leaves two pixels free
  // only on a side with a gap. At 17, 15 or 13 pixels high, the colour itself is therefore 13 high
  // every time.
  m_szItem = QSize(17, 17 - 2 * (topGap ? 0 : 1) - 2 * (bottomGap ? 0 : 1));
}

void CGalleryItemFontColor::DrawItem(QPainter& p, CControlGallery*, const QRect& rect, bool, bool selected, bool,
                                     bool checked) {
  const QRect r = rect.adjusted(2, m_bTopMargin ? 2 : 0, -2, m_bBottomMargin ? -2 : 0);
  p.fillRect(r, FromColorRef(static_cast<unsigned>(m_nId)));
  if (selected || checked) {
    Frame(p, r, selected ? kSelectedBorder : kCheckedBorder);
    Frame(p, r.adjusted(1, 1, -1, -1), kInnerBorder);
    return;
  }
  const QColor line(197, 197, 197);
  p.fillRect(r.left(), r.top(), 1, r.height(), line);
  p.fillRect(r.right(), r.top(), 1, r.height(), line);
  // Swatches without a gap touch each other, so a line on that side would cut the joined strip
  // into pieces.
  if (m_bTopMargin)
    p.fillRect(r.left(), r.top(), r.width(), 1, line);
  if (m_bBottomMargin)
    p.fillRect(r.left(), r.bottom(), r.width(), 1, line);
}

void CGalleryItemFontFace::DrawItem(QPainter& p, CControlGallery*, const QRect& rect, bool enabled, bool selected,
                                    bool, bool checked) {
  galleryart::DrawItemBackground(p, rect, enabled, selected, false, checked);
  // The caption is also the family name, so the row previews its own face.
  QFont face(m_strCaption);
  face.setPointSize(15);
  p.save();
  p.setFont(face);
  p.setPen(galleryart::TextColour(enabled));
  galleryart::DrawItemText(p, rect.adjusted(4, 0, 0, 0), m_strCaption);
  p.restore();
}

void CGalleryItemUndo::DrawItem(QPainter& p, CControlGallery* gallery, const QRect& rect, bool enabled, bool,
                                bool pressed, bool checked) {
  const int s = gallery->GetSelectedItem();
  // Lights the steps up to the hovered one: with index 2 selected, ids 0, 1 and 2. Ids must
  // therefore equal positions, counted from 0. Testing s >= 0 keeps the items unlit while nothing
  // is selected.
  CGalleryItem::DrawItem(p, gallery, rect, enabled, s >= 0 && s >= m_nId, pressed, checked);
}

// --- controls

CControlStatic::CControlStatic(int id, const QString& caption, QWidget* parent) : QLabel(caption, parent), m_nId(id) {
  setContentsMargins(4, 2, 4, 2);
}

CControlGallery::CControlGallery(int id, QWidget* parent) : QWidget(parent), m_nId(id) {
  // Without tracking, mouse moves arrive only while a button is held, and hovering would select
  // nothing.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

CControlGallery::~CControlGallery() = default;

CGalleryItem* CControlGallery::AddItem(std::unique_ptr<CGalleryItem> item) {
  return InsertItem(GetItemCount(), std::move(item));
}

// Takes ownership; the returned pointer is valid until the item is removed. A null item is refused
// with null, and a position out of range moves to the nearer end.
CGalleryItem* CControlGallery::InsertItem(int position, std::unique_ptr<CGalleryItem> item) {
  if (!item)
    return nullptr;
  position = std::clamp(position, 0, GetItemCount());
  CGalleryItem* raw = item.get();
  m_Items.insert(m_Items.begin() + position, std::move(item));
  // Table cells work out their row and column from m_nIndex, so the items behind the new one need
  // their new numbers before the next paint.
  Reindex();
  update();
  return raw;
}

void CControlGallery::Reindex() {
  for (size_t i = 0; i < m_Items.size(); ++i)
    m_Items[i]->m_nIndex = static_cast<int>(i);
}

CGalleryItem* CControlGallery::GetItem(int index) const {
  return index >= 0 && index < GetItemCount() ? m_Items[static_cast<size_t>(index)].get() : nullptr;
}

void CControlGallery::SetSelectedItem(int index) {
  if (index < -1 || index >= GetItemCount())
    index = -1;
  // Mouse moves within one item end here, without a notification or a repaint.
  if (index == m_nSelected)
    return;
  // Set before the hook runs, because an override reads it through GetSelectedItem.
  m_nSelected = index;
  OnSelectionChanged();
  update();
}

QRect CControlGallery::GetItemsRect() const { return rect(); }

// Places the items from the first one up to `index`, left to right with wrapping, and stores
// nothing, so a change of size or items needs no relayout step. An index that is not reached gives
// an empty rectangle.
QRect CControlGallery::GetItemRect(int index) const {
  const QRect area = GetItemsRect();
  int x = 0, y = 0, rowHeight = 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    const CGalleryItem& item = *m_Items[static_cast<size_t>(i)];
    const QSize size = item.m_szItem.isValid() && !item.m_szItem.isEmpty() ? item.m_szItem : m_szItem;
    QRect r;
    if (item.m_bLabel) {
      // A label starts on a fresh line and fills the width; x stays 0, so the next item begins
      // below it.
      if (x > 0) {
        y += rowHeight;
        x = rowHeight = 0;
      }
      r = QRect(area.left(), area.top() + y, area.width(), size.height());
      y += size.height();
    } else {
      // Testing x > 0 lets an item wider than the area still take a line of its own. With 17-pixel
      // items in 50 pixels, the third would end at 51 and wraps.
      if (x > 0 && x + size.width() > area.width()) {
        y += rowHeight;
        x = rowHeight = 0;
      }
      r = QRect(area.left() + x, area.top() + y, size.width(), size.height());
      x += size.width();
      rowHeight = std::max(rowHeight, size.height());
    }
    if (i == index)
      return r;
  }
  return {};
}

// Labels are passed over, so the mouse can neither hover nor click them. A miss gives -1, which
// SetSelectedItem takes as no selection.
int CControlGallery::HitTest(QPoint point) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (!m_Items[static_cast<size_t>(i)]->m_bLabel && GetItemRect(i).contains(point))
      return i;
  return -1;
}

void CControlGallery::Paint(QPainter& p) {
  p.fillRect(rect(), QColor(250, 250, 250));
  for (int i = 0; i < GetItemCount(); ++i) {
    CGalleryItem& item = *m_Items[static_cast<size_t>(i)];
    // Items change the pen and font without putting them back; saving round each one keeps that
    // from the next.
    p.save();
    // A label may share its id with the checked item, as the font headings with id 0 can, and must
    // not look checked.
    item.DrawItem(p, this, GetItemRect(i), isEnabled(), i == m_nSelected, m_bPressed && i == m_nSelected,
                  !item.m_bLabel && item.m_nId == m_nChecked);
    p.restore();
  }
}

QImage CControlGallery::Render() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // A painter on an image does not start with the widget's font, so it is set by hand.
  p.setFont(font());
  Paint(p);
  return image;
}

void CControlGallery::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

void CControlGallery::mouseMoveEvent(QMouseEvent* event) { SetSelectedItem(HitTest(event->position().toPoint())); }

void CControlGallery::mousePressEvent(QMouseEvent* event) {
  // Tests the press point itself, so a click counts without a move before it. The signal carries
  // the index; SelectedItemId gives the id.
  SetSelectedItem(HitTest(event->position().toPoint()));
  if (m_nSelected >= 0)
    emit itemClicked(m_nSelected);
}

void CControlGallery::leaveEvent(QEvent*) { SetSelectedItem(-1); }

// Takes an item id, not an index; items that share the id are all marked, labels excepted.
void CControlGallery::SetCheckedItem(int id) {
  m_nChecked = id;
  update();
}

int CControlGallery::SelectedItemId() const {
  const CGalleryItem* item = GetItem(m_nSelected);
  return item ? item->m_nId : -1;
}

// Destroys the items, so pointers obtained from AddItem or InsertItem end here.
void CControlGallery::RemoveAllItems() {
  m_Items.clear();
  m_nSelected = -1;
  update();
}

std::unique_ptr<CGalleryItem> CControlGallery::MakeItem(int id, const QString& text) {
  return std::make_unique<CGalleryItem>(id, text);
}

void CControlGallery::AddItem(int id, const QString& text) {
  std::unique_ptr<CGalleryItem> item = MakeItem(id, text);
  // MakeItem may leave the id out, as the undo gallery's does, so it is set here.
  item->m_nId = id;
  AddItem(std::move(item));
}

void CControlGallery::SetHeight(int pixels) { setFixedHeight(std::max(0, pixels)); }

std::unique_ptr<CGalleryItem> CControlGalleryUndo::MakeItem(int, const QString& text) {
  return std::make_unique<CGalleryItemUndo>(text);
}

// Builds new items from caption and id, since a gallery is the sole owner of its items. The
// selection and the checked id are not copied.
std::unique_ptr<CControlGalleryUndo> CControlGalleryUndo::MakeCopy(bool) const {
  auto copy = NewInstance(GetID());
  copy->SetItemSize(GetItemSize());
  copy->resize(size());
  for (int i = 0; i < GetItemCount(); ++i) {
    auto item = std::make_unique<CGalleryItemUndo>(GetItem(i)->m_strCaption);
    item->m_nId = GetItem(i)->m_nId;
    copy->AddItem(std::unique_ptr<CGalleryItem>(std::move(item)));
  }
  return copy;
}

// The caption is a CControlStatic under the same parent that carries this gallery's id; without a
// parent or such a label nothing happens. Index 2 reads "Undo 3 Actions", as positions count from
// 0.
void CControlGalleryUndo::OnSelectionChanged() {
  QWidget* bar = parentWidget();
  if (!bar)
    return;
  CControlStatic* caption = nullptr;
  for (CControlStatic* c : bar->findChildren<CControlStatic*>(Qt::FindDirectChildrenOnly))
    if (c->GetID() == GetID()) {
      caption = c;
      break;
    }
  if (!caption)
    return;
  caption->setText(GetSelectedItem() >= 0 ? QString::asprintf("Undo %i Actions", GetSelectedItem() + 1)
                                          : QStringLiteral("Cancel"));
  if (caption->isVisible())
    caption->update();
}

// --- fill functions

void AddResourceColors(CControlGallery& gallery) {
  struct Entry {
    int r, g, b;
    int stringId;
    const char* text;
  };
  static constexpr Entry kEntries[] = {
      {255, 255, 0, 9926, "Yellow"},   {0, 255, 0, 9927, "Bright Green"}, {0, 255, 255, 9928, "Turquoise"},
      {255, 0, 255, 9924, "Pink"},     {0, 0, 255, 9913, "Blue"},         {255, 0, 0, 9916, "Red"},
      {0, 0, 128, 9905, "Dark Blue"},  {0, 128, 128, 9912, "Teal"},       {0, 128, 0, 9911, "Green"},
      {128, 0, 128, 9922, "Violet"},   {128, 0, 0, 9908, "Dark Red"},     {128, 128, 0, 9910, "Dark Yellow"},
      {128, 128, 128, 9915, "Gray-50%"}, {192, 192, 192, 9931, "Gray-25%"}, {0, 0, 0, 9900, "Black"},
  };
  // Ids are packed colours, so Yellow goes in as 0x00FFFF; the table's order is the order in the
  // picker.
  for (const Entry& e : kEntries)
    gallery.AddItem(std::make_unique<CGalleryItemFontColor>(ToColorRef(QColor(e.r, e.g, e.b)), QString::fromLatin1(e.text)));
}

void AddBasicColors(CControlGallery& gallery) {
  struct Entry {
    const char* name;
    int r, g, b;
  };
  static constexpr Entry kEntries[] = {
      {"Dark Red", 192, 0, 0},      {"Red", 255, 0, 0},    {"Orange", 255, 192, 0},    {"Yellow", 255, 255, 0},
      {"Light Green", 146, 208, 80}, {"Green", 0, 176, 80}, {"Light Blue", 0, 176, 240}, {"Blue", 0, 112, 192},
      {"Dark Blue", 0, 32, 96},     {"Purple", 112, 48, 160},
  };
  // Gaps at top and bottom make each swatch 17 by 17 and set it apart from the rows above and
  // below.
  for (const Entry& e : kEntries)
    gallery.AddItem(std::make_unique<CGalleryItemFontColor>(ToColorRef(QColor(e.r, e.g, e.b)),
                                                            QString::fromLatin1(e.name), true, true));
}

// Fills row by row, so the ten theme colours line up as columns only in a gallery ten items wide:
// 170 to 186 pixels at 17 each.
void AddThemeColors(CControlGallery& gallery, int /*theme*/) {
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 10; ++j) {
      const int t = kTints[i][j];
      const ThemeColour& c = kThemeColours[j];
      QColor colour(c.r, c.g, c.b);
      if (t != 0) {
        const float l = colour.lightnessF();
        // A positive tint covers that share of the distance to white, a negative one takes that
        // share off: lightness 0.5 becomes 0.9 at 80 and 0.375 at -25. White can only be darkened
        // and black only lightened this way, which is why the first two columns of kTints have
        // opposite signs.
        const float lightness = t > 0 ? l + (1.0f - l) * static_cast<float>(t) / 100.0f
                                      : l * (1.0f + static_cast<float>(t) / 100.0f);
        colour = QColor::fromHslF(colour.hslHueF(), colour.hslSaturationF(), std::clamp(lightness, 0.0f, 1.0f))
                     .toRgb();
      }
      QString name = QString::fromLatin1(c.name) + QStringLiteral(", ") + QString::fromLatin1(c.column);
      if (t != 0)
        name += QString::asprintf(", %s %i%%", t > 0 ? "Lighter" : "Darker", std::abs(t));
      // Row 0 has both gaps and stands alone; row 1 opens a joined strip with its top gap, and row
      // 5 closes it with its bottom gap.
      gallery.AddItem(std::make_unique<CGalleryItemFontColor>(ToColorRef(colour), name, i <= 1, i == 0 || i == 5));
    }
  }
}

// Expects an empty gallery: only then is position 1 the place right behind the first heading.
void AddFontFaces(CControlGallery& gallery) {
  auto label = [](const char* text) {
    auto item = std::make_unique<CGalleryItem>(0, QString::fromLatin1(text));
    item->m_bLabel = true;
    return item;
  };
  gallery.AddItem(label("Recently Used Fonts"));
  gallery.AddItem(label("All Fonts"));
  QStringList preferred;
  for (const char* family : galleryfonts::kPreferredFaces)
    preferred << galleryfonts::ResolveFamily(family);
  for (const QString& face : QFontDatabase::families()) {
    // Makes a new item per call, because a preferred face goes into both sections and an item has
    // one owner.
    auto make = [&] {
      auto item = std::make_unique<CGalleryItemFontFace>(face);
      item->m_strData = face;
      return item;
    };
    // Inserting at 1 puts a later match above an earlier one, so the upper section runs opposite
    // to the family list.
    if (preferred.contains(face))
      gallery.InsertItem(1, make());
    gallery.AddItem(make());
  }
}
