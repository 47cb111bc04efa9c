// The identity and network block of a status dump, read into the device by its kind.
#include "device/netreport.h"

#include "core/nettext.h"
#include "core/texthelpers.h"
#include "core/unitvalue.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytext.h"

using namespace netreport;

namespace {

bool IsUnit540(int kind) { return kind == KIND_NV540ENC || kind == KIND_NV540DEC; }

// A controller or a matrix keeps the name it was given (its ReadUN or its panel); the model
// only fills an unnamed one (a new device's name is a blank), else every read shows the model.
bool HasNameOfItsOwn(int kind) {
  return kind == KIND_HC4100 || kind == KIND_TAR8X8 || kind == KIND_LU4X4E || kind == KIND_LU8X8E;
}

// The name and expansion fields are read with cursors of their own that start at the head of the
// text, so they may stand before or after the addresses. The last cursor then moves forward
// through the address block and, for NV540 units, into the auxiliary section.
void ReadNetworkBlock(CSDevice& d, QStringView text) {
  const bool unit540 = IsUnit540(d.m_nKind);

  // The NV540 units' name field and system id.
  QStringView nameField;
  if (unit540) {
    ReplyCursor c(text);
    if (c.Consume(kDeviceName)) {
      nameField = c.Mid(0, kDeviceNameWidth);
      // A failed Consume leaves the cursor in place, so the second spelling of the key is searched
      // from the same point. Blanks go first, so a field of " 12 " reads as 12.
      if (c.Consume(kSystemGroupId) || c.Consume(kSystemId))
        TakeUnitValue(d.m_nSystemId, d.m_nSystemIdDev,
                      static_cast<int>(ReadNumberField(RemoveBlanksFrom(c.Mid(0, kSystemIdWidth)))));
    }
  }

  if (d.m_nKind == KIND_TAR8X8) {
    ReplyCursor c(text);
    if (c.Consume(kExpansion)) {
      // Number does not move the cursor, so the three offsets all count from the end of the key:
      // the inputs are characters 0 and 1, the outputs 13 and 14, the mode 31 and 32.
      TakeUnitValue(d.m_nExpInputs, d.m_nExpInputsDev, static_cast<int>(c.Number(kExpansionWidth, kExpansionInputsAt)));
      TakeUnitValue(d.m_nExpOutputs, d.m_nExpOutputsDev,
                    static_cast<int>(c.Number(kExpansionWidth, kExpansionOutputsAt)));
      TakeUnitValue(d.m_nExpMode, d.m_nExpModeDev, static_cast<int>(c.Number(kExpansionWidth, kExpansionModeAt)));
    }
  }

  ReplyCursor c(text);
  QStringView mac, host, mask, router;
  // The four values must come in this order, as each one taken moves the cursor on. If one is
  // missing or unterminated, no address is stored, though a system id or expansion values read
  // above stay.
  if (!c.TakeTerminated(kMac, mac) || !c.TakeTerminated(kHostIp, host) ||
      !c.TakeTerminated(kNetMask, mask) || !c.TakeTerminated(kRouterIp, router))
    return;

  // This kind takes its port from a constant and returns before the port and DHCP keys are looked
  // for.
  if (d.m_nKind == KIND_TAR8X8) {
    TakeUnitText(d.m_Edit.m_strMAC, d.m_Dev.m_strMAC, ReportedText(mac), IsSameMACAddress);
    TakeUnitText(d.m_Edit.m_strIP, d.m_Dev.m_strIP, RemoveBlanksFrom(host), IsSameIPAddress, true);
    if (TrimRightBlanks(d.m_Dev.m_strName).isEmpty())
      TakeUnitText(d.m_Edit.m_strName, d.m_Dev.m_strName, d.m_strModel);
    TakeUnitText(d.m_Edit.m_strMask, d.m_Dev.m_strMask, RemoveBlanksFrom(mask), IsSameIPAddress);
    TakeUnitText(d.m_Edit.m_strGateway, d.m_Dev.m_strGateway, RemoveBlanksFrom(router), IsSameIPAddress);
    TakeUnitText(d.m_Edit.m_strTcpPort, d.m_Dev.m_strTcpPort, kFixedTcpPort.toString(), IsSameNumber);
    return;
  }

  // Find gives an offset from the working position and moves nothing, so the port and DHCP lines
  // may come in either order. With the key at offset 40, its 10 characters put the five-character
  // port field at offset 50. Without the port key the addresses and the name are not stored, but
  // DHCP is still read.
  const qsizetype port = c.Find(kTcpPort);
  if (port >= 0) {
    TakeUnitText(d.m_Edit.m_strMAC, d.m_Dev.m_strMAC, ReportedText(mac), IsSameMACAddress);
    TakeUnitText(d.m_Edit.m_strIP, d.m_Dev.m_strIP, RemoveBlanksFrom(host), IsSameIPAddress, true);
    if (unit540)
      TakeUnitText(d.m_Edit.m_strName, d.m_Dev.m_strName, ReplaceControlCharacters(TrimRightBlanks(nameField.toString())));
    else if (!HasNameOfItsOwn(d.m_nKind) || TrimRightBlanks(d.m_Dev.m_strName).isEmpty())
      TakeUnitText(d.m_Edit.m_strName, d.m_Dev.m_strName, d.m_strModel);
    TakeUnitText(d.m_Edit.m_strMask, d.m_Dev.m_strMask, RemoveBlanksFrom(mask), IsSameIPAddress);
    TakeUnitText(d.m_Edit.m_strGateway, d.m_Dev.m_strGateway, RemoveBlanksFrom(router), IsSameIPAddress);
    TakeUnitText(d.m_Edit.m_strTcpPort, d.m_Dev.m_strTcpPort, RemoveBlanksFrom(c.Mid(port + kTcpPort.size(), kTcpPortWidth)),
                 IsSameNumber);
  }

  const qsizetype dhcp = c.Find(kDhcp);
  if (dhcp >= 0) {
    const QString value = RemoveBlanksFrom(c.Mid(dhcp + kDhcp.size(), kDhcpWidth));
    // Only the first six characters count: "Enable" and "Enabled" give 1, "Disable" gives 0.
    TakeUnitValue(d.m_Edit.m_nND, d.m_Dev.m_nND, MidClamped(value, 0, kDhcpOn.size()) == kDhcpOn ? 1 : 0);
  }

  // The auxiliary section uses the same address keys as the main block, so the cursor must pass
  // its heading before they are searched again.
  if (unit540 && c.Consume(kAuxSection) && c.Consume(kAuxMode)) {
    TakeUnitValue(d.m_nAuxNetMode, d.m_nAuxNetModeDev, c.Mid(0, kAuxStatic.size()) == kAuxStatic ? 1 : 0);
    QStringView auxHost, auxMask, auxRouter;
    // All three values are collected before the first is stored, so a truncated section changes
    // none of them; the mode above is kept even then.
    if (c.TakeTerminated(kHostIp, auxHost) && c.TakeTerminated(kNetMask, auxMask) &&
        c.TakeTerminated(kRouterIp, auxRouter)) {
      TakeUnitText(d.m_strAuxIP, d.m_strAuxIPDev, RemoveBlanksFrom(auxHost), IsSameIPAddress);
      TakeUnitText(d.m_strAuxMask, d.m_strAuxMaskDev, RemoveBlanksFrom(auxMask), IsSameIPAddress);
      TakeUnitText(d.m_strAuxGateway, d.m_strAuxGatewayDev, RemoveBlanksFrom(auxRouter), IsSameIPAddress);
    }
  }
}

void ReadUnitBlock(CSDevice& d, QStringView text) {
  const bool vel8x8r = d.m_nKind == KIND_VEL8X8R;
  const QStringView nameKey = vel8x8r ? kUnitNameVel8x8R : kUnitName;
  const QStringView firmwareKey = vel8x8r ? kUnitFirmwareVel8x8R : kUnitFirmware;

  // The name has no terminator of its own: it is whatever stands between its key and the firmware
  // key, so without a firmware key nothing is read.
  const qsizetype name = text.indexOf(nameKey);
  const qsizetype firmware = text.indexOf(firmwareKey);
  if (firmware < 0)
    return;
  // The second test keeps the length from going negative when the firmware key comes first. With
  // the 11-character name key at 10 and the firmware key at 40, the name is the 19 characters from
  // 21.
  if (name >= 0 && firmware >= name + nameKey.size())
    TakeUnitText(d.m_Edit.m_strName, d.m_Dev.m_strName,
                 ReplaceControlCharacters(
                     TrimRightBlanks(text.sliced(name + nameKey.size(), firmware - name - nameKey.size()).toString())));

  // Starting at the firmware key means that only a MAC behind the version is found; a missing MAC
  // still leaves the version stored.
  ReplyCursor c(text, firmware);
  QStringView version, mac;
  if (!c.TakeTerminated(firmwareKey, version))
    return;
  d.m_strFirmwareVersion = ReportedText(version);
  if (c.TakeTerminated(kMac, mac))
    TakeUnitText(d.m_Edit.m_strMAC, d.m_Dev.m_strMAC, ReportedText(mac), IsSameMACAddress);
}

}  // namespace

// A kind in neither list gives None: its identity is not read, but ParseNetworkStatus can still
// pass its reply on to the status report.
netreport::Block netreport::BlockOfKind(int kind) {
  switch (kind) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12: case 13:
    case 32: case 34: case 37: case 38:
      return Block::Network;
    case 1: case 2: case 9: case 10: case 33:
      return Block::Unit;
    default:
      return Block::None;
  }
}

void CSDevice::ParseNetworkStatus(const QString& reply) {
  switch (BlockOfKind(m_nKind)) {
    case Block::Network: ReadNetworkBlock(*this, reply); break;
    case Block::Unit: ReadUnitBlock(*this, reply); break;
    case Block::None: break;
  }
  // The status report gets the whole reply, not the rest behind the block, and runs even when the
  // block reader gave up early.
  if (m_nKind != KIND_UNKNOWN)
    ParseStatusReport(reply);
}
