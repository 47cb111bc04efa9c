// The command engine's replies: taking them from the receive ring, holding a unit's reply until
// its request's line is written, and applying each valid reply to the records.
#include "network/ipcommandengine.h"
#include "network/ipcommandlinelimit.h"

#include "core/texthelpers.h"
#include "core/unitvalue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace {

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
    // Each value read is the unit's; what the user set and the unit lacks stays theirs.
    TakeUnitValue(rec.PendingGroupID, rec.GroupID, Big16(P, 1));
    rec.GroupRead = true;
    rec.IdentityReads &= ~2;
    e = {CIPCommandEngine::kReadGroupId, true, true};
    return true;
  case 22:
    TakeUnitValue(rec.PendingDHCPMode, rec.DHCPMode, static_cast<int>(P[1]));
    e = {CIPCommandEngine::kReadDhcp, true, true};
    return true;
  case 24:
    rec.UARTBaudrate = static_cast<int>((static_cast<uint32_t>(P[1]) << 24) | (P[2] << 16) | (P[3] << 8) | P[4]);
    e = {CIPCommandEngine::kReadBaud, false, true};
    return true;
  case 26:
    // The record's key (IPAddress) is the engine's to choose: see ApplyReply.
    rec.ReportedAddress = iptv::FormatAddress(P.data() + 1);
    TakeUnitText(rec.PendingNetmask, rec.Netmask, iptv::FormatAddress(P.data() + 5), IsSameIPAddress);
    TakeUnitText(rec.PendingGateway, rec.Gateway, iptv::FormatAddress(P.data() + 9), IsSameIPAddress);
    rec.Port = r.port;
    e = {CIPCommandEngine::kReadIpSettings, true, true};
    return true;
  case 28: {
    const QString mac = Mac(P);
    if (rec.BindingState == 3)
      rec.BindingState = IsSameString(mac, rec.MACAddress) ? 1 : 2;
    TakeUnitText(rec.PendingMACAddress, rec.MACAddress, mac, IsSameMACAddress);
    rec.IdentityReads &= ~1;
    e = {CIPCommandEngine::kReadMac, true, true};
    return true;
  }
  case 32:
    TakeUnitText(rec.PendingName, rec.Name, iptv::TextField(P.data(), P.size()));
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

void CIPCommandEngine::ReportDrops() {
  // Datagrams that found the ring full are gone; the count is told at most once per
  // kDropLogTicks, so that a flood does not write a line per pass.
  const uint64_t dropped = m_sockets->Ring().Dropped();
  const uint64_t shareDropped = m_sockets->InsideRing().Dropped();
  if ((dropped <= m_reportedDrops && shareDropped <= m_reportedShareDrops) ||
      (m_dropLogged && m_tick - m_dropLogTick < kDropLogTicks))
    return;
  if (dropped > m_reportedDrops)
    m_host->AddStatusLine(m_host->FormatTimeStamp() +
                          QString::asprintf("R << %llu replies lost: the receive ring was full.\r\n",
                                            static_cast<unsigned long long>(dropped - m_reportedDrops)));
  if (shareDropped > m_reportedShareDrops)
    m_host->AddStatusLine(m_host->FormatTimeStamp() +
                          QString::asprintf("R << %llu replies lost: their senders in the scanned network had their "
                                            "share of the receive ring waiting.\r\n",
                                            static_cast<unsigned long long>(shareDropped - m_reportedShareDrops)));
  m_reportedDrops = dropped;
  m_reportedShareDrops = shareDropped;
  m_dropLogged = true;
  m_dropLogTick = m_tick;
}

int CIPCommandEngine::OnIPCommandData() {
  CSlotRing& inside = m_sockets->InsideRing();
  CSlotRing& ring = m_sockets->Ring();
  // What is stored from now on brings a new 6303.
  inside.OnMessageTaken();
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
  // The scanned network's units come first: the rest takes the room they leave.
  auto empty = [&] { return inside.IsEmpty() && ring.IsEmpty(); };
  do {
    const size_t room = static_cast<size_t>(kReplySlotCount) - std::min(ReplySlots.size(), size_t{kReplySlotCount});
    const size_t fromInside = inside.Take(ReplySlots, room);
    const size_t taken = fromInside + ring.Take(ReplySlots, room - fromInside);
    ringLeft = taken == room && !empty();
    parsed = ReplySlots.empty() || ParseIPCommandReplies(deadline, minimum);
  } while (parsed && !empty() && !deadline.hasExpired());
  ringLeft = ringLeft || !empty();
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
  m_indexChecked = false;  // the tables may have been written since the last pass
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
      m_indexChecked = false;  // a reboot's wait may have run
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
  const uint32_t to = m_scheduler.Destination(message.peerAddress);
  uint64_t after = 0;
  for (const InFlight& s : m_inFlight)
    if (m_scheduler.Destination(s.address) == to)
      after = s.number;
  m_heldReplies.push_back({message, after});
  // Each of its requests waits for one reply. A unit that sent more (the late answer to a
  // request already logged, or a host that sends what nobody asked for) has its oldest held
  // reply parsed now: what one host can hold stays bounded, and its replies keep their order.
  // Datagrams are counted apart: one that names the unit's address cannot push the unit's
  // answer out of its wait for the request's line.
  ParseHeldExcess(message.peerAddress, scratch);
}

void CIPCommandEngine::ParseHeldExcess(uint32_t address, ParseScratch& scratch) {
  const uint32_t to = m_scheduler.Destination(address);
  const auto requests = static_cast<size_t>(
      std::count_if(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& s) { return m_scheduler.Destination(s.address) == to; }));
  for (const Via via : {Via::Datagram, Via::Connection}) {
    for (;;) {
      size_t held = 0;
      auto oldest = m_heldReplies.end();
      for (auto it = m_heldReplies.begin(); it != m_heldReplies.end(); ++it)
        if (it->message.via == via && m_scheduler.Destination(it->message.peerAddress) == to && held++ == 0)
          oldest = it;
      if (held <= requests)
        break;
      const ReceivedMessage now = oldest->message;
      m_heldReplies.erase(oldest);
      ParseReply(now, scratch);
    }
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
  m_indexChecked = false;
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
  const SenderMatches& matches = scratch.matches;
  FindSender(reply.sender, scratch.matches);
  // A unit heard at the address it was asked to take has taken it; one that answered what it was
  // asked has its own reads go before those of hosts that answer none (a scan reply answers
  // nothing it was asked alone).
  // A datagram is anyone's word: the units answer their requests on a connection, and only the
  // scan's replies come as datagrams (they answer the scan's broadcast).
  const bool datagram = slot.via == Via::Datagram && reply.command != iptv::kScanReply;
  if (v == iptv::Validation::Valid && !datagram)
    m_scheduler.Heard(reply.sender, matches.Known() && reply.command != iptv::kScanReply);
  // A reply to a request the user made is the user's answer: its line is always written. The
  // protocol carries no sequence: the answer is the reply of the request's code (one per
  // request) that comes on a connection from the unit, as the request's reply port asks; a
  // datagram naming the unit's address is only a claim, and shares the unit's own lines.
  const bool asked = reply.command != iptv::kScanReply && slot.via == Via::Connection &&
                     TakeAskedReply(slot.peerAddress, reply.command, v == iptv::Validation::ProtocolError);
  if (v == iptv::Validation::ProtocolError) {
    auto line = [&] { return ReplyLine(reply.sender, QStringLiteral("Protocol Error.")); };
    LogLimited(asked ? LineSource::Asked : matches.Known() ? LineSource::Unit : LineSource::Unasked, slot.peerAddress,
               line);
    return;
  }
  // Judged before the reply is applied: applying it may end the wait it answers. A reply
  // that changes nothing is not applied at all; its text is made only when its line is due.
  auto line = [&](const QString& text) {
    return ReplyLine(reply.sender, text.isNull() ? QStringLiteral("Protocol Error.") : text);
  };
  // Any other datagram settles no set, answers no wait and changes no record: its line says so.
  if (datagram) {
    LogLimited(matches.Known() ? LineSource::Unit : LineSource::Unasked, slot.peerAddress,
               [&] { return line(DatagramText(reply, matches)); });
    return;
  }
  if (reply.command % 2 == 0 && IsFollowedSet(reply.command - 1))
    SettleSetChange(slot.peerAddress, reply);
  else if (IsValueReply(reply.command) && matches.Known())
    SettleReadBack(slot.peerAddress, reply);
  // The unit's name on its own connection, at an address the scan heard several names from.
  QString checked;
  const bool check = reply.command == iptv::kGetDeviceName + 1 && !reply.payload.empty() &&
                     m_unitChecks.count(reply.sender) > 0;
  if (check)
    TakeUnitName(reply, scratch.matches, checked);
  auto withChecked = [&](const QString& text) { return text.isNull() ? text : text + checked; };
  if (ChangesNothing(reply, matches)) {
    // A registered unit's answer to the scan's next broadcast was asked by the scan (no scan
    // reply gets here outside one): its line is the scan's, not held back as an unasked one.
    const LineSource source = asked                                ? LineSource::Asked
                              : reply.command == iptv::kScanReply ? LineSource::Scan
                              : check                             ? LineSource::Unit
                                                                  : LineSource::Unasked;
    LogLimited(source, slot.peerAddress, [&] {
      QString text;
      ApplyReply(reply, matches, text);
      return line(withChecked(text));
    });
    return;
  }
  // A unit the tables cannot take is named in a line of its own, or counted when it answered
  // from outside the scanned network; the reply's line is limited as any that changes nothing.
  KeptOutWhy why = KeptOutWhy::TableFull;
  const ScanFate fate = reply.command == iptv::kScanReply ? FateOfScanReply(reply, matches, &why) : ScanFate::Register;
  if (reply.command == iptv::kScanReply && (matches.Known() || fate == ScanFate::KeptOut)) {
    // Another name at an address, or no room: the unit there is asked who it is, and its own
    // name takes the place of one it did not give.
    CheckUnit(reply.sender);
    QString placed;
    if (fate == ScanFate::KeptOut && TakeKeptOutAtCheck(reply, matches, placed)) {
      QString text;
      ApplyReply(reply, matches, text);  // the reply's text; the unit's record is in place already
      LogLimited(LineSource::Scan, slot.peerAddress, [&] { return line(text.isNull() ? text : text + placed); });
      return;
    }
  }
  if (fate == ScanFate::KeptOut || fate == ScanFate::Outside || fate == ScanFate::Hold) {
    LogLimited(LineSource::Unasked, slot.peerAddress, [&] {
      QString text;
      ApplyReply(reply, matches, text);
      return line(text);
    });
    if (fate == ScanFate::KeptOut)
      NameKeptOut(reply, why);
    else if (fate == ScanFate::Hold)
      HoldOutside(reply);
    else
      m_outsideKeptOut.Add(reply.sender);
    return;
  }
  // Applied whether or not its line is written. What a value reply calls (a panel, the
  // switchers) may write the tables; a scan reply's registration says so itself.
  QString text;
  ApplyReply(reply, matches, text);
  if (reply.command != iptv::kScanReply)
    m_indexChecked = false;
  text = withChecked(text);
  LogLimited(asked                                  ? LineSource::Asked
             : reply.command == iptv::kScanReply ? LineSource::Scan
                                                 : LineSource::Unit,
             slot.peerAddress, [&] { return line(text); });
}

QString CIPCommandEngine::DatagramText(const iptv::Reply& reply, const SenderMatches& matches) const {
  // Read as ApplyReply reads a reply, without applying it.
  const iptv::Form form = !matches.receivers.empty()      ? iptv::Form::Receiver
                          : !matches.transmitters.empty() ? iptv::Form::Transmitter
                                                          : iptv::Form::None;
  const bool toReceivers = !matches.receivers.empty() && reply.command != 272;
  const iptv::Form applied = toReceivers                      ? iptv::Form::Receiver
                             : !matches.transmitters.empty() ? iptv::Form::Transmitter
                                                             : iptv::Form::None;
  QString text = QStringLiteral("Protocol Error.");
  if (iptv::PayloadFits(reply, form) && iptv::PayloadFits(reply, applied)) {
    text = iptv::ReplyLogText(reply, form);
    if (text.isNull())
      text = QStringLiteral("");
  }
  return text + QStringLiteral("\r\n") + QString(12, QLatin1Char(' ')) +
         QStringLiteral("Not taken: a datagram; the units answer on a connection.");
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

namespace {

// The slot's address as four numbers of 0 to 255, read again only when its text changed.
void Refresh(const QString& current, uint32_t& address, bool& valid) {
  const std::array<int, 4> n = IPAddressNumbers(current);
  valid = std::all_of(n.begin(), n.end(), [](int v) { return v >= 0 && v <= 255; });
  address = valid ? (static_cast<uint32_t>(n[0]) << 24) | (static_cast<uint32_t>(n[1]) << 16) |
                        (static_cast<uint32_t>(n[2]) << 8) | static_cast<uint32_t>(n[3])
                  : 0;
}

}  // namespace

bool CIPCommandEngine::IsScannedAddress(uint32_t address) const {
  const uint32_t host = address & 0xFF;
  return ScannedNetwork != 0 && (address >> 8) == (ScannedNetwork >> 8) && host >= 1 && host <= kScannedAddresses;
}

void CIPCommandEngine::IndexRecord(int table, int position) const {
  TableIndex& index = m_index[table];
  const QString& text = table == 0 ? Receivers[static_cast<size_t>(position)].IPAddress
                                   : Transmitters[static_cast<size_t>(position)].IPAddress;
  if (index.cached.size() <= static_cast<size_t>(position))
    index.cached.resize(static_cast<size_t>(position) + 1);
  AddressCache& slot = index.cached[static_cast<size_t>(position)];
  if (text.constData() != slot.text.constData() || text.size() != slot.text.size()) {
    slot.text = text;
    Refresh(text, slot.address, slot.valid);
  }
  if (!slot.valid)
    return;
  if (IsScannedAddress(slot.address) && index.at.At(slot.address).empty())
    ++index.scannedAddresses;
  index.at.Add(slot.address, position);
}

void CIPCommandEngine::CheckIndex() const {
  const int counts[2] = {std::clamp(ReceiverCount, 0, kTableSize), std::clamp(TransmitterCount, 0, kTableSize)};
  bool same = m_indexNetwork == ScannedNetwork;
  if (m_indexChecked && same)
    return;
  for (int t = 0; t < 2 && same; ++t) {
    const std::vector<AddressCache>& cached = m_index[t].cached;
    same = cached.size() == static_cast<size_t>(counts[t]);
    for (int i = 0; i < counts[t] && same; ++i) {
      const QString& text = t == 0 ? Receivers[static_cast<size_t>(i)].IPAddress : Transmitters[static_cast<size_t>(i)].IPAddress;
      same = text.constData() == cached[static_cast<size_t>(i)].text.constData() &&
             text.size() == cached[static_cast<size_t>(i)].text.size();
    }
  }
  if (!same) {
    for (int t = 0; t < 2; ++t) {
      TableIndex& index = m_index[t];
      index.at = {};
      index.scannedAddresses = 0;
      index.cached.resize(static_cast<size_t>(counts[t]));
      for (int i = 0; i < counts[t]; ++i)
        IndexRecord(t, i);
    }
  }
  m_indexNetwork = ScannedNetwork;
  m_indexChecked = true;
}

void CIPCommandEngine::FindSender(uint32_t address, SenderMatches& m) const {
  CheckIndex();
  const std::span<const int> rx = m_index[0].at.At(address), tx = m_index[1].at.At(address);
  m.receivers.assign(rx.begin(), rx.end());
  m.transmitters.assign(tx.begin(), tx.end());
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
  // The unit took a group change (its settle made the group the record's): the scan's switcher shows it.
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
    const uint32_t reported = iptv::AddressValue(iptv::FormatAddress(reply.payload.data() + 1));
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
        TakeUnitText(record.PendingIPAddress, record.IPAddress, movedTo.isEmpty() ? record.IPAddress : movedTo,
                     IsSameIPAddress);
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
