#include "network/registration.h"

#include "core/keyindex.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"

#include <algorithm>
#include <array>
#include <span>

using namespace registration;

namespace {

QString L(const char* text) { return QString::fromLatin1(text); }

using IPKey = std::array<int, 4>;

std::span<const int> KnownAfter(const CKeyIndex<MACNumbers>& index, const MACNumbers& mac, int after) {
  return IsKnownMAC(mac) ? index.After(mac, after) : std::span<const int>{};
}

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
  auto sameAddress = [](const DeviceList& list, const QString& address) -> CSDevice* {
    for (const auto& d : list)
      if (d && IsSameIPAddress(d->m_Dev.m_strIP, address))
        return d.get();
    return nullptr;
  };
  for (const auto& found : m_lists.discovered) {
    if (!found || found->m_nKind == KIND_NV540ENC || found->m_nKind == KIND_NV540DEC)
      continue;  // the probe registers the NV540 units
    const QString address = found->m_Dev.m_strIP;
    if (CSDevice* known = sameAddress(m_lists.controllers, address)) {
      if (known->m_nKind == KIND_UNKNOWN) {
        known->m_nKind = KIND_RL300;
        known->m_strModel = L(kRelayModel);
        known->m_Edit.m_strName = known->m_strModel;
      }
      continue;
    }
    if (sameAddress(m_lists.encoders, address) || sameAddress(m_lists.decoders, address))
      continue;
    auto device = std::make_unique<CSDevice>(m_host->DiscoveryDeviceOwner());
    device->m_Edit.m_strIP = device->m_Dev.m_strIP = address;
    device->m_Edit.m_strTcpPort = device->m_Dev.m_strTcpPort = found->m_Dev.m_strTcpPort;
    device->m_nKind = KIND_RL300;
    device->m_strModel = L(kRelayModel);
    device->m_Edit.m_strName = device->m_strModel;
    m_host->AddStatusLine(FoundLine(*device) + QStringLiteral("\r\n"));
    m_lists.controllers.push_back(std::move(device));
  }
}

// Each pair with a clash is found through an index of its key, never by comparing every pair:
// a site of 2048 units has two million pairs. The lines come in the order of the pairs all
// the same: by the first record, then by the second, and for one pair address, MAC, group.
void CDeviceRegistration::ReportClashes(const CIPCommandEngine& engine) {
  auto clash = [&](const QString& head, const QString& first, const QString& second) {
    AddTimed(head + L(kSeparator) + first + L(kJoiner) + second + QStringLiteral("\r\n"));
  };
  const int tx = std::clamp(engine.TransmitterCount, 0, static_cast<int>(engine.Transmitters.size()));
  const int rx = std::clamp(engine.ReceiverCount, 0, static_cast<int>(engine.Receivers.size()));
  auto txAt = [&](int i) -> const IPTransmitterInfo& { return engine.Transmitters[static_cast<size_t>(i)]; };
  auto rxAt = [&](int i) -> const IPReceiverInfo& { return engine.Receivers[static_cast<size_t>(i)]; };

  CKeyIndex<IPKey> txByIP, rxByIP;
  CKeyIndex<MACNumbers> txByMAC, rxByMAC;
  CKeyIndex<int> txByGroup;
  for (int i = 0; i < tx; ++i) {
    txByIP.Add(IPAddressNumbers(txAt(i).IPAddress), i);
    AddKnownMAC(txByMAC, txAt(i).MACAddress, i);
    if (txAt(i).GroupID != 0)
      txByGroup.Add(txAt(i).GroupID, i);
  }
  for (int i = 0; i < rx; ++i) {
    rxByIP.Add(IPAddressNumbers(rxAt(i).IPAddress), i);
    AddKnownMAC(rxByMAC, rxAt(i).MACAddress, i);
  }

  for (int i = 0; i < tx; ++i) {
    const IPTransmitterInfo& a = txAt(i);
    if (a.IPAddress.isEmpty())
      continue;
    const IPKey ip = IPAddressNumbers(a.IPAddress);
    const MACNumbers mac = MACAddressNumbers(a.MACAddress);
    MergeByPosition<3>({txByIP.After(ip, i), KnownAfter(txByMAC, mac, i), txByGroup.After(a.GroupID, i)},
                       [&](int which, int j) {
                         const QString& other = txAt(j).Name;
                         if (which == 0)
                           clash(L(kSameIP) + a.IPAddress, a.Name, other);
                         else if (which == 1)
                           clash(L(kSameMAC) + a.MACAddress, a.Name, other);
                         else
                           clash(L(kSameGroup) + QString::number(a.GroupID), a.Name, other);
                       });
    MergeByPosition<2>({rxByIP.After(ip, -1), KnownAfter(rxByMAC, mac, -1)}, [&](int which, int k) {
      clash(L(which == 0 ? kSameIP : kSameMAC) + (which == 0 ? a.IPAddress : a.MACAddress), a.Name, rxAt(k).Name);
    });
  }
  for (int i = 0; i < rx; ++i) {
    const IPReceiverInfo& a = rxAt(i);
    if (a.IPAddress.isEmpty())
      continue;
    MergeByPosition<2>({rxByIP.After(IPAddressNumbers(a.IPAddress), i),
                        KnownAfter(rxByMAC, MACAddressNumbers(a.MACAddress), i)},
                       [&](int which, int j) {
                         clash(L(which == 0 ? kSameIP : kSameMAC) + (which == 0 ? a.IPAddress : a.MACAddress), a.Name,
                               rxAt(j).Name);
                       });
  }

  const DeviceList& c = m_lists.controllers;
  CKeyIndex<IPKey> byIP;
  CKeyIndex<MACNumbers> byMAC;
  for (size_t i = 0; i < c.size(); ++i) {
    byIP.Add(IPAddressNumbers(c[i]->m_Dev.m_strIP), static_cast<int>(i));
    AddKnownMAC(byMAC, c[i]->m_Dev.m_strMAC, static_cast<int>(i));
  }
  for (size_t i = 0; i < c.size(); ++i) {
    const CSDevice& a = *c[i];
    const QString model = DeviceModelText(a.m_nKind);
    const int at = static_cast<int>(i);
    MergeByPosition<2>({byIP.After(IPAddressNumbers(a.m_Dev.m_strIP), at),
                        KnownAfter(byMAC, MACAddressNumbers(a.m_Dev.m_strMAC), at)},
                       [&](int which, int j) {
                         const QString head = which == 0 ? QStringLiteral(": Same IP Address:") + a.m_Dev.m_strIP
                                                         : QStringLiteral(": Same MAC Address:") + a.m_Dev.m_strMAC;
                         clash(model + head, a.m_Edit.m_strName, c[static_cast<size_t>(j)]->m_Edit.m_strName);
                       });
  }
}
