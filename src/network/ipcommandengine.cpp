#include "network/ipcommandengine.h"
#include "network/ipcommandlinelimit.h"

#include "core/texthelpers.h"
#include "network/socketserver.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

static_assert(CIPCommandEngine::kSendsUnderWay <= CSocketServer::kRequestSenders,
              "each request under way needs a sender of its own");

bool CSocketServerSockets::SendTcp(const QString& target, int port, const uint8_t* bytes, size_t length) {
  return m_server.SendTcp(target, port, bytes, length);
}
int CSocketServerSockets::BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length,
                                           bool retry) {
  const uint32_t alsoFrom = std::exchange(m_alsoFrom, 0);
  return m_server.BeginSendTcp(target, port, bytes, length, retry, alsoFrom);
}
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
void CSocketServerSockets::PostReplyData() { m_server.PostReplyData(); }

namespace {

// The idle poll's order of the read-mask bits, with the transmitter and receiver requests.
struct PollStep {
  int bit;
  int txRequest;
  int rxRequest;
};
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

int Big16(const std::vector<uint8_t>& p, size_t i) { return (p[i] << 8) | p[i + 1]; }

QString Mac(const std::vector<uint8_t>& p) {
  return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", p[1], p[2], p[3], p[4], p[5], p[6]);
}

// What one value reply did to a record: the read-mask bit it delivered, whether the hold
// mask may keep it from refreshing the view, and whether it refreshes at all.
struct Effect {
  int bit = 0;
  bool holdable = false;
  bool refresh = false;
};

// The fields both record kinds share.
template <typename Record>
bool ApplyCommon(Record& rec, const iptv::Reply& r, Effect& e) {
  const auto& P = r.payload;
  switch (r.command) {
  case 14: rec.LANStatus = P[1]; e = {CIPCommandEngine::kReadLan, false, true}; return true;
  case 16: rec.HDCPStatus = P[1]; e = {CIPCommandEngine::kReadHdcp, false, true}; return true;
  case 18: rec.VideoLock = P[1]; e = {CIPCommandEngine::kReadVideoLock, false, true}; return true;
  case 20:
    rec.GroupID = Big16(P, 1);
    rec.GroupRead = true;
    rec.IdentityReads &= ~2;
    rec.PendingGroupID = rec.GroupID;
    e = {CIPCommandEngine::kReadGroupId, true, true};
    return true;
  case 22:
    rec.DHCPMode = P[1];
    rec.PendingDHCPMode = rec.DHCPMode;
    e = {CIPCommandEngine::kReadDhcp, true, true};
    return true;
  case 24:
    rec.UARTBaudrate = static_cast<int>((static_cast<uint32_t>(P[1]) << 24) | (P[2] << 16) | (P[3] << 8) | P[4]);
    e = {CIPCommandEngine::kReadBaud, false, true};
    return true;
  case 26:
    // The record's key (IPAddress) is the engine's to choose: see ApplyReply.
    rec.ReportedAddress = iptv::FormatAddress(P.data() + 1);
    rec.Netmask = iptv::FormatAddress(P.data() + 5);
    rec.Gateway = iptv::FormatAddress(P.data() + 9);
    rec.Port = r.port;
    rec.PendingNetmask = rec.Netmask;
    rec.PendingGateway = rec.Gateway;
    e = {CIPCommandEngine::kReadIpSettings, true, true};
    return true;
  case 28: {
    const QString mac = Mac(P);
    if (rec.BindingState == 3)
      rec.BindingState = IsSameString(mac, rec.MACAddress) ? 1 : 2;
    rec.MACAddress = mac;
    rec.IdentityReads &= ~1;
    rec.PendingMACAddress = mac;
    e = {CIPCommandEngine::kReadMac, true, true};
    return true;
  }
  case 32:
    rec.Name = iptv::TextField(P.data(), P.size());
    rec.PendingName = rec.Name;
    e = {CIPCommandEngine::kReadName, true, true};
    return true;
  default:
    return false;
  }
}

// Replies that carry a value for the records.
bool IsValueReply(int command) {
  switch (command) {
  case 14: case 16: case 18: case 20: case 22: case 24: case 26: case 28: case 32:
  case 262: case 264: case 266: case 268: case 270: case 272:
    return true;
  default:
    return false;
  }
}

// The four numbers of an address text as one value (missing numbers 0), as a packet carries them.
uint32_t AddressValue(const QString& text) {
  const auto b = iptv::IPv4Bytes(text);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// An entry's address as a value: noted when it was queued, the scheduler looks at it every tick.
uint32_t EntryAddress(const IPCommandInfo& entry) {
  return entry.At != 0 ? entry.At : AddressValue(entry.Address);
}

bool ApplyReceiver(IPReceiverInfo& rec, const iptv::Reply& r, Effect& e) {
  if (ApplyCommon(rec, r, e))
    return true;
  const auto& P = r.payload;
  switch (r.command) {
  case 262: rec.ScreenMode = P[1]; e = {CIPCommandEngine::kReadBitrateOrScreen, false, true}; return true;
  case 264: rec.TxDeviceAddress = iptv::FormatAddress(P.data()); e = {CIPCommandEngine::kReadOutputModeOrTxIp, false, true}; return true;
  case 268: rec.InfoDisplayMode = P[1]; e = {CIPCommandEngine::kReadDownScaleOrOsd, false, true}; return true;
  case 270: rec.FirmwareVersion = iptv::TextField(P.data(), P.size()); e = {CIPCommandEngine::kReadFirmware, false, true}; return true;
  default: return false;
  }
}

bool ApplyTransmitter(IPTransmitterInfo& rec, const iptv::Reply& r, Effect& e) {
  if (ApplyCommon(rec, r, e))
    return true;
  const auto& P = r.payload;
  switch (r.command) {
  case 266: {
    const int rate = Big16(P, 2);
    if (P[1] == 0) {
      rec.FullHDBitrate = rate;
      e = {};
    } else if (P[1] == 1) {
      rec.HDBitrate = rate;
      e = {};
    } else {
      rec.SDBitrate = rate;
      e = {CIPCommandEngine::kReadBitrateOrScreen, false, true};
    }
    return true;
  }
  case 268: rec.VideoOutputMode = P[1]; e = {CIPCommandEngine::kReadOutputModeOrTxIp, false, true}; return true;
  case 270:
    rec.DownScaleFullHD = P[1];
    rec.DownScaleHD = P[2];
    e = {CIPCommandEngine::kReadDownScaleOrOsd, false, true};
    return true;
  case 272:
    rec.FirmwareVersion = iptv::TextField(P.data(), std::min<size_t>(P.size(), 32));
    rec.EncoderVersion = P.size() > 32 ? iptv::TextField(P.data() + 32, P.size() - 32) : QString();
    e = {CIPCommandEngine::kReadFirmware, false, true};
    return true;
  default: return false;
  }
}

}  // namespace

CIPCommandEngine::CIPCommandEngine(IIPCommandHost* host, IIPCommandSockets* sockets)
    : m_host(host), m_sockets(sockets) {
  ReplySlots.reserve(kReplySlotCount);
}

void CIPCommandEngine::PrepareRequestHeader(uint32_t ownAddress, const QString& replyPortText) {
  iptv::WriteHeaderTemplate(m_requestBuffer.data(), ownAddress, static_cast<uint16_t>(iptv::DecimalValue(replyPortText)));
}

std::array<uint8_t, iptv::kScanRequestBytes> CIPCommandEngine::ComposeScanRequest(uint32_t ownAddress) {
  return iptv::ComposeScanRequest(m_requestBuffer.data(), ownAddress);
}

void CIPCommandEngine::SetUpgradeRecord(const uint8_t* bytes, size_t length) {
  std::lock_guard lock(m_upgradeLock);
  length = std::min<size_t>(length, iptv::kRequestBufferBytes);
  m_upgradeRecord.assign(bytes, bytes + length);
}

// ---------------------------------------------------------------- request ring

bool CIPCommandEngine::QueueIPCommand(const QString& address, int command, const QString& value1,
                                      const QString& value2, const QString& target) {
  return Append(address, command, value1, value2, target, false);
}

bool CIPCommandEngine::Append(const QString& address, int command, const QString& value1, const QString& value2,
                              const QString& target, bool own) {
  if (address.isEmpty() || address == QLatin1String("0.0.0.0"))
    return false;
  std::shared_ptr<const std::vector<uint8_t>> record;
  if (command == iptv::kSendUpgradeFirmware) {
    std::lock_guard upgradeLock(m_upgradeLock);
    record = std::make_shared<const std::vector<uint8_t>>(m_upgradeRecord);
  }
  std::lock_guard lock(m_ringLock);
  const int next = (m_ringHead + 1) % kRingEntries;
  if (next == m_ringTail)
    return false;
  IPCommandInfo& entry = m_ring[static_cast<size_t>(m_ringHead)];
  entry = {address, command, value1, value2, target, std::move(record), ++m_appended, own};
  entry.Repeat = entry.IsEqual(&m_lastAppended);
  entry.At = AddressValue(address);
  m_lastAppended = {address, command, value1, value2, target};
  m_ringHead = next;
  ++m_queuedAt[entry.At];
  IdleTicks = 0;
  return true;
}

bool CIPCommandEngine::OwnReadQueued(uint32_t at, int command, const QString& target) const {
  if (m_queuedAt.find(at) == m_queuedAt.end())
    return false;
  for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
    const IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
    if (e.CommandCode == command && e.Value1.isEmpty() && e.Value2.isEmpty() && e.Target == target &&
        EntryAddress(e) == at)
      return true;
  }
  return false;
}

CIPCommandEngine::OwnRead CIPCommandEngine::TryOwnRead(const QString& address, int command, const QString& target) {
  if (address.isEmpty() || address == QLatin1String("0.0.0.0"))
    return OwnRead::Refused;
  {
    std::lock_guard lock(m_ringLock);
    const uint32_t at = AddressValue(address);
    // One read answers every record at the address.
    if (OwnReadQueued(at, command, target))
      return OwnRead::Queued;
    const auto queued = m_queuedAt.find(at);
    if (queued != m_queuedAt.end() && queued->second >= kOwnReadsPerAddress)
      return OwnRead::AddressFull;
    if ((m_ringHead - m_ringTail + kRingEntries) % kRingEntries >= kRingEntries - 1 - kUserReserve)
      return OwnRead::RingFull;
  }
  return Append(address, command, QString(), QString(), target, true) ? OwnRead::Queued : OwnRead::RingFull;
}

void CIPCommandEngine::QueueOwnRead(const QString& address, int command, const QString& target) {
  const uint32_t at = AddressValue(address);
  if (m_ownWaitingKeys.count({at, command, target}) > 0)
    return;  // it waits already
  if (m_ownWaiting.empty()) {
    const OwnRead outcome = TryOwnRead(address, command, target);
    if (outcome == OwnRead::Queued || outcome == OwnRead::Refused)
      return;
  } else {
    // While reads wait for room, a new one waits behind them.
    if (address.isEmpty() || address == QLatin1String("0.0.0.0"))
      return;
    std::lock_guard lock(m_ringLock);
    if (OwnReadQueued(at, command, target))
      return;
  }
  {
    std::lock_guard lock(m_ringLock);
    m_ownWaiting.push_back({address, command, target, at, m_appended});
  }
  m_ownWaitingKeys.insert({at, command, target});
  ++m_ownWaited;
}

void CIPCommandEngine::RetryOwnReads() {
  for (int tries = 0; tries < kOwnRetryPerTick && !m_ownWaiting.empty(); ++tries) {
    WaitingRead read = std::move(m_ownWaiting.front());
    m_ownWaiting.pop_front();
    const OwnRead outcome = TryOwnRead(read.address, read.command, read.target);
    if (outcome == OwnRead::RingFull) {
      m_ownWaiting.push_front(std::move(read));
      return;  // no room for any
    }
    if (outcome == OwnRead::AddressFull) {
      m_ownWaiting.push_back(std::move(read));  // its address has its share: the others go on
      continue;
    }
    m_ownWaitingKeys.erase({AddressValue(read.address), read.command, read.target});
  }
}

void CIPCommandEngine::DropWaitingReads(uint32_t address) {
  std::erase_if(m_ownWaiting, [&](const WaitingRead& r) {
    if (AddressValue(r.address) != address)
      return false;
    m_ownWaitingKeys.erase({address, r.command, r.target});
    return true;
  });
}

void CIPCommandEngine::ReportOwnWaiting() {
  // What waits is told, at most once an interval: a flood of units writes no line a packet.
  if (m_ownWaited <= m_ownWaitReported || m_ownWaiting.empty() ||
      (m_ownWaitLogged && m_tick - m_ownWaitLogTick < kOwnWaitLogTicks))
    return;
  IPCommandInfo first;
  first.Address = m_ownWaiting.front().address;
  first.CommandCode = m_ownWaiting.front().command;
  first.Target = m_ownWaiting.front().target;
  QString name;
  iptv::ComposeRequest(nullptr, first, m_sessionKey, {}, name);
  m_host->AddStatusLine(
      m_host->FormatTimeStamp() +
      QStringLiteral("Not sent yet: %1 of the program's own reads found no room in the request queue; %2 wait, the first %3 "
                     "to %4; each is sent as room frees.\r\n")
          .arg(m_ownWaited - m_ownWaitReported)
          .arg(m_ownWaiting.size())
          .arg(name, FormatIPAddress(first.Address)));
  m_ownWaitReported = m_ownWaited;
  m_ownWaitLogged = true;
  m_ownWaitLogTick = m_tick;
}

bool CIPCommandEngine::AnsweredBy(const IPCommandInfo& own, const IPCommandInfo& user) const {
  // The identity reads' packets are the same whatever the target.
  const bool anyTarget = own.CommandCode == iptv::kGetMacAddress || own.CommandCode == iptv::kGetGroupId;
  return own.CommandCode == user.CommandCode && own.Value1 == user.Value1 && own.Value2 == user.Value2 &&
         (anyTarget || own.Target == user.Target) &&
         Destination(EntryAddress(own)) == Destination(EntryAddress(user));
}

void CIPCommandEngine::Unqueued(const IPCommandInfo& entry) {
  const auto it = m_queuedAt.find(EntryAddress(entry));
  if (it != m_queuedAt.end() && --it->second <= 0)
    m_queuedAt.erase(it);
}

void CIPCommandEngine::ReportNotQueued(const QString& address, int command, const QString& value1,
                                       const QString& target) {
  IPCommandInfo request;
  request.Address = address;
  request.CommandCode = command;
  request.Value1 = value1;
  request.Target = target;
  ReportSetChange(DescribeSetChange(request), QStringLiteral("not sent: the request queue is full"));
}

void CIPCommandEngine::CancelQueuedCommands(const QString& address) {
  std::vector<IPCommandInfo> unsent;
  {
    std::lock_guard lock(m_ringLock);
    for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
      IPCommandInfo& entry = m_ring[static_cast<size_t>(i)];
      if (!IsSameIPAddress(entry.Address, address))
        continue;
      if (IsFollowedSet(entry.CommandCode))
        unsent.push_back(entry);
      if (entry.CommandCode != 0)
        Unqueued(entry);
      entry.CommandCode = 0;
    }
  }
  DropWaitingReads(AddressValue(address));
  // Only a unit declared lost has its requests cancelled.
  ReportUnsent(unsent, QStringLiteral("the unit stopped answering and its queued requests were cancelled"));
}

void CIPCommandEngine::ResetRequestRing() {
  std::vector<IPCommandInfo> unsent;
  {
    std::lock_guard lock(m_ringLock);
    unsent = QueuedSetChanges(m_ringTail, m_ringHead);
    m_ringHead = m_ringTail = 0;
    m_queuedAt.clear();
    m_lastTurn.clear();
    m_lastOwnTurn.clear();
    m_ownUnanswered.clear();
    m_ownHeard.clear();
    m_changeRuns.clear();
    m_lastAppended.CopyFrom(&LastSentRequest);  // what the next request follows
    m_userTurnsInRow = 0;
    IdleTicks = 0;
  }
  m_ownWaiting.clear();
  m_ownWaitingKeys.clear();
  ForgetKeptOut();
  ReportUnsent(unsent, QStringLiteral("a network scan emptied the request queue"));
}

std::vector<IPCommandInfo> CIPCommandEngine::QueuedSetChanges(int from, int to) const {
  std::vector<IPCommandInfo> changes;
  for (int i = from; i != to; i = (i + 1) % kRingEntries)
    if (IsFollowedSet(m_ring[static_cast<size_t>(i)].CommandCode))
      changes.push_back(m_ring[static_cast<size_t>(i)]);
  return changes;
}

// ---------------------------------------------------------------- set requests followed

bool CIPCommandEngine::IsFollowedSet(int command) {
  // What the properties panels and the switchers write to a unit. The session key is left
  // out: its line would show the key.
  switch (command) {
  case iptv::kSetDhcpMode:
  case iptv::kSetIpAddress:
  case iptv::kSetGroupId:
  case iptv::kSetUartBaudrate:
  case iptv::kSetMacAddress:
  case iptv::kSetDeviceName:
    return true;
  default:
    return false;
  }
}

QString CIPCommandEngine::DescribeSetChange(const IPCommandInfo& request) const {
  QString unit = QStringLiteral("unit");
  auto find = [&](const auto& table, int count, const char* kind) {
    for (int i = 0; i < count; ++i)
      if (IsSameIPAddress(table[static_cast<size_t>(i)].IPAddress, request.Address)) {
        unit = QStringLiteral("%1 \"%2\"").arg(QLatin1String(kind), table[static_cast<size_t>(i)].Name);
        return true;
      }
    return false;
  };
  // A group change names its table; the other requests are looked up by address (the
  // address request carries the gateway where the others carry the table).
  const bool group = request.CommandCode == iptv::kSetGroupId;
  if (group && request.Target == QLatin1String("TX"))
    find(Transmitters, TransmitterCount, "transmitter");
  else if (!find(Receivers, ReceiverCount, "receiver") && !group)
    find(Transmitters, TransmitterCount, "transmitter");
  const QString of = unit + QStringLiteral(" (") + FormatIPAddress(request.Address) + QStringLiteral(") to ");
  switch (request.CommandCode) {
  case iptv::kSetGroupId:
    return QStringLiteral("Group change of ") + of + QStringLiteral("group ") +
           QString::number(iptv::DecimalValue(request.Value1) & 0xFFFF);
  case iptv::kSetDeviceName:
    return QStringLiteral("Name change of ") + of + QLatin1Char('"') + request.Value1 + QLatin1Char('"');
  case iptv::kSetMacAddress:
    return QStringLiteral("MAC address change of ") + of + request.Value1;
  case iptv::kSetIpAddress:
    return QStringLiteral("Address change of ") + of + FormatIPAddress(request.Value1);
  case iptv::kSetDhcpMode:
    return QStringLiteral("DHCP change of ") + of + (iptv::DecimalValue(request.Value1) ? "on" : "off");
  default:
    return QStringLiteral("Baud rate change of ") + of + QString::number(iptv::DecimalValue(request.Value1));
  }
}

void CIPCommandEngine::ReportSetChange(const QString& change, const QString& outcome) {
  if (!m_host)
    return;  // the ring and tables serve without a window too
  m_host->AddStatusLine(m_host->FormatTimeStamp() + change + QLatin1Char(' ') + outcome + QStringLiteral(".\r\n"));
}

void CIPCommandEngine::ReportUnsent(const std::vector<IPCommandInfo>& changes, const QString& why) {
  for (const IPCommandInfo& change : changes)
    ReportSetChange(DescribeSetChange(change), QStringLiteral("not sent: ") + why);
}

void CIPCommandEngine::AwaitSetChange(const IPCommandInfo& request, bool reached) {
  const QString change = DescribeSetChange(request);
  if (!reached) {
    ReportSetChange(change, QStringLiteral("failed: the unit could not be reached at %1:%2")
                                .arg(FormatIPAddress(request.Address))
                                .arg(iptv::kCommandPort));
    return;
  }
  // A set request is answered with the next code.
  const uint32_t newAddress = request.CommandCode == iptv::kSetIpAddress ? AddressValue(request.Value1) : 0;
  m_setChanges.push_back({AddressValue(request.Address), newAddress, request.CommandCode + 1, change, kSetReplyWaitTicks});
}

void CIPCommandEngine::SettleSetChange(uint32_t sender, int reply) {
  // Answers carry nothing of their request but their code: a unit's answer settles its oldest
  // change of that kind. The answer's own line says whether the unit took it.
  const auto it = std::find_if(m_setChanges.begin(), m_setChanges.end(),
                               [&](const SetChange& c) {
                                 return (c.address == sender || (c.newAddress != 0 && c.newAddress == sender)) &&
                                        c.reply == reply;
                               });
  if (it != m_setChanges.end())
    m_setChanges.erase(it);
}

void CIPCommandEngine::AgeSetChanges() {
  for (auto it = m_setChanges.begin(); it != m_setChanges.end();) {
    if (--it->ticksLeft > 0) {
      ++it;
      continue;
    }
    ReportSetChange(it->change, QStringLiteral("failed: no reply from the unit within %1 s")
                                    .arg(kSetReplyWaitTicks * kSchedulerPeriodSeconds, 0, 'g', 3));
    it = m_setChanges.erase(it);
  }
}

int CIPCommandEngine::QueuedCount() const {
  std::lock_guard lock(m_ringLock);
  return (m_ringHead - m_ringTail + kRingEntries) % kRingEntries;
}

IPCommandInfo CIPCommandEngine::QueuedAt(int offset) const {
  std::lock_guard lock(m_ringLock);
  return m_ring[static_cast<size_t>((m_ringTail + offset) % kRingEntries)];
}

void CIPCommandEngine::OnCommandTimer() {
  ++m_tick;
  AgeSetChanges();
  ReportDrops();  // a count held back while a flood went on is told once it is due
  if (WaitBusy)
    return;
  if (FinishRequestSends())
    return;  // the tick went to a reboot's wait
  if (!m_sockets->IsRunning())
    m_sockets->Start();
  // Own reads that found no room go in first as it frees, and the log says what waits.
  RetryOwnReads();
  ReportOwnWaiting();
  IPCommandInfo toSend;
  {
    std::lock_guard lock(m_ringLock);
    if (m_ringHead != m_ringTail) {
      while (m_ringHead != m_ringTail && m_ring[static_cast<size_t>(m_ringTail)].CommandCode == 0)
        m_ringTail = (m_ringTail + 1) % kRingEntries;
      if (m_ringHead == m_ringTail)
        return;
      // While a unit's connects wait, its requests wait and the others' go on, a bounded
      // number under way at once.
      SettleAddressChanges();
      SettleChangeRuns();
      const Pick pick = NextSendable();
      // A held repeat counts its ticks whatever else leaves meanwhile.
      CountRepeatHolds();
      if (pick.at < 0 && pick.waiting < 0)
        return;
      if (pick.waiting >= 0) {
        // An own read that found no room in the ring leaves from where it waits.
        const auto read = m_ownWaiting.begin() + pick.waiting;
        toSend.Address = read->address;
        toSend.CommandCode = read->command;
        toSend.Target = read->target;
        toSend.Serial = ++m_appended;
        toSend.At = read->at;
        toSend.Own = true;
        m_ownWaitingKeys.erase({read->at, read->command, read->target});
        m_ownWaiting.erase(read);
      } else {
        toSend = std::move(m_ring[static_cast<size_t>(pick.at)]);
        Unqueued(toSend);
        // Taken out of the ring: the entries before it move up one, in their order.
        for (int i = pick.at; i != m_ringTail;) {
          const int before = (i + kRingEntries - 1) % kRingEntries;
          m_ring[static_cast<size_t>(i)] = std::move(m_ring[static_cast<size_t>(before)]);
          i = before;
        }
        m_ringTail = (m_ringTail + 1) % kRingEntries;
      }
      LastSentRequest.CopyFrom(&toSend);
      std::vector<uint32_t> destinations;
      AddDestinations(toSend, destinations);
      ++m_turns;
      for (uint32_t d : destinations)
        m_lastTurn[d] = m_turns;
      if (pick.own) {
        m_lastOwnTurn[destinations.front()] = m_turns;
        m_ownUnanswered.insert(destinations.front());
      }
      m_userTurnsInRow = pick.own || !pick.ownWaiting ? 0 : m_userTurnsInRow + 1;
      // The user's request asks what the program's own reads of the unit ahead of it would:
      // its reply answers them.
      if (!toSend.Own)
        for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
          IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
          if (e.CommandCode != 0 && e.Own && AnsweredBy(e, toSend)) {
            Unqueued(e);
            e.CommandCode = 0;
          }
        }
    } else {
      // Idle only once the last sends have ended too, as when a send held the tick.
      if (!m_inFlight.empty())
        return;
      m_lastTurn.clear();  // every destination starts even
      m_lastOwnTurn.clear();
      m_ownUnanswered.clear();
      m_ownHeard.clear();
      if (IdleTicks < kIdlePollTicks) {
        ++IdleTicks;
        return;
      }
      IdleTicks = 0;
    }
  }
  if (!toSend.Own)
    std::erase_if(m_ownWaiting, [&](const WaitingRead& r) {
      IPCommandInfo own;
      own.Address = r.address;
      own.CommandCode = r.command;
      own.Target = r.target;
      if (!AnsweredBy(own, toSend))
        return false;
      m_ownWaitingKeys.erase({AddressValue(r.address), r.command, r.target});
      return true;
    });
  if (toSend.CommandCode != 0) {
    SendIPCommand(toSend);
    return;
  }

  // Idle poll: ask the selected units again for what they have not answered yet, finish the
  // identity reads of new units, and declare silent units lost.
  if (SelectedTx >= 0 && SelectedTx < TransmitterCount && TxReadMask != 0) {
    IPTransmitterInfo& tx = Transmitters[static_cast<size_t>(SelectedTx)];
    const QString address = FormatIPAddress(tx.IPAddress);
    if (tx.MissCount > kLostScore) {
      DeclareLost(tx, kLostTransmitterKind, SelectedTx);
      TxReadMask = 0;
    }
    for (const PollStep& step : kPollOrder)
      if (TxReadMask & step.bit) {
        QueueOwnRead(address, step.txRequest, QStringLiteral("TX"));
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
        QueueOwnRead(address, step.rxRequest, QString());
        ++rx.MissCount;
      }
  }
  for (int i = 0; i < TransmitterCount; ++i)
    PollRecord(Transmitters[static_cast<size_t>(i)], i, kLostTransmitterKind);
  for (int i = 0; i < ReceiverCount; ++i)
    PollRecord(Receivers[static_cast<size_t>(i)], i, kLostReceiverKind);
}

// Each destination's requests leave one under way at a time, the user's in ring order and the
// program's own reads in ring order; a user's request passes the program's own reads of its
// destination (its reply may answer them; what it does not is asked again), and passes entries
// to other destinations. A destination is an address, however many records it has; the two
// addresses of an address change in doubt are one. Of the destinations whose next request may
// leave, the one that sent longest ago goes: a host whose requests end at once, or that has many
// queued, takes one turn in each round like any other. What the user asked for goes before the
// program's own reads, whatever addresses those go to, but while the user's requests keep the
// scheduler busy every kOwnTurnEvery-th tick is the own reads', those in the ring and those that
// wait for room in it alike (a waiting read stands where it would have been queued: behind the
// user's requests queued before it). Of those, the reads to units heard from go first, then those
// to addresses not asked yet, and last those to addresses whose last own read had no reply: a host
// that answers the scan and never the reads waits behind the units that answer. A repeat waits
// its ticks, and its destination's later requests with it; the others go on meanwhile, other
// repeats held too. An address change's requests go together: no own read of the unit goes
// between them, and no own turn delays them. The reboot and its wait (one wait dialog serves all
// units) go alone: they leave only when nothing is under way and no request of the user's is
// ahead of them, and nothing behind them passes them.
CIPCommandEngine::Pick CIPCommandEngine::NextSendable() const {
  auto alone = [](int command) { return command == iptv::kRebootDevice || command == iptv::kWaitBeforeReboot; };
  using Destinations = std::unordered_set<uint32_t>;
  Destinations busy;     // held for every later entry: under way, or a user's entry ahead
  Destinations ownBusy;  // held for the program's later reads: one of them ahead
  auto holds = [](const Destinations& held, const std::vector<uint32_t>& wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](uint32_t d) { return held.count(d) > 0; });
  };
  int underWay = 0;
  bool none = false;  // a request that goes alone is under way, or as many as may be
  for (const InFlight& s : m_inFlight) {
    if (s.ended)
      continue;
    ++underWay;
    none = none || alone(s.request.CommandCode);
    std::vector<uint32_t> at;
    AddDestinations(s.request, at);
    busy.insert(at.begin(), at.end());
  }
  none = none || underWay >= kSendsUnderWay;
  // What keeps a waiting read back: its destination under way, an own read of it in the ring,
  // the user's first request to it queued before the read, an address change under way.
  const Destinations underWayAt = busy;
  Destinations ownQueued, changing;
  std::unordered_map<uint32_t, uint64_t> firstUser;
  for (const ChangeRun& r : m_changeRuns) {
    changing.insert(Destination(r.from));
    changing.insert(Destination(r.to));
  }
  uint64_t stop = UINT64_MAX;  // the serial of a request that goes alone: nothing behind it passes it
  bool userAhead = false;  // a request for the user is ahead of the entry
  bool aloneFirst = false;
  bool aloneNext = false;  // it is the user's next: no own read goes before it
  // The best of the user's requests and the best of the program's own reads.
  Pick best[2];
  uint64_t bestTurn[2] = {0, 0};
  int bestRank = 0;
  auto ownRank = [&](uint32_t destination, uint64_t& last) {
    const auto turn = m_lastOwnTurn.find(destination);
    last = turn == m_lastOwnTurn.end() ? 0 : turn->second;
    return m_ownUnanswered.count(destination) > 0 ? 2 : m_ownHeard.count(destination) > 0 ? 0 : 1;
  };
  std::vector<uint32_t> own;
  for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
    const IPCommandInfo& entry = m_ring[static_cast<size_t>(i)];
    if (entry.CommandCode == 0)
      continue;
    const bool repeat = entry.Repeat && entry.HeldTicks < kRepeatHoldTicks;
    if (alone(entry.CommandCode)) {
      // The program's own reads ahead of it do not keep it waiting.
      if (!userAhead && m_inFlight.empty() && best[0].at < 0) {
        best[0].at = repeat ? -1 : i;
        best[1].at = -1;
        aloneFirst = !repeat;
        aloneNext = true;
      }
      stop = entry.Serial;
      break;
    }
    userAhead = userAhead || !entry.Own;
    own.clear();
    AddDestinations(entry, own);
    for (uint32_t d : own)
      if (entry.Own)
        ownQueued.insert(d);
      else
        firstUser.try_emplace(d, entry.Serial);  // the ring holds its entries in the order queued
    const bool free = !holds(busy, own) && !(entry.Own && (holds(ownBusy, own) || holds(changing, own)));
    // What waits here holds its destinations for the entries behind it that may not pass it.
    (entry.Own ? ownBusy : busy).insert(own.begin(), own.end());
    if (!free || repeat)
      continue;
    if (!entry.Own) {
      const auto turn = m_lastTurn.find(own.front());
      const uint64_t last = turn == m_lastTurn.end() ? 0 : turn->second;
      if (best[0].at < 0 || last < bestTurn[0]) {
        best[0].at = i;
        bestTurn[0] = last;
      }
      continue;
    }
    uint64_t last = 0;
    const int rank = ownRank(own.front(), last);
    if (best[1].at < 0 || std::pair(rank, last) < std::pair(bestRank, bestTurn[1])) {
      best[1].at = i;
      bestTurn[1] = last;
      bestRank = rank;
    }
  }
  // The reads that wait for room: the first of each destination, where it would stand in the ring.
  if (!aloneNext && !m_ownWaiting.empty()) {
    std::unordered_set<uint32_t> seen;
    for (size_t w = 0; w < m_ownWaiting.size(); ++w) {
      const WaitingRead& r = m_ownWaiting[w];
      const uint32_t d = Destination(r.at);
      if (r.place >= stop || !seen.insert(d).second || ownQueued.count(d) > 0 || underWayAt.count(d) > 0 ||
          changing.count(d) > 0)
        continue;
      const auto user = firstUser.find(d);
      if (user != firstUser.end() && user->second <= r.place)
        continue;
      uint64_t last = 0;
      const int rank = ownRank(d, last);
      if ((best[1].at < 0 && best[1].waiting < 0) || std::pair(rank, last) < std::pair(bestRank, bestTurn[1])) {
        best[1].at = -1;
        best[1].waiting = static_cast<int>(w);
        bestTurn[1] = last;
        bestRank = rank;
      }
    }
  }
  Pick pick;
  pick.ownWaiting = best[1].at >= 0 || best[1].waiting >= 0;
  // An address change's next request is not kept waiting by the own reads' turn.
  const bool changeNext = best[0].at >= 0 && OfChangeRun(m_ring[static_cast<size_t>(best[0].at)]);
  const bool ownsTurn = pick.ownWaiting && !aloneFirst && !changeNext && m_userTurnsInRow >= kOwnTurnEvery - 1;
  if (best[0].at >= 0 && !ownsTurn) {
    pick.at = best[0].at;
  } else if (pick.ownWaiting) {
    pick.at = best[1].at;
    pick.waiting = best[1].waiting;
    pick.own = true;
  }
  if (none) {
    pick.at = -1;
    pick.waiting = -1;
  }
  return pick;
}

void CIPCommandEngine::CountRepeatHolds() {
  // The ring holds its entries in the order queued: the one queued just before a repeat is the
  // live entry before it, or it has left.
  uint64_t before = 0;
  for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
    IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
    if (e.CommandCode == 0)
      continue;
    if (e.Repeat && e.HeldTicks < kRepeatHoldTicks && before + 1 != e.Serial)
      ++e.HeldTicks;
    before = e.Serial;
  }
}

bool CIPCommandEngine::OfChangeRun(const IPCommandInfo& entry) const {
  if (entry.Own)
    return false;
  const uint32_t at = EntryAddress(entry);
  return std::any_of(m_changeRuns.begin(), m_changeRuns.end(), [&](const ChangeRun& r) {
    return entry.Serial <= r.last && (at == r.from || at == r.to);
  });
}

void CIPCommandEngine::SettleChangeRuns() {
  std::erase_if(m_changeRuns, [&](const ChangeRun& r) {
    for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
      const IPCommandInfo& e = m_ring[static_cast<size_t>(i)];
      if (e.CommandCode == 0 || e.Own || e.Serial > r.last)
        continue;
      const uint32_t at = EntryAddress(e);
      if (at == r.from || at == r.to)
        return false;
    }
    return true;
  });
}

uint32_t CIPCommandEngine::Destination(uint32_t address) const {
  if (m_changesInDoubt.empty())
    return address;
  // A chain of changes (a unit moved again before the first was seen) joins all its addresses.
  std::vector<uint32_t> joined{address};
  for (bool grew = true; grew;) {
    grew = false;
    for (const AddressChange& c : m_changesInDoubt) {
      const bool hasFrom = std::find(joined.begin(), joined.end(), c.from) != joined.end();
      const bool hasTo = std::find(joined.begin(), joined.end(), c.to) != joined.end();
      if (hasFrom != hasTo) {
        joined.push_back(hasFrom ? c.to : c.from);
        grew = true;
      }
    }
  }
  return *std::min_element(joined.begin(), joined.end());
}

void CIPCommandEngine::AddDestinations(const IPCommandInfo& request, std::vector<uint32_t>& out) const {
  out.push_back(Destination(EntryAddress(request)));
  if (request.CommandCode == iptv::kSetIpAddress)
    out.push_back(Destination(AddressValue(request.Value1)));
}

void CIPCommandEngine::SettleAddressChanges() {
  if (m_changesInDoubt.empty())
    return;
  // What was queued after the change left is not its own, and does not keep it in doubt.
  std::erase_if(m_changesInDoubt, [&](const AddressChange& c) {
    auto own = [&](const IPCommandInfo& r, uint32_t address) {
      return r.Serial <= c.last && (address == c.from || address == c.to);
    };
    for (const InFlight& s : m_inFlight)
      if (own(s.request, s.address))
        return false;
    for (int i = m_ringTail; i != m_ringHead; i = (i + 1) % kRingEntries) {
      const IPCommandInfo& entry = m_ring[static_cast<size_t>(i)];
      if (entry.CommandCode != 0 && own(entry, EntryAddress(entry)))
        return false;
    }
    return true;
  });
}

int CIPCommandEngine::InFlightIndex(uint32_t address) const {
  const uint32_t to = Destination(address);
  for (size_t i = 0; i < m_inFlight.size(); ++i)
    if (Destination(m_inFlight[i].address) == to)
      return static_cast<int>(i);
  return -1;
}

int CIPCommandEngine::HeldReplyCount(uint32_t address) const {
  const uint32_t to = Destination(address);
  return static_cast<int>(std::count_if(m_heldReplies.begin(), m_heldReplies.end(), [&](const HeldReply& h) {
    return Destination(h.message.peerAddress) == to;
  }));
}

template <typename Record>
void CIPCommandEngine::PollRecord(Record& record, int index, int lostKind) {
  if (record.IdentityReads != 0 && record.MissCount > kLostScore) {
    DeclareLost(record, lostKind, index);
    record.IdentityReads = 0;
  }
  const QString address = FormatIPAddress(record.IPAddress);
  if (record.IdentityReads & 1) {
    QueueOwnRead(address, iptv::kGetMacAddress, QString());
    ++record.MissCount;
  }
  if (record.IdentityReads & 2) {
    QueueOwnRead(address, iptv::kGetGroupId, QString());
    ++record.MissCount;
  }
}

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

void CIPCommandEngine::ShowWaitDialog(int, int seconds) {
  WaitSeconds = seconds;
  if (WaitBusy)
    return;  // a dialog already runs: it now counts down from the new value
  WaitBusy = true;
  WaitDialog = true;
  m_host->AddTimer(kTimerWait, kWaitTickSeconds);
  m_host->RunWaitDialog(seconds);
  WaitBusy = false;
  WaitDialog = false;
}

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

void CIPCommandEngine::FollowRead(bool receiver, int index) { m_readFollowed[receiver ? 0 : 1] = index; }

void CIPCommandEngine::OnStopCommunications() {
  TxReadMask = 0;
  RxReadMask = 0;
  m_readFollowed[0] = m_readFollowed[1] = -1;
  std::vector<IPCommandInfo> unsent;
  int dropped = 0;
  {
    std::lock_guard lock(m_ringLock);
    unsent = QueuedSetChanges(m_ringTail, m_ringHead);
    dropped = (m_ringHead - m_ringTail + kRingEntries) % kRingEntries;
    m_ringTail = m_ringHead;
    m_queuedAt.clear();
    m_changeRuns.clear();
    m_lastAppended.CopyFrom(&LastSentRequest);  // what the next request follows
  }
  dropped += static_cast<int>(m_ownWaiting.size());
  m_ownWaiting.clear();
  m_ownWaitingKeys.clear();
  ReportUnsent(unsent, QStringLiteral("communications were stopped"));
  // The press always gets an answer, also when nothing was waiting.
  if (m_host)
    m_host->AddStatusLine(m_host->FormatTimeStamp() +
                          (dropped > 0 ? QStringLiteral("Communications stopped: %1 queued request(s) dropped.\r\n").arg(dropped)
                                       : QStringLiteral("Communications stopped: no request was queued.\r\n")));
  for (auto& t : Transmitters)
    t.IdentityReads = 0;
  for (auto& r : Receivers)
    r.IdentityReads = 0;
}

void CIPCommandEngine::SendIPCommand(IPCommandInfo request) {
  // Stamped when written: the line of a request whose connects take a while is written after
  // lines of other units, and the log's stamps stay in order.
  QString line = "T >> (" + request.Address + ") ";
  QString name;
  int length = 0;
  {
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
  if (request.CommandCode == iptv::kSetIpAddress) {
    const uint32_t from = AddressValue(request.Address), to = AddressValue(request.Value1);
    m_askedAddress[from] = to;
    std::lock_guard lock(m_ringLock);
    if (to != from)
      m_changesInDoubt.push_back({from, to, m_appended});
    m_changeRuns.push_back({from, to, m_appended});
  }
  if (request.CommandCode == iptv::kSetGroupId) {
    const int group = iptv::DecimalValue(request.Value1) & 0xFFFF;
    if (request.Target == QLatin1String("TX")) {
      for (int i = 0; i < TransmitterCount; ++i) {
        IPTransmitterInfo& t = Transmitters[static_cast<size_t>(i)];
        if (IsSameIPAddress(t.IPAddress, request.Address)) {
          t.GroupID = t.PendingGroupID = group;
          if (i == SelectedTx)
            m_host->ShowTransmitterProperties(i);
          break;
        }
      }
    } else {
      for (int i = 0; i < ReceiverCount; ++i) {
        IPReceiverInfo& r = Receivers[static_cast<size_t>(i)];
        if (IsSameIPAddress(r.IPAddress, request.Address)) {
          r.GroupID = r.PendingGroupID = group;
          if (i == SelectedRx)
            m_host->ShowReceiverProperties(i);
          break;
        }
      }
    }
  }
  if (request.CommandCode == iptv::kSendUpgradeFirmware || request.CommandCode == iptv::kGetUpgradeState) {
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
  if (send.request.CommandCode == iptv::kSetIpAddress)
    m_sockets->AlsoAwaitFrom(AddressValue(send.request.Value1));
  send.send = m_sockets->BeginRequestSend(send.request.Address, iptv::kCommandPort, m_requestBuffer.data(),
                                          static_cast<size_t>(length),
                                          send.request.CommandCode != iptv::kRebootDevice);
  m_inFlight.push_back(std::move(send));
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
  if (send.ended)
    return true;
  IIPCommandSockets::RequestOutcome outcome;
  if (!m_sockets->TakeRequestOutcome(send.send, outcome))
    return false;
  send.ended = true;
  send.reached = outcome.first;
  if (send.reached || send.request.CommandCode == iptv::kRebootDevice)
    return true;
  send.line += " (R)";
  // The ring goes on whatever the second send gave; a set request is followed by it.
  send.reached = outcome.second;
  const QString address = send.request.Address;  // what is penalised may cancel and refresh
  auto penalise = [&](auto& record, int kind, int i) {
    record.MissCount += kSendFailurePenalty;
    if (record.MissCount > kLostScore)
      DeclareLost(record, kind, i);
  };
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

bool CIPCommandEngine::WriteEndedRequests() {
  // Taken out before what follows it runs: a reboot's wait runs the window's events, which may
  // end and write others meanwhile.
  bool waited = false;
  while (!m_inFlight.empty() && m_inFlight.front().ended) {
    const InFlight send = std::move(m_inFlight.front());
    m_inFlight.erase(m_inFlight.begin());
    m_host->AddStatusLine(m_host->FormatTimeStamp() + send.line + "\r\n");
    if (IsFollowedSet(send.request.CommandCode))
      AwaitSetChange(send.request, send.reached);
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

// ---------------------------------------------------------------- replies

void CIPCommandEngine::ReportDrops() {
  // Datagrams that found the ring full are gone; the count is told at most once per
  // kDropLogTicks, so that a flood does not write a line per pass.
  const uint64_t dropped = m_sockets->Ring().Dropped();
  if (dropped <= m_reportedDrops || (m_dropLogged && m_tick - m_dropLogTick < kDropLogTicks))
    return;
  m_host->AddStatusLine(m_host->FormatTimeStamp() +
                        QString::asprintf("R << %llu replies lost: the receive ring was full.\r\n",
                                          static_cast<unsigned long long>(dropped - m_reportedDrops)));
  m_reportedDrops = dropped;
  m_dropLogged = true;
  m_dropLogTick = m_tick;
}

int CIPCommandEngine::OnIPCommandData() {
  CSlotRing& ring = m_sockets->Ring();
  // What is stored from now on brings a new 6303.
  ring.OnMessageTaken();
  // A request whose attempts have ended is logged before any reply to it.
  FinishRequestSends();
  ReportDrops();
  // ReplySlots takes what it has room for; the rest waits in the ring, where a stream's
  // worker waits for room and datagrams that find it full are dropped and counted.
  // Until the deadline, what the worker stored meanwhile is taken in the same pass: a window
  // that is quicker than the stream would otherwise cost a posted message (and the worker a
  // wake-up of this thread) for every few replies.
  const qxms::TurnStop deadline = m_drainDeadline(m_drainBudget);
  const size_t minimum = deadline.hasExpired() ? kSpentDrainMinimum : kDrainMinimum;
  bool ringLeft = false;
  bool parsed = true;
  do {
    const size_t room = static_cast<size_t>(kReplySlotCount) - std::min(ReplySlots.size(), size_t{kReplySlotCount});
    const size_t taken = ring.Take(ReplySlots, room);
    ringLeft = taken == room && !ring.IsEmpty();
    parsed = ReplySlots.empty() || ParseIPCommandReplies(deadline, minimum);
  } while (parsed && !ring.IsEmpty() && !deadline.hasExpired());
  ringLeft = ringLeft || !ring.IsEmpty();
  // Work left for a later pass: post once more, unless a worker's 6303 is already on its way.
  if ((!parsed || ringLeft) && ring.ShouldPost())
    m_sockets->PostReplyData();
  return 1;
}

int CIPCommandEngine::OnIPCommandError() {
  if (m_sockets->IsAnyLoopRunning())
    m_sockets->Close();
  return 1;
}

bool CIPCommandEngine::ParseIPCommandReplies(const qxms::TurnStop& deadline, size_t minimum) {
  // Taken out first: a nested loop further down may deliver another 6303 meanwhile.
  std::vector<ReceivedMessage> filled;
  filled.swap(ReplySlots);
  ParseScratch scratch;
  size_t done = 0;
  for (; done < filled.size(); ++done) {
    // The clock is read every few replies: a reply costs far less than reading it.
    if (done >= minimum && (done - minimum) % kBudgetCheckEvery == 0 && deadline.hasExpired())
      break;
    // A unit may answer before its request's sender has said that the send is done, or while
    // its request's line waits for the lines of requests that left before it: the request's
    // line comes first. Only that unit's reply waits; the others' go on.
    if (!m_inFlight.empty() && InFlightIndex(filled[done].peerAddress) >= 0) {
      FinishRequestSends();
      if (InFlightIndex(filled[done].peerAddress) >= 0) {
        HoldReply(filled[done], scratch);
        continue;
      }
    }
    ParseReply(filled[done], scratch);
  }
  if (done < filled.size()) {
    // The rest keeps its place ahead of anything a nested pass left.
    filled.erase(filled.begin(), filled.begin() + static_cast<long>(done));
    filled.insert(filled.end(), ReplySlots.begin(), ReplySlots.end());
    ReplySlots.swap(filled);
  } else if (ReplySlots.empty()) {
    // The slots keep their room for the next take.
    filled.clear();
    ReplySlots.swap(filled);
  }
  return ReplySlots.empty();
}

void CIPCommandEngine::HoldReply(const ReceivedMessage& message, ParseScratch& scratch) {
  // The two addresses of an address change in doubt are one unit: a reply from the new address
  // waits for the change's line too.
  const uint32_t to = Destination(message.peerAddress);
  uint64_t after = 0;
  for (const InFlight& s : m_inFlight)
    if (Destination(s.address) == to)
      after = s.number;
  m_heldReplies.push_back({message, after});
  // Each of its requests waits for one reply. A unit that sent more (the late answer to a
  // request already logged, or a host that sends what nobody asked for) has its oldest held
  // reply parsed now: what one host can hold stays bounded, and its replies keep their order.
  ParseHeldExcess(message.peerAddress, scratch);
}

void CIPCommandEngine::ParseHeldExcess(uint32_t address, ParseScratch& scratch) {
  const uint32_t to = Destination(address);
  const auto requests = static_cast<size_t>(
      std::count_if(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& s) { return Destination(s.address) == to; }));
  for (;;) {
    size_t held = 0;
    auto oldest = m_heldReplies.end();
    for (auto it = m_heldReplies.begin(); it != m_heldReplies.end(); ++it)
      if (Destination(it->message.peerAddress) == to && held++ == 0)
        oldest = it;
    if (held <= requests)
      return;
    const ReceivedMessage now = oldest->message;
    m_heldReplies.erase(oldest);
    ParseReply(now, scratch);
  }
}

void CIPCommandEngine::ParseHeldReplies(uint64_t after) {
  // Taken out first: parsing may write further lines, which release their own.
  std::vector<ReceivedMessage> due;
  for (auto it = m_heldReplies.begin(); it != m_heldReplies.end();) {
    if (it->after != after) {
      ++it;
      continue;
    }
    due.push_back(it->message);
    it = m_heldReplies.erase(it);
  }
  ParseScratch scratch;
  for (const ReceivedMessage& m : due)
    ParseReply(m, scratch);
}

void CIPCommandEngine::ParseReply(const ReceivedMessage& slot, ParseScratch& scratch) {
  iptv::Reply& reply = scratch.reply;
  reply.command = 0;
  reply.sender = 0;
  reply.port = 0;
  reply.payload.clear();
  const iptv::Validation v = iptv::ValidateReply(slot, m_requestBuffer.data(), reply);
  if (v == iptv::Validation::Ignore)
    return;
  if (v == iptv::Validation::Forged) {
    LogIgnored(slot.peerAddress, [&] { return "the packet names " + iptv::FormatAddress(reply.sender) + "."; });
    return;
  }
  // A scan reply answers a scan request: outside a scan nobody asked for it, and it would
  // register a unit, queue its reads and rebuild the trees.
  if (v == iptv::Validation::Valid && reply.command == iptv::kScanReply && !ScanRunning) {
    LogIgnored(slot.peerAddress, [] { return QStringLiteral("a scan reply while no scan runs."); });
    return;
  }
  // Past the checks above the packet's sender is the socket's. A unit heard at the address it
  // was asked to take has taken it.
  if (v == iptv::Validation::Valid && !m_changesInDoubt.empty())
    std::erase_if(m_changesInDoubt, [&](const AddressChange& c) { return c.to == reply.sender; });
  const SenderMatches& matches = scratch.matches;
  FindSender(reply.sender, scratch.matches);
  if (v == iptv::Validation::Valid && matches.Known() && reply.command != iptv::kScanReply) {
    // A unit that answered what it was asked: its own reads go before those of hosts that
    // answer none (a scan reply answers nothing it was asked alone).
    std::lock_guard lock(m_ringLock);
    const uint32_t d = Destination(reply.sender);
    m_ownUnanswered.erase(d);
    if (m_ringHead != m_ringTail)
      m_ownHeard.insert(d);
  }
  if (v == iptv::Validation::ProtocolError) {
    auto line = [&] { return ReplyLine(reply.sender, QStringLiteral("Protocol Error.")); };
    if (matches.Known())
      m_host->AddStatusLine(line() + "\r\n");
    else
      LogLimited(m_unchanged, slot.peerAddress, line);
    return;
  }
  // Judged before the reply is applied: applying it may end the wait it answers. A reply
  // that changes nothing is not applied at all; its text is made only when its line is due.
  auto line = [&](const QString& text) {
    return ReplyLine(reply.sender, text.isNull() ? QStringLiteral("Protocol Error.") : text);
  };
  if (reply.command % 2 == 0 && IsFollowedSet(reply.command - 1))
    SettleSetChange(slot.peerAddress, reply.command);
  if (ChangesNothing(reply, matches)) {
    LogLimited(m_unchanged, slot.peerAddress, [&] {
      QString text;
      ApplyReply(reply, matches, text);
      return line(text);
    });
    return;
  }
  // A unit the tables cannot take is named in a line of its own; the reply's line is limited
  // as any that changes nothing.
  if (reply.command == iptv::kScanReply && FateOfScanReply(reply, matches) == ScanFate::KeptOut) {
    LogLimited(m_unchanged, slot.peerAddress, [&] {
      QString text;
      ApplyReply(reply, matches, text);
      return line(text);
    });
    NameKeptOut(reply);
    return;
  }
  QString text;
  ApplyReply(reply, matches, text);
  QString written = line(text);
  written += QLatin1String("\r\n");
  m_host->AddStatusLine(written);
}

QString CIPCommandEngine::ReplyLine(uint32_t sender, const QString& text) const {
  char prefix[8 + iptv::kAddressTextBytes] = "R << (";
  size_t n = 6 + iptv::WriteAddress(prefix + 6, sender);
  prefix[n++] = ')';
  prefix[n++] = ' ';
  QString line = m_host->FormatTimeStamp();
  // Room for the line end the caller adds.
  line.reserve(line.size() + static_cast<qsizetype>(n) + text.size() + 2);
  line += QLatin1String(prefix, static_cast<qsizetype>(n));
  line += text;
  return line;
}

bool CIPCommandEngine::AddressCache::Matches(const QString& current, uint32_t address) {
  // The same buffer and size is the same text: the copy held here keeps the buffer alive, and
  // any change to the slot's text detaches it from this copy.
  if (current.constData() != text.constData() || current.size() != text.size()) {
    text = current;
    numbers = IPAddressNumbers(current);
  }
  for (int i = 0; i < 4; ++i)
    if (numbers[static_cast<size_t>(i)] != static_cast<int>((address >> (24 - 8 * i)) & 0xFF))
      return false;
  return true;
}

void CIPCommandEngine::FindSender(uint32_t address, SenderMatches& m) const {
  m.receivers.clear();
  m.transmitters.clear();
  auto find = [address](const auto& table, int count, std::vector<AddressCache>& cache, std::vector<int>& out) {
    if (cache.size() < static_cast<size_t>(count))
      cache.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      if (cache[static_cast<size_t>(i)].Matches(table[static_cast<size_t>(i)].IPAddress, address))
        out.push_back(i);
  };
  find(Receivers, ReceiverCount, m_receiverAddresses, m.receivers);
  find(Transmitters, TransmitterCount, m_transmitterAddresses, m.transmitters);
}

bool CIPCommandEngine::ChangesNothing(const iptv::Reply& reply, const SenderMatches& matches) const {
  const int command = reply.command;
  if (command == iptv::kScanReply)  // a unit registered already
    return FateOfScanReply(reply, matches) == ScanFate::Known;
  if (command == 38 || command == 40)
    return !ReplyWait;  // an upgrade answer after its time-out
  return !iptv::IsKnownReplyCode(command) || !matches.Known();
}

// Applies one valid reply and gives its log text; a null text means its payload was too
// short for its code (nothing was applied).
void CIPCommandEngine::ApplyReply(const iptv::Reply& reply, const SenderMatches& matches, QString& logText) {
  const std::vector<int>& rxMatches = matches.receivers;
  const std::vector<int>& txMatches = matches.transmitters;
  const int command = reply.command;
  // Reply 272 exists only in the transmitter table; every other value reply goes to the
  // matching receivers, else to the matching transmitters.
  const bool toReceivers = !rxMatches.empty() && command != 272;
  const iptv::Form form = !rxMatches.empty()   ? iptv::Form::Receiver
                          : !txMatches.empty() ? iptv::Form::Transmitter
                                               : iptv::Form::None;
  const iptv::Form applied = toReceivers ? iptv::Form::Receiver
                             : !txMatches.empty() ? iptv::Form::Transmitter
                                                  : iptv::Form::None;
  // The check and the reads below use the same shape.
  if (!iptv::PayloadFits(reply, form) || !iptv::PayloadFits(reply, applied)) {
    logText = QString();
    return;
  }
  logText = iptv::ReplyLogText(reply, form);
  if (logText.isNull())
    logText = QStringLiteral("");

  if (command == 38 || command == 40) {
    // A reply after its time-out belongs to a try the worker has already given up.
    if (!ReplyWait)
      return;
    m_host->KillTimerByKind(kTimerReplyTimeout);
    ReplyWait = false;
    const int p0 = reply.payload[0];
    UpgradeStatus = command == 38 ? p0 : (p0 == 0 || p0 == 2) ? 2 : p0 == 1 ? 1 : p0;
    UpgradeAck = 0;
    return;
  }
  if (command == iptv::kScanReply) {
    RegisterScanReply(reply, matches, logText);
    return;
  }
  // The unit took the group its record was given when the change was sent.
  if (command == iptv::kSetGroupId + 1 && applied != iptv::Form::None && !reply.payload.empty() &&
      reply.payload[0] == 0) {
    const std::vector<int>& records = toReceivers ? rxMatches : txMatches;
    for (int i : records)
      (toReceivers ? Receivers[static_cast<size_t>(i)].GroupRead : Transmitters[static_cast<size_t>(i)].GroupRead) =
          true;
    m_host->TakeReportedGroups(toReceivers, records);
    return;
  }
  if (!IsValueReply(command) || applied == iptv::Form::None)
    return;  // set replies, errors, unknown codes and unknown senders change no record
  const iptv::ReplyShape shape = iptv::ShapeOf(command, applied);
  if (shape.status && reply.payload[0] != 0)
    return;  // a failure changes nothing

  // A unit's own report of its address moves its record only to the address this program
  // asked it to take; any other address is logged and ignored.
  QString movedTo;
  if (command == 26) {
    const uint32_t reported = AddressValue(iptv::FormatAddress(reply.payload.data() + 1));
    const auto asked = m_askedAddress.find(reply.sender);
    if (reported != reply.sender) {
      if (asked != m_askedAddress.end() && asked->second == reported) {
        movedTo = iptv::FormatAddress(reported);
        m_askedAddress.erase(asked);
      } else {
        logText += "\r\n" + QString(12, ' ') + "Address not taken: this program did not ask for it.";
      }
    }
  }
  auto applyTo = [&](auto& table, const std::vector<int>& matches, int selected, int& readMask, int holdMask,
                     auto apply, auto show, int& followed, const char* kind) {
    for (int i : matches) {
      auto& record = table[static_cast<size_t>(i)];
      Effect e;
      if (!apply(record, reply, e))
        return;
      if (command == 26) {
        if (!movedTo.isEmpty())
          record.IPAddress = movedTo;
        record.PendingIPAddress = record.IPAddress;
      }
      if (i == selected && e.refresh) {
        readMask &= ~e.bit;
        if (!(e.holdable && (holdMask & e.bit)))
          show(i);
        if (readMask == 0 && followed == i) {
          followed = -1;
          m_host->AddStatusLine(m_host->FormatTimeStamp() +
                                QStringLiteral("Read of %1 \"%2\" (%3) done.\r\n")
                                    .arg(QLatin1String(kind), record.Name, FormatIPAddress(record.IPAddress)));
        }
      }
    }
  };
  if (toReceivers)
    applyTo(Receivers, rxMatches, SelectedRx, RxReadMask, RxHoldMask, ApplyReceiver,
            [&](int i) { m_host->ShowReceiverProperties(i); }, m_readFollowed[0], "receiver");
  else
    applyTo(Transmitters, txMatches, SelectedTx, TxReadMask, TxHoldMask, ApplyTransmitter,
            [&](int i) { m_host->ShowTransmitterProperties(i); }, m_readFollowed[1], "transmitter");
  if (command == iptv::kGetGroupId + 1)  // a group read
    m_host->TakeReportedGroups(toReceivers, toReceivers ? rxMatches : txMatches);
}

CIPCommandEngine::ScanFate CIPCommandEngine::FateOfScanReply(const iptv::Reply& reply,
                                                             const SenderMatches& matches) const {
  const auto& P = reply.payload;
  if (P.size() < 41)
    return ScanFate::Register;  // too short: its line says so, nothing is registered
  const QString name = iptv::TextField(P.data(), 32);
  const bool receiver = P[40] == 0;
  // The records at the sender's address are the matches: the unit is known by its name there.
  const std::vector<int>& here = receiver ? matches.receivers : matches.transmitters;
  for (int i : here)
    if (IsSameString(receiver ? Receivers[static_cast<size_t>(i)].Name : Transmitters[static_cast<size_t>(i)].Name,
                     name))
      return ScanFate::Known;
  const int count = receiver ? ReceiverCount : TransmitterCount;
  if (count >= kTableSize)
    return ScanFate::KeptOut;
  // Units sharing an address are registered each, up to the table's share for them.
  if (matches.Known() && m_sharedRecords[receiver ? 0 : 1] >= kSharedAddressRecords)
    return ScanFate::KeptOut;
  return ScanFate::Register;
}

void CIPCommandEngine::NameKeptOut(const iptv::Reply& reply) {
  const auto& P = reply.payload;
  const QString name = iptv::TextField(P.data(), 32);
  const bool receiver = P[40] == 0;
  if (m_keptOut.count({reply.sender, name}) > 0)
    return;  // named in this scan already, or waiting to be
  const QString kind = QLatin1String(receiver ? "receiver" : "transmitter");
  const QString why = (receiver ? ReceiverCount : TransmitterCount) >= kTableSize
                          ? QStringLiteral("the %1 table is full").arg(kind)
                          : QStringLiteral("%1 records of the %2 table hold units at shared addresses already")
                                .arg(kSharedAddressRecords)
                                .arg(kind);
  auto line = [&] {
    return QStringLiteral("Not registered: %1 \"%2\" at %3: %4.\r\n")
        .arg(kind, name, iptv::FormatAddress(reply.sender), why);
  };
  const auto at = m_keptOutAt.find(reply.sender);
  if (at == m_keptOutAt.end()) {
    // The first unit kept out at its address is named at once while the scan's bound lasts.
    if (m_keptOutNamed >= kKeptOutNamed || m_keptOut.size() >= kKeptOutKnown)
      return CountKeptOut(false);
    m_keptOut.insert({reply.sender, name});
    m_keptOutAt.emplace(reply.sender, 1);
    ++m_keptOutNamed;
    m_host->AddLastingStatusLine(m_host->FormatTimeStamp() + line());
    return;
  }
  // Another at an address named already waits for the scan's end, in its round; more than
  // can be named give way to lower rounds.
  const int round = ++at->second;
  const size_t room = static_cast<size_t>(std::max(0, kKeptOutNamed - m_keptOutNamed));
  if (m_keptOut.size() >= kKeptOutKnown)
    return CountKeptOut(false);
  if (m_keptOutLater.size() >= room) {
    if (m_keptOutLater.empty() || std::prev(m_keptOutLater.end())->first.first <= round)
      return CountKeptOut(false);
    m_keptOutLater.erase(std::prev(m_keptOutLater.end()));
    CountKeptOut(false);
  }
  m_keptOut.insert({reply.sender, name});
  m_keptOutLater.emplace(std::make_pair(round, m_keptOutArrivals++), line());
}

void CIPCommandEngine::CountKeptOut(bool atEnd) {
  if (!atEnd)
    ++m_keptOutUnnamed;
  if (m_keptOutUnnamed == 0)
    return;
  // Past the bound the units are counted, in a line at most once an interval.
  if (!atEnd && m_keptOutCountTick != 0 && m_tick - m_keptOutCountTick < kIgnoredLogTicks)
    return;
  m_keptOutCountTick = m_tick == 0 ? 1 : m_tick;
  m_host->AddLastingStatusLine(m_host->FormatTimeStamp() +
                               QStringLiteral("Not registered: %1 more unit(s) this scan, not named (%2 were).\r\n")
                                   .arg(m_keptOutUnnamed)
                                   .arg(m_keptOutNamed));
  m_keptOutUnnamed = 0;
}

void CIPCommandEngine::NameKeptOutAtScanEnd() {
  QString lines;
  const QString stamp = m_host->FormatTimeStamp();
  for (const auto& [order, line] : m_keptOutLater) {
    if (m_keptOutNamed >= kKeptOutNamed) {
      ++m_keptOutUnnamed;
      continue;
    }
    ++m_keptOutNamed;
    lines += stamp + line;
  }
  m_keptOutLater.clear();
  if (!lines.isEmpty())
    m_host->AddLastingStatusLine(lines);
  CountKeptOut(true);
}

void CIPCommandEngine::ForgetKeptOut() {
  m_keptOut.clear();
  m_keptOutAt.clear();
  m_keptOutLater.clear();
  m_keptOutArrivals = 0;
  m_keptOutNamed = 0;
  m_keptOutUnnamed = 0;
}

void CIPCommandEngine::RegisterScanReply(const iptv::Reply& reply, const SenderMatches& matches, QString& logText) {
  const auto& P = reply.payload;
  const QString name = iptv::TextField(P.data(), 32);
  // The unit is reached where the socket says it answered from; the address in the payload
  // is only its claim.
  const QString address = iptv::FormatAddress(reply.sender);
  if (AddressValue(iptv::FormatAddress(P.data() + 32)) != reply.sender)
    logText += "\r\n" + QString(12, ' ') + "Registered under the address it answered from.";
  const int port = Big16(P, 36);
  const bool receiver = P[40] == 0;
  const ScanFate fate = FateOfScanReply(reply, matches);
  if (fate == ScanFate::Known)
    return;
  if (fate == ScanFate::KeptOut) {
    if ((receiver ? ReceiverCount : TransmitterCount) >= kTableSize)
      logText += QString::fromLatin1(receiver ? "\r\nError: RX Devices number reach maximum."
                                              : "\r\nError: TX Devices number reach maximum.");
    return;
  }
  if (matches.Known())
    ++m_sharedRecords[receiver ? 0 : 1];
  auto registerIn = [&](auto& table, int& count) -> int {
    auto& rec = table[static_cast<size_t>(count)];
    rec.Reset();
    rec.Name = rec.PendingName = name;
    rec.IPAddress = rec.PendingIPAddress = address;
    rec.Port = port;
    return count++;
  };
  const int index = receiver ? registerIn(Receivers, ReceiverCount) : registerIn(Transmitters, TransmitterCount);
  if (!ScanStarted)
    m_host->RefreshAllSwitchers();
  m_host->RefreshDevicesTree();
  const QString canonical = FormatIPAddress(address);
  auto identity = [&](auto& rec) {
    rec.IdentityReads = 3;
    QueueOwnRead(canonical, iptv::kGetMacAddress, QString());
    QueueOwnRead(canonical, iptv::kGetGroupId, QString());
    rec.MissCount -= 2;
  };
  if (receiver)
    identity(Receivers[static_cast<size_t>(index)]);
  else
    identity(Transmitters[static_cast<size_t>(index)]);
}

// ---------------------------------------------------------------- tables and lookups

void CIPCommandEngine::ClearTables() {
  TransmitterCount = 0;
  ReceiverCount = 0;
  m_sharedRecords[0] = m_sharedRecords[1] = 0;
  m_askedAddress.clear();
}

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

int CIPCommandEngine::FindTransmitterIndex(const CSDevice* device) const {
  for (int i = 0; i < m_host->EncoderCount(); ++i)
    if (m_host->EncoderAt(i) == device)
      return i;
  return -1;
}

int CIPCommandEngine::FindReceiverIndex(const CSDevice* device) const {
  for (int i = 0; i < m_host->DecoderCount(); ++i)
    if (m_host->DecoderAt(i) == device)
      return i;
  return -1;
}
