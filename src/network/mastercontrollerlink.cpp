#include "network/mastercontrollerlink.h"

#include "core/texthelpers.h"
#include "device/commthread.h"
#include "device/csdevice.h"
#include "platform/text8.h"

#include <QHash>

namespace {

// The port as a connect step reads it.
int PortOf(const QString& text) {
  int port = 0;
  ScanDecimalNumbers(qxms::ToEightBit(text), '\0', &port, 1);
  return port;
}

// Sets the capture word for one pass and clears it again on every way out.
class CaptureGuard {
public:
  CaptureGuard(int& word, int value) : m_word(word) { m_word = value; }
  ~CaptureGuard() { m_word = 0; }

private:
  int& m_word;
};

}  // namespace

QString CMasterControllerLink::LogName() {
  CSDevice* d = m_host->NetworkLinkHolder();
  if (!d)
    d = m_host->CanvasDevice();
  if (!d)
    d = m_host->SelectedDevice();
  return d ? d->m_Edit.m_strName : QStringLiteral("unknown");
}

bool CMasterControllerLink::IsControllerConnected() const {
  if (!m_client.IsConnected())
    return false;
  for (const Step& step : m_steps)
    if (step.kind == Step::kDisconnect || step.kind == Step::kConnect)
      return false;
  return true;
}

bool CMasterControllerLink::IsControllerConnectedTo(const QString& address, const QString& port) const {
  return IsControllerConnected() && !m_peerAddress.isEmpty() && address == m_peerAddress && PortOf(port) == m_peerPort;
}

bool CMasterControllerLink::IsReconnecting() const {
  for (const Step& step : m_steps)
    if (step.kind == Step::kConnect)
      return true;
  return false;
}

void CMasterControllerLink::QueueReset() {
  Step before{Step::kWait, kResetWaitBeforeTicks};
  Step disconnect{Step::kDisconnect};
  Step after{Step::kWait, kResetWaitAfterTicks};
  m_steps.push_back(before);
  m_steps.push_back(disconnect);
  m_steps.push_back(after);
}

void CMasterControllerLink::ResetControllerLink() {
  QueueReset();
  RunSteps(false);
}

void CMasterControllerLink::PauseLink(int ms) {
  if (ms <= 0)
    return;
  Step wait{Step::kWait, (ms + kTickMs - 1) / kTickMs};
  m_steps.push_back(wait);
  RunSteps(false);
}

int CMasterControllerLink::ReconnectController(const QString& address, const QString& port) {
  // Asked again while one is under way (a device asks on every tick its link is down): the
  // one under way is kept, never dropped half-way for a second. One to another unit goes in
  // after it: the link ends connected to the unit asked last, never to the one before.
  Step connect{Step::kConnect};
  connect.address = address;
  connect.port = PortOf(port);
  for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
    if (it->kind == Step::kConnect) {
      if (it->address == connect.address && it->port == connect.port)
        return 0;
      break;
    }
  m_steps.push_back(connect);
  RunSteps(false);
  return IsReconnecting() || m_client.IsConnected() ? 1 : 0;
}

void CMasterControllerLink::OnTick() { RunSteps(true); }

void CMasterControllerLink::RunSteps(bool tick) {
  while (!m_steps.empty()) {
    Step& step = m_steps.front();
    if (step.kind == Step::kWait) {
      if (tick && step.ticks > 0) {
        --step.ticks;
        tick = false;
      }
      if (step.ticks > 0)
        break;
      m_steps.pop_front();
      continue;
    }
    if (step.kind == Step::kDisconnect) {
      m_steps.pop_front();
      m_client.Disconnect();
      m_peerAddress.clear();
      continue;
    }
    if (step.kind == Step::kSend) {
      const Step send = std::move(step);
      m_steps.pop_front();
      if (send.isRaw)
        SendRawNow(reinterpret_cast<const uint8_t*>(send.raw.data()), send.raw.size());
      else
        SendCommandNow(send.text);
      continue;
    }
    // Connect.
    if (!step.started) {
      if (m_client.IsConnected()) {
        // A connected link is reset first and the controller given a longer pause.
        Step replace{Step::kWait, kReplaceWaitTicks};
        m_steps.push_front(replace);
        Step after{Step::kWait, kResetWaitAfterTicks};
        m_steps.push_front(after);
        m_steps.push_front(Step{Step::kDisconnect});
        Step before{Step::kWait, kResetWaitBeforeTicks};
        m_steps.push_front(before);
        continue;
      }
      step.started = true;
      m_peerAddress.clear();
      m_client.SetAddress(step.address);
      m_client.SetPort(step.port);
      m_client.SetHostName(step.address, 0);
      m_client.SetUseHostName(0);
      if (m_client.BeginConnect() == CTcpClient::ConnectProgress::InProgress)
        break;
    } else {
      if (!tick)
        break;
      tick = false;
      if (m_client.PollConnect() == CTcpClient::ConnectProgress::InProgress &&
          ++step.ticks < kConnectTimeoutTicks)
        break;
    }
    const Step made = std::move(m_steps.front());
    m_steps.pop_front();
    if (!m_client.IsConnected()) {
      m_client.Disconnect();  // a failed or timed-out connect leaves nothing open
    } else {
      m_peerAddress = made.address;
      m_peerPort = made.port;
    }
  }
  UpdateTimer();
}

void CMasterControllerLink::UpdateTimer() {
  const bool wanted = !m_steps.empty();
  if (wanted == m_bTimerRunning)
    return;
  m_bTimerRunning = wanted;
  if (wanted)
    m_host->StartLinkTimer(kTickSeconds);
  else
    m_host->StopLinkTimer();
}

void CMasterControllerLink::CloseNow() {
  while (!m_steps.empty()) {
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    if (step.kind == Step::kSend) {
      if (step.isRaw)
        SendRawNow(reinterpret_cast<const uint8_t*>(step.raw.data()), step.raw.size());
      else
        SendCommandNow(step.text);
    } else if (step.kind == Step::kDisconnect || step.kind == Step::kConnect) {
      m_client.Disconnect();
    }
  }
  m_client.Disconnect();
  UpdateTimer();
}

int CMasterControllerLink::SendRawToController(const uint8_t* bytes, size_t length) {
  if (m_steps.empty())
    return SendRawNow(bytes, length);
  Step send{Step::kSend};
  send.isRaw = true;
  send.raw.assign(reinterpret_cast<const char*>(bytes), length);
  m_steps.push_back(std::move(send));
  return 1;
}

int CMasterControllerLink::SendControllerCommand(const QString& text) {
  if (m_steps.empty())
    return SendCommandNow(text);
  Step send{Step::kSend};
  send.text = text;
  m_steps.push_back(std::move(send));
  return 1;
}

int CMasterControllerLink::SendRawNow(const uint8_t* bytes, size_t length) {
  if (!m_client.IsConnected())
    return 0;
  return m_client.Send(bytes, length) ? 1 : 0;
}

int CMasterControllerLink::SendCommandNow(const QString& text) {
  const QString count = QString::asprintf("[%d]", static_cast<int>(text.size()));
  const bool verbose = m_host->VerboseLevel() > 0;
  if (!m_client.IsConnected()) {
    if (verbose)
      m_host->AddStatusLine(m_host->FormatTimeStamp() + "Error no Connected: T(" + LogName() + ")<< " +
                            text + "\r\n");
    return 0;
  }
  if (verbose)
    m_host->AddStatusLine(m_host->FormatTimeStamp() + "T(" + LogName() + ")" + count + "<< " + text +
                          "\r\n");
  const std::string bytes = qxms::ToEightBit(text);
  return m_client.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? 1 : 0;
}

void CMasterControllerLink::OnControllerData() {
  if (m_captureWord != 0) {
    // Another pass is under way further down this thread; the bytes wait for it. Its worker
    // may be waiting for room and post nothing more, so that pass drains again at its end.
    m_drainAgain = true;
    return;
  }
  // Each pass takes the message first, so that bytes stored after it bring a new 6300; a
  // message skipped by a nested pass leaves that to the pass under way. Bytes that arrive
  // before the pass's deadline are taken at once.
  const qxms::TurnStop deadline = m_drainDeadline(kReceiveDrainBudget);
  do {
    m_drainAgain = false;
    m_client.Ring().OnMessageTaken();
    DrainOnce();
  } while (m_drainAgain || (!m_client.Ring().IsEmpty() && !deadline.hasExpired()));
}

void CMasterControllerLink::DrainOnce() {
  CByteRing& ring = m_client.Ring();
  if (ring.IsEmpty())
    return;
  CaptureGuard guard(m_captureWord, 1);
  std::string bytes;
  ring.Take(bytes);

  const bool rescan = m_host->IsRescanActive();
  if (m_host->IsDownloadCaptureActive() || rescan) {
    m_replyBuffer += qxms::FromEightBit(bytes);
    if (!rescan && m_replyBuffer.size() > kReplyBufferLimit)
      m_replyBuffer = m_replyBuffer.right(kReplyBufferKeep);
    else if (rescan && m_replyBuffer.size() > kRescanReplyLimit)
      m_replyBuffer.truncate(kRescanReplyLimit + 1);
    return;
  }
  CSDevice* device = m_host->NetworkLinkHolder();
  if (device) {
    // The unit that holds the link hears only its own connection: what the one before it
    // still brings answers nothing it asked.
    if (!device->IsOwnConnection([this](const QString& ip, const QString& port) { return IsControllerConnectedTo(ip, port); }))
      return;
  } else {
    device = m_host->CanvasDevice();
    if (!device)
      device = m_host->SelectedDevice();
  }
  if (!device)
    return;
  m_host->DeliverControllerData(device, bytes.data(), static_cast<int>(bytes.size()));
  if (!device->m_bDownloading && m_host->VerboseLevel() > 0)
    m_host->WriteSourceLine(LineSource::Serial,
                            static_cast<uint32_t>(qHash(device->m_Edit.m_strName, QHashSeed::globalSeed())),
                            [device] { return "R(" + device->m_Edit.m_strName + ")"; }, "lines", [&] {
                              return m_host->FormatTimeStamp() + "R(" + device->m_Edit.m_strName + ")" +
                                     QString::asprintf("[%d]", static_cast<int>(bytes.size())) + ">> " +
                                     qxms::FromEightBit(bytes) + "\r\n";
                            });
}

QString CMasterControllerLink::TakeControllerReply(const QString& terminator) {
  OnControllerData();
  // Set only when a pass is suspended below this call on the same thread: waiting for it
  // would never end, so this call reports no reply yet.
  if (m_captureWord != 0)
    return QString();
  CaptureGuard guard(m_captureWord, 2);
  if (terminator.isEmpty()) {
    QString all = m_replyBuffer;
    m_replyBuffer.clear();
    return all;
  }
  if (m_replyBuffer.size() < terminator.size())
    return QString();
  const qsizetype at = m_replyBuffer.indexOf(terminator);
  if (at < 0)
    return QString();
  const qsizetype end = at + terminator.size();
  QString reply = m_replyBuffer.left(end);
  m_replyBuffer = m_replyBuffer.mid(end);
  return reply;
}

void CMasterControllerLink::OnControllerClosed(uintptr_t connection) {
  // A link still marked connected is closed; one that closed itself (host-name mode) only
  // has its ended worker joined and its socket released. A connect under way, or a
  // connection made since, is a later link than the one this message reports on.
  if (connection != m_client.ConnectionId())
    return;
  if (!m_client.IsConnecting())
    m_client.Disconnect();
}

void CMasterControllerLink::OnCommData(uintptr_t wParam, intptr_t lParam) {
  // The port that posted it is drained by its own device, whichever one the window shows;
  // the others' turn is for a port that names no device.
  CSDevice* device = CCommThread::TakeMessage(wParam);
  if (device) {
    m_host->DeliverCommData(device, wParam, lParam);
    return;
  }
  device = m_host->DirectConnectionDevice();
  if (!device)
    device = m_host->CanvasDevice();
  if (!device)
    device = m_host->SelectedDevice();
  if (device)
    m_host->DeliverCommData(device, wParam, lParam);
}

void CMasterControllerLink::OnBootloaderDone() {
  CSDevice* device = m_host->CanvasDevice();
  if (!device)
    device = m_host->SelectedDevice();
  if (!device)
    device = m_host->DirectConnectionDevice();
  if (!device || !device->m_pProgressDialog)
    return;
  const int serial = device->m_nDialogSerial;
  device->m_pProgressDialog->SetProgress(0);
  device->m_bDialogShown = 1;
  m_host->RunLoadingDialog(device);
  // A dialog that replaced this one meanwhile is the device's to keep.
  if (device->m_nDialogSerial != serial)
    return;
  device->m_bDialogShown = 0;
  device->m_pProgressDialog.reset();
}
