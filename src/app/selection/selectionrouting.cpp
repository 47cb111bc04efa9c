#include "app/selection/selectionrouting.h"

#include "app/panes/propertiesview.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "network/ipcommandengine.h"
#include "panels/dialogproperties.h"
#include "platform/turnbudget.h"
#include "project/deviceproject.h"
#include "project/projectload.h"

#include <QApplication>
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

// A device that leaves a slot closes its link first: the canvas device, then the selected one.
void CloseAndClear(CSDevice*& slot) {
  if (CSDevice* device = slot) {
    slot = nullptr;
    device->CloseLink();
  }
}

}  // namespace

// What one side of the record selection works on.
template <typename Record>
struct CSelectionRouting::RecordSide {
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

CSelectionRouting::CSelectionRouting(ISelectionHost& host, QObject& window, CIPCommandEngine& engine)
    : m_host(host),
      m_engine(engine),
      m_CanvasWait(&window, {.roomMs = kCanvasStepRoomMs, .keepMs = kCanvasStepRoomMs, .busyTurns = kCanvasStepWaits}) {}

CSelectionRouting::~CSelectionRouting() = default;

template <typename Record>
void CSelectionRouting::SelectRecord(const RecordSide<Record>& side, Record* record, bool show, bool query) {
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
    ShowPropertiesPage(side.page, record);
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
    refused += !m_engine.QueueIPCommand(address, q.code, QString(), QString(), QString::fromLatin1(q.target));
  if (refused > 0)
    m_host.AddStatusLine(m_host.FormatTimeStamp() +
                         QStringLiteral("Read of \"%1\" (%2): %3 of %4 request(s) not sent: the request queue is full "
                                        "or the unit has no address; they are asked again once the queue is idle.\r\n")
                             .arg(record->Name, address)
                             .arg(refused)
                             .arg(side.queries.size()));
  record->ReadRequested = 1;
  if (wasLost)
    m_host.RefreshAllDevices(side.lostKind, index);
}

void CSelectionRouting::ShowPropertiesPage(int page, void* object) {
  CPropertiesView* view = m_host.PropertiesView();
  if (!view)
    return;
  view->ShowObject(page, object);
  // A panel shown in a pane narrowed while it was empty gets the room its controls need.
  m_host.FitPropertiesPane();
}

void CSelectionRouting::SelectDevice(CSDevice* device, bool showAgain) {
  CloseAndClear(m_pCanvasDevice);
  if (device && device == m_host.DirectDevice())
    m_host.ShowEveryDeviceCategory();
  if (device != m_pSelectedDevice) {
    CloseAndClear(m_pSelectedDevice);
    m_pSelectedDevice = device;
    if (!device)
      return;
    m_pSelectedPort = nullptr;
    m_engine.SelectedTx = m_engine.SelectedRx = -1;
    m_engine.TxReadMask = m_engine.RxReadMask = 0;
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
    device->OnLinkOpened(false);
  } else if (device && showAgain) {
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
  }
}

void CSelectionRouting::SelectCanvasDevice(CSDevice* device, bool showAgain) {
  CloseAndClear(m_pSelectedDevice);
  if (device && device == m_host.DirectDevice())
    m_host.ShowEveryDeviceCategory();
  if (device != m_pCanvasDevice) {
    CloseAndClear(m_pCanvasDevice);
    m_pCanvasDevice = device;
    if (!device)
      return;
    m_host.ClearSelectedElement();
    m_pCanvasObject = nullptr;
    m_pSelectedPort = nullptr;
    m_engine.SelectedTx = m_engine.SelectedRx = -1;
    m_engine.TxReadMask = m_engine.RxReadMask = 0;
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
    device->OnLinkOpened(false);
    AskPanelOnCanvas(device, CanvasSoon::DevicePanel);
  } else if (device && showAgain) {
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
  }
}

// Two turns: the template read and loaded into the panel's project, then fitted and shown; on a
// site of thousands of ports each is about half of what one turn took.
void CSelectionRouting::ShowDeviceOnCanvasSoon(CSDevice* device) { AskCanvasSoon(device, CanvasSoon::Object); }

bool CSelectionRouting::IsEditedSwitcher(const CSDevice* device) {
  return device && m_host.EditedIPSwitcher() == device;
}

void CSelectionRouting::AskCanvasSoon(CSDevice* device, CanvasSoon kind) {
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
  const bool configuration = IsEditedSwitcher(device);
  m_CanvasWait.Ask([this] { AskCanvasStep(false); }, device, [this, configuration] {
    if (configuration)
      ShowConfigurationSoon();
    else
      DropCanvasSoon();
  });
  // A template not kept is read now, beside the window: the first step waits until it is in.
  if (CChildView* view = m_host.CanvasView())
    m_pCanvasSoonRead = view->ReadSwitcherTemplateSoon(device, [this] { m_CanvasWait.Release(); });
  if (m_pCanvasSoonRead)
    m_CanvasWait.Hold();
}

void CSelectionRouting::ShowConfigurationSoon() {
  DropCanvasSoon();
  SetCanvasWaitCursor(true);
  // Named when its turn comes: the one going is replaced after it has gone.
  m_CanvasWait.Ask([this] {
    if (CSDevice* sw = m_host.EditedIPSwitcher())
      ShowDeviceOnCanvasSoon(sw);
    else
      SetCanvasWaitCursor(false);
  });
}

void CSelectionRouting::SetCanvasWaitCursor(bool on) {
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
void CSelectionRouting::AskCanvasStep(bool read) {
  if (!read) {
    if (CChildView* view = m_host.CanvasView()) {
      const std::shared_ptr<CChildView::TemplateRead> in = std::move(m_pCanvasSoonRead);
      if (in) {
        CChildView::TemplateLoad begun = view->TakeSwitcherTemplate(m_pCanvasSoon, *in);
        in->file.result.root.reset();  // the load's now
        BeginCanvasSoonLoad(std::move(begun));
      } else {
        // Kept when asked for, but changed since: read beside the window all the same.
        std::shared_ptr<CChildView::TemplateRead> pending;
        CChildView::TemplateLoad begun =
            view->BeginSwitcherTemplateSoon(m_pCanvasSoon, [this] { m_CanvasWait.Release(); }, pending);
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

void CSelectionRouting::ShowCanvasSoonPanel() {
  CSDevice* device = std::exchange(m_pCanvasSoon, nullptr);
  std::unique_ptr<CDeviceProject> panel = std::move(m_pCanvasSoonPanel);
  m_bCanvasSoonBegun = false;
  SetCanvasWaitCursor(false);
  switch (std::exchange(m_CanvasSoonKind, CanvasSoon::Object)) {
  case CanvasSoon::Object: ShowPanelOnCanvas(device, true, std::move(panel)); break;
  case CanvasSoon::Panel:
    // The slots were set when it was asked for; the configuration's lists take its units' states.
    if (CChildView* view = m_host.CanvasView())
      view->ShowSwitcherTemplate(device, std::move(panel));
    if (IsEditedSwitcher(device))
      device->ColorPanelLists();
    break;
  case CanvasSoon::DevicePanel:
    if (CChildView* view = m_host.CanvasView())
      view->ShowSwitcherTemplate(device, std::move(panel));
    break;
  }
  RunHeldPresses(device);
}

bool CSelectionRouting::HoldPanelPress(CDeviceProject* project, std::function<void(CDeviceProject&)> press) {
  // Only the shown panel of the device whose new panel is on its way: it is about to go.
  CChildView* view = m_host.CanvasView();
  if (!m_pCanvasSoon || !view || project != view->GetProject() || project->GetControllingDevice() != m_pCanvasSoon)
    return false;
  m_pHeldPressDevice = m_pCanvasSoon;
  if (m_HeldPresses.size() < kHeldPressesMax)
    m_HeldPresses.push_back(std::move(press));
  else
    ++m_nHeldPressesOver;
  return true;
}

void CSelectionRouting::RunHeldPresses(CSDevice* device) {
  auto held = std::exchange(m_HeldPresses, {});
  const size_t over = std::exchange(m_nHeldPressesOver, 0);
  const bool same = device && device == std::exchange(m_pHeldPressDevice, nullptr);
  CChildView* view = m_host.CanvasView();
  CDeviceProject* shown = view ? view->GetProject() : nullptr;
  if (!same || !shown || shown->GetControllingDevice() != device) {
    m_HeldPresses = std::move(held);
    m_nHeldPressesOver = over;
    DropHeldPresses();
    return;
  }
  if (over > 0)
    m_host.AddStatusLineTimed(QStringLiteral("%1 presses on the panel while it was shown again were not taken: only "
                                             "the first %2 are.\r\n")
                                  .arg(over)
                                  .arg(kHeldPressesMax));
  // Each press may show another panel: the rest go with the one they were made on.
  for (auto& press : held) {
    view = m_host.CanvasView();
    if (!view || view->GetProject() != shown)
      break;
    press(*shown);
  }
}

void CSelectionRouting::DropHeldPresses() {
  const size_t dropped = m_HeldPresses.size() + m_nHeldPressesOver;
  m_HeldPresses.clear();
  m_nHeldPressesOver = 0;
  m_pHeldPressDevice = nullptr;
  if (dropped > 0 && !m_host.IsWindowGoing())
    m_host.AddStatusLineTimed(QStringLiteral("%1 presses on the panel not taken: the panel they were made on went.\r\n")
                                  .arg(dropped));
}

void CSelectionRouting::ShowCanvasPanelNow() {
  CChildView* view = m_host.CanvasView();
  if (!m_pCanvasSoon || !view)
    return;
  if (!m_bCanvasSoonBegun) {
    const std::shared_ptr<CChildView::TemplateRead> in = std::move(m_pCanvasSoonRead);
    if (in && in->in) {
      CChildView::TemplateLoad begun = view->TakeSwitcherTemplate(m_pCanvasSoon, *in);
      in->file.result.root.reset();
      BeginCanvasSoonLoad(std::move(begun));
    } else {
      if (in)
        in->taken = nullptr;  // its result is only kept
      BeginCanvasSoonLoad(view->BeginSwitcherTemplate(m_pCanvasSoon));
    }
  }
  if (m_pCanvasSoonLoad)
    m_pCanvasSoonLoad->Finish();
  EndCanvasSoonLoad();
  m_CanvasWait.Drop();
  ShowCanvasSoonPanel();
}

void CSelectionRouting::BeginCanvasSoonLoad(CChildView::TemplateLoad begun) {
  m_bCanvasSoonBegun = true;
  EndCanvasSoonLoad();  // before the panel it loads
  m_pCanvasSoonPanel = std::move(begun.project);
  m_pCanvasSoonLoad = std::move(begun.load);
  m_pCanvasSoonRoot = std::move(begun.root);
  LoadCanvasSoonPiece();
}

bool CSelectionRouting::LoadCanvasSoonPiece() {
  if (!m_pCanvasSoonLoad)
    return false;
  if (m_pCanvasSoonLoad->ContinueInTurn(kCanvasLoadTurnMs))
    return true;
  EndCanvasSoonLoad();
  return false;
}

// A template of 20,000 elements takes about 20 ms to free: not in a turn of the window.
void CSelectionRouting::EndCanvasSoonLoad() {
  m_pCanvasSoonLoad.reset();
  CChildView::ReleaseTemplate(std::move(m_pCanvasSoonRoot));
}

void CSelectionRouting::DropCanvasSoon() {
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

void CSelectionRouting::DropForWindowEnd() {
  m_HeldPresses.clear();  // unsaid: the window is going
  m_nHeldPressesOver = 0;
  DropCanvasSoon();  // a panel read for a later turn goes before the image store too
}

// The slots are set in the step that asks, as the panel's show did them; the preview stops there
// too, so no preview request leaves after the ask. The panel comes as a panel shown soon does.
void CSelectionRouting::AskPanelOnCanvas(CSDevice* device, CanvasSoon kind) {
  if (!device)
    return;
  qxms::NoteTurnWork();
  m_host.StopPreview();
  if (m_pCanvasSoon == device && m_CanvasSoonKind == kind)
    return;  // fitted to the device as it stands when it comes
  CChildView* view = m_host.CanvasView();
  if (!view || !view->HasSwitcherTemplate(device)) {
    DropCanvasObjectSoon();  // nothing to show: a panel coming stays as a panel shown would
    return;
  }
  AskCanvasSoon(device, kind);
}

void CSelectionRouting::DropCanvasObjectSoon() {
  if (m_CanvasSoonKind == CanvasSoon::Object)
    DropCanvasSoon();
}

void CSelectionRouting::ShowDeviceOnCanvas(CSDevice* device, bool force) {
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
  m_host.RefreshProjectView();
}

void CSelectionRouting::ShowPanelOnCanvas(CSDevice* device, bool force, std::unique_ptr<CDeviceProject> panel) {
  CloseAndClear(m_pCanvasDevice);
  if (device == m_pCanvasObject && !force)
    return;
  m_pCanvasObject = device;
  if (device) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (CChildView* view = m_host.CanvasView())
      view->ShowSwitcherTemplate(device, std::move(panel));
    if (IsEditedSwitcher(device))
      device->ColorPanelLists();
    QApplication::restoreOverrideCursor();
  }
  m_host.RefreshProjectView();
}

void CSelectionRouting::SelectIPReceiver(IPReceiverInfo* record, bool show, bool read) {
  m_engine.SelectedTx = -1;
  m_engine.TxReadMask = 0;
  m_pSelectedPort = nullptr;
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  const RecordSide<IPReceiverInfo> side{m_engine.Receivers, m_engine.ReceiverCount, m_engine.SelectedRx,
                                        m_engine.RxReadMask, CDialogProperties::PAGE_RX_RECORD,
                                        CIPCommandEngine::kRxSelectMask, kReceiverNoReplyStart, kReceiverQueries,
                                        CIPCommandEngine::kLostReceiverKind};
  SelectRecord(side, record, show, read);
}

void CSelectionRouting::SelectIPTransmitter(IPTransmitterInfo* record, bool show, bool read) {
  m_engine.SelectedRx = -1;
  m_engine.RxReadMask = 0;
  m_pSelectedPort = nullptr;
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  const RecordSide<IPTransmitterInfo> side{m_engine.Transmitters, m_engine.TransmitterCount, m_engine.SelectedTx,
                                           m_engine.TxReadMask, CDialogProperties::PAGE_TX_RECORD,
                                           CIPCommandEngine::kTxSelectMask, kTransmitterNoReplyStart,
                                           kTransmitterQueries, CIPCommandEngine::kLostTransmitterKind};
  SelectRecord(side, record, show, read);
}

void CSelectionRouting::SelectIPTransmitterAt(int index, bool show, bool read) {
  auto& table = m_engine.Transmitters;
  if (index >= 0 && index < static_cast<int>(table.size()))
    SelectIPTransmitter(&table[static_cast<size_t>(index)], show, read);
}

void CSelectionRouting::SelectIPReceiverAt(int index, bool show, bool read) {
  auto& table = m_engine.Receivers;
  if (index >= 0 && index < static_cast<int>(table.size()))
    SelectIPReceiver(&table[static_cast<size_t>(index)], show, read);
}

IPTransmitterInfo* CSelectionRouting::SelectedTransmitter() const {
  const int i = m_engine.SelectedTx;
  auto& list = m_engine.Transmitters;
  return i >= 0 && i < m_engine.TransmitterCount && i < static_cast<int>(list.size()) ? &list[static_cast<size_t>(i)]
                                                                                      : nullptr;
}

IPReceiverInfo* CSelectionRouting::SelectedReceiver() const {
  const int i = m_engine.SelectedRx;
  auto& list = m_engine.Receivers;
  return i >= 0 && i < m_engine.ReceiverCount && i < static_cast<int>(list.size()) ? &list[static_cast<size_t>(i)]
                                                                                   : nullptr;
}

int CSelectionRouting::SelectedTransmitterIndex() const { return SelectedTransmitter() ? m_engine.SelectedTx : -1; }

int CSelectionRouting::SelectedReceiverIndex() const { return SelectedReceiver() ? m_engine.SelectedRx : -1; }

void CSelectionRouting::SelectPort(IODeviceInfo* port, bool show, int page) {
  m_engine.SelectedTx = m_engine.SelectedRx = -1;
  m_engine.TxReadMask = 0;  // the receiver's mask stays, as the original keeps it
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  if (port != m_pSelectedPort || show)
    ShowPropertiesPage(page, port);
  m_pSelectedPort = port;
}

void CSelectionRouting::SelectSwitcherInput(IODeviceInfo* port, bool show) {
  SelectPort(port, show, CDialogProperties::PAGE_SWITCHER_INPUT);
}

void CSelectionRouting::SelectSwitcherOutput(IODeviceInfo* port, bool show) {
  SelectPort(port, show, CDialogProperties::PAGE_SWITCHER_OUTPUT);
}

void CSelectionRouting::ClearSelections() {
  m_engine.SelectedTx = m_engine.SelectedRx = -1;
  m_engine.TxReadMask = 0;
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
  m_pSelectedPort = nullptr;
  ShowPropertiesPage(CDialogProperties::PAGE_NONE, nullptr);
}

void CSelectionRouting::CloseLinks() {
  CloseAndClear(m_pCanvasDevice);
  CloseAndClear(m_pSelectedDevice);
}

void CSelectionRouting::ForgetDevice(const CSDevice* device) {
  if (!device)
    return;
  for (CSDevice** slot : {&m_pSelectedDevice, &m_pCanvasDevice, &m_pCanvasObject})
    if (*slot == device)
      *slot = nullptr;
  for (const auto* list : {&device->m_Inputs, &device->m_Outputs})
    for (const auto& port : *list)
      if (port.get() == m_pSelectedPort)
        m_pSelectedPort = nullptr;
}

void CSelectionRouting::ShowObjectProperties(void* object) {
  ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, object);
}

void CSelectionRouting::ShowDevicePropertiesIfSelected(CSDevice* device) {
  if (device && (device == m_pCanvasDevice || device == m_pSelectedDevice || device == m_host.DirectDevice()))
    ShowPropertiesPage(CDialogProperties::PAGE_DEVICE, device);
}

void CSelectionRouting::RefreshCanvasAudioPage() {
  if (m_pCanvasObject)
    m_pCanvasObject->RefreshAudioPage();
}

void CSelectionRouting::TakeTypedField() {
  if (CPropertiesView* view = m_host.PropertiesView())
    view->Host().EndTyping();
}
