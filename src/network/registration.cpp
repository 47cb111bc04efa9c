#include "network/registration.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"

#include <algorithm>

using namespace registration;

namespace {

QString L(const char* text) { return QString::fromLatin1(text); }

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

void CDeviceRegistration::ReportClashes(const CIPCommandEngine& engine) {
  auto clash = [&](const QString& head, const QString& first, const QString& second) {
    AddTimed(head + L(kSeparator) + first + L(kJoiner) + second + QStringLiteral("\r\n"));
  };
  const int tx = std::clamp(engine.TransmitterCount, 0, static_cast<int>(engine.Transmitters.size()));
  const int rx = std::clamp(engine.ReceiverCount, 0, static_cast<int>(engine.Receivers.size()));
  for (int i = 0; i < tx; ++i) {
    const IPTransmitterInfo& a = engine.Transmitters[static_cast<size_t>(i)];
    if (a.IPAddress.isEmpty())
      continue;
    for (int j = i + 1; j < tx; ++j) {
      const IPTransmitterInfo& b = engine.Transmitters[static_cast<size_t>(j)];
      if (IsSameIPAddress(a.IPAddress, b.IPAddress))
        clash(L(kSameIP) + a.IPAddress, a.Name, b.Name);
      if (IsSameMACAddress(a.MACAddress, b.MACAddress))
        clash(L(kSameMAC) + a.MACAddress, a.Name, b.Name);
      if (b.GroupID != 0 && a.GroupID == b.GroupID)
        clash(L(kSameGroup) + QString::number(a.GroupID), a.Name, b.Name);
    }
    for (int k = 0; k < rx; ++k) {
      const IPReceiverInfo& b = engine.Receivers[static_cast<size_t>(k)];
      if (IsSameIPAddress(a.IPAddress, b.IPAddress))
        clash(L(kSameIP) + a.IPAddress, a.Name, b.Name);
      if (IsSameMACAddress(a.MACAddress, b.MACAddress))
        clash(L(kSameMAC) + a.MACAddress, a.Name, b.Name);
    }
  }
  for (int i = 0; i < rx; ++i) {
    const IPReceiverInfo& a = engine.Receivers[static_cast<size_t>(i)];
    if (a.IPAddress.isEmpty())
      continue;
    for (int j = i + 1; j < rx; ++j) {
      const IPReceiverInfo& b = engine.Receivers[static_cast<size_t>(j)];
      if (IsSameIPAddress(a.IPAddress, b.IPAddress))
        clash(L(kSameIP) + a.IPAddress, a.Name, b.Name);
      if (IsSameMACAddress(a.MACAddress, b.MACAddress))
        clash(L(kSameMAC) + a.MACAddress, a.Name, b.Name);
    }
  }
  const DeviceList& c = m_lists.controllers;
  for (size_t i = 0; i < c.size(); ++i)
    for (size_t j = i + 1; j < c.size(); ++j) {
      const QString model = DeviceModelText(c[i]->m_nKind);
      if (IsSameIPAddress(c[i]->m_Dev.m_strIP, c[j]->m_Dev.m_strIP))
        clash(model + QStringLiteral(": Same IP Address:") + c[i]->m_Dev.m_strIP, c[i]->m_Edit.m_strName,
              c[j]->m_Edit.m_strName);
      if (IsSameMACAddress(c[i]->m_Dev.m_strMAC, c[j]->m_Dev.m_strMAC))
        clash(model + QStringLiteral(": Same MAC Address:") + c[i]->m_Dev.m_strMAC, c[i]->m_Edit.m_strName,
              c[j]->m_Edit.m_strName);
    }
}
