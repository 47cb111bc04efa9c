/*
 * Queues commands for the units, sends them, and keeps a loss score per unit. The command timer
 * drives it: a tick ages what is awaited, finishes sends under way, then sends the request the
 * scheduler picks or, when idle, polls for reads still open. SendIPCommand starts a send,
 * EndRequestSend takes its outcome and scores failures, and WriteEndedRequests logs it in send
 * order and begins the wait for its reply. WaitBusy holds sending back while a wait dialog runs
 * nested window events. PrepareRequestHeader must run before requests are sent.
 */
#include "network/ipcommandengine.h"

#include "core/texthelpers.h"
#include "network/socketserver.h"

#include <algorithm>
#include <cstdint>
#include <utility>

static_assert(CIPCommandEngine::kSendsUnderWay <= CSocketServer::kRequestSenders,
              "each request under way needs a sender of its own");

bool CSocketServerSockets::SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) {
  return m_server.SendTcp(target, port, bytes, length);
}
int CSocketServerSockets::BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length,
                                           bool retry) {
  // Read and cleared in one step, so the second address serves this send alone and the next one
  // starts with 0.
  const uint32_t alsoFrom = std::exchange(m_alsoFrom, 0);
  return m_server.BeginSendTcp(target, port, bytes, length, retry, alsoFrom);
}
// False means that the send has not ended yet, and the outcome is then left as it was.
bool CSocketServerSockets::TakeRequestOutcome(int send, RequestOutcome& outcome) {
  CRequestSender::Outcome o;
  if (!m_server.TakeSendTcp(send, o))
    return false;
  outcome.first = o.first;
  outcome.second = o.second;
  return true;
}
bool CSocketServerSockets::IsRunning() const { return m_server.IsRunning(); }
bool CSocketServerSockets::IsAnyLoopRunning() const { return m_server.IsRunning() || m_server.IsListening(); }
void CSocketServerSockets::Start() { m_server.Start(); }
void CSocketServerSockets::Close() { m_server.Close(); }
CSlotRing& CSocketServerSockets::Ring() { return m_server.Ring(); }
CSlotRing& CSocketServerSockets::InsideRing() { return m_server.InsideRing(); }
void CSocketServerSockets::PostReplyData() { m_server.PostReplyData(); }

namespace {

// The idle poll's order of the read-mask bits, with the transmitter and receiver requests.
struct PollStep {
  int bit;
  int txRequest;
  int rxRequest;
};
// One code can stand for different reads in the two kinds of unit: 269 is the kReadFirmware
// request of a receiver but the kReadDownScaleOrOsd request of a transmitter. A code must
// therefore be taken from the column of the unit it goes to.
constexpr PollStep kPollOrder[] = {
    {CIPCommandEngine::kReadName, 31, 31},
    {CIPCommandEngine::kReadIpSettings, 25, 25},
    {CIPCommandEngine::kReadMac, 27, 27},
    {CIPCommandEngine::kReadDhcp, 21, 21},
    {CIPCommandEngine::kReadFirmware, 271, 269},
    {CIPCommandEngine::kReadLan, 13, 13},
    {CIPCommandEngine::kReadVideoLock, 17, 17},
    {CIPCommandEngine::kReadHdcp, 15, 15},
    {CIPCommandEngine::kReadBaud, 23, 23},
    {CIPCommandEngine::kReadBitrateOrScreen, 265, 261},
    {CIPCommandEngine::kReadOutputModeOrTxIp, 267, 263},
    {CIPCommandEngine::kReadDownScaleOrOsd, 269, 267},
    {CIPCommandEngine::kReadGroupId, 19, 19},
};

using iptv::AddressValue;


}  // namespace

CIPCommandEngine::CIPCommandEngine(IIPCommandHost* host, IIPCommandSockets* sockets)
    : m_host(host), m_sockets(sockets) {
  ReplySlots.reserve(kReplySlotCount);
}

// Puts the own address and reply port into the buffer that SendIPCommand later composes in.
// SendIPCommand passes neither of them, so requests depend on this call having been made.
void CIPCommandEngine::PrepareRequestHeader(uint32_t ownAddress, const QString& replyPortText) {
  iptv::WriteHeaderTemplate(m_requestBuffer.data(), ownAddress, static_cast<uint16_t>(iptv::DecimalValue(replyPortText)));
}

std::array<uint8_t, iptv::kScanRequestBytes> CIPCommandEngine::ComposeScanRequest(uint32_t ownAddress) {
  return iptv::ComposeScanRequest(m_requestBuffer.data(), ownAddress);
}

// A record longer than the request buffer is cut to its size. The lock keeps a request from being
// queued or composed with a half-replaced record.
void CIPCommandEngine::SetUpgradeRecord(const uint8_t* bytes, size_t length) {
  std::lock_guard lock(m_upgradeLock);
  length = std::min<size_t>(length, iptv::kRequestBufferBytes);
  m_upgradeRecord.assign(bytes, bytes + length);
}

// ---------------------------------------------------------------- request ring

bool CIPCommandEngine::QueueIPCommand(const QString& address, int command, const QString& value1,
                                      const QString& value2, const QString& target) {
  // The upgrade record is copied when the command is queued, so a later SetUpgradeRecord does not
  // change what a waiting request will send. Other commands carry a null record.
  std::shared_ptr<const std::vector<uint8_t>> record;
  if (command == iptv::kSendUpgradeFirmware) {
    std::lock_guard upgradeLock(m_upgradeLock);
    record = std::make_shared<const std::vector<uint8_t>>(m_upgradeRecord);
  }
  return m_scheduler.Append(address, command, value1, value2, target, std::move(record));
}

void CIPCommandEngine::ReportOwnWaiting() {
  // What waits is told, at most once an interval: a flood of units writes no line a packet.
  const uint64_t waited = m_scheduler.OwnReadsWaited();
  const size_t waiting = m_scheduler.OwnReadsWaiting();
  // Three things keep this silent: no new wait since the last line, nothing waiting any more, or a
  // line written less than kOwnWaitLogTicks ago. The line tells the difference, so 12 waits with 5
  // already told gives 7.
  if (waited <= m_ownWaitReported || waiting == 0 || (m_ownWaitLogged && m_tick - m_ownWaitLogTick < kOwnWaitLogTicks))
    return;
  const IPCommandInfo first = m_scheduler.FirstWaitingRead();
  QString name;
  // Composed without a buffer, since just the name of the request is wanted.
  iptv::ComposeRequest(nullptr, first, m_sessionKey, {}, name);
  m_host->AddStatusLine(
      m_host->FormatTimeStamp() +
      QStringLiteral("Not sent yet: %1 of the program's own reads found no room in the request queue; %2 wait, the first %3 "
                     "to %4; each is sent as room frees.\r\n")
          .arg(waited - m_ownWaitReported)
          .arg(waiting)
          .arg(name, FormatIPAddress(first.Address)));
  m_ownWaitReported = waited;
  m_ownWaitLogged = true;
  m_ownWaitLogTick = m_tick;
}

void CIPCommandEngine::CancelQueuedCommands(const QString& address) {
  std::vector<IPCommandInfo> unsent = m_scheduler.Cancel(address);
  // Only followed sets are reported as unsent; cancelled reads are dropped without a line.
  std::erase_if(unsent, [](const IPCommandInfo& e) { return !IsFollowedSet(e.CommandCode); });
  // Only a unit declared lost has its requests cancelled.
  ReportUnsent(unsent, QStringLiteral("the unit stopped answering and its queued requests were cancelled"));
}

void CIPCommandEngine::ResetRequestRing() {
  std::vector<IPCommandInfo> unsent = m_scheduler.Reset().entries;
  std::erase_if(unsent, [](const IPCommandInfo& e) { return !IsFollowedSet(e.CommandCode); });
  ForgetKeptOut();
  ReportUnsent(unsent, QStringLiteral("a network scan emptied the request queue"));
}

int CIPCommandEngine::QueuedCount() const { return m_scheduler.QueuedCount(); }

IPCommandInfo CIPCommandEngine::QueuedAt(int offset) const { return m_scheduler.QueuedAt(offset); }

// Ageing comes before the early returns, so time limits go on running while a wait dialog is up or
// a reboot's wait takes the tick. Sends under way are finished before the scheduler is asked, so
// that it knows which have ended when it picks the next request.
void CIPCommandEngine::OnCommandTimer() {
  ++m_tick;
  AgeSetChanges();
  AgeAskedReplies();
  ReportDrops();  // a count held back while a flood went on is told once it is due
  // The wait dialog runs the window's events, so this timer can fire inside ShowWaitDialog.
  // Nothing is sent until that call has returned.
  if (WaitBusy)
    return;
  if (FinishRequestSends())
    return;  // the tick went to a reboot's wait
  if (!m_sockets->IsRunning())
    m_sockets->Start();
  // Own reads that found no room go in first as it frees, and the log says what waits.
  m_scheduler.RetryOwnReads();
  ReportOwnWaiting();
  IPCommandInfo toSend;
  switch (m_scheduler.Tick(toSend)) {
  case CRequestScheduler::Step::Sent:
    SendIPCommand(std::move(toSend));
    return;
  case CRequestScheduler::Step::Held:
  case CRequestScheduler::Step::Idle:
    return;
  case CRequestScheduler::Step::IdlePoll:
    break;
  }

  // Idle poll: ask the selected units again for what they have not answered yet, finish the
  // identity reads of new units, and declare silent units lost.
  if (SelectedTx >= 0 && SelectedTx < TransmitterCount && TxReadMask != 0) {
    IPTransmitterInfo& tx = Transmitters[static_cast<size_t>(SelectedTx)];
    const QString address = FormatIPAddress(tx.IPAddress);
    // The score is tested before asking again. Each open bit adds 1 per poll, so a unit with three
    // unanswered reads gains 3 each time. Once it is declared lost its mask is cleared, and the
    // loop below asks nothing.
    if (tx.MissCount > kLostScore) {
      DeclareLost(tx, kLostTransmitterKind, SelectedTx);
      TxReadMask = 0;
    }
    for (const PollStep& step : kPollOrder)
      if (TxReadMask & step.bit) {
        m_scheduler.QueueOwnRead(address, step.txRequest, QStringLiteral("TX"));
        ++tx.MissCount;
      }
  }
  if (SelectedRx >= 0 && SelectedRx < ReceiverCount && RxReadMask != 0) {
    IPReceiverInfo& rx = Receivers[static_cast<size_t>(SelectedRx)];
    const QString address = FormatIPAddress(rx.IPAddress);
    if (rx.MissCount > kLostScore) {
      DeclareLost(rx, kLostReceiverKind, SelectedRx);
      RxReadMask = 0;
    }
    for (const PollStep& step : kPollOrder)
      if (RxReadMask & step.bit) {
        m_scheduler.QueueOwnRead(address, step.rxRequest, QString());
        ++rx.MissCount;
      }
  }
  // The identity reads concern all listed units, not just the selected ones.
  for (int i = 0; i < TransmitterCount; ++i)
    PollRecord(Transmitters[static_cast<size_t>(i)], i, kLostTransmitterKind);
  for (int i = 0; i < ReceiverCount; ++i)
    PollRecord(Receivers[static_cast<size_t>(i)], i, kLostReceiverKind);
}

// Compares destinations instead of plain addresses, so that both addresses of a unit whose address
// change is in doubt find the same send. Gives -1 when nothing is under way to it.
int CIPCommandEngine::InFlightIndex(uint32_t address) const {
  const uint32_t to = m_scheduler.Destination(address);
  for (size_t i = 0; i < m_inFlight.size(); ++i)
    if (m_scheduler.Destination(m_inFlight[i].address) == to)
      return static_cast<int>(i);
  return -1;
}

int CIPCommandEngine::HeldReplyCount(uint32_t address) const {
  const uint32_t to = m_scheduler.Destination(address);
  return static_cast<int>(std::count_if(m_heldReplies.begin(), m_heldReplies.end(), [&](const HeldReply& h) {
    return m_scheduler.Destination(h.message.peerAddress) == to;
  }));
}

// Bit 1 of IdentityReads stands for the MAC address and bit 2 for the group id. With both open a
// poll adds 2 to the score. Declaring the unit lost clears the bits, which ends the asking.
template <typename Record>
void CIPCommandEngine::PollRecord(Record& record, int index, int lostKind) {
  if (record.IdentityReads != 0 && record.MissCount > kLostScore) {
    DeclareLost(record, lostKind, index);
    record.IdentityReads = 0;
  }
  const QString address = FormatIPAddress(record.IPAddress);
  if (record.IdentityReads & 1) {
    m_scheduler.QueueOwnRead(address, iptv::kGetMacAddress, QString());
    ++record.MissCount;
  }
  if (record.IdentityReads & 2) {
    m_scheduler.QueueOwnRead(address, iptv::kGetGroupId, QString());
    ++record.MissCount;
  }
}

// The queued requests are cancelled on each call, but the penalty and the refresh happen only
// below kLostCeiling. A unit that stays silent thus stops causing refreshes once its score has
// reached that limit.
template <typename Record>
void CIPCommandEngine::DeclareLost(Record& record, int kind, int index) {
  CancelQueuedCommands(FormatIPAddress(record.IPAddress));
  if (record.MissCount < kLostCeiling) {
    record.MissCount += kLostPenalty;
    m_host->RefreshAllDevicesAfterFailure(kind, index);
  }
}

void CIPCommandEngine::OnReplyTimeout() {
  if (ReplyWait)
    m_host->KillTimerByKind(kTimerReplyTimeout);
  ReplyWait = false;
  UpgradeAck = 1;
}

// Blocks until the dialog has closed, with the window's events running meanwhile. A call made
// during that time just replaces the remaining seconds and returns at once.
void CIPCommandEngine::ShowWaitDialog(int, int seconds) {
  WaitSeconds = seconds;
  if (WaitBusy)
    return;  // a dialog already runs: it now counts down from the new value
  WaitBusy = true;
  WaitDialog = true;
  m_host->AddTimer(kTimerWait, kWaitTickSeconds);
  m_host->RunWaitDialog(seconds);
  // WaitBusy is dropped here and not in OnWaitTimer, so it covers the whole time the dialog is on
  // the stack. WaitDialog may already be false, as the timer clears it when the count runs out.
  WaitBusy = false;
  WaitDialog = false;
}

// Counting from 3, two ticks show 2 and 1 and the third ends the dialog. A start at 0 ends it on
// the first tick. False tells the caller that the tick was not for this dialog.
bool CIPCommandEngine::OnWaitTimer() {
  if (!WaitDialog)
    return false;
  if (WaitSeconds > 0)
    --WaitSeconds;
  if (WaitSeconds > 0) {
    m_host->SetWaitDialogSeconds(WaitSeconds);
    return true;
  }
  m_host->KillTimerByKind(kTimerWait);
  WaitDialog = false;
  m_host->EndWaitDialog();
  return true;
}

// Slot 0 is the receiver's and slot 1 the transmitter's; OnStopCommunications sets both to -1.
void CIPCommandEngine::FollowRead(bool receiver, int index) { m_readFollowed[receiver ? 0 : 1] = index; }

void CIPCommandEngine::OnStopCommunications() {
  TxReadMask = 0;
  RxReadMask = 0;
  m_readFollowed[0] = m_readFollowed[1] = -1;
  const CRequestScheduler::Dropped emptied = m_scheduler.Stop();
  // The total counts dropped reads as well, whether queued or still waiting for room, while
  // ReportUnsent below gets just the followed sets.
  const int dropped = emptied.queued + emptied.waiting;
  std::vector<IPCommandInfo> unsent = emptied.entries;
  std::erase_if(unsent, [](const IPCommandInfo& e) { return !IsFollowedSet(e.CommandCode); });
  ReportUnsent(unsent, QStringLiteral("communications were stopped"));
  // The press always gets an answer, also when nothing was waiting.
  if (m_host)
    m_host->AddStatusLine(m_host->FormatTimeStamp() +
                          (dropped > 0 ? QStringLiteral("Communications stopped: %1 queued request(s) dropped.\r\n").arg(dropped)
                                       : QStringLiteral("Communications stopped: no request was queued.\r\n")));
  // Goes through the whole tables, including rows past the current counts, so that no open
  // identity read restarts the polling.
  for (auto& t : Transmitters)
    t.IdentityReads = 0;
  for (auto& r : Receivers)
    r.IdentityReads = 0;
}

// Handles one request picked by the scheduler. A kWaitBeforeReboot entry sends nothing and only
// runs the wait dialog. Any other request becomes an InFlight entry, whose log line is held until
// the send has ended.
void CIPCommandEngine::SendIPCommand(IPCommandInfo request) {
  // Stamped when written: the line of a request whose connects take a while is written after
  // lines of other units, and the log's stamps stay in order.
  QString line = "T >> (" + request.Address + ") ";
  QString name;
  int length = 0;
  {
    // Held during the composing because the bytes may come straight from m_upgradeRecord. A
    // snapshot queued with the request is preferred over it.
    std::lock_guard lock(m_upgradeLock);
    const std::vector<uint8_t>& record = request.Record ? *request.Record : m_upgradeRecord;
    length = iptv::ComposeRequest(m_requestBuffer.data(), request, m_sessionKey,
                                  {record.data(), record.size()}, name);
  }
  line += name;
  if (request.CommandCode == iptv::kWaitBeforeReboot) {
    m_host->AddStatusLine(m_host->FormatTimeStamp() + line + "\r\n");
    ShowWaitDialog(0, kWaitBeforeRebootSeconds);
    return;
  }
  // The old and new address are noted before the send begins, since the unit may answer from
  // either one.
  if (request.CommandCode == iptv::kSetIpAddress) {
    const uint32_t from = AddressValue(request.Address), to = AddressValue(request.Value1);
    m_askedAddress[from] = to;
    m_scheduler.AddressChangeSent(from, to);
  }
  // Its answer is owed from here: the next set of its code to the unit waits for it.
  if (IsFollowedSet(request.CommandCode))
    m_scheduler.Owe(AddressValue(request.Address), request.CommandCode);
  if (request.CommandCode == iptv::kSendUpgradeFirmware || request.CommandCode == iptv::kGetUpgradeState) {
    // The old timer is removed first, so the time-out counts in full from the latest upgrade
    // request.
    if (ReplyWait)
      m_host->KillTimerByKind(kTimerReplyTimeout);
    ReplyWait = true;
    m_host->AddTimer(kTimerReplyTimeout, kReplyTimeoutSeconds);
  }

  // The connects run off this thread; the loss score is counted when the attempts have ended
  // (EndRequestSend), the line and what follows a send once the lines before it are written.
  InFlight send;
  send.request = std::move(request);
  send.line = std::move(line);
  send.address = AddressValue(send.request.Address);
  send.number = ++m_requestsLeft;
  // Has to come right before BeginRequestSend, which uses the extra address up. Another send in
  // between would take it.
  if (send.request.CommandCode == iptv::kSetIpAddress)
    m_sockets->AlsoAwaitFrom(AddressValue(send.request.Value1));
  // The last argument allows a second attempt, which kRebootDevice does not get. EndRequestSend
  // matches this by counting no failure for a reboot.
  send.send = m_sockets->BeginRequestSend(send.request.Address, iptv::kCommandPort, m_requestBuffer.data(),
                                          static_cast<size_t>(length),
                                          send.request.CommandCode != iptv::kRebootDevice);
  m_scheduler.SendBegun(send.number, send.request);
  m_inFlight.push_back(std::move(send));
  // An outcome that is already there is taken now, without waiting for the next tick.
  EndRequestSend(m_inFlight.size() - 1);
  WriteEndedRequests();
}

bool CIPCommandEngine::FinishRequestSends() {
  for (size_t i = 0; i < m_inFlight.size(); ++i)
    EndRequestSend(i);
  return WriteEndedRequests();
}

bool CIPCommandEngine::EndRequestSend(size_t index) {
  InFlight& send = m_inFlight[index];
  // The outcome is taken once; this return keeps a later call from scoring the same failure again.
  if (send.ended)
    return true;
  IIPCommandSockets::RequestOutcome outcome;
  if (!m_sockets->TakeRequestOutcome(send.send, outcome))
    return false;
  send.ended = true;
  m_scheduler.SendEnded(send.number);
  send.reached = outcome.first;
  if (send.reached || send.request.CommandCode == iptv::kRebootDevice)
    return true;
  send.line += " (R)";
  // The ring goes on whatever the second send gave; a set request is followed by it.
  send.reached = outcome.second;
  const QString address = send.request.Address;  // what is penalised may cancel and refresh
  // A failed first attempt is scored even when the second one got through. The unit is declared
  // lost only when the new score exceeds kLostScore.
  auto penalise = [&](auto& record, int kind, int i) {
    record.MissCount += kSendFailurePenalty;
    if (record.MissCount > kLostScore)
      DeclareLost(record, kind, i);
  };
  // The first match ends the search, transmitters before receivers, so one failed send is scored
  // against one record at most.
  for (int i = 0; i < TransmitterCount; ++i)
    if (IsSameString(Transmitters[static_cast<size_t>(i)].IPAddress, address)) {
      penalise(Transmitters[static_cast<size_t>(i)], kLostTransmitterKind, i);
      return true;
    }
  for (int i = 0; i < ReceiverCount; ++i)
    if (IsSameString(Receivers[static_cast<size_t>(i)].IPAddress, address)) {
      penalise(Receivers[static_cast<size_t>(i)], kLostReceiverKind, i);
      return true;
    }
  return true;
}

// Sends can end in any order, but just the front of the list is written. With 5, 6 and 7 under way
// and 6 ended first, nothing is written until 5 ends; then 5 and 6 follow each other. True means
// that a reboot's wait ran, and the caller gives up the rest of its tick.
bool CIPCommandEngine::WriteEndedRequests() {
  // Taken out before what follows it runs: a reboot's wait runs the window's events, which may
  // end and write others meanwhile.
  bool waited = false;
  while (!m_inFlight.empty() && m_inFlight.front().ended) {
    const InFlight send = std::move(m_inFlight.front());
    m_inFlight.erase(m_inFlight.begin());
    m_scheduler.SendWritten(send.number);
    m_host->AddStatusLine(m_host->FormatTimeStamp() + send.line + "\r\n");
    // The program's own reads are left out, so m_askedReplies holds only replies to requests made
    // from elsewhere.
    if (!send.request.Own)
      AwaitAskedReply(send.request);
    if (IsFollowedSet(send.request.CommandCode))
      AwaitSetChange(send.request, send.reached);
    else if (send.request.ReadBack)
      ReadBackSent(send.request, send.reached);
    ParseHeldReplies(send.number);  // after the change it may answer is awaited
    ParseScratch scratch;
    ParseHeldExcess(send.address, scratch);
    if (send.request.CommandCode == iptv::kRebootDevice) {
      ShowWaitDialog(0, kRebootWaitSeconds);
      waited = true;
    }
  }
  return waited;
}

// Request 31, for example, awaits reply 32. The entry lapses after kAskedReplyTicks command ticks
// if nothing takes it.
void CIPCommandEngine::AwaitAskedReply(const IPCommandInfo& request) {
  // Requests are odd, their replies the next code.
  m_askedReplies.push_back({AddressValue(request.Address), request.CommandCode + 1, kAskedReplyTicks});
}

void CIPCommandEngine::AgeAskedReplies() {
  for (AskedReply& asked : m_askedReplies)
    --asked.ticksLeft;
  std::erase_if(m_askedReplies, [](const AskedReply& asked) { return asked.ticksLeft <= 0; });
}

// Each call uses up one entry, the oldest that fits, so two equal requests account for two
// replies. With anyReply set the reply code is ignored and the unit alone has to match.
bool CIPCommandEngine::TakeAskedReply(uint32_t sender, int reply, bool anyReply) {
  if (m_askedReplies.empty())
    return false;
  // The two addresses of an address change in doubt are one unit.
  const uint32_t at = m_scheduler.Destination(sender);
  for (auto it = m_askedReplies.begin(); it != m_askedReplies.end(); ++it) {
    if ((anyReply || it->reply == reply) && (it->address == sender || m_scheduler.Destination(it->address) == at)) {
      m_askedReplies.erase(it);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- tables and lookups

void CIPCommandEngine::ClearTables() {
  // Setting the counts to 0 empties the tables for code that stops at them; the rows keep their
  // old contents until they are filled again.
  TransmitterCount = 0;
  ReceiverCount = 0;
  m_sharedRecords[0] = m_sharedRecords[1] = 0;
  m_askedAddress.clear();
  m_indexChecked = false;
  ForgetHeldOutside();
}

// The record itself is skipped by its pointer, so a unit does not clash with its own MAC address.
// Both tables are searched, as an address must not be shared between a transmitter and a receiver
// either.
bool CIPCommandEngine::IsMACAddressUsed(const void* record, const QString& mac) const {
  for (int i = 0; i < TransmitterCount; ++i) {
    const IPTransmitterInfo& t = Transmitters[static_cast<size_t>(i)];
    if (&t != record && IsSameString(t.MACAddress, mac))
      return true;
  }
  for (int i = 0; i < ReceiverCount; ++i) {
    const IPReceiverInfo& r = Receivers[static_cast<size_t>(i)];
    if (&r != record && IsSameString(r.MACAddress, mac))
      return true;
  }
  return false;
}

// The result is a position in the host's encoder list, found by pointer, and -1 when the device is
// not there.
int CIPCommandEngine::FindTransmitterIndex(const CSDevice* device) const {
  for (int i = 0; i < m_host->EncoderCount(); ++i)
    if (m_host->EncoderAt(i) == device)
      return i;
  return -1;
}

// Does the same over the host's decoder list, so an index from here must not be used with
// EncoderAt.
int CIPCommandEngine::FindReceiverIndex(const CSDevice* device) const {
  for (int i = 0; i < m_host->DecoderCount(); ++i)
    if (m_host->DecoderAt(i) == device)
      return i;
  return -1;
}
