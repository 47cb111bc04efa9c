// A device's link: the USB and RS-232 port scans, the network link through the main
// window's TCP link, the tick, and the routing of sent and received text.
#include "device/commthread.h"
#include "device/controllertcp.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/devicetimers.h"
#include "device/hc_controller.h"
#include "platform/clock.h"
#include "platform/text8.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <chrono>
#include <thread>

namespace {

enum LinkType : int { kLinkUsb = 0, kLinkNetwork = 1, kLinkRs232 = 2 };

// Purposes of the first session a link starts.
enum SessionPurpose : int { kSessionIdentify = 0, kSessionReadAll = 1, kSessionKeepAlive = 4 };

// Open commands by link type.
constexpr const char* kOpenCommands[] = {"(OpenUB)", "(OpenIP)", "(OpenRS)"};

// Pauses that pace the device (the controller needs them between texts); each becomes that
// many milliseconds of the link's ticks, never a wait.
constexpr int kSequenceWaitMs = 100;
constexpr int kNetworkOpenWaitMs = 50;
constexpr int kReconnectWaitMs = 20;
constexpr int kSequenceOffWaitMs = 300;

// Replies to ReadDN, compared with the whole reply in this order.
struct IdentTag {
  const char* reply;
  int kind;
  const char* model;     // null: the model table's text for the kind
  int inputs, outputs;   // -1: unchanged
  bool buildRecords;     // make the input and output records
  const char* logModel;  // the model named in the status-log line
};
constexpr IdentTag kIdentTags[] = {
    {"QX-HC4100       ", KIND_HC4100, "QX-HC4100", -1, -1, false, "QX-HC4100"},
    {"RL300", KIND_RL300, "QX-RL300", -1, -1, false, "QX-RL300"},
    {"QX-Tar8x8", KIND_TAR8X8, "QX-Tar8x8", 8, 8, false, "QX-Tar8x8"},
    {"QX-Tar4x4", KIND_TAR8X8, "QX-Tar4x4", 4, 4, false, "QX-Tar8x8"},
    {"NV540ENC", KIND_NV540ENC, nullptr, 0, 0, false, "QX-NV540ENC"},
    {"NV540DEC", KIND_NV540DEC, nullptr, 0, 0, false, "QX-NV540DEC"},
    {"QX-Vel8x8NT     ", KIND_VEL8X8NT, nullptr, 8, 8, true, "QX-VEL8x8NT"},
    {"QX-Vel6x6NT     ", KIND_VEL6X6NT, nullptr, 6, 6, true, "QX-VEL6x6NT"},
    {"QX-Vel8x8R      ", KIND_VEL8X8R, nullptr, 8, 8, true, "QX-VEL8x8R"},
};

constexpr int kSerialTickMs = 20;
constexpr int kNetworkTickMs = 10;

void SleepWait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void (*g_linkWait)(int) = &SleepWait;

bool IsUnitKind(int kind) { return kind == KIND_NV540ENC || kind == KIND_NV540DEC; }

}  // namespace

void CSDevice::LinkWait(int ms) { g_linkWait(ms); }
void CSDevice::SetLinkWait(void (*wait)(int)) { g_linkWait = wait ? wait : &SleepWait; }

int CSDevice::LinkTicks(int ms) const {
  const int period = m_pComm ? kSerialTickMs : kNetworkTickMs;
  return std::max(1, (ms + period - 1) / period);
}

void CSDevice::Pause(int ms) { m_LinkSteps.push_back({LinkTicks(ms), false, {}}); }

bool CSDevice::IsLinkBusy() {
  if (m_pComm || !m_pOwner)
    return false;
  IControllerTcpLink* tcp = m_pOwner->ControllerTcpLink();
  return tcp && tcp->IsControllerBusy();
}

namespace {

// One tick of the device's pending steps; false when there was none.
bool RunLinkSteps(CSDevice& d) {
  if (d.m_LinkSteps.empty())
    return false;
  bool tick = true;
  while (!d.m_LinkSteps.empty()) {
    CSDevice::LinkStep& step = d.m_LinkSteps.front();
    if (step.untilLinkIdle) {
      if (d.IsLinkBusy())
        return true;
      step.untilLinkIdle = false;
    }
    if (tick && step.ticks > 0) {
      --step.ticks;
      tick = false;
    }
    if (step.ticks > 0)
      return true;
    // Taken off first: the step may close the link, which empties the list.
    const std::function<void()> run = std::move(step.run);
    d.m_LinkSteps.pop_front();
    if (run)
      run();
  }
  return true;
}

}  // namespace

bool CSDevice::RunPendingSteps() { return RunLinkSteps(*this); }

void CSDevice::QueueStepAfter(int ms, std::function<void()> run) {
  m_LinkSteps.push_back({LinkTicks(ms), false, std::move(run)});
}

// --- scans and opening

namespace {

// What both scans and the serial open do first: a serial link object with its port closed.
void PrepareSerialLink(CSDevice& d) {
  d.m_LinkSteps.clear();  // what an earlier link still had to do is not for this one
  if (!d.m_pComm) {
    d.m_pComm = std::make_unique<CCommThread>(d.m_pOwner->MessagePoster(), &d);
    d.m_bPortOpen = 0;
  }
  // Closing joins the watch thread, so the object can be opened again at once.
  d.m_pComm->ClosePort();
  d.m_bPortOpen = 0;
}

QString LinkPrefix(int linkType) {
  return linkType == kLinkRs232 ? QStringLiteral("RS232") : QStringLiteral("USB");
}

}  // namespace

void CSDevice::StartUsbScan() {
  if (!m_pOwner)
    return;
  m_strCaptured.clear();
  m_nKind = KIND_UNKNOWN;
  PrepareSerialLink(*this);
  m_nLinkType = kLinkUsb;
  m_nPortIndex = 0;
  m_bScanning = 1;
  StartTimer(kSerialTickSeconds);
}

void CSDevice::StartSerialScan() {
  if (!m_pOwner)
    return;
  m_nKind = KIND_UNKNOWN;
  PrepareSerialLink(*this);
  m_nLinkType = kLinkRs232;
  m_nPortIndex = 0;
  m_bScanning = 1;
  StartTimer(kSerialTickSeconds);
}

bool CSDevice::OpenSerialPort(int port) {
  if (!m_pOwner)
    return false;
  m_nKind = KIND_UNKNOWN;
  if (port < 1 || port > kComPortCount)
    return false;
  PrepareSerialLink(*this);
  m_nLinkType = kLinkRs232;
  m_nPortIndex = port - 1;
  m_bScanning = 0;
  const QString name = ComPortName(m_nPortIndex);
  if (m_pComm->OpenPort(ComPortPath(m_nPortIndex), kRs232Baud, SerialMessagePort(m_nPortIndex))) {
    m_pOwner->AddStatusLineTimed(QStringLiteral("RS232[%1] DETECTED.\r\n").arg(name));
    m_bPortOpen = 1;
    OnLinkOpened(true);
    StartTimer(kSerialTickSeconds);
    return true;
  }
  m_pOwner->AddStatusLineTimed(QStringLiteral("RS232[%1] was not DETECTED.\r\n").arg(name));
  m_pComm->ClosePort();
  return false;
}

// --- the tick

void CSDevice::OnTimer() {
  if (IsDownloadRunning()) {
    OnDownloadTick();
    return;
  }
  if (m_bDialogShown)
    return;
  // Another unit's send holds the network link: this unit's waits stand still until its turn.
  if (WaitsForNetworkLink())
    return;
  if (RunLinkSteps(*this))
    return;
  if (!m_pComm || !m_bScanning) {
    if (m_pController)
      m_pController->OnTick();
    return;
  }
  // Scanning: one port entry per tick.
  const int baud = m_nLinkType == kLinkRs232 ? kRs232Baud : kUsbBaud;
  if (m_pComm->OpenPort(ComPortPath(m_nPortIndex), baud, SerialMessagePort(m_nPortIndex))) {
    if (m_pOwner)
      m_pOwner->AddStatusLineTimed(QStringLiteral("%1[%2] DETECTED.\r\n")
                                       .arg(LinkPrefix(m_nLinkType), ComPortName(m_nPortIndex)));
    m_bScanning = 0;
    m_bPortOpen = 1;
    OnLinkOpened(true);
    return;
  }
  m_pComm->ClosePort();
  if (++m_nPortIndex >= kComPortCount) {
    StopTimer();
    m_nPortIndex = 0;
    if (m_pOwner)
      m_pOwner->AddStatusLineTimed(LinkPrefix(m_nLinkType) +
                                   QStringLiteral(" connection was not  DETECTED.\r\n"));
  }
}

// --- opening a link and its first session

void CSDevice::OnLinkOpened(bool fullRead) {
  if (!m_pOwner || m_bIdentifying)
    return;
  m_LinkSteps.clear();
  const auto recentReply = [this] {
    const int64_t now = qxms::Clock().NowSeconds();
    return m_tLastReply != 0 && now - m_tLastReply <= kRecentReplySeconds;
  };

  if (m_pComm) {
    ConnectNetworkLink();
    if (m_pController) {
      m_pController->m_nLinkKind = m_nKind;
      m_pController->StartSession(kSessionReadAll);
      return;
    }
    m_pController = std::make_unique<CControllerLink>(this, m_nKind);
    const bool read = !recentReply() && fullRead;
    m_pController->StartSession(read ? kSessionReadAll : kSessionKeepAlive);
    return;
  }

  m_nLinkType = kLinkNetwork;
  ConnectNetworkLink();
  StartTimer(kNetworkTickSeconds);
  if (!m_pController)
    m_pController = std::make_unique<CControllerLink>(this, m_nKind);
  // The session starts once the connect has finished and the controller had its pause.
  m_LinkSteps.push_back({LinkTicks(kNetworkOpenWaitMs), true, [this, fullRead, recentReply] {
                           if (!m_pController)
                             return;
                           if (IsUnitKind(m_nKind) && !fullRead) {
                             // An NV540's panel shows what the unit has: opening the unit reads
                             // it, followed to its status line, as the panel's Read does.
                             m_pController->StartFollowedRead();
                             m_bFirstReadDone = 1;
                           } else if (KindKeepsNetworkSession(m_nKind)) {
                             const bool firstRead =
                                 (m_nKind == KIND_HC4100 || m_nKind == KIND_RL300) && !m_bFirstReadDone;
                             const bool read =
                                 !recentReply() && (fullRead || m_nKind == KIND_TAR8X8 || firstRead);
                             m_pController->StartSession(read ? kSessionReadAll : kSessionKeepAlive);
                             m_bFirstReadDone = 1;
                           } else {
                             m_pController->StartSession(kSessionIdentify);
                           }
                         }});
}

void CSDevice::ConnectNetworkLink() {
  if (!m_pOwner || m_pComm || WaitsForNetworkLink())
    return;
  if (IControllerTcpLink* tcp = m_pOwner->ControllerTcpLink()) {
    m_strLinkIP = m_Dev.m_strIP;
    m_strLinkPort = m_Dev.m_strTcpPort;
    tcp->ReconnectController(m_Dev.m_strIP, m_Dev.m_strTcpPort);
  }
}

bool CSDevice::IsUsbLink() const { return m_pComm && m_nLinkType == kLinkUsb; }

bool CSDevice::WaitsForNetworkLink() const {
  if (m_pComm || !m_pOwner)
    return false;
  const CSDevice* holder = m_pOwner->NetworkLinkHolder();
  return holder && holder != this;
}

bool CSDevice::IsLinkOpen() {
  if (m_pComm)
    return m_bPortOpen != 0;
  IControllerTcpLink* tcp = m_pOwner ? m_pOwner->ControllerTcpLink() : nullptr;
  if (!tcp)
    return false;
  // The unit whose send holds the link is open only over a connection to it (where it was
  // reached, or the address it reports): the link may still be connected to the unit it
  // served before.
  if (m_pOwner->NetworkLinkHolder() == this && (!m_strLinkIP.isEmpty() || !m_Dev.m_strIP.isEmpty()))
    return IsOwnConnection([tcp](const QString& ip, const QString& port) { return tcp->IsControllerConnectedTo(ip, port); });
  return tcp->IsControllerConnected();
}

int CSDevice::SendOpenCommand() {
  const bool known = m_nLinkType >= kLinkUsb && m_nLinkType <= kLinkRs232;
  if (m_nKind == KIND_HC4100 && m_nMode != 1 && !m_nSequenceMode) {
    const int sent = SendCommand(QString::fromLatin1(kSequenceOnText));
    m_nSequenceMode = 1;
    if (!known || sent <= 0)
      return 0;
    // The controller needs its pause to enter sequence mode: the open command follows on a
    // later tick. A failure then is the link's to notice (its tick finds it down).
    const QString open = QString::fromLatin1(kOpenCommands[m_nLinkType]);
    m_LinkSteps.push_back({LinkTicks(kSequenceWaitMs), false, [this, open] { SendCommand(open); }});
    return sent;
  }
  if (!known)
    return 0;
  return SendCommand(QString::fromLatin1(kOpenCommands[m_nLinkType]));
}

void CSDevice::CloseLink() {
  if (!m_pOwner)
    return;
  // The session ends here: nothing it still had to send goes out after the close.
  m_LinkSteps.clear();
  if (m_pComm) {
    if (m_nMode == 1)
      return;
    if (m_nKind == KIND_HC4100 && m_nSequenceMode) {
      SendCommand(QString::fromLatin1(kSequenceOffText));
      m_nSequenceMode = 0;
    }
    return;
  }
  StopTimer();
  IControllerTcpLink* tcp = m_pOwner->ControllerTcpLink();
  if (m_nKind == KIND_HC4100 && m_nMode != 1 && m_nSequenceMode) {
    // The pause lies with the link, whose tick goes on after this device's stops.
    if (tcp) {
      tcp->SendControllerCommand(QString::fromLatin1(kSequenceOffText));
      tcp->PauseControllerLink(kSequenceOffWaitMs);
    }
    m_nSequenceMode = 0;
  }
  m_nSequenceMode = 0;
  // No answer of this link is taken once it is closed.
  if (m_pController)
    m_pController->AbandonWait();
  // The link serves another unit's send now: that unit's connection stays.
  if (tcp && !WaitsForNetworkLink())
    tcp->ResetControllerLink();
}

// --- sending

int CSDevice::SendCommand(const QString& text) {
  if (m_pLinkedUnit && IsUnitKind(m_pLinkedUnit->m_nKind)) {
    if (m_pOwner)
      m_pOwner->SelectDevice(m_pLinkedUnit, false);
    return m_pLinkedUnit->SendCommand(text);
  }
  if (m_pComm) {
    if (m_pOwner && m_pOwner->TrafficLogLevel() > 0)
      m_pOwner->AddStatusLineTimed(QStringLiteral("TX USB <<") + text + QStringLiteral("\r\n"));
    const std::string bytes = qxms::ToEightBit(text);
    return m_pComm->WriteComm(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()));
  }
  if (!m_pOwner || WaitsForNetworkLink())
    return 0;  // the link is another unit's now
  IControllerTcpLink* tcp = m_pOwner->ControllerTcpLink();
  if (!tcp)
    return 0;
  if (!IsLinkOpen()) {
    // The text follows the connect and the controller's pause in the link's own steps; with
    // no connect under way (it failed at once) the send fails now.
    ConnectNetworkLink();
    if (tcp->IsControllerBusy())
      tcp->PauseControllerLink(kReconnectWaitMs);
  }
  return tcp->SendControllerCommand(text);
}

int CSDevice::SendCommandIfLinked(const QString& text) {
  if (m_bLinked > 0 || IsUnitKind(m_nKind))
    return SendCommand(text);
  return 0;
}

int CSDevice::WriteRaw(const uint8_t* bytes, int count) {
  if (m_pLinkedUnit && IsUnitKind(m_pLinkedUnit->m_nKind)) {
    if (m_pOwner)
      m_pOwner->SelectDevice(m_pLinkedUnit, false);
    return m_pLinkedUnit->WriteRaw(bytes, count);
  }
  if (m_pComm)
    return m_pComm->WriteComm(bytes, count);
  IControllerTcpLink* tcp = m_pOwner ? m_pOwner->ControllerTcpLink() : nullptr;
  return tcp ? tcp->SendRawToController(bytes, count) : 0;
}

int CSDevice::WriteRawIfLinked(const uint8_t* bytes, int count) {
  if (m_bLinked > 0 || IsUnitKind(m_nKind))
    return WriteRaw(bytes, count);
  return 0;
}

// --- receiving

namespace {

// The capture lock word: 0 free, 1 a receiver appends, 2 the captured text is being taken.
class CaptureLock {
public:
  CaptureLock(std::atomic<int>& word, int state) : m_word(word) {
    int free = 0;
    while (!m_word.compare_exchange_weak(free, state, std::memory_order_acquire))
      free = 0;
  }
  ~CaptureLock() { m_word.store(0, std::memory_order_release); }

private:
  std::atomic<int>& m_word;
};

}  // namespace

void CSDevice::SetLinkLost(bool lost) {
  if ((m_bLinkLost != 0) == lost)
    return;
  m_bLinkLost = lost ? 1 : 0;
  if (m_pOwner)
    m_pOwner->RefreshProjectView();
}

void CSDevice::OnCommRead(uintptr_t, intptr_t) {
  if (!m_pComm)
    return;
  m_pComm->OnMessageTaken();
  if (m_pOwner) {
    // The watch thread reports its troubles here rather than showing a box itself.
    if (m_pComm->TakeWatchError())
      m_pOwner->AddStatusLineTimed(QString::fromLatin1(CCommThread::kWatchErrorText) +
                                   m_pComm->m_strPortPath + QStringLiteral("\r\n"));
  }
  const bool download = IsDownloadRunning();

  // Only what the ring holds now: bytes arriving meanwhile come with the next message.
  std::string buffer(static_cast<size_t>(m_pComm->m_QueueRead.GetSize()), '\0');
  buffer.resize(static_cast<size_t>(
      m_pComm->TakeReceived(reinterpret_cast<uint8_t*>(buffer.data()), static_cast<int>(buffer.size()))));
  if (!m_bCapture) {
    if (download) {
      for (const char c : buffer) {
        const uint8_t byte = static_cast<uint8_t>(c);
        if (m_nKind == KIND_VEL8X8R)
          OnBootloaderByteKind10(byte);
        else
          OnBootloaderByte(byte);
      }
    } else if (m_pController) {
      m_pController->OnReceiveBytes(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
    }
  }
  if (!buffer.empty())
    SetLinkLost(false);
  if (!m_pOwner || download || buffer.empty())
    return;
  if (m_bCapture) {
    const QString text = qxms::FromEightBit(buffer);
    CaptureLock lock(m_nCaptureLock, 1);
    m_strCaptured += text;
  }
  // What a device sends is bounded in the log like any outside source's lines.
  if (m_pOwner->TrafficLogLevel() > 0)
    m_pOwner->WriteSourceLine(LineSource::Serial,
                              static_cast<uint32_t>(qHash(m_Edit.m_strName, QHashSeed::globalSeed())),
                              [this] { return QStringLiteral("RX USB >> [%1]").arg(m_Edit.m_strName); }, "lines", [&] {
                                return m_pOwner->FormatTimeStamp() + QStringLiteral("RX USB >>") +
                                       qxms::FromEightBit(buffer) + QStringLiteral("\r\n");
                              });
}

void CSDevice::OnDataReceived(const uint8_t* bytes, int count) {
  if (!bytes || count <= 0)
    return;
  SetLinkLost(false);
  if (m_bCapture) {
    CaptureLock lock(m_nCaptureLock, 1);
    m_strCaptured += qxms::FromEightBit(reinterpret_cast<const char*>(bytes),
                                        static_cast<size_t>(count));
    return;
  }
  if (!IsDownloadRunning()) {
    if (m_pController)
      m_pController->OnReceiveBytes(bytes, static_cast<size_t>(count));
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (m_nKind == KIND_VEL8X8R)
      OnBootloaderByteKind10(bytes[i]);
    else
      OnBootloaderByte(bytes[i]);
  }
}

QString CSDevice::TakeCapturedText(const QString& terminator) {
  CaptureLock lock(m_nCaptureLock, 2);
  if (terminator.isEmpty()) {
    QString all;
    all.swap(m_strCaptured);
    return all;
  }
  const qsizetype at = m_strCaptured.indexOf(terminator);
  if (at < 0)
    return {};
  const qsizetype end = at + terminator.size();
  QString taken = m_strCaptured.left(end);
  m_strCaptured.remove(0, end);
  return taken;
}

// --- the tick's timer

void CSDevice::StartTimer(double seconds) {
  IDeviceTimers* timers = m_pOwner ? m_pOwner->DeviceTimers() : nullptr;
  if (timers)
    timers->AddTimer(this, seconds, kTimerKindDeviceLink);
}

void CSDevice::StopTimer() {
  IDeviceTimers* timers = m_pOwner ? m_pOwner->DeviceTimers() : nullptr;
  if (timers)
    timers->KillTimerForObject(this);
}

// --- identification

namespace {

void SelectIdentified(CSDevice& d) {
  if (IsUnitKind(d.m_nKind))
    d.m_pOwner->SelectDevice(&d, true);
  else
    d.m_pOwner->SelectCanvasDevice(&d, true);
  d.m_pOwner->RefreshProjectView();
}

}  // namespace

void CSDevice::OnIdentified() {
  if (!m_pOwner || m_nKind == KIND_UNKNOWN)
    return;
  StampReplyTime();
  // The identification's reads wrote what the unit has; a text the user never set shows it.
  for (QString ControllerSettings::*text : {&ControllerSettings::m_strIP, &ControllerSettings::m_strName,
                                             &ControllerSettings::m_strMAC, &ControllerSettings::m_strMask,
                                             &ControllerSettings::m_strGateway, &ControllerSettings::m_strTcpPort})
    if ((m_Edit.*text).isEmpty())
      m_Edit.*text = m_Dev.*text;
  for (auto [user, unit] : {std::pair{&m_strAuxIP, &m_strAuxIPDev}, std::pair{&m_strAuxMask, &m_strAuxMaskDev},
                            std::pair{&m_strAuxGateway, &m_strAuxGatewayDev}})
    if (user->isEmpty())
      *user = *unit;
  // A panel the canvas already shows for this device is not fitted again by the selection.
  RetitlePanel();

  QString line = LinkPrefix(m_nLinkType);
  if (m_nKind == KIND_HC4100 || m_nKind == KIND_RL300 || m_nKind == KIND_TAR8X8)
    line += QStringLiteral("[%1] - \"").arg(ComPortName(m_nPortIndex));
  line += m_strModel + QStringLiteral("\" Device found\r\n");
  m_pOwner->AddStatusLineTimed(line);

  if (m_pController)
    m_pController->m_nLinkKind = m_nKind;
  SelectIdentified(*this);
}

bool CSDevice::IdentifyFromReply(const QString& reply) {
  if (!m_pOwner)
    return false;
  const IdentTag* match = nullptr;
  for (const IdentTag& tag : kIdentTags) {
    if (reply == QLatin1String(tag.reply)) {
      match = &tag;
      break;
    }
  }
  if (!match)
    return false;
  // Another model answers on this port now: what the user set for the former one is dropped,
  // but for the identity and network fields every model has.
  if (m_nKind != KIND_UNKNOWN && m_nKind != match->kind)
    DropModelSettings();
  m_nKind = match->kind;
  m_strModel = match->model ? QString::fromLatin1(match->model) : DeviceModelText(match->kind);
  if (match->inputs >= 0) {
    m_nInputs = match->inputs;
    m_nOutputs = match->outputs;
  }
  if (match->buildRecords)
    CreateIPSwitcher(m_Edit.m_strName, match->inputs, match->outputs, 1);

  m_pOwner->AddStatusLineTimed(LinkPrefix(m_nLinkType) +
                               QStringLiteral("[%1] - \"%2\" Device found\r\n")
                                   .arg(ComPortName(m_nPortIndex), QLatin1String(match->logModel)));
  // The reply came over an open link in its session, which goes on with the reads queued
  // below: a selection that opened the link again would read every setting twice.
  m_bIdentifying = 1;
  SelectIdentified(*this);
  m_bIdentifying = 0;
  if (m_pController) {
    m_pController->m_nLinkKind = m_nKind;
    m_pController->QueueReadAllSettings();
    m_pController->QueueNameReads();
  }
  return true;
}
