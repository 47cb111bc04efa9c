#include "app/ipsystem/controllerview.h"

#include "app/panes/paneart.h"
#include "app/panes/paneframe.h"
#include "core/undorecord.h"
#include "device/csdevice.h"
#include "device/iorecords.h"
#include "ipswitch/ipmatrix.h"
#include "ipswitch/ipswitcher.h"
#include "network/iptvrecords.h"
#include "pagemodel/element.h"
#include "platform/prompts.h"
#include "platform/turnbudget.h"
#include "ui/controlcommand.h"
#include "ui/edittreewriter.h"

#include <QAction>
#include <QComboBox>
#include <QStandardItemModel>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <algorithm>

namespace {

QTreeWidgetItem* Item(TreeItemHandle handle) { return static_cast<QTreeWidgetItem*>(handle); }

// The tree of a choice comes a pass of the loop after its panel's (the panel shown and its first
// paint take a turn of their own), in a turn with room for it: it waits a few passes at most, and
// the split work of the turns it waits in (a large panel's fitting) leaves it that room.
constexpr int kTreeRoomMs = 6;  // the tree of a large configuration made again, about
constexpr qxms::TurnWaitRule kChoiceTreeWait{.roomMs = kTreeRoomMs, .keepMs = kTreeRoomMs, .busyTurns = 3};

// The toolbar after its combo box: id, tip, face, and the main-window command that does the
// same (0: the view's own operation).
struct ToolRow {
  int id;
  const char* tip;
  const char* picture;
  int frameCommand;
};
constexpr ToolRow kTools[] = {
    {CControllerView::ID_LINK_REAL_DEVICES, "Link Real Devices with IP System Configuration", "link_devices", 249},
    {CControllerView::ID_SHOW_ADDRESSES, "Show IP Address and MAC Address", "show_addresses", 0},
    {CControllerView::ID_CREATE_CONFIGURATION, "Create New Video over IP Switcher Configuration", "new_configuration", 551},
    {CControllerView::ID_SAVE_CONFIGURATION, "Save Video over IP Switcher Configuration to the File", "save_configuration", 571},
    {CControllerView::ID_SAVE_CONFIGURATION_AS, "Save Video over IP Switcher Configuration as a New Switcher File",
     "save_configuration_as", 582},
    {CControllerView::ID_LOAD_TO_CONTROLLER, "Load Video over IP Switcher Configuration to the Controller", "load_to_controller", 592},
    {CControllerView::ID_ADD_AFTER_SELECTION, "Add Input/Otput to IP Switcher after Selection", "add_after_selection", 0},
    {CControllerView::ID_ADD_VIDEO_WALL, "Add Video Wall to NV540 Switcher for Selected Otput", "add_video_wall", 0},
    {CControllerView::ID_DELETE_SELECTED, "CAUTION: Delete Selected Input or Output of IP Switcher", "delete_selected", 0},
};

const ToolRow* FindTool(int id) {
  for (const ToolRow& row : kTools)
    if (row.id == id)
      return &row;
  return nullptr;
}

QTreeWidgetItem* FindInSiblings(QTreeWidgetItem* item, const QString& text) {
  for (; item; item = item->parent() ? item->parent()->child(item->parent()->indexOfChild(item) + 1)
                                     : item->treeWidget()->topLevelItem(
                                           item->treeWidget()->indexOfTopLevelItem(item) + 1)) {
    if (item->text(0) == text)
      return item;
    if (item->childCount() > 0)
      if (QTreeWidgetItem* found = FindInSiblings(item->child(0), text))
        return found;
  }
  return nullptr;
}

}  // namespace

bool IPaneFrame::IsIPSwitcherLinked() const {
  CSDevice* sw = SwitcherCount() > 2 ? SwitcherAt(2) : nullptr;
  return sw && sw->m_bLinked == 1;
}

CControllerView::CControllerView(QWidget* parent)
    : CPaneView(kToolBarId, parent),
      m_pTree(new CDragDropTreeCtrl(this)),
      m_BuildSoon(this, [this] { RefreshTree(false); }),
      m_ChoiceTreeWait(this, kChoiceTreeWait) {
  m_pTree->hide();
  m_pTree->setObjectName(QStringLiteral("IPSystemTree"));
  m_pTree->setProperty("controlId", kTreeId);
  // Items dragged from here go over the Devices pane, which takes nothing.
  m_pTree->m_nDragTarget = DRAG_TARGET_DEVICES;
  m_pTree->m_bMultipleSelection = 1;
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, &CControllerView::OnSelChanged);
  connect(m_pTree, &QTreeWidget::itemExpanded, this, &CControllerView::OnItemExpansion);
  connect(m_pTree, &QTreeWidget::itemCollapsed, this, &CControllerView::OnItemExpansion);
}

CControllerView::~CControllerView() = default;

QWidget* CControllerView::CreatePaneContent() {
  m_pTree->SetImageList(paneart::IPSystemImageList());
  m_pTree->show();
  RefreshTree(false);
  return m_pTree;
}

void CControllerView::FillToolBar(QToolBar* bar) {
  for (const ToolRow& row : kTools) {
    QAction* action = bar->addAction(paneart::ToolbarIcon(row.picture), QString::fromLatin1(row.tip));
    action->setToolTip(QString::fromLatin1(row.tip));
    action->setData(row.id);
    const int id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { OnToolbarCommand(id); });
  }
  // The two check marks follow the states, not the clicks.
  for (int id : {ID_LINK_REAL_DEVICES, ID_SHOW_ADDRESSES})
    for (QAction* action : bar->actions())
      if (action->data().toInt() == id) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this] { UpdateToolbar(); });
      }
}

QAction* CControllerView::ToolAction(int index) const {
  QToolBar* bar = ToolBar();
  if (!bar || index < 0 || index >= bar->actions().size())
    return nullptr;
  return bar->actions().at(index);
}

void CControllerView::SetMainFrame(IPaneFrame* frame) {
  m_pMainFrame = frame;
  // The base view makes the combo with the toolbar: a user's choice is command 32891.
  if (QComboBox* combo = Combo())
    connect(combo, &QComboBox::activated, this, &CControllerView::OnComboActivated, Qt::UniqueConnection);
  if (!frame)
    return;
  frame->LoadSwitcherList();
  FillSwitcherCombo();
  RefreshTree(true);
}

CSDevice* CControllerView::Configuration() const {
  return m_pMainFrame && m_pMainFrame->SwitcherCount() > 2 ? m_pMainFrame->SwitcherAt(2) : nullptr;
}

int CControllerView::KindOf(QTreeWidgetItem* item) const { return item ? m_pTree->GetItemImage(item) : -1; }

void* CControllerView::DataOf(QTreeWidgetItem* item) const {
  return item ? reinterpret_cast<void*>(m_pTree->GetItemData(item)) : nullptr;
}

void CControllerView::FillSwitcherCombo() {
  if (!m_pMainFrame)
    return;
  const QStringList& names = m_pMainFrame->SwitcherNameList();
  const int unlisted = m_pMainFrame->UnlistedSwitcherCount();
  QComboBox* combo = Combo();
  const int lines = static_cast<int>(names.size()) + 1 + (unlisted > 0 ? 1 : 0);
  if (combo && combo == m_pFilledCombo && names == m_FilledNames && unlisted == m_nFilledUnlisted &&
      combo->count() == lines) {
    combo->setCurrentIndex(static_cast<int>(names.size()));  // "Not Selected", as a refill leaves it
    return;
  }
  if (FillCombo(&names, -1)) {
    // The list shows part of a large folder: the user choosing learns of the rest here, on a
    // line that cannot be chosen.
    if (unlisted > 0) {
      combo->addItem(QStringLiteral("(%1 more configurations in the Switchers folder are not listed)").arg(unlisted));
      if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        model->item(combo->count() - 1)->setFlags(Qt::NoItemFlags);
    }
    m_pFilledCombo = combo;
    m_FilledNames = names;
    m_nFilledUnlisted = unlisted;
  }
}

// --- refresh

void CControllerView::RefreshTreeSoon() {
  DropPendingChoice();
  m_pTree->ClearSelection();
  m_BuildSoon.EmptyNowBuildSoon(*m_pTree);
}

void CControllerView::RefreshTree(bool keepPosition) {
  if (!ContentWindow())
    return;
  m_BuildSoon.Built();
  qxms::NoteTurnWork();
  CSDevice* sw = Configuration();
  // The noted item's data is compared, never read: the edit may have deleted it.
  int kind = -1;
  bool noted = false;
  int index = -1;
  if (sw && keepPosition) {
    if (QTreeWidgetItem* top = m_pTree->itemAt(0, 0)) {
      kind = KindOf(top);
      void* data = DataOf(top);
      noted = data != nullptr;
      if (kind == kKindInput)
        index = CIPSwitcher::FindInput(*sw, static_cast<IODeviceInfo*>(data));
      else if (kind == kKindOutput)
        index = CIPSwitcher::FindOutput(*sw, static_cast<IODeviceInfo*>(data));
    }
  }
  m_pTree->ClearSelection();
  m_pTree->clear();
  if (m_pMainFrame) {
    // Built apart and put in whole: a configuration of thousands of entries costs the tree one
    // insertion, not one per entry.
    CEditTreeWriter writer(*m_pTree, true);
    m_pMainFrame->BuildNetworkRoot(&writer, m_nShowAddresses, nullptr);
    writer.Attach();
    sw = Configuration();
    QTreeWidgetItem* found = nullptr;
    if (noted && sw) {
      switch (kind) {
      case kKindSwitcher: found = Item(sw->m_hItem); break;
      case kKindInputs: found = Item(sw->m_hInputsItem); break;
      case kKindOutputs: found = Item(sw->m_hOutputsItem); break;
      case kKindInput:
        if (index >= 0)
          found = Item(CIPSwitcher::GetInputTreeItem(*sw, index));
        break;
      case kKindOutput:
        if (index >= 0)
          found = Item(CIPSwitcher::GetOutputTreeItem(*sw, index));
        break;
      default: break;
      }
    }
    // Selecting scrolls to the item; the noted first visible item wins.
    if (sw && sw->m_hTreeSelectItem) {
      m_pTree->SelectItemAdd(Item(sw->m_hTreeSelectItem));
      m_pTree->setCurrentItem(Item(sw->m_hTreeSelectItem));
    }
    if (found) {
      m_pTree->scrollToItem(found, QAbstractItemView::PositionAtTop);
      m_pTree->horizontalScrollBar()->setValue(0);
    }
  }
  UpdateToolbar();
}

void CControllerView::RefreshSwitcherList() {
  if (!m_pMainFrame)
    return;
  // The names come beside the window and fill the combo when they are in; the chosen
  // configuration is read again now (a file that is not there leaves the one shown).
  const bool listing = m_pMainFrame->LoadSwitcherList();
  FillSwitcherCombo();
  const QStringList& names = m_pMainFrame->SwitcherNameList();
  if (!m_strSwitcherName.isEmpty() && (listing || names.contains(m_strSwitcherName, Qt::CaseSensitive))) {
    m_pMainFrame->LoadSwitcherFile(m_strSwitcherName);
    SelectComboText(m_strSwitcherName);
  }
  RefreshTree(true);
}

void CControllerView::UpdateToolbar() {
  if (!m_pMainFrame)
    return;
  FillSwitcherCombo();
  if (!m_strSwitcherName.isEmpty())
    SelectComboText(m_strSwitcherName);
  if (!ToolBar())
    return;
  for (int i = 1; QAction* action = ToolAction(i); ++i) {
    const ToolRow* row = FindTool(action->data().toInt());
    if (!row)
      continue;
    // A button whose main-window action is not built yet stands disabled.
    action->setEnabled(row->frameCommand == 0 || m_pMainFrame->IsCommandBuilt(row->frameCommand));
    if (row->id == ID_LINK_REAL_DEVICES)
      action->setChecked(Configuration() && !m_pMainFrame->IsIPSwitcherLinked());
    else if (row->id == ID_SHOW_ADDRESSES)
      action->setChecked(m_nShowAddresses == 1);
  }
}

void CControllerView::OnToolbarCommand(int id) {
  if (m_pMainFrame)
    m_pMainFrame->TakeTypedField();
  if (id == ID_CHOOSE_CONFIGURATION) {
    OnChooseConfiguration();
    return;
  }
  const ToolRow* row = FindTool(id);
  if (!row)
    return;
  if (row->frameCommand != 0) {
    if (m_pMainFrame)
      m_pMainFrame->RunCommand(row->frameCommand);
    return;
  }
  switch (id) {
  case ID_SHOW_ADDRESSES:
    m_nShowAddresses = m_nShowAddresses ? 0 : 1;
    RefreshTree(true);
    break;
  case ID_ADD_AFTER_SELECTION: AddAfterSelection(); break;
  case ID_ADD_VIDEO_WALL: AddVideoWall(); break;
  case ID_DELETE_SELECTED: DeleteSelectedItem(); break;
  default: break;
  }
}

void CControllerView::OnChooseConfiguration() {
  if (!m_pMainFrame)
    return;
  int comboIndex = -1;
  const QString text = GetComboText(comboIndex);
  // "Not Selected" changes nothing: the configuration loaded stays, and the combo names it again
  // (a key that moves past the last name lands there).
  if (text == QLatin1String(kNotSelected)) {
    if (Configuration() && !m_strSwitcherName.isEmpty())
      SelectComboText(m_strSwitcherName);
    return;
  }
  const QStringList& names = m_pMainFrame->SwitcherNameList();
  const int index = static_cast<int>(names.indexOf(text));
  if (index < 0)
    return;
  // The save question declined, or the file refused (its box said why): the combo shows what is
  // still loaded.
  const QString name = names.at(index);
  qxms::NoteTurnWork();  // split work after it in the turn leaves it room
  SwitcherFileRead read;
  if (!m_pMainFrame->ConfirmSaveSwitcher() || !m_pMainFrame->ReadSwitcherFile(name, read)) {
    SelectComboText(m_strSwitcherName.isEmpty() ? QString::fromLatin1(kNotSelected) : m_strSwitcherName);
    return;
  }
  // The file is read and accepted: the configuration is taken in and bound before the command
  // returns, so whatever acts on it next finds the one chosen. Its panel and its tree follow in
  // turns of the loop, each within a frame on a site of thousands of units; a later choice, or
  // the window closing, drops what is left of this one.
  m_bChoosing = true;
  m_pMainFrame->TakeSwitcherFile(read);
  m_strSwitcherName = name;
  // Its items showed the configuration that just went: out of the tree now, deleted on a turn
  // of their own (thousands of items).
  m_pTree->ClearSelection();
  m_BuildSoon.EmptyNow(*m_pTree);  // the choice's own build comes after its panel
  if (CSDevice* sw = Configuration())
    m_pMainFrame->ShowDeviceOnCanvasSoon(sw);
  m_bTreeAfterPass = true;  // not in the pass of the choice's own paint
  AskTreeOfChoice();
}

// The tree after the panel, whose turns come first, on a pass after the panel's. It is built
// from what is loaded when it comes: a configuration loaded again meanwhile is the one it shows.
void CControllerView::AskTreeOfChoice() {
  m_ChoiceTreeWait.Ask([this] {
    if (m_pMainFrame && m_pMainFrame->CanvasShowPending())
      m_bTreeAfterPass = true;
    else if (!std::exchange(m_bTreeAfterPass, false)) {
      m_bChoosing = false;
      RefreshTree(false);
      return;
    }
    AskTreeOfChoice();
  });
}

void CControllerView::DropPendingChoice() {
  m_ChoiceTreeWait.Drop();
  m_bChoosing = false;
}

// --- configuration edits

void CControllerView::FinishEdit(CSDevice& sw) {
  if (m_pMainFrame->GetCanvasObject() == &sw)
    m_pMainFrame->ShowDeviceOnCanvas(&sw, true);
  RefreshTree(true);
}

void CControllerView::AddSwitcherInput(int index) {
  if (CSDevice* sw = Configuration(); sw && m_pMainFrame->IPSwitcher().AddIPInput(*sw, index))
    FinishEdit(*sw);
}

void CControllerView::AddSwitcherOutput(int index) {
  if (CSDevice* sw = Configuration(); sw && m_pMainFrame->IPSwitcher().AddIPOutput(*sw, index))
    FinishEdit(*sw);
}

void CControllerView::AssignTransmitterToInput(int slot, int transmitter) {
  CSDevice* sw = Configuration();
  if (!sw || !m_pMainFrame->IPSwitcher().AssignInputFromScan(*sw, slot, transmitter))
    return;
  if (IPTransmitterInfo* record = m_pMainFrame->TransmitterAt(transmitter))
    m_pMainFrame->SelectIPTransmitter(record, true, false);
  FinishEdit(*sw);
}

void CControllerView::AssignReceiverToOutput(int slot, int receiver) {
  CSDevice* sw = Configuration();
  if (!sw || !m_pMainFrame->IPSwitcher().AssignOutputFromScan(*sw, slot, receiver))
    return;
  if (IPReceiverInfo* record = m_pMainFrame->ReceiverAt(receiver))
    m_pMainFrame->SelectIPReceiver(record, true, false);
  FinishEdit(*sw);
}

void CControllerView::AssignEncoderToInput(int slot, CSDevice* encoder) {
  CSDevice* sw = Configuration();
  if (!sw || !m_pMainFrame->IPSwitcher().AssignInputDevice(*sw, slot, encoder))
    return;
  m_pMainFrame->SelectDevice(encoder, true);
  FinishEdit(*sw);
}

void CControllerView::AssignDecoderToOutput(int slot, CSDevice* decoder) {
  CSDevice* sw = Configuration();
  if (!sw || !m_pMainFrame->IPSwitcher().AssignOutputDevice(*sw, slot, decoder))
    return;
  m_pMainFrame->SelectDevice(decoder, true);
  FinishEdit(*sw);
}

void CControllerView::MoveSwitcherInput(int from, int to) {
  CSDevice* sw = Configuration();
  if (!sw || !m_pMainFrame->IPSwitcher().MoveIPInput(*sw, from, to))
    return;
  if (IPTransmitterInfo* record = m_pMainFrame->SelectedTransmitter())
    m_pMainFrame->SelectIPTransmitter(record, true, false);
  else
    m_pMainFrame->SelectSwitcherInput(m_pMainFrame->SelectedPort(), true);
  FinishEdit(*sw);
}

void CControllerView::MoveSwitcherOutput(int from, int to) {
  CSDevice* sw = Configuration();
  if (!sw || !m_pMainFrame->IPSwitcher().MoveIPOutput(*sw, from, to))
    return;
  if (IPReceiverInfo* record = m_pMainFrame->SelectedReceiver())
    m_pMainFrame->SelectIPReceiver(record, true, false);
  else
    m_pMainFrame->SelectSwitcherOutput(m_pMainFrame->SelectedPort(), true);
  FinishEdit(*sw);
}

void CControllerView::AddAfterSelection() {
  CSDevice* sw = Configuration();
  QTreeWidgetItem* item = m_pTree->currentItem();
  void* data = DataOf(item);
  if (!sw || !item || !data)
    return;
  switch (KindOf(item)) {
  case kKindInputs: AddSwitcherInput(-1); break;
  case kKindOutputs: AddSwitcherOutput(-1); break;
  case kKindInput: AddSwitcherInput(CIPSwitcher::FindInput(*sw, static_cast<IODeviceInfo*>(data))); break;
  case kKindOutput: AddSwitcherOutput(CIPSwitcher::FindOutput(*sw, static_cast<IODeviceInfo*>(data))); break;
  default: break;
  }
}

void CControllerView::AddVideoWall() {
  CSDevice* sw = Configuration();
  if (!sw) {
    qxms::Prompts().MessageBox(this,
                               QStringLiteral("No IP Matrix System Configuration is chosen: choose one in the combo of "
                                              "the IP System pane, then press Add Video Wall again."),
                               QStringLiteral("Add Video Wall"), qxms::MB_OK | qxms::MB_ICONINFORMATION);
    return;
  }
  // The dialog proposes the output after the selected one (at least 1): with no output
  // selected, output 1. A configuration without outputs gets a wall too: inserting it makes
  // the outputs it covers.
  QTreeWidgetItem* item = m_pTree ? m_pTree->currentItem() : nullptr;
  int first = 1;
  if (KindOf(item) == kKindOutput && DataOf(item))
    first = std::max(1, CIPSwitcher::FindOutput(*sw, static_cast<IODeviceInfo*>(DataOf(item))) + 1);
  std::unique_ptr<VideoWallInfo> wall = m_pMainFrame->AddVideoWall(first);
  // The dialog may have run a scan's worth of events: the configuration is looked up again.
  if (!wall || Configuration() != sw)
    return;
  if (m_pMainFrame->IPSwitcher().SendVideoWallCommands(*sw, std::move(wall)))
    FinishEdit(*sw);
}

void CControllerView::DeleteSelectedItem() {
  CSDevice* sw = Configuration();
  QTreeWidgetItem* item = m_pTree->currentItem();
  void* data = DataOf(item);
  if (!sw || !item || !data)
    return;
  CIPSwitcher& model = m_pMainFrame->IPSwitcher();
  bool done = false;
  switch (KindOf(item)) {
  case kKindInput: done = model.RemoveIPInput(*sw, CIPSwitcher::FindInput(*sw, static_cast<IODeviceInfo*>(data))); break;
  case kKindOutput:
    done = model.RemoveIPOutput(*sw, CIPSwitcher::FindOutput(*sw, static_cast<IODeviceInfo*>(data)));
    break;
  case kKindWall:
    done = model.DisableVideoWallOutputs(*sw, CIPSwitcher::FindVideoWall(*sw, static_cast<VideoWallInfo*>(data)));
    break;
  default: return;  // the switcher and its two groups stay
  }
  if (!done)
    return;
  if (m_pMainFrame->GetCanvasObject() == sw)
    m_pMainFrame->ShowDeviceOnCanvas(sw, true);
  m_pMainFrame->ClearSelections();
  RefreshTree(true);
}

void CControllerView::SelectEntry(IODeviceInfo* entry, bool input) {
  CSDevice* sw = Configuration();
  if (!sw || !entry)
    return;
  const int index = input ? CIPSwitcher::FindInput(*sw, entry) : CIPSwitcher::FindOutput(*sw, entry);
  if (index < 0)
    return;
  // The item is looked up by its data: an entry added since the last rebuild has none yet.
  QTreeWidgetItem* item = nullptr;
  const int kind = input ? kKindInput : kKindOutput;
  for (QTreeWidgetItemIterator it(m_pTree); *it && !item; ++it)
    if (KindOf(*it) == kind && DataOf(*it) == entry)
      item = *it;
  sw->m_nTreeSelectCode = (input ? 0x1000 : 0x2000) + index;
  sw->m_hTreeSelectItem = item;
  if (item) {
    m_pTree->ClearSelection();
    m_pTree->SelectItemAdd(item);
    m_pTree->setCurrentItem(item);
    m_pTree->scrollToItem(item);
  }
  if (input)
    m_pMainFrame->SelectSwitcherInput(entry, true);
  else
    m_pMainFrame->SelectSwitcherOutput(entry, true);
}

// --- the tree's notifications

// The unit the entry names opens, found by the model and MAC address the configuration keeps;
// without one on the network the entry's own definition shows, and its panel says so.
void CControllerView::OpenEntry(CSDevice& sw, IODeviceInfo* entry, bool input) {
  IPaneFrame& f = *m_pMainFrame;
  const CIPSwitcher::EntryUnit unit = f.IPSwitcher().FindEntryUnit(sw, *entry, input);
  if (unit.device)
    f.SelectDevice(unit.device, true);
  else if (unit.position >= 0 && input)
    f.SelectIPTransmitter(f.TransmitterAt(unit.position), true, false);
  else if (unit.position >= 0)
    f.SelectIPReceiver(f.ReceiverAt(unit.position), true, false);
  else if (input)
    f.SelectSwitcherInput(entry, true);
  else
    f.SelectSwitcherOutput(entry, true);
}

void CControllerView::OnTreeSelect() {
  CSDevice* sw = Configuration();
  if (!sw)
    return;
  IPaneFrame& f = *m_pMainFrame;
  QTreeWidgetItem* item = m_pTree->m_hLastSelected;
  void* data = DataOf(item);
  if (item)
    m_bDragFromDevices = false;
  if (data) {
    const auto showSwitcherIfEmpty = [&] {
      if (!f.GetCanvasObject())
        f.ShowDeviceOnCanvas(sw, false);
    };
    switch (KindOf(item)) {
    case kKindSwitcher:
      sw->m_nTreeSelectCode = 0;
      sw->m_hTreeSelectItem = nullptr;
      f.ShowDeviceOnCanvas(sw, true);
      break;
    case kKindInputs:
    case kKindOutputs:
      sw->m_nTreeSelectCode = KindOf(item) == kKindInputs ? 1 : 2;
      sw->m_hTreeSelectItem = item;
      showSwitcherIfEmpty();
      break;
    case kKindInput: {
      auto* entry = static_cast<IODeviceInfo*>(data);
      const int index = CIPSwitcher::FindInput(*sw, entry);
      if (index < 0)
        break;
      sw->m_nTreeSelectCode = 0x1000 + index;
      sw->m_hTreeSelectItem = item;
      showSwitcherIfEmpty();
      OpenEntry(*sw, entry, true);
      break;
    }
    case kKindOutput: {
      auto* entry = static_cast<IODeviceInfo*>(data);
      const int index = CIPSwitcher::FindOutput(*sw, entry);
      if (index < 0)
        break;
      sw->m_nTreeSelectCode = 0x2000 + index;
      sw->m_hTreeSelectItem = item;
      showSwitcherIfEmpty();
      OpenEntry(*sw, entry, false);
      break;
    }
    default: break;
    }
    m_pTree->ClearSelection();
    m_pTree->SelectItemAdd(item);
  }
  m_pTree->setCurrentItem(item);
}

void CControllerView::OnTreeDragOver() {
  QTreeWidgetItem* dragged = m_pTree->currentItem();
  if (!dragged)
    return;
  QTreeWidgetItem* target = m_pTree->m_hHoverItem;
  bool allowed = false;
  if (target) {
    m_bDragFromDevices = false;
    const int kind = KindOf(target);
    allowed = DataOf(target) && (kind == kKindInput || kind == kKindOutput) && KindOf(dragged) == kind;
  }
  m_pTree->UpdateInsertMark(allowed, allowed ? ALLOW_BEFORE | ALLOW_AFTER : 0);
}

void CControllerView::OnForeignDragOver() {
  QTreeWidgetItem* target = m_pTree->m_hHoverItem;
  if (!target) {
    // The pointer left the tree: no mark stays behind.
    m_pTree->UpdateInsertMark(false, 0);
    return;
  }
  m_bDragFromDevices = true;
  bool allowed = false;
  if (DataOf(target) && m_pMainFrame) {
    IPaneFrame& f = *m_pMainFrame;
    bool inputSource = f.SelectedTransmitter() != nullptr;
    bool outputSource = f.SelectedReceiver() != nullptr;
    if (!inputSource && !outputSource) {
      CSDevice* device = f.GetSelectedDevice();
      if (!device)
        return;
      inputSource = device->m_nKind == kEncoderKind;
      outputSource = device->m_nKind == kDecoderKind;
    }
    switch (KindOf(target)) {
    case kKindInputs:
    case kKindInput: allowed = inputSource; break;
    case kKindOutputs:
    case kKindOutput: allowed = outputSource; break;
    default: break;
    }
  }
  m_pTree->UpdateInsertMark(allowed, allowed ? ALLOW_ONTO : 0);
}

void CControllerView::OnTreeDrop() {
  QTreeWidgetItem* target = m_pTree->m_hHoverItem;
  if (!target || !m_pMainFrame)
    return;
  IPaneFrame& f = *m_pMainFrame;
  const bool fromDevices = m_bDragFromDevices;
  int transmitter = -1, receiver = -1;
  CSDevice *encoder = nullptr, *decoder = nullptr;
  if (fromDevices) {
    // A drop ends the drag: the mark goes with it.
    m_pTree->UpdateInsertMark(false, 0);
    transmitter = f.SelectedTransmitterIndex();
    receiver = f.SelectedReceiverIndex();
    if (transmitter < 0 && receiver < 0) {
      CSDevice* device = f.GetSelectedDevice();
      if (!device)
        return;
      if (device->m_nKind == kEncoderKind)
        encoder = device;
      else if (device->m_nKind == kDecoderKind)
        decoder = device;
    }
  }
  void* data = DataOf(target);
  const int kind = KindOf(target);
  CSDevice* sw = Configuration();
  if (!data || kind == kKindSwitcher || !sw)
    return;
  if (!fromDevices) {
    QTreeWidgetItem* dragged = m_pTree->currentItem();
    const bool after = m_pTree->m_nInsertPosition == INSERT_AFTER;
    if (!dragged || KindOf(dragged) != kind)
      return;
    auto* from = static_cast<IODeviceInfo*>(DataOf(dragged));
    auto* to = static_cast<IODeviceInfo*>(data);
    if (kind == kKindInput) {
      const int at = CIPSwitcher::FindInput(*sw, to);
      if (at >= 0)
        MoveSwitcherInput(CIPSwitcher::FindInput(*sw, from), at + (after ? 1 : 0));
    } else if (kind == kKindOutput) {
      const int at = CIPSwitcher::FindOutput(*sw, to);
      if (at >= 0)
        MoveSwitcherOutput(CIPSwitcher::FindOutput(*sw, from), at + (after ? 1 : 0));
    }
    return;
  }
  int slot = -1;
  switch (kind) {
  case kKindInput:
    slot = CIPSwitcher::FindInput(*sw, static_cast<IODeviceInfo*>(data));
    if (slot < 0)
      return;
    [[fallthrough]];
  case kKindInputs:
    if (transmitter >= 0)
      AssignTransmitterToInput(slot, transmitter);
    else if (encoder)
      AssignEncoderToInput(slot, encoder);
    break;
  case kKindOutput:
    slot = CIPSwitcher::FindOutput(*sw, static_cast<IODeviceInfo*>(data));
    if (slot < 0)
      return;
    [[fallthrough]];
  case kKindOutputs:
    if (receiver >= 0)
      AssignReceiverToOutput(slot, receiver);
    else if (decoder)
      AssignDecoderToOutput(slot, decoder);
    break;
  default: break;
  }
}

void CControllerView::OnTreeRightClick() {
  if (!m_pTree->m_Selection.empty() && m_pMainFrame && m_pProject)
    m_pMainFrame->OnPaneContextMenu(-1);
}

void CControllerView::OnExpandAll() {
  // Only a panel project expands its pages; none is ever set here.
  if (!m_pProject)
    return;
  RefreshTree(false);
}

void CControllerView::OnCollapseAll() {
  if (!m_pProject)
    return;
  RefreshTree(false);
}

void CControllerView::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (previous)
    m_pTree->SetItemBold(previous, false);
  if (current)
    m_pTree->SetItemBold(current, true);
}

// An expansion the user made with an item's button is kept in the switcher, so the next
// rebuild shows the group as the user left it.
void CControllerView::OnItemExpansion(QTreeWidgetItem* item) {
  if (!item || item != m_pTree->m_hExpandItem)
    return;
  m_pTree->m_hExpandItem = nullptr;
  auto* sw = static_cast<CSDevice*>(DataOf(item));
  if (!sw || sw != Configuration())
    return;
  const int expanded = item->isExpanded() ? 1 : 0;
  switch (KindOf(item)) {
  case kKindSwitcher: sw->m_bExpanded = expanded; break;
  case kKindInputs: sw->m_bInputsExpanded = expanded; break;
  case kKindOutputs: sw->m_bOutputsExpanded = expanded; break;
  default: break;
  }
}

bool CControllerView::event(QEvent* e) {
  if (e->type() == CControlCommandEvent::EventType()) {
    switch (static_cast<CControlCommandEvent*>(e)->m_nId) {
    case CMD_SELECTION: OnTreeSelect(); break;
    case CMD_DRAG_OVER: OnTreeDragOver(); break;
    case CMD_DROPPED: OnTreeDrop(); break;
    case CMD_DRAG_OVER_FROM_OUTSIDE: OnForeignDragOver(); break;
    case CMD_RIGHT_CLICK: OnTreeRightClick(); break;
    case kExpandAll: OnExpandAll(); break;
    case kCollapseAll: OnCollapseAll(); break;
    default: break;  // the Up and Down keys do nothing here
    }
    e->accept();
    return true;
  }
  return CPaneView::event(e);
}

// --- operations nothing calls

CUndoRecord* CControllerView::BuildUndoRecord(int kind) const {
  if ((kind != 13 && kind != 14) || !m_pMainFrame || !m_pProject || m_pTree->m_Selection.empty())
    return nullptr;
  QTreeWidgetItem* first = m_pTree->m_Selection.front();
  if (!DataOf(first))
    return nullptr;  // the page items of a panel project never appear in this tree
  auto* record = new CUndoRecord;
  record->m_nKind = 2;
  record->m_nSubKind = 14;
  for (QTreeWidgetItem* item : m_pTree->m_Selection)
    if (CElement* element = record->FindElement(DataOf(item)); element && element->GetKind() != 1)
      record->AddElement(element, nullptr);
  record->m_nFirstValue = record->m_nSecondValue = 0;
  return record;
}

QTreeWidgetItem* CControllerView::FindItemByText(QTreeWidgetItem* first, const QString& text) const {
  return first ? FindInSiblings(first, text) : nullptr;
}

QPoint CControllerView::GetItemScreenPoint(const QString&, int) const {
  // Measured among a panel project's items, and no project is ever shown here.
  return QPoint(0, 0);
}
