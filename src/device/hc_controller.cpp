#include "device/hc_controller.h"

#include "device/controllertcp.h"

#include "device/controllertransport.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/hc_commands.h"
#include "platform/clock.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace {

bool KindIn(int kind, std::initializer_list<int> kinds) {
  for (int k : kinds)
    if (k == kind)
      return true;
  return false;
}

// Link kinds that answer the open command: the controller, the relay interface, the Tar
// matrices and the NV540 units.
bool OpensWithCommand(int linkKind) { return KindIn(linkKind, {34, 32, 11, 37, 38}); }

// Link kinds that speak the bootloader protocol.
bool HasBootloader(int linkKind) { return KindIn(linkKind, {34, 32, 11, 37, 38, 10}); }

// parameter * 256 + code, wrapping instead of overflowing for a parameter beyond 24 bits.
int MakeWord(int parameter, int code) {
  return static_cast<int>(static_cast<uint32_t>(parameter) * 256u + static_cast<uint32_t>(code));
}

}  // namespace

CControllerLink::CControllerLink(CSDevice* device, int linkKind) : m_pDevice(device), m_nLinkKind(linkKind) {}

CControllerLink::~CControllerLink() {
  // The link goes, and with it every wait: an answer on a new link takes nothing of this one's.
  if (m_pDevice)
    m_pDevice->DropCarried();
}

IDeviceHost* CControllerLink::MainFrame() const { return m_pDevice ? m_pDevice->m_pOwner : nullptr; }

IControllerTransport* CControllerLink::Transport() const {
  return m_pDevice ? m_pDevice->m_pTransport : nullptr;
}

bool CControllerLink::InBootloader() const { return m_pDevice && m_pDevice->GetMode() == 1; }

std::vector<int> CControllerLink::QueuedWords() const {
  std::vector<int> words;
  for (int i = m_nTail; i != m_nHead; i = (i + 1) % kCommandRingSize)
    words.push_back(m_Ring[static_cast<size_t>(i)]);
  return words;
}

void CControllerLink::ClearCurrentCommand() {
  m_nCurrentCommand = 0;
  m_nFrameLength = 0;
}

void CControllerLink::StartTimer(double seconds) {
  if (IControllerTransport* t = Transport())
    t->StartTimer(seconds);
}

void CControllerLink::StopTimer() {
  if (IControllerTransport* t = Transport())
    t->StopTimer();
}

// --- ring ----------------------------------------------------------------------------------

bool CControllerLink::ReportIfFull() {
  if (!IsQueueFull())
    return false;
  if (IDeviceHost* host = MainFrame())
    host->AddStatusLine(host->FormatTimeStamp() + QString::fromLatin1(kQueueFullText));
  return true;
}

bool CControllerLink::Push(int word) {
  if (ReportIfFull())
    return false;
  m_Ring[static_cast<size_t>(m_nHead)] = word;
  m_nHead = (m_nHead + 1) % kCommandRingSize;
  return true;
}

bool CControllerLink::QueueCommand(int parameter, int code) { return Push(MakeWord(parameter, code)); }

bool CControllerLink::QueueUnitLine(QByteArray bytes, std::function<void()> taken) {
  if (!Push(kUnitLineWord))
    return false;
  m_UnitLines.push_back({std::move(bytes), std::move(taken)});
  return true;
}

std::vector<QByteArray> CControllerLink::QueuedUnitLines() const {
  std::vector<QByteArray> lines;
  for (const UnitLine& line : m_UnitLines)
    lines.push_back(line.bytes);
  return lines;
}

void CControllerLink::DropQueue() {
  m_nTail = m_nHead;
  m_UnitLines.clear();
  AbandonWait();
  // Its reads went with the queue: what they were to tell stays in doubt.
  if (IsReadingBack())
    EndReadBackReport();
}

void CControllerLink::AbandonWait() {
  DropWaitRecord();
  if (!m_bReady)
    m_bWaitEnded = 1;
  m_nOwedForm = kAnswerNone;  // no answer of the old link comes on the new one
}

void CControllerLink::DropWaitRecord() {
  m_LineTaken = nullptr;
  if (m_pDevice)
    m_pDevice->DropCarried();
  // A read-back whose wait ended without its answer tells nothing.
  SettleReadBackWord(false);
}

CControllerLink::AnswerForm CControllerLink::AnswerFormOf(int code) {
  if (const char* word = AckWordOf(code))
    return word[1] == 'K' ? kAnswerOKAY : word[1] == 'O' ? kAnswerDONE : kAnswerDone;
  // The open command's answers name the mode; GETRTC's 28 bytes have no form to tell.
  if (code == 0 || code == 7)
    return kAnswerNone;
  switch (ReceptionModeOf(code)) {
  case ReceptionMode::Prompt: return kAnswerPrompt;
  case ReceptionMode::TaggedText:
  case ReceptionMode::TaggedAck: return kAnswerTagged;
  case ReceptionMode::Framed: return kAnswerFrame;
  case ReceptionMode::Raw: break;
  }
  return kAnswerNone;
}

void CControllerLink::QueueWord(int word) { Push(word); }

void CControllerLink::QueueReadModelName() { Push(1); }

void CControllerLink::QueueDownloadFirmware() {
  if (ReportIfFull())
    return;
  if (HasBootloader(m_nLinkKind))
    Push(8);
}

void CControllerLink::QueueJumpToApplication() {
  if (ReportIfFull())
    return;
  if (HasBootloader(m_nLinkKind))
    Push(9);
}

void CControllerLink::QueueSaveFirmwareInfo() {
  if (HasBootloader(m_nLinkKind) && Push(10))
    Push(11);
}

void CControllerLink::QueueJumpToBootloader() {
  if (ReportIfFull())
    return;
  if (!m_pDevice || !HasBootloader(m_nLinkKind))
    return;
  if (InBootloader()) {
    // Already in the bootloader: nothing to jump to, the download can start.
    if (IControllerTransport* t = Transport())
      t->StartBootloader();
    return;
  }
  Push(12);
}

void CControllerLink::QueueStatusPoll() {
  if (!m_pDevice || InBootloader())
    return;
  if (!KindIn(m_nLinkKind, {11, 8, 7, 13, 12, 10, 2, 1, 6, 5, 37, 38, 34, 32}))
    return;
  if ((m_nLinkKind == 34 || m_nLinkKind == 32) && m_pDevice->m_nInputs <= 1)
    return;
  Push(95);
}

void CControllerLink::QueuePreviewRequest(int kind, int number) {
  if (!KindIn(m_nLinkKind, {37, 38}) || number < 1)
    return;
  Push(MakeWord(number, kind == 38 ? 127 : 126));
}

void CControllerLink::QueueSetDate() {
  if (m_nLinkKind != 34)
    return;
  // Each word is tried on its own; a refused word is reported by itself.
  Push(72);
  Push(7);
}

bool CControllerLink::QueueAudioSelect(int input) {
  if (!m_pDevice || ReportIfFull())
    return false;
  return m_nLinkKind == 11 && Push(MakeWord(input, 100));
}

void CControllerLink::QueueMuteSet(int output) {
  if (!m_pDevice || ReportIfFull())
    return;
  if (m_nLinkKind == 11)
    Push(MakeWord(output, 101));
}

bool CControllerLink::QueueOutputPower(int output) {
  return m_pDevice && Push(MakeWord(output, 102));
}

bool CControllerLink::QueueHdmiMode(int output) {
  return m_pDevice && Push(MakeWord(output, 103));
}

bool CControllerLink::QueueArcSet(int output) {
  return m_pDevice && Push(MakeWord(output, 104));
}

bool CControllerLink::QueueLrmSet(int output) {
  return m_pDevice && Push(MakeWord(output, 105));
}

// --- sessions ------------------------------------------------------------------------------

void CControllerLink::StartSession(int purpose) {
  if (!m_pDevice)
    return;
  if (!m_bReady) {
    // The session goes before the word's answer: that answer, should it still come, is late.
    DropWaitRecord();
    m_nOwedForm = m_bReplyCame || m_bWaitEnded ? kAnswerNone : AnswerFormOf(m_nCurrentCommand);
    m_nOwedHeld = 0;
    m_bWaitEnded = 1;
  }
  m_bReady = 1;
  CSDevice& d = *m_pDevice;
  if (d.m_nKind == KIND_HC4100 && purpose != kPurposeDownload && !InBootloader()) {
    // Leave and re-enter sequence mode before the session; without that text no session.
    IControllerTransport* t = Transport();
    if (!t || t->SendCommand(QString::fromLatin1(kSessionSequenceText)) <= 0) {
      NoteLinkLost();
      return;
    }
    d.m_nSequenceMode = 1;
    t->Pause(kSequenceModePauseMs);
  }
  if (ReportIfFull())
    return;
  m_nPurpose = purpose;

  const bool opens = KindIn(d.m_nKind, {34, 32, 10}) || KindIn(m_nLinkKind, {11, 37, 38}) ||
                     (m_nLinkKind == 0 && d.m_nLinkType == 0);
  Push(opens ? 0 : 95);

  if (purpose != kPurposeEnterBootloader)
    QueueNameReads();
}

void CControllerLink::QueueNameReads() {
  if (!m_pDevice || InBootloader())
    return;
  const CSDevice& d = *m_pDevice;
  if (!KindIn(d.m_nKind, {10, 2, 1}) && m_nLinkKind != 11)
    return;
  // Indices only go into the words; the parser checks them against the name records.
  for (int i = 0; i < d.m_nInputs; ++i)
    if (!Push(MakeWord(i, 96)))
      return;
  if (m_nLinkKind == 11) {
    for (int i = 0; i < d.m_nInputs; ++i)
      if (!Push(MakeWord(i, 97)))
        return;
    for (int i = 0; i < d.m_nInputs; ++i)
      if (!Push(MakeWord(i, 98)))
        return;
  }
  for (int j = 0; j < d.m_nOutputs; ++j)
    if (!Push(MakeWord(j, 99)))
      return;
}

void CControllerLink::ContinueSession() {
  if (!m_pDevice)
    return;
  CSDevice& d = *m_pDevice;
  switch (m_nPurpose) {
  case kPurposeIdentify:
    QueueReadModelName();
    break;
  case kPurposeReadAll:
    if (KindIn(d.m_nKind, {34, 32}) || KindIn(m_nLinkKind, {11, 10, 37, 38}) ||
        (m_nLinkKind == 0 && d.m_nLinkType == 0))
      QueueReadAllSettings();
    break;
  case kPurposeEnterBootloader:
    QueueJumpToBootloader();
    break;
  case kPurposeDownload:
    QueueDownloadFirmware();
    break;
  case kPurposeKeepAlive:
  case kPurposeStatusPoll:
    if (d.m_nSequenceMode) {
      IControllerTransport* t = Transport();
      if (t)
        t->SendCommand(QString::fromLatin1(kSequenceOffText));
      d.m_nSequenceMode = 0;
    }
    if (m_nPurpose == kPurposeStatusPoll &&
        (KindIn(m_nLinkKind, {11, 37, 38}) || (KindIn(m_nLinkKind, {34, 32}) && d.m_nInputs > 1)))
      QueueStatusPoll();
    break;
  default:
    break;
  }
}

// --- sender --------------------------------------------------------------------------------

void CControllerLink::OnTick() {
  IDeviceHost* host = MainFrame();
  if (!host || !m_pDevice)
    return;
  IControllerTransport* t = Transport();
  // The link is being reset or connected: its own steps go first and this tick waits (no tick
  // ran while they were waits).
  if (t && t->IsLinkBusy())
    return;
  if (m_bReconnecting) {
    // The reconnect an earlier tick asked for has finished: the rest of that tick.
    m_bReconnecting = 0;
    OnLinkReconnected();
    return;
  }

  if (!t || !t->IsLinkOpen()) {
    // The word in flight's answer cannot come on a closed link.
    if (!m_bReady)
      AbandonWait();
    ++m_nLinkDownTicks;
    if (m_nLinkDownTicks > kLinkDownLimitTicks) {
      if (IsWriteFollowed())
        EndWriteReport(QStringLiteral("the link to the unit is down"));
      if (IsReadFollowed())
        EndReadReport(QStringLiteral("the link to the unit is down"));
      host->SelectCanvasDevice(nullptr, false);
      return;
    }
    if (!t)
      return;
    t->ConnectNetworkLink();
    if (t->IsLinkBusy()) {
      m_bReconnecting = 1;
      return;
    }
    OnLinkReconnected();
    return;
  }
  m_nLinkDownTicks = 0;

  if (IsQueueEmpty()) {
    ++m_nIdleTicks;
    if (m_nOwedForm != kAnswerNone && m_nOwedHeld < kOwedHoldTicks)
      ++m_nOwedHeld;  // the owed answer's grace runs whether or not a word waits
    if (!m_bReady && m_nIdleTicks < kReplyWaitTicks)
      return;
    if (!m_bReady)
      NoteMissedReply();
    m_bReady = 1;
    // Nothing queued and nothing awaited: a followed read has ended.
    if (IsReadFollowed())
      EndReadReport(QString());
    const int pollTicks = InBootloader() ? kPollBootloaderTicks : kPollApplicationTicks;
    if (m_nIdleTicks < pollTicks)
      return;
    m_nIdleTicks = 0;
    PollIdleDevice();
    return;
  }

  if (!m_bReady) {
    ++m_nIdleTicks;
    if (m_nIdleTicks < kReplyWaitTicks)
      return;
    NoteMissedReply();
    m_bReady = 1;
  }
  if (OwedHoldsNext())
    return;
  SendNextWord();
}

bool CControllerLink::OwedHoldsNext() {
  // A unit answers in order and its answers name no word: while one is owed, the answer that
  // comes is that one's. So nothing is sent until it came, or it is taken as lost.
  if (m_nOwedForm == kAnswerNone || m_nOwedHeld >= kOwedHoldTicks)
    return false;
  ++m_nOwedHeld;
  return true;
}

void CControllerLink::OnLinkReconnected() {
  IDeviceHost* host = MainFrame();
  IControllerTransport* t = Transport();
  IControllerTcpLink* tcp = host ? host->ControllerTcpLink() : nullptr;
  if (!t || !tcp || !tcp->IsControllerConnected())
    return;
  if (OpensWithCommand(m_nLinkKind)) {
    ResetReception();
    if (t->SendOpenCommand() > 0) {
      m_nCurrentCommand = 0;
      m_bReady = 0;
    } else {
      m_nCurrentCommand = 0;
      DropQueue();
    }
  }
}

void CControllerLink::PollIdleDevice() {
  IControllerTransport* t = Transport();
  if (OpensWithCommand(m_nLinkKind)) {
    ResetReception();
    const bool sent = t && t->SendOpenCommand() > 0;
    if (!sent)
      NoteLinkLost();
    if (sent) {
      const bool withStatus =
          m_nLinkKind == 11 || (KindIn(m_nLinkKind, {34, 32}) && m_pDevice->m_nInputs > 1);
      m_nPurpose = withStatus ? kPurposeStatusPoll : kPurposeKeepAlive;
      m_nCurrentCommand = 0;
      m_bReady = 0;
    } else {
      m_nCurrentCommand = 0;
    }
  } else if (KindIn(m_nLinkKind, {8, 7, 13, 12, 10, 2, 1, 6, 5})) {
    m_nCurrentCommand = 0;
    QueueStatusPoll();
  }
}

// A send failed on the device's own serial link: the unit shows as not answering. Over the
// network the shared link reconnects on the next tick and says so itself.
void CControllerLink::NoteLinkLost() {
  if (m_pDevice && m_pDevice->m_pComm)
    m_pDevice->SetLinkLost(true);
}

void CControllerLink::SendNextWord() {
  if (!m_bReady)
    NoteMissedReply();  // the wait for the previous reply ended
  m_nParameter = 0;
  m_nGroup = 0;
  m_nIdleTicks = 0;
  m_LineTaken = nullptr;  // the line before got no prompt in time
  int code = 0;
  int parameter = 0;
  SplitCommandWord(m_Ring[static_cast<size_t>(m_nTail)], code, parameter);
  CommandText command;
  std::function<void()> taken;
  if (code == kUnitLineWord) {
    if (!m_UnitLines.empty()) {
      command.text = QString::fromLatin1(m_UnitLines.front().bytes);  // byte for byte
      taken = std::move(m_UnitLines.front().taken);
      m_UnitLines.pop_front();
    }
  } else {
    command = BuildCommandText(code, parameter, *m_pDevice, m_nLinkKind);
  }
  m_nParameter = command.parameter;
  m_nGroup = command.group;
  if (command.text.isEmpty()) {
    // A word outside the command table has no text: it is dropped alone.
    m_nTail = (m_nTail + 1) % kCommandRingSize;
    CountWriteWord(false);
    CountReadBackWord(false);
    return;
  }
  IControllerTransport* t = Transport();
  // A reply starts afresh with each command: no leftover frame length or text carries over.
  ResetReception();
  if (command.text.startsWith(u'(') && command.text.endsWith(u')'))
    m_strSentFrame = command.text.mid(1, command.text.size() - 2).toUpper();
  m_strSentLine = command.text.endsWith(u'\r') ? command.text.chopped(1) : command.text;
  if (t && t->SendCommand(command.text) > 0) {
    // Its answer takes what the text was made from, not what the fields hold by then.
    if (m_pDevice && code != kUnitLineWord)
      m_pDevice->NoteWordSent(code);
    m_nCurrentCommand = code;
    m_nWordSent = m_Ring[static_cast<size_t>(m_nTail)];
    m_LineTaken = std::move(taken);
    m_bReady = 0;
    m_nTail = (m_nTail + 1) % kCommandRingSize;
    CountWriteWord(true);
    CountReadBackWord(true);
    if (IsReadFollowed())
      ++m_nReadSent;
  } else {
    m_nCurrentCommand = 0;
    DropQueue();
    if (IsWriteFollowed())
      EndWriteReport(QStringLiteral("the link to the unit is closed"));
    if (IsReadFollowed())
      EndReadReport(QStringLiteral("the link to the unit is closed"));
    NoteLinkLost();
  }
}

// --- the followed write

void CControllerLink::BeginWrite(const QString& what) {
  if (IsWriteFollowed()) {
    // The last reply of the write before has not come: it counts as missing.
    SettleWriteWord(false);
    if (IsWriteFollowed())
      EndWriteReport(QString());
  }
  m_strWrite = what;
  m_WriteDoubt.clear();
  m_nWriteAhead = static_cast<int>(QueuedWords().size());
  m_nWriteLeft = m_nWriteWords = m_nWriteMissed = 0;
  m_bWriteInFlight = 0;
}

int CControllerLink::EndWrite() {
  m_nWriteLeft = m_nWriteWords = static_cast<int>(QueuedWords().size()) - m_nWriteAhead;
  if (m_nWriteWords <= 0) {
    m_strWrite.clear();
    ++m_nWritesEnded;
    m_bLastWriteTaken = 1;
  }
  return std::max(0, m_nWriteWords);
}

void CControllerLink::CountWriteWord(bool sent) {
  if (!IsWriteFollowed())
    return;
  if (m_nWriteAhead > 0) {
    --m_nWriteAhead;
    return;
  }
  if (m_nWriteLeft <= 0)
    return;
  --m_nWriteLeft;
  if (sent) {
    m_bWriteInFlight = 1;
    return;
  }
  ++m_nWriteMissed;
  if (m_nWriteLeft == 0)
    EndWriteReport(QString());
}

void CControllerLink::SettleWriteWord(bool answered) {
  if (!m_bWriteInFlight)
    return;
  m_bWriteInFlight = 0;
  if (!answered) {
    ++m_nWriteMissed;
    // Whether the unit took it is not known: a late answer, should it come, names no word.
    int code = 0, parameter = 0;
    SplitCommandWord(m_nWordSent, code, parameter);
    if (IsAcknowledged(code) || code == kUnitLineWord || KindIn(m_nLinkKind, {37, 38}))
      m_WriteDoubt.push_back(m_nWordSent);
  }
  if (m_nWriteLeft == 0)
    EndWriteReport(QString());
}

void CControllerLink::EndWriteReport(const QString& failure) {
  const QString what = m_strWrite;
  m_strWrite.clear();
  m_bWriteInFlight = 0;
  ++m_nWritesEnded;
  m_bLastWriteTaken = failure.isEmpty() && m_nWriteMissed == 0 ? 1 : 0;
  IDeviceHost* host = MainFrame();
  if (host && m_pDevice)
    host->AddStatusLineTimed(FollowedResultLine(what, failure, m_nWriteMissed, m_nWriteWords));
  // A write cut short by its link reads nothing back over it.
  if (failure.isEmpty() && !m_WriteDoubt.empty())
    StartReadBack(what);
  m_WriteDoubt.clear();
}

// --- the read-back of what a write left in doubt

int CControllerLink::ReadBackWordOf(int word) const {
  int code = 0, p = 0;
  SplitCommandWord(word, code, p);
  // An NV540 unit reports every setting of its own, its lines' values too, in its status: the
  // read its Read ends with.
  if (KindIn(m_nLinkKind, {37, 38}) || code == kUnitLineWord)
    return 95;
  switch (code) {
  case 18: return 13;
  case 19: return 14;
  case 20: return 15;
  case 21: return 16;
  case 22: return 17;
  case 33: return 2;
  case 71: return 70;
  case 73: return 74;
  case 88: return 87;
  case 90: case 112: return 89;
  case 92: case 113: return 91;
  case 94: case 114: return 93;
  case 55: return MakeWord(p, 54);
  case 75: return MakeWord(p, 76);
  case 79: return p == 0 ? 0 : MakeWord(p, 80);  // the global port has no read
  case 81: return MakeWord(p, 82);
  case 83: return MakeWord(p, 84);
  default: return 0;  // an apply, SaveRS, SavePC: no read tells what the unit has
  }
}

void CControllerLink::StartReadBack(const QString& what) {
  m_strReadBack = what;
  m_ReadBackLeft.clear();
  m_ReadBackDone.clear();
  m_ReadBackMissed.clear();
  m_bReadBackInFlight = m_bReadBackAnswered = 0;
  for (const int word : m_WriteDoubt) {
    const int read = ReadBackWordOf(word);
    std::deque<ReadBack>& into = m_ReadBackLeft;
    const auto same = std::find_if(into.begin(), into.end(), [read](const ReadBack& r) { return r.read == read; });
    if (read == 0)
      m_ReadBackMissed.push_back({0, {word}});
    else if (same != into.end())
      same->writes.push_back(word);
    else
      into.push_back({read, {word}});
  }
  m_nReadBackAhead = static_cast<int>(QueuedWords().size());
  for (auto it = m_ReadBackLeft.begin(); it != m_ReadBackLeft.end();) {
    if (Push(it->read)) {
      ++it;
      continue;
    }
    m_ReadBackMissed.push_back(*it);  // the ring said it is full
    it = m_ReadBackLeft.erase(it);
  }
  if (m_ReadBackLeft.empty())
    EndReadBackReport();
}

void CControllerLink::CountReadBackWord(bool sent) {
  if (!IsReadingBack() || m_ReadBackLeft.empty())
    return;
  if (m_nReadBackAhead > 0) {
    --m_nReadBackAhead;
    return;
  }
  m_bReadBackInFlight = 1;
  m_bReadBackAnswered = 0;
  if (!sent)
    SettleReadBackWord(false);
}

void CControllerLink::SettleReadBackWord(bool answered) {
  if (!m_bReadBackInFlight || m_ReadBackLeft.empty())
    return;
  answered = answered || m_bReadBackAnswered;
  m_bReadBackInFlight = m_bReadBackAnswered = 0;
  (answered ? m_ReadBackDone : m_ReadBackMissed).push_back(m_ReadBackLeft.front());
  m_ReadBackLeft.pop_front();
  if (m_ReadBackLeft.empty())
    EndReadBackReport();
}

QString CControllerLink::ReadBackValue(int read) const {
  const ControllerSettings& v = m_pDevice->m_Dev;
  switch (read) {
  case 2: return QStringLiteral("the name \"%1\"").arg(v.m_strName);
  case 13: return QStringLiteral("MAC ") + v.m_strMAC;
  case 14: return QStringLiteral("IP address ") + v.m_strIP;
  case 15: return QStringLiteral("net mask ") + v.m_strMask;
  case 16: return QStringLiteral("gateway ") + v.m_strGateway;
  case 17: return QStringLiteral("TCP port ") + v.m_strTcpPort;
  default: return {};
  }
}

void CControllerLink::EndReadBackReport() {
  const QString what = m_strReadBack;
  m_strReadBack.clear();
  m_bReadBackInFlight = m_bReadBackAnswered = 0;
  for (const ReadBack& left : m_ReadBackLeft)
    m_ReadBackMissed.push_back(left);
  m_ReadBackLeft.clear();
  IDeviceHost* host = MainFrame();
  if (!host || !m_pDevice)
    return;
  QStringList has;
  bool shown = false;
  for (const ReadBack& done : m_ReadBackDone) {
    const QString value = ReadBackValue(done.read & 0xFF);
    if (value.isEmpty())
      shown = true;
    else
      has << value;
  }
  QStringList parts;
  if (!has.isEmpty())
    parts << QStringLiteral("read back: the unit has ") + has.join(QStringLiteral(", "));
  else if (shown)
    parts << QStringLiteral("read back: the panel shows what the unit has");
  if (!m_ReadBackMissed.empty()) {
    QStringList doubt;
    for (const ReadBack& missed : m_ReadBackMissed)
      for (const int word : missed.writes) {
        const QString name = (word & 0xFF) == kUnitLineWord ? QStringLiteral("a unit line")
                                                            : QString::fromLatin1(CommandName(word & 0xFF));
        if (!doubt.contains(name))
          doubt << name;
      }
    parts << QStringLiteral("in doubt: nothing read back tells whether the unit took ") + doubt.join(QStringLiteral(", "));
  }
  m_ReadBackDone.clear();
  m_ReadBackMissed.clear();
  const QString who = m_pDevice->m_strModel + QStringLiteral(" \"") + m_pDevice->m_Dev.m_strName + QLatin1Char('"');
  host->AddStatusLineTimed(QStringLiteral("%1 of %2: %3.\r\n").arg(what, who, parts.join(QStringLiteral("; "))));
}

QString CControllerLink::FollowedResultLine(const QString& what, const QString& failure, int missed,
                                            int words) const {
  // The name the unit has now: a write that renamed it, or a read, names it so.
  const QString who = m_pDevice->m_strModel + QStringLiteral(" \"") + m_pDevice->m_Dev.m_strName + QLatin1Char('"');
  QString line;
  if (!failure.isEmpty())
    line = QStringLiteral("%1 of %2 failed: %3.").arg(what, who, failure);
  else if (missed > 0)
    line = QStringLiteral("%1 of %2 failed: no reply to %3 of %4 command(s).").arg(what, who).arg(missed).arg(words);
  else
    line = QStringLiteral("%1 of %2 done: the unit answered %3 command(s).").arg(what, who).arg(words);
  return line + QStringLiteral("\r\n");
}

void CControllerLink::NoteMissedReply() {
  // An answer after the wait takes nothing of it (a prompt, an apply's carried values).
  DropWaitRecord();
  // With no reply at all, its answer may yet come while the next word waits for one alike.
  // A link that closed meanwhile owes nothing.
  m_nOwedForm = m_bReplyCame || m_bWaitEnded ? kAnswerNone : AnswerFormOf(m_nCurrentCommand);
  // A text that began and never ended (a link kind without a prompt) is not waited for again.
  m_nOwedHeld = m_Reply.IsEmpty() ? 0 : kOwedHoldTicks;
  m_bWaitEnded = 1;
  SettleWriteWord(false);
  if (IsReadFollowed())
    ++m_nReadMissed;
}

// --- the followed read

void CControllerLink::StartFollowedRead() {
  m_bReadFollowed = 1;
  m_nReadSent = m_nReadMissed = 0;
  StartSession(kPurposeReadAll);
  // A session that could not begin queued nothing.
  if (IsQueueEmpty() && IsReadFollowed())
    EndReadReport(QStringLiteral("the link to the unit is closed"));
}

void CControllerLink::EndReadReport(const QString& failure) {
  m_bReadFollowed = 0;
  IDeviceHost* host = MainFrame();
  if (host && m_pDevice)
    host->AddStatusLineTimed(FollowedResultLine(QStringLiteral("Read"), failure, m_nReadMissed, m_nReadSent));
}

QString CControllerLink::FormatSetTimeCommand() {
  const QDateTime now = qxms::Clock().LocalNow();
  const QDate date = now.date();
  const QTime time = now.time();
  // QDate counts Monday 1 to Sunday 7, the numbering the controller expects.
  return QString::asprintf("[%d.%02d-%02d-%02d]\rSETTIME[%02d:%02d:%02d]", date.dayOfWeek(), date.month(),
                           date.day(), date.year() - 2000, time.hour(), time.minute(), 0);
}
