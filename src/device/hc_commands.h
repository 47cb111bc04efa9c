// The controller text protocol's command table and the framing of each command text.
//
// A command word is parameter * 256 + code (code 0..127). At the moment of sending, the code,
// the parameter and the device's edited settings are expanded into the text of that code.
// Building a text never reads outside a settings array: an index past an array reads 0.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

class CSDevice;

constexpr int kCommandCount = 128;
// Parameters of 32 or more are sent as 32.
constexpr int kParameterLimit = 32;

// How a text is framed.
enum class CommandForm : uint8_t {
  Open,        // the whole text is the open command of the link type
  Framed,      // "(" + name + part + ")"
  Clock,       // "\r" + name + part + "\r"
  Direct,      // name + part + "\r"
  DirectLine,  // name + part, the part ending in "\r"
};

// What one argument of a row's format stands for.
enum class CommandArg : uint8_t {
  None,
  P,            // the parameter
  P1,           // the parameter + 1
  PortRSTX,     // port p's RS TX value truncated toward zero
  PortIOType,
  PortControlMode,
  PortTcpPort,
  PortOrGlobalTcpPort,  // the global TCP port for parameter 0, else port p's
  PortGroupA,
  PortGroupB,
  PortBaud,
  PortBaudIndex,  // index of port p's baud rate in kBaudRates, 0 when absent
  PortDataBits,
  PortParity,
  PortStopBits,
  PortIRS,
  AnalogType,   // input p's analog input type
  ND,
  DC,
  PC,
  SystemId,
  ExpInputs,
  ExpOutputs,
  ExpMode,
};

// Parts that need more than one format.
enum class CommandPart : uint8_t {
  Format,       // the row's format with its arguments (none: nothing appended)
  FwVersion,    // "<" + version text of the loaded firmware file + ">"
  FwDate,       // "<" + release-date text of the loaded firmware file + ">"
  MacHex,       // "<" + MACToHex(MAC) + ">"
  IPHex,        // "<" + IPToHex(IP address) + ">"
  MaskHex,
  GatewayHex,
  TcpPortHex,   // "<%02X%02X>" of the TCP port, low byte first
  IP,           // NormalizeIPAddress of the IP address
  AuxIP,
  AuxMask,
  AuxGateway,
  AuxMode,      // "1" for aux network mode 0, else "2"
  Name,         // "<" + name cut and padded to 8 or 16 characters + ">"
  SetDate,      // CControllerLink::FormatSetTimeCommand
  Mono,         // on / off forms by the output's mono flag
  OnOff,        // ... by the input flag (the 8x8 matrix's input on/off)
  Arc,          // ... by the output's ARC flag
  Lrm,          // ... by the output's LRM flag
  Relay,        // ... by the state of relay p + 1
  Hfm,          // three forms by the sender-value entry (the 8x8 matrix's video format)
  Group,        // group letters + format of port i and a control source value
};

struct CommandRow {
  int code;
  const char* name;
  CommandForm form;
  CommandPart part;
  const char* format;      // the on form for the two-form parts
  const char* formatOff;   // the off form (Mono ... Relay)
  CommandArg arg1;
  CommandArg arg2;
  CommandArg arg3;
  CommandArg arg4;
  CommandArg arg5;
};

namespace command_table {
using F = CommandForm;
using K = CommandPart;
using A = CommandArg;

// One row per code, indexed by the code.
inline constexpr std::array<CommandRow, kCommandCount> kCommandTable = {{
    {0, "OpenIP", F::Open, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {1, "ReadDN", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {2, "ReadUN", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {3, "ReadBV", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {4, "ReadAV", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {5, "ReadMV", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {6, "ReadRD", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {7, "GETRTC", F::Clock, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {8, "DownFW", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {9, "JumpAP", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {10, "SaveAV", F::Framed, K::FwVersion, "", "", A::None, A::None, A::None, A::None, A::None},
    {11, "SaveRD", F::Framed, K::FwDate, "", "", A::None, A::None, A::None, A::None, A::None},
    {12, "JumpBP", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {13, "ReadMC", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {14, "ReadIP", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {15, "ReadSM", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {16, "ReadDG", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {17, "ReadPT", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {18, "SaveMC", F::Framed, K::MacHex, "", "", A::None, A::None, A::None, A::None, A::None},
    {19, "SaveIP", F::Framed, K::IPHex, "", "", A::None, A::None, A::None, A::None, A::None},
    {20, "SaveSM", F::Framed, K::MaskHex, "", "", A::None, A::None, A::None, A::None, A::None},
    {21, "SaveDG", F::Framed, K::GatewayHex, "", "", A::None, A::None, A::None, A::None, A::None},
    {22, "SavePT", F::Framed, K::TcpPortHex, "", "", A::None, A::None, A::None, A::None, A::None},
    {23, "AppNET", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {24, "SPCETIPA", F::Direct, K::IP, "", "", A::None, A::None, A::None, A::None, A::None},
    {25, "SPCETIPB", F::Direct, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {26, "SPAETMOD", F::Direct, K::AuxMode, "", "", A::None, A::None, A::None, A::None, A::None},
    {27, "SPAETIPA", F::Direct, K::AuxIP, "", "", A::None, A::None, A::None, A::None, A::None},
    {28, "SPAETIPM", F::Direct, K::AuxMask, "", "", A::None, A::None, A::None, A::None, A::None},
    {29, "SPAETIPR", F::Direct, K::AuxGateway, "", "", A::None, A::None, A::None, A::None, A::None},
    {30, "SPAETIPB", F::Direct, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {31, "SPCRST", F::Direct, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {32, "SPCSID", F::Direct, K::Format, "%d", "", A::SystemId, A::None, A::None, A::None, A::None},
    {33, "SaveUN", F::Framed, K::Name, "", "", A::None, A::None, A::None, A::None, A::None},
    {34, "ReadFP", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {35, "ReadRC", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {36, "ReadR1", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {37, "ReadR2", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {38, "ReadR3", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {39, "ReadR4", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {40, "ReadR5", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {41, "ReadIC", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {42, "SaveRC", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {43, "SaveR1", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {44, "SaveR2", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {45, "SaveR3", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {46, "SaveR4", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {47, "SaveR5", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {48, "AppMRP", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {49, "SaveIC", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {50, "ReadIRO", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {51, "SaveIRO", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {52, "ReadTRO", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {53, "SaveTRO", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {54, "ReadRSO", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {55, "SaveRSO", F::Framed, K::Format, "[%d]<%d>", "", A::P, A::PortRSTX, A::None, A::None, A::None},
    {56, "ReadASV", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {57, "SaveASV", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {58, "ReadASA", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {59, "SaveASA", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {60, "ReadTSM", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {61, "SaveTSM", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {62, "ReadSSM", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {63, "SaveSSM", F::Framed, K::Format, "[%d]", "", A::P, A::None, A::None, A::None, A::None},
    {64, "ReadSSS", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {65, "ReadSSS", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {66, "ReadIOS", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {67, "ReadL1", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {68, "ReadL2", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {69, "ReadIS", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {70, "ReadND", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {71, "SaveND", F::Framed, K::Format, "<%d>", "", A::ND, A::None, A::None, A::None, A::None},
    {72, "SETDATE", F::Clock, K::SetDate, "", "", A::None, A::None, A::None, A::None, A::None},
    {73, "SaveDC", F::Framed, K::Format, "<%d>", "", A::DC, A::None, A::None, A::None, A::None},
    {74, "ReadDC", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {75, "SavePM", F::Framed, K::Format, "<%d,%d>", "", A::P, A::PortIOType, A::None, A::None, A::None},
    {76, "ReadPM", F::Framed, K::Format, "<%d>", "", A::P, A::None, A::None, A::None, A::None},
    {77, "SavePC", F::Framed, K::Format, "<3,%d>", "", A::PC, A::None, A::None, A::None, A::None},
    {78, "ReadPC", F::Framed, K::Format, "<3>", "", A::None, A::None, A::None, A::None, A::None},
    {79, "SaveAP", F::Framed, K::Format, "<%d,%d>", "", A::P, A::PortOrGlobalTcpPort, A::None, A::None, A::None},
    {80, "ReadAP", F::Framed, K::Format, "<%d>", "", A::P, A::None, A::None, A::None, A::None},
    {81, "SaveGN", F::Framed, K::Format, "<%d,1,%d>", "", A::P, A::PortGroupA, A::None, A::None, A::None},
    {82, "ReadGN", F::Framed, K::Format, "<%d,1>", "", A::P, A::None, A::None, A::None, A::None},
    {83, "SaveGN", F::Framed, K::Format, "<%d,0,%d>", "", A::P, A::PortGroupB, A::None, A::None, A::None},
    {84, "ReadGN", F::Framed, K::Format, "<%d,0>", "", A::P, A::None, A::None, A::None, A::None},
    {85, "SaveRS", F::Framed, K::Format, "<%d,%d,%d,%d,%d>", "", A::P, A::PortBaud, A::PortDataBits,
     A::PortParity, A::PortStopBits},
    {86, "ReadRS", F::Framed, K::Format, "<%d>", "", A::P, A::None, A::None, A::None, A::None},
    {87, "ReadSA", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {88, "SaveSA", F::Framed, K::Format, "<%d>", "", A::SystemId, A::None, A::None, A::None, A::None},
    {89, "ReadNI", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {90, "SaveNI", F::Framed, K::Format, "<%d>", "", A::ExpInputs, A::None, A::None, A::None, A::None},
    {91, "ReadNO", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {92, "SaveNO", F::Framed, K::Format, "<%d>", "", A::ExpOutputs, A::None, A::None, A::None, A::None},
    {93, "ReadEX", F::Framed, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {94, "SaveEX", F::Framed, K::Format, "<%d>", "", A::ExpMode, A::None, A::None, A::None, A::None},
    {95, "STA", F::Direct, K::Format, "", "", A::None, A::None, A::None, A::None, A::None},
    {96, "SPI", F::DirectLine, K::Format, "%02dRN\r", "", A::P1, A::None, A::None, A::None, A::None},
    {97, "SPI", F::DirectLine, K::Format, "%02dARN\r", "", A::P1, A::None, A::None, A::None, A::None},
    {98, "SPI", F::DirectLine, K::Format, "%02dPRN\r", "", A::P1, A::None, A::None, A::None, A::None},
    {99, "SPO", F::DirectLine, K::Format, "%02dRN\r", "", A::P1, A::None, A::None, A::None, A::None},
    {100, "SPI", F::DirectLine, K::Format, "%02dAS%d\r", "", A::P1, A::AnalogType, A::None, A::None, A::None},
    {101, "SPO", F::DirectLine, K::Mono, "%02dMNE\r", "%02dMND\r", A::P1, A::None, A::None, A::None, A::None},
    {102, "SPO", F::DirectLine, K::OnOff, "%02dON\r", "%02dOFF\r", A::P1, A::None, A::None, A::None, A::None},
    {103, "SPO", F::DirectLine, K::Hfm, "", "", A::P1, A::None, A::None, A::None, A::None},
    {104, "SPO", F::DirectLine, K::Arc, "ARC%02dON\r", "ARC%02dOFF\r", A::P1, A::None, A::None, A::None, A::None},
    {105, "SPO", F::DirectLine, K::Lrm, "%02dLRMON\r", "%02dLRMOFF\r", A::P1, A::None, A::None, A::None, A::None},
    {106, "SP", F::DirectLine, K::Group, "%02dIRR%dS%02d\r", "", A::None, A::None, A::None, A::None, A::None},
    {107, "SP", F::DirectLine, K::Group, "%02dIR%dS%02d\r", "", A::None, A::None, A::None, A::None, A::None},
    {108, "SP", F::DirectLine, K::Group, "%02dRSS%dS%02d\r", "", A::None, A::None, A::None, A::None, A::None},
    {109, "SP", F::DirectLine, K::Group, "%02dRS%dS%02d\r", "", A::None, A::None, A::None, A::None, A::None},
    {110, "SP", F::DirectLine, K::Group, "%02dTRO%d\r", "", A::None, A::None, A::None, A::None, A::None},
    {111, "SPC", F::DirectLine, K::Relay, "%dRLY ON\r", "%dRLY OFF\r", A::P1, A::None, A::None, A::None, A::None},
    {112, "SPCNI", F::DirectLine, K::Format, "%02d\r", "", A::ExpInputs, A::None, A::None, A::None, A::None},
    {113, "SPCNO", F::DirectLine, K::Format, "%02d\r", "", A::ExpOutputs, A::None, A::None, A::None, A::None},
    {114, "SPCEX", F::DirectLine, K::Format, "%02d\r", "", A::ExpMode, A::None, A::None, A::None, A::None},
    {115, "SPB", F::Direct, K::Format, "%01dCM%01d", "", A::P, A::PortControlMode, A::None, A::None, A::None},
    {116, "SPB", F::Direct, K::Format, "%01dPC%01d", "", A::P, A::PortIOType, A::None, A::None, A::None},
    {117, "SPB", F::Direct, K::Format, "%01dOSL%01d", "", A::P, A::PortRSTX, A::None, A::None, A::None},
    {118, "SPB", F::Direct, K::Format, "%01dTCP%01d", "", A::P, A::PortTcpPort, A::None, A::None, A::None},
    {119, "SPB", F::Direct, K::Format, "%01dOGD%01d", "", A::P, A::PortGroupA, A::None, A::None, A::None},
    {120, "SPB", F::Direct, K::Format, "%01dIGD%01d", "", A::P, A::PortGroupB, A::None, A::None, A::None},
    {121, "SPB", F::Direct, K::Format, "%01dRSB%01d", "", A::P, A::PortBaudIndex, A::None, A::None, A::None},
    {122, "SPB", F::Direct, K::Format, "%01dRSL%01d", "", A::P, A::PortDataBits, A::None, A::None, A::None},
    {123, "SPB", F::Direct, K::Format, "%01dRSP%01d", "", A::P, A::PortParity, A::None, A::None, A::None},
    {124, "SPB", F::Direct, K::Format, "%01dRSS%01d", "", A::P, A::PortStopBits, A::None, A::None, A::None},
    {125, "SPB", F::Direct, K::Format, "%01dIRS%01d", "", A::P, A::PortIRS, A::None, A::None, A::None},
    {126, "SPCE", F::DirectLine, K::Format, "%04dPRV\r", "", A::P, A::None, A::None, A::None, A::None},
    {127, "SPCD", F::DirectLine, K::Format, "%04dPRV\r", "", A::P, A::None, A::None, A::None, A::None},
}};
}  // namespace command_table
using command_table::kCommandTable;

constexpr bool CommandTableIsWellFormed() {
  for (int i = 0; i < kCommandCount; ++i) {
    if (kCommandTable[i].code != i)
      return false;
    int n = 0;
    while (kCommandTable[i].name[n] != '\0')
      ++n;
    if (n == 0 || n > 8)  // a name fills at most 8 of its 10 bytes
      return false;
  }
  return true;
}
static_assert(CommandTableIsWellFormed(), "one row per code, in code order, names of 1-8 characters");

// Open commands by link type (0 USB, 1 network, 2 RS-232), and their echoes without brackets.
inline constexpr std::array<const char*, 3> kOpenCommands = {"(OpenUB)", "(OpenIP)", "(OpenRS)"};
inline constexpr std::array<const char*, 3> kOpenEchoes = {"OpenUB", "OpenIP", "OpenRS"};

// Baud rates by index, for the SPB RSB command.
inline constexpr std::array<int, 6> kBaudRates = {115200, 57600, 38400, 19200, 9600, 4800};

// The name of a code, or an empty text outside the table.
const char* CommandName(int code);

// Splits a command word into its code and its parameter; the parameter is limited to 32.
void SplitCommandWord(int word, int& code, int& parameter);

struct CommandText {
  QString text;      // empty for a code outside the table
  int parameter = 0; // what the link keeps as its parameter (the port index i for 106-110)
  int group = 0;     // the group of codes 106-110
};

// The text of one code with its parameter, from the device's edited settings. `linkKind` is
// the kind the controller link was made for.
CommandText BuildCommandText(int code, int parameter, const CSDevice& device, int linkKind);

// "%02X%02X%02X%02X" of a dotted IPv4 text; numbers that cannot be read are 0.
QString IPToHex(const QString& ip);
// "%02X" six times of a colon-separated MAC text; missing numbers are 0.
QString MACToHex(const QString& mac);
