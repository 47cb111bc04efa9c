// The main window's one selection: a device, the canvas device, the canvas object, a port of
// the IP switcher, or a transmitter or receiver record. Each operation clears what excludes
// the new selection, closes and opens device links, tells Properties what to show and, for a
// transmitter or receiver, queues the status queries that fill its page.
#include "app/mainfrm.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "pagemodel/element.h"
#include "pagemodel/page.h"
#include "platform/turnbudget.h"
#include "project/deviceproject.h"
#include "project/projectload.h"

#include <QApplication>
#include <QTimer>
#include <array>
#include <utility>

namespace {

struct StatusQuery {
  int code;
  const char* target;
};

// The status queries of a first selection, in the order they are queued.
constexpr std::array<StatusQuery, 12> kReceiverQueries = {{
    {31, ""}, {25, ""}, {27, ""}, {13, ""}, {17, ""}, {15, ""},
    {269, ""}, {19, ""}, {23, ""}, {21, ""}, {261, ""}, {263, ""},
}};
constexpr std::array<StatusQuery, 12> kTransmitterQueries = {{
    {31, ""}, {25, ""}, {27, ""}, {13, ""}, {17, ""}, {15, ""},
    {19, ""}, {271, "TX"}, {23, ""}, {21, ""}, {267, "TX"}, {269, "TX"},
}};
// The no-reply count a queried unit starts from: the queries' answers have that much grace.
constexpr int kReceiverNoReplyStart = -13;
constexpr int kTransmitterNoReplyStart = -12;
constexpr int kAllCategories = 255;
constexpr size_t kIPSwitcherEntry = 2;

// What one side of the record selection works on.
template <typename Record>
struct RecordSide {
  std::vector<Record>& table;
  int used;
  int& selected;
  int& pending;
  int page;
  int pendingMask;
  int noReplyStart;
  const std::array<StatusQuery, 12>& queries;
  int lostKind;
};

template <typename Record>
void SelectRecord(CMainFrame& frame, const RecordSide<Record>& side, Record* record, bool show, bool query) {
  int index = -1;
  for (int i = 0; i < side.used && i < static_cast<int>(side.table.size()); ++i)
    if (&side.table[static_cast<size_t>(i)] == record) {
      index = i;
      break;
    }
  if (index < 0)
    return;
  const bool changed = side.selected != index;
  if (changed || show)
    frame.ShowPropertiesPage(side.page, record);
  side.selected = index;
  if (!(changed && !record->ReadRequested) && !query)
    return;
  const bool wasLost = record->MissCount > CIPCommandEngine::kLostScore;
  record->MissCount = side.noReplyStart;
  side.pending = side.pendingMask;
  const QString address = FormatIPAddress(record->IPAddress);
  // The ring refuses a full ring and "0.0.0.0"; the scheduler's polls ask again for what is
  // pending, and the log says what was not sent now.
  int refused = 0;
  for (const StatusQuery& q : side.queries)
    refused += !frame.IPEngine().QueueIPCommand(address, q.code, QString(), QString(), QString::fromLatin1(q.target));
  if (refused > 0)
    frame.AddStatusLine(frame.FormatTimeStamp() +
                        QStringLiteral("Read of \"%1\" (%2): %3 of %4 request(s) not sent: the request queue is full "
                                       "or the unit has no address; they are asked again once the queue is idle.\r\n")
                            .arg(record->Name, address)
                            .arg(refused)
                            .arg(side.queries.size()));
  record->ReadRequested = 1;
  if (wasLost)
    frame.RefreshAllDevices(side.lostKind, index);
}

}  // namespace

void CMainFrame::ShowPropertiesPage(int page, void* object) {
  if (!m_pPropertiesView)
    return;
  m_pPropertiesView->ShowObject(page, object);
  // A panel shown in a pane narrowed while it was empty gets the room its controls need.
  m_Panes.FitToContent(CDockingPaneManager::ID_PANE_PROPERTIES);
}

// A device that leaves a slot closes its link first: the canvas device, then the selected one.
static void CloseAndClear(CSDevice*& slot) {
  if (CSDevice* device = slot) {
    slot = nullptr;
    device->CloseLink();
  }
}

void CMainFrame::SelectDevice(CSDevice* device, bool showAgain) {
  CloseAndClear(m_pCanvasDevice);
  if (device && device == m_pDirectDevice) {
    if (m_pProjectView && m_pProjectView->ContentWindow())
      m_pProjectView->RefreshTree(false);
    m_pViewCommands->SetDeviceFilter(kAllCategories);
  }
  if (device != m_pSelectedDevice) {
    CloseAndClear(m_pSelectedDevice);
    m_pSelectedDevice = device;
    if (!device)
      return;
    m_pSelectedPort = nullptr;
    m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
    m_IPEngine.TxReadMask = m_IPEngine.RxReadMask = 0;
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
    device->OnLinkOpened(false);
  } else if (device && showAgain) {
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
  }
}

void CMainFrame::SelectCanvasDevice(CSDevice* device, bool showAgain) {
  CloseAndClear(m_pSelectedDevice);
  if (device && device == m_pDirectDevice) {
    if (m_pProjectView && m_pProjectView->ContentWindow())
      m_pProjectView->RefreshTree(false);
    m_pViewCommands->SetDeviceFilter(kAllCategories);
  }
  if (device != m_pCanvasDevice) {
    CloseAndClear(m_pCanvasDevice);
    m_pCanvasDevice = device;
    if (!device)
      return;
    m_pDesigner->m_pSelectedElement = nullptr;
    m_pCanvasObject = nullptr;
    m_pSelectedPort = nullptr;
    m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
    m_IPEngine.TxReadMask = m_IPEngine.RxReadMask = 0;
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
    device->OnLinkOpened(false);
    AskPanelOnCanvas(device, CanvasSoon::DevicePanel);
  } else if (device && showAgain) {
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
  }
}

// Two turns: the template read and loaded into the panel's project, then fitted and shown; on a
// site of thousands of ports each is about half of what one turn took. The device named is the
// wait's object: when it goes first, the wait is dropped with the panel read for it; where it
// was the configuration (entry 2: a list read, a second choice or a save-as loads it again), the
// panel of the configuration that stands there when the turn comes is asked for instead.
void CMainFrame::ShowDeviceOnCanvasSoon(CSDevice* device) { AskCanvasSoon(device, CanvasSoon::Object); }

void CMainFrame::AskCanvasSoon(CSDevice* device, CanvasSoon kind) {
  // Presses held for a panel of this device wait for the one asked now.
  auto held = std::exchange(m_HeldPresses, {});
  const size_t over = std::exchange(m_nHeldPressesOver, 0);
  const bool same = device && device == m_pHeldPressDevice;
  DropCanvasSoon();
  if (same) {
    m_HeldPresses = std::move(held);
    m_nHeldPressesOver = over;
    m_pHeldPressDevice = device;
  }
  if (!device)
    return;
  m_pCanvasSoon = device;
  m_CanvasSoonKind = kind;
  SetCanvasWaitCursor(true);
  const bool configuration = m_SwitcherDevices.size() > kIPSwitcherEntry && m_SwitcherDevices[kIPSwitcherEntry].get() == device;
  m_CanvasWait.Ask([this] { AskCanvasStep(false); }, device, [this, configuration] {
    if (configuration)
      ShowConfigurationSoon();
    else
      DropCanvasSoon();
  });
  // A template not kept is read now, beside the window: the first step waits until it is in.
  if (m_wndView)
    m_pCanvasSoonRead = m_wndView->ReadSwitcherTemplateSoon(device, [this] { m_CanvasWait.Release(); });
  if (m_pCanvasSoonRead)
    m_CanvasWait.Hold();
}

void CMainFrame::ShowConfigurationSoon() {
  DropCanvasSoon();
  SetCanvasWaitCursor(true);
  // Named when its turn comes: the one going is replaced after it has gone.
  m_CanvasWait.Ask([this] {
    if (CSDevice* sw = SwitcherAt(static_cast<int>(kIPSwitcherEntry)))
      ShowDeviceOnCanvasSoon(sw);
    else
      SetCanvasWaitCursor(false);
  });
}

void CMainFrame::SetCanvasWaitCursor(bool on) {
  if (on == m_bCanvasWaitCursor)
    return;
  m_bCanvasWaitCursor = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// Each step waits for a turn with room (a choice's own turn, the scan's end make it busy).
// A template not kept is read and parsed on the file pool from the ask on, and the first step
// waits until it is in; that step takes it in (its messages said then) or a kept one, and loads
// the project as far as the turn's share goes; a page of many elements loads on in the next
// steps, a share a turn; the step after the load shows it.
void CMainFrame::AskCanvasStep(bool read) {
  if (!read) {
    if (m_wndView) {
      const std::shared_ptr<CChildView::TemplateRead> in = std::move(m_pCanvasSoonRead);
      if (in) {
        CChildView::TemplateLoad begun = m_wndView->TakeSwitcherTemplate(m_pCanvasSoon, *in);
        in->file.result.root.reset();  // the load's now
        BeginCanvasSoonLoad(std::move(begun));
      } else {
        // Kept when asked for, but changed since: read beside the window all the same.
        std::shared_ptr<CChildView::TemplateRead> pending;
        CChildView::TemplateLoad begun =
            m_wndView->BeginSwitcherTemplateSoon(m_pCanvasSoon, [this] { m_CanvasWait.Release(); }, pending);
        if (pending) {
          m_pCanvasSoonRead = std::move(pending);
          m_CanvasWait.AskMore([this] { AskCanvasStep(false); });
          m_CanvasWait.Hold();
          return;
        }
        BeginCanvasSoonLoad(std::move(begun));
      }
    }
    m_CanvasWait.AskMore([this] { AskCanvasStep(true); });
    return;
  }
  if (m_pCanvasSoonLoad) {
    LoadCanvasSoonPiece();
    m_CanvasWait.AskMore([this] { AskCanvasStep(true); });
    return;
  }
  ShowCanvasSoonPanel();
}

void CMainFrame::ShowCanvasSoonPanel() {
  CSDevice* device = std::exchange(m_pCanvasSoon, nullptr);
  std::unique_ptr<CDeviceProject> panel = std::move(m_pCanvasSoonPanel);
  m_bCanvasSoonBegun = false;
  SetCanvasWaitCursor(false);
  switch (std::exchange(m_CanvasSoonKind, CanvasSoon::Object)) {
  case CanvasSoon::Object: ShowPanelOnCanvas(device, true, std::move(panel)); break;
  case CanvasSoon::Panel:
    // The slots were set when it was asked for; the configuration's lists take its units' states.
    if (m_wndView)
      m_wndView->ShowSwitcherTemplate(device, std::move(panel));
    if (m_SwitcherDevices.size() > kIPSwitcherEntry && m_SwitcherDevices[kIPSwitcherEntry].get() == device)
      device->ColorPanelLists();
    break;
  case CanvasSoon::DevicePanel:
    if (m_wndView)
      m_wndView->ShowSwitcherTemplate(device, std::move(panel));
    break;
  }
  RunHeldPresses(device);
}

bool CMainFrame::HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) {
  // Only the shown panel of the device whose new panel is on its way: it is about to go.
  if (!m_pCanvasSoon || !m_wndView || project != m_wndView->GetProject() ||
      project->GetControllingDevice() != m_pCanvasSoon)
    return false;
  m_pHeldPressDevice = m_pCanvasSoon;
  if (m_HeldPresses.size() < kHeldPressesMax)
    m_HeldPresses.push_back(std::move(press));
  else
    ++m_nHeldPressesOver;
  return true;
}

void CMainFrame::RunHeldPresses(CSDevice* device) {
  auto held = std::exchange(m_HeldPresses, {});
  const size_t over = std::exchange(m_nHeldPressesOver, 0);
  const bool same = device && device == std::exchange(m_pHeldPressDevice, nullptr);
  CDeviceProject* shown = m_wndView ? m_wndView->GetProject() : nullptr;
  if (!same || !shown || shown->GetControllingDevice() != device) {
    m_HeldPresses = std::move(held);
    m_nHeldPressesOver = over;
    DropHeldPresses();
    return;
  }
  if (over > 0)
    AddStatusLineTimed(QStringLiteral("%1 presses on the panel while it was shown again were not taken: only the "
                                      "first %2 are.\r\n")
                           .arg(over)
                           .arg(kHeldPressesMax));
  // Each press may show another panel: the rest go with the one they were made on.
  for (auto& press : held) {
    if (!m_wndView || m_wndView->GetProject() != shown)
      break;
    press(*shown);
  }
}

void CMainFrame::DropHeldPresses() {
  const size_t dropped = m_HeldPresses.size() + m_nHeldPressesOver;
  m_HeldPresses.clear();
  m_nHeldPressesOver = 0;
  m_pHeldPressDevice = nullptr;
  if (dropped > 0 && !m_pSettings->IsDestroyed())
    AddStatusLineTimed(QStringLiteral("%1 presses on the panel not taken: the panel they were made on went.\r\n")
                           .arg(dropped));
}

void CMainFrame::ShowCanvasPanelNow() {
  if (!m_pCanvasSoon || !m_wndView)
    return;
  if (!m_bCanvasSoonBegun) {
    const std::shared_ptr<CChildView::TemplateRead> in = std::move(m_pCanvasSoonRead);
    if (in && in->in) {
      CChildView::TemplateLoad begun = m_wndView->TakeSwitcherTemplate(m_pCanvasSoon, *in);
      in->file.result.root.reset();
      BeginCanvasSoonLoad(std::move(begun));
    } else {
      if (in)
        in->taken = nullptr;  // its result is only kept
      BeginCanvasSoonLoad(m_wndView->BeginSwitcherTemplate(m_pCanvasSoon));
    }
  }
  if (m_pCanvasSoonLoad)
    m_pCanvasSoonLoad->Finish();
  EndCanvasSoonLoad();
  m_CanvasWait.Drop();
  ShowCanvasSoonPanel();
}

void CMainFrame::BeginCanvasSoonLoad(CChildView::TemplateLoad begun) {
  m_bCanvasSoonBegun = true;
  EndCanvasSoonLoad();  // before the panel it loads
  m_pCanvasSoonPanel = std::move(begun.project);
  m_pCanvasSoonLoad = std::move(begun.load);
  m_pCanvasSoonRoot = std::move(begun.root);
  LoadCanvasSoonPiece();
}

bool CMainFrame::LoadCanvasSoonPiece() {
  if (!m_pCanvasSoonLoad)
    return false;
  if (m_pCanvasSoonLoad->ContinueInTurn(kCanvasLoadTurnMs))
    return true;
  EndCanvasSoonLoad();
  return false;
}

// A template of 20,000 elements takes about 20 ms to free: not in a turn of the window.
void CMainFrame::EndCanvasSoonLoad() {
  m_pCanvasSoonLoad.reset();
  CChildView::ReleaseTemplate(std::move(m_pCanvasSoonRoot));
}

void CMainFrame::DropCanvasSoon() {
  DropHeldPresses();  // their panel does not come (AskCanvasSoon keeps those of its own device)
  m_CanvasWait.Drop();
  if (m_pCanvasSoonRead)
    m_pCanvasSoonRead->taken = nullptr;  // its result is only kept
  m_pCanvasSoonRead.reset();
  m_pCanvasSoon = nullptr;
  m_CanvasSoonKind = CanvasSoon::Object;
  m_bCanvasSoonBegun = false;
  EndCanvasSoonLoad();
  m_pCanvasSoonPanel.reset();
  SetCanvasWaitCursor(false);
}

// The slots are set in the step that asks, as the panel's show did them; the preview stops there
// too, so no preview request leaves after the ask. The panel comes as a panel shown soon does.
void CMainFrame::AskPanelOnCanvas(CSDevice* device, CanvasSoon kind) {
  if (!device)
    return;
  qxms::NoteTurnWork();
  StopPreview();
  if (m_pCanvasSoon == device && m_CanvasSoonKind == kind)
    return;  // fitted to the device as it stands when it comes
  if (!m_wndView || !m_wndView->HasSwitcherTemplate(device)) {
    DropCanvasObjectSoon();  // nothing to show: a panel coming stays as a panel shown would
    return;
  }
  AskCanvasSoon(device, kind);
}

void CMainFrame::DropCanvasObjectSoon() {
  if (m_CanvasSoonKind == CanvasSoon::Object)
    DropCanvasSoon();
}

void CMainFrame::ShowDeviceOnCanvas(CSDevice* device, bool force) {
  CloseAndClear(m_pCanvasDevice);
  if (device == m_pCanvasObject && !force) {
    DropCanvasObjectSoon();
    return;
  }
  m_pCanvasObject = device;
  if (device)
    AskPanelOnCanvas(device, CanvasSoon::Panel);
  else
    DropCanvasObjectSoon();
  RefreshProjectView();
}

void CMainFrame::ShowPanelOnCanvas(CSDevice* device, bool force, std::unique_ptr<CDeviceProject> panel) {
  CloseAndClear(m_pCanvasDevice);
  if (device == m_pCanvasObject && !force)
    return;
  m_pCanvasObject = device;
  if (device) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_wndView)
      m_wndView->ShowSwitcherTemplate(device, std::move(panel));
    if (m_SwitcherDevices.size() > kIPSwitcherEntry && m_SwitcherDevices[kIPSwitcherEntry].get() == device)
      device->ColorPanelLists();
    QApplication::restoreOverrideCursor();
  }
  RefreshProjectView();
}

void CMainFrame::SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) {
  m_IPEngine.SelectedTx = -1;
  m_IPEngine.TxReadMask = 0;
  m_pSelectedPort = nullptr;
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  const RecordSide<IPReceiverInfo> side{m_IPEngine.Receivers, m_IPEngine.ReceiverCount, m_IPEngine.SelectedRx,
                                        m_IPEngine.RxReadMask, CDialogProperties::PAGE_RX_RECORD,
                                        CIPCommandEngine::kRxSelectMask, kReceiverNoReplyStart, kReceiverQueries,
                                        CIPCommandEngine::kLostReceiverKind};
  SelectRecord(*this, side, record, show, read);
}

void CMainFrame::SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) {
  m_IPEngine.SelectedRx = -1;
  m_IPEngine.RxReadMask = 0;
  m_pSelectedPort = nullptr;
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  const RecordSide<IPTransmitterInfo> side{m_IPEngine.Transmitters, m_IPEngine.TransmitterCount,
                                           m_IPEngine.SelectedTx, m_IPEngine.TxReadMask,
                                           CDialogProperties::PAGE_TX_RECORD, CIPCommandEngine::kTxSelectMask,
                                           kTransmitterNoReplyStart, kTransmitterQueries,
                                           CIPCommandEngine::kLostTransmitterKind};
  SelectRecord(*this, side, record, show, read);
}

// The IP switcher code selects records by their table index.
void CMainFrame::IPSwitcherHostAdapter::SelectIPTransmitter(int index, bool show, bool read) {
  auto& table = m_frame.m_IPEngine.Transmitters;
  if (index >= 0 && index < static_cast<int>(table.size()))
    m_frame.SelectIPTransmitter(&table[static_cast<size_t>(index)], show, read);
}

void CMainFrame::IPSwitcherHostAdapter::SelectIPReceiver(int index, bool show, bool read) {
  auto& table = m_frame.m_IPEngine.Receivers;
  if (index >= 0 && index < static_cast<int>(table.size()))
    m_frame.SelectIPReceiver(&table[static_cast<size_t>(index)], show, read);
}

static void SelectPort(CMainFrame& frame, IODeviceInfo* port, bool show, int page) {
  frame.IPEngine().SelectedTx = frame.IPEngine().SelectedRx = -1;
  frame.IPEngine().TxReadMask = 0;  // the receiver's mask stays, as the original keeps it
  CloseAndClear(frame.m_pCanvasDevice);
  CloseAndClear(frame.m_pSelectedDevice);
  if (port != frame.m_pSelectedPort || show)
    frame.ShowPropertiesPage(page, port);
  frame.m_pSelectedPort = port;
}

void CMainFrame::SelectSwitcherInput(IODeviceInfo* port, bool show) {
  SelectPort(*this, port, show, CDialogProperties::PAGE_SWITCHER_INPUT);
}

void CMainFrame::SelectSwitcherOutput(IODeviceInfo* port, bool show) {
  SelectPort(*this, port, show, CDialogProperties::PAGE_SWITCHER_OUTPUT);
}

void CMainFrame::ClearSelections() {
  m_IPEngine.SelectedTx = m_IPEngine.SelectedRx = -1;
  m_IPEngine.TxReadMask = 0;
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  m_pSelectedPort = nullptr;
  ShowPropertiesPage(CDialogProperties::PAGE_NONE, nullptr);
}

// A reply changed the selected record: its page shows the new values.
void CMainFrame::ShowTransmitterProperties(int index) {
  if (index >= 0 && index < m_IPEngine.TransmitterCount && index < static_cast<int>(m_IPEngine.Transmitters.size()))
    ShowPropertiesPage(CDialogProperties::PAGE_TX_RECORD, &m_IPEngine.Transmitters[static_cast<size_t>(index)]);
}

void CMainFrame::ShowReceiverProperties(int index) {
  if (index >= 0 && index < m_IPEngine.ReceiverCount && index < static_cast<int>(m_IPEngine.Receivers.size()))
    ShowPropertiesPage(CDialogProperties::PAGE_RX_RECORD, &m_IPEngine.Receivers[static_cast<size_t>(index)]);
}

void CMainFrame::ShowObjectProperties(void* object) { ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, object); }

void CMainFrame::ShowDevicePropertiesIfSelected(CSDevice* device) {
  if (device && (device == m_pCanvasDevice || device == m_pSelectedDevice || device == m_pDirectDevice))
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
}

void CMainFrame::RefreshAllDevices(int, int) {
  for (const auto& sw : m_SwitcherDevices)
    if (sw)
      m_IPSwitcher.SyncIPSwitcher(*sw);
  RefreshProjectView();
  if (m_pControllerView)
    m_pControllerView->RefreshTree(true);
  InvalidateCanvas();
}

void CMainFrame::RefreshCanvasAudioPage() {
  if (m_pCanvasObject)
    m_pCanvasObject->RefreshAudioPage();
}
