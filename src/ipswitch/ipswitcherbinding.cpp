// Binding a switcher's entries to the found units by MAC address: re-binding from scratch,
// refreshing names and addresses, drag and drop, and the panels' updates.
//
// An entry's `index` may have been taken before a re-sort or a new scan: every use checks it
// against the current table or list first.
#include "ipswitch/ipswitcher.h"

#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"
#include "platform/turnbudget.h"

#include <algorithm>

using namespace ipswitch;

namespace {

using Entries = std::vector<std::unique_ptr<IODeviceInfo>>;

constexpr char kBlankMAC[] = "00:00:00:00:00:00";
constexpr char kBlankHost[] = "0.0.0.0";
constexpr char kTitleMiddle[] = " Altavex 4K AV ";
constexpr int kLostAbove = 20;      // a MissCount above this: the endpoint no longer answers
constexpr int kStateBound = 0x01;
constexpr int kStateLost = 0x10;
// A scan switcher's output whose receiver has not taken the user's group (refused, failed, or
// typed and not sent): the panel marks its route.
constexpr int kStateRouteNotTaken = 0x100;
constexpr int kSyncClearMask = 0xFFEE;
// Entries 0 and 1 are the scan switchers, 2 the one being edited.
constexpr int kScanIPSwitcher = 0;
constexpr int kScanNV540Switcher = 1;
constexpr int kEditedSwitcher = 2;

int Count(const Entries& list) { return static_cast<int>(list.size()); }

int Offset(int first, int position) {
  return static_cast<int>(static_cast<unsigned>(first) + static_cast<unsigned>(position));
}

QString EntryName(bool input, int number) { return QString::asprintf(input ? "Input %d" : "Output %d", number); }

// A default entry at `position`: unbound, blank MAC and host, its default id and name.
void Revert(const CSDevice& sw, IODeviceInfo& e, int position, bool input, bool withSysid) {
  e.m_strMAC = QString::fromLatin1(kBlankMAC);
  e.m_strHost = QString::fromLatin1(kBlankHost);
  e.m_nId = input ? Offset(sw.m_nStart, position) : sw.m_nStart;
  if (withSysid)
    e.m_nSystemId = input ? e.m_nId : 0;
  e.m_nIndex = -1;
  e.m_nState = 0;
  e.m_strName = EntryName(input, position + 1);
}

// While linked the entry follows its endpoint's name and address.
void Pull(IODeviceInfo& e, const QString& name, const QString& address, bool& changed) {
  if (e.m_strName != name) {
    e.m_strName = name;
    changed = true;
  }
  if (!IsSameIPAddress(e.m_strHost, address)) {
    e.m_strHost = address;
    changed = true;
  }
}

// Positions 0 to count - 1 by the six numbers of the MAC address that `mac(position)` points
// to (none: the position is left out). A MAC not yet known is left out too: a unit whose MAC
// is not read yet is no match for a blank entry ("00:00:00:00:00:00"), which names no unit;
// matched, a linked blank entry would send its group id to every such unit.
template <typename MacAt>
CBuiltKeyIndex<MACNumbers> IndexByMAC(int count, MacAt mac) {
  CBuiltKeyIndex<MACNumbers> index;
  index.Reserve(count);
  for (int k = 0; k < count; ++k)
    if (const QString* text = mac(k))
      AddKnownMAC(index, *text, k);
  index.Build();
  return index;
}

// The found NV540 units of one list by their MAC address as read.
template <typename UnitAt>
CBuiltKeyIndex<MACNumbers> IndexUnitsByMAC(int count, UnitAt unitAt) {
  return IndexByMAC(count, [&](int k) -> const QString* {
    const CSDevice* unit = unitAt(k);
    return unit ? &unit->m_Dev.m_strMAC : nullptr;
  });
}

template <typename Record>
int Used(const std::vector<Record>& table, int count) {
  return std::clamp(count, 0, static_cast<int>(table.size()));
}

}  // namespace

// ===== re-binding ========================================================================

CIPSwitcher::GroupSend CIPSwitcher::SendGroupId(int index, int id, bool input,
                                                CIPCommandEngine::GroupsOnTheirWay* onTheirWay) {
  CIPCommandEngine& engine = m_host->IPEngine();
  const size_t at = static_cast<size_t>(index);
  const QString address = input ? engine.Transmitters[at].IPAddress : engine.Receivers[at].IPAddress;
  const int has = input ? engine.Transmitters[at].GroupID : engine.Receivers[at].GroupID;
  // What the unit has, or what a change already on its way gives it: a second Link or press
  // while it waits sends nothing, one the unit did not take is sent again.
  const std::pair<uint32_t, bool> key{iptv::AddressValue(address), input};
  int toHave = has;
  if (!onTheirWay) {
    toHave = engine.GroupOnItsWay(address, input, has);
  } else if (const auto found = onTheirWay->find(key); found != onTheirWay->end()) {
    toHave = found->second;
  }
  if (toHave == id)
    return GroupSend::kThere;
  const bool queued = engine.QueueIPCommand(FormatIPAddress(address), kGroupIdRequest, QString::number(id), QString(),
                                            QString::fromLatin1(input ? kTargetTx : kTargetRx));
  if (queued && onTheirWay)
    (*onTheirWay)[key] = id;
  // Only the unit's Done makes it the unit's (the engine's TakeSetGroup); until then, and when the
  // ring refused it, the group is the user's, shown and unsent.
  (input ? engine.Transmitters[at].PendingGroupID : engine.Receivers[at].PendingGroupID) = id;
  m_host->NoteUserGroup(index, input);
  if (input && index == engine.SelectedTx)
    m_host->SelectIPTransmitter(index, true, false);
  else if (!input && index == engine.SelectedRx)
    m_host->SelectIPReceiver(index, true, false);
  return queued ? GroupSend::kQueued : GroupSend::kRefused;
}

CIPSwitcher::SyncOutcome CIPSwitcher::SyncIPSwitcher(CSDevice& sw) {
  SyncOutcome outcome;
  if (!m_host)
    return outcome;
  for (Entries* list : {&sw.m_Outputs, &sw.m_Inputs})
    for (auto& e : *list) {
      e->m_nIndex = -1;
      e->m_nState &= kSyncClearMask;
    }
  bool changed = false;
  const bool linked = sw.m_bLinked > 0;

  if (sw.m_nKind == KIND_NV540_SWITCHER) {
    for (int m = 0; m < m_host->EncoderCount(); ++m)
      if (CSDevice* u = m_host->EncoderAt(m))
        u->m_nFlags &= ~CSDevice::kFlagInUse;
    for (int m = 0; m < m_host->DecoderCount(); ++m)
      if (CSDevice* u = m_host->DecoderAt(m))
        u->m_nFlags &= ~CSDevice::kFlagInUse;
    const CBuiltKeyIndex<MACNumbers> encoders =
        IndexUnitsByMAC(m_host->EncoderCount(), [&](int m) { return m_host->EncoderAt(m); });
    for (auto& in : sw.m_Inputs)
      for (int m : encoders.At(MACAddressNumbers(in->m_strMAC))) {
        CSDevice* unit = m_host->EncoderAt(m);
        if (!sw.m_pLinkedUnit)
          sw.m_pLinkedUnit = unit;
        in->m_nIndex = m;
        in->m_nState |= kStateBound;
        unit->m_nFlags |= CSDevice::kFlagInUse;
        if (linked)
          Pull(*in, unit->m_Dev.m_strName, unit->m_Dev.m_strIP, changed);
      }
    SendInputSystemIds(sw);
    const CBuiltKeyIndex<MACNumbers> decoders =
        IndexUnitsByMAC(m_host->DecoderCount(), [&](int m) { return m_host->DecoderAt(m); });
    for (auto& out : sw.m_Outputs)
      for (int m : decoders.At(MACAddressNumbers(out->m_strMAC))) {
        CSDevice* unit = m_host->DecoderAt(m);
        if (!sw.m_pLinkedUnit) {
          sw.m_pLinkedUnit = unit;
          const QString title = sw.m_strModel + QString::fromLatin1(kTitleMiddle) +
                                QString::asprintf("%dx%d", Count(sw.m_Inputs), Count(sw.m_Outputs)) +
                                QStringLiteral(" \"") + sw.m_Edit.m_strName + QStringLiteral("\" (") +
                                NormalizeIPAddress(unit->m_Dev.m_strIP) + QLatin1Char(')');
          m_host->SetElementProperty(sw, 0, QStringLiteral("Main_Page"), QString(), QString(),
                                     QStringLiteral("Title_Text"), QStringLiteral("value"), title);
        }
        out->m_nIndex = m;
        out->m_nState |= kStateBound;
        unit->m_nFlags |= CSDevice::kFlagInUse;
        if (linked)
          Pull(*out, unit->m_Dev.m_strName, unit->m_Dev.m_strIP, changed);
      }
    SendOutputSystemIds(sw);
  } else {
    CIPCommandEngine& engine = m_host->IPEngine();
    const int txCount = Used(engine.Transmitters, engine.TransmitterCount);
    const int rxCount = Used(engine.Receivers, engine.ReceiverCount);
    // One pass over the ring and the sends for every entry's decision.
    CIPCommandEngine::GroupsOnTheirWay onTheirWay;
    if (linked)
      onTheirWay = engine.GroupsOnTheirWayNow();
    for (int r = 0; r < txCount; ++r)
      engine.Transmitters[static_cast<size_t>(r)].BindingState &= ~1;
    for (int r = 0; r < rxCount; ++r)
      engine.Receivers[static_cast<size_t>(r)].BindingState &= ~1;
    // Inputs against the transmitters, outputs against the receivers: the same steps.
    auto bind = [&](IODeviceInfo& e, auto& record, int r, bool input) {
      e.m_nIndex = r;
      e.m_nState |= kStateBound;
      if (record.MissCount > kLostAbove)
        e.m_nState |= kStateLost;
      record.BindingState |= 1;
      if (linked)
        switch (SendGroupId(r, e.m_nId, input, &onTheirWay)) {
        case GroupSend::kQueued: ++outcome.queued; break;
        case GroupSend::kRefused: ++outcome.refused; break;
        case GroupSend::kThere: break;
        }
      if (linked)
        Pull(e, record.Name, record.IPAddress, changed);
    };
    // Every record with the entry's MAC, in table order, found through an index of the table.
    const CBuiltKeyIndex<MACNumbers> txByMAC = IndexByMAC(txCount, [&](int r) {
      return &engine.Transmitters[static_cast<size_t>(r)].MACAddress;
    });
    for (auto& in : sw.m_Inputs)
      for (int r : txByMAC.At(MACAddressNumbers(in->m_strMAC)))
        bind(*in, engine.Transmitters[static_cast<size_t>(r)], r, true);
    const CBuiltKeyIndex<MACNumbers> rxByMAC = IndexByMAC(rxCount, [&](int r) {
      return &engine.Receivers[static_cast<size_t>(r)].MACAddress;
    });
    for (auto& out : sw.m_Outputs)
      for (int r : rxByMAC.At(MACAddressNumbers(out->m_strMAC)))
        bind(*out, engine.Receivers[static_cast<size_t>(r)], r, false);
  }

  if (changed) {
    sw.m_bModified = 1;
    m_host->FillIPSwitcherLists(sw);
  }
  m_host->ColorPanelLists(sw);
  return outcome;
}

void CIPSwitcher::BindIPSwitcherEndpoints(CSDevice& sw) {
  if (!m_host)
    return;
  const bool linked = sw.m_bLinked > 0;
  bool changed = false;
  // The entry follows the endpoint at its own index, once any endpoint carries its MAC (a
  // second such endpoint would pull the same values again), and only while the endpoint there
  // carries it: an index taken before the list changed names another unit.
  auto walk = [&](Entries& list, int count, auto mac, auto name, auto address) {
    CBuiltKeyIndex<MACNumbers> byMAC;
    byMAC.Reserve(count);
    for (int k = 0; k < count; ++k)
      AddKnownMAC(byMAC, mac(k), k);
    byMAC.Build();
    for (auto& e : list) {
      const MACNumbers key = MACAddressNumbers(e->m_strMAC);
      if (byMAC.At(key).empty())
        continue;
      const int at = e->m_nIndex;
      if (at >= 0 && at < count && linked && MACAddressNumbers(mac(at)) == key)
        Pull(*e, name(at), address(at), changed);
    }
  };
  if (sw.m_nKind == KIND_NV540_SWITCHER) {
    auto unitWalk = [&](Entries& list, int count, auto unitAt) {
      auto field = [&](int k, QString ControllerSettings::*member) {
        CSDevice* u = unitAt(k);
        return u ? u->m_Dev.*member : QString();
      };
      walk(list, count, [&](int k) { return field(k, &ControllerSettings::m_strMAC); },
           [&](int k) { return field(k, &ControllerSettings::m_strName); },
           [&](int k) { return field(k, &ControllerSettings::m_strIP); });
    };
    unitWalk(sw.m_Inputs, m_host->EncoderCount(), [&](int k) { return m_host->EncoderAt(k); });
    unitWalk(sw.m_Outputs, m_host->DecoderCount(), [&](int k) { return m_host->DecoderAt(k); });
  } else {
    CIPCommandEngine& engine = m_host->IPEngine();
    auto recordWalk = [&](Entries& list, auto& table, int count) {
      walk(list, Used(table, count), [&](int k) { return table[static_cast<size_t>(k)].MACAddress; },
           [&](int k) { return table[static_cast<size_t>(k)].Name; },
           [&](int k) { return table[static_cast<size_t>(k)].IPAddress; });
    };
    recordWalk(sw.m_Inputs, engine.Transmitters, engine.TransmitterCount);
    recordWalk(sw.m_Outputs, engine.Receivers, engine.ReceiverCount);
  }
  if (changed)
    m_host->FillIPSwitcherLists(sw);
}

// ===== drag and drop =====================================================================

int CIPSwitcher::SlotFor(CSDevice& sw, int slot, bool input) {
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  if (slot >= 0 && slot < Count(list))
    return slot;
  auto e = std::make_unique<IODeviceInfo>();
  e->m_strName = EntryName(input, Count(list) + 1);
  list.push_back(std::move(e));
  ++(input ? sw.m_nInputs : sw.m_nOutputs);
  return Count(list) - 1;
}

template <typename Record>
bool CIPSwitcher::AssignFromScan(CSDevice& sw, int slot, int record, bool input) {
  if (!m_host)
    return false;
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  const int a = SlotFor(sw, slot, input);
  CIPCommandEngine& engine = m_host->IPEngine();
  std::vector<Record>* table = nullptr;
  int count = 0;
  if constexpr (std::is_same_v<Record, IPTransmitterInfo>) {
    table = &engine.Transmitters;
    count = Used(engine.Transmitters, engine.TransmitterCount);
  } else {
    table = &engine.Receivers;
    count = Used(engine.Receivers, engine.ReceiverCount);
  }
  if (record < 0 || record >= count)
    return false;
  Record& r = (*table)[static_cast<size_t>(record)];
  for (int p = 0; p < Count(list); ++p)
    if (p != a && IsSameMACAddress(list[static_cast<size_t>(p)]->m_strMAC, r.MACAddress))
      Revert(sw, *list[static_cast<size_t>(p)], p, input, false);
  IODeviceInfo& e = *list[static_cast<size_t>(a)];
  if (e.m_nIndex >= 0 && e.m_nIndex < count)
    (*table)[static_cast<size_t>(e.m_nIndex)].BindingState &= ~1;
  e.m_strMAC = r.MACAddress;
  e.m_strHost = r.IPAddress;
  e.m_strName = r.Name;
  e.m_nId = r.PendingGroupID;  // the user's where set, as the record's panel shows it
  r.BindingState |= 1;
  e.m_nIndex = record;
  e.m_nState = kStateBound;
  if (input)
    SendInputSystemIds(sw);
  else
    SendOutputSystemIds(sw);
  sw.m_bModified = 1;
  return true;
}

bool CIPSwitcher::AssignInputFromScan(CSDevice& sw, int slot, int record) {
  return AssignFromScan<IPTransmitterInfo>(sw, slot, record, true);
}
bool CIPSwitcher::AssignOutputFromScan(CSDevice& sw, int slot, int record) {
  return AssignFromScan<IPReceiverInfo>(sw, slot, record, false);
}

bool CIPSwitcher::AssignDevice(CSDevice& sw, int slot, CSDevice* unit, bool input) {
  if (!unit)
    return false;
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  const int a = SlotFor(sw, slot, input);
  const QString& mac = unit->m_Dev.m_strMAC;
  for (int p = 0; p < Count(list); ++p)
    if (p != a && IsSameMACAddress(list[static_cast<size_t>(p)]->m_strMAC, mac))
      Revert(sw, *list[static_cast<size_t>(p)], p, input, true);
  IODeviceInfo& e = *list[static_cast<size_t>(a)];
  if (CSDevice* old = input ? BoundEncoder(e) : BoundDecoder(e))
    old->m_nFlags &= ~CSDevice::kFlagInUse;
  e.m_strMAC = mac;
  e.m_strHost = unit->m_Dev.m_strIP;
  e.m_strName = unit->m_Dev.m_strName;
  const int own = FindOutputByMAC(*unit, mac);
  e.m_nId = own >= 0 ? unit->m_Outputs[static_cast<size_t>(own)]->m_nId
                     : (input ? Offset(sw.m_nStart, a) : sw.m_nStart);
  if (!input)
    e.m_nSystemId = unit->m_nSentSystemId;
  unit->m_nFlags |= CSDevice::kFlagInUse;
  e.m_nIndex = -1;
  if (m_host) {
    const int n = input ? m_host->EncoderCount() : m_host->DecoderCount();
    for (int m = 0; m < n; ++m)
      if ((input ? m_host->EncoderAt(m) : m_host->DecoderAt(m)) == unit) {
        e.m_nIndex = m;
        break;
      }
  }
  e.m_nState = kStateBound;
  if (input)
    SendInputSystemIds(sw);
  else
    SendOutputSystemIds(sw);
  sw.m_bModified = 1;
  return true;
}

bool CIPSwitcher::AssignInputDevice(CSDevice& sw, int slot, CSDevice* unit) { return AssignDevice(sw, slot, unit, true); }
bool CIPSwitcher::AssignOutputDevice(CSDevice& sw, int slot, CSDevice* unit) { return AssignDevice(sw, slot, unit, false); }

// ===== the unit an entry names ===========================================================

CIPSwitcher::EntryUnit CIPSwitcher::FindEntryUnit(const CSDevice& sw, const IODeviceInfo& entry, bool input) {
  EntryUnit found;
  const MACNumbers mac = MACAddressNumbers(entry.m_strMAC);
  if (!m_host || !IsKnownMAC(mac))
    return found;
  // With several carrying the MAC, the last is the one re-binding keeps.
  const auto pick = [&](int count, int at, auto carries) {
    if (at >= 0 && at < count && carries(at))
      return at;
    for (int k = count - 1; k >= 0; --k)
      if (carries(k))
        return k;
    return -1;
  };
  if (sw.m_nKind == KIND_NV540_SWITCHER) {
    const int model = input ? KIND_NV540ENC : KIND_NV540DEC;
    const auto unitAt = [&](int k) { return input ? m_host->EncoderAt(k) : m_host->DecoderAt(k); };
    const int k = pick(input ? m_host->EncoderCount() : m_host->DecoderCount(), entry.m_nIndex, [&](int k) {
      const CSDevice* unit = unitAt(k);
      return unit && unit->m_nKind == model && MACAddressNumbers(unit->m_Dev.m_strMAC) == mac;
    });
    if (k >= 0) {
      found.device = unitAt(k);
      found.position = k;
    }
    return found;
  }
  CIPCommandEngine& engine = m_host->IPEngine();
  if (input)
    found.position = pick(Used(engine.Transmitters, engine.TransmitterCount), entry.m_nIndex, [&](int k) {
      return MACAddressNumbers(engine.Transmitters[static_cast<size_t>(k)].MACAddress) == mac;
    });
  else
    found.position = pick(Used(engine.Receivers, engine.ReceiverCount), entry.m_nIndex, [&](int k) {
      return MACAddressNumbers(engine.Receivers[static_cast<size_t>(k)].MACAddress) == mac;
    });
  return found;
}

// ===== the panels' updates ===============================================================

void CIPSwitcher::RebuildEntries(CSDevice& sw, IODeviceInfo* entry, bool input) {
  if (!entry)
    return;
  Entries& list = input ? sw.m_Inputs : sw.m_Outputs;
  int p = -1;
  int handed = -1;
  for (int q = 0; q < Count(list); ++q) {
    IODeviceInfo& other = *list[static_cast<size_t>(q)];
    if (&other == entry) {
      p = q;
      continue;
    }
    if (!IsSameString(other.m_strMAC, entry->m_strMAC))
      continue;
    entry->m_strMAC = other.m_strMAC;
    entry->m_strHost = other.m_strHost;
    entry->m_nIndex = other.m_nIndex;
    entry->m_nState = other.m_nState;
    entry->m_strName = other.m_strName;
    if (!input)
      entry->m_nId = other.m_nId;
    handed = other.m_nIndex;
    Revert(sw, other, q, input, false);
  }
  if (p < 0 || !m_host)
    return;
  if (sw.m_nKind == KIND_NV540_SWITCHER) {
    // Its entries are found NV540 units, never records of the transmitter and receiver tables:
    // the entry is bound to the unit with its MAC, and stays shown.
    const EntryUnit unit = FindEntryUnit(sw, *entry, input);
    entry->m_nIndex = unit.position;
    if (unit.device) {
      entry->m_nState |= kStateBound;
      unit.device->m_nFlags |= CSDevice::kFlagInUse;
    } else {
      entry->m_nState &= ~kStateBound;
    }
    m_host->SelectSwitcherEntry(sw, entry, input);
    m_host->ColorPanelLists(sw);
    return;
  }
  CIPCommandEngine& engine = m_host->IPEngine();
  const int count = input ? Used(engine.Transmitters, engine.TransmitterCount)
                          : Used(engine.Receivers, engine.ReceiverCount);
  const bool linked = sw.m_bLinked > 0;
  if (handed < 0) {
    for (int r = 0; r < count; ++r) {
      if (input) {
        const IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(r)];
        if (!IsSameString(t.MACAddress, entry->m_strMAC))
          continue;
        entry->m_strMAC = t.MACAddress;
        entry->m_strHost = t.IPAddress;
        entry->m_strName = t.Name;
      } else {
        const IPReceiverInfo& t = engine.Receivers[static_cast<size_t>(r)];
        if (!IsSameString(t.MACAddress, entry->m_strMAC))
          continue;
        if (linked) {
          entry->m_strHost = t.IPAddress;
          entry->m_nId = t.PendingGroupID;  // a group sent and not yet taken shows as set
          entry->m_strName = t.Name;
        }
      }
      entry->m_nIndex = r;
      entry->m_nState |= kStateBound;
      break;
    }
  }
  const int at = entry->m_nIndex;
  if (at >= 0 && at < count) {
    if (input) {
      IPTransmitterInfo& t = engine.Transmitters[static_cast<size_t>(at)];
      t.BindingState |= 1;
      if (linked && SendGroupId(at, entry->m_nId, true) == GroupSend::kRefused)
        engine.ReportNotQueued(FormatIPAddress(t.IPAddress), kGroupIdRequest, QString::number(entry->m_nId),
                               QString::fromLatin1(kTargetTx));
      m_host->RefreshProjectView();
      m_host->SelectIPTransmitter(at, true, false);
    } else {
      engine.Receivers[static_cast<size_t>(at)].BindingState |= 1;
      m_host->RefreshProjectView();
      m_host->SelectIPReceiver(at, true, false);
    }
  } else {
    m_host->SelectSwitcherEntry(sw, entry, input);
  }
  m_host->ColorPanelLists(sw);
}

void CIPSwitcher::RebuildIPInputs(CSDevice& sw, IODeviceInfo* entry) { RebuildEntries(sw, entry, true); }
void CIPSwitcher::RebuildIPOutputs(CSDevice& sw, IODeviceInfo* entry) { RebuildEntries(sw, entry, false); }

namespace {

IODeviceInfo* FirstByText(Entries& list, const QString& mac, int* position = nullptr) {
  for (int p = 0; p < Count(list); ++p)
    if (IsSameString(list[static_cast<size_t>(p)]->m_strMAC, mac)) {
      if (position)
        *position = p;
      return list[static_cast<size_t>(p)].get();
    }
  return nullptr;
}

}  // namespace

bool CIPSwitcher::SetInputStateByDevice(CSDevice& sw, IPTransmitterInfo& record, int value) {
  // A record's position means nothing to an NV540 switcher's entries.
  IODeviceInfo* e = sw.m_nKind == KIND_NV540_SWITCHER ? nullptr : FirstByText(sw.m_Inputs, record.MACAddress);
  if (!e)
    return false;
  // The name and address the user typed are the entry's once the unit takes them
  // (FollowUnitNameAddress), as its MAC is.
  record.PendingGroupID = e->m_nId;
  e->m_nIndex = value;
  e->m_nState |= kStateBound;
  sw.m_bModified = 1;
  return true;
}

bool CIPSwitcher::SetOutputStateByDevice(CSDevice& sw, IPReceiverInfo& record, int value) {
  // A record's position means nothing to an NV540 switcher's entries.
  IODeviceInfo* e = sw.m_nKind == KIND_NV540_SWITCHER ? nullptr : FirstByText(sw.m_Outputs, record.MACAddress);
  if (!e)
    return false;
  e->m_nId = record.PendingGroupID;
  e->m_nIndex = value;
  e->m_nState |= kStateBound;
  sw.m_bModified = 1;
  return true;
}

namespace {

bool ReplaceMAC(CSDevice& sw, Entries& list, const QString& key, const QString& mac) {
  IODeviceInfo* e = FirstByText(list, key);
  if (!e)
    return false;
  e->m_strMAC = mac;
  sw.m_bModified = 1;
  return true;
}

bool SetStateByUnit(CSDevice& sw, Entries& list, CSDevice& unit, int value, bool input) {
  IODeviceInfo* e = FirstByText(list, unit.m_Dev.m_strMAC);
  if (!e)
    return false;
  e->m_strName = unit.m_Edit.m_strName;
  e->m_strHost = unit.m_Edit.m_strIP;
  if (input)
    unit.m_nSystemId = unit.m_nSystemIdDev = e->m_nSystemId;
  e->m_nIndex = value;
  e->m_nState |= kStateBound;
  sw.m_bModified = 1;
  return true;
}

bool Release(CSDevice& sw, Entries& list, const QString& mac, bool input) {
  int p = -1;
  IODeviceInfo* e = FirstByText(list, mac, &p);
  if (!e)
    return false;
  Revert(sw, *e, p, input, false);
  sw.m_bModified = 1;
  return true;
}

}  // namespace

bool CIPSwitcher::FollowUnitMAC(bool input, int record, const QString& oldMAC) {
  if (!m_host)
    return false;
  CIPCommandEngine& engine = m_host->IPEngine();
  const int count =
      input ? Used(engine.Transmitters, engine.TransmitterCount) : Used(engine.Receivers, engine.ReceiverCount);
  const MACNumbers old = MACAddressNumbers(oldMAC);
  if (record < 0 || record >= count || !IsKnownMAC(old))
    return false;
  const auto macAt = [&](int k) -> const QString& {
    return input ? engine.Transmitters[static_cast<size_t>(k)].MACAddress
                 : engine.Receivers[static_cast<size_t>(k)].MACAddress;
  };
  // Units that share a MAC (a factory one) are told apart only by the position binding gave.
  bool shared = false;
  for (int k = 0; k < count && !shared; ++k)
    shared = k != record && MACAddressNumbers(macAt(k)) == old;
  bool followed = false;
  for (int i = 0; i < m_host->SwitcherCount(); ++i) {
    CSDevice* sw = m_host->SwitcherAt(i);
    if (!sw || sw->m_nKind == KIND_NV540_SWITCHER)
      continue;
    IODeviceInfo* named = nullptr;
    for (auto& e : input ? sw->m_Inputs : sw->m_Outputs) {
      if (!e || MACAddressNumbers(e->m_strMAC) != old)
        continue;
      if (e->m_nIndex == record && (e->m_nState & kStateBound)) {
        named = e.get();
        break;
      }
      if (!named && !shared)
        named = e.get();
    }
    if (!named)
      continue;
    named->m_strMAC = macAt(record);
    // The scan's own switcher is made from the tables again; a configuration has changed.
    if (i >= kEditedSwitcher)
      sw->m_bModified = 1;
    m_host->ColorPanelLists(*sw);
    followed = true;
  }
  if (followed)
    m_host->RefreshIPSystemTree();
  return followed;
}
bool CIPSwitcher::RouteNotTaken(const CIPCommandEngine& engine, const IPReceiverInfo& record) {
  // A user's group equal to the unit's is taken; the walk over what is on its way runs only for
  // the few records that hold another.
  return record.PendingGroupID != record.GroupID &&
         record.PendingGroupID != engine.GroupOnItsWay(record.IPAddress, false, record.GroupID);
}

int CIPSwitcher::ShownRoute(const CSDevice& sw, int user, int unit) {
  if (user == unit)
    return unit;
  for (const auto& in : sw.m_Inputs)
    if (in && in->m_nId == user)
      return user;
  return unit;
}

bool CIPSwitcher::FollowUnitNameAddress(bool input, int record) {
  if (!m_host)
    return false;
  CIPCommandEngine& engine = m_host->IPEngine();
  const int count =
      input ? Used(engine.Transmitters, engine.TransmitterCount) : Used(engine.Receivers, engine.ReceiverCount);
  if (record < 0 || record >= count)
    return false;
  const QString& name = input ? engine.Transmitters[static_cast<size_t>(record)].Name
                              : engine.Receivers[static_cast<size_t>(record)].Name;
  const QString& address = input ? engine.Transmitters[static_cast<size_t>(record)].IPAddress
                                 : engine.Receivers[static_cast<size_t>(record)].IPAddress;
  const MACNumbers mac = MACAddressNumbers(input ? engine.Transmitters[static_cast<size_t>(record)].MACAddress
                                                 : engine.Receivers[static_cast<size_t>(record)].MACAddress);
  if (!IsKnownMAC(mac))
    return false;
  bool followed = false;
  for (int i = 0; i < m_host->SwitcherCount(); ++i) {
    CSDevice* sw = m_host->SwitcherAt(i);
    if (!sw || sw->m_nKind == KIND_NV540_SWITCHER)
      continue;
    bool changed = false;
    for (auto& e : input ? sw->m_Inputs : sw->m_Outputs) {
      if (!e || e->m_nIndex != record || !(e->m_nState & kStateBound) || MACAddressNumbers(e->m_strMAC) != mac)
        continue;
      if (e->m_strName != name || e->m_strHost != address) {
        e->m_strName = name;
        e->m_strHost = address;
        changed = true;
      }
    }
    if (!changed)
      continue;
    if (i >= kEditedSwitcher)
      sw->m_bModified = 1;
    m_host->FillIPSwitcherLists(*sw);
    followed = true;
  }
  if (followed)
    m_host->RefreshIPSystemTree();
  return followed;
}

bool CIPSwitcher::SetInputStateByUnit(CSDevice& sw, CSDevice& unit, int value) {
  return SetStateByUnit(sw, sw.m_Inputs, unit, value, true);
}
bool CIPSwitcher::SetOutputStateByUnit(CSDevice& sw, CSDevice& unit, int value) {
  return SetStateByUnit(sw, sw.m_Outputs, unit, value, false);
}
bool CIPSwitcher::ReplaceInputMACOfUnit(CSDevice& sw, const CSDevice& unit, const QString& mac) {
  return ReplaceMAC(sw, sw.m_Inputs, unit.m_Dev.m_strMAC, mac);
}
bool CIPSwitcher::ReplaceOutputMACOfUnit(CSDevice& sw, const CSDevice& unit, const QString& mac) {
  return ReplaceMAC(sw, sw.m_Outputs, unit.m_Dev.m_strMAC, mac);
}
bool CIPSwitcher::ReleaseInputOfRecord(CSDevice& sw, const IPTransmitterInfo& record) {
  return Release(sw, sw.m_Inputs, record.MACAddress, true);
}
bool CIPSwitcher::ReleaseOutputOfRecord(CSDevice& sw, const IPReceiverInfo& record) {
  return Release(sw, sw.m_Outputs, record.MACAddress, false);
}

// ===== the switcher list in step with the found units ====================================

void CIPSwitcher::RefreshIPSwitcher() {
  if (!m_host)
    return;
  const int count = m_host->SwitcherCount();
  if (count > kEditedSwitcher)
    if (CSDevice* edited = m_host->SwitcherAt(kEditedSwitcher)) {
      SyncIPSwitcher(*edited);
      m_host->RefreshIPSystemTree();
    }
  if (m_host->SelectedDevice()) {
    if (count > kScanNV540Switcher)
      if (CSDevice* nv540 = m_host->SwitcherAt(kScanNV540Switcher))
        BindIPSwitcherEndpoints(*nv540);
    return;
  }
  const CIPCommandEngine& engine = m_host->IPEngine();
  if ((engine.SelectedTx >= 0 || engine.SelectedRx >= 0) && count > kScanIPSwitcher)
    if (CSDevice* ip = m_host->SwitcherAt(kScanIPSwitcher))
      BindIPSwitcherEndpoints(*ip);
}

void CIPSwitcher::RefreshAllSwitchers() {
  if (!m_host || m_host->SwitcherCount() <= kEditedSwitcher)
    return;
  // Work that cannot be split (milliseconds at a large site): the split work after it in the
  // turn (a page's bodies made again for the new colours) counts it in the turn's share.
  qxms::NoteTurnWork();
  // Binding may select a record again, which reaches the window: the count is read each time.
  for (int i = kEditedSwitcher; i < m_host->SwitcherCount(); ++i)
    if (CSDevice* sw = m_host->SwitcherAt(i)) {
      SyncIPSwitcher(*sw);
      m_host->ColorPanelLists(*sw);
    }
  m_host->RefreshIPSystemTree();
}

// ===== the routes the units report ==========================================================

std::vector<int> CIPSwitcher::TakeReportedGroups(bool receivers, const std::vector<int>& records) {
  std::vector<int> moved;
  if (!m_host || m_host->SwitcherCount() <= kScanIPSwitcher)
    return moved;
  CSDevice* sw = m_host->SwitcherAt(kScanIPSwitcher);
  if (!sw || sw->m_nKind == KIND_NV540_SWITCHER)
    return moved;
  CIPCommandEngine& engine = m_host->IPEngine();
  Entries& list = receivers ? sw->m_Outputs : sw->m_Inputs;
  const int count = receivers ? Used(engine.Receivers, engine.ReceiverCount)
                              : Used(engine.Transmitters, engine.TransmitterCount);
  // The groups an input left or took: the outputs carrying them may show another input now.
  std::vector<int> groups;
  for (int r : records) {
    if (r < 0 || r >= count || r >= Count(list) || !list[static_cast<size_t>(r)])
      continue;
    const size_t at = static_cast<size_t>(r);
    const bool read = receivers ? engine.Receivers[at].GroupRead : engine.Transmitters[at].GroupRead;
    // The user's group where set (a route waiting for the unit's Done, or one it did not take),
    // else the unit's: a read while a route waits does not put the old route back.
    const int group = receivers ? ShownRoute(*sw, engine.Receivers[at].PendingGroupID, engine.Receivers[at].GroupID)
                                : engine.Transmitters[at].PendingGroupID;
    IODeviceInfo& e = *list[at];
    const int mark = receivers && RouteNotTaken(engine, engine.Receivers[at]) ? kStateRouteNotTaken : 0;
    if (!read || (e.m_nId == group && (e.m_nState & kStateRouteNotTaken) == mark))
      continue;
    if (receivers) {
      e.m_nState = (e.m_nState & ~kStateRouteNotTaken) | mark;
      moved.push_back(r);
    } else {
      groups.push_back(e.m_nId);
      groups.push_back(group);
    }
    e.m_nId = group;
  }
  if (!groups.empty()) {
    std::sort(groups.begin(), groups.end());
    for (int o = 0; o < Count(sw->m_Outputs); ++o) {
      const IODeviceInfo* out = sw->m_Outputs[static_cast<size_t>(o)].get();
      if (out && std::binary_search(groups.begin(), groups.end(), out->m_nId))
        moved.push_back(o);
    }
  }
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  return moved;
}
