#include "app/panes/framepanes.h"

#include "app/ipsystem/controllerview.h"
#include "app/docking/dockingpanes.h"
#include "app/panes/libdeviceview.h"
#include "app/panes/libgroupview.h"
#include "app/panes/panedragframe.h"
#include "app/panes/propertiesview.h"
#include "app/panes/sprojectview.h"
#include "app/log/statusview.h"
#include "device/csdevice.h"
#include "ipswitch/ipswitcher.h"
#include "network/ipcommandengine.h"
#include "ui/questiondialogs.h"
#include "ui/themes.h"

CFramePanes::CFramePanes(IFramePanesHost& host, QWidget& window, CDockingPaneManager& panes, CIPCommandEngine& engine,
                         PaneLists lists)
    : m_host(host), m_window(window), m_panes(panes), m_engine(engine), m_lists(lists) {
  m_pStatusView = new CStatusView(&m_window);
  m_pStatusView->SetLogFrame(m_host.LogFrame());
  m_pStatusView->hide();
  m_pProjectView = new CSProjectView(&m_window);
  m_pProjectView->hide();
  m_pControllerView = new CControllerView(&m_window);
  m_pControllerView->hide();
  m_pPaneDrag =
      std::make_unique<CPaneDragFrame>(m_pProjectView, m_pControllerView, [this] { return m_host.CanvasZoom(); });
  m_pPaneDrag->SetWindowHooks([this](QPoint p, Qt::KeyboardModifiers m) { return m_host.IsOverLibraryView(p, m); },
                              [this](int mode, bool show) { m_host.SetEditMode(mode, show); });
  m_pProjectView->Tree()->m_pMainFrame = m_pPaneDrag.get();
  m_pControllerView->Tree()->m_pMainFrame = m_pPaneDrag.get();
}

// The views are the window's children and go with it.
CFramePanes::~CFramePanes() = default;

void CFramePanes::MakePropertiesAndLibraryViews(CUnsentSettings& unsent) {
  m_pPropertiesView = new CPropertiesView(&m_window);
  m_pPropertiesView->hide();
  m_pPropertiesView->Host().SetUnsentRecord(&unsent);
  m_pLibDeviceView = new CLibDeviceView(&m_window);
  m_pLibDeviceView->hide();
  m_pLibGroupView = new CLibGroupView(&m_window);
  m_pLibGroupView->hide();
}

void CFramePanes::AttachPaneViews() {
  // The log keeps every line until the Status pane first shows and takes them all.
  m_pStatusView->SetMainFrame(m_host.StatusCommands());
  m_pProjectView->SetMainFrame(this);
  m_panes.AttachView(CDockingPaneManager::ID_PANE_DEVICES, m_pProjectView->EnsureCreated());
  m_pProjectView->SetMainFrame(this);
  m_pControllerView->SetMainFrame(this);
  m_pPropertiesView->SetMainFrame(this);
  // The other panes start hidden: their windows and contents come with their first showing
  // (OnDockingPaneNotify).
  m_pLibDeviceView->SetMainFrame(this, m_pPaneDrag.get());
  m_pLibGroupView->SetMainFrame(this);
}

void CFramePanes::AttachPaneView(int paneId) {
  switch (paneId) {
  case CDockingPaneManager::ID_PANE_IP_SYSTEM:
    m_panes.AttachView(paneId, m_pControllerView->EnsureCreated());
    // Again now that the toolbar's combo exists: it lists the switchers and shows the chosen one.
    m_pControllerView->SetMainFrame(this);
    m_pControllerView->UpdateToolbar();
    break;
  case CDockingPaneManager::ID_PANE_IP_RECEIVERS:
    m_panes.AttachView(paneId, m_host.ReceiversView()->EnsureCreated());
    break;
  case CDockingPaneManager::ID_PANE_IP_TRANSMITTERS:
    m_panes.AttachView(paneId, m_host.TransmittersView()->EnsureCreated());
    break;
  case CDockingPaneManager::ID_PANE_STATUS:
    m_panes.AttachView(paneId, m_pStatusView->EnsureCreated());
    m_pStatusView->SetMainFrame(m_host.StatusCommands());
    m_host.ShowLogIn(m_pStatusView);  // shows every line logged so far
    break;
  case CDockingPaneManager::ID_PANE_PROPERTIES:
    m_panes.AttachView(paneId, m_pPropertiesView->EnsureCreated());
    m_pPropertiesView->SetMainFrame(this);
    break;
  case CDockingPaneManager::ID_PANE_DEVICES_LIBRARY:
    m_panes.AttachView(paneId, m_pLibDeviceView->EnsureCreated());
    m_pLibDeviceView->SetMainFrame(this, m_pPaneDrag.get());
    break;
  case CDockingPaneManager::ID_PANE_GROUPS_LIBRARY:
    m_panes.AttachView(paneId, m_pLibGroupView->EnsureCreated());
    m_pLibGroupView->SetMainFrame(this);
    break;
  default:
    break;
  }
}

void CFramePanes::ApplyPaneViewBorder(const themes::PaneBorder& border) {
  // The border is the view's own frame: a view whose content is not made yet (its pane not yet
  // shown) takes it now and lays its content out inside it when it comes.
  const auto apply = [&border](CPaneView* view) { themes::ApplyPaneBorder(*view, border); };
  // Each view knows the window before its content is made: the content's first fill needs it.
  m_pProjectView->SetMainFrame(this);
  apply(m_pProjectView);
  m_pControllerView->SetMainFrame(this);
  apply(m_pControllerView);
  apply(m_host.ReceiversView());
  apply(m_host.TransmittersView());
  m_pStatusView->SetMainFrame(m_host.StatusCommands());
  apply(m_pStatusView);
  // The panels take the window's task-panel theme when they are made.
  m_pPropertiesView->SetMainFrame(this);
  apply(m_pPropertiesView);
  m_pLibDeviceView->SetMainFrame(this, m_pPaneDrag.get());
  apply(m_pLibDeviceView);
  m_pLibGroupView->SetMainFrame(this);
  apply(m_pLibGroupView);
}

// --- the network trees

NetworkTreeSource CFramePanes::TreeSource() {
  NetworkTreeSource s;
  s.connectionMode = m_host.ConnectionMode();
  s.subnetPrefix = m_host.SubnetPrefix();
  s.controllers = &m_lists.found;
  s.encoders = &m_lists.transmitters;
  s.decoders = &m_lists.receivers;
  s.switchers = &m_lists.switchers;
  s.direct = m_host.DirectDevice();
  s.transmitters = &m_engine.Transmitters;
  s.transmitterCount = m_engine.TransmitterCount;
  s.receivers = &m_engine.Receivers;
  s.receiverCount = m_engine.ReceiverCount;
  return s;
}

TreeItemHandle CFramePanes::BuildNetworkRoot(IDeviceTree* tree, int showAddresses, TreeItemHandle parent) {
  return tree ? ::BuildNetworkRoot(*tree, TreeSource(), showAddresses, parent) : nullptr;
}

TreeItemHandle CFramePanes::BuildNetworkTree(IDeviceTree* tree, TreeItemHandle parent) {
  return tree ? ::BuildNetworkTree(*tree, TreeSource(), parent, m_DeviceGroups) : nullptr;
}

int CFramePanes::FillControllerCombo(IComboList* combo) {
  return combo ? ::FillControllerCombo(*combo, TreeSource()) : 0;
}

// --- the Devices and IP System panes' side

CSDevice* CFramePanes::SwitcherAt(int index) const {
  return index >= 0 && index < SwitcherCount() ? m_lists.switchers[static_cast<size_t>(index)].get() : nullptr;
}

TreeItemHandle CFramePanes::DeviceGroupItem(int group) const {
  return group >= 0 && group < nettree::kGroups ? m_DeviceGroups[static_cast<size_t>(group)] : nullptr;
}

bool CFramePanes::IsTreeObjectAlive(int image, const void* data) const {
  if (!data)
    return false;
  const auto inRecords = [data](const auto& records, int count) {
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i)
      if (&records[static_cast<size_t>(i)] == data)
        return true;
    return false;
  };
  switch (image) {
  case CSProjectView::kKindTransmitter:
    return inRecords(m_engine.Transmitters, m_engine.TransmitterCount);
  case CSProjectView::kKindReceiver:
    return inRecords(m_engine.Receivers, m_engine.ReceiverCount);
  case CSProjectView::kKindInput:
  case CSProjectView::kKindOutput:
  case CSProjectView::kKindWall:
    for (const auto& sw : m_lists.switchers) {
      for (const auto* list : {&sw->m_Inputs, &sw->m_Outputs})
        for (const auto& port : *list)
          if (port.get() == data)
            return true;
      for (const auto& wall : sw->m_VideoWalls)
        if (wall.get() == data)
          return true;
    }
    return false;
  default:
    return m_host.IsDeviceAlive(static_cast<const CSDevice*>(data));
  }
}

// --- what the Properties panels ask

void CFramePanes::SetPropertiesToggle(int toggle, int state) { m_pPropertiesView->SetToggleState(toggle, state); }

int CFramePanes::ConfirmInitWarning(const QString& text) {
  CDialogInitWarning dialog;  // no parent, as the window asks it
  dialog.m_strMessage = text;
  return dialog.DoModal() == 1 ? 1 : 0;
}

void CFramePanes::RebuildIPInputs(CSDevice& sw, IODeviceInfo* entry) { m_host.IPSwitcher().RebuildIPInputs(sw, entry); }

void CFramePanes::RebuildIPOutputs(CSDevice& sw, IODeviceInfo* entry) {
  m_host.IPSwitcher().RebuildIPOutputs(sw, entry);
}

// A lost unit that is selected again: the IP switchers bound to the found units once more.
void CFramePanes::RefreshAllDevices(int, int) {
  for (const auto& sw : m_lists.switchers)
    if (sw)
      m_host.IPSwitcher().SyncIPSwitcher(*sw);
  RefreshProjectView();
  if (m_pControllerView)
    m_pControllerView->RefreshTree(true);
  m_host.InvalidateCanvas();
}

void CFramePanes::RefreshProjectView() {
  if (m_pProjectView && m_pProjectView->ContentWindow())
    m_pProjectView->RefreshTree(true);
}

void CFramePanes::RefreshProjectViewSoon() {
  if (m_pProjectView && m_pProjectView->ContentWindow())
    m_pProjectView->RefreshTreeSoon();
}
