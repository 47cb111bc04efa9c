/*
 * Shows a tab control of icon lists under a toolbar, and opens an editor over a list item's label.
 * Toolbar clicks go through OnToolbarCommand, which forwards to the main window or changes
 * m_bFilter and m_nSeparationMode; UpdateToolbar then derives the button checks from those two
 * fields. A command event from a list reaches event(), which opens a CMyEditBox through
 * StartLabelEdit; the editor hands its text back to CommitLabel. The content and SetMainFrame may
 * come in either order, since each passes the drag frame on to the lists that exist.
 */
#include "app/panes/libdeviceview.h"

#include "app/panes/paneart.h"
#include "app/panes/paneframe.h"
#include "device/csdevice.h"
#include "ui/controlcommand.h"

#include <QAction>
#include <QDebug>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

struct ToolRow {
  int id;
  const char* tip;
  const char* picture;
};
// Row order is button order. The texts are read as Latin-1 in FillToolBar, so keep them within
// that set.
constexpr ToolRow kTools[] = {
    {CLibDeviceView::ID_CONTROL_TREE, "Control Connectivity Tree", "control_tree"},
    {CLibDeviceView::ID_ZONE_TREE, "Zone's Connectivity Tree", "zone_tree"},
    {CLibDeviceView::ID_UNASSIGNED_ONLY, "Show Un-Assigned Devices Only", "unassigned_only"},
    {CLibDeviceView::ID_SEPARATE_ALL, "Separate Devices by All Categories", "separate_all"},
    {CLibDeviceView::ID_SEPARATE_USED, "Separate Devices by Used Categories", "separate_used"},
    {CLibDeviceView::ID_SEPARATE_COMMON, "Separate Devices by Common AV Categories", "separate_common"},
    {CLibDeviceView::ID_NO_SEPARATION, "Show All Devices without Separation", "no_separation"},
    {CLibDeviceView::ID_DELETE_DEVICE, "Delete Selected Device from the Project", "delete_device"},
};

// One device picture: a unit with a front panel, its colour and number after the image number.
QImage LibraryImage(int index) {
  const int s = CLibDeviceView::kIconSize;
  QImage image(s, s, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The remainders keep hue, saturation and value in range for any index from 0 up: image 5 gets
  // hue 235, saturation 200 and value 175.
  const QColor body = QColor::fromHsv((index * 47) % 360, 120 + (index % 3) * 40, 200 - (index % 4) * 25);
  p.setPen(QPen(body.darker(170), 1));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(2.5, 7.5, s - 5, s - 13), 3, 3);
  p.setBrush(body.lighter(150));
  p.drawRect(QRectF(5.5, 10.5, s - 11, 7));
  // Two rows of lamps: a device kind reads as a pattern of lit and dark ones.
  for (int i = 0; i < 6; ++i) {
    // Lamp i shows bit i of the index, so image 5 (binary 101) lights lamps 0 and 2. Six lamps
    // cover 0 to 63 only; image 64 repeats the dark row of image 0, and the printed number tells
    // them apart.
    const bool lit = (index >> (i % 6)) & 1;
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? QColor(80, 230, 90) : QColor(40, 60, 40));
    p.drawEllipse(QRectF(6 + i * 3.6, 20.5, 2.6, 2.6));
  }
  p.setPen(Qt::black);
  QFont font = p.font();
  font.setPixelSize(7);
  p.setFont(font);
  p.drawText(QRectF(5, 10, s - 10, 8), Qt::AlignCenter, QString::number(index));
  return image;
}

}  // namespace

namespace paneart {
// An icon's position in the result is its image number. QPixmap needs the GUI application to exist
// before this runs.
std::vector<QIcon> LibraryImageList() {
  std::vector<QIcon> icons;
  for (int i = 0; i < CLibDeviceView::kIconCount; ++i)
    icons.emplace_back(QPixmap::fromImage(LibraryImage(i)));
  return icons;
}
}  // namespace paneart

// --- the label editor -------------------------------------------------------------------------

CMyEditBox::CMyEditBox(const QString& text, CLibDeviceView* owner, int item)
    : CInPlaceEdit(text, item), m_pOwner(owner) {}

CMyEditBox::~CMyEditBox() = default;

// CommitLabel's answer is dropped here, so a refused label is not reported back to the editor.
void CMyEditBox::Commit(int item, const QString& text) { m_pOwner->CommitLabel(item, text); }

// Pairs with EndEdit, which switches the main window's in-place edit state off again.
void CMyEditBox::OnCreated() {
  if (m_pOwner && m_pOwner->MainFrame())
    m_pOwner->MainFrame()->SetInPlaceEdit(true);
}

// False only without an owner. With an owner but no main window the edit still ends, and there is
// no state to switch back.
bool CMyEditBox::EndEdit() {
  if (!m_pOwner)
    return false;
  if (m_pOwner->MainFrame())
    m_pOwner->MainFrame()->SetInPlaceEdit(false);
  return true;
}

// --- the view ---------------------------------------------------------------------------------

CLibDeviceView::CLibDeviceView(QWidget* parent) : CPaneView(kToolBarId, parent) { m_nTabLists.fill(-1); }

CLibDeviceView::~CLibDeviceView() = default;

QWidget* CLibDeviceView::CreatePaneContent() {
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(QStringLiteral("LibraryTabs"));
  m_pTabs->setProperty("controlId", static_cast<int>(kTabId));
  m_pTabs->setTabPosition(QTabWidget::North);
  // Drawn once and shared by the lists: 80 pictures instead of 41 times 80, which is 3280.
  const std::vector<QIcon> icons = paneart::LibraryImageList();
  for (int i = 0; i < kListCount; ++i) {
    // The tab control is the Qt parent and deletes the list; m_Lists only borrows the pointer.
    auto* list = new CDragDropListCtrl(m_pTabs);
    list->setProperty("controlId", static_cast<int>(kListId));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(kIconSize, kIconSize));
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);  // arranged again as the pane changes size
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFrameShape(QFrame::StyledPanel);
    list->SetImageList(icons);
    // Commands go past the tab control to this view.
    list->SetOwner(m_pTabs);
    list->m_bNotifyOwnerOwner = 1;
    list->m_nDragTarget = DRAG_TARGET_LIBRARY;
    // Still null if no main window has been set; SetMainFrame then hands the drag frame over
    // later.
    list->m_pMainFrame = m_pDragFrame;
    // Until a tab shows it, a list takes no room of its own.
    list->setGeometry(QRect());
    m_Lists[static_cast<size_t>(i)] = list;
  }
  Refresh();
  return m_pTabs;
}

void CLibDeviceView::FillToolBar(QToolBar* bar) {
  for (const ToolRow& row : kTools) {
    const QString tip = QString::fromLatin1(row.tip);
    QAction* action = bar->addAction(paneart::ToolbarIcon(row.picture), tip);
    action->setToolTip(tip);
    action->setData(row.id);
    action->setCheckable(row.id != ID_DELETE_DEVICE);
    // A click's own check toggle is undone: the checks follow the view's modes only.
    connect(action, &QAction::triggered, this, [this, action, id = row.id](bool checked) {
      // By the time triggered arrives Qt has already flipped the check, so `checked` is the new
      // state and its opposite is the old one. setChecked does not emit triggered, so this does
      // not call itself again.
      if (action->isCheckable())
        action->setChecked(!checked);
      OnToolbarCommand(id);
      // Needed besides the Refresh inside some commands, because Refresh updates the buttons only
      // when there is a project.
      UpdateToolbar();
    });
  }
  UpdateToolbar();
}

// Null for an index outside 0 to 40, and also before CreatePaneContent has made the lists.
CDragDropListCtrl* CLibDeviceView::List(int index) const {
  return index >= 0 && index < kListCount ? m_Lists[static_cast<size_t>(index)] : nullptr;
}

// Looks the action up by the id FillToolBar stored as its data; null until the toolbar exists.
QAction* CLibDeviceView::ToolAction(int id) const {
  if (!ToolBar())
    return nullptr;
  for (QAction* action : ToolBar()->actions())
    if (action->data().toInt() == id)
      return action;
  return nullptr;
}

// Setting the frame already held returns at once, so `dragFrame` is looked at only when the frame
// changes. Without one the cast is tried, which gives null for a null frame or one that is no
// IDragDropFrame.
void CLibDeviceView::SetMainFrame(IPaneFrame* frame, IDragDropFrame* dragFrame) {
  if (frame == m_pMainFrame)
    return;
  m_pMainFrame = frame;
  // The lists track the main window's panes while dragging.
  m_pDragFrame = dragFrame ? dragFrame : dynamic_cast<IDragDropFrame*>(frame);
  for (CDragDropListCtrl* list : m_Lists)
    if (list)
      list->m_pMainFrame = m_pDragFrame;
  Refresh();
}

void CLibDeviceView::Refresh() {
  for (int i = 0; i < kListCount; ++i)
    ClearList(i);
  if (m_pMainFrame && m_pMainFrame->ControlProject())
    UpdateToolbar();
}

void CLibDeviceView::ClearList(int index) {
  if (CDragDropListCtrl* list = List(index)) {
    // m_Selection holds row numbers, which StartLabelEdit uses to find items, so it is emptied
    // along with the rows.
    list->ClearSelection();
    list->clear();
  }
}

void CLibDeviceView::UpdateToolbar() {
  if (!ToolBar() || !m_pMainFrame)
    return;
  const auto check = [this](int id, bool on) {
    if (QAction* action = ToolAction(id))
      action->setChecked(on);
  };
  check(ID_CONTROL_TREE, true);
  check(ID_ZONE_TREE, false);
  // The button is down while m_bFilter is 0, its starting value; the first accepted click sets 1
  // and releases it.
  check(ID_UNASSIGNED_ONLY, m_bFilter == 0);
  // Relies on the four ids being consecutive and in mode order: mode 3 gives 32913 + 3 = 32916,
  // ID_NO_SEPARATION.
  for (int mode = SEPARATE_ALL; mode <= SEPARATE_NONE; ++mode)
    check(ID_SEPARATE_ALL + mode, m_nSeparationMode == mode);
}

bool CLibDeviceView::CommandsAllowed() const { return m_pMainFrame && m_pMainFrame->RibbonContext() == 0; }

void CLibDeviceView::OnToolbarCommand(int id) {
  // Runs ahead of the checks below, so it happens even for a command that is then refused.
  if (m_pMainFrame)
    m_pMainFrame->TakeTypedField();
  // CommandsAllowed is false without a main window, which is why the cases below use m_pMainFrame
  // untested.
  if (id == ID_DELETE_DEVICE || !CommandsAllowed())
    return;
  switch (id) {
  case ID_CONTROL_TREE: m_pMainFrame->ShowDevicesAsTree(); break;
  case ID_ZONE_TREE: m_pMainFrame->ShowDevicesAsIcons(); break;
  case ID_UNASSIGNED_ONLY:
    m_bFilter = m_bFilter ? 0 : 1;
    Refresh();
    break;
  case ID_SEPARATE_ALL:
  case ID_SEPARATE_USED:
  case ID_SEPARATE_COMMON:
  case ID_NO_SEPARATION:
    // The reverse of the sum in UpdateToolbar: 32915 - 32913 = 2, SEPARATE_COMMON.
    m_nSeparationMode = id - ID_SEPARATE_ALL;
    Refresh();
    break;
  default: break;
  }
}

// Goes from tab number to list number through m_nTabLists, as the two need not agree. Callers may
// pass a -1 straight to List(), which answers null.
int CLibDeviceView::GetCurrentList() const {
  const int tab = m_pTabs ? m_pTabs->currentIndex() : -1;
  if (tab < 0 || tab >= kListCount)
    return -1;
  return m_nTabLists[static_cast<size_t>(tab)];
}

void CLibDeviceView::StartLabelEdit() {
  CDragDropListCtrl* list = List(GetCurrentList());
  if (!list)
    return;
  const std::list<int> selection = list->m_Selection;
  if (selection.empty())
    return;
  const int item = selection.front();
  QListWidgetItem* entry = list->item(item);
  if (!entry)
    return;
  QRect rect = list->visualItemRect(entry);
  // Only the top edge moves, so the editor keeps the item's width and bottom edge: an item from 10
  // to 69 gives an editor from 44 to 69.
  rect.setTop(rect.top() + kLabelOffset);
  auto* editor = new CMyEditBox(entry->text(), this, item);
  editor->setProperty("controlId", static_cast<int>(kEditorId));
  editor->setFrame(true);
  // visualItemRect is in viewport coordinates, so the viewport has to be the parent, not the list.
  editor->Create(rect, list->viewport());
  editor->selectAll();
}

bool CLibDeviceView::CommitLabel(int item, const QString& text) {
  // Focus returns to the view first, whether or not the text is accepted.
  setFocus(Qt::OtherFocusReason);
  CDragDropListCtrl* list = List(GetCurrentList());
  // A negative item is what the editor gives for a focus loss (FocusLossItem), so that case ends
  // here.
  if (!list || item < 0)
    return false;
  if (!m_pMainFrame || !m_pMainFrame->ControlProject())
    return false;
  // The item data is a device address kept as an integer, so the device must outlive its list
  // item; zero means no device.
  const auto* device = reinterpret_cast<const CSDevice*>(list->GetItemData(item));
  return device && text != device->m_Edit.m_strName;
}

// The centre of the button in screen coordinates. A missing bar, index or widget gives (0, 0).
QPoint CLibDeviceView::GetToolbarButtonPoint(int index) const {
  QToolBar* bar = ToolBar();
  if (!bar || index < 0 || index >= bar->actions().size())
    return {};
  QWidget* button = bar->widgetForAction(bar->actions().at(index));
  return button ? button->mapToGlobal(button->rect().center()) : QPoint();
}

bool CLibDeviceView::event(QEvent* e) {
  if (e->type() == CControlCommandEvent::EventType()) {
    const int id = static_cast<CControlCommandEvent*>(e)->m_nId;
    if (id == CMD_RIGHT_CLICK || id == CMD_DOUBLE_CLICK)
      StartLabelEdit();
    // Control commands with other ids are consumed too and never reach CPaneView.
    return true;
  }
  return CPaneView::event(e);
}
