/*
 * Tracks the drag of a dock pane by its caption, from press to drop, cancel or plain click. While
 * the cursor moves, one update step works out the rectangle the pane would float in, picks a drop
 * target from the sticker windows or from the cursor's distance to edges, and shows that target
 * with a preview. Releasing computes the target once more and carries it out on the main window;
 * Escape or a new press abandons the drag. Pane, press offset and current target are shared by
 * these steps and stay valid until the drag state is reset, so the drop has to run before the
 * reset.
 */
#include "app/docking/dockingcontext.h"

#include "app/docking/dockingpaint.h"
#include "app/docking/dockingpanes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

// Overlays must take neither mouse nor focus: the dragged caption has to keep receiving the mouse,
// and sticker hits are tested by geometry instead of by events.
constexpr Qt::WindowFlags kOverlayFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                          Qt::WindowDoesNotAcceptFocus;
// The position arrays in ShowStickers list their points as left, right, top, bottom and are read
// through Index(), so the enum's values have to follow this same order from zero.
constexpr PaneSide kSides[] = {PaneSide::Left, PaneSide::Right, PaneSide::Top, PaneSide::Bottom};
const QColor kArrow(49, 106, 197);
const QColor kStickerFace(246, 246, 246);

void MakeOverlay(QWidget* w) {
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  w->setFocusPolicy(Qt::NoFocus);
}

bool Horizontal(PaneSide side) { return side == PaneSide::Left || side == PaneSide::Right; }

Qt::DockWidgetArea AreaOf(PaneSide side) {
  switch (side) {
  case PaneSide::Left: return Qt::LeftDockWidgetArea;
  case PaneSide::Right: return Qt::RightDockWidgetArea;
  case PaneSide::Top: return Qt::TopDockWidgetArea;
  case PaneSide::Bottom: return Qt::BottomDockWidgetArea;
  }
  return Qt::LeftDockWidgetArea;
}

// The part of `r` on `side` that is `extent` deep.
QRect EdgePart(const QRect& r, PaneSide side, int extent) {
  // QRect's right() and bottom() are the last pixel inside, hence the + 1 on the far sides. For a
  // rect from 0 to 799 and an extent of 200, the right part starts at 799 + 1 - 200 = 600 and ends
  // at 799.
  switch (side) {
  case PaneSide::Left: return QRect(r.left(), r.top(), extent, r.height());
  case PaneSide::Right: return QRect(r.right() + 1 - extent, r.top(), extent, r.height());
  case PaneSide::Top: return QRect(r.left(), r.top(), r.width(), extent);
  case PaneSide::Bottom: return QRect(r.left(), r.bottom() + 1 - extent, r.width(), extent);
  }
  return r;
}

size_t Index(PaneSide side) { return static_cast<size_t>(side); }

}  // namespace

// --- stickers

CDockingSticker::CDockingSticker(DockTarget::Kind kind, PaneSide side)
    : QWidget(nullptr, kOverlayFlags), m_Kind(kind), m_Side(side) {
  MakeOverlay(this);
  setFixedSize(kSize, kSize);
}

// StickerTarget calls this for the visible stickers on every mouse move, so an unchanged state
// returns before it costs a repaint.
void CDockingSticker::SetHot(bool hot) {
  if (hot == m_bHot)
    return;
  m_bHot = hot;
  update();
}

void CDockingSticker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the one-pixel pen on whole pixels, which keeps the outline sharp under
  // antialiasing.
  const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(CDockingPanePaintManager::kOutline, 1));
  p.setBrush(m_bHot ? CDockingPanePaintManager::kHotFill : kStickerFace);
  p.drawRoundedRect(face, 4, 4);
  // A small window, its docked part in blue on the sticker's side (all of it for the centre).
  const QRectF window(7.5, 7.5, kSize - 15, kSize - 15);
  p.setPen(QPen(CDockingPanePaintManager::kOutline, 1));
  p.setBrush(Qt::white);
  p.drawRect(window);
  QRectF part = window;
  // The side has no meaning for a centre sticker, which is built with Left as a filler; its blue
  // part stays the whole window.
  if (m_Kind != DockTarget::PaneCentre) {
    const qreal half = window.width() / 2;
    switch (m_Side) {
    case PaneSide::Left: part.setWidth(half); break;
    case PaneSide::Right: part.setLeft(window.right() - half); break;
    case PaneSide::Top: part.setHeight(half); break;
    case PaneSide::Bottom: part.setTop(window.bottom() - half); break;
    }
  }
  p.fillRect(part.adjusted(1, 1, 0, 0), kArrow);
  // The frame's edge markers carry an arrow towards their edge.
  if (m_Kind == DockTarget::FrameEdge) {
    // The arrow's tip stops one unit short of the centre, so the arrow lies in the white half,
    // beside the blue one. For Left it runs from c.x() + 4 to c.x() + 1 and so points left.
    const QPointF c = window.center();
    QPainterPath arrow;
    const qreal a = 4;
    switch (m_Side) {
    case PaneSide::Left: arrow.moveTo(c.x() + a, c.y() - a); arrow.lineTo(c.x() + a, c.y() + a); arrow.lineTo(c.x() + 1, c.y()); break;
    case PaneSide::Right: arrow.moveTo(c.x() - a, c.y() - a); arrow.lineTo(c.x() - a, c.y() + a); arrow.lineTo(c.x() - 1, c.y()); break;
    case PaneSide::Top: arrow.moveTo(c.x() - a, c.y() + a); arrow.lineTo(c.x() + a, c.y() + a); arrow.lineTo(c.x(), c.y() + 1); break;
    case PaneSide::Bottom: arrow.moveTo(c.x() - a, c.y() - a); arrow.lineTo(c.x() + a, c.y() - a); arrow.lineTo(c.x(), c.y() - 1); break;
    }
    arrow.closeSubpath();
    p.fillPath(arrow, CDockingPanePaintManager::kOutline);
  }
}

// --- the preview

CDockingPreview::CDockingPreview() : QWidget(nullptr, kOverlayFlags) { MakeOverlay(this); }

// The preview is a child of the frame when it is translucent and fits wholly inside it, and
// otherwise a window of its own, since a child would be clipped at the frame's border.
void CDockingPreview::Place(QWidget* frame, const QRect& screen, bool translucent) {
  // An outline lets everything beneath show anyway, so it stays above a floating frame too.
  const QRect frameOnScreen(frame->mapToGlobal(QPoint(0, 0)), frame->size());
  QWidget* parent = translucent && frameOnScreen.contains(screen) ? frame : nullptr;
  if (parentWidget() != parent || isHidden()) {
    // setParent() hides the widget and replaces its window flags, so the flags are passed anew and
    // show() follows below.
    hide();
    setParent(parent, parent ? Qt::WindowFlags() : kOverlayFlags);
    MakeOverlay(this);
  }
  // The new mode is stored before setGeometry(), because a resize leads to UpdateMask(), which
  // reads it.
  const bool changed = translucent != m_bTranslucent;
  m_bTranslucent = translucent;
  // Window opacity works on top-level windows; as a child the preview gets its translucency from
  // the fill's alpha in paintEvent().
  setWindowOpacity(translucent && !parent ? kWindowOpacity : 1.0);
  setGeometry(parent ? QRect(parent->mapFromGlobal(screen.topLeft()), screen.size()) : screen);
  // A mode change at the same size brings no resize event, so the mask has to be renewed here.
  if (changed)
    UpdateMask();
  show();
  raise();
  update();
}

QRect CDockingPreview::ScreenRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

void CDockingPreview::resizeEvent(QResizeEvent*) { UpdateMask(); }

void CDockingPreview::UpdateMask() {
  if (m_bTranslucent) {
    clearMask();
    return;
  }
  // Outline mode cuts the inside out of the window, leaving a ring of kOutlineWidth pixels. If the
  // rect is too small to have an inside, the subtracted region is empty and the whole rect stays.
  const int w = kOutlineWidth;
  setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(w, w, -w, -w))));
}

void CDockingPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor fill = palette().color(QPalette::Highlight);
  if (!m_bTranslucent) {
    p.fillRect(rect(), fill.darker(150));
    return;
  }
  // As a window the preview is already faded by its opacity; alpha in the fill as well is meant
  // for the child form alone.
  if (!isWindow())
    fill.setAlpha(kFillAlpha);
  p.fillRect(rect(), fill);
  p.setPen(QPen(fill.darker(160), 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel pen draws at x + width, so a rect 100 wide would put its right line at 100,
  // outside the pixels 0 to 99; the rect is made one smaller.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- the context

// The keys go to the focus widget while the caption holds the mouse: Escape is caught before it.
class CDockingContext::EscapeWatch : public QObject {
public:
  explicit EscapeWatch(CDockingContext& context) : m_context(context) {}
  // Watches the whole application while a drag runs. Other events, and Escape without a drag, pass
  // through untouched.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape ||
        !m_context.IsDragging())
      return QObject::eventFilter(watched, e);
    // Cancel() takes this filter off the application during the filter's own call, which Qt
    // allows. Returning true keeps the Escape from the focus widget, where it might close or
    // cancel something else.
    m_context.Cancel();
    return true;
  }

private:
  CDockingContext& m_context;
};

CDockingContext::CDockingContext(CDockingPaneManager* manager)
    : m_pManager(manager), m_pEscapeWatch(std::make_unique<EscapeWatch>(*this)) {}

CDockingContext::~CDockingContext() {
  // qApp is null once the application object is gone, and then there is no filter list to leave.
  if (qApp)
    qApp->removeEventFilter(m_pEscapeWatch.get());
  // The preview may have no parent at this point, so it is deleted here and not left to Qt's
  // parent ownership; deleting null does nothing.
  delete m_pPreview.data();
}

bool CDockingContext::StickersOn() const {
  // The stickers belong to the alpha context: without it the edges decide.
  return m_pManager->m_bAlphaContext && m_pManager->m_bDockingStickers;
}

bool CDockingContext::Floatable() const { return m_pPane && !(m_pPane->EffectiveOptions() & kPaneNoFloat); }

// Only a pane that already floats can follow the cursor; a docked one stays in its place until
// Drop().
bool CDockingContext::IsLive() const {
  return m_pPane && m_pPane->isFloating() && m_pManager->m_bShowContentsWhileDragging;
}

CDockingPreview* CDockingContext::Preview() const {
  return m_pPreview && m_pPreview->isVisible() ? m_pPreview.data() : nullptr;
}

// The order matters to StickerTarget, which takes the first sticker under the cursor: where
// stickers overlap, a frame marker wins over the centre and the centre over the side ones.
std::vector<CDockingSticker*> CDockingContext::AllStickers() const {
  std::vector<CDockingSticker*> all;
  if (!m_pCentreSticker)
    return all;  // none made yet
  for (const auto& s : m_FrameStickers)
    all.push_back(s.get());
  all.push_back(m_pCentreSticker.get());
  for (const auto& s : m_SideStickers)
    all.push_back(s.get());
  return all;
}

std::vector<CDockingSticker*> CDockingContext::Stickers() const {
  std::vector<CDockingSticker*> shown;
  for (CDockingSticker* s : AllStickers())
    if (s->isVisible())
      shown.push_back(s);
  return shown;
}

QRect CDockingContext::ScreenRectOf(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// DockingArea() is in the frame's coordinates, while the cursor and the targets are on the screen.
QRect CDockingContext::ScreenArea() const {
  const QRect area = m_pManager->DockingArea();
  return area.translated(m_pManager->Frame()->mapToGlobal(QPoint(0, 0)));
}

void CDockingContext::Press(CDockingPane* pane, const QPoint& screen) {
  // Ends a drag that is still open, so its pane goes back and its overlays vanish before the state
  // is taken over.
  Cancel();
  m_pPane = pane;
  m_PressAt = screen;
  // For a floating pane this is the frame geometry, because move() on a window places its frame;
  // Cancel() and Drop() hand this corner back to move().
  m_StartRect = pane->isFloating() ? pane->frameGeometry() : ScreenRectOf(pane);
  m_Offset = screen - ScreenRectOf(pane).topLeft();
}

void CDockingContext::Move(const QPoint& screen) {
  if (!m_pPane)
    return;
  if (!m_bDragging) {
    // Small shakes of a click must not start a drag. With a start distance of 10, a shift of (4,
    // 5) adds up to 9 and is ignored, while (6, 4) reaches 10 and begins. Once begun, coming back
    // near the press point does not end it.
    if ((screen - m_PressAt).manhattanLength() < QApplication::startDragDistance())
      return;
    m_bDragging = true;
    qApp->installEventFilter(m_pEscapeWatch.get());
  }
  Update(screen);
}

void CDockingContext::Release(const QPoint& screen) {
  if (m_pPane && m_bDragging) {
    // The button may come up at a point no move reported, so the target is worked out again for
    // the final position before Drop() uses it.
    Update(screen);
    Drop();
  }
  HideAll();
  Reset();
}

void CDockingContext::Cancel() {
  // A drag changes nothing but the position of a live pane, so that is all there is to undo. It
  // has to happen before Reset(), which forgets the pane.
  if (m_pPane && m_bDragging && IsLive())
    m_pPane->move(m_StartRect.topLeft());
  HideAll();
  Reset();
}

void CDockingContext::Reset() {
  if (qApp)
    qApp->removeEventFilter(m_pEscapeWatch.get());
  m_pPane = nullptr;
  m_pCrossPane = nullptr;
  m_bDragging = false;
  m_Target = DockTarget();
}

QRect CDockingContext::StickyRect(QRect r, const std::vector<QRect>& others, int distance) {
  // One more than the distance means "nothing near enough", so an axis without a match is not
  // shifted. With a distance of 10, a left edge at 105 beside a frame ending at 99 gives 99 + 1 -
  // 105 = -5 and snaps to 100; at 112 the shift of -12 is beyond the start value of 11 and is
  // dropped.
  int dx = distance + 1, dy = distance + 1;
  const auto nearer = [](int& best, int shift) {
    if (std::abs(shift) < std::abs(best))
      best = shift;
  };
  for (const QRect& o : others) {
    // Edges meet only where the frames are beside each other along the other axis.
    const bool rowsMeet = r.top() <= o.bottom() + distance && r.bottom() >= o.top() - distance;
    const bool columnsMeet = r.left() <= o.right() + distance && r.right() >= o.left() - distance;
    // The four shifts set the frames side by side on either side, or line up their left or right
    // edges. The smallest shift over all frames wins, and of equal ones the first.
    if (rowsMeet)
      for (int shift : {o.right() + 1 - r.left(), o.left() - 1 - r.right(), o.left() - r.left(), o.right() - r.right()})
        nearer(dx, shift);
    if (columnsMeet)
      for (int shift : {o.bottom() + 1 - r.top(), o.top() - 1 - r.bottom(), o.top() - r.top(), o.bottom() - r.bottom()})
        nearer(dy, shift);
  }
  return r.translated(std::abs(dx) <= distance ? dx : 0, std::abs(dy) <= distance ? dy : 0);
}

// The dragged pane is left out, or a docked pane could become its own target.
CDockingPane* CDockingContext::DockedPaneAt(const QPoint& screen) const {
  for (CDockingPane* pane : m_pManager->Panes())
    if (pane != m_pPane && pane->isVisible() && !pane->isFloating() &&
        m_pManager->Mode(pane->Id()) == PaneMode::Docked && ScreenRectOf(pane).contains(screen))
      return pane;
  return nullptr;
}

DockTarget CDockingContext::MakeTarget(DockTarget::Kind kind, PaneSide side, CDockingPane* at) const {
  DockTarget t;
  t.kind = kind;
  t.side = side;
  t.pane = at;
  // A floating pane's present size says little about its docked one, so the size Drop() saved when
  // it was floated is used.
  const QSize size = m_pPane->isFloating() ? m_pPane->m_DockedSize : m_pPane->size();
  switch (kind) {
  case DockTarget::FrameEdge: {
    const QRect area = ScreenArea();
    const int room = Horizontal(side) ? area.width() : area.height();
    const int extent = Horizontal(side) ? size.width() : size.height();
    // At most half the room; in a very short window that half is below the least extent.
    const int most = std::max(1, room / 2);
    // std::clamp needs its lower bound not above the upper one, which the inner min ensures. In an
    // area 800 wide, a pane of 500 is cut to 400.
    t.rect = EdgePart(area, side, std::clamp(extent, std::min(kMinExtent, most), most));
    break;
  }
  case DockTarget::PaneEdge: {
    const QRect r = ScreenRectOf(at);
    t.rect = EdgePart(r, side, std::max(1, (Horizontal(side) ? r.width() : r.height()) / 2));
    break;
  }
  case DockTarget::PaneCentre:
    t.rect = ScreenRectOf(at);
    break;
  case DockTarget::Float:
    t.rect = m_FloatRect;
    break;
  case DockTarget::None:
    break;
  }
  return t;
}

DockTarget CDockingContext::EdgeTarget(const QPoint& screen) const {
  // A docked pane's caption takes the dragged pane as a tab, also along the frame's edges.
  CDockingPane* under = DockedPaneAt(screen);
  if (under && ScreenRectOf(under->CaptionBar()).contains(screen))
    return MakeTarget(DockTarget::PaneCentre, PaneSide::Left, under);
  const QRect area = ScreenArea();
  if (area.contains(screen)) {
    // Distances count from the outermost pixels inside, so the cursor on area.right() has distance
    // 0. In a corner with equal distances min_element returns the first entry, so left and right
    // win over top and bottom.
    const std::pair<PaneSide, int> edges[] = {{PaneSide::Left, screen.x() - area.left()},
                                              {PaneSide::Right, area.right() - screen.x()},
                                              {PaneSide::Top, screen.y() - area.top()},
                                              {PaneSide::Bottom, area.bottom() - screen.y()}};
    const auto nearest = *std::min_element(std::begin(edges), std::end(edges),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    if (nearest.second < kEdgeBand)
      return MakeTarget(DockTarget::FrameEdge, nearest.first, nullptr);
  }
  if (!under)
    return {};
  if (!m_pManager->m_bSideDocking)
    return MakeTarget(DockTarget::PaneCentre, PaneSide::Left, under);
  // The outer quarter of a docked pane on each side docks beside it; the rest takes it as a tab.
  const QRect r = ScreenRectOf(under);
  // The distances are fractions of the pane's own size, not pixels. In a pane 400 wide and 300
  // high, a cursor 60 pixels from both the left and the top gives 0.15 and 0.2, so the left side
  // is chosen.
  const std::pair<PaneSide, double> edges[] = {{PaneSide::Left, double(screen.x() - r.left()) / r.width()},
                                               {PaneSide::Right, double(r.right() - screen.x()) / r.width()},
                                               {PaneSide::Top, double(screen.y() - r.top()) / r.height()},
                                               {PaneSide::Bottom, double(r.bottom() - screen.y()) / r.height()}};
  const auto nearest = *std::min_element(std::begin(edges), std::end(edges),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
  if (nearest.second < 0.25)
    return MakeTarget(DockTarget::PaneEdge, nearest.first, under);
  return MakeTarget(DockTarget::PaneCentre, PaneSide::Left, under);
}

DockTarget CDockingContext::StickerTarget(const QPoint& screen) {
  // The centre stickers stay on their pane while the cursor is on one of them.
  const auto onCross = [&] {
    for (CDockingSticker* s : Stickers())
      if (s->Kind() != DockTarget::FrameEdge && s->geometry().contains(screen))
        return true;
    return false;
  };
  // Stickers may reach beyond a small pane onto its neighbour; looking up the pane afresh there
  // would move the cross away from under the cursor.
  if (!m_pCrossPane || !onCross())
    m_pCrossPane = DockedPaneAt(screen);
  // Positions and visibility must be settled before the hit test below, which goes through the
  // visible stickers and their geometry.
  ShowStickers(m_pCrossPane);
  DockTarget found;
  for (CDockingSticker* s : Stickers()) {
    const bool hot = found.kind == DockTarget::None && s->geometry().contains(screen);
    s->SetHot(hot);
    if (hot)
      found = MakeTarget(s->Kind(), s->Side(), s->Kind() == DockTarget::FrameEdge ? nullptr : m_pCrossPane.data());
  }
  return found;
}

void CDockingContext::ShowStickers(CDockingPane* cross) {
  // The centre sticker is made last, so its presence stands for the whole set. The stickers are
  // made at the first need and then kept, merely hidden between drags.
  if (!m_pCentreSticker) {
    for (PaneSide side : kSides) {
      m_FrameStickers[Index(side)] = std::make_unique<CDockingSticker>(DockTarget::FrameEdge, side);
      m_SideStickers[Index(side)] = std::make_unique<CDockingSticker>(DockTarget::PaneEdge, side);
    }
    m_pCentreSticker = std::make_unique<CDockingSticker>(DockTarget::PaneCentre, PaneSide::Left);
  }
  const QRect area = ScreenArea();
  const int s = CDockingSticker::kSize, gap = kStickerGap;
  const QPoint frameAt[] = {{area.left() + gap, area.center().y() - s / 2},
                            {area.right() + 1 - gap - s, area.center().y() - s / 2},
                            {area.center().x() - s / 2, area.top() + gap},
                            {area.center().x() - s / 2, area.bottom() + 1 - gap - s}};
  for (PaneSide side : kSides) {
    CDockingSticker* sticker = m_FrameStickers[Index(side)].get();
    sticker->move(frameAt[Index(side)]);
    sticker->show();
  }
  if (!cross) {
    m_pCentreSticker->hide();
    for (const auto& sticker : m_SideStickers)
      sticker->hide();
    return;
  }
  // The corner that centres a sticker on the pane; the side stickers are offset from it by one
  // sticker plus the gap, forming a cross.
  const QPoint c = ScreenRectOf(cross).center() - QPoint(s / 2, s / 2);
  m_pCentreSticker->move(c);
  m_pCentreSticker->show();
  const int step = s + gap;
  const QPoint sideAt[] = {{-step, 0}, {step, 0}, {0, -step}, {0, step}};
  for (PaneSide side : kSides) {
    CDockingSticker* sticker = m_SideStickers[Index(side)].get();
    // Without side docking a pane offers only its centre.
    if (!m_pManager->m_bSideDocking) {
      sticker->hide();
      continue;
    }
    sticker->move(c + sideAt[Index(side)]);
    sticker->show();
  }
}

void CDockingContext::HideAll() {
  if (m_pPreview)
    m_pPreview->hide();
  HideStickers();
}

void CDockingContext::HideStickers() {
  for (CDockingSticker* s : AllStickers())
    s->hide();
}

void CDockingContext::Update(const QPoint& screen) {
  CDockingPane* pane = m_pPane;
  // Keeps the grabbed point of the pane under the cursor, until snapping shifts the rect.
  QRect r(screen - m_Offset, pane->isFloating() ? pane->frameGeometry().size() : pane->size());
  // Snapping works against the main frame and the other visible floating panes. It changes the
  // floating rect alone; targets are still judged by the raw cursor position.
  if (m_pManager->m_bStickyFloatingFrames) {
    std::vector<QRect> others{m_pManager->Frame()->frameGeometry()};
    for (CDockingPane* other : m_pManager->Panes())
      if (other != pane && other->isFloating() && other->isVisible())
        others.push_back(other->frameGeometry());
    r = StickyRect(r, others, kStickyDistance);
  }
  m_FloatRect = r;

  if (StickersOn()) {
    m_Target = StickerTarget(screen);
  } else {
    HideStickers();
    m_Target = EdgeTarget(screen);
  }
  // A pane that may not float keeps the target None away from docking places, and Drop() then
  // leaves it where the drag began.
  if (m_Target.kind == DockTarget::None && Floatable())
    m_Target = MakeTarget(DockTarget::Float, PaneSide::Left, nullptr);

  const bool live = IsLive();
  if (live)
    pane->move(r.topLeft());
  // A frame that does not move with its contents is shown by its outline; a docked place by
  // the translucent preview of the alpha context, or without it by an outline.
  const bool preview = m_Target.kind != DockTarget::None && !(m_Target.kind == DockTarget::Float && live);
  if (!preview) {
    if (m_pPreview)
      m_pPreview->hide();
  } else {
    if (!m_pPreview)
      m_pPreview = new CDockingPreview;
    m_pPreview->Place(m_pManager->Frame(), m_Target.rect,
                      m_Target.kind != DockTarget::Float && m_pManager->m_bAlphaContext);
  }
  // The stickers stay above the preview.
  for (CDockingSticker* s : Stickers())
    s->raise();
}

void CDockingContext::Drop() {
  CDockingPane* pane = m_pPane;
  QMainWindow* frame = m_pManager->Frame();
  const DockTarget t = m_Target;
  if (t.kind == DockTarget::None) {
    // A live pane has followed the cursor and is put back; a pane that was not moved needs
    // nothing.
    if (IsLive())
      pane->move(m_StartRect.topLeft());
    return;
  }
  if (t.kind == DockTarget::Float) {
    if (!pane->isFloating()) {
      // Saved before floating, while size() is still the docked size; MakeTarget() uses it when
      // the pane is docked again.
      pane->m_DockedSize = pane->size();
      pane->setFloating(true);
    }
    pane->setGeometry(m_FloatRect);
    pane->show();
    pane->raise();
    return;
  }
  // A split or a tab needs a neighbour that sits in the main window's layout, and the pane cannot
  // be its own.
  if (t.pane && (t.pane == pane || t.pane->isFloating()))
    return;
  if (pane->isFloating())
    pane->setFloating(false);
  const Qt::Orientation across = Horizontal(t.side) ? Qt::Horizontal : Qt::Vertical;
  const int extent = Horizontal(t.side) ? t.rect.width() : t.rect.height();
  switch (t.kind) {
  case DockTarget::FrameEdge:
    // A mirrored main window keeps its areas and splits where they are on the screen.
    frame->addDockWidget(AreaOf(t.side), pane, across);
    pane->show();
    frame->resizeDocks({pane}, {extent}, across);
    break;
  case DockTarget::PaneEdge: {
    // Measured before the split, which shrinks the neighbour.
    const int whole = Horizontal(t.side) ? t.pane->width() : t.pane->height();
    // The main window puts a split pane after its neighbour; a second split turns them round.
    frame->splitDockWidget(t.pane, pane, across);
    // splitDockWidget() puts its first argument first, so calling it with the two exchanged leaves
    // the dragged pane on the left or on top.
    if (t.side == PaneSide::Left || t.side == PaneSide::Top)
      frame->splitDockWidget(pane, t.pane, across);
    pane->show();
    // The two extents share the neighbour's former one: 301 pixels become 150 for the dragged pane
    // and 151 for the neighbour.
    frame->resizeDocks({pane, t.pane}, {extent, std::max(1, whole - extent)}, across);
    break;
  }
  case DockTarget::PaneCentre:
    // The dragged pane joins the target as a tab, and raise() then makes its tab the current one.
    frame->tabifyDockWidget(t.pane, pane);
    pane->show();
    pane->raise();
    break;
  default:
    break;
  }
}
