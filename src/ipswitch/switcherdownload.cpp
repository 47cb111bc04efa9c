// The download of the edited IP switcher into the unit that runs the switching: a reset, one
// record per input and output and a finish command, each confirmed by a "STATUS[...]" reply,
// run as a step machine on timer kind 28 while the loading dialog is shown; for a kind-39
// switcher to every found NV540 unit in turn ("All Devices"), then the video walls.
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"
#include "ipswitch/ipmatrix.h"
#include "ipswitch/ipswitcher.h"
#include "ipswitch/switcherrecords.h"
#include "platform/message.h"
#include "platform/prompts.h"
#include "platform/text8.h"
#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "ui/dialogswitcherloading.h"

#include <QCoreApplication>

using namespace swload;

namespace {

inline constexpr char kFailCaption[] = "Download Switcher configuration is Failed.";
// A connect the link still runs after this many steps has failed.
constexpr int kConnectWaitTicks = 100;

// Returns a reference into the stream array, so the same call serves for reading and for assigning
// a value.
int& Wall(IODeviceInfo& e, StreamValue v) { return e.m_aStream[static_cast<size_t>(v)]; }
// What a wall's output gives its decoder, and what it takes from it.
constexpr StreamValue kWallPlace[] = {SV_VID, SV_MWH, SV_MWV, SV_MWP, SV_SWH, SV_SWV, SV_SWP};
constexpr StreamValue kAdjustments[] = {SV_BWL, SV_BHL, SV_SWL, SV_SHL, SV_SUH, SV_SUV,
                                        SV_MSL, SV_MSR, SV_MSU, SV_MSD, SV_SRR};

// Multiplied in 64 bits, so large column and row counts cannot overflow int.
int64_t WallSize(const VideoWallInfo& w) { return static_cast<int64_t>(w.m_nColumns) * w.m_nRows; }

// The target as "a.b.c.d": the units report "%03d.%03d.%03d.%03d", whose leading zeros the
// socket layer would read as octal.
QString PlainAddress(const QString& text) {
  int n[4] = {0, 0, 0, 0};
  if (ScanDecimalNumbers(qxms::ToEightBit(text), '.', n, 4) != 4)
    return text;
  return QString::asprintf("%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
}

// An empty slot of the list goes as a blank entry.
const IODeviceInfo& EntryAt(const std::vector<std::unique_ptr<IODeviceInfo>>& list, int position) {
  // One shared blank serves every empty slot, so the returned reference stays valid after the
  // call. The position counts from 1 and must lie within the list, which the callers ensure
  // through Records.
  static const IODeviceInfo blank;
  const IODeviceInfo* e = list[static_cast<size_t>(position - 1)].get();
  return e ? *e : blank;
}

// Takes the smaller count: 10 entries with 8 declared give 8 records, 6 entries with 8 declared
// give 6, so EntryAt is not asked for a slot past the end.
int Records(const std::vector<std::unique_ptr<IODeviceInfo>>& list, int declared) {
  return std::min(static_cast<int>(list.size()), declared);
}

}  // namespace

// --- 1. the connection check

void CIPMatrix::CheckDevicesConnected() {
  if (!ConfirmSaveSwitcher())
    return;
  CSDevice* sw = EditedSwitcher();
  if (!sw || m_nState != 0) {
    LogLine(QStringLiteral("Load to the Controller not started: %1.")
            .arg(sw ? QStringLiteral("a load to the controller is running")
                    : QStringLiteral("no IP Matrix System Configuration is chosen; choose one in the combo of the IP "
                                     "System pane (or create one)")));
    return;
  }
  m_pLoadingDialog.reset();
  if (sw->m_bLinked == 0)
    LinkRealDevices();
  m_host->ClearControllerReplies();
  // The fallback target below copies this into the dialog, so USB from an earlier run is not
  // offered when there is no direct connection.
  m_Target.usb = 0;
  m_pLoadingDialog = std::make_unique<CDialogSwitcherLoading>(m_host->DialogParent());
  CDialogSwitcherLoading& dialog = *m_pLoadingDialog;
  dialog.m_pOwner = this;

  if (sw->m_nKind == KIND_NV540_SWITCHER) {
    QString missing;
    // Looks up the unit of each entry by MAC and takes the first match. The dialog's list ends up
    // in entry order, inputs before outputs, which is the order the download later visits the
    // units in.
    const auto find = [&](const std::vector<std::unique_ptr<IODeviceInfo>>& entries,
                          const std::vector<std::unique_ptr<CSDevice>>& units, const char* tag) {
      for (const auto& e : entries) {
        if (!e)
          continue;
        CSDevice* found = nullptr;
        for (const auto& unit : units)
          if (unit && IsSameMACAddress(unit->m_Dev.m_strMAC, e->m_strMAC)) {
            found = unit.get();
            break;
          }
        if (found)
          dialog.m_arrDevices.push_back(found);
        else
          missing += QString::fromLatin1(tag) + e->m_strName + QStringLiteral(" (") + e->m_strMAC +
                     QStringLiteral(", ") + e->m_strHost + QStringLiteral(")\r\n");
      }
    };
    find(sw->m_Inputs, m_lists.encoders, "ENC:");
    find(sw->m_Outputs, m_lists.decoders, "DEC:");
    // OK goes on with the units that were found; Cancel drops the dialog before it is shown.
    if (!missing.isEmpty() &&
        qxms::Prompts().MessageBox(m_host->DialogParent(), QStringLiteral("Not Connected Devices:\r\n") + missing,
                                   QStringLiteral("Warning: Not all devices connected!"),
                                   qxms::MB_OKCANCEL | qxms::MB_ICONERROR) == qxms::IDCANCEL) {
      m_pLoadingDialog.reset();
      return;
    }
  }

  if (CSDevice* direct = m_host->DirectConnectionDevice()) {
    dialog.m_strName = direct->m_Edit.m_strName;
    dialog.m_strMac = direct->m_Dev.m_strMAC;
    if (direct->IsUsbLink() && direct->m_nKind == KIND_RL300) {
      dialog.m_bUsb = 1;
      dialog.m_strAddress.clear();
    } else {
      dialog.m_bUsb = 0;
      dialog.m_strAddress = NormalizeIPAddress(direct->m_Dev.m_strIP);
    }
    dialog.m_nPort = CDialogSwitcherLoading::DevicePort(*direct);
  } else {
    dialog.m_strAddress = m_Target.address;
    dialog.m_bUsb = m_Target.usb;
    dialog.m_strName = m_Target.name;
    dialog.m_nPort = m_Target.port;
    dialog.m_strMac = m_Target.mac;
  }
  dialog.SetProgress(0);
  // StartSwitcherDownload and the timer steps work on this dialog while it runs, so it is released
  // only after this call returns.
  m_host->RunDialog(dialog);
  // The dialog cannot close while a download runs; should it all the same, the download ends.
  if (m_nState != 0 || m_nWallOutput >= 0) {
    m_host->KillTimerByKind(kTimerKind);
    ReleaseLinkDevice();
    m_nState = 0;
    m_nWallOutput = -1;
  }
  m_pLoadingDialog.reset();
}

// --- 2. the start

void CIPMatrix::StartSwitcherDownload() {
  CSDevice* sw = EditedSwitcher();
  CDialogSwitcherLoading* dialog = m_pLoadingDialog.get();
  // Refuses a second start. The video walls run with m_nState at 0, so m_nWallOutput has to be
  // tested as well.
  if (!sw || !dialog || m_nState != 0 || m_nWallOutput >= 0)
    return;
  m_Target.mac = dialog->m_strMac;
  m_Target.name = dialog->m_strName;
  m_Target.port = dialog->m_nPort;
  m_Target.address = dialog->m_strAddress;
  // USB needs no address; without one otherwise the found units are taken in turn.
  if (m_Target.address.isEmpty() && dialog->m_bUsb <= 0) {
    const int units = static_cast<int>(dialog->m_arrDevices.size());
    if (units == 0 || dialog->m_nNextDevice >= units) {
      Finish(0);  // nothing to start: the dialog's buttons come back
      return;
    }
    // The cursor moves on as it is read, so from here m_nNextDevice is the 1-based number of the
    // unit in work. It stays 0 for a single target, and Progress, SendFinish and SucceedUnit tell
    // the two cases apart by that.
    m_Target.address = dialog->m_arrDevices[static_cast<size_t>(dialog->m_nNextDevice++)]->m_Dev.m_strIP;
  }
  m_Target.usb = dialog->m_bUsb;
  m_pLinkDevice = nullptr;
  // Chooses the path that Send and TakeReply use: the direct device for USB, the canvas RL300 if
  // it has the target's address, or the controller link when m_pLinkDevice stays null.
  if (m_Target.usb) {
    m_pLinkDevice = m_host->DirectConnectionDevice();
  } else if (CSDevice* canvas = m_host->CanvasDevice()) {
    if (IsSameIPAddress(canvas->m_Dev.m_strIP, m_Target.address) && canvas->m_nKind == KIND_RL300 &&
        !canvas->IsUsbLink())
      m_pLinkDevice = canvas;
  }
  // Capture must be on before the first command goes out, because TakeReply reads a link device's
  // answers from its captured text.
  if (m_pLinkDevice)
    m_pLinkDevice->m_bCapture = 1;
  m_nTick = 0;
  m_nRepeats = 0;
  m_nTxPosition = 1;
  m_nRxPosition = 1;
  m_bConnecting = m_bReconnecting = false;
  m_nState = 1;
  m_host->AddTimer(kTimerKind, kTickSeconds);
}

// With a link device the replies come from that device's capture, so this is true only for a
// download over the controller link.
bool CIPMatrix::IsDownloadCaptureActive() const { return m_pLoadingDialog && !m_pLinkDevice; }

// --- pieces

void CIPMatrix::LogLine(const QString& text) { m_host->AddStatusLine(m_host->FormatTimeStamp() + text + "\r\n"); }

void CIPMatrix::Status(const QString& text) {
  if (m_pLoadingDialog)
    m_pLoadingDialog->SetStatusText(text);
}

void CIPMatrix::Log(const QString& text) {
  LogLine(text);
  Status(text);
}

void CIPMatrix::SetProgress(int position) {
  if (m_pLoadingDialog)
    m_pLoadingDialog->SetProgress(position);
}

void CIPMatrix::Finish(int result) {
  if (!m_pLoadingDialog)
    return;
  m_pLoadingDialog->m_nResult = result;
  // Posted, not called, so the dialog handles the end after the running step has returned. Qt owns
  // the event and drops it if the dialog is destroyed first.
  QCoreApplication::postEvent(m_pLoadingDialog.get(),
                              new qxms::QxmsMessageEvent(qxms::WM_PROGRESS_FINISH, 0, 0));
}

void CIPMatrix::FailWithBox(const QString& text) {
  // Set before the box opens, so the first step after it closes ends the download. The callers run
  // inside a step, so m_bBusy turns away ticks that arrive while the box is up.
  m_nState = 8;
  // The dialog's own line keeps the cause once the box is gone.
  Status(text);
  qxms::Prompts().MessageBox(m_host->DialogParent(), text, QString::fromLatin1(kFailCaption),
                             qxms::MB_OK | qxms::MB_ICONERROR);
}

bool CIPMatrix::Send(const std::string& bytes) {
  if (m_pLinkDevice)
    return m_pLinkDevice->WriteRaw(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())) != 0;
  return m_host->SendToController(bytes);
}

QString CIPMatrix::TakeReply() {
  const QString terminator = QString::fromLatin1(kReplyTerminator);
  return m_pLinkDevice ? m_pLinkDevice->TakeCapturedText(terminator) : m_host->TakeControllerReply(terminator);
}

void CIPMatrix::ClearReplies() {
  // The controller reply buffer; a link device's capture is taken whole only when the path opens.
  m_host->ClearControllerReplies();
}

void CIPMatrix::ReleaseLinkDevice() {
  // Capture is switched off while the pointer is still known. Without a link device nothing
  // happens, so a repeated call does no harm.
  if (m_pLinkDevice)
    m_pLinkDevice->m_bCapture = 0;
  m_pLinkDevice = nullptr;
}

int CIPMatrix::UnitCount() const {
  return m_pLoadingDialog ? static_cast<int>(m_pLoadingDialog->m_arrDevices.size()) : 0;
}

int CIPMatrix::UnitCursor() const { return m_pLoadingDialog ? m_pLoadingDialog->m_nNextDevice : 0; }

// Percentage over all units: the finished ones plus the records of the current one. With 16
// records a switcher, 2 units and record 4 of the second, (16 + 4) * 100 / 32 gives 62. A switcher
// without records gives 0 and avoids the division.
int CIPMatrix::Progress(const CSDevice& sw, int records) const {
  const int64_t total = static_cast<int64_t>(sw.m_nInputs) + sw.m_nOutputs;
  int64_t units = 1, k = 1;
  if (UnitCursor() > 0) {
    units = UnitCount();
    k = UnitCursor();
  }
  if (total <= 0 || units <= 0)
    return 0;
  return static_cast<int>(((k - 1) * total + records) * 100 / (total * units));
}

// --- 3. one step

void CIPMatrix::StepSwitcherDownload() {
  // Fetched anew at each step, since the switcher may be gone by now. m_nState is left as it is
  // here; CheckDevicesConnected clears it once the dialog has closed.
  CSDevice* sw = EditedSwitcher();
  if (!sw) {
    Status(QStringLiteral("Loading Switcher not Exist"));
    m_host->KillTimerByKind(kTimerKind);
    Finish(0);
    return;
  }
  if (m_bBusy)
    return;
  // The destructor clears the flag on every way out of the step; one missed return would make all
  // later ticks give up above.
  struct BusyGuard {
    int& flag;
    explicit BusyGuard(int& f) : flag(f) { flag = 1; }
    ~BusyGuard() { flag = 0; }
  } busy(m_bBusy);

  // Tested before the states, because m_nState is 0 during the walls and RunState would do
  // nothing.
  if (m_nWallOutput >= 0) {
    StepVideoWalls(*sw);
    return;
  }
  if (!KeepLink())
    return;
  CSDevice* idle = m_host->CanvasDevice();
  if (!idle)
    idle = m_host->SelectedDevice();
  if (!idle)
    idle = m_pLinkDevice;
  if (idle)
    idle->ResetLinkIdleTicks();
  RunState(*sw);
}

// Returns true when RunState may go on. Only the controller link in states 2 and 3 is checked;
// state 1 opens its link in OpenPath. While a reconnect is awaited RunState is not reached, so
// m_nTick does not run down.
bool CIPMatrix::KeepLink() {
  if (m_pLinkDevice || (m_nState != 2 && m_nState != 3))
    return true;
  if (m_host->IsControllerConnected()) {
    m_bReconnecting = false;
    return true;
  }
  // A reconnect runs on the link's own ticks; the step waits for it.
  if (m_bReconnecting && m_host->IsControllerConnecting())
    return false;
  // One reconnect is tried for a lost link. If the next steps find it neither open nor connecting,
  // the flag leads past this branch to the failure below.
  if (!m_bReconnecting && m_host->ConnectController(PlainAddress(m_Target.address), m_Target.port)) {
    m_bReconnecting = true;
    return false;
  }
  m_bReconnecting = false;
  m_host->DisconnectController();
  FailWithBox(QStringLiteral("Recreate Socket failed. Please check Network connection."));
  return false;
}

// States: 0 idle, 1 open the path, 2 await the reset's reply, 3 and 5 send an input or output, 4
// and 6 await its reply, 7 await the finish's reply, 8 end as failed. The code sets 8 before a
// send and replaces it only when the send succeeds, so a failed one ends at the next step.
void CIPMatrix::RunState(CSDevice& sw) {
  switch (m_nState) {
    case 0: return;
    case 1: OpenPath(sw); return;
    case 2: {
      // Repeating the reset does not restart m_nTick, so all tries share one wait of
      // kReplyWaitTicks.
      if (m_nTick >= kReplyWaitTicks) {
        m_nState = 8;
        Log(QStringLiteral("Timeout: HC Device Not Detected."));
        return;
      }
      ++m_nTick;
      const Reply r = ReadCommandReply(TakeReply());
      if (r.kind == ReplyKind::Confirm) {
        LogLine(QStringLiteral("Reset Switcher Done!"));
        m_nState = 8;
        m_nTick = 0;
        m_nRepeats = 0;
        ClearReplies();
        if (Records(sw.m_Inputs, sw.m_nInputs) >= 1)
          SendInput(sw);
        else
          BeginOutputs(sw);
      } else if (r.kind != ReplyKind::None && m_nRepeats < kMaxRepeats) {
        // Any reply that is no confirmation, a refusal included, sends the reset again. Once
        // kMaxRepeats is reached such replies are ignored and the timeout decides.
        ++m_nRepeats;
        m_nState = 8;
        ClearReplies();
        SendReset(true);
      }
      return;
    }
    // Entered after a confirmation, with the position moved on, or after an unclear reply, with
    // the position unchanged, which sends the same record again.
    case 3:
      if (m_nTxPosition <= Records(sw.m_Inputs, sw.m_nInputs))
        SendInput(sw);
      else
        BeginOutputs(sw);
      return;
    case 4: AwaitRecord(sw, true); return;
    case 5:
      if (m_nRxPosition <= Records(sw.m_Outputs, sw.m_nOutputs)) {
        SendOutput(sw);
      } else {
        m_nState = 8;
        m_nTick = 0;
        m_nRepeats = 0;
        SendFinish(false);
      }
      return;
    case 6: AwaitRecord(sw, false); return;
    case 7: AwaitFinish(sw); return;
    // The failure paths only set state 8 and leave the closing to this step. A link device is
    // handed back without closing its link, while the controller link is disconnected.
    case 8:
      m_nState = 0;
      if (m_pLinkDevice)
        ReleaseLinkDevice();
      else
        m_host->DisconnectController();
      LogLine(QStringLiteral("Downloading switcher not Completed."));
      m_host->KillTimerByKind(kTimerKind);
      Finish(0);
      return;
    default:
      m_nState = 0;
      if (m_pLinkDevice)
        ReleaseLinkDevice();
      else
        m_host->DisconnectController();
      Log(QStringLiteral("Unknown Error in Downloading switcher."));
      m_host->KillTimerByKind(kTimerKind);
      Finish(0);
      return;
  }
}

void CIPMatrix::OpenPath(CSDevice&) {
  // The unit commands that linking queued go out first: they use the same link.
  if (m_model.IsPassRunning())
    return;
  if (!m_bConnecting) {
    m_nTick = 0;
    m_nRepeats = 0;
    m_nTxPosition = 1;
    m_nRxPosition = 1;
  }
  if (m_pLinkDevice) {
    // A link device is not connected here: its link must already be open.
    m_nState = 8;
    if (!m_pLinkDevice->IsLinkOpen()) {
      m_host->DisconnectController();
      FailWithBox(QStringLiteral("Create Socket failed. Please check Network connection."));
      return;
    }
    m_pLinkDevice->TakeCapturedText(QString());
  } else {
    // The connect runs on the link's own ticks: this state waits for it.
    if (!m_bConnecting) {
      if (!m_host->ConnectController(PlainAddress(m_Target.address), m_Target.port)) {
        m_host->DisconnectController();
        FailWithBox(QStringLiteral("Create Socket failed. Please check Network connection."));
        return;
      }
      m_bConnecting = true;
      m_nConnectTicks = 0;
    }
    if (!m_host->IsControllerConnected()) {
      // The step that starts the connect counts too, so with a limit of 100 there are 99 waiting
      // steps and the 100th fails. A link that has stopped connecting fails at once.
      if (m_host->IsControllerConnecting() && ++m_nConnectTicks < kConnectWaitTicks)
        return;
      // The connect was made but the link is not open: refused, or no answer in time.
      m_bConnecting = false;
      m_host->DisconnectController();
      FailWithBox(QStringLiteral("Send Project Image failed. Socket not Opened. Please check Network connection."));
      return;
    }
    m_bConnecting = false;
    m_nState = 8;
  }
  LogLine(QStringLiteral("Start Loading to Device: ") + m_Target.address);
  // An old reply left in the buffer could otherwise pass for the confirmation of the reset.
  ClearReplies();
  SendReset(false);
}

void CIPMatrix::SendReset(bool repeat) {
  if (Send(kReset)) {
    m_nState = 2;
    Log(repeat ? QStringLiteral("Reset Switcher command Sent (Repeat).") : QStringLiteral("Reset Switcher command Sent."));
  } else {
    m_nState = 8;
    Log(QStringLiteral("Error: Can't send Reset Switcher command."));
  }
}

void CIPMatrix::SendFinish(bool repeat) {
  if (!Send(kFinish)) {
    m_nState = 8;
    Log(QStringLiteral("Error: Can't send Finish Matrix command."));
    return;
  }
  m_nState = 7;
  if (repeat) {
    Log(QStringLiteral("Finish Switcher command Sent (Repeat)."));
    return;
  }
  LogLine(QStringLiteral("Finish Switcher command Sent. Saving..."));
  // With several units 100 is held back for the last one: of 3 units, cursors 1 and 2 skip it and
  // 3 sets it. Cursor 0, the single target, sets it as well.
  if (!(UnitCursor() > 0 && UnitCursor() < UnitCount()))
    SetProgress(100);
  Status(QStringLiteral("Finish Switcher command Sent. Saving..."));
}

void CIPMatrix::SendInput(CSDevice& sw) {
  m_nState = 8;
  // Each send of a record, a repeat included, starts a fresh reply wait. m_nRepeats is kept, as
  // only a confirmation in AwaitRecord ends the count for this record.
  m_nTick = 0;
  ClearReplies();
  const int p = m_nTxPosition;
  if (!Send(InputRecord(p, EntryAt(sw.m_Inputs, p), sw.m_nKind == KIND_NV540_SWITCHER))) {
    LogLine(QStringLiteral("Error: Can't send TX Info command."));
    Status(QString::asprintf("Error: Can't send TX %d Info command.", p));
    return;
  }
  m_nState = 4;
  const QString text = QString::asprintf(m_nRepeats == 0 ? "TX %d info Sent." : "TX %d info Sent (Repeat).", p);
  Status(text);
  SetProgress(Progress(sw, p));
  LogLine(text);
}

void CIPMatrix::SendOutput(CSDevice& sw) {
  m_nState = 8;
  m_nTick = 0;
  ClearReplies();
  const int p = m_nRxPosition;
  if (!Send(OutputRecord(p, EntryAt(sw.m_Outputs, p), sw.m_nKind == KIND_NV540_SWITCHER))) {
    LogLine(QStringLiteral("Error: Can't send RX Info command."));
    Status(QString::asprintf("Error: Can't send RX %d Info command.", p));
    return;
  }
  m_nState = 6;
  const QString text = QString::asprintf(m_nRepeats == 0 ? "RX %d info Sent." : "RX %d info Sent (Repeat).", p);
  Status(text);
  // All inputs count as done here: with 8 inputs, output 3 is record 11.
  SetProgress(Progress(sw, sw.m_nInputs + p));
  LogLine(text);
}

// Sends the first output in the same step that found the inputs finished or absent; later outputs
// and repeats go through state 5. Without outputs the finish command follows directly.
void CIPMatrix::BeginOutputs(CSDevice& sw) {
  m_nState = 8;
  m_nTick = 0;
  m_nRepeats = 0;
  ClearReplies();
  if (Records(sw.m_Outputs, sw.m_nOutputs) < 1) {
    SendFinish(false);
    return;
  }
  const int p = m_nRxPosition;
  if (!Send(OutputRecord(p, EntryAt(sw.m_Outputs, p), sw.m_nKind == KIND_NV540_SWITCHER))) {
    LogLine(QStringLiteral("Error: Can't send RX Info command."));
    return;
  }
  m_nState = 6;
  const QString text = QString::asprintf("RX %d info Sent.", p);
  Status(text);
  SetProgress(Progress(sw, sw.m_nInputs + p));
  LogLine(text);
}

void CIPMatrix::AwaitRecord(CSDevice&, bool input) {
  // A reference, so that a confirmation below advances the cursor of the side being sent.
  int& position = input ? m_nTxPosition : m_nRxPosition;
  const char* side = input ? "TX" : "RX";
  if (m_nTick >= kReplyWaitTicks) {
    m_nState = 8;
    LogLine(QString::asprintf("Timeout: %s Device Not Added.", side));
    Status(QString::asprintf("Timeout: %s %d Device Not Added.", side, position));
    return;
  }
  ++m_nTick;
  const Reply r = ReadRecordReply(TakeReply(), position);
  switch (r.kind) {
    case ReplyKind::Confirm:
      ++position;
      m_nRepeats = 0;
      m_nState = input ? 3 : 5;
      return;
    // A code for which RefusalText gives no text does not end the download: the wait goes on until
    // another reply or the timeout.
    case ReplyKind::Refuse: {
      const QString text = RefusalText(r.code, input, position);
      if (!text.isEmpty()) {
        m_nState = 8;
        Log(text);
      }
      return;
    }
    // Going back to state 3 or 5 with the position unmoved sends the same record again.
    case ReplyKind::Other:
      if (m_nRepeats < kMaxRepeats) {
        ++m_nRepeats;
        m_nState = input ? 3 : 5;
      }
      return;
    case ReplyKind::None: return;
  }
}

void CIPMatrix::AwaitFinish(CSDevice& sw) {
  // The limit depends on the number of inputs and outputs, and a repeated finish command does not
  // restart the count.
  if (m_nTick >= FinishWaitTicks(sw.m_nInputs, sw.m_nOutputs)) {
    m_nState = 8;
    LogLine(QStringLiteral("Timeout: Download switcher Not Finished"));
    Status(QStringLiteral("Timeout: Download switcher Not Finished."));
    return;
  }
  ++m_nTick;
  const Reply r = ReadCommandReply(TakeReply());
  if (r.kind == ReplyKind::Confirm) {
    LogLine(QStringLiteral("Switcher Configuration Loaded Successfully."));
    m_nState = 0;
    SucceedUnit(sw);
  } else if (r.kind == ReplyKind::Other && m_nRepeats < kMaxRepeats) {
    // Unlike after the reset, a refusal causes no repeat here; only an unclear reply does.
    ++m_nRepeats;
    m_nState = 8;
    ClearReplies();
    SendFinish(true);
  }
}

// --- 4. the success end

void CIPMatrix::EndDownload(const QString& status, bool fullProgress) {
  // Touches neither m_nState nor m_nWallOutput: the callers must have brought them to 0 and -1, or
  // the next start would be refused.
  Status(status);
  ReleaseLinkDevice();
  m_host->DisconnectController();
  if (fullProgress)
    SetProgress(100);
  m_host->KillTimerByKind(kTimerKind);
  Finish(1);
}

void CIPMatrix::SucceedUnit(CSDevice& sw) {
  if (sw.m_nKind != KIND_NV540_SWITCHER) {
    EndDownload(QStringLiteral("Switcher Configuration Loaded Successfully!!!"), false);
    return;
  }
  const int cursor = UnitCursor();
  if (cursor == 0) {
    EndDownload(QStringLiteral("Switcher Configuration Loaded Successfully!!!"), true);
    return;
  }
  if (cursor < UnitCount()) {
    Status(QStringLiteral("Switcher Configuration Loaded."));
    // The 1-based number of the finished unit is also the index of the next: after unit 1 of 3,
    // index 1 is the second unit.
    m_Target.address = m_pLoadingDialog->m_arrDevices[static_cast<size_t>(cursor)]->m_Dev.m_strIP;
    ++m_pLoadingDialog->m_nNextDevice;
    m_nTick = 0;
    m_nRepeats = 0;
    m_nTxPosition = 1;
    m_nRxPosition = 1;
    m_nState = 1;
    // The old link has to go, so that OpenPath connects to the new address. The timer runs on and
    // enters state 1 at its next tick.
    m_host->DisconnectController();
    return;
  }
  // The last unit: the video walls, one output a step, over the controller TCP link.
  LogLine(QStringLiteral("Load Video Walls Configuration"));
  m_nWall = 0;
  // A value of 0 or more sends the following steps to StepVideoWalls, while m_nState stays 0. The
  // link is left open for them.
  m_nWallOutput = 0;
}

// --- 5. the video walls

void CIPMatrix::StepVideoWalls(CSDevice& sw) {
  const int outputs = static_cast<int>(sw.m_Outputs.size());
  const int i = m_nWallOutput;
  if (i >= outputs) {
    m_nWallOutput = -1;
    EndDownload(QStringLiteral("All Switcher Configurations Loaded Successfully!!!"), true);
    return;
  }
  // Moved on before the work, so an empty slot or a failed send cannot hold the run at this
  // output.
  ++m_nWallOutput;
  const int d = i + 1;
  VideoWallInfo* wall = m_nWall < sw.m_VideoWalls.size() ? sw.m_VideoWalls[m_nWall].get() : nullptr;
  // A 2 by 2 wall from output 5 covers outputs 5 to 8: 8 < 5 + 4 + 0 holds, 9 does not.
  const bool inside = wall && wall->m_nFirstOutput <= d && d < wall->m_nFirstOutput + WallSize(*wall);
  if (IODeviceInfo* out = sw.m_Outputs[static_cast<size_t>(i)].get()) {
    bool sent = false;
    if (!inside) {
      sent = m_host->SendToController(qxms::ToEightBit(QString::asprintf(kWallOff, out->m_nSystemId)));
    } else {
      CSDevice* decoder = nullptr;
      if (out->m_nIndex >= 0 && out->m_nIndex < static_cast<int>(m_lists.decoders.size()))
        decoder = m_lists.decoders[static_cast<size_t>(out->m_nIndex)].get();
      // The decoder at the output's index is the output's only while it carries its MAC.
      const MACNumbers mac = MACAddressNumbers(out->m_strMAC);
      if (decoder && (!IsKnownMAC(mac) || MACAddressNumbers(decoder->m_Dev.m_strMAC) != mac))
        decoder = nullptr;
      Wall(*out, SV_VID) = wall->m_nNumber;
      Wall(*out, SV_MWH) = wall->m_nColumns;
      Wall(*out, SV_MWV) = wall->m_nRows;
      // Both copies must come before the record is built, since it is built from the output's
      // entry. Without a matching decoder the output keeps the adjustments it has.
      if (decoder) {
        IODeviceInfo& state = decoder->m_OwnEntry;
        for (StreamValue v : kWallPlace)
          Wall(state, v) = Wall(*out, v);
        for (StreamValue v : kAdjustments)
          Wall(*out, v) = Wall(state, v);
      }
      sent = m_host->SendToController(CIPSwitcher::BuildVideoWallRecord(out->m_nSystemId, *out));
    }
    if (!sent)
      LogLine(QStringLiteral("Error: can't set Video Wall Settings"));
  }
  // Tested for empty slots too; otherwise a wall ending on one would never be left and the later
  // walls would be missed.
  if (wall && d == wall->m_nFirstOutput + WallSize(*wall) - 1)
    ++m_nWall;
}
