// The device's requests to its controller link, and the setters the reply parser calls.
#include "core/nettext.h"
#include "core/texthelpers.h"
#include "core/unitvalue.h"
#include "device/controllertransport.h"
#include "device/csdevice.h"
#include "device/devicehost.h"
#include "device/hc_controller.h"

#include <array>
#include <tuple>
#include <utility>

namespace {

// The controller link when it exists and has nothing queued; a request made while a session
// is still running is dropped.
CControllerLink* IdleLink(const std::unique_ptr<CControllerLink>& link) {
  // A missing link and a busy one both come back as null, so the callers below can only report a
  // plain false. The pointer is borrowed; the device keeps ownership.
  return link && link->IsQueueEmpty() ? link.get() : nullptr;
}

template <size_t N>
std::array<uint8_t, N> DecodeHex(const QString& hex) {
  std::array<uint8_t, N> bytes{};  // bytes past a short or bad text stay 0
  HexToBytes(bytes.data(), CStringToStdString(hex), static_cast<int>(N));
  return bytes;
}

QString DottedFromHex(const QString& hex) {
  const auto b = DecodeHex<4>(hex);
  return QString::asprintf("%03d.%03d.%03d.%03d", b[0], b[1], b[2], b[3]);
}

// A port's value the unit answered: the unit's, and the user's where they set none.
template <typename Array, typename Value>
bool TakePortValue(Array& edit, Array& dev, int port, Value value) {
  // The range test has to come before the cast: a negative port turned into size_t would be a huge
  // index.
  if (!IsPortIndex(port))
    return false;
  const size_t p = static_cast<size_t>(port);
  // The array's element type decides how the value is stored, so int and float callers share this
  // helper. The result says only that the port was valid, not that the value changed.
  TakeUnitValue(edit[p], dev[p], static_cast<typename Array::value_type>(value));
  return true;
}

// Every setter ends here: the main window shows the device's properties again when it is
// the device on display.
void ShowAgain(CSDevice& d) {
  if (d.m_pOwner)
    d.m_pOwner->ShowDevicePropertiesIfSelected(&d);
}

}  // namespace

// --- requests ------------------------------------------------------------------------------

void CSDevice::RequestFullRead() {
  const auto say = [this](const char* why) {
    if (m_pOwner)
      m_pOwner->AddStatusLineTimed(QStringLiteral("Read of %1 \"%2\" not sent: %3.\r\n")
                                       .arg(m_strModel, m_Dev.m_strName, QLatin1String(why)));
  };
  // IdleLink is not used here because it would merge the two refusals, and the user is told which
  // one applies. The null test must stay first, since the next branch dereferences the link.
  if (!m_pController)
    say("no link to the unit");
  else if (!m_pController->IsQueueEmpty())
    say("the unit's link is busy, press again in a moment");
  else
    m_pController->StartFollowedRead();
}

// False covers three cases: no link, a link still busy, and a link that refused the request
// itself.
bool CSDevice::QueueAudioSelect(int input) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueAudioSelect(input);
}

// Nothing is returned here, so a caller cannot tell a dropped mute request from a queued one.
void CSDevice::QueueMuteSet(int output) {
  if (CControllerLink* link = IdleLink(m_pController))
    link->QueueMuteSet(output);
}

bool CSDevice::QueueOutputPower(int output) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueOutputPower(output);
}

bool CSDevice::QueueHdmiMode(int output) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueHdmiMode(output);
}

bool CSDevice::QueueArcSet(int output) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueArcSet(output);
}

bool CSDevice::QueueLrmSet(int output) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueLrmSet(output);
}

// This method and the five after it, down to QueueRelaySet, differ only in the number passed as
// second argument, 106 to 111. Each must keep its own number; the first argument goes through
// unchanged.
bool CSDevice::QueueIRRepeat(int control) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueCommand(control, 106);
}

bool CSDevice::QueueIRSend(int control) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueCommand(control, 107);
}

bool CSDevice::QueueRS232Repeat(int control) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueCommand(control, 108);
}

bool CSDevice::QueueRS232Send(int control) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueCommand(control, 109);
}

bool CSDevice::QueueTriggerOut(int control) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueCommand(control, 110);
}

bool CSDevice::QueueRelaySet(int relay) {
  CControllerLink* link = IdleLink(m_pController);
  return link && link->QueueCommand(relay, 111);
}

namespace {

// Starts a write the user asked for on the device's link, or says in the status log why it
// cannot start; the link's own line ends a write that started.
template <typename Queue>
void StartFollowedWrite(CSDevice& d, const QString& what, Queue queue) {
  const QString who = d.m_strModel + QStringLiteral(" \"") + d.m_Dev.m_strName + QLatin1Char('"');
  const auto say = [&](const QString& why) {
    if (d.m_pOwner)
      d.m_pOwner->AddStatusLineTimed(QStringLiteral("%1 of %2 not sent: %3.\r\n").arg(what, who, why));
  };
  CControllerLink* link = d.m_pController.get();
  if (!link) {
    say(QStringLiteral("no link to the unit"));
    return;
  }
  // A running session must be ruled out before BeginWrite, or this write would be opened on top of
  // requests still queued.
  if (!link->IsQueueEmpty()) {
    say(QStringLiteral("the unit's link is busy, press again in a moment"));
    return;
  }
  // BeginWrite and EndWrite bracket the queueing. The callable runs right here, before this
  // function returns, so the lambdas passed in may capture their caller's locals by reference.
  link->BeginWrite(what);
  queue(*link);
  // Zero from EndWrite is taken to mean that the callable queued nothing, and that is reported
  // here because no write started that could report its own end.
  if (link->EndWrite() == 0)
    say(QStringLiteral("nothing to write"));
}

}  // namespace

void CSDevice::WriteChangedSettings() {
  StartFollowedWrite(*this, QStringLiteral("Update"), [](CControllerLink& link) { link.QueueChangedSettings(); });
}

// The lines are taken by value because their bytes and their taken part are moved out one after
// another; a caller that still needs its vector passes a copy.
void CSDevice::WriteUnitLines(const QString& what, std::vector<UnitLine> lines, bool changed) {
  StartFollowedWrite(*this, what, [&](CControllerLink& link) {
    // A refused line ends the whole batch: later lines and the changed settings are not queued.
    // The return leaves only the lambda, so StartFollowedWrite still reaches EndWrite.
    for (UnitLine& line : lines)
      if (!link.QueueUnitLine(std::move(line.bytes), std::move(line.taken)))
        return;  // the ring said it is full
    if (changed)
      link.QueueChangedSettings();
  });
}

void CSDevice::SyncControllerClock() {
  StartFollowedWrite(*this, QStringLiteral("Set Time"), [](CControllerLink& link) { link.QueueSetDate(); });
}

void CSDevice::TakeStatusReport(const QString& reply) {
  // Takes copies of the values so they can be compared after parsing. The edited name and address
  // are used, not the unit's, and the address is normalized so that a different spelling alone
  // does not rebuild the views.
  const auto shown = [this] {
    return std::make_tuple(m_Edit.m_strName, NormalizeIPAddress(m_Edit.m_strIP), m_nInputs, m_nOutputs);
  };
  // Must be captured before ParseNetworkStatus, which may write the very members compared
  // afterwards.
  const auto before = shown();
  // The report writes what the unit has; what the user set and has not sent stays set.
  ParseNetworkStatus(reply);
  if (shown() != before)
    RefreshViews();
}

void CSDevice::ResetLinkIdleTicks() {
  if (m_pController)
    m_pController->ResetIdleTicks();
}

// --- reply setters -------------------------------------------------------------------------

void CSDevice::SetNameFromReply(const QString& text) {
  StampReplyTime();
  // The name reaches the trees, the panels and the log on one line.
  const QString name = ReplaceControlCharacters(TrimRightBlanks(text));
  // Compared with the name the unit last reported, not with the user's edit, and before
  // TakeUnitText is given m_Dev to update. Computed afterwards, the test could no longer see the
  // old name.
  const bool changed = name != m_Dev.m_strName;
  TakeUnitText(m_Edit.m_strName, m_Dev.m_strName, name);
  if (changed)
    RefreshViews();
  ShowAgain(*this);
}

// The version and date texts have no edited counterpart, so the reply simply replaces the stored
// text.
void CSDevice::SetBootVersion(const QString& text) {
  m_strBootVersion = text;
  ShowAgain(*this);
}

void CSDevice::SetFirmwareVersion(const QString& text) {
  m_strFirmwareVersion = text;
  ShowAgain(*this);
}

void CSDevice::SetVersionMV(const QString& text) {
  m_strMVVersion = text;
  ShowAgain(*this);
}

void CSDevice::SetReleaseDate(const QString& text) {
  m_strReleaseDate = text;
  ShowAgain(*this);
}

// The clock goes straight into both copies without TakeUnitText, so an edited clock text is not
// preserved when a reply arrives.
void CSDevice::SetClockText(const QString& text) {
  m_Edit.m_strClock = text;
  m_Dev.m_strClock = text;
  ShowAgain(*this);
}

// Six bytes become upper-case pairs joined by colons, for example 0, 10, 255, 1, 2, 3 gives
// "00:0A:FF:01:02:03". Bytes missing from the reply show as 00.
void CSDevice::SetMACFromHex(const QString& hex) {
  const auto b = DecodeHex<6>(hex);
  const QString mac = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  TakeUnitText(m_Edit.m_strMAC, m_Dev.m_strMAC, mac, IsSameMACAddress);
  ShowAgain(*this);
}

void CSDevice::SetIPFromHex(const QString& hex) {
  const QString ip = DottedFromHex(hex);
  // This is a plain text comparison, so an address stored with other padding counts as changed;
  // the cost is one extra refresh. It must run before TakeUnitText receives m_Dev.m_strIP.
  const bool changed = ip != m_Dev.m_strIP;
  TakeUnitText(m_Edit.m_strIP, m_Dev.m_strIP, ip, IsSameIPAddress);
  if (changed)
    RefreshViews();
  ShowAgain(*this);
}

void CSDevice::SetMaskFromHex(const QString& hex) {
  const QString mask = DottedFromHex(hex);
  TakeUnitText(m_Edit.m_strMask, m_Dev.m_strMask, mask, IsSameIPAddress);
  ShowAgain(*this);
}

void CSDevice::SetGatewayFromHex(const QString& hex) {
  const QString gateway = DottedFromHex(hex);
  TakeUnitText(m_Edit.m_strGateway, m_Dev.m_strGateway, gateway, IsSameIPAddress);
  ShowAgain(*this);
}

void CSDevice::SetTcpPortFromHex(const QString& hex) {
  const auto b = DecodeHex<2>(hex);  // low byte first
  // Bytes 0x88 and 0x13 give 136 + 256 * 19 = 5000. Two bytes keep the result within 0 to 65535,
  // and a missing high byte counts as 0.
  const QString port = QString::asprintf("%d", b[0] + 256 * b[1]);
  TakeUnitText(m_Edit.m_strTcpPort, m_Dev.m_strTcpPort, port, IsSameNumber);
  ShowAgain(*this);
}

void CSDevice::SetNDValue(int value) {
  TakeUnitValue(m_Edit.m_nND, m_Dev.m_nND, value);
  ShowAgain(*this);
}

// This pair lives directly in the device, as do the expansion values below, not in m_Edit and
// m_Dev.
void CSDevice::SetSAValue(int value) {
  TakeUnitValue(m_nSystemId, m_nSystemIdDev, value);
  ShowAgain(*this);
}

void CSDevice::SetExpansionInputs(int value) {
  TakeUnitValue(m_nExpInputs, m_nExpInputsDev, value);
  ShowAgain(*this);
}

void CSDevice::SetExpansionOutputs(int value) {
  TakeUnitValue(m_nExpOutputs, m_nExpOutputsDev, value);
  ShowAgain(*this);
}

void CSDevice::SetExpansionMode(int value) {
  TakeUnitValue(m_nExpMode, m_nExpModeDev, value);
  ShowAgain(*this);
}

void CSDevice::SetDCValue(int value) {
  TakeUnitValue(m_Edit.m_nDC, m_Dev.m_nDC, value);
  ShowAgain(*this);
}

void CSDevice::SetRS232ControlMode(int value) {
  TakeUnitValue(m_Edit.m_nRC, m_Dev.m_nRC, value);
  ShowAgain(*this);
}

// The value passes through float before the cast to the array's element type; whole numbers up to
// 16777216 survive that exactly. An invalid port changes nothing and shows nothing, as in the
// other port setters.
void CSDevice::SetPortIRValue(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortIRTX, m_Dev.m_aPortIRTX, port, static_cast<float>(value)))
    ShowAgain(*this);
}

void CSDevice::SetPortTriggerValue(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortTrigTX, m_Dev.m_aPortTrigTX, port, static_cast<float>(value)))
    ShowAgain(*this);
}

void CSDevice::SetPortRSValue(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortRSTX, m_Dev.m_aPortRSTX, port, static_cast<float>(value)))
    ShowAgain(*this);
}

void CSDevice::SetPortIOType(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortIOType, m_Dev.m_aPortIOType, port, value))
    ShowAgain(*this);
}

void CSDevice::SetPortMode(int port, int value) {
  // ReadPM answers into the same member as ReadSSM.
  SetPortIOType(port, value);
}

void CSDevice::SetPortTcpPort(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortTcpPort, m_Dev.m_aPortTcpPort, port, value))
    ShowAgain(*this);
}

// The first argument is ignored: the device keeps a single value, so a later reply replaces an
// earlier one whatever port it names.
void CSDevice::SetPCValue(int, int value) {
  TakeUnitValue(m_Edit.m_nPC, m_Dev.m_nPC, value);
  ShowAgain(*this);
}

void CSDevice::SetPortGNValueA(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortGroupA, m_Dev.m_aPortGroupA, port, value))
    ShowAgain(*this);
}

void CSDevice::SetPortGNValueB(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortGroupB, m_Dev.m_aPortGroupB, port, value))
    ShowAgain(*this);
}

// Nothing is stored from these replies, but the properties are still shown again.
void CSDevice::IgnoreReply(const QString&) { ShowAgain(*this); }

void CSDevice::IgnoreReplyText(const QString&) { ShowAgain(*this); }

void CSDevice::IgnoreReplyText(int, int) { ShowAgain(*this); }

void CSDevice::EndSequenceMode(const QString&) {
  // Replies that arrive outside sequence mode stop here, so the off command is sent once for each
  // time the mode was on.
  if (!m_nSequenceMode)
    return;
  if (m_pTransport)
    m_pTransport->SendCommand(QString::fromLatin1(kSequenceOffText));
  // Cleared even when there is no transport to send through, so the device never stays in the mode
  // for lack of one.
  m_nSequenceMode = 0;
}

void CSDevice::SetGlobalTcpPort(int value) {
  TakeUnitValue(m_Edit.m_nGlobalTcpPort, m_Dev.m_nGlobalTcpPort, value);
  ShowAgain(*this);
}

void CSDevice::SetPortSerialSettings(int port, int baud, int dataBits, int parity, int stopBits) {
  // Checked once for all four values, so their results can be ignored below and the properties are
  // shown once instead of four times.
  if (!IsPortIndex(port))
    return;
  TakePortValue(m_Edit.m_aPortBaud, m_Dev.m_aPortBaud, port, baud);
  TakePortValue(m_Edit.m_aPortDataBits, m_Dev.m_aPortDataBits, port, dataBits);
  TakePortValue(m_Edit.m_aPortParity, m_Dev.m_aPortParity, port, parity);
  TakePortValue(m_Edit.m_aPortStopBits, m_Dev.m_aPortStopBits, port, stopBits);
  ShowAgain(*this);
}

void CSDevice::SetPortBaudRate(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortBaud, m_Dev.m_aPortBaud, port, value))
    ShowAgain(*this);
}

void CSDevice::SetPortDataBits(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortDataBits, m_Dev.m_aPortDataBits, port, value))
    ShowAgain(*this);
}

void CSDevice::SetPortParity(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortParity, m_Dev.m_aPortParity, port, value))
    ShowAgain(*this);
}

void CSDevice::SetPortStopBits(int port, int value) {
  if (TakePortValue(m_Edit.m_aPortStopBits, m_Dev.m_aPortStopBits, port, value))
    ShowAgain(*this);
}

void CSDevice::RefreshViews() {
  // Without an owner the panel title is left alone too, not just the main window's views.
  if (!m_pOwner)
    return;
  RetitlePanel();
  m_pOwner->RefreshProjectView();
  m_pOwner->RefreshIPSwitcher();
  m_pOwner->InvalidateCanvas();
}
