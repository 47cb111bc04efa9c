// The main window's side of the IP System pane: the configuration files of the Switchers
// folder, the edited switcher (entry 2 of the switcher list), its input and output selection,
// and the commands 552, 555, 556 and 558.
#include "app/mainfrm.h"
#include "app/panedragframe.h"

#include "device/csdevice.h"
#include "device/devicetables.h"
#include "platform/appglobals.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QDir>

namespace {

constexpr char kNV540Mark[] = "(4K) ";  // a kind-39 configuration in the name list

bool EndsWithExactly(const QString& name, const char* a, const char* b) {
  return name.endsWith(QLatin1String(a), Qt::CaseSensitive) || name.endsWith(QLatin1String(b), Qt::CaseSensitive);
}

// True when the record belongs to one of the switchers from entry 2 on.
bool IsPortOfConfiguration(const std::vector<std::unique_ptr<CSDevice>>& switchers, const IODeviceInfo* port) {
  for (size_t i = 2; i < switchers.size(); ++i)
    if (const CSDevice* sw = switchers[i].get())
      for (const auto* list : {&sw->m_Inputs, &sw->m_Outputs})
        for (const auto& entry : *list)
          if (entry.get() == port)
            return true;
  return false;
}

}  // namespace

// A pane that is hidden (auto-hidden and slid in, or closed) takes no drag: its view keeps a
// place on the screen that is no longer its own.
QWidget* CPaneDragFrame::GetPaneView(int kind) {
  QWidget* view = kind == DRAG_TARGET_IPSYSTEM ? static_cast<QWidget*>(m_pIPSystem)
                  : kind == DRAG_TARGET_DEVICES ? static_cast<QWidget*>(m_pDevices)
                                                : nullptr;
  return view && view->isVisible() ? view : nullptr;
}

CDragDropTreeCtrl* CPaneDragFrame::GetPaneTree(int kind) {
  if (!GetPaneView(kind))
    return nullptr;
  return kind == DRAG_TARGET_IPSYSTEM ? m_pIPSystem->Tree() : m_pDevices->Tree();
}

void CMainFrame::RegisterIPSystemCommands() {
  CCommandMap& map = m_FrameCommands;
  map.OnCommand(552, [this] { m_pControllerView->AddSwitcherInput(-1); });
  map.OnCommand(555, [this] { m_pControllerView->AddSwitcherOutput(-1); });
  map.OnCommand(556, [this] { m_pControllerView->AddVideoWall(); });
  map.OnCommand(558, [this] { m_pControllerView->DeleteSelectedItem(); });
}

// --- the configuration files

bool CMainFrame::LoadSwitcherList() {
  QDir folder(g_strSwitchersFolder);
  if (g_strSwitchersFolder.isEmpty() || !folder.exists() || !folder.isReadable())
    return !m_SwitcherNames.isEmpty();
  // In the order the file system delivers the entries.
  folder.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  folder.setSorting(QDir::Unsorted);
  m_FolderNames.clear();
  m_FileNames.clear();
  for (const QFileInfo& entry : folder.entryInfoList())
    (entry.isDir() ? m_FolderNames : m_FileNames).append(entry.fileName());
  m_SwitcherNames.clear();
  for (const QString& file : m_FileNames) {
    const QString base = file.left(file.size() - 4);
    if (EndsWithExactly(file, ".swt", ".SWT"))
      m_SwitcherNames.append(base);
    else if (EndsWithExactly(file, ".qsw", ".QSW"))
      m_SwitcherNames.append(QLatin1String(kNV540Mark) + base);
  }
  return !m_SwitcherNames.isEmpty();
}

void CMainFrame::LoadSwitcherFile(const QString& name) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A port of the configuration that goes may not stay selected or shown.
  if (m_pSelectedPort && IsPortOfConfiguration(m_SwitcherDevices, m_pSelectedPort)) {
    m_pSelectedPort = nullptr;
    ClearProperties();
  }
  while (m_SwitcherDevices.size() > 2) {
    m_SwitcherDevices.back().reset();
    m_SwitcherDevices.pop_back();
  }
  ResetIPSwitcherLink();
  auto device = std::make_unique<CSDevice>(nullptr);
  device->SetOwner(this);
  QString file;
  if (name.startsWith(QLatin1String(kNV540Mark))) {
    device->m_nKind = KIND_NV540_SWITCHER;
    file = name.mid(static_cast<int>(sizeof(kNV540Mark)) - 1);
    // The listing found the file in whichever of the two letter cases it has.
    file += m_FileNames.contains(file + QStringLiteral(".QSW")) ? QStringLiteral(".QSW") : QStringLiteral(".qsw");
  } else {
    device->m_nKind = KIND_IP_SWITCHER;
    file = name + (m_FileNames.contains(name + QStringLiteral(".SWT")) ? QStringLiteral(".SWT") : QStringLiteral(".swt"));
  }
  device->m_strModel = DeviceModelText(device->m_nKind);
  if (m_IPSwitcher.LoadIPSwitcherJson(*device, file))
    m_SwitcherDevices.push_back(std::move(device));
  QApplication::restoreOverrideCursor();
  // The tree showed what was just deleted: it is rebuilt in this step.
  if (m_pControllerView->ContentWindow())
    m_pControllerView->RefreshTree(false);
}

std::unique_ptr<VideoWallInfo> CMainFrame::AddVideoWall(int firstOutput) {
  if (SwitcherCount() <= 2 || !SwitcherAt(2))
    return nullptr;
  CDialogNewVideoWall dialog(this);
  dialog.m_nStartDisplay = firstOutput;
  if (dialog.DoModal() != 1)
    return nullptr;
  auto wall = std::make_unique<VideoWallInfo>();
  wall->m_strName = dialog.m_strName;
  wall->m_nColumns = dialog.m_nColumns;
  wall->m_nRows = dialog.m_nRows;
  wall->m_nFirstOutput = dialog.m_nStartDisplay;
  return wall;
}

// --- the record tables and the switcher's selection

int CMainFrame::TransmitterCount() const {
  return std::min(m_IPEngine.TransmitterCount, static_cast<int>(m_IPEngine.Transmitters.size()));
}

int CMainFrame::ReceiverCount() const {
  return std::min(m_IPEngine.ReceiverCount, static_cast<int>(m_IPEngine.Receivers.size()));
}

IPTransmitterInfo* CMainFrame::TransmitterAt(int index) const {
  auto& list = const_cast<CIPCommandEngine&>(m_IPEngine).Transmitters;
  return index >= 0 && index < TransmitterCount() ? &list[static_cast<size_t>(index)] : nullptr;
}

IPReceiverInfo* CMainFrame::ReceiverAt(int index) const {
  auto& list = const_cast<CIPCommandEngine&>(m_IPEngine).Receivers;
  return index >= 0 && index < ReceiverCount() ? &list[static_cast<size_t>(index)] : nullptr;
}

void CMainFrame::SelectSwitcherInput(IODeviceInfo* entry, bool force) {
  m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
  m_nSelectedTx = m_nSelectedRx = -1;
  m_nTxPendingQueries = 0;
  for (CSDevice** slot : {&m_pCanvasDevice, &m_pSelectedDevice})
    if (CSDevice* device = std::exchange(*slot, nullptr))
      device->CloseLink();
  if (entry != m_pSelectedPort || force)
    m_pPropertiesView->ShowObject(CDialogProperties::PAGE_SWITCHER_INPUT, entry);
  m_pSelectedPort = entry;
}

void CMainFrame::SelectSwitcherOutput(IODeviceInfo* entry, bool force) {
  m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
  m_nSelectedTx = m_nSelectedRx = -1;
  m_nTxPendingQueries = 0;
  for (CSDevice** slot : {&m_pCanvasDevice, &m_pSelectedDevice})
    if (CSDevice* device = std::exchange(*slot, nullptr))
      device->CloseLink();
  if (entry != m_pSelectedPort || force)
    m_pPropertiesView->ShowObject(CDialogProperties::PAGE_SWITCHER_OUTPUT, entry);
  m_pSelectedPort = entry;
}

void CMainFrame::ClearSelections() {
  m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
  m_nSelectedTx = m_nSelectedRx = -1;
  m_nTxPendingQueries = 0;
  for (CSDevice** slot : {&m_pCanvasDevice, &m_pSelectedDevice})
    if (CSDevice* device = std::exchange(*slot, nullptr))
      device->CloseLink();
  m_pSelectedPort = nullptr;
  m_pPropertiesView->ShowObject(CDialogProperties::PAGE_NONE, nullptr);
}
