// The window's ribbon, status bar, built-in keys, zoom control and print-preview hook.
#include "app/ribbon/framebars.h"

#include "app/ribbon/keylocks.h"
#include "app/log/messagepane.h"
#include "app/ribbon/ribbonart.h"
#include "app/stringtable.h"
#include "platform/prompts.h"
#include "project/childview.h"
#include "ui/commandrouter.h"
#include "ui/ribbonbar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace {

constexpr int ID_APP_EXIT = 57665;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int kAppButton = 480;
constexpr int kAppButtonImage = 500;
// Marks a widget of the status bar as a pane and carries its number. FindStatusPane and
// StatusPaneIds recognise panes by this property alone, so a new pane must set it to be found.
constexpr char kPaneIdProperty[] = "paneId";

// The message pane, then the lock indicators, left to right.
struct StatusPane {
  // Serves both as the pane's number and as the command id under which its lit state is updated.
  int id;
  const char* text;
  keylocks::Lock lock;
};
constexpr StatusPane kIndicators[] = {
    {59137, "CAP", keylocks::Lock::Caps},
    {59138, "NUM", keylocks::Lock::Num},
    {59139, "SCRL", keylocks::Lock::Scroll},
};

// A group with fewer than four buttons is filled up with zeros by the initialiser. A full group
// has no end mark, and the loop over the array stops at its size.
struct RibbonGroup {
  int tab;
  int id;
  int buttons[4];  // 0 ends the list
};
constexpr int kTabs[] = {201, 350};
// The "Project" group carries the project download, which no other control reaches.
constexpr RibbonGroup kGroups[] = {
    {201, 202, {492, 493, 494, 495}},
    {201, 497, {498}},
    {201, 210, {330}},
    {201, 209, {212}},
    {350, 350, {354}},
    {350, 358, {359}},
};
// The buttons that carry the connection mode's check mark.
constexpr int kCheckableButtons[] = {492, 493, 494, 495};

// The Options popup: the ribbon colour sets, the other styles, the docking options.
constexpr int kColourSets[] = {2789, 2790, 2791, 2792};
constexpr int kOtherStyles[] = {2771, 2772, 2773, 2774, 2775, 2777, 2778, 2779, 2781, 2786, 2788};
constexpr int kDockingContext[] = {32794, 32795, 32809, 32814, 32815};
constexpr int kRightToLeft = 32839;

// The application button's popup: the first popup of the frame's menu.
struct MenuItem {
  int id;
  const char* text;
};
constexpr MenuItem kApplicationMenu[] = {{ID_APP_EXIT, "E&xit"}};

// 64-bit product, quotient rounded to the nearest integer with halves away from zero.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0)
    return -1;
  const long long product = static_cast<long long>(number) * numerator;
  long long quotient = product / denominator;
  const long long rest = product % denominator;
  // The remainder decides the rounding: 3 * 90 / 500 has quotient 0 and remainder 270, and 540 >=
  // 500 makes it 1. The sign is taken from the operands, because a quotient cut to 0 has lost it.
  if (2 * std::llabs(rest) >= std::llabs(static_cast<long long>(denominator)))
    quotient += (product < 0) != (denominator < 0) ? -1 : 1;
  return static_cast<int>(quotient);
}

}  // namespace

// --- status bar

CFrameBars::CFrameBars(IFrameBarsHost& host, QMainWindow& window, CCommandRouter& router)
    : m_host(host), m_window(window), m_Router(router) {}

// Builds the bar from left to right: the stretching message pane, the lock indicators, then the
// zoom panes. Each indicator registers its update handler in `commands` and binds its label to the
// router under the same id, which ties the label to the handler.
CMessagePane* CFrameBars::CreateStatusBar(CLogFrame& log, CCommandMap& commands) {
  QStatusBar* bar = m_window.statusBar();
  if (!bar)
    return nullptr;
  bar->setProperty("controlId", kStatusBarId);
  bar->setSizeGripEnabled(false);
  auto* message = new CMessagePane(bar);
  message->setObjectName(QStringLiteral("MessagePane"));
  message->SetLogFrame(&log);
  message->setProperty(kPaneIdProperty, 0);
  bar->addWidget(message, 1);
  for (const StatusPane& pane : kIndicators) {
    auto* label = new QLabel(QString::fromLatin1(pane.text), bar);
    label->setObjectName(QString::fromLatin1(pane.text));
    label->setProperty(kPaneIdProperty, pane.id);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    // All three labels are measured against the same text, so they get the same minimum width
    // whatever they show.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10);
    bar->addPermanentWidget(label);
    // Lit while the lock is on, as the update pass finds it.
    const keylocks::Lock lock = pane.lock;
    commands.OnUpdate(pane.id, [lock](CCmdUI& ui) { ui.Enable(keylocks::IsOn(lock)); });
    m_Router.BindControl(label, pane.id);
  }
  CreateZoomPanes(bar);
  return message;
}

void CFrameBars::CreateZoomPanes(QStatusBar* bar) {
  // The percent pane: a click is command 4210.
  auto* percent = new QToolButton(bar);
  percent->setObjectName(QStringLiteral("ZoomPercent"));
  percent->setProperty(kPaneIdProperty, kZoomPercentPane);
  percent->setAutoRaise(true);
  // Without focus, a click here leaves the keyboard with the widget that had it, such as the
  // canvas; the slider does the same.
  percent->setFocusPolicy(Qt::NoFocus);
  // Room for the highest zoom the slider can set, so the pane does not change width as the digits
  // change.
  percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("500%")) + 12);
  QObject::connect(percent, &QToolButton::clicked, &m_window, [this] { m_host.RunCommand(kZoomPercentPane); });
  // No taller than a text pane: the bar keeps its height, and the docking strips their place.
  const int paneHeight = percent->fontMetrics().height() + 2;
  percent->setMaximumHeight(paneHeight);
  bar->addPermanentWidget(percent);

  auto* slider = new QSlider(Qt::Horizontal, bar);
  slider->setObjectName(QStringLiteral("ZoomSlider"));
  slider->setProperty(kPaneIdProperty, kZoomSliderPane);
  // Matches the two scales of the zoom conversion: 0 is 10%, the middle at 500 is 100%, and 1000
  // is 500%.
  slider->setRange(0, 1000);
  slider->setFixedWidth(130);
  slider->setMaximumHeight(paneHeight);
  slider->setFocusPolicy(Qt::NoFocus);
  // The slider's actions as the scroll codes the zoom handler takes; the value follows from
  // the handler, which sets the slider's position itself.
  QObject::connect(slider, &QAbstractSlider::actionTriggered, &m_window, [this, slider](int action) {
    // Actions without a scroll code keep -1, which OnZoomSlider treats as no change.
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = 0; break;
    case QAbstractSlider::SliderSingleStepAdd: code = 1; break;
    case QAbstractSlider::SliderPageStepSub: code = 2; break;
    case QAbstractSlider::SliderPageStepAdd: code = 3; break;
    case QAbstractSlider::SliderMove: code = 5; break;
    case QAbstractSlider::SliderToMinimum: code = 6; break;
    case QAbstractSlider::SliderToMaximum: code = 7; break;
    default: break;
    }
    // Qt emits actionTriggered after sliderPosition has moved but before the value follows, so the
    // handler is given the new position and can still correct it. The zoom from before is kept to
    // tell whether it changed anything.
    const int before = m_nZoom;
    OnZoomSlider(slider, code, slider->sliderPosition());
    // A step that leaves the zoom as it was leaves the thumb where the zoom puts it.
    if (m_nZoom == before && code != 5)
      slider->setSliderPosition(SliderPosFromZoom(m_nZoom));
  });
  bar->addPermanentWidget(slider);
  // Comes last because the panes are looked up among the bar's children, by the property set
  // above.
  ShowZoomInPanes(m_nZoom);
}

void CFrameBars::ShowZoomInPanes(int percent) {
  if (auto* slider = qobject_cast<QSlider*>(FindStatusPane(kZoomSliderPane))) {
    // The thumb only mirrors a zoom that is already set, so the slider's signals are held back
    // while it is moved.
    const QSignalBlocker quiet(slider);
    slider->setValue(SliderPosFromZoom(percent));
  }
  const QString text = QString::asprintf("%i%%", percent);
  // The percent pane may be a label or a button, so both kinds are tried; with neither present the
  // text is dropped.
  QWidget* pane = FindStatusPane(kZoomPercentPane);
  if (auto* label = qobject_cast<QLabel*>(pane))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(pane))
    button->setText(text);
}

QWidget* CFrameBars::FindStatusPane(int id) const {
  // findChild only looks for a bar, while QMainWindow::statusBar() would create one when there is
  // none.
  QStatusBar* bar = m_window.findChild<QStatusBar*>();
  if (!bar)
    return nullptr;
  // The validity test is needed for pane 0: a widget without the property would also read as 0 and
  // could be taken for the message pane.
  for (QWidget* w : bar->findChildren<QWidget*>())
    if (w->property(kPaneIdProperty).isValid() && w->property(kPaneIdProperty).toInt() == id)
      return w;
  return nullptr;
}

std::vector<int> CFrameBars::StatusPaneIds() const {
  std::vector<int> ids;
  if (QStatusBar* bar = m_window.findChild<QStatusBar*>())
    for (QWidget* w : bar->findChildren<QWidget*>())
      if (w->property(kPaneIdProperty).isValid())
        ids.push_back(w->property(kPaneIdProperty).toInt());
  return ids;
}

// --- ribbon

bool CFrameBars::CreateRibbonBar() {
  auto* ribbon = new CRibbonBar(&m_window);

  // The application button opens the first popup of the frame's menu: "&Project" with Exit.
  // The control factory may make an item's control (Exit goes to the bottom bar).
  auto* project = new CRibbonSystemMenu(QStringLiteral("&Project"), ribbon);
  project->setObjectName(QStringLiteral("ApplicationMenu"));
  SetMenuIconSize(project, 32);
  for (const MenuItem& m : kApplicationMenu) {
    auto* item = new QAction(ribbonart::CommandIcon(m.id), QString::fromLatin1(m.text), project);
    item->setStatusTip(stringtable::Tooltip(m.id));
    m_Router.BindAction(item, m.id);
    CreateControlRecord record;
    record.id = m.id;
    record.bar = project;
    record.action = item;
    // The host's control is used only if the call succeeds and also fills in record.control;
    // otherwise the plain action becomes the menu item.
    if (m_host.CreateControl(record) && record.control)
      project->AddControl(record.control, record.kind);
    else
      project->AddItem(item);
  }
  m_Router.BindMenu(project);
  ribbon->SetApplicationButton(stringtable::Load(kAppButton), ribbonart::CommandIcon(kAppButtonImage), project);

  // The tabs come first, since each group names its tab by id, and each button in turn names its
  // group.
  for (int tab : kTabs)
    ribbon->AddTab(tab, stringtable::Caption(tab));
  for (const RibbonGroup& g : kGroups) {
    ribbon->AddGroup(g.tab, g.id, stringtable::Caption(g.id));
    for (int id : g.buttons) {
      if (id == 0)
        break;
      auto* action = new QAction(ribbonart::CommandIcon(id), stringtable::Caption(id), ribbon);
      action->setToolTip(stringtable::Tooltip(id));
      action->setStatusTip(stringtable::Tooltip(id));
      // An action must be checkable before it can show a check mark; the other buttons stay plain.
      action->setCheckable(std::find(std::begin(kCheckableButtons), std::end(kCheckableButtons), id) !=
                           std::end(kCheckableButtons));
      m_Router.BindAction(action, id);
      ribbon->AddButton(g.id, action);
    }
  }

  // The Options popup (menu 455) at the right end of the tab row, then the About button.
  auto* options = new QMenu(ribbon);
  options->setObjectName(QStringLiteral("OptionsMenu"));
  // Takes a constant array as well as an initializer list, so single items and whole sets go
  // through the same steps. The menu is bound after its items are in it.
  auto addItems = [this](QMenu* menu, const auto& ids) {
    for (int id : ids) {
      QAction* item = menu->addAction(stringtable::Caption(id));
      item->setCheckable(true);
      m_Router.BindAction(item, id);
    }
    m_Router.BindMenu(menu);
  };
  addItems(options, kColourSets);
  addItems(options->addMenu(QStringLiteral("Other Styles")), kOtherStyles);
  options->addSeparator();
  addItems(options->addMenu(QStringLiteral("Docking Context")), kDockingContext);
  addItems(options, std::initializer_list<int>{kRightToLeft});
  ribbon->AddPopupButton(QStringLiteral("Options"), options);

  auto* about = new QAction(ribbonart::CommandIcon(ID_APP_ABOUT), stringtable::Caption(ID_APP_ABOUT), ribbon);
  about->setToolTip(stringtable::Tooltip(ID_APP_ABOUT));
  about->setStatusTip(stringtable::Tooltip(ID_APP_ABOUT));
  m_Router.BindAction(about, ID_APP_ABOUT);
  ribbon->AddCornerButton(about);

  // Right clicks on the ribbon offer the customize sheet; tips may name a command's keys.
  QObject::connect(ribbon, &CRibbonBar::contextMenuRequested, &m_window,
                   [this](const QPoint& at) { m_host.OnRibbonContextMenu(at); });
  // The command id is read from the action's data; an action that carries none gives 0.
  ribbon->SetShortcutTextSource(
      [this](const QAction* action) { return m_host.ShortcutText(action->data().toInt()); });

  m_window.setMenuWidget(ribbon);
  // The member is set before the host applies its options, so host code that reaches the ribbon
  // through this object finds it in place.
  m_pRibbon = ribbon;
  m_host.ApplyCommandBarOptions();
  return true;
}

// Two key combinations may lead to one command, as Ctrl+X and Shift+Delete both give 558. F6 is
// wrapped because, without a modifier, there is no operator to form the combination.
std::vector<CShortcutTable::Entry> CFrameBars::BuiltInAccelerators() {
  return {
      {Qt::CTRL | Qt::Key_N, 551},       {Qt::CTRL | Qt::Key_L, 592},       {Qt::CTRL | Qt::Key_S, 571},
      {Qt::CTRL | Qt::Key_X, 558},       {Qt::SHIFT | Qt::Key_Delete, 558}, {Qt::CTRL | Qt::Key_Insert, 552},
      {Qt::SHIFT | Qt::Key_Insert, 555}, {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
      {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
  };
}

// Moves the focus one step round a ring of panes, built afresh at each call, so panes that were
// opened or closed since need no bookkeeping.
void CFrameBars::OnNextPane(bool previous) {
  // The canvas, then the panes that show, in the order they were made.
  std::vector<QWidget*> panes;
  if (CChildView* canvas = m_host.CanvasView())
    panes.push_back(canvas);
  for (QDockWidget* dock : m_window.findChildren<QDockWidget*>())
    if (dock->isVisible() && dock->widget() && dock->widget()->isVisible())
      panes.push_back(dock->widget());
  if (panes.empty())
    return;
  const QWidget* focus = QApplication::focusWidget();
  // Stays -1 when nothing has the focus or the focus lies outside these panes, for instance in the
  // ribbon.
  int current = -1;
  for (size_t i = 0; i < panes.size() && focus; ++i)
    if (panes[i] == focus || panes[i]->isAncestorOf(focus))
      current = static_cast<int>(i);
  const int count = static_cast<int>(panes.size());
  // Going back adds count - 1 instead of subtracting 1, which keeps the remainder from going
  // negative: with 3 panes, back from 0 is (0 + 2) % 3 = 2. Without a current pane, forward starts
  // at the first and back at the last.
  const int next = current < 0 ? (previous ? count - 1 : 0) : (current + (previous ? count - 1 : 1)) % count;
  QWidget* target = panes[static_cast<size_t>(next)];
  // A pane that does not take the Tab focus itself hands it to its first visible child that does.
  // If there is none, the pane stays the target.
  if (!(target->focusPolicy() & Qt::TabFocus))
    for (QWidget* child : target->findChildren<QWidget*>())
      if (child->isVisible() && (child->focusPolicy() & Qt::TabFocus)) {
        target = child;
        break;
      }
  // A floating pane is a window of its own, and a widget gets the keyboard only in the active
  // window, so the window is activated first.
  target->activateWindow();
  target->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

// --- zoom

void CFrameBars::SetZoom(int percent, bool apply) {
  if (percent == m_nZoom)
    return;
  // Stored before the canvas is told, so a nested call with the same percent returns at once. With
  // `apply` false the canvas is left alone and only the stored value and the panes change.
  m_nZoom = percent;
  CChildView* canvas = m_host.CanvasView();
  if (apply && canvas)
    canvas->SetZoom(percent);
  ShowZoomInPanes(percent);
}

void CFrameBars::SetFitToWindow(int fit, bool apply) {
  if (fit == m_bFitToWindow)
    return;
  // As in SetZoom, the new state is stored first, and `apply` decides only whether the canvas
  // hears of it.
  m_bFitToWindow = fit;
  CChildView* canvas = m_host.CanvasView();
  if (apply && canvas)
    canvas->SetFitToWindow(fit);
}

// Two straight scales meet at position 500, which is 100%. Below it, 250 gives 250 * 90 / 500 + 10
// = 55%; above it, 750 gives 250 * 400 / 500 + 100 = 300%.
int CFrameBars::ZoomFromSliderPos(int position) {
  if (position > 500)
    return MulDiv(position - 500, 400, 500) + 100;
  return MulDiv(position, 90, 500) + 10;
}

// The inverse of ZoomFromSliderPos: 55% gives 45 * 500 / 90 = 250 and 300% gives 200 * 500 / 400 +
// 500 = 750. Whole percents from 10 to 500 survive the way there and back despite the rounding, so
// a changed scale must be changed in both.
int CFrameBars::SliderPosFromZoom(int percent) {
  if (percent >= 100)
    return MulDiv(percent - 100, 500, 400) + 500;
  return MulDiv(percent - 10, 500, 90);
}

void CFrameBars::OnZoomSlider(QObject* control, int scrollCode, int position) {
  auto* slider = qobject_cast<QSlider*>(control);
  if (!slider)
    return;
  const int z = m_nZoom;
  int n = z;
  switch (scrollCode) {
    // Line steps land on multiples of ten: right from 55 gives (5 + 1) * 10 = 60. Page steps keep
    // the units, so 55 becomes 65. Both stop at 10 and 500.
    case 0: n = std::max((z / 10 - 1) * 10, 10); break;   // line left
    case 1: n = std::min((z / 10 + 1) * 10, 500); break;  // line right
    case 2: n = std::max(z - 10, 10); break;              // page left
    case 3: n = std::min(z + 10, 500); break;             // page right
    case 5:                                               // thumb track
      n = ZoomFromSliderPos(position);
      // Makes 100% easy to hit while dragging: 91 to 119 all become 100, so position 520, which is
      // 116%, snaps back. 90 and 120 are kept.
      if (n > 90 && n < 120)
        n = 100;
      break;
    case 6: n = 10; break;   // left end
    case 7: n = 500; break;  // right end
    default: break;          // thumb position and the rest
  }
  // An unchanged zoom ends here, before fit-to-window is switched off.
  if (n == z)
    return;
  m_nZoom = n;
  if (CChildView* canvas = m_host.CanvasView())
    canvas->SetZoom(n);
  // A zoom chosen with the slider replaces fit-to-window; when that is already off, the call
  // returns at once.
  SetFitToWindow(0, true);
  // Puts the thumb where the final zoom belongs, which after a snap or a rounded step is not where
  // the user's action left it.
  slider->setValue(SliderPosFromZoom(n));
  ShowZoomInPanes(n);
}

void CFrameBars::OnZoomIndicator() {
  qxms::AppMessageBox(QStringLiteral("Zoom dialog box"), qxms::MB_OK, &m_window);
  SetFitToWindow(0, true);
}

void CFrameBars::OnLayoutSwitch(int id) {
  auto* layouts = qobject_cast<QComboBox*>(FindStatusPane(kLayoutSwitchPane));
  if (!layouts)
    return;
  // An unknown id gives -1, and passing that to setCurrentIndex would clear the selection, so it
  // is filtered out below.
  const int index = layouts->findData(id);
  if (index >= 0)
    layouts->setCurrentIndex(index);
}

// --- print preview

void CFrameBars::OnSetPreviewMode(bool preview, CPrintPreviewState* state) {
  if (m_pRibbon)
    m_pRibbon->SetPreviewMode(preview);
  m_host.SetPanesPreviewMode(preview);
  SetFramePreviewMode(preview, state);
}

void CFrameBars::SetFramePreviewMode(bool preview, CPrintPreviewState* state) {
  // The mode is recorded even when there is no status bar or no state to work with.
  m_bPreviewMode = preview;
  QStatusBar* bar = m_window.findChild<QStatusBar*>();
  if (!bar || !state)
    return;
  if (preview) {
    // Notes whether the preview itself hides the bar, so that leaving brings back only a bar that
    // was showing before. isHidden is used because isVisible is also false while the window itself
    // is not shown.
    state->statusBarHidden = !bar->isHidden();
    bar->hide();
  } else if (state->statusBarHidden) {
    bar->show();
    state->statusBarHidden = false;
  }
}
