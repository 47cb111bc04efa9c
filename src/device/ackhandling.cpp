// A write acknowledged by the device: the confirmed copy takes the value the write carried when
// it was sent, so a value typed while the answer was on its way stays the user's, and unsent.
// After AppNET, SPCETIPB and SPAETIPB the device restarts its network: the link is torn down,
// the restart is waited for in ticks of the device's own tick, and the link opened again.
// The firmware download's acknowledgements go to its driver (csdevice_download.cpp).
#include "device/commthread.h"
#include "device/controllertcp.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"

namespace {

template <typename Array>
bool ConfirmPort(Array& dev, const Array& edit, int port) {
  if (!IsPortIndex(port))
    return false;
  dev[static_cast<size_t>(port)] = edit[static_cast<size_t>(port)];
  return true;
}

enum LinkType : int { kLinkUsb = 0, kLinkNetwork = 1, kLinkRs232 = 2 };

// The link again after the restart, then a read of every setting; a port that does not come
// back is reported and the tick stays stopped.
void ReopenAfterRestart(CSDevice& d) {
  if (!d.m_pComm) {
    d.StartTimer(CSDevice::kNetworkTickSeconds);
    if (IControllerTcpLink* tcp = d.m_pOwner->ControllerTcpLink())
      tcp->ReconnectController(d.m_Dev.m_strIP, d.m_Dev.m_strTcpPort);
    // The session's first word waits for the connect (the driver's tick does).
    if (d.m_pController)
      d.m_pController->StartSession(kPurposeReadAll);
    return;
  }
  d.StartTimer(CSDevice::kSerialTickSeconds);
  const bool rs232 = d.m_nLinkType == kLinkRs232;
  if (d.m_pComm->OpenPort(ComPortPath(d.m_nPortIndex), rs232 ? CSDevice::kRs232Baud : CSDevice::kUsbBaud,
                          CSDevice::SerialMessagePort(d.m_nPortIndex))) {
    d.m_bPortOpen = 1;
    if (d.m_pController)
      d.m_pController->StartSession(kPurposeReadAll);
    return;
  }
  d.m_pComm->ClosePort();
  d.m_bPortOpen = 0;
  d.StopTimer();
  d.m_pOwner->AddStatusLineTimed(rs232 ? QStringLiteral("RS232 connection was not  DETECTED.\r\n")
                                       : QStringLiteral("USB connection was not  DETECTED.\r\n"));
}

}  // namespace

void CSDevice::OnNetworkSettingsApplied(int code) {
  // What the link still had to do belongs to the old address.
  m_LinkSteps.clear();
  if (m_pComm) {
    if (m_bPortOpen) {
      m_pComm->ClosePort();
      m_bPortOpen = 0;
      Pause(100);
    }
  } else if (IControllerTcpLink* tcp = m_pOwner ? m_pOwner->ControllerTcpLink() : nullptr) {
    tcp->ResetControllerLink();
  }
  // SPCETIPB and SPAETIPB apply the words before them that had no answer of their own (the
  // NV540's address, the AV network): those take what each carried when it went. AppNET follows
  // network writes that each had their own answer (18-22, 71), which took the value then. A
  // field no write carried, or a value typed since, stays the user's.
  SentValues& sent = m_Sent;
  if (code == 25 || code == 30) {
    if (sent.carried & kCarriedIP)
      m_Dev.m_strIP = sent.ip;
    if (code == 30) {
      if (sent.carried & kCarriedAuxMode)
        m_nAuxNetModeDev = sent.auxMode;
      if (sent.carried & kCarriedAuxIP)
        m_strAuxIPDev = sent.auxIP;
      if (sent.carried & kCarriedAuxMask)
        m_strAuxMaskDev = sent.auxMask;
      if (sent.carried & kCarriedAuxGateway)
        m_strAuxGatewayDev = sent.auxGateway;
    }
    sent.carried = 0;
  }
  // Without a main window there is no tick to wait with, and no link to open again.
  if (!m_pOwner)
    return;
  const int seconds = code == 30 ? fw::kAuxNetRestartSeconds
                      : m_nKind == KIND_HC4100 ? fw::kNetRestartControllerSeconds
                                               : fw::kNetRestartSeconds;
  m_pOwner->ShowDevicePropertiesIfSelected(this);
  m_pOwner->RefreshProjectView();
  m_pOwner->ShowWaitDialog(0, seconds);
  // The wait is the device's own ticks; the driver's tick does not run meanwhile.
  StartTimer(m_pComm ? kSerialTickSeconds : kNetworkTickSeconds);
  QueueStepAfter(seconds * 1000, [this] { ReopenAfterRestart(*this); });
}

void CSDevice::NoteWordSent(int code) {
  SentValues& sent = m_Sent;
  switch (code) {
  case 24:
    sent.ip = m_Edit.m_strIP;
    sent.carried |= kCarriedIP;
    return;
  case 26:
    sent.auxMode = m_nAuxNetMode;
    sent.carried |= kCarriedAuxMode;
    return;
  case 27:
    sent.auxIP = m_strAuxIP;
    sent.carried |= kCarriedAuxIP;
    return;
  case 28:
    sent.auxMask = m_strAuxMask;
    sent.carried |= kCarriedAuxMask;
    return;
  case 29:
    sent.auxGateway = m_strAuxGateway;
    sent.carried |= kCarriedAuxGateway;
    return;
  default:
    break;
  }
  // The word's text was made from these at its send (BuildCommandText reads the edited block).
  // Every word notes them, so the list of the writes is OnDownloadStep's alone.
  sent.settings = m_Edit;
  sent.systemId = m_nSystemId;
  sent.expInputs = m_nExpInputs;
  sent.expOutputs = m_nExpOutputs;
  sent.expMode = m_nExpMode;
}

uint8_t CSDevice::OnDownloadStep(int code, int port) {
  if (code >= 8 && code <= 12)
    return OnFirmwareStep(code);
  if (code == 23 || code == 25 || code == 30) {
    OnNetworkSettingsApplied(code);
    return 0;
  }
  ControllerSettings& dev = m_Dev;
  // What the answered word carried: a value typed while it was on its way stays the user's.
  const ControllerSettings& edit = m_Sent.settings;
  bool changed = false;
  bool identity = false;

  switch (code) {
  case 18: dev.m_strMAC = edit.m_strMAC; changed = true; break;
  case 19:
    identity = dev.m_strIP != edit.m_strIP;
    dev.m_strIP = edit.m_strIP;
    changed = true;
    break;
  case 20: dev.m_strMask = edit.m_strMask; changed = true; break;
  case 21: dev.m_strGateway = edit.m_strGateway; changed = true; break;
  case 22: dev.m_strTcpPort = edit.m_strTcpPort; changed = true; break;
  case 32:
    identity = m_nSystemIdDev != m_Sent.systemId;
    m_nSystemIdDev = m_Sent.systemId;
    changed = true;
    break;
  case 33:
    identity = dev.m_strName != edit.m_strName;
    dev.m_strName = edit.m_strName;
    changed = true;
    break;
  case 55: case 117: changed = ConfirmPort(dev.m_aPortRSTX, edit.m_aPortRSTX, port); break;
  case 71: dev.m_nND = edit.m_nND; changed = true; break;
  case 73: dev.m_nDC = edit.m_nDC; break;  // confirmed without a refresh
  case 75: case 116: changed = ConfirmPort(dev.m_aPortIOType, edit.m_aPortIOType, port); break;
  case 77: dev.m_nPC = edit.m_nPC; break;  // confirmed without a refresh
  case 79:
    // SaveAP without a port writes the global TCP port.
    if (port == 0) {
      dev.m_nGlobalTcpPort = edit.m_nGlobalTcpPort;
      changed = true;
    } else {
      changed = ConfirmPort(dev.m_aPortTcpPort, edit.m_aPortTcpPort, port);
    }
    break;
  case 118: changed = ConfirmPort(dev.m_aPortTcpPort, edit.m_aPortTcpPort, port); break;
  case 81: case 119: changed = ConfirmPort(dev.m_aPortGroupA, edit.m_aPortGroupA, port); break;
  case 83: case 120: changed = ConfirmPort(dev.m_aPortGroupB, edit.m_aPortGroupB, port); break;
  case 85:
    if (IsPortIndex(port)) {
      ConfirmPort(dev.m_aPortBaud, edit.m_aPortBaud, port);
      ConfirmPort(dev.m_aPortDataBits, edit.m_aPortDataBits, port);
      ConfirmPort(dev.m_aPortParity, edit.m_aPortParity, port);
      ConfirmPort(dev.m_aPortStopBits, edit.m_aPortStopBits, port);
      changed = true;
    }
    break;
  case 88: m_nSystemIdDev = m_Sent.systemId; changed = true; break;
  case 90: case 112: m_nExpInputsDev = m_Sent.expInputs; changed = true; break;
  case 92: case 113: m_nExpOutputsDev = m_Sent.expOutputs; changed = true; break;
  case 94: case 114: m_nExpModeDev = m_Sent.expMode; changed = true; break;
  case 115: changed = ConfirmPort(dev.m_aPortControlMode, edit.m_aPortControlMode, port); break;
  case 121: changed = ConfirmPort(dev.m_aPortBaud, edit.m_aPortBaud, port); break;
  case 122: changed = ConfirmPort(dev.m_aPortDataBits, edit.m_aPortDataBits, port); break;
  case 123: changed = ConfirmPort(dev.m_aPortParity, edit.m_aPortParity, port); break;
  case 124: changed = ConfirmPort(dev.m_aPortStopBits, edit.m_aPortStopBits, port); break;
  case 125: changed = ConfirmPort(dev.m_aPortIRS, edit.m_aPortIRS, port); break;
  default: break;
  }

  if (!changed || !m_pOwner)
    return changed ? 1 : 0;
  if (identity)
    RefreshViews();
  m_pOwner->ShowDevicePropertiesIfSelected(this);
  return 1;
}
