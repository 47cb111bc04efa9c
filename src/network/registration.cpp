#include "network/registration.h"

#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "core/unitvalue.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>

using namespace registration;

namespace {

QString L(const char* text) { return QString::fromLatin1(text); }

using IPKey = std::array<int, 4>;

// Walks several ascending position lists together: `visit(list, position)` for every entry,
// by position, and for one position in the order of the lists.
template <size_t N, typename Visit>
void MergeByPosition(std::array<std::span<const int>, N> lists, Visit visit) {
  std::array<size_t, N> at{};
  for (;;) {
    int next = -1;
    for (size_t l = 0; l < N; ++l)
      if (at[l] < lists[l].size() && (next < 0 || lists[l][at[l]] < next))
        next = lists[l][at[l]];
    if (next < 0)
      return;
    for (size_t l = 0; l < N; ++l)
      if (at[l] < lists[l].size() && lists[l][at[l]] == next) {
        visit(static_cast<int>(l), next);
        ++at[l];
      }
  }
}

}  // namespace

void CDeviceRegistration::AddTimed(const QString& text) { m_host->AddStatusLine(m_host->FormatTimeStamp() + text); }

QString CDeviceRegistration::FoundLine(const CSDevice& device) const {
  return m_host->FormatTimeStamp() + device.m_Edit.m_strIP + L(kSeparator) + device.m_Edit.m_strName + L(kFoundTail);
}

void CDeviceRegistration::InsertByAddress(DeviceList& list, std::unique_ptr<CSDevice> device) {
  const QString address = device->m_Dev.m_strIP;
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const std::unique_ptr<CSDevice>& d) { return IsIPAddressLess(address, d->m_Dev.m_strIP); });
  list.insert(at, std::move(device));
}

void CDeviceRegistration::Register(ProbeTable& table, const CIPCommandEngine& engine, int verbose) {
  RegisterProbeResults(table, verbose);
  RegisterDiscoveryResults();
  ReportClashes(engine);
}

void CDeviceRegistration::RegisterProbeResults(ProbeTable& table, int verbose) {
  // The probe has no busy worker now; the lock only orders this read after their writes.
  std::lock_guard lock(table.lock);
  for (int e = 1; e < kProbeEntries; ++e) {
    const ProbeEntry& entry = table.entries[static_cast<size_t>(e)];
    if (!entry.alive)
      continue;
    auto device = std::make_unique<CSDevice>(m_host->DiscoveryDeviceOwner());
    device->m_Edit.m_strIP = device->m_Dev.m_strIP = entry.address;
    device->m_Edit.m_strName = device->m_Dev.m_strName = QStringLiteral("unknown");
    device->ParseDeviceReply(entry.reply);
    const int kind = device->m_nKind;
    if (kind == KIND_UNKNOWN) {
      AddTimed(L(kUnknownDevice) + entry.address + QStringLiteral("\r\n"));
      continue;
    }
    device->m_Edit.m_strMAC = device->m_Dev.m_strMAC;
    QString line = FoundLine(*device);
    CSDevice* placed = device.get();
    if (kind == KIND_NV540ENC) {
      InsertByAddress(m_lists.encoders, std::move(device));
      if (!entry.capture.isEmpty()) {
        placed->ParseNetworkStatus(entry.capture);
        m_lists.configuration = placed;
        m_host->AddStatusLine(line + L(kConfiguration));
        if (verbose > 0 && !entry.captureLog.isEmpty())
          m_host->AddStatusLine(entry.captureLog);
      } else {
        m_host->AddStatusLine(line + QStringLiteral("\r\n"));
      }
      continue;
    }
    InsertByAddress(kind == KIND_NV540DEC ? m_lists.decoders : m_lists.controllers, std::move(device));
    m_host->AddStatusLine(line + QStringLiteral("\r\n"));
  }
}

void CDeviceRegistration::RegisterDiscoveryResults() {
  // The lists' addresses as the comparison reads them, each found at once: a walk of the
  // controller list per relay grows with the square of the relays that answered. The first
  // device of an address is the one found.
  std::map<IPKey, CSDevice*> controllers;
  std::set<IPKey> units;
  for (const auto& d : m_lists.controllers)
    if (d)
      controllers.emplace(IPAddressNumbers(d->m_Dev.m_strIP), d.get());
  for (const DeviceList* list : {&m_lists.encoders, &m_lists.decoders})
    for (const auto& d : *list)
      if (d)
        units.insert(IPAddressNumbers(d->m_Dev.m_strIP));
  for (const auto& found : m_lists.discovered) {
    if (!found || found->m_nKind == KIND_NV540ENC || found->m_nKind == KIND_NV540DEC)
      continue;  // the probe registers the NV540 units
    const QString address = found->m_Dev.m_strIP;
    const IPKey key = IPAddressNumbers(address);
    if (const auto at = controllers.find(key); at != controllers.end()) {
      CSDevice* known = at->second;
      if (known->m_nKind == KIND_UNKNOWN) {
        known->m_nKind = KIND_RL300;
        known->m_strModel = L(kRelayModel);
        TakeUnitText(known->m_Edit.m_strName, known->m_Dev.m_strName, known->m_strModel);
      }
      continue;
    }
    if (units.count(key) > 0)
      continue;
    auto device = std::make_unique<CSDevice>(m_host->DiscoveryDeviceOwner());
    device->m_Edit.m_strIP = device->m_Dev.m_strIP = address;
    device->m_Edit.m_strTcpPort = device->m_Dev.m_strTcpPort = found->m_Dev.m_strTcpPort;
    device->m_nKind = KIND_RL300;
    device->m_strModel = L(kRelayModel);
    device->m_Edit.m_strName = device->m_Dev.m_strName = device->m_strModel;  // no read yet: the label
    // Every relay is listed (the discovery list keeps a bounded number of them, so this list
    // is bounded too); its line is routine, within the budget.
    m_host->WriteSourceLine(LineSource::Found, kRelayLineSource, [] { return L(kRelayCountLabel); }, "units found",
                            [&] { return FoundLine(*device) + QStringLiteral("\r\n"); });
    controllers.emplace(key, device.get());
    m_lists.controllers.push_back(std::move(device));
  }
}

namespace {

// The positions that share one key, of which the first kClashUnitsNamed are named in pair lines.
template <typename Key>
class CNamedKeys {
public:
  void Add(const Key& key, int position) { m_index.Add(key, position); }
  // The named positions of `key` after `after` and before `before`; none when `position` is not
  // named itself.
  std::span<const int> NamedPartners(const Key& key, int position, int after, int before) const {
    const std::span<const int> named = Named(key);
    if (named.empty() || position > named.back())
      return {};
    const auto from = std::upper_bound(named.begin(), named.end(), after);
    const auto to = std::lower_bound(from, named.end(), before);
    return named.subspan(static_cast<size_t>(from - named.begin()), static_cast<size_t>(to - from));
  }
  std::span<const int> Named(const Key& key) const {
    const std::span<const int> all = m_index.At(key);
    return all.first(std::min(all.size(), static_cast<size_t>(kClashUnitsNamed)));
  }
  // `visit(all positions)` for every key with more units than are named, by its first position.
  template <typename Visit>
  void ForEachCrowded(Visit visit) const {
    std::vector<std::span<const int>> crowded;
    m_index.ForEach([&](const Key&, std::span<const int> all) {
      if (all.size() > static_cast<size_t>(kClashUnitsNamed))
        crowded.push_back(all);
    });
    std::sort(crowded.begin(), crowded.end(), [](auto a, auto b) { return a.front() < b.front(); });
    for (std::span<const int> all : crowded)
      visit(all);
  }

private:
  CKeyIndex<Key> m_index;
};

void AddKnownMAC(CNamedKeys<MACNumbers>& index, const QString& mac, int position) {
  const MACNumbers key = MACAddressNumbers(mac);
  if (IsKnownMAC(key))
    index.Add(key, position);
}

}  // namespace

// Each pair with a clash is found through an index of its key, never by comparing every pair:
// a site of 2048 units has two million pairs. The lines come in the order of the pairs all
// the same: by the first record, then by the second, and for one pair address, MAC, group.
// Each key names its first units pair by pair, the rest in one line, and the lines of a
// registration are bounded in all: units a host claims at one address, MAC or group would
// otherwise give a line per pair and push the session's lines out of the log. They go to the
// log in one piece.
void CDeviceRegistration::ReportClashes(const CIPCommandEngine& engine) {
  QString lines;
  const QString stamp = m_host->FormatTimeStamp();
  int written = 0, unwritten = 0;
  // Past the bound a pair is only counted, its line not even made.
  auto room = [&] {
    if (written < kClashLinesWritten)
      return true;
    ++unwritten;
    return false;
  };
  auto clash = [&](const QString& head, const QString& first, const QString& second) {
    ++written;
    lines += stamp + head + L(kSeparator) + first + L(kJoiner) + second + QStringLiteral("\r\n");
  };
  // "N more units share it", and where the user finds them all.
  auto crowded = [&](const QString& head, std::span<const int> all, const QString& where) {
    lines += stamp + head +
             QStringLiteral(" - %1 more units share it; %2 them all\r\n").arg(all.size() - kClashUnitsNamed).arg(where);
  };

  const int tx = std::clamp(engine.TransmitterCount, 0, static_cast<int>(engine.Transmitters.size()));
  const int rx = std::clamp(engine.ReceiverCount, 0, static_cast<int>(engine.Receivers.size()));
  auto txAt = [&](int i) -> const IPTransmitterInfo& { return engine.Transmitters[static_cast<size_t>(i)]; };
  auto rxAt = [&](int i) -> const IPReceiverInfo& { return engine.Receivers[static_cast<size_t>(i)]; };
  // Transmitters and receivers share one index of addresses and one of MACs: a transmitter is
  // at its own position, receiver k at tx + k.
  auto nameAt = [&](int p) -> const QString& { return p < tx ? txAt(p).Name : rxAt(p - tx).Name; };
  auto ipAt = [&](int p) -> const QString& { return p < tx ? txAt(p).IPAddress : rxAt(p - tx).IPAddress; };
  auto macAt = [&](int p) -> const QString& { return p < tx ? txAt(p).MACAddress : rxAt(p - tx).MACAddress; };

  CNamedKeys<IPKey> byIP;
  CNamedKeys<MACNumbers> byMAC;
  CNamedKeys<int> txByGroup;
  for (int p = 0; p < tx + rx; ++p) {
    byIP.Add(IPAddressNumbers(ipAt(p)), p);
    AddKnownMAC(byMAC, macAt(p), p);
    if (p < tx && txAt(p).GroupID != 0)
      txByGroup.Add(txAt(p).GroupID, p);
  }
  const int end = tx + rx;
  for (int p = 0; p < end; ++p) {
    if (ipAt(p).isEmpty())
      continue;
    const QString& name = nameAt(p);
    const IPKey ip = IPAddressNumbers(ipAt(p));
    const MACNumbers mac = MACAddressNumbers(macAt(p));
    auto pairLine = [&](int which, int q) {
      if (!room())
        return;
      if (which == 0)
        clash(L(kSameIP) + ipAt(p), name, nameAt(q));
      else if (which == 1)
        clash(L(kSameMAC) + macAt(p), name, nameAt(q));
      else
        clash(L(kSameGroup) + QString::number(txAt(p).GroupID), name, nameAt(q));
    };
    const std::span<const int> none;
    if (p < tx) {
      // Later transmitters by address, MAC and group, then every receiver by address and MAC.
      const int group = txAt(p).GroupID;
      MergeByPosition<3>({byIP.NamedPartners(ip, p, p, tx),
                          IsKnownMAC(mac) ? byMAC.NamedPartners(mac, p, p, tx) : none,
                          group != 0 ? txByGroup.NamedPartners(group, p, p, tx) : none},
                         pairLine);
      MergeByPosition<2>({byIP.NamedPartners(ip, p, tx - 1, end),
                          IsKnownMAC(mac) ? byMAC.NamedPartners(mac, p, tx - 1, end) : none},
                         pairLine);
    } else {
      MergeByPosition<2>({byIP.NamedPartners(ip, p, p, end),
                          IsKnownMAC(mac) ? byMAC.NamedPartners(mac, p, p, end) : none},
                         pairLine);
    }
  }
  // The panes that list the units past the named ones.
  auto panes = [&](std::span<const int> all) {
    const auto extra = all.subspan(static_cast<size_t>(kClashUnitsNamed));
    const bool transmitters = extra.front() < tx, receivers = extra.back() >= tx;
    return transmitters && receivers ? QStringLiteral("the IP Transmitters and IP Receivers panes list")
           : transmitters            ? QStringLiteral("the IP Transmitters pane lists")
                                     : QStringLiteral("the IP Receivers pane lists");
  };
  byIP.ForEachCrowded([&](std::span<const int> all) { crowded(L(kSameIP) + ipAt(all.front()), all, panes(all)); });
  byMAC.ForEachCrowded([&](std::span<const int> all) { crowded(L(kSameMAC) + macAt(all.front()), all, panes(all)); });
  txByGroup.ForEachCrowded([&](std::span<const int> all) {
    crowded(L(kSameGroup) + QString::number(txAt(all.front()).GroupID), all, panes(all));
  });

  const DeviceList& c = m_lists.controllers;
  const int controllers = static_cast<int>(c.size());
  CNamedKeys<IPKey> controllerByIP;
  CNamedKeys<MACNumbers> controllerByMAC;
  for (int i = 0; i < controllers; ++i) {
    controllerByIP.Add(IPAddressNumbers(c[static_cast<size_t>(i)]->m_Dev.m_strIP), i);
    AddKnownMAC(controllerByMAC, c[static_cast<size_t>(i)]->m_Dev.m_strMAC, i);
  }
  auto modelHead = [&](int i, bool ip) {
    const CSDevice& a = *c[static_cast<size_t>(i)];
    return DeviceModelText(a.m_nKind) + (ip ? QStringLiteral(": Same IP Address:") + a.m_Dev.m_strIP
                                            : QStringLiteral(": Same MAC Address:") + a.m_Dev.m_strMAC);
  };
  for (int i = 0; i < controllers; ++i) {
    const CSDevice& a = *c[static_cast<size_t>(i)];
    const MACNumbers mac = MACAddressNumbers(a.m_Dev.m_strMAC);
    MergeByPosition<2>({controllerByIP.NamedPartners(IPAddressNumbers(a.m_Dev.m_strIP), i, i, controllers),
                        IsKnownMAC(mac) ? controllerByMAC.NamedPartners(mac, i, i, controllers)
                                        : std::span<const int>{}},
                       [&](int which, int j) {
                         if (room())
                           clash(modelHead(i, which == 0), a.m_Edit.m_strName,
                                 c[static_cast<size_t>(j)]->m_Edit.m_strName);
                       });
  }
  const QString devicesPane = QStringLiteral("the Devices pane lists");
  controllerByIP.ForEachCrowded(
      [&](std::span<const int> all) { crowded(modelHead(all.front(), true), all, devicesPane); });
  controllerByMAC.ForEachCrowded(
      [&](std::span<const int> all) { crowded(modelHead(all.front(), false), all, devicesPane); });

  if (unwritten > 0)
    lines += stamp + QStringLiteral("Clash lines: %1 more not written (%2 were).\r\n").arg(unwritten).arg(written);
  if (!lines.isEmpty())
    m_host->AddStatusLine(lines);
}
