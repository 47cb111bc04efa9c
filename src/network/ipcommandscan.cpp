// The command engine's scan replies: registering a unit, and naming the units the tables could not
// take, a bounded number a scan.
#include "network/ipcommandengine.h"

#include "core/texthelpers.h"

#include <algorithm>
#include <iterator>

namespace {

int Big16(const std::vector<uint8_t>& p, size_t i) { return (p[i] << 8) | p[i + 1]; }

}  // namespace

bool CIPCommandEngine::IsSharedRecord(const iptv::Reply& reply, const SenderMatches& matches) const {
  // A unit of the scanned network shares only with records of its own kind at its address: each
  // of those addresses keeps a place in both tables.
  if (IsScannedAddress(reply.sender))
    return !(reply.payload[40] == 0 ? matches.receivers : matches.transmitters).empty();
  return matches.Known();
}

CIPCommandEngine::ScanFate CIPCommandEngine::FateOfScanReply(const iptv::Reply& reply, const SenderMatches& matches,
                                                             KeptOutWhy* why) const {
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
  auto keptOut = [why](KeptOutWhy reason) {
    if (why)
      *why = reason;
    return ScanFate::KeptOut;
  };
  const int kind = receiver ? 0 : 1;
  const int count = receiver ? ReceiverCount : TransmitterCount;
  const bool scanned = IsScannedAddress(reply.sender);
  const bool outside = ScannedNetwork != 0 && !scanned;
  if (count >= kTableSize)
    return outside ? ScanFate::Outside : keptOut(KeptOutWhy::TableFull);
  CheckIndex();
  const bool shared = IsSharedRecord(reply, matches);
  // The first record at each address of the scanned network waits for it: it is the one place
  // that only a reply from that address takes, however many others answer first.
  if (scanned && !shared)
    return ScanFate::Register;
  const int kept =
      ScanRunning && ScannedNetwork != 0 ? std::max(0, kScannedAddresses - m_index[kind].scannedAddresses) : 0;
  const bool addressFull = ScannedNetwork != 0 && static_cast<int>(here.size()) >= kAddressRecords;
  // Units sharing an address are registered each, up to the table's share for them.
  const bool sharedFull = shared && m_sharedRecords[kind] >= kSharedAddressRecords;
  if (outside) {
    if (addressFull || sharedFull)
      return ScanFate::Outside;
    if (count + kept >= kTableSize)
      return m_heldCount[kind] < kHeldOutside ? ScanFate::Hold : ScanFate::Outside;
    return ScanFate::Register;
  }
  if (addressFull)
    return keptOut(KeptOutWhy::AddressFull);
  if (sharedFull)
    return keptOut(KeptOutWhy::SharedFull);
  if (count + kept >= kTableSize)
    return keptOut(KeptOutWhy::KeptForScanned);
  return ScanFate::Register;
}

void CIPCommandEngine::NameKeptOut(const iptv::Reply& reply, KeptOutWhy reason) {
  const auto& P = reply.payload;
  const QString name = iptv::TextField(P.data(), 32);
  const bool receiver = P[40] == 0;
  if (m_keptOut.count({reply.sender, name}) > 0)
    return;  // named in this scan already, or waiting to be
  const QString kind = QLatin1String(receiver ? "receiver" : "transmitter");
  const QString why =
      reason == KeptOutWhy::TableFull ? QStringLiteral("the %1 table is full").arg(kind)
      : reason == KeptOutWhy::SharedFull
          ? QStringLiteral("%1 records of the %2 table hold units at shared addresses already")
                .arg(kSharedAddressRecords)
                .arg(kind)
          : reason == KeptOutWhy::AddressFull
          ? QStringLiteral("%1 %2s at this address are registered already").arg(kAddressRecords).arg(kind)
          : QStringLiteral("the rest of the %1 table is kept for the scanned network's units").arg(kind);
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
  m_keptOutLater.emplace(std::make_pair(round, m_keptOutArrivals++), LaterLine{reply.sender, name, line()});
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

void CIPCommandEngine::HoldOutside(const iptv::Reply& reply) {
  const QString name = iptv::TextField(reply.payload.data(), 32);
  if (!m_heldKeys.insert({reply.sender, name}).second)
    return;  // waiting already (a scan asks twice)
  ++m_heldCount[reply.payload[40] == 0 ? 0 : 1];
  m_heldOutside.push_back(reply);
}

void CIPCommandEngine::RegisterHeldOutside() {
  std::vector<iptv::Reply> held;
  held.swap(m_heldOutside);
  ForgetHeldOutside();
  SenderMatches matches;
  QString text;
  for (const iptv::Reply& reply : held) {
    FindSender(reply.sender, matches);
    const ScanFate fate = FateOfScanReply(reply, matches);
    if (fate == ScanFate::Register)
      RegisterScanReply(reply, matches, text);
    else if (fate != ScanFate::Known)
      m_outsideKeptOut.Add(reply.sender);
  }
}

void CIPCommandEngine::ForgetHeldOutside() {
  m_heldOutside.clear();
  m_heldKeys.clear();
  m_heldCount[0] = m_heldCount[1] = 0;
}

void CIPCommandEngine::NameKeptOutAtScanEnd() {
  RegisterHeldOutside();
  QString lines;
  const QString stamp = m_host->FormatTimeStamp();
  for (const auto& [order, later] : m_keptOutLater) {
    if (m_registeredByCheck.count({later.at, later.name}) > 0)
      continue;  // its unit named itself so meanwhile, and was registered
    if (m_keptOutNamed >= kKeptOutNamed) {
      ++m_keptOutUnnamed;
      continue;
    }
    ++m_keptOutNamed;
    lines += stamp + later.line;
  }
  m_keptOutLater.clear();
  if (!lines.isEmpty())
    m_host->AddLastingStatusLine(lines);
  CountKeptOut(true);
  if (m_outsideKeptOut.Count() > 0)
    m_host->AddLastingStatusLine(
        m_host->FormatTimeStamp() +
        QStringLiteral("Not registered: units at %1%2 addresses outside the scanned network answered the scan; "
                       "the tables had no room left for them once its own units had theirs.\r\n")
            .arg(m_outsideKeptOut.Exact() ? QString() : QStringLiteral("more than "))
            .arg(m_outsideKeptOut.Count()));
  m_outsideKeptOut.Clear();
}

void CIPCommandEngine::ForgetKeptOut() {
  m_keptOut.clear();
  m_keptOutAt.clear();
  m_keptOutLater.clear();
  m_keptOutArrivals = 0;
  m_keptOutNamed = 0;
  m_keptOutUnnamed = 0;
  m_outsideKeptOut.Clear();
  ForgetHeldOutside();
  m_unitChecks.clear();
  m_registeredByCheck.clear();
}

void CIPCommandEngine::RegisterScanReply(const iptv::Reply& reply, const SenderMatches& matches, QString& logText) {
  const auto& P = reply.payload;
  const QString name = iptv::TextField(P.data(), 32);
  // The unit is reached where the socket says it answered from; the address in the payload
  // is only its claim.
  const QString address = iptv::FormatAddress(reply.sender);
  if (iptv::AddressValue(iptv::FormatAddress(P.data() + 32)) != reply.sender)
    logText += "\r\n" + QString(12, ' ') + "Registered under the address it answered from.";
  const int port = Big16(P, 36);
  const bool receiver = P[40] == 0;
  const ScanFate fate = FateOfScanReply(reply, matches);
  if (fate == ScanFate::Known)
    return;
  if (fate != ScanFate::Register) {
    if ((receiver ? ReceiverCount : TransmitterCount) >= kTableSize)
      logText += QString::fromLatin1(receiver ? "\r\nError: RX Devices number reach maximum."
                                              : "\r\nError: TX Devices number reach maximum.");
    return;
  }
  if (IsSharedRecord(reply, matches))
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
  // The index was checked for this reply's lookup: the new record is its last entry.
  if (m_indexChecked && m_indexNetwork == ScannedNetwork)
    IndexRecord(receiver ? 0 : 1, index);
  // Neither writes an address or moves a record: the index stays as the new record left it.
  if (!ScanStarted)
    m_host->RefreshAllSwitchers();
  m_host->RefreshDevicesTree();
  const QString canonical = FormatIPAddress(address);
  auto identity = [&](auto& rec) {
    rec.IdentityReads = 3;
    m_scheduler.QueueOwnRead(canonical, iptv::kGetMacAddress, QString());
    m_scheduler.QueueOwnRead(canonical, iptv::kGetGroupId, QString());
    rec.MissCount -= 2;
  };
  if (receiver)
    identity(Receivers[static_cast<size_t>(index)]);
  else
    identity(Transmitters[static_cast<size_t>(index)]);
}

void CIPCommandEngine::CheckUnit(uint32_t address) {
  if (!IsScannedAddress(address) || m_unitChecks.count(address) > 0)
    return;
  m_unitChecks.emplace(address, UnitCheck{});
  m_scheduler.QueueOwnRead(FormatIPAddress(iptv::FormatAddress(address)), iptv::kGetDeviceName, QString());
}

bool CIPCommandEngine::TakeKeptOutAtCheck(const iptv::Reply& reply, const SenderMatches& matches, QString& logText) {
  const auto it = m_unitChecks.find(reply.sender);
  if (it == m_unitChecks.end())
    return false;
  UnitCheck& check = it->second;
  const QString name = iptv::TextField(reply.payload.data(), 32);
  if (check.answered)
    return IsSameString(name, check.name) && RegisterInPlace(reply, matches, logText);
  // One a name: a unit answers each of the scan's broadcasts.
  const bool waits = std::any_of(check.waiting.begin(), check.waiting.end(), [&](const iptv::Reply& r) {
    return IsSameString(iptv::TextField(r.payload.data(), 32), name);
  });
  if (!waits && check.waiting.size() < kCheckWaiting)
    check.waiting.push_back(reply);
  return false;
}

void CIPCommandEngine::TakeUnitName(const iptv::Reply& reply, SenderMatches& matches, QString& logText) {
  const auto it = m_unitChecks.find(reply.sender);
  if (it == m_unitChecks.end())
    return;
  UnitCheck& check = it->second;
  const QString name = iptv::TextField(reply.payload.data(), reply.payload.size());
  const QString was = check.answered ? check.name : name;
  check.name = name;
  check.answered = true;
  // The other records at the address are other hosts' words (or units that share it): the
  // unit's name is not theirs.
  auto unitsOwn = [&](const std::vector<int>& here, auto& table) {
    std::vector<int> own;
    for (int i : here) {
      const QString& n = table[static_cast<size_t>(i)].Name;
      if (IsSameString(n, was) || IsSameString(n, name))
        own.push_back(i);
    }
    return own;
  };
  matches.receivers = unitsOwn(matches.receivers, Receivers);
  matches.transmitters = unitsOwn(matches.transmitters, Transmitters);
  std::vector<iptv::Reply> waiting;
  waiting.swap(check.waiting);
  for (const iptv::Reply& r : waiting) {
    if (!IsSameString(iptv::TextField(r.payload.data(), 32), name))
      continue;
    SenderMatches here;
    FindSender(r.sender, here);
    QString text;
    const ScanFate fate = FateOfScanReply(r, here);
    if (fate == ScanFate::Register)
      RegisterScanReply(r, here, text);
    else if (fate != ScanFate::KeptOut || !RegisterInPlace(r, here, text))
      continue;
    m_indexChecked = false;
    m_registeredByCheck.insert({r.sender, name});
    logText += QStringLiteral("\r\n") + QString(12, QLatin1Char(' ')) +
               QStringLiteral("Registered: the %1 \"%2\" this address answered the scan with.%3")
                   .arg(QLatin1String(r.payload[40] == 0 ? "receiver" : "transmitter"), name, text);
    break;
  }
}

bool CIPCommandEngine::RegisterInPlace(const iptv::Reply& reply, const SenderMatches& matches, QString& logText) {
  const auto& P = reply.payload;
  const bool receiver = P[40] == 0;
  const QString name = iptv::TextField(P.data(), 32);
  auto replace = [&](auto& table, const std::vector<int>& here, int selected) {
    for (int i : here) {
      auto& rec = table[static_cast<size_t>(i)];
      if (i == selected || rec.BoundSlot >= 0 || (rec.BindingState & 1) != 0 || IsSameString(rec.Name, name))
        continue;
      const QString given = rec.Name;
      rec.Reset();
      rec.Name = rec.PendingName = name;
      rec.IPAddress = rec.PendingIPAddress = iptv::FormatAddress(reply.sender);
      rec.Port = Big16(P, 36);
      rec.IdentityReads = 3;
      rec.MissCount -= 2;
      const QString canonical = FormatIPAddress(rec.IPAddress);
      m_scheduler.QueueOwnRead(canonical, iptv::kGetMacAddress, QString());
      m_scheduler.QueueOwnRead(canonical, iptv::kGetGroupId, QString());
      m_indexChecked = false;
      m_host->RefreshDevicesTree();
      logText += QStringLiteral("\r\n") + QString(12, QLatin1Char(' ')) +
                 QStringLiteral("In place of \"%1\", which the unit at this address did not name.").arg(given);
      m_registeredByCheck.insert({reply.sender, name});
      return true;
    }
    return false;
  };
  return receiver ? replace(Receivers, matches.receivers, SelectedRx)
                  : replace(Transmitters, matches.transmitters, SelectedTx);
}
