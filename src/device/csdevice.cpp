/*
 * Builds and tears down a device, brings its settings over to another model, and turns text into
 * numbers and identifiers. Settings live in two blocks, the edited m_Edit and the unit's m_Dev,
 * and the methods here work on the difference between them. m_pOwner, when set, hears of mode
 * changes, dropped settings and the device's end. Teardown has a fixed order: file reads, owner,
 * timer, serial link, controller driver, then the records.
 */
#include "device/csdevice.h"

#include "device/commthread.h"
#include "device/devicehost.h"
#include "device/hc_controller.h"
#include "platform/clock.h"

// The arrays have no initializers in the class, so an entry not filled here would hold an
// indeterminate value. Both blocks start from these defaults, so a new device shows no per-port
// difference.
ControllerSettings::ControllerSettings() {
  m_aPortIOType.fill(4);
  m_aPortControlMode.fill(1);
  m_aPortIRS.fill(1);
  m_aPortIRTX.fill(7.0f);
  m_aPortRSTX.fill(7.0f);
  m_aPortTrigTX.fill(7.0f);
  m_aPortLevel.fill(1.0f);
  m_aPortBaud.fill(57600);
  m_aPortDataBits.fill(8);
  m_aPortParity.fill(0);
  m_aPortStopBits.fill(0);
  m_aPortTcpPort.fill(4580);
  m_aPortGroupA.fill(0);
  m_aPortGroupB.fill(0);
}

CSDevice::CSDevice(IDeviceHost* creator) {
  // The device copies differ from the empty edited texts, so the writer of changed settings
  // sees a difference until the values are read from the device.
  m_Dev.m_strName = QStringLiteral(" ");
  m_Dev.m_strClock = QStringLiteral(" ");
  m_Dev.m_strIP = QStringLiteral("0.0.0.1");
  m_Dev.m_strMask = QStringLiteral("255.255.255.0");
  m_Dev.m_strGateway = QStringLiteral("0.0.0.1");

  // A matrix array added to the class must join this list or the fills below it, as nothing else
  // gives it a first value.
  for (MatrixInts* a : {&m_aMultiview, &m_aVgaFlag, &m_aAnalogAssoc, &m_aPanelEvent, &m_aMono,
                        &m_aInputFlag, &m_aSenderValue, &m_aARC, &m_aLRM, &m_aVideoMute, &m_aEDID,
                        &m_aCtrlTypeOutput, &m_aCtrlTypeCat5Out, &m_aCtrlTypeInput, &m_aCtrlTypeExt,
                        &m_aCtrlSrcOutput, &m_aCtrlSrcCat5Out, &m_aCtrlSrcInput, &m_aCtrlSrcExt,
                        &m_aRelay, &m_aVolume, &m_aBalance, &m_aBass, &m_aMid, &m_aTreble,
                        &m_aLipSync, &m_aMute, &m_aOutputOn})
    a->fill(0);
  m_aVideoInput.fill(1);
  m_aAudioInput.fill(1);
  m_aAnalogType.fill(1);

  if (creator) {
    m_pCreator = creator;
    m_pOwner = creator;
  }
}

CSDevice::~CSDevice() {
  DropFirmwareFileReads();
  // The owner hears first, while the links and lists still exist.
  if (m_pOwner)
    m_pOwner->OnDeviceDeleted(this);
  // A tick left in the timer service would call into the freed device.
  StopTimer();
  // The serial link stops and joins its watch thread in its own destructor, before the
  // controller driver that its bytes feed goes away.
  m_pComm.reset();
  m_pController.reset();
  ClearIOLists();
  m_VideoWalls.clear();
}

// Loading sets the edited name only, so it differs from the unit's name until the two are brought
// together.
void CSDevice::Serialize(QString& name, bool storing) {
  if (storing)
    name = m_Edit.m_strName;
  else
    m_Edit.m_strName = name;
}

void CSDevice::SetOwner(IDeviceHost* owner) { m_pOwner = owner; }

void CSDevice::SetMode(int mode) {
  if (mode == m_nMode)
    return;
  // Stored before the owner is called, so that a properties page that asks for the mode gets the
  // new one.
  m_nMode = mode;
  if (m_pOwner)
    m_pOwner->ShowDevicePropertiesIfSelected(this);
}

void CSDevice::DropModelSettings() {
  const ControllerSettings user = m_Edit;
  // The lambda replaces m_Edit and also compares, and it must run before the assignments below:
  // they make the network and expansion pairs equal and would hide a loss. With m_nDC edited to 5
  // and 3 in the unit, m_Edit ends at 3 and dropped is true.
  const bool dropped = [&] {
    ControllerSettings identity = m_Dev;
    for (QString ControllerSettings::*text :
         {&ControllerSettings::m_strName, &ControllerSettings::m_strMAC, &ControllerSettings::m_strIP,
          &ControllerSettings::m_strMask, &ControllerSettings::m_strGateway, &ControllerSettings::m_strTcpPort})
      identity.*text = user.*text;
    identity.m_nND = user.m_nND;
    m_Edit = identity;
    return !IsSameModelSettings(user, m_Edit) || m_nAuxNetMode != m_nAuxNetModeDev || m_strAuxIP != m_strAuxIPDev ||
           m_strAuxMask != m_strAuxMaskDev || m_strAuxGateway != m_strAuxGatewayDev || m_nExpInputs != m_nExpInputsDev ||
           m_nExpOutputs != m_nExpOutputsDev || m_nExpMode != m_nExpModeDev || m_nSystemId != m_nSystemIdDev;
  }();
  m_nAuxNetMode = m_nAuxNetModeDev;
  m_strAuxIP = m_strAuxIPDev;
  m_strAuxMask = m_strAuxMaskDev;
  m_strAuxGateway = m_strAuxGatewayDev;
  m_nExpInputs = m_nExpInputsDev;
  m_nExpOutputs = m_nExpOutputsDev;
  m_nExpMode = m_nExpModeDev;
  m_nSystemId = m_nSystemIdDev;
  if (dropped && m_pOwner)
    m_pOwner->AddStatusLineTimed(QStringLiteral("%1 \"%2\" answers as another model now: the settings of the former "
                                                "model that were not sent are dropped.\r\n")
                                     .arg(m_strModel, m_Dev.m_strName));
}

bool CSDevice::IsSameModelSettings(const ControllerSettings& a, const ControllerSettings& b) {
  // A model setting missing from this comparison would still be replaced by DropModelSettings, but
  // without the status line.
  return a.m_nDC == b.m_nDC && a.m_nRC == b.m_nRC && a.m_nPC == b.m_nPC && a.m_nGlobalTcpPort == b.m_nGlobalTcpPort &&
         a.m_aPortIOType == b.m_aPortIOType && a.m_aPortControlMode == b.m_aPortControlMode &&
         a.m_aPortIRS == b.m_aPortIRS && a.m_aPortIRTX == b.m_aPortIRTX && a.m_aPortRSTX == b.m_aPortRSTX &&
         a.m_aPortTrigTX == b.m_aPortTrigTX && a.m_aPortBaud == b.m_aPortBaud && a.m_aPortDataBits == b.m_aPortDataBits &&
         a.m_aPortParity == b.m_aPortParity && a.m_aPortStopBits == b.m_aPortStopBits &&
         a.m_aPortTcpPort == b.m_aPortTcpPort && a.m_aPortGroupA == b.m_aPortGroupA && a.m_aPortGroupB == b.m_aPortGroupB;
}

void CSDevice::StampReplyTime() { m_tLastReply = qxms::Clock().NowSeconds(); }

void CSDevice::ClearIOLists(int) {
  // The lists own their records, so a raw pointer to one dangles after this. Video walls stay.
  m_Outputs.clear();
  m_Inputs.clear();
  m_Presets.clear();
}

bool CSDevice::TakeCreatorReply(QString& text, const QString&) {
  text.clear();
  // No creator in this program carries a controller link of its own; nothing is taken.
  return false;
}

// Each character shifts the value by ten, letters included: "12" gives 12 and "1A" gives 1 * 10 +
// 10 = 20. Any other character counts as 0 but still shifts, so "1-2" gives 102.
int CSDevice::AccumulateDigits(const std::string& text, int length) {
  int value = 0;
  for (int i = 0; i < length && i < static_cast<int>(text.size()); ++i) {
    const char c = text[static_cast<size_t>(i)];
    int d = 0;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    // Unsigned arithmetic lets a long text wrap around, where signed overflow would be undefined.
    value = static_cast<int>(static_cast<unsigned>(value) * 10u + static_cast<unsigned>(d));
  }
  return value;
}

namespace {
// Replaces one UTF-16 unit by one, so the length stays: "Hall-2 B" becomes "Hall_2_B", or "Hall_2
// B" with blanks kept. Different names can give the same result, as "A-B" and "A_B" do.
QString Identifier(const QString& text, bool keepBlanks) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                    u == '_' || (keepBlanks && u == ' ');
    if (!ok)
      c = QLatin1Char('_');
  }
  return out;
}
}  // namespace

QString CSDevice::MakeIdentifier(const QString& text) { return Identifier(text, false); }
QString CSDevice::MakeIdentifierWithBlanks(const QString& text) { return Identifier(text, true); }
