/*
 * Runs the main window's panes: where each one is (docked, on an auto-hide strip, floating or
 * hidden), how it gets there and how wide it is. Captions pass button clicks and drags to the
 * manager, which keeps parallel vectors for pane, mode, side and first showing, all under one
 * index. An auto-hidden pane stays hidden itself: SlideOut lends its view to a panel, and SlideIn
 * gives it back before anything else is done with the pane. A docked pane remembers its own size
 * in m_DockedSize, while m_nNarrowedTo marks a width the manager imposed to keep the canvas wide
 * enough. CreatePanes must come first, since the strips and the frame are used without a check in
 * most methods.
 */
#include "app/docking/dockingpanes.h"

#include "app/docking/dockingpaint.h"
#include "app/panes/paneart.h"
#include "project/canvaslayout.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QFontMetrics>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A caption's height is its button plus the margins ApplyFrameStyle sets: 20 is 16 with 2 above
// and below, the thin 14 is 12 with 1 above and below. Change the three together.
constexpr int kCaptionHeight = 20;
constexpr int kButtonSize = 16;
// The thin tool-window caption of a floating frame.
constexpr int kThinCaptionHeight = 14;
constexpr int kThinButtonSize = 12;
constexpr qreal kThinFontScale = 0.85;
constexpr int kStripDepth = 24;
constexpr int kTabGap = 4;
// The caption buttons from the right edge leftwards.
constexpr int kCaptionButtons[] = {CDockingPanePaintManager::ID_CLOSE_BUTTON,
                                   CDockingPanePaintManager::ID_HIDE_BUTTON,
                                   CDockingPanePaintManager::ID_ABOUT_BUTTON,
                                   CDockingPanePaintManager::ID_MENU_BUTTON};

Qt::ToolBarArea StripArea(PaneSide side) {
  switch (side) {
  case PaneSide::Left: return Qt::LeftToolBarArea;
  case PaneSide::Right: return Qt::RightToolBarArea;
  case PaneSide::Top: return Qt::TopToolBarArea;
  case PaneSide::Bottom: return Qt::BottomToolBarArea;
  }
  return Qt::LeftToolBarArea;
}

// These words become part of the strips' object names, by which QMainWindow::saveState knows its
// tool bars; a changed word cuts the link to states saved before.
const char* SideName(PaneSide side) {
  switch (side) {
  case PaneSide::Left: return "Left";
  case PaneSide::Right: return "Right";
  case PaneSide::Top: return "Top";
  case PaneSide::Bottom: return "Bottom";
  }
  return "";
}

}  // namespace

// Each row gives id, caption, and the docked width and height to start with; CreatePanes raises
// the width for panes whose usual items need more. The row order becomes the order of m_Panes, and
// so of the right-click menu and of the saved records.
const std::array<DockingPaneRow, CDockingPaneManager::kPaneCount> CDockingPaneManager::kPanes = {{
    {ID_PANE_STATUS, "Status", 120, 160},
    {ID_PANE_DEVICES, "Devices", 140, 120},
    {ID_PANE_IP_SYSTEM, "IP System", 140, 120},
    {ID_PANE_IP_RECEIVERS, "IP Receivers", 140, 120},
    {ID_PANE_IP_TRANSMITTERS, "IP Transmitters", 140, 120},
    {ID_PANE_PROPERTIES, "Properties", 300, 120},
    {ID_PANE_DEVICES_LIBRARY, "Auto Configurator", 300, 120},
    {ID_PANE_GROUPS_LIBRARY, "Tool 8", 300, 120},
}};

// --- caption buttons

CCaptionButton::CCaptionButton(int id, QWidget* parent) : QWidget(parent), m_nId(id) {
  setFixedSize(kButtonSize, kButtonSize);
  setAttribute(Qt::WA_Hover);
}

void CCaptionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto* caption = qobject_cast<const CDockingPaneCaption*>(parentWidget());
  CDockingPanePaintManager::DrawCaptionButtonFace(
      p, m_nId, rect(), m_bHot, m_bPushed, caption ? caption->ButtonColor() : palette().color(QPalette::WindowText),
      m_bPinned);
}

void CCaptionButton::enterEvent(QEnterEvent*) {
  m_bHot = true;
  update();
}

void CCaptionButton::leaveEvent(QEvent*) {
  m_bHot = false;
  update();
}

// A left press is not passed to the base class and so stays accepted; otherwise it would go on to
// the caption, which would take it for the start of a drag.
void CCaptionButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(e);
  m_bPushed = true;
  update();
}

void CCaptionButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_bPushed)
    return QWidget::mouseReleaseEvent(e);
  m_bPushed = false;
  update();
  // Letting go outside the button cancels the click. The signal comes last, after the button's own
  // state is settled, because its handler may hide the pane or dismiss the panel this button
  // stands on.
  if (rect().contains(e->position().toPoint()))
    emit clicked(m_nId);
}

// --- captions

CDockingPaneCaption::CDockingPaneCaption(CDockingPane* pane, bool slidOut, QWidget* parent)
    : QWidget(parent), m_pPane(pane), m_bSlidOut(slidOut) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 2, 2);
  row->setSpacing(1);
  row->addStretch(1);
  // The table runs from the right edge leftwards while the row is filled from the left, so it is
  // walked backwards behind the stretch: menu, about, pin, close.
  for (auto it = std::rbegin(kCaptionButtons); it != std::rend(kCaptionButtons); ++it) {
    auto* button = new CCaptionButton(*it, this);
    button->m_bPinned = !slidOut;
    connect(button, &CCaptionButton::clicked, this, &CDockingPaneCaption::OnButton);
    row->addWidget(button);
    m_Buttons.push_back(button);
  }
  UpdateButtons();
}

CCaptionButton* CDockingPaneCaption::Button(int id) const {
  for (CCaptionButton* button : m_Buttons)
    if (button->Id() == id)
      return button;
  return nullptr;
}

// Uses the four buttons without a null check, which holds because the constructor makes one for
// each id in the table before calling this. It must run again whenever the options or the floating
// state change.
void CDockingPaneCaption::UpdateButtons() {
  const int options = m_pPane->EffectiveOptions();
  const bool floating = !m_bSlidOut && m_pPane->isFloating();
  Button(CDockingPanePaintManager::ID_CLOSE_BUTTON)->setVisible(!(options & kPaneNoClose));
  // HidePane does nothing for a floating pane, so the pin is not offered there.
  Button(CDockingPanePaintManager::ID_HIDE_BUTTON)->setVisible(!(options & kPaneNoHide) && !floating);
  Button(CDockingPanePaintManager::ID_MENU_BUTTON)->setVisible(options & kPaneCaptionMenu);
  // A docked container names its "About" button; a floating frame's own has no tip.
  Button(CDockingPanePaintManager::ID_ABOUT_BUTTON)->setToolTip(floating ? QString() : QStringLiteral("About"));
  update();
}

QSize CDockingPaneCaption::sizeHint() const { return {80, IsThin() ? kThinCaptionHeight : kCaptionHeight}; }

bool CDockingPaneCaption::IsThin() const {
  return !m_bSlidOut && m_pPane->isFloating() && !m_pPane->Manager()->m_bFloatingFrameStyle;
}

void CDockingPaneCaption::ApplyFrameStyle() {
  const bool thin = IsThin();
  for (CCaptionButton* button : m_Buttons)
    button->setFixedSize(thin ? kThinButtonSize : kButtonSize, thin ? kThinButtonSize : kButtonSize);
  layout()->setContentsMargins(4, thin ? 1 : 2, 2, thin ? 1 : 2);
  QFont font;  // the inherited font
  // The thin size is taken from the parent's font, not from the caption's own, so repeated calls
  // do not shrink it further: 10 points give 8.5 each time, where scaling its own font would give
  // 7.2 the second time. The default font set otherwise goes back to inheriting.
  if (thin) {
    font = parentWidget()->font();
    font.setPointSizeF(font.pointSizeF() * kThinFontScale);
  }
  setFont(font);
  updateGeometry();
  update();
}

void CDockingPaneCaption::mousePressEvent(QMouseEvent* e) {
  if (m_bSlidOut || e->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(e);
  // Accepting the event keeps it from the dock widget, which would otherwise start its own drag
  // beside the manager's.
  e->accept();
  m_pPane->Manager()->Context().Press(m_pPane, e->globalPosition().toPoint());
}

void CDockingPaneCaption::mouseMoveEvent(QMouseEvent* e) {
  if (m_bSlidOut || !(e->buttons() & Qt::LeftButton))
    return QWidget::mouseMoveEvent(e);
  e->accept();
  m_pPane->Manager()->Context().Move(e->globalPosition().toPoint());
}

void CDockingPaneCaption::mouseReleaseEvent(QMouseEvent* e) {
  if (m_bSlidOut || e->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(e);
  e->accept();
  m_pPane->Manager()->Context().Release(e->globalPosition().toPoint());
}

bool CDockingPaneCaption::IsActive() const {
  // While the pane is out, its view stands under the panel and not under the pane, so the ancestor
  // test would fail; a slid-out caption therefore counts as active outright.
  return m_bSlidOut || m_pPane->isAncestorOf(QApplication::focusWidget());
}

QColor CDockingPaneCaption::ButtonColor() const { return m_pPane->Manager()->Theme().CaptionTextColor(IsActive()); }

void CDockingPaneCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  CaptionPaint c;
  c.rect = rect();
  c.active = IsActive();
  c.rightToLeft = isRightToLeft();
  c.icon = m_pPane->windowIcon().pixmap(16, 16);
  c.title = m_pPane->windowTitle();
  c.font = font();
  // The title has the room between the icon and the visible buttons.
  const QRect icon = QStyle::visualRect(layoutDirection(), rect(), QRect(4, (height() - 16) / 2, 16, 16));
  // With a 20-pixel caption the icon covers x 4 to 19, so the title starts at 24.
  QRect free = rect();
  if (isRightToLeft())
    free.setRight(icon.left() - 4);
  else
    free.setLeft(icon.right() + 5);
  for (CCaptionButton* button : m_Buttons) {
    if (!button->isVisible())
      continue;
    // Each visible button cuts the room down, and taking the nearest edge makes the order of the
    // buttons irrelevant. Hidden buttons are skipped, so their place goes to the title.
    if (isRightToLeft())
      free.setLeft(std::max(free.left(), button->geometry().right() + 4));
    else
      free.setRight(std::min(free.right(), button->x() - 4));
  }
  c.textRect = free;
  m_pPane->Manager()->Theme().DrawCaption(p, c);
}

void CDockingPaneCaption::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  CDockingPaneManager* manager = m_pPane->Manager();
  // A floating frame offers the list of panes, handled here; a docked or slid-out caption leaves
  // its menu to whoever receives the signal.
  if (!m_bSlidOut && m_pPane->isFloating())
    manager->OnCaptionRightClick(m_pPane, e->globalPos());
  else
    emit manager->PaneContextMenu(m_pPane->Id(), e->globalPos());
}

// Ignored so that the event goes on to the dock widget, which floats or docks a floatable pane on
// a double click. The base handler would call mousePressEvent instead and begin a press in the
// drag context.
void CDockingPaneCaption::mouseDoubleClickEvent(QMouseEvent* e) { e->ignore(); }

// On a slid-out caption, closing or docking dismisses the panel that owns this very caption.
// SlideIn uses deleteLater, so the object lives until this handler has returned.
void CDockingPaneCaption::OnButton(int id) {
  CDockingPaneManager* manager = m_pPane->Manager();
  const int pane = m_pPane->Id();
  switch (id) {
  case CDockingPanePaintManager::ID_CLOSE_BUTTON:
    manager->ClosePane(pane);
    break;
  case CDockingPanePaintManager::ID_HIDE_BUTTON:
    // The pin works both ways: on a panel it docks the pane again, on a docked pane it sends it to
    // a strip.
    if (m_bSlidOut)
      manager->DockPane(pane);
    else
      manager->HidePane(pane);
    break;
  case CDockingPanePaintManager::ID_ABOUT_BUTTON:
    emit manager->AboutRequested();
    break;
  case CDockingPanePaintManager::ID_MENU_BUTTON:
    emit manager->PaneContextMenu(pane, mapToGlobal(Button(id)->geometry().bottomLeft()));
    break;
  default:
    break;
  }
}

// --- panes

CDockingPane::CDockingPane(int id, const QString& caption, CDockingPaneManager* manager, QMainWindow* frame)
    : QDockWidget(caption, frame), m_nId(id), m_pManager(manager) {
  // The object name identifies the pane in the state that saveState writes and restoreState reads,
  // so it has to stay the same from run to run.
  setObjectName(QStringLiteral("Pane%1").arg(id));
  m_pCaption = new CDockingPaneCaption(this, false, this);
  setTitleBarWidget(m_pCaption);
  m_pPlaceholder = new QWidget(this);  // until the pane's view is attached
  SetContent(m_pPlaceholder);
  // Comes last because SetOptions refreshes the caption's buttons and so needs m_pCaption.
  SetOptions(0);
}

// The manager's defaults are added to the pane's own bits, so a default can switch an option on
// but cannot clear one the pane has.
int CDockingPane::EffectiveOptions() const { return m_nOptions | m_pManager->DefaultPaneOptions(); }

// Keeps the pane's own bits apart from the defaults, which lets SetDefaultPaneOptions apply new
// defaults by passing the same options again. The bits steer the dock features and the buttons;
// ClosePane and HidePane do not consult them.
void CDockingPane::SetOptions(int options) {
  m_nOptions = options;
  const int effective = EffectiveOptions();
  DockWidgetFeatures features = DockWidgetMovable;
  if (!(effective & kPaneNoClose))
    features |= DockWidgetClosable;
  if (!(effective & kPaneNoFloat))
    features |= DockWidgetFloatable;
  setFeatures(features);
  m_pCaption->UpdateButtons();
  // A slid-out pane shows a second caption with buttons of its own, which must follow the change
  // too.
  if (CAutoHidePanel* panel = m_pManager->SlidOutPanel(); panel && panel->Pane() == this)
    panel->CaptionBar()->UpdateButtons();
}

void CDockingPane::SetContent(QWidget* view) {
  QWidget* old = m_pContent;
  m_pContent = view;
  setWidget(view);
  // Just the placeholder is disposed of here. An earlier real view is replaced but not deleted.
  if (old && old == m_pPlaceholder && old != view)
    old->deleteLater();
}

// --- auto-hide strips

CAutoHideStrip::CAutoHideStrip(PaneSide side, CDockingPaneManager* manager, QWidget* parent)
    : QWidget(parent), m_Side(side), m_pManager(manager) {
  setObjectName(QStringLiteral("AutoHideStrip%1").arg(QLatin1String(SideName(side))));
}

void CAutoHideStrip::SetPanes(std::vector<int> ids) {
  m_Ids = std::move(ids);
  updateGeometry();
  update();
}

int CAutoHideStrip::TabLength(int id) const {
  CDockingPane* pane = m_pManager->FindPane(id);
  const QString text = pane ? pane->windowTitle() : QString();
  // The cached widths hold for one font, so a font change empties the cache. They are keyed by
  // text, so a renamed pane is measured under its new title.
  if (font() != m_MeasuredFont) {
    m_TextWidths.clear();
    m_MeasuredFont = font();
  }
  auto width = m_TextWidths.constFind(text);
  if (width == m_TextWidths.constEnd())
    width = m_TextWidths.insert(text, fontMetrics().horizontalAdvance(text));
  // Gap, 16-pixel icon, gap, text, end margin: a title 60 pixels wide makes a tab of 92.
  return 4 + 16 + 4 + *width + 8;
}

// Adds up the tabs before `id`: with lengths 92 and 72 the first starts at 2 and the second at 98
// (2 + 92 + 4). Painting and clicking both use this, so they agree. An id not on the strip gives
// an empty rectangle, which contains no point.
QRect CAutoHideStrip::TabRect(int id) const {
  int at = 2;
  for (int other : m_Ids) {
    const int length = TabLength(other);
    if (other == id)
      return Vertical() ? QRect(0, at, kStripDepth, length) : QRect(at, 0, length, kStripDepth);
    at += length + kTabGap;
  }
  return {};
}

QSize CAutoHideStrip::sizeHint() const {
  int length = 2;
  for (int id : m_Ids)
    length += TabLength(id) + kTabGap;
  return Vertical() ? QSize(kStripDepth, length) : QSize(length, kStripDepth);
}

void CAutoHideStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int id : m_Ids) {
    CDockingPane* pane = m_pManager->FindPane(id);
    if (!pane)
      continue;
    const QRect tab = TabRect(id);
    const bool out = m_pManager->SlidOutPanel() && m_pManager->SlidOutPanel()->Pane() == pane;
    p.save();
    p.translate(tab.topLeft());
    // Vertical tabs are drawn as horizontal ones turned a quarter.
    QRect face(0, 0, tab.width(), tab.height());
    // A tab 24 wide and 92 high becomes a face of 92 by 24. Moving the origin 24 to the right
    // before the quarter turn puts the face's top left at the tab's top right, and the title reads
    // downwards.
    if (Vertical()) {
      p.translate(tab.width(), 0);
      p.rotate(90);
      face = QRect(0, 0, tab.height(), tab.width());
    }
    m_pManager->Theme().DrawStripTab(p, face, pane->windowIcon().pixmap(16, 16), pane->windowTitle(), out);
    p.restore();
  }
}

void CAutoHideStrip::mousePressEvent(QMouseEvent* e) {
  for (int id : m_Ids) {
    if (TabRect(id).contains(e->position().toPoint())) {
      // The focus is asked for as well, because OnFocusChanged slides the pane back when the focus
      // leaves it.
      m_pManager->ShowPane(id, true);
      return;
    }
  }
  QWidget::mousePressEvent(e);
}

// --- the slid-out panel

CAutoHidePanel::CAutoHidePanel(CDockingPane* pane, QWidget* parent) : QFrame(parent), m_pPane(pane) {
  setObjectName(QStringLiteral("AutoHidePanel"));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  m_pCaption = new CDockingPaneCaption(pane, true, this);
  column->addWidget(m_pCaption);
  // Content() goes on naming the view after setWidget(nullptr); SlideIn relies on that to find it
  // again. The view is shown explicitly because a change of parent hides a widget.
  if (QWidget* view = pane->Content()) {
    pane->setWidget(nullptr);  // the view comes here while the pane is out
    column->addWidget(view, 1);
    view->show();
  }
}

// --- the picture a pane slides out with

namespace {

// Stands over a sliding pane's content with the picture the content gave as the slide began:
// the content, laid out once at its final size, is neither laid out nor painted again frame by
// frame (a tree of thousands of rows costs milliseconds each time). Opaque, so that the window
// skips the content under it; clicks pass through to the content, which is where it will stay.
class CSlidePicture : public QWidget {
public:
  // The picture is taken at once, so the content must already have its final size. Its geometry is
  // copied as it is, which requires `parent` to be the content's own parent.
  CSlidePicture(QWidget* content, QWidget* parent) : QWidget(parent), m_Picture(content->grab()) {
    setObjectName(QStringLiteral("SlidePicture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(content->geometry());
  }

protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    // An opaque widget has to cover its whole area, so the window colour goes beneath any
    // transparent parts of the picture.
    p.fillRect(e->rect(), palette().window());
    p.drawPixmap(0, 0, m_Picture);
  }

private:
  QPixmap m_Picture;
};

}  // namespace

// --- the manager

CDockingPaneManager::CDockingPaneManager(QObject* parent) : QObject(parent) {
  // The signal covers the whole application and can arrive before any pane exists; OnFocusChanged
  // leaves at once while no panel is out.
  connect(qApp, &QApplication::focusChanged, this, &CDockingPaneManager::OnFocusChanged);
}

CDockingPaneManager::~CDockingPaneManager() = default;

QString CDockingPaneManager::Caption(int id) {
  for (const DockingPaneRow& row : kPanes)
    if (row.id == id)
      return QString::fromLatin1(row.caption);
  return {};
}

QIcon CDockingPaneManager::PaneIcon(int id) {
  // The ids in this range are taken as consecutive, their distance from ID_PANE_DEVICES being the
  // image's index. An id outside it gets an empty icon.
  if (id < ID_PANE_DEVICES || id > ID_PANE_GROUPS_LIBRARY)
    return {};
  return QIcon(QPixmap::fromImage(paneart::PaneImage(id - ID_PANE_DEVICES)));
}

namespace {

// The longest items a tree pane shows at the usual first steps, at their depths: the first
// rectangles were made for a smaller font, and these must not be cut at the first start.
struct UsualItem {
  int pane;
  int depth;
  const char* text;
};
constexpr UsualItem kUsualItems[] = {
    {CDockingPaneManager::ID_PANE_DEVICES, 0, "Single Direct Connection"},
    {CDockingPaneManager::ID_PANE_DEVICES, 1, "Video Over IP Switcher 2x1"},
    {CDockingPaneManager::ID_PANE_DEVICES, 3, "192.168.001.100 (QX-HC4100 \"Main\")"},
    {CDockingPaneManager::ID_PANE_IP_SYSTEM, 0, "IP Matrix System Configuration"},
    {CDockingPaneManager::ID_PANE_IP_SYSTEM, 3, "01. Camera 1"},
    {CDockingPaneManager::ID_PANE_IP_RECEIVERS, 0, "Video Over IP RX"},
    {CDockingPaneManager::ID_PANE_IP_RECEIVERS, 1, "192.168.100.200 (Screen 10)"},
    {CDockingPaneManager::ID_PANE_IP_TRANSMITTERS, 0, "Video Over IP TX"},
    {CDockingPaneManager::ID_PANE_IP_TRANSMITTERS, 1, "192.168.100.200 (Camera 10)"},
};

// The width at which the widest of a pane's usual items fits. A pane without any in the table gets
// 0, so the caller's maximum leaves its own row's width standing.
int TreePaneWidth(int id, const QWidget& frame) {
  // The item on the canvas is drawn bold.
  QFont bold = frame.font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  const int indent = frame.style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, &frame);
  const int scrollBar = frame.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &frame);
  constexpr int kImage = 16 + 6;  // the item image and its gap
  constexpr int kFrame = 8;       // the pane's and the tree's frames
  int width = 0;
  // A top-level item already stands one step in, hence depth + 1. With an indentation of 20, a
  // scroll bar of 16 and a text of 150 at depth 1 this is 40 + 22 + 150 + 16 + 8 = 236.
  for (const UsualItem& item : kUsualItems)
    if (item.pane == id)
      width = std::max(width, (item.depth + 1) * indent + kImage + fm.horizontalAdvance(QLatin1String(item.text)) +
                                  scrollBar + kFrame);
  return width;
}

}  // namespace

// Works once; with panes present it returns false and changes nothing. The strips are made before
// the panes because hiding a pane at the end already rebuilds them.
bool CDockingPaneManager::CreatePanes(QMainWindow* frame) {
  if (!m_Panes.empty())
    return false;
  m_pFrame = frame;
  frame->setStyle(CDockingPanePaintManager::Instance());
  frame->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                        QMainWindow::AllowTabbedDocks);
  for (PaneSide side : {PaneSide::Left, PaneSide::Right, PaneSide::Top, PaneSide::Bottom}) {
    auto* bar = new QToolBar(frame);
    // A style set on a widget does not pass to its children, so the frame's does not reach the
    // bar.
    bar->setStyle(CDockingPanePaintManager::Instance());  // its face drawn in bands
    bar->setObjectName(QStringLiteral("AutoHide%1").arg(QLatin1String(SideName(side))));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setVisible(false);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* strip = new CAutoHideStrip(side, this, bar);
    bar->addWidget(strip);
    frame->addToolBar(StripArea(side), bar);
    // UpdateStrips shows the bar as soon as a pane is hidden at its side.
    bar->hide();
    m_Strips[static_cast<size_t>(side)] = strip;
    m_StripBars[static_cast<size_t>(side)] = bar;
  }
  for (const DockingPaneRow& row : kPanes) {
    auto* pane = new CDockingPane(row.id, QString::fromLatin1(row.caption), this, frame);
    pane->setWindowIcon(PaneIcon(row.id));
    pane->setContextMenuPolicy(Qt::PreventContextMenu);
    pane->toggleViewAction()->setVisible(false);
    pane->m_DockedSize = QSize(std::max(row.width, TreePaneWidth(row.id, *frame)), row.height);
    // The four vectors grow together, so that one index means the same pane in all of them.
    m_Panes.push_back(pane);
    m_Modes.push_back(PaneMode::Docked);
    m_Sides.push_back(PaneSide::Left);
    m_Shown.push_back(false);
    // A hidden pane that starts or stops floating keeps its mode, so that one on a strip or closed
    // does not lose it; ShowPane settles docked or floating when a closed pane comes back. The
    // buttons and the caption style follow in either case, as both depend on isFloating().
    connect(pane, &QDockWidget::topLevelChanged, this, [this, pane](bool floating) {
      if (floating)
        pane->setWindowOpacity(m_nOpacity / 255.0);
      if (pane->isVisible())
        SetMode(pane, floating ? PaneMode::Floating : PaneMode::Docked);
      pane->CaptionBar()->UpdateButtons();
      pane->CaptionBar()->ApplyFrameStyle();
    });
    connect(pane, &QDockWidget::visibilityChanged, this, [this, pane](bool visible) {
      const size_t i = static_cast<size_t>(std::find(m_Panes.begin(), m_Panes.end(), pane) - m_Panes.begin());
      // PaneShowing goes out once per pane, at its first showing. SlideOut uses the same flag,
      // since a pane first seen in the panel stays hidden itself and would not get here.
      if (visible && !m_Shown[i]) {
        m_Shown[i] = true;
        emit PaneShowing(pane->Id());
      }
    });
  }
  // The bottom corners go to the side areas, so the left and right columns run down the full
  // height and the bottom area lies between them.
  frame->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  frame->setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  frame->addDockWidget(Qt::LeftDockWidgetArea, FindPane(ID_PANE_DEVICES));
  frame->splitDockWidget(FindPane(ID_PANE_DEVICES), FindPane(ID_PANE_IP_SYSTEM), Qt::Horizontal);
  frame->addDockWidget(Qt::BottomDockWidgetArea, FindPane(ID_PANE_STATUS));
  for (int id : {ID_PANE_IP_RECEIVERS, ID_PANE_IP_TRANSMITTERS, ID_PANE_PROPERTIES,
                 ID_PANE_DEVICES_LIBRARY, ID_PANE_GROUPS_LIBRARY})
    frame->addDockWidget(Qt::RightDockWidgetArea, FindPane(id));
  // ShowPane and HidePane cannot give lasting sizes before the frame is shown, so eventFilter sets
  // them then.
  m_bFirstArrangement = true;
  frame->installEventFilter(this);
  FindPane(ID_PANE_DEVICES)->SetOptions(kPaneNoClose | kPaneNoHide);
  ShowPane(ID_PANE_DEVICES, false);
  // The panes were docked first because HidePane takes the strip from the dock area. This order is
  // also that of the tabs: Properties comes first on the right strip, although IP Receivers stands
  // before it in kPanes.
  for (int id : {ID_PANE_IP_SYSTEM, ID_PANE_STATUS, ID_PANE_PROPERTIES, ID_PANE_IP_RECEIVERS,
                 ID_PANE_IP_TRANSMITTERS, ID_PANE_DEVICES_LIBRARY, ID_PANE_GROUPS_LIBRARY})
    HidePane(id);
  return true;
}

CDockingPane* CDockingPaneManager::FindPane(int id) const {
  for (CDockingPane* pane : m_Panes)
    if (pane->Id() == id)
      return pane;
  return nullptr;
}

void CDockingPaneManager::AttachView(int id, QWidget* view) {
  if (CDockingPane* pane = FindPane(id)) {
    // The panel holds the old view, so that goes back to the pane before it is replaced; otherwise
    // the panel would keep showing it.
    if (m_pPanel && m_pPanel->Pane() == pane)
      SlideIn();
    pane->SetContent(view);
  }
}

// An unknown id reads as Hidden.
PaneMode CDockingPaneManager::Mode(int id) const {
  for (size_t i = 0; i < m_Panes.size(); ++i)
    if (m_Panes[i]->Id() == id)
      return m_Modes[i];
  return PaneMode::Hidden;
}

PaneSide CDockingPaneManager::StripSide(int id) const {
  for (size_t i = 0; i < m_Panes.size(); ++i)
    if (m_Panes[i]->Id() == id)
      return m_Sides[i];
  return PaneSide::Left;
}

// Records the mode and side without showing or hiding the pane, which is up to the caller. The
// strips are rebuilt when the pane enters or leaves auto-hide, or changes sides within it.
void CDockingPaneManager::SetMode(CDockingPane* pane, PaneMode mode, PaneSide side) {
  const size_t i = static_cast<size_t>(std::find(m_Panes.begin(), m_Panes.end(), pane) - m_Panes.begin());
  if (i >= m_Panes.size())
    return;
  const bool stripsChange = m_Modes[i] == PaneMode::AutoHidden || mode == PaneMode::AutoHidden;
  m_Modes[i] = mode;
  m_Sides[i] = side;
  if (stripsChange)
    UpdateStrips();
}

void CDockingPaneManager::UpdateStrips() {
  for (PaneSide side : {PaneSide::Left, PaneSide::Right, PaneSide::Top, PaneSide::Bottom}) {
    std::vector<int> ids;
    for (size_t i = 0; i < m_Panes.size(); ++i)
      if (m_Modes[i] == PaneMode::AutoHidden && m_Sides[i] == side)
        ids.push_back(m_Panes[i]->Id());
    const size_t s = static_cast<size_t>(side);
    // Tabs keep the order in which their panes were hidden.
    std::vector<int> ordered;
    for (int id : m_Strips[s]->PaneIds())
      if (std::find(ids.begin(), ids.end(), id) != ids.end())
        ordered.push_back(id);
    // Newly hidden panes go behind those already there: if the strip shows 5, 3 and the hidden
    // panes in pane order are 3, 4, 5, the result is 5, 3, 4.
    for (int id : ids)
      if (std::find(ordered.begin(), ordered.end(), id) == ordered.end())
        ordered.push_back(id);
    m_StripBars[s]->setVisible(!ordered.empty());
    m_Strips[s]->SetPanes(std::move(ordered));
  }
}

PaneSide CDockingPaneManager::SideOf(Qt::DockWidgetArea area) {
  switch (area) {
  case Qt::RightDockWidgetArea: return PaneSide::Right;
  case Qt::TopDockWidgetArea: return PaneSide::Top;
  case Qt::BottomDockWidgetArea: return PaneSide::Bottom;
  default: return PaneSide::Left;
  }
}

// Brings a pane into view from whatever mode it is in. An auto-hidden one slides out and keeps its
// mode; docking it for good is DockPane's work.
void CDockingPaneManager::ShowPane(int id, bool focus) {
  CDockingPane* pane = FindPane(id);
  if (!pane)
    return;
  switch (Mode(id)) {
  case PaneMode::AutoHidden:
    SlideOut(id);
    break;
  case PaneMode::Hidden:
    pane->show();
    SetMode(pane, pane->isFloating() ? PaneMode::Floating : PaneMode::Docked);
    if (!pane->isFloating())
      RestoreDockedSize(pane);
    break;
  default:
    pane->show();
    break;
  }
  // Raising brings a docked pane to the front of its tab group. A slid-out pane is itself hidden,
  // and its panel was raised by SlideOut.
  if (Mode(id) != PaneMode::AutoHidden)
    pane->raise();
  if (focus && pane->Content())
    pane->Content()->setFocus(Qt::OtherFocusReason);
}

void CDockingPaneManager::HidePane(int id) {
  CDockingPane* pane = FindPane(id);
  if (!pane || pane->isFloating() || Mode(id) == PaneMode::AutoHidden)
    return;
  // The size is taken before hiding and while the pane is visible, as it means nothing otherwise.
  // OwnSize needs m_nNarrowedTo, so that is cleared afterwards.
  if (pane->isVisible())
    pane->m_DockedSize = OwnSize(pane);
  pane->m_nNarrowedTo = 0;
  const PaneSide side = SideOf(m_pFrame->dockWidgetArea(pane));
  pane->hide();
  SetMode(pane, PaneMode::AutoHidden, side);
}

void CDockingPaneManager::DockPane(int id) {
  CDockingPane* pane = FindPane(id);
  if (!pane || Mode(id) != PaneMode::AutoHidden)
    return;
  // The view must be back in the pane before the pane shows, else it would come up empty.
  if (m_pPanel && m_pPanel->Pane() == pane)
    SlideIn();
  SetMode(pane, PaneMode::Docked);
  pane->show();
  // The pane first gets its own width back; KeepCanvasWidth then takes some of it away if the
  // canvas has become too narrow, and sets the mark anew.
  pane->m_nNarrowedTo = 0;
  RestoreDockedSize(pane);
  KeepCanvasWidth();
}

// Widens a pane that the manager narrowed so that its controls fit, as when new content needs more
// room. It does not narrow a pane.
void CDockingPaneManager::FitToContent(int id) {
  CDockingPane* pane = FindPane(id);
  if (!pane || Mode(id) != PaneMode::Docked || pane->isHidden() || pane->isFloating() || !m_pFrame->isVisible())
    return;
  // A width other than the imposed one was set by hand or by the layout and is left alone.
  if (pane->m_nNarrowedTo <= 0 || pane->width() != pane->m_nNarrowedTo)
    return;
  // The pane's own width is the limit: with 300 of its own, a need of 240 gives 240 and a need of
  // 350 gives 300.
  const int need = std::min(ContentWidth(pane), pane->m_DockedSize.width());
  if (need <= pane->width())
    return;
  // The panes of its column widen with it: a width the manager gave stays one it gave.
  std::vector<std::pair<CDockingPane*, int>> before;
  for (CDockingPane* other : m_Panes)
    if (!other->isHidden() && !other->isFloating() && other->m_nNarrowedTo > 0)
      before.emplace_back(other, other->width());
  m_pFrame->resizeDocks({pane}, {need}, Qt::Horizontal);
  m_pFrame->layout()->activate();
  // Moves the mark to the new width for panes that still had the imposed one. At 240 of an own 300
  // the mark becomes 240; at 300 the pane has its own width again and the mark is cleared.
  for (const auto& [other, width] : before)
    if (other->width() != width && width == other->m_nNarrowedTo)
      other->m_nNarrowedTo = other->width() < other->m_DockedSize.width() ? other->width() : 0;
  // The extra width may have come from the canvas, so its share is checked again.
  KeepCanvasWidth();
}

QSize CDockingPaneManager::OwnSize(const CDockingPane* pane) {
  // Narrowed for the canvas and not moved since: the width it came with is still its own. A pane
  // widened or narrowed by hand since then takes that width as its own.
  QSize size = pane->size();
  // With 300 of its own and narrowed to 200, a pane still 200 wide reports 300; dragged to 220, it
  // reports 220.
  if (pane->m_nNarrowedTo > 0 && pane->width() == pane->m_nNarrowedTo)
    size.setWidth(pane->m_DockedSize.width());
  return size;
}

// The pane width at which its visible scroll areas show their content without scrolling sideways.
// 0 means there is no demand: no visible content, or no area that counts.
int CDockingPaneManager::ContentWidth(const CDockingPane* pane) {
  QWidget* content = pane->Content();
  if (!content || !content->isVisible())
    return 0;
  int need = 0;
  for (const QScrollArea* area : content->findChildren<QScrollArea*>()) {
    if (!area->isVisible() || !area->widget() || area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      continue;
    // Beside the content: the pane's frame and whatever stands beside the area, and room for a
    // vertical scroll bar that a shorter view may need.
    const QScrollBar* bar = area->verticalScrollBar();
    // A visible bar is already part of the difference between pane and viewport, so it is not
    // added twice.
    const int barWidth = bar->isVisible() ? 0 : bar->sizeHint().width();
    // For content of at least 250 in a pane of 220 with a viewport of 200 and a hidden bar of 16,
    // this is 250 + 20 + 16 = 286.
    need = std::max(need, area->widget()->minimumSizeHint().width() + pane->width() - area->viewport()->width() + barWidth);
  }
  return need;
}

// Takes width from the side columns until the canvas has what it wants, and marks the panes it
// narrowed. It works out target widths per column first, then asks the frame for them in one call.
void CDockingPaneManager::KeepCanvasWidth() {
  QWidget* canvas = m_pFrame->centralWidget();
  if (!canvas || !m_pFrame->isVisible())  // a window not shown yet has no widths to keep
    return;
  m_pFrame->layout()->activate();  // the widths the pin gave
  // The canvas asks for the landscape frame at the readable zoom plus its own borders, but for no
  // more than its share of the docking area, so a small window does not demand the impossible.
  const int wanted = std::min(kLandscapeFrame.Width() * kReadableZoom / 100 + (canvas->width() - canvas->contentsRect().width()),
                              static_cast<int>(DockingArea().width() * kCanvasShare));
  const int missing = wanted - canvas->width();
  if (missing <= 0)
    return;
  // One pane per column: panes one above the other share their column's width.
  QList<QDockWidget*> columns;
  QList<int> widths;
  int total = 0;
  for (CDockingPane* pane : m_Panes) {
    const Qt::DockWidgetArea area = m_pFrame->dockWidgetArea(pane);
    if (pane->isHidden() || pane->isFloating() || (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea))
      continue;
    // Panes belong to one column when they are in the same area and their left edges are less than
    // 4 pixels apart. Counting one twice would take its width twice.
    bool known = false;
    for (QDockWidget* other : columns)
      known = known || (m_pFrame->dockWidgetArea(other) == area && std::abs(other->x() - pane->x()) < 4);
    if (known)
      continue;
    columns.append(pane);
    widths.append(pane->width());
    total += pane->width();
  }
  if (columns.isEmpty() || total <= 0)
    return;
  // A column keeps the width every control of its panes needs, and kNarrowestColumn while the
  // window has the room; in a window too narrow for that the canvas goes first, and a column
  // whose controls need less goes down to kLeastColumn.
  QList<int> needs;
  for (QDockWidget* column : columns) {
    int need = column->minimumSizeHint().width();
    for (CDockingPane* pane : m_Panes)
      if (!pane->isHidden() && !pane->isFloating() && m_pFrame->dockWidgetArea(pane) == m_pFrame->dockWidgetArea(column) &&
          std::abs(pane->x() - column->x()) < 4)
        need = std::max(need, ContentWidth(pane));
    needs.append(need);
  }
  // Each column gives its share of what is missing; what a column at its floor cannot give is
  // asked of the others, until the canvas has its width or every column is at its floor.
  int left = missing;
  // The columns go down to the comfortable floor first; the lower one is tried for what is still
  // missing after that.
  for (const int narrowest : {kNarrowestColumn, kLeastColumn}) {
    QList<int> floors;
    // A floor is not set above the present width, so a column that is already narrower is not
    // widened here.
    for (qsizetype i = 0; i < columns.size(); ++i)
      floors.append(std::min(widths[i], std::max(narrowest, needs[i])));
    // Say 100 are missing, with widths 300 and 200 and floors 280 and 100. The shares are 60 and
    // 40, but the first column can give just 20. The remaining 40 then fall on the second alone,
    // and the widths end at 280 and 120.
    while (left > 0) {
      qint64 above = 0;
      for (qsizetype i = 0; i < columns.size(); ++i)
        above += widths[i] > floors[i] ? widths[i] : 0;
      if (above == 0)
        break;
      int given = 0;
      for (qsizetype i = 0; i < columns.size() && given < left; ++i) {
        if (widths[i] <= floors[i])
          continue;
        // Rounded up, so that a column above its floor gives at least one pixel and the loop comes
        // to an end. The product is formed in 64 bits against overflow.
        const int share = static_cast<int>((static_cast<qint64>(left) * widths[i] + above - 1) / above);
        const int give = std::min({share, widths[i] - floors[i], left - given});
        widths[i] -= give;
        given += give;
      }
      left -= given;
    }
  }
  // The marks come from the widths the layout really gave, not from those asked for, because later
  // tests compare them with width() exactly. m_DockedSize is left alone, so the pane's own width
  // can come back.
  std::vector<std::pair<CDockingPane*, int>> before;
  for (CDockingPane* pane : m_Panes)
    if (!pane->isHidden() && !pane->isFloating())
      before.emplace_back(pane, pane->width());
  m_pFrame->resizeDocks(columns, widths, Qt::Horizontal);
  m_pFrame->layout()->activate();
  for (const auto& [pane, width] : before)
    if (pane->width() < width)
      pane->m_nNarrowedTo = pane->width();
}

void CDockingPaneManager::RestoreDockedSize(CDockingPane* pane) {
  // The pane comes back as wide (or as high) as it was docked.
  const Qt::DockWidgetArea area = m_pFrame->dockWidgetArea(pane);
  if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
    m_pFrame->resizeDocks({pane}, {pane->m_DockedSize.width()}, Qt::Horizontal);
    // Panes one above the other at that edge share its height.
    QList<QDockWidget*> column;
    for (CDockingPane* other : m_Panes)
      if (!other->isHidden() && !other->isFloating() && m_pFrame->dockWidgetArea(other) == area &&
          std::abs(other->x() - pane->x()) < 4)
        column.append(other);
    // Equal requests split the column evenly: three panes in a frame 900 high ask for 300 each.
    if (column.size() > 1)
      m_pFrame->resizeDocks(column, QList<int>(column.size(), std::max(1, m_pFrame->height() / static_cast<int>(column.size()))),
                            Qt::Vertical);
  }
  else if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
    m_pFrame->resizeDocks({pane}, {pane->m_DockedSize.height()}, Qt::Vertical);
}

bool CDockingPaneManager::eventFilter(QObject* watched, QEvent* e) {
  // Sizes given before the frame has its own size are lost: the first arrangement gets its
  // pane sizes as the frame shows, unless a layout has been applied since. They are laid out
  // before the window's first paint, which then draws the panes at the sizes they keep.
  if (watched == m_pFrame && e->type() == QEvent::Show) {
    // The filter serves one showing; sizes the user has set by a later one are not overwritten.
    m_pFrame->removeEventFilter(this);
    if (m_bFirstArrangement) {
      for (CDockingPane* pane : m_Panes)
        if (Mode(pane->Id()) == PaneMode::Docked && !pane->isHidden())
          RestoreDockedSize(pane);
      if (QLayout* layout = m_pFrame->layout())
        layout->activate();
    }
  }
  return QObject::eventFilter(watched, e);
}

// Hides the pane wherever it is. SetMode also takes its tab off the strip, and the remembered size
// lets ShowPane bring it back as it was.
void CDockingPaneManager::ClosePane(int id) {
  CDockingPane* pane = FindPane(id);
  if (!pane)
    return;
  if (m_pPanel && m_pPanel->Pane() == pane)
    SlideIn();
  if (pane->isVisible() && !pane->isFloating())
    pane->m_DockedSize = OwnSize(pane);
  pane->m_nNarrowedTo = 0;
  pane->hide();
  SetMode(pane, PaneMode::Hidden);
}

// QRect's right and bottom are the last pixels inside, hence the steps of one: a strip 24 wide at
// x 0 ends at 23, and the room begins at 24.
QRect CDockingPaneManager::DockingArea() const {
  // The room between the strips, below the menu and above the status bar.
  QRect inner = m_pFrame->rect();
  if (QWidget* menu = m_pFrame->menuWidget(); menu && menu->isVisible())
    inner.setTop(menu->geometry().bottom() + 1);
  // Looked up as a child because QMainWindow::statusBar() would create a bar where there is none.
  if (QStatusBar* status = m_pFrame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
      status && status->isVisible())
    inner.setBottom(status->geometry().top() - 1);
  // Strips by where they are, so that a mirrored frame puts the panel beside its strip.
  for (PaneSide side : {PaneSide::Left, PaneSide::Right, PaneSide::Top, PaneSide::Bottom}) {
    QToolBar* b = m_StripBars[static_cast<size_t>(side)];
    if (!b->isVisible())
      continue;
    const QRect r = b->geometry();
    const bool vertical = side == PaneSide::Left || side == PaneSide::Right;
    if (vertical && IsOnNearSide(side, r))
      inner.setLeft(std::max(inner.left(), r.right() + 1));
    else if (vertical)
      inner.setRight(std::min(inner.right(), r.left() - 1));
    else if (IsOnNearSide(side, r))
      inner.setTop(std::max(inner.top(), r.bottom() + 1));
    else
      inner.setBottom(std::min(inner.bottom(), r.top() - 1));
  }
  return inner;
}

// Near means the left or upper half of the frame, judged by where `r` lies and not by the name of
// its side.
bool CDockingPaneManager::IsOnNearSide(PaneSide side, const QRect& r) const {
  const QPoint middle = m_pFrame->rect().center();
  return side == PaneSide::Left || side == PaneSide::Right ? r.center().x() < middle.x() : r.center().y() < middle.y();
}

QRect CDockingPaneManager::PanelGeometry(CDockingPane* pane) const {
  const QRect inner = DockingArea();
  const PaneSide side = StripSide(pane->Id());
  const QRect strip = m_StripBars[static_cast<size_t>(side)]->geometry();
  const bool near = IsOnNearSide(side, strip);
  // A remembered width below 80 is raised to it, and one beyond the room is cut: 40 gives 80, and
  // 300 in a room of 250 gives 250.
  const int w = std::min(std::max(pane->m_DockedSize.width(), 80), inner.width());
  const int h = std::min(std::max(pane->m_DockedSize.height(), 60), inner.height());
  // The panel takes the full height of the room and lies against its strip. At the far side, a
  // right edge at 999 and a width of 300 put its left at 700.
  if (side == PaneSide::Left || side == PaneSide::Right)
    return near ? QRect(inner.left(), inner.top(), w, inner.height())
                : QRect(inner.right() + 1 - w, inner.top(), w, inner.height());
  return near ? QRect(inner.left(), inner.top(), inner.width(), h)
              : QRect(inner.left(), inner.bottom() + 1 - h, inner.width(), h);
}

void CDockingPaneManager::SlideOut(int id) {
  CDockingPane* pane = FindPane(id);
  if (!pane || Mode(id) != PaneMode::AutoHidden)
    return;
  if (m_pPanel && m_pPanel->Pane() == pane)
    return;
  // There is one panel at a time; the one still out has to return its view before m_pPanel is
  // overwritten.
  SlideIn();
  const size_t i = static_cast<size_t>(std::find(m_Panes.begin(), m_Panes.end(), pane) - m_Panes.begin());
  // Announced before the panel is built, so a view attached in answer goes into the pane and is
  // picked up by the panel's constructor.
  if (!m_Shown[i]) {
    m_Shown[i] = true;
    emit PaneShowing(id);
  }
  m_pPanel = new CAutoHidePanel(pane, m_pFrame);
  const QRect target = PanelGeometry(pane);
  // The slide starts one pixel thick at the strip: a target from 700 to 999 at the right starts at
  // 999 and grows leftwards.
  QRect start = target;
  // It grows out of its strip's edge.
  const QPoint middle = m_pFrame->rect().center();
  if (StripSide(id) == PaneSide::Left || StripSide(id) == PaneSide::Right) {
    if (target.center().x() < middle.x())
      start.setWidth(1);
    else
      start.setLeft(target.right());
  } else if (target.center().y() < middle.y()) {
    start.setHeight(1);
  } else {
    start.setTop(target.bottom());
  }
  // The panel is laid out once at its final size and only its edge moves: the layout stays off
  // while it grows, the panel clips its children, and a picture stands over the content.
  m_pPanel->setGeometry(target);
  m_pPanel->layout()->activate();
  m_pPanel->layout()->setEnabled(false);
  m_pPanel->setGeometry(start);
  m_pPanel->show();
  m_pPanel->raise();
  QPointer<QWidget> picture;
  // The picture is made after the layout has run, so it has the view's final size and place. As
  // the newest child it stands on top, and it needs its own show() because the panel is already
  // visible.
  if (QWidget* view = pane->Content()) {
    picture = new CSlidePicture(view, m_pPanel);
    picture->show();
  }
  // The animation and its connections belong to the panel, so they go when it is deleted.
  auto* slide = new QVariantAnimation(m_pPanel);
  slide->setDuration(kSlideMs);
  slide->setStartValue(start);
  slide->setEndValue(target);
  QPointer<CAutoHidePanel> panel = m_pPanel;
  connect(slide, &QVariantAnimation::valueChanged, m_pPanel, [panel](const QVariant& v) {
    if (panel)
      panel->setGeometry(v.toRect());
  });
  connect(slide, &QVariantAnimation::finished, m_pPanel, [this, slide, panel, picture, target] {
    // Cleared just for this slide, as m_pSlide may already point to a newer one.
    if (m_pSlide == slide)
      m_pSlide = nullptr;  // ended, though it is deleted only later
    if (!panel)
      return;
    panel->setGeometry(target);
    panel->layout()->setEnabled(true);
    panel->layout()->activate();
    delete picture.data();  // the content shows itself from now on
  });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  m_pSlide = slide;
  // Repaints the tabs, since the one whose pane is out is drawn differently.
  for (CAutoHideStrip* strip : m_Strips)
    strip->update();
}

void CDockingPaneManager::SlideIn() {
  if (!m_pPanel)
    return;
  CAutoHidePanel* panel = m_pPanel;
  // Cleared before the view moves: moving and hiding it can shift the focus, and OnFocusChanged
  // would otherwise come back in here.
  m_pPanel = nullptr;
  CDockingPane* pane = panel->Pane();
  // A slide stopped midway sends no finished signal; its picture and the switched-off layout go
  // with the panel.
  if (m_pSlide)
    m_pSlide->stop();
  // The view has to leave the panel before that is deleted, or it would be destroyed as its child.
  if (QWidget* view = pane->Content())
    pane->setWidget(view);  // back into its pane, which stays hidden
  panel->hide();
  panel->deleteLater();
  for (CAutoHideStrip* strip : m_Strips)
    strip->update();
}

void CDockingPaneManager::OnFocusChanged(QWidget* old, QWidget* now) {
  // Losing the focus to another part of the main window slides the pane back. Work inside the
  // pane keeps it out: a popup or dialog that the work opens is a window of its own (an open
  // combo's list, a progress dialog), and a focused control that the pane hides while it
  // shows new content hands the focus on without the user moving it.
  if (!m_pPanel || !now || now == m_pPanel || m_pPanel->isAncestorOf(now))
    return;
  // No focus at all, as when another application comes to the front, was ruled out above; this
  // lets the focus go to other windows of the application.
  if (now->window() != m_pFrame->window())
    return;
  if (old && m_pPanel->isAncestorOf(old) && !old->isVisible()) {
    // The focus comes back to the pane, so that a later click elsewhere still slides it in.
    QPointer<CAutoHidePanel> panel = m_pPanel;
    // Queued, so that the focus is set after the present change has run its course. The panel may
    // be gone by then, hence the guarded pointer.
    QMetaObject::invokeMethod(this, [panel] {
      if (panel && panel->isVisible())
        panel->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
    return;
  }
  SlideIn();
}

// Gives the chosen action's number, or 0 when the menu is dismissed, so an entry's data must not
// be 0. A runner, when set, takes the place of the menu's own event loop.
int CDockingPaneManager::RunMenu(QMenu& menu, const QPoint& at) {
  if (m_MenuRunner)
    return m_MenuRunner(menu, at);
  QAction* chosen = menu.exec(at);
  return chosen ? chosen->data().toInt() : 0;
}

void CDockingPaneManager::OnCaptionRightClick(CDockingPane*, const QPoint& globalPos) {
  QMenu menu(m_pFrame);
  // Panes in every mode are listed: choosing one on a strip slides it out, and choosing a closed
  // one brings it back.
  for (CDockingPane* pane : m_Panes)
    menu.addAction(pane->windowTitle())->setData(pane->Id());
  const int chosen = RunMenu(menu, globalPos);
  if (chosen > 0)
    ShowPane(chosen, true);
}

void CDockingPaneManager::SetDefaultPaneOptions(int options) {
  m_nDefaultOptions = options;
  for (CDockingPane* pane : m_Panes)
    pane->SetOptions(pane->Options());
}

// Has to follow a change of m_bFloatingFrameStyle, because button sizes, margins and font are set
// in ApplyFrameStyle and not while painting.
void CDockingPaneManager::ApplyFloatingFrameStyle() {
  for (CDockingPane* pane : m_Panes)
    pane->CaptionBar()->ApplyFrameStyle();
}

// The scale runs to 255, so 128 is about half. Docked panes are passed over and get the value when
// they start to float.
void CDockingPaneManager::SetFloatingOpacity(int opacity) {
  m_nOpacity = opacity;
  for (CDockingPane* pane : m_Panes)
    if (pane->isFloating())
      pane->setWindowOpacity(opacity / 255.0);
}

void CDockingPaneManager::CaptureLayout(CDockingPaneLayout& layout) const {
  layout.m_State = m_pFrame->saveState();
  layout.m_Panes.clear();
  for (size_t i = 0; i < m_Panes.size(); ++i) {
    CDockingPane* pane = m_Panes[i];
    PaneRecord record;
    record.id = pane->Id();
    // Cut to the length the loader accepts; one caption over it would make the whole section
    // unreadable.
    record.caption = pane->windowTitle().left(CDockingPaneLayout::kMaxCaption);
    // The pane's own bits are stored without the manager's defaults, which would otherwise become
    // its own on loading.
    record.options = pane->Options();
    record.mode = m_Modes[i];
    record.side = m_Sides[i];
    if (record.mode == PaneMode::Floating)
      record.floating = pane->geometry();
    layout.m_Panes.push_back(record);
  }
}

bool CDockingPaneManager::ApplyLayout(const CDockingPaneLayout& layout, bool withCaptions) {
  // The slid-out view goes back first, so that the dock state is applied to complete panes.
  SlideIn();
  // On failure the modes and sides are not set from the layout, but a slid-out pane has been put
  // back.
  if (!m_pFrame->restoreState(layout.m_State))
    return false;
  // A layout applied before the frame is shown brings its own sizes, which the first-show sizing
  // must not replace.
  m_bFirstArrangement = false;
  for (CDockingPane* pane : m_Panes)
    pane->m_nNarrowedTo = 0;  // the layout's widths are the panes' own
  for (size_t i = 0; i < m_Panes.size(); ++i) {
    CDockingPane* pane = m_Panes[i];
    const auto record = std::find_if(layout.m_Panes.begin(), layout.m_Panes.end(),
                                     [&](const PaneRecord& r) { return r.id == pane->Id(); });
    if (record == layout.m_Panes.end()) {
      // Not in the layout: as the dock state left it.
      m_Modes[i] = pane->isHidden() ? PaneMode::Hidden
                                    : pane->isFloating() ? PaneMode::Floating : PaneMode::Docked;
      continue;
    }
    if (withCaptions) {
      pane->setWindowTitle(record->caption);
      pane->SetOptions(record->options);
    }
    // Set after restoreState, whose floating changes may have passed through SetMode. Written
    // directly, so that the strips are rebuilt once at the end and not for each pane.
    m_Modes[i] = record->mode;
    m_Sides[i] = record->side;
    switch (record->mode) {
    case PaneMode::Docked:
      pane->setFloating(false);
      pane->show();
      break;
    case PaneMode::Floating:
      // Floating comes before the geometry, as a docked pane's place is decided by the frame's
      // layout.
      pane->setFloating(true);
      pane->setGeometry(record->floating);
      pane->show();
      break;
    case PaneMode::AutoHidden:
    case PaneMode::Hidden:
      pane->hide();
      break;
    }
  }
  // The dock state also restores whether the strip bars show, so this comes last and makes them
  // match the modes.
  UpdateStrips();
  return true;
}

// --- the look

void CDockingPaneManager::SetTheme(std::unique_ptr<CDockingTheme> theme) {
  // A null theme is refused, because ApplyTabLook uses the present one without a check.
  if (!theme)
    return;
  m_pTheme = std::move(theme);
  if (m_pFrame) {
    QPalette palette = m_pFrame->palette();
    m_pTheme->ApplyTo(palette);
    m_pFrame->setPalette(palette);
  }
  ApplyTabLook();
}

void CDockingPaneManager::ApplyTabLook() {
  if (m_pFrame) {
    const TabLook& tabs = m_pTheme->m_Tabs;
    m_pFrame->setTabPosition(Qt::AllDockWidgetAreas, tabs.atTop ? QTabWidget::North : QTabWidget::South);
    m_pFrame->setTabShape(tabs.docked == kTabsSheet ? QTabWidget::Triangular : QTabWidget::Rounded);
  }
  // The strips are null until CreatePanes has run, and a theme can be set before that.
  for (CAutoHideStrip* strip : m_Strips)
    if (strip)
      strip->update();
  for (CDockingPane* pane : m_Panes)
    pane->CaptionBar()->update();
  // The panel's caption is separate from the pane's own and is not reached by the loop above.
  if (m_pPanel)
    m_pPanel->CaptionBar()->update();
}

void CDockingPaneManager::SetThemeMargin(int margin) {
  if (margin == m_nThemeMargin)
    return;
  m_nThemeMargin = margin;
  // No margin at the top, so the caption stays flush with the pane's upper edge.
  for (CDockingPane* pane : m_Panes)
    pane->setContentsMargins(margin, 0, margin, margin);
}
