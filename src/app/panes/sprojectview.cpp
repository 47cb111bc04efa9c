/*
 * Shows the main window's devices as a tree and turns clicks on it and on the toolbar into calls
 * on that window. A rebuild notes the first visible item, empties the tree, lets the main window
 * write it anew, then puts back the selection and the scroll place. Pointers kept across a rebuild
 * are suspect: an object is read only after the main window confirms it, and an item only once it
 * is found in the new tree. The tree reports selections and right clicks as control command
 * events, which event() sorts out. Without a main window the tree stays empty and commands do
 * nothing.
 */
#include "app/panes/sprojectview.h"

#include "app/panes/paneart.h"
#include "app/panes/paneframe.h"
#include "device/csdevice.h"
#include "device/iorecords.h"
#include "network/iptvrecords.h"
#include "network/networktrees.h"
#include "ui/controlcommand.h"
#include "ui/edittreewriter.h"

#include <QAction>
#include <QDebug>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidgetItemIterator>
#include <QToolBar>

namespace {
// Objects record their tree item either as an opaque handle or as an integer. Both casts are
// unchecked, so the result may point to a deleted item; Build compares it with the tree's items
// before using it.
QTreeWidgetItem* Item(TreeItemHandle handle) { return static_cast<QTreeWidgetItem*>(handle); }
QTreeWidgetItem* Item(intptr_t handle) { return reinterpret_cast<QTreeWidgetItem*>(handle); }

// Depth first, the item before its children: the first exact match of column 0 wins, and null
// means no match in this subtree.
QTreeWidgetItem* FindInSubtree(QTreeWidgetItem* item, const QString& text) {
  if (item->text(0) == text)
    return item;
  for (int i = 0; i < item->childCount(); ++i)
    if (QTreeWidgetItem* found = FindInSubtree(item->child(i), text))
      return found;
  return nullptr;
}
}  // namespace

CSProjectView::CSProjectView(QWidget* parent)
    : CPaneView(kToolBarId, parent),
      m_pTree(new CDragDropTreeCtrl(this)),
      m_BuildSoon(this, [this] { Build(m_SoonTop); }) {
  m_pTree->hide();
  m_pTree->setObjectName(QStringLiteral("DevicesTree"));
  m_pTree->setProperty("controlId", kTreeId);
  // Items dragged from here are dropped on the IP System tree.
  m_pTree->m_nDragTarget = DRAG_TARGET_IPSYSTEM;
  m_pTree->m_bMultipleSelection = 0;
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, &CSProjectView::OnSelChanged);
  // An expansion ends the expand button's press.
  connect(m_pTree, &QTreeWidget::itemExpanded, this, [this] { m_pTree->m_hExpandItem = nullptr; });
  // A collapse ends the press in the same way.
  connect(m_pTree, &QTreeWidget::itemCollapsed, this, [this] { m_pTree->m_hExpandItem = nullptr; });
}

CSProjectView::~CSProjectView() = default;

QWidget* CSProjectView::CreatePaneContent() {
  m_pTree->SetImageList(paneart::DevicesImageList());
  m_pTree->show();
  // The first build has no earlier place to keep, so it starts from the top. EnsureCreated has
  // filled the toolbar by now, so the build's closing UpdateToolbar finds its buttons.
  RefreshTree(false);
  return m_pTree;
}

void CSProjectView::FillToolBar(QToolBar* bar) {
  static constexpr const char* kTips[] = {"Submission of a Network Tree",
                                          "Submission of a list of Devices Icons",
                                          "New Network Scan",
                                          "Rescan Network to Add Devices",
                                          "Connect to WAN/LAN Device by IP Address",
                                          "Connect to Single Device through the USB"};
  for (int i = 0; i < 6; ++i) {
    // The command ids run on from ID_SHOW_AS_TREE, so the tips, kToolbarPictures and the ids must
    // keep one order: button 3 gets 32920 + 3 = 32923, ID_ADD_TO_SCAN.
    const int id = ID_SHOW_AS_TREE + i;
    QAction* action = bar->addAction(paneart::ToolbarIcon(kToolbarPictures[i]), QString::fromLatin1(kTips[i]));
    action->setToolTip(QString::fromLatin1(kTips[i]));
    action->setData(id);
    action->setCheckable(true);
    // A click's own check toggle is undone: the states follow the main window's modes.
    connect(action, &QAction::triggered, this, [this, id] {
      OnToolbarCommand(id);
      UpdateToolbar();
    });
  }
}

// The index is the button's place in FillToolBar's order. Null until the toolbar is built, or for
// an index out of range.
QAction* CSProjectView::ToolAction(int index) const {
  QToolBar* bar = ToolBar();
  if (!bar || index < 0 || index >= bar->actions().size())
    return nullptr;
  return bar->actions().at(index);
}

void CSProjectView::SetMainFrame(IPaneFrame* frame) {
  m_pMainFrame = frame;
  if (!ToolBar() || !frame)
    return;
  ToolAction(0)->setChecked(frame->DevicesViewMode() == 0);
  ToolAction(1)->setChecked(frame->DevicesViewMode() == 1);
  ToolAction(1)->setEnabled(false);
  ToolAction(4)->setEnabled(false);
}

// Button and mode numbers differ: connection modes 1, 2, 4 and 3 check buttons 2, 3, 4 and 5. Mode
// 3, for example, checks only the USB button of these four, and any other mode clears them all.
void CSProjectView::UpdateToolbar() {
  if (!ToolBar() || !m_pMainFrame)
    return;
  const int display = m_pMainFrame->DevicesViewMode();
  const int connection = m_pMainFrame->ConnectionMode();
  ToolAction(0)->setChecked(display == 0);
  ToolAction(1)->setChecked(display == 1);
  ToolAction(1)->setEnabled(false);
  ToolAction(2)->setChecked(connection == 1);
  ToolAction(3)->setChecked(connection == 2);
  ToolAction(4)->setChecked(connection == 4);
  ToolAction(4)->setEnabled(false);
  ToolAction(5)->setChecked(connection == 3);
}

void CSProjectView::OnToolbarCommand(int id) {
  if (!m_pMainFrame)
    return;
  // A scan asks to save the configuration first: it knows of a name still being typed.
  m_pMainFrame->TakeTypedField();
  switch (id) {
  case ID_SHOW_AS_TREE: m_pMainFrame->ShowDevicesAsTree(); break;
  case ID_SHOW_AS_ICONS: m_pMainFrame->ShowDevicesAsIcons(); break;
  case ID_NETWORK_SCAN: m_pMainFrame->OnNetworkScan(); break;
  case ID_ADD_TO_SCAN: m_pMainFrame->OnAddToScan(); break;
  case ID_CONNECT_LAN: m_pMainFrame->OnConnectLanDevice(); break;
  case ID_CONNECT_USB: m_pMainFrame->OnConnectUsbDevice(); break;
  default: break;
  }
}

// The noted item's data is read only while the main window still holds its object: a scan
// may have deleted it since.
QTreeWidgetItem* CSProjectView::FindAgain(int kind, void* data) const {
  IPaneFrame& f = *m_pMainFrame;
  if (data) {
    // The pointer is only compared here; the casts below read the object, so this check has to
    // come first.
    if (!f.IsTreeObjectAlive(kind, data))
      return nullptr;
    switch (kind) {
    case kKindTransmitter: return Item(static_cast<IPTransmitterInfo*>(data)->TreeItem);
    case kKindReceiver: return Item(static_cast<IPReceiverInfo*>(data)->TreeItem);
    case kKindInput:
    case kKindOutput: return Item(static_cast<IODeviceInfo*>(data)->m_hItem);
    case kKindWall: return Item(static_cast<VideoWallInfo*>(data)->m_hItem);
    // Any other image that carries data is read as a CSDevice, so a new kind with another type
    // behind it needs a case of its own above.
    default: return Item(static_cast<CSDevice*>(data)->m_hItem);
    }
  }
  // Rows without data are known by their image alone: the two switchers by their position in the
  // main window's list, the groups by the item the main window recorded for them.
  switch (kind) {
  case kKindIPSwitcher: return f.SwitcherCount() >= 1 ? Item(f.SwitcherAt(0)->m_hItem) : nullptr;
  case kKindNV540Switcher: return f.SwitcherCount() >= 2 ? Item(f.SwitcherAt(1)->m_hItem) : nullptr;
  case kKindControllers: return Item(f.DeviceGroupItem(nettree::kGroupControllers));
  case kKindSwitchers: return Item(f.DeviceGroupItem(nettree::kGroupSwitchers));
  case kKindProcessors: return Item(f.DeviceGroupItem(nettree::kGroupProcessors));
  default: return nullptr;  // 16 and 17 have no recorded item
  }
}

// With an object on the canvas, the selected transmitter comes first, then the receiver, then the
// selected device, and last the canvas object itself if it is one of the first two switchers. The
// canvas's own selected device counts only when the canvas has no object.
QTreeWidgetItem* CSProjectView::ChooseSelection() const {
  IPaneFrame& f = *m_pMainFrame;
  CSDevice* canvas = f.GetCanvasObject();
  if (canvas) {
    if (IPTransmitterInfo* tx = f.SelectedTransmitter())
      return Item(tx->TreeItem);
    if (IPReceiverInfo* rx = f.SelectedReceiver())
      return Item(rx->TreeItem);
    if (CSDevice* selected = f.GetSelectedDevice())
      return Item(selected->m_hItem);
    for (int i = 0; i < 2; ++i)
      if (f.SwitcherCount() > i && f.SwitcherAt(i) == canvas)
        return Item(canvas->m_hItem);
    return nullptr;
  }
  CSDevice* chosen = f.CanvasSelectedDevice();
  return chosen ? Item(chosen->m_hItem) : nullptr;
}

CSProjectView::TopItem CSProjectView::NoteTopItem() const {
  TopItem noted;
  // The item at the viewport's top left corner. In an empty tree there is none and `noted` stays
  // false, which makes Build scroll to the top.
  if (QTreeWidgetItem* top = m_pTree->itemAt(0, 0)) {
    noted.kind = m_pTree->GetItemImage(top);
    noted.data = reinterpret_cast<void*>(m_pTree->GetItemData(top));
    noted.noted = true;
  }
  return noted;
}

// A second call before the build finds the tree already empty and leaves m_SoonTop as the first
// call noted it.
void CSProjectView::RefreshTreeSoon() {
  // The build keeps the place the tree had before it was emptied.
  if (m_pTree->topLevelItemCount() > 0)
    m_SoonTop = NoteTopItem();
  m_pTree->ClearSelection();
  m_BuildSoon.EmptyNowBuildSoon(*m_pTree);
}

void CSProjectView::RefreshTree(bool keepPosition) {
  // An emptied tree still waiting for its build keeps the place it had.
  if (!keepPosition)
    Build({});
  else
    Build(m_pTree->topLevelItemCount() == 0 ? m_SoonTop : NoteTopItem());
}

// `top` is a copy because callers pass m_SoonTop, which is reset below. Every build, direct or
// delayed, comes through here, so the reset keeps an old place from reaching a later one.
void CSProjectView::Build(TopItem top) {
  m_BuildSoon.Built();
  m_SoonTop = {};
  const int kind = top.kind;
  void* const data = top.data;
  const bool noted = top.noted;
  m_pTree->ClearSelection();
  m_pTree->clear();
  if (m_pMainFrame) {
    CEditTreeWriter writer(*m_pTree);
    m_pMainFrame->BuildNetworkTree(&writer, nullptr);
    // A handle an object kept from an earlier build, whose object this build left out, is
    // no item any more: only items of this tree count.
    QSet<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
      items.insert(*it);
    // Looked up after the build, so that handles the build has renewed are the ones read.
    QTreeWidgetItem* found = noted ? FindAgain(kind, data) : nullptr;
    if (!items.contains(found))
      found = nullptr;
    QTreeWidgetItem* chosen = ChooseSelection();
    // Selecting scrolls to the item; the noted first visible item wins.
    if (chosen && items.contains(chosen)) {
      m_pTree->SelectItemAdd(chosen);
      m_pTree->setCurrentItem(chosen);
    }
    if (found) {
      m_pTree->scrollToItem(found, QAbstractItemView::PositionAtTop);
      // scrollToItem may also scroll sideways to a nested item; this brings the left edge back
      // into view.
      m_pTree->horizontalScrollBar()->setValue(0);
    } else {
      m_pTree->scrollToTop();
    }
  }
  UpdateToolbar();
}

// Acts on the item the tree noted as last selected. A row without data does nothing unless it is
// one of the two switchers.
void CSProjectView::OnTreeSelect() {
  if (!m_pMainFrame)
    return;
  IPaneFrame& f = *m_pMainFrame;
  if (QTreeWidgetItem* item = m_pTree->m_hLastSelected) {
    const int kind = m_pTree->GetItemImage(item);
    void* data = reinterpret_cast<void*>(m_pTree->GetItemData(item));
    // The switcher rows are resolved by position and not through their data; the count check
    // covers a list that has become shorter than the tree shows.
    if (kind == kKindIPSwitcher) {
      if (f.SwitcherCount() >= 1)
        f.ShowDeviceOnCanvas(f.SwitcherAt(0), false);
    } else if (kind == kKindNV540Switcher) {
      if (f.SwitcherCount() >= 2)
        f.ShowDeviceOnCanvas(f.SwitcherAt(1), false);
    } else if (data) {
      switch (kind) {
      case kKindTransmitter:
      case kKindReceiver:
        if (kind == kKindTransmitter)
          f.SelectIPTransmitter(static_cast<IPTransmitterInfo*>(data), true, false);
        else
          f.SelectIPReceiver(static_cast<IPReceiverInfo*>(data), true, false);
        // An endpoint needs something on the canvas to be shown with: with an empty canvas,
        // transmitters and receivers bring up the first switcher, encoders and decoders the
        // second.
        if (!f.GetCanvasObject() && f.SwitcherCount() >= 1)
          f.ShowDeviceOnCanvas(f.SwitcherAt(0), false);
        break;
      case kKindInput:
      case kKindOutput:
        // When the main window reports true, the rest of this method is skipped and the item's
        // data is not touched again.
        if (f.RescanSelectedDevice(static_cast<IODeviceInfo*>(data)->m_strHost))
          return;
        break;
      case kKindEncoder:
      case kKindDecoder:
        f.SelectDevice(static_cast<CSDevice*>(data), true);
        if (!f.GetCanvasObject() && f.SwitcherCount() >= 2)
          f.ShowDeviceOnCanvas(f.SwitcherAt(1), false);
        break;
      default:
        // Images from 24 up are canvas devices. A lower one without a case, such as a wall (6),
        // selects nothing.
        if (kind >= kKindDevice)
          f.SelectCanvasDevice(static_cast<CSDevice*>(data), true);
        break;
      }
    }
  }
  if (QAction* lan = ToolAction(4))
    lan->setEnabled(false);
}

void CSProjectView::OnTreeRightClick() {
  if (!m_pTree->m_Selection.empty() && m_pMainFrame)
    m_pMainFrame->OnPaneContextMenu(-1);
}

// Bold follows the current item, also when Build sets it with setCurrentItem. Either end may be
// null, as when the tree had no current item before.
void CSProjectView::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (previous)
    m_pTree->SetItemBold(previous, false);
  if (current)
    m_pTree->SetItemBold(current, true);
}

bool CSProjectView::event(QEvent* e) {
  if (e->type() == CControlCommandEvent::EventType()) {
    switch (static_cast<CControlCommandEvent*>(e)->m_nId) {
    case CMD_SELECTION: OnTreeSelect(); break;
    case CMD_RIGHT_CLICK: OnTreeRightClick(); break;
    default: break;  // the Delete key's query answers 1; drops and drags here have no effect
    }
    e->accept();
    return true;
  }
  return CPaneView::event(e);
}

// The button's centre in screen coordinates, or (0, 0) when the index has no button.
QPoint CSProjectView::GetToolbarButtonPoint(int index) const {
  QAction* action = ToolAction(index);
  QWidget* control = action ? ToolBar()->widgetForAction(action) : nullptr;
  return control ? control->mapToGlobal(control->rect().center()) : QPoint(0, 0);
}

// `position` tells the cases apart: 1 before the item, 2 after it, 3 an item without data, 4 any
// other place. With 4 the result decides: null means no item under the pointer, otherwise the drop
// is on the item itself.
void* CSProjectView::GetDropTarget(int& position) const {
  QTreeWidgetItem* target = m_pTree->m_hHoverItem;
  if (!target) {
    position = 4;
    return nullptr;
  }
  void* data = reinterpret_cast<void*>(m_pTree->GetItemData(target));
  if (!data) {
    position = 3;
    return nullptr;
  }
  position = m_pTree->m_nInsertPosition == INSERT_BEFORE ? 1 : m_pTree->m_nInsertPosition == INSERT_AFTER ? 2 : 4;
  return data;
}

bool CSProjectView::IsDropBefore() const { return m_pTree->m_nInsertPosition == INSERT_BEFORE; }

// Searches the top-level items in order, each with its whole subtree, so of several equal texts
// the uppermost is returned.
QTreeWidgetItem* CSProjectView::FindItemByText(const QString& text) const {
  for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* found = FindInSubtree(m_pTree->topLevelItem(i), text))
      return found;
  return nullptr;
}
