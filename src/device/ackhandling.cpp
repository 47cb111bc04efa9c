// A write acknowledged by the device: the confirmed copy of the setting takes the edited value.
//
// Only the confirmed copies are kept here. The network restarts after AppNET, SPCETIPB and
// SPAETIPB and the firmware download steps belong to the firmware download driver; until it
// is built those acknowledgements change nothing.
#include "device/csdevice.h"
#include "device/devicehost.h"

namespace {

template <typename Array>
bool ConfirmPort(Array& dev, const Array& edit, int port) {
  if (!IsPortIndex(port))
    return false;
  dev[static_cast<size_t>(port)] = edit[static_cast<size_t>(port)];
  return true;
}

}  // namespace

uint8_t CSDevice::OnDownloadStep(int code, int port) {
  ControllerSettings& dev = m_Dev;
  const ControllerSettings& edit = m_Edit;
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
    identity = m_nSystemIdDev != m_nSystemId;
    m_nSystemIdDev = m_nSystemId;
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
  case 88: m_nSystemIdDev = m_nSystemId; changed = true; break;
  case 90: case 112: m_nExpInputsDev = m_nExpInputs; changed = true; break;
  case 92: case 113: m_nExpOutputsDev = m_nExpOutputs; changed = true; break;
  case 94: case 114: m_nExpModeDev = m_nExpMode; changed = true; break;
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
  if (identity) {
    m_pOwner->RefreshProjectView();
    m_pOwner->RefreshIPSwitcher();
    m_pOwner->InvalidateCanvas();
  }
  m_pOwner->ShowDevicePropertiesIfSelected(this);
  return 1;
}
