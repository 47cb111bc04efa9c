// The set requests the command engine follows: each is awaited until the unit's answer, and a
// line says when it failed or was never sent.
#include "network/ipcommandengine.h"

#include "core/texthelpers.h"
#include "core/unitvalue.h"

#include <algorithm>

void CIPCommandEngine::ReportNotQueued(const QString& address, int command, const QString& value1,
                                       const QString& target) {
  IPCommandInfo request;
  request.Address = address;
  request.CommandCode = command;
  request.Value1 = value1;
  request.Target = target;
  CountSetFailure(address);
  ReportSetChange(DescribeSetChange(request), QStringLiteral("not sent: the request queue is full"));
}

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
  for (const IPCommandInfo& change : changes) {
    CountSetFailure(change.Address);
    ReportSetChange(DescribeSetChange(change), QStringLiteral("not sent: ") + why);
    if (change.CommandCode == iptv::kSetIpAddress)
      PutBackAddress(change.Address, iptv::AddressValue(change.Address), iptv::AddressValue(change.Value1));
    if (change.CommandCode == iptv::kSetGroupId && change.Target != QLatin1String("TX"))
      ShowRouteNotTaken(iptv::AddressValue(change.Address));
  }
}

void CIPCommandEngine::ShowRouteNotTaken(uint32_t address) {
  if (!m_host)
    return;
  std::vector<int> records;
  for (int i = 0; i < ReceiverCount; ++i)
    if (iptv::AddressValue(Receivers[static_cast<size_t>(i)].IPAddress) == address)
      records.push_back(i);
  if (!records.empty())
    m_host->TakeReportedGroups(true, records);
}

void CIPCommandEngine::AwaitSetChange(const IPCommandInfo& request, bool reached) {
  const QString change = DescribeSetChange(request);
  if (!reached) {
    m_scheduler.Paid(iptv::AddressValue(request.Address), request.CommandCode);
    CountSetFailure(request.Address);
    ReportSetChange(change, QStringLiteral("failed: the unit could not be reached at %1:%2")
                                .arg(FormatIPAddress(request.Address))
                                .arg(iptv::kCommandPort));
    if (request.CommandCode == iptv::kSetIpAddress)
      PutBackAddress(request.Address, iptv::AddressValue(request.Address), iptv::AddressValue(request.Value1));
    if (request.CommandCode == iptv::kSetGroupId && request.Target != QLatin1String("TX"))
      ShowRouteNotTaken(iptv::AddressValue(request.Address));
    return;
  }
  // A set request is answered with the next code.
  const uint32_t newAddress = request.CommandCode == iptv::kSetIpAddress ? iptv::AddressValue(request.Value1) : 0;
  SetChange awaited{iptv::AddressValue(request.Address), newAddress, request.CommandCode + 1, change, kSetReplyWaitTicks};
  if (request.CommandCode == iptv::kSetGroupId) {
    awaited.group = iptv::DecimalValue(request.Value1) & 0xFFFF;
    awaited.transmitter = request.Target == QLatin1String("TX");
  }
  awaited.command = request.CommandCode;
  awaited.at = request.Address;
  awaited.asked = request.Value1;
  switch (request.CommandCode) {
  case iptv::kSetGroupId: awaited.readCode = iptv::kGetGroupId; break;
  case iptv::kSetDeviceName: awaited.readCode = iptv::kGetDeviceName; break;
  case iptv::kSetMacAddress: awaited.readCode = iptv::kGetMacAddress; break;
  case iptv::kSetDhcpMode: awaited.readCode = iptv::kGetDhcpMode; break;
  case iptv::kSetUartBaudrate: awaited.readCode = iptv::kGetUartBaudrate; break;
  default: break;  // where an address change left the unit, a scan tells
  }
  if (request.CommandCode == iptv::kSetDeviceName || request.CommandCode == iptv::kSetMacAddress ||
      request.CommandCode == iptv::kSetIpAddress) {
    awaited.value = request.Value1;
    awaited.netmask = request.Value2;
    awaited.gateway = request.Target;
  }
  m_setChanges.push_back(std::move(awaited));
}

void CIPCommandEngine::TakeSetGroup(const SetChange& change) {
  // The record at the address the change went to (or the one the unit was asked to move to
  // since) has the group it carried; a group the user typed since stays theirs, unsent, and so
  // does one a later change on its way carries (a route back to the group the unit had).
  const uint32_t movedTo = MovedAddress(change.address);
  const auto take = [&](auto& table, int count, int selected, auto show) {
    for (int i = 0; i < count; ++i) {
      auto& record = table[static_cast<size_t>(i)];
      const uint32_t at = iptv::AddressValue(record.IPAddress);
      if (at != change.address && (movedTo == 0 || at != movedTo))
        continue;
      if (GroupOnItsWay(record.IPAddress, change.transmitter, -1) >= 0)
        record.GroupID = change.group;
      else
        TakeUnitValue(record.PendingGroupID, record.GroupID, change.group);
      if (i == selected)
        show(i);
      return;
    }
  };
  if (change.transmitter)
    take(Transmitters, TransmitterCount, SelectedTx, [&](int i) {
      if (m_host)
        m_host->ShowTransmitterProperties(i);
    });
  else
    take(Receivers, ReceiverCount, SelectedRx, [&](int i) {
      if (m_host)
        m_host->ShowReceiverProperties(i);
    });
}

uint32_t CIPCommandEngine::MovedAddress(uint32_t from) const {
  const auto asked = m_askedAddress.find(from);
  if (asked != m_askedAddress.end())
    return asked->second;
  // The panel moves a record when it queues the address change: an answer to a change queued
  // before it comes while the record already has the new address.
  for (int i = 0, n = QueuedCount(); i < n; ++i) {
    const IPCommandInfo request = QueuedAt(i);
    if (request.CommandCode == iptv::kSetIpAddress && iptv::AddressValue(request.Address) == from)
      return iptv::AddressValue(request.Value1);
  }
  return 0;
}

template <typename Apply>
void CIPCommandEngine::ForSetRecord(const SetChange& change, Apply apply) {
  const uint32_t movedTo = MovedAddress(change.address);
  const auto find = [&](auto& table, int count, bool transmitter) {
    for (int i = 0; i < count; ++i) {
      auto& record = table[static_cast<size_t>(i)];
      const uint32_t at = iptv::AddressValue(record.IPAddress);
      if (at == change.address || (movedTo != 0 && at == movedTo) || (change.newAddress != 0 && at == change.newAddress)) {
        apply(record, i, transmitter);
        return true;
      }
    }
    return false;
  };
  if (!find(Receivers, ReceiverCount, false))
    find(Transmitters, TransmitterCount, true);
}

void CIPCommandEngine::TakeSetValue(const SetChange& change) {
  ForSetRecord(change, [&](auto& record, int i, bool transmitter) {
    // What the user typed since stays theirs, unsent.
    if (change.command == iptv::kSetDeviceName) {
      TakeUnitText(record.PendingName, record.Name, change.value);
    } else if (change.command == iptv::kSetMacAddress) {
      const QString oldMAC = record.MACAddress;
      TakeUnitText(record.PendingMACAddress, record.MACAddress, change.value, IsSameMACAddress);
      if (m_host && !IsSameMACAddress(oldMAC, record.MACAddress))
        m_host->TakeUnitMAC(transmitter, i, oldMAC);
    } else {
      // The address itself moved when the change was queued: it is the key later requests go to.
      TakeUnitText(record.PendingNetmask, record.Netmask, change.netmask, IsSameIPAddress);
      TakeUnitText(record.PendingGateway, record.Gateway, change.gateway, IsSameIPAddress);
      record.MovedFrom.clear();
    }
    if (m_host && change.command != iptv::kSetMacAddress)
      m_host->TakeUnitNameAddress(transmitter, i);
    if (m_host && i == (transmitter ? SelectedTx : SelectedRx))
      transmitter ? m_host->ShowTransmitterProperties(i) : m_host->ShowReceiverProperties(i);
  });
}

void CIPCommandEngine::PutBackAddress(const QString& at, uint32_t from, uint32_t to) {
  if (to == 0 || to == from)
    return;
  // The unit is no longer looked for at the address it did not take, unless the same change
  // was sent again and is still under way or awaited: the note is that one's then.
  const auto same = [&](const IPCommandInfo& r) {
    return r.CommandCode == iptv::kSetIpAddress && iptv::AddressValue(r.Address) == from &&
           iptv::AddressValue(r.Value1) == to;
  };
  const bool again =
      std::any_of(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& s) { return same(s.request); }) ||
      std::any_of(m_setChanges.begin(), m_setChanges.end(), [&](const SetChange& c) {
        return c.stage == SetStage::Awaited && c.command == iptv::kSetIpAddress && c.address == from &&
               c.newAddress == to;
      });
  if (const auto asked = m_askedAddress.find(from); asked != m_askedAddress.end() && asked->second == to && !again)
    m_askedAddress.erase(asked);
  const auto putBack = [&](auto& table, int count, int selected, bool transmitter) {
    for (int i = 0; i < count; ++i) {
      auto& record = table[static_cast<size_t>(i)];
      // Only the record the change moved: another unit at that address keeps it.
      if (iptv::AddressValue(record.IPAddress) != to || record.MovedFrom.isEmpty() ||
          iptv::AddressValue(record.MovedFrom) != from)
        continue;
      record.IPAddress = at;
      record.ReportedAddress = at;
      record.MovedFrom.clear();
      if (m_host && i == selected)
        transmitter ? m_host->ShowTransmitterProperties(i) : m_host->ShowReceiverProperties(i);
    }
  };
  putBack(Receivers, ReceiverCount, SelectedRx, false);
  putBack(Transmitters, TransmitterCount, SelectedTx, true);
}

void CIPCommandEngine::TakeSetChange(const SetChange& change) {
  if (change.group >= 0)
    TakeSetGroup(change);
  else if (!change.value.isEmpty())
    TakeSetValue(change);
}

void CIPCommandEngine::SettleSetChange(uint32_t sender, const iptv::Reply& reply) {
  // Answers carry nothing of their request but their code, and a unit owes at most one of a code
  // at a time (the next waits in the ring): the answer is that one's, late or not. With none
  // owed it answers nothing (a repeat). The caller gives only answers on a connection from the unit.
  const auto it = std::find_if(m_setChanges.begin(), m_setChanges.end(), [&](const SetChange& c) {
    return (c.address == sender || (c.newAddress != 0 && c.newAddress == sender)) && c.reply == reply.command;
  });
  if (it == m_setChanges.end())
    return;
  const SetChange change = *it;
  m_setChanges.erase(it);
  EndSetChange(change);
  const bool late = change.stage != SetStage::Awaited;
  // Status 0 is Done; anything else (or no status at all) is the unit's word that it did not take it.
  if (reply.payload.empty() || reply.payload[0] != 0) {
    if (late) {
      // Counted as failed when its wait ran out; it is a refusal all the same.
      ++m_setRefusals[change.address];
      ReportSetChange(change.change, QStringLiteral("failed: the unit answered late that it did not take it"));
      return;
    }
    ++m_setFailures[change.address];
    ++m_setRefusals[change.address];
    ReportSetChange(change.change, QStringLiteral("failed: the unit answered that it did not take it"));
    if (change.command == iptv::kSetIpAddress)
      PutBackAddress(change.at, change.address, change.newAddress);
    if (change.group >= 0 && !change.transmitter)
      ShowRouteNotTaken(change.address);
    return;
  }
  if (late && change.command == iptv::kSetIpAddress) {
    // The record went back to the address the unit had when the wait ran out.
    ReportSetChange(change.change, QStringLiteral("answered late: done; a new scan finds the unit at its new address"));
    return;
  }
  if (late)
    ReportSetChange(change.change, QStringLiteral("answered late: done"));
  TakeSetChange(change);
}

namespace {

// What a read's answer says the unit has, as the set's line names it; null when the answer is
// too short to say.
QString ReadBackValue(int command, const std::vector<uint8_t>& p) {
  switch (command) {
  case iptv::kGetGroupId + 1:
    return p.size() >= 3 ? QStringLiteral("group %1").arg((p[1] << 8) | p[2]) : QString();
  case iptv::kGetDeviceName + 1:
    return QLatin1Char('"') + iptv::TextField(p.data(), p.size()) + QLatin1Char('"');
  case iptv::kGetMacAddress + 1:
    return p.size() >= 7 ? QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", p[1], p[2], p[3], p[4], p[5], p[6])
                         : QString();
  case iptv::kGetDhcpMode + 1:
    return p.size() >= 2 ? QString::fromLatin1(p[1] ? "on" : "off") : QString();
  case iptv::kGetUartBaudrate + 1:
    return p.size() >= 5 ? QString::number((static_cast<uint32_t>(p[1]) << 24) | (p[2] << 16) | (p[3] << 8) | p[4])
                         : QString();
  default:
    return {};
  }
}

}  // namespace

void CIPCommandEngine::SettleReadBack(uint32_t sender, const iptv::Reply& reply) {
  const auto it = std::find_if(m_setChanges.begin(), m_setChanges.end(), [&](const SetChange& c) {
    return c.stage == SetStage::ReadingBack && c.readFrom == sender && c.readCode + 1 == reply.command;
  });
  if (it == m_setChanges.end())
    return;
  const QString has = ReadBackValue(reply.command, reply.payload);
  if (has.isNull())
    return;  // not an answer that says what the unit has
  const SetChange change = *it;
  m_setChanges.erase(it);
  EndSetChange(change);
  // The reply itself writes the unit's value into the record (what the user set stays theirs).
  QString asked;
  switch (change.command) {
  case iptv::kSetGroupId: asked = QStringLiteral("group %1").arg(change.group); break;
  case iptv::kSetDeviceName: asked = QLatin1Char('"') + change.asked + QLatin1Char('"'); break;
  case iptv::kSetMacAddress: asked = change.asked; break;
  case iptv::kSetDhcpMode: asked = QString::fromLatin1(iptv::DecimalValue(change.asked) ? "on" : "off"); break;
  default: asked = QString::number(iptv::DecimalValue(change.asked)); break;
  }
  const bool same = change.command == iptv::kSetMacAddress ? IsSameMACAddress(asked, has)
                                                            : asked == has;
  ReportSetChange(change.change, same ? QStringLiteral("read back: the unit has it")
                                      : QStringLiteral("read back: the unit has ") + has);
}

void CIPCommandEngine::ReadBackSent(const IPCommandInfo& request, bool reached) {
  const uint32_t at = iptv::AddressValue(request.Address);
  const auto it = std::find_if(m_setChanges.begin(), m_setChanges.end(), [&](const SetChange& c) {
    return c.stage == SetStage::Late && c.readFrom == at && c.readCode == request.CommandCode;
  });
  if (it == m_setChanges.end())
    return;  // its late answer came first
  if (reached) {
    it->stage = SetStage::ReadingBack;
    it->ticksLeft = kSetReplyWaitTicks;
    return;
  }
  const SetChange change = *it;
  m_setChanges.erase(it);
  EndSetChange(change);
  ReportSetChange(change.change, QStringLiteral("in doubt: the unit could not be reached to read it back"));
  if (change.group >= 0 && !change.transmitter)
    ShowRouteNotTaken(change.address);
}

void CIPCommandEngine::OweLateAnswer(SetChange change) {
  change.stage = SetStage::Late;
  if (change.readCode == 0) {
    change.ticksLeft = kSetReplyWaitTicks;  // its late answer only
    m_setChanges.push_back(std::move(change));
    return;
  }
  // The read-back's way out through the ring, bounded with the scheduler's hold of the next set.
  change.ticksLeft = CRequestScheduler::kOwedHoldTicks - 2 * kSetReplyWaitTicks;
  // Read where the unit is looked for now (an address change since moved its record).
  const uint32_t moved = MovedAddress(change.address);
  change.readFrom = moved != 0 ? moved : change.address;
  const QString target = change.command != iptv::kSetGroupId ? QString()
                         : change.transmitter                ? QStringLiteral("TX")
                                                             : QStringLiteral("RX");
  if (!m_scheduler.AppendReadBack(moved != 0 ? iptv::FormatAddress(moved) : change.at, change.readCode, target)) {
    EndSetChange(change);
    ReportSetChange(change.change, QStringLiteral("in doubt: its read-back was not sent (the request queue is full)"));
    return;
  }
  m_setChanges.push_back(std::move(change));
}

void CIPCommandEngine::AgeSetChanges() {
  std::vector<SetChange> late;
  for (auto it = m_setChanges.begin(); it != m_setChanges.end();) {
    if (--it->ticksLeft > 0) {
      ++it;
      continue;
    }
    const SetChange change = *it;
    it = m_setChanges.erase(it);
    if (change.stage != SetStage::Awaited) {
      // Neither its late answer nor what the unit has came: known lost, the next of its kind goes.
      EndSetChange(change);
      ReportSetChange(change.change, change.stage == SetStage::Late && change.readCode == 0
                                         ? QStringLiteral("in doubt: no late answer came")
                                         : QStringLiteral("in doubt: no answer to its read-back came"));
      if (change.group >= 0 && !change.transmitter)
        ShowRouteNotTaken(change.address);
      continue;
    }
    ++m_setFailures[change.address];
    ReportSetChange(change.change, QStringLiteral("failed: no reply from the unit within %1 s")
                                       .arg(kSetReplyWaitTicks * kSchedulerPeriodSeconds, 0, 'g', 3));
    if (change.command == iptv::kSetIpAddress)
      PutBackAddress(change.at, change.address, change.newAddress);
    if (change.group >= 0 && !change.transmitter)
      ShowRouteNotTaken(change.address);
    late.push_back(change);
  }
  // Still owed: its answer may yet come, and what the unit has is read back.
  for (SetChange& change : late)
    OweLateAnswer(std::move(change));
}

bool CIPCommandEngine::HasRequestsFor(const QString& address) const {
  const uint32_t unit = iptv::AddressValue(address);
  for (int i = 0, n = QueuedCount(); i < n; ++i) {
    const IPCommandInfo request = QueuedAt(i);
    if (request.CommandCode != 0 && iptv::AddressValue(request.Address) == unit)
      return true;
  }
  for (const InFlight& send : m_inFlight)
    if (!send.ended && send.address == unit)
      return true;
  // A set whose wait ran out has counted as failed; its read-back is a request of its own.
  return std::any_of(m_setChanges.begin(), m_setChanges.end(), [unit](const SetChange& c) {
    return c.stage == SetStage::Awaited && (c.address == unit || c.newAddress == unit);
  });
}

template <typename Visit>
void CIPCommandEngine::ForGroupsOnTheirWay(Visit visit) const {
  const auto request = [&](const IPCommandInfo& r) {
    if (r.CommandCode == iptv::kSetGroupId)
      visit(iptv::AddressValue(r.Address), r.Target == QLatin1String("TX"), iptv::DecimalValue(r.Value1) & 0xFFFF);
  };
  for (const SetChange& change : m_setChanges)
    if (change.group >= 0)
      visit(change.address, change.transmitter, change.group);
  // A send that ended without reaching the unit is a failure once its line is written.
  for (const InFlight& send : m_inFlight)
    if (!send.ended || send.reached)
      request(send.request);
  for (int i = 0, n = QueuedCount(); i < n; ++i)
    request(QueuedAt(i));
}

int CIPCommandEngine::GroupOnItsWay(const QString& address, bool transmitter, int unitGroup) const {
  const uint32_t unit = iptv::AddressValue(address);
  int group = unitGroup;
  ForGroupsOnTheirWay([&](uint32_t at, bool tx, int carried) {
    if (at == unit && tx == transmitter)
      group = carried;
  });
  return group;
}

CIPCommandEngine::GroupsOnTheirWay CIPCommandEngine::GroupsOnTheirWayNow() const {
  GroupsOnTheirWay groups;
  ForGroupsOnTheirWay([&](uint32_t at, bool tx, int carried) { groups[{at, tx}] = carried; });
  return groups;
}

int CIPCommandEngine::SetRefusalsFor(const QString& address) const {
  const auto found = m_setRefusals.find(iptv::AddressValue(address));
  return found == m_setRefusals.end() ? 0 : found->second;
}

int CIPCommandEngine::SetFailuresFor(const QString& address) const {
  const auto found = m_setFailures.find(iptv::AddressValue(address));
  return found == m_setFailures.end() ? 0 : found->second;
}
