// The command engine's scan replies: registering a unit, and naming the units the tables could not
// take, a bounded number a scan.
#include "network/ipcommandengine.h"

#include "core/texthelpers.h"

#include <algorithm>
#include <iterator>

namespace {

int Big16(const std::vector<uint8_t>& p, size_t i) { return (p[i] << 8) | p[i + 1]; }

}  // namespace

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
  if (iptv::AddressValue(iptv::FormatAddress(P.data() + 32)) != reply.sender)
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
    m_scheduler.QueueOwnRead(canonical, iptv::kGetMacAddress, QString());
    m_scheduler.QueueOwnRead(canonical, iptv::kGetGroupId, QString());
    rec.MissCount -= 2;
  };
  if (receiver)
    identity(Receivers[static_cast<size_t>(index)]);
  else
    identity(Transmitters[static_cast<size_t>(index)]);
}
