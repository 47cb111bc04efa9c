#include "network/networkscan.h"

#include "network/discovery.h"
#include "ui/dialognetscan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace scan;

namespace {

bool IsScanCommand(int command) { return command == kCmdNetworkScan || command == kCmdAddToScan; }

QString SubnetPrefix(const QString& address) {
  uint32_t a = 0;
  if (!ParseDottedAddress(address, a))
    return {};
  return QString::asprintf("%u.%u.%u.", a >> 24, (a >> 16) & 255, (a >> 8) & 255);
}

}  // namespace

QString scan::UnboundPortText(const UnboundPort& port) {
  if (port.error == EADDRINUSE)
    return QStringLiteral("Port %1 is held by another program: its replies cannot be received").arg(port.port);
  return QStringLiteral("Port %1 cannot be bound: %2").arg(port.port).arg(QString::fromLocal8Bit(std::strerror(port.error)));
}

void CNetworkScan::BeginCommand(int command) {
  if (m_nCommand != 0)
    return;  // a command's steps are still running
  const bool isScan = IsScanCommand(command);
  // Add to Scan too: its list refresh reads the shown configuration again from its file, so
  // unsaved edits are asked about first.
  if (!m_host->ConfirmSaveSwitcher())
    return;
  m_host->CloseScanLinks(command == kCmdAddToScan, isScan);
  if (isScan) {
    m_host->CloseCommandSockets();
    m_LocalAddresses.clear();
    const bool listed = m_host->GetLocalAddresses(m_LocalAddresses) && !m_LocalAddresses.isEmpty();
    if (command == kCmdNetworkScan) {
      if (!listed) {
        m_host->ShowScanError(QString::fromLatin1(kNoNetwork), QString::fromLatin1(kNoNetworkCaption));
        return;
      }
      QString chosen = m_LocalAddresses.first();
      if (m_LocalAddresses.size() > 1) {
        int preselected = 0;
        for (int i = 0; i < m_LocalAddresses.size(); ++i)
          if (SameAddress(m_LocalAddresses[i], m_strOwnIP))
            preselected = i;
        const int index = m_host->ChooseNetwork(m_LocalAddresses, preselected);
        if (index < 0 || index >= m_LocalAddresses.size())
          return;
        chosen = m_LocalAddresses[index];
      }
      m_strOwnIP = chosen;
      m_strSubnetPrefix = SubnetPrefix(chosen);
      m_host->PrepareScanHeader(m_strOwnIP, true);
    } else {
      bool still = false;
      for (const QString& a : m_LocalAddresses)
        still = still || SameAddress(a, m_strOwnIP);
      if (!still) {
        m_host->ShowScanError(QString::fromLatin1(kNetworkChanged), QString::fromLatin1(kNetworkChangedCaption));
        return;
      }
      m_host->PrepareScanHeader(m_strOwnIP, false);
    }
    m_Unbound = m_host->StartScanSockets();
    if (!m_Unbound.empty()) {
      // A second copy of the program, or another one, holds a port: the scan goes on (the
      // subnet probe still works), but the user learns why units may not be heard.
      QStringList texts;
      for (const UnboundPort& p : m_Unbound)
        texts << UnboundPortText(p);
      const QString text = texts.join(QStringLiteral(".\r\n")) + QStringLiteral(".");
      m_host->AddStatusLineTimed(text + QStringLiteral("\r\n"));
      m_host->ShowScanError(text, QString::fromLatin1(kPortsCaption));
    }
    m_host->RecreateIPSwitchers();
    m_host->ShowScanDialogAhead(ScanNetworkText());
  }
  // The 300 ms wait is the next step of the continuation timer. A connect command shows its
  // mode at once (the links are closed already, so nothing in the lists it empties still
  // talks); its USB scan starts after the wait, when the ports the links held are free.
  m_nCommand = command;
  m_nStage = 1;
  if (!isScan)
    EnterMode(command);
  m_host->AddTimer(kTimerKindScanCommand, kLinkCloseWait);
}

void CNetworkScan::EnterMode(int command) {
  m_host->SetConnectionChecks(command);
  m_nConnectionMode = command == kCmdNetworkScan ? 1 : command == kCmdAddToScan ? 2 : command == kCmdConnectLan ? 4 : 3;
  m_host->ClearProperties();
  if (IsScanCommand(command))
    m_bScanStarted = 1;
  // A connect command ends a scan that still runs; a scan command begins one.
  SetScanRunning(IsScanCommand(command));
  if (command != kCmdAddToScan)
    m_host->ClearScanLists();
  m_host->KillTimerByKind(kTimerKindRequests);
  m_host->KillTimerByKind(kTimerKindScan);
  if (!IsScanCommand(command) && command != kCmdConnectRs232)
    m_host->RefreshScanPanes(true);
}

void CNetworkScan::OnCommandStep() {
  m_host->KillTimerByKind(kTimerKindScanCommand);
  const int command = m_nCommand;
  if (command == 0)
    return;
  if (m_nStage == 1) {
    if (!IsScanCommand(command)) {
      m_host->StartDirectConnection();
      m_nCommand = 0;
      return;
    }
    EnterMode(command);
    m_host->ResetRequestRing();
    // The outside entries are emptied before the first query, not when the dialog starts:
    // a unit that answers during the spacing below keeps the entry its reply took.
    ClearOutsideEntries();
    m_host->SendDiscoveryQuery(discovery::kQueryNV540);
    m_nStage = 2;
    m_host->AddTimer(kTimerKindScanCommand, kQuerySpacing);
    m_host->PrepareProbeWorkers();
    return;
  }
  // Stage 2: after the 100 ms spacing.
  m_host->SendScanRequest();
  m_host->AddStatusLineTimed(QString::fromLatin1(kScanLine));
  m_host->ResetIPSwitcherLink();
  m_host->LoadSwitcherList();
  m_host->RefreshScanPanes(true);
  m_nScanTicks = 0;
  m_nScanProgress = 0;
  m_nShownProgress = 0;
  m_nCommand = 0;
  m_nStage = 0;
  m_host->RunScanDialog(ScanNetworkText());
  m_pScanDialog = nullptr;
}

void CNetworkScan::StartScanTimers() {
  m_host->AddTimer(kTimerKindRequests, 300 / 1000.0);
  m_host->AddTimer(kTimerKindScan, kScanPeriod);
  {
    std::lock_guard lock(m_Table.lock);
    ProbeEntry& own = m_Table.entries[0];
    own.address = m_strOwnIP;
    own.alive = 0;
    // Entries from kFirstOutsideEntry on were emptied by the command and may hold units that
    // discovery found since.
    for (int e = 1; e < kFirstOutsideEntry; ++e) {
      ProbeEntry& entry = m_Table.entries[e];
      entry = ProbeEntry{};
      entry.address = m_strSubnetPrefix + QString::number(e);
    }
  }
  // Known units are not probed again (the host's lists are read outside the table's lock, once
  // for every address: a walk of them per address held a large site's scan start).
  std::vector<uint32_t> known = m_host->KnownAddresses();
  std::sort(known.begin(), known.end());
  for (int e = 1; e < kFirstOutsideEntry; ++e) {
    uint32_t address = 0;
    if (ParseDottedAddress(m_Table.entries[e].address, address) &&
        std::binary_search(known.begin(), known.end(), address)) {
      std::lock_guard lock(m_Table.lock);
      m_Table.entries[e].address.clear();
    }
  }
  m_Probe.Reset();
}

void CNetworkScan::ClearOutsideEntries() {
  std::lock_guard lock(m_Table.lock);
  for (int e = kFirstOutsideEntry; e < kProbeEntries; ++e)
    m_Table.entries[e] = ProbeEntry{};
}

void CNetworkScan::Broadcast(TickSend send) {
  switch (send) {
  case TickSend::QueryNV540:
    m_host->SendDiscoveryQuery(discovery::kQueryNV540);
    break;
  case TickSend::QueryRL300:
    m_host->SendDiscoveryQuery(discovery::kQueryRL300);
    break;
  case TickSend::ScanRequest:
    m_host->SendScanRequest();
    break;
  case TickSend::None:
    break;
  }
}

void CNetworkScan::OnScanTimer() {
  if (m_nScanTicks <= kLastTick) {
    ++m_nScanTicks;
    if (m_nScanTicks > kControllerPollEvery && m_nScanTicks % kControllerPollEvery == 0)
      m_host->PumpControllerData();
    for (const TickAction& a : kTickActions)
      if (a.tick == m_nScanTicks) {
        m_host->PrepareScanHeader(m_strOwnIP, false);
        Broadcast(a.send);
        if (a.logsScan)
          m_host->AddStatusLineTimed(QString::fromLatin1(kScanLine));
      }
  }
  if (m_nScanProgress < kHoldProgress || m_nScanTicks >= kLastTick) {
    m_nScanProgress = m_Probe.Step();
    if (m_nScanProgress == 0) {
      EndScan();
      return;
    }
  }
  // The probe's own progress stands at 40 while it waits for the last tick (most of the 15 s
  // on a small network): the bar shows half the probe's progress and half the ticks', so it
  // moves while the probe waits and reaches its end with both.
  const int shown = (m_nScanProgress + std::min(m_nScanTicks, kLastTick) * 99 / kLastTick) / 2;
  if (m_pScanDialog && shown != m_nShownProgress) {
    m_nShownProgress = shown;
    m_pScanDialog->SetStatusText(QString::asprintf(kProgressFormat, shown));
    m_pScanDialog->SetProgress(shown);
  }
}

void CNetworkScan::SetScanRunning(bool running) {
  if (m_bScanRunning == running)
    return;
  m_bScanRunning = running;
  m_host->OnScanRunning(running);
}

void CNetworkScan::EndScan() {
  m_host->KillTimerByKind(kTimerKindScan);
  SetScanRunning(false);
  m_host->RegisterFoundDevices(m_Table);
  m_nConnectionMode = 1;
  if (!m_pScanDialog)
    return;
  m_pScanDialog->SetProgress(100);
  const int video = m_host->VideoOverIPCount();
  const int other = m_host->OtherDeviceCount();
  if (video == 0 && other == 0) {
    m_pScanDialog->m_nResult = 0;
    QStringList ports;
    for (const UnboundPort& p : m_Unbound)
      ports << QString::number(p.port);
    m_pScanDialog->SetStatusText(m_Unbound.empty() ? QString::fromLatin1(kNotFound)
                                                   : QString::fromLatin1(kNotHeard) + QStringLiteral(" (port ") +
                                                         ports.join(QStringLiteral(", ")) + QStringLiteral(")"));
  } else {
    m_pScanDialog->m_nResult = 1;
    m_pScanDialog->SetStatusText(QString::asprintf(kFoundFormat, video, other));
  }
  m_pScanDialog->OnScanFinished();
}

void CNetworkScan::OnScanFinished() {
  m_host->KillTimerByKind(kTimerKindScan);
  SetScanRunning(false);
  // Every worker is joined before registration reads the table.
  m_Probe.Stop();
  m_host->RegisterFoundDevices(m_Table);
  m_nConnectionMode = 1;
}
