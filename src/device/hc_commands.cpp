/*
 * Turns a command word into the text that goes to the controller. The word is first split into
 * code and parameter; the code then picks a row of the command table, the row's part decides how
 * the middle of the text is made from the device's current settings, and the row's form puts the
 * name and the framing around it. Nothing is stored here, so the text reflects the settings at the
 * moment of the call. Table reads that use the parameter as index go through one bounds-checked
 * helper, which lets a parameter too large for a table give 0.
 */
#include "device/hc_commands.h"

#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/hc_controller.h"

#include <cmath>
#include <limits>

namespace {

// Entry `i` of an array, or 0 past its ends: the parameter may reach 32, one past the
// 32-entry port tables and far past the 8-entry matrix tables.
template <typename Array>
auto EntryOrZero(const Array& a, int i) -> typename Array::value_type {
  if (i < 0 || static_cast<size_t>(i) >= a.size())
    return typename Array::value_type{};
  return a[static_cast<size_t>(i)];
}

// A float setting sent as an integer: truncated toward zero, saturated at 32 bits.
int TruncateToInt(float value) {
  // NaN compares false with both limits below and would reach the cast, which is undefined for it.
  if (std::isnan(value))
    return 0;
  // As a float this limit is rounded up to 2147483648, the first value that no longer fits an int,
  // hence >= and not >.
  if (value >= 2147483647.0f)
    return std::numeric_limits<int>::max();
  if (value <= -2147483648.0f)
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Index of the rate in kBaudRates, so 9600 gives 4. A rate that is not listed gives 0, the same
// index as 115200.
int BaudIndex(int baud) {
  for (size_t i = 0; i < kBaudRates.size(); ++i)
    if (kBaudRates[i] == baud)
      return static_cast<int>(i);
  return 0;
}

// Resolves one argument of a row to an int, either from the edited settings or from the device
// itself. Each result is an int because the table's formats have only integer conversions.
int ArgValue(CommandArg arg, int p, const CSDevice& d) {
  const ControllerSettings& e = d.m_Edit;
  switch (arg) {
  case CommandArg::None: return 0;
  case CommandArg::P: return p;
  case CommandArg::P1: return p + 1;
  case CommandArg::PortRSTX: return TruncateToInt(EntryOrZero(e.m_aPortRSTX, p));
  case CommandArg::PortIOType: return EntryOrZero(e.m_aPortIOType, p);
  case CommandArg::PortControlMode: return EntryOrZero(e.m_aPortControlMode, p);
  case CommandArg::PortTcpPort: return EntryOrZero(e.m_aPortTcpPort, p);
  // SaveAP without a port sets the global TCP port, which has no entry in the port table.
  case CommandArg::PortOrGlobalTcpPort: return p == 0 ? e.m_nGlobalTcpPort : EntryOrZero(e.m_aPortTcpPort, p);
  case CommandArg::PortGroupA: return EntryOrZero(e.m_aPortGroupA, p);
  case CommandArg::PortGroupB: return EntryOrZero(e.m_aPortGroupB, p);
  case CommandArg::PortBaud: return EntryOrZero(e.m_aPortBaud, p);
  case CommandArg::PortBaudIndex: return BaudIndex(EntryOrZero(e.m_aPortBaud, p));
  case CommandArg::PortDataBits: return EntryOrZero(e.m_aPortDataBits, p);
  case CommandArg::PortParity: return EntryOrZero(e.m_aPortParity, p);
  case CommandArg::PortStopBits: return EntryOrZero(e.m_aPortStopBits, p);
  case CommandArg::PortIRS: return EntryOrZero(e.m_aPortIRS, p);
  case CommandArg::AnalogType: return EntryOrZero(d.m_aAnalogType, p);
  case CommandArg::ND: return e.m_nND;
  case CommandArg::DC: return e.m_nDC;
  case CommandArg::PC: return e.m_nPC;
  case CommandArg::SystemId: return d.m_nSystemId;
  case CommandArg::ExpInputs: return d.m_nExpInputs;
  case CommandArg::ExpOutputs: return d.m_nExpOutputs;
  case CommandArg::ExpMode: return d.m_nExpMode;
  }
  return 0;
}

// All five arguments are passed whatever the format uses; printf rules ignore the surplus ones. An
// empty format gives an empty part, so code 1 becomes just "(ReadDN)".
QString Format(const char* format, const CommandRow& row, int p, const CSDevice& d) {
  return QString::asprintf(format, ArgValue(row.arg1, p, d), ArgValue(row.arg2, p, d),
                           ArgValue(row.arg3, p, d), ArgValue(row.arg4, p, d), ArgValue(row.arg5, p, d));
}

// The table an on/off form of codes 101-105 and 111 reads.
const MatrixInts& FlagTable(CommandPart part, const CSDevice& d) {
  switch (part) {
  case CommandPart::Mono: return d.m_aMono;
  case CommandPart::Arc: return d.m_aARC;
  case CommandPart::Lrm: return d.m_aLRM;
  case CommandPart::Relay: return d.m_aRelay;  // relay p + 1 at entry p
  case CommandPart::OnOff:  // the 8x8 matrix's input on/off
  default: return d.m_aInputFlag;
  }
}

// Codes 106-110: the group's letters and its table of control sources.
struct ControlGroup {
  const char* letters;
  // Points into the device, so a group must not outlive the device it was made from.
  const MatrixInts* sources;
};

// Groups 0 to 3 are parameters 0-7, 8-15, 16-23 and 24-31. Parameter 32 gives group 4, which takes
// the default letters and table.
ControlGroup GroupOf(int group, const CSDevice& d) {
  switch (group) {
  case 3: return {"OC", &d.m_aCtrlSrcCat5Out};
  case 2: return {"OH", &d.m_aCtrlSrcOutput};
  case 1: return {"I", &d.m_aCtrlSrcInput};
  default: return {"E", &d.m_aCtrlSrcExt};
  }
}

}  // namespace

const char* CommandName(int code) {
  if (code < 0 || code >= kCommandCount)
    return "";
  return kCommandTable[static_cast<size_t>(code)].name;
}

void SplitCommandWord(int word, int& code, int& parameter) {
  // Word 773 is 3 * 256 + 5: code 5, parameter 3. The mask lets codes 128 to 255 through;
  // BuildCommandText answers those with an empty text.
  code = static_cast<int>(static_cast<uint32_t>(word) & 0xFFu);
  // The test also catches negative words, so the parameter is never below 0.
  parameter = word < 256 ? 0 : word / 256;
  if (parameter >= kParameterLimit)
    parameter = kParameterLimit;
}

CommandText BuildCommandText(int code, int parameter, const CSDevice& d, int linkKind) {
  CommandText out;
  out.parameter = parameter;
  if (code < 0 || code >= kCommandCount)
    return out;
  const CommandRow& row = kCommandTable[static_cast<size_t>(code)];
  const int p = parameter;

  // The row's own name is not used here: code 0 is named "OpenIP", yet a USB link sends
  // "(OpenUB)". A link type without an open command leaves the text empty.
  if (row.form == CommandForm::Open) {
    if (d.m_nLinkType >= 0 && d.m_nLinkType < static_cast<int>(kOpenCommands.size()))
      out.text = QString::fromLatin1(kOpenCommands[static_cast<size_t>(d.m_nLinkType)]);
    return out;
  }

  QString part;
  const ControllerSettings& e = d.m_Edit;
  switch (row.part) {
  case CommandPart::Format: part = Format(row.format, row, p, d); break;
  case CommandPart::FwVersion: part = "<" + d.m_strFwFileVersion + ">"; break;
  case CommandPart::FwDate: part = "<" + d.m_strFwFileDate + ">"; break;
  case CommandPart::MacHex: part = "<" + MACToHex(e.m_strMAC) + ">"; break;
  case CommandPart::IPHex: part = "<" + IPToHex(e.m_strIP) + ">"; break;
  case CommandPart::MaskHex: part = "<" + IPToHex(e.m_strMask) + ">"; break;
  case CommandPart::GatewayHex: part = "<" + IPToHex(e.m_strGateway) + ">"; break;
  case CommandPart::TcpPortHex: {
    int port = 0;
    ScanDecimalNumbers(CStringToStdString(e.m_strTcpPort), '\0', &port, 1);
    // A TCP port is two bytes; anything else is cut to them rather than printed wider.
    const uint32_t v = static_cast<uint32_t>(port);
    // Low byte first: port 8000 is 0x1F40 and gives "<401F>".
    part = QString::asprintf("<%02X%02X>", v & 0xFFu, (v >> 8) & 0xFFu);
    break;
  }
  case CommandPart::IP: part = NormalizeIPAddress(e.m_strIP); break;
  case CommandPart::AuxIP: part = NormalizeIPAddress(d.m_strAuxIP); break;
  case CommandPart::AuxMask: part = NormalizeIPAddress(d.m_strAuxMask); break;
  case CommandPart::AuxGateway: part = NormalizeIPAddress(d.m_strAuxGateway); break;
  case CommandPart::AuxMode: part = d.m_nAuxNetMode == 0 ? QStringLiteral("1") : QStringLiteral("2"); break;
  case CommandPart::Name: {
    const bool shortName = linkKind == 10 || linkKind == 2 || linkKind == 1;
    const int width = shortName ? 8 : 16;
    // The field has a fixed width. The cut comes first because leftJustified only pads and would
    // leave a longer name as it is.
    part = "<" + e.m_strName.left(width).leftJustified(width, QLatin1Char(' ')) + ">";
    break;
  }
  case CommandPart::SetDate: part = CControllerLink::FormatSetTimeCommand(); break;
  case CommandPart::Mono:
  case CommandPart::OnOff:
  case CommandPart::Arc:
  case CommandPart::Lrm:
  case CommandPart::Relay:
    // The table is read at p while the text shows p + 1: code 101 with parameter 2 and a set flag
    // gives "SPO03MNE\r". Zero, a negative value or a missing entry picks the off form.
    part = Format(EntryOrZero(FlagTable(row.part, d), p) > 0 ? row.format : row.formatOff, row, p, d);
    break;
  case CommandPart::Hfm: {
    const int v = EntryOrZero(d.m_aSenderValue, p);  // the 8x8 matrix's output video format
    part = QString::asprintf(v == 2 ? "%02dHFMH\r" : v == 1 ? "%02dHFMD\r" : "%02dHFMA\r", p + 1);
    break;
  }
  case CommandPart::Group: {
    // The parameter packs group * 8 + port. With code 107, parameter 19 is group 2, port 3; a
    // source value of 261 splits into 1 and 5, both sent counting from 1, so the full text is
    // "SPOH04IR2S06\r".
    const int group = p / 8;
    const int i = p % 8;
    const ControlGroup g = GroupOf(group, d);
    const int v = EntryOrZero(*g.sources, i);
    // The format of code 110 has a single value slot, so its value is sent whole and not split.
    if (code == 110)
      part = g.letters + QString::asprintf(row.format, i + 1, v);
    else
      part = g.letters + QString::asprintf(row.format, i + 1, v / 256 + 1, v % 256 + 1);
    // Replaces the packed parameter set at the start, so the caller gets port and group apart.
    out.parameter = i;
    out.group = group;
    break;
  }
  }

  const QString name = QString::fromLatin1(row.name);
  switch (row.form) {
  case CommandForm::Framed: out.text = "(" + name + part + ")"; break;
  case CommandForm::Clock: out.text = "\r" + name + part + "\r"; break;
  case CommandForm::Direct: out.text = name + part + "\r"; break;
  // The parts of these rows already end in "\r"; adding one here would send it twice.
  case CommandForm::DirectLine: out.text = name + part; break;
  case CommandForm::Open: break;
  }
  return out;
}

QString IPToHex(const QString& ip) {
  int v[4] = {0, 0, 0, 0};
  ScanDecimalNumbers(CStringToStdString(ip), '.', v, 4);
  return QString::asprintf("%02X%02X%02X%02X", v[0], v[1], v[2], v[3]);
}

QString MACToHex(const QString& mac) {
  int v[6] = {0, 0, 0, 0, 0, 0};
  // The groups are read as hexadecimal, so "00:1A:2B:3C:4D:5E" gives "001A2B3C4D5E".
  ScanHexNumbers(CStringToStdString(mac), ':', v, 6);
  return QString::asprintf("%02X%02X%02X%02X%02X%02X", v[0], v[1], v[2], v[3], v[4], v[5]);
}
