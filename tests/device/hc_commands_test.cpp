/*
 * Compares the text built for every command code with fixed strings, so a changed name, number
 * format or source field fails with the code concerned. A command word carries the code in its low
 * byte and a parameter above it; Text splits the word and passes both parts to BuildCommandText
 * with a filled device. FillDevice supplies recognisable values, the golden table covers each code
 * once, and the later tests vary single settings, parameters and link kinds. The time command
 * reads a program-wide clock, so a ClockScope has to be alive while its text is built.
 */
#include "device/csdevice.h"
#include "device/hc_commands.h"
#include "device/hc_controller.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sunday 7 January 2024, 09:05:03.
class ClockScope {
public:
  // Hands the program a pointer to this object's own clock, which therefore has to live as long as
  // the scope does.
  explicit ClockScope(QDateTime at) : m_clock(at) { qxms::SetClock(&m_clock); }
  // Runs before m_clock is destroyed, so no dangling pointer stays behind. It sets null and not
  // the clock that was there before, so these scopes must not be nested.
  ~ClockScope() { qxms::SetClock(nullptr); }

private:
  qxms::FakeClock m_clock;
};

// A device whose every setting that a text carries holds a value of its own; port 2 and
// matrix entry 2 are the ones the per-port words (parameter 2) read.
void FillDevice(CSDevice& d) {
  d.m_strFwFileVersion = "1.2.3";
  d.m_strFwFileDate = "2024-05-06";
  ControllerSettings& e = d.m_Edit;
  e.m_strName = "Lobby";
  // Mixed digit counts and letter case on purpose: each part becomes two capital hex digits,
  // giving 001A2B030405.
  e.m_strMAC = "0:1a:2B:3:4:5";
  e.m_strIP = "192.168.0.239";
  e.m_strMask = "255.255.255.0";
  e.m_strGateway = "192.168.0.1";
  // 4580 is 0x11E4 and SavePT sends the low byte first, which gives E411.
  e.m_strTcpPort = "4580";
  e.m_nND = 1;
  e.m_nDC = 3;
  e.m_nPC = 5;
  // A fraction shows that the value is cut and not rounded: it is sent as 7.
  e.m_aPortRSTX[2] = 7.9f;
  e.m_aPortIOType[2] = 3;
  e.m_aPortControlMode[2] = 2;
  e.m_aPortTcpPort[2] = 5000;
  e.m_aPortGroupA[2] = 11;
  e.m_aPortGroupB[2] = 12;
  // Sent in two ways: SaveRS writes 19200 itself, while the SPB form writes a table position, here
  // 3.
  e.m_aPortBaud[2] = 19200;
  e.m_aPortDataBits[2] = 7;
  e.m_aPortParity[2] = 2;
  e.m_aPortStopBits[2] = 1;
  e.m_aPortIRS[2] = 4;
  d.m_strAuxIP = "10.0.0.5";
  d.m_strAuxMask = "255.255.0.0";
  d.m_strAuxGateway = "10.0.0.1";
  // The text counts from one, so mode 0 is sent as MOD1. Any other value tried in these tests,
  // even -3, is sent as MOD2.
  d.m_nAuxNetMode = 0;
  d.m_nSystemId = 17;
  d.m_nExpInputs = 4;
  d.m_nExpOutputs = 6;
  d.m_nExpMode = 1;
  d.m_aAnalogType[2] = 3;
  d.m_aMono[2] = 1;
  d.m_aInputFlag[2] = 0;
  d.m_aSenderValue[2] = 1;
  d.m_aARC[2] = 1;
  d.m_aLRM[2] = 0;
  d.m_aRelay[2] = 1;
  // Both bytes are printed counting from one, so codes 106 to 109 show 3 and 04, while code 110
  // prints the raw 515.
  d.m_aCtrlSrcInput[1] = 515;  // group 1, index 1: high byte 2, low byte 3
  // The device copies differ everywhere: a text must never read them.
  d.m_Dev.m_strName = "Other";
  d.m_Dev.m_strIP = "1.1.1.1";
  d.m_Dev.m_aPortTcpPort[2] = 1;
}

// Takes the same route as a queued word, including the limit on the parameter. Link kind 34 is one
// with 16-character names, which matters only to SaveUN.
QString Text(int word, const CSDevice& d, int linkKind = 34) {
  int code = 0, parameter = 0;
  SplitCommandWord(word, code, parameter);
  return BuildCommandText(code, parameter, d, linkKind).text;
}

// W(2, 55) is 2 * 256 + 55 = 567. The code must stay below 256 or it would spill into the
// parameter.
constexpr int W(int parameter, int code) { return parameter * 256 + code; }

// The word to send and its exact text, carriage returns included. Numbering differs between forms:
// parameter 2 appears as port 03 in the SPI and SPO texts but stays 2 in the SPB ones.
struct GoldenRow {
  int word;
  const char* text;
};

// One row per code, in code order, on a network link of an HC4100.
const GoldenRow kGolden[kCommandCount] = {
    {0, "(OpenIP)"},
    {1, "(ReadDN)"},
    {2, "(ReadUN)"},
    {3, "(ReadBV)"},
    {4, "(ReadAV)"},
    {5, "(ReadMV)"},
    {6, "(ReadRD)"},
    {7, "\rGETRTC\r"},
    {8, "(DownFW)"},
    {9, "(JumpAP)"},
    {10, "(SaveAV<1.2.3>)"},
    {11, "(SaveRD<2024-05-06>)"},
    {12, "(JumpBP)"},
    {13, "(ReadMC)"},
    {14, "(ReadIP)"},
    {15, "(ReadSM)"},
    {16, "(ReadDG)"},
    {17, "(ReadPT)"},
    {18, "(SaveMC<001A2B030405>)"},
    {19, "(SaveIP<C0A800EF>)"},
    {20, "(SaveSM<FFFFFF00>)"},
    {21, "(SaveDG<C0A80001>)"},
    {22, "(SavePT<E411>)"},
    {23, "(AppNET)"},
    {24, "SPCETIPA192.168.000.239\r"},
    {25, "SPCETIPB\r"},
    {26, "SPAETMOD1\r"},
    {27, "SPAETIPA010.000.000.005\r"},
    {28, "SPAETIPM255.255.000.000\r"},
    {29, "SPAETIPR010.000.000.001\r"},
    {30, "SPAETIPB\r"},
    {31, "SPCRST\r"},
    {32, "SPCSID17\r"},
    {33, "(SaveUN<Lobby           >)"},
    {34, "(ReadFP)"},
    {35, "(ReadRC)"},
    {36, "(ReadR1)"},
    {37, "(ReadR2)"},
    {38, "(ReadR3)"},
    {39, "(ReadR4)"},
    {40, "(ReadR5)"},
    {41, "(ReadIC)"},
    {42, "(SaveRC)"},
    {43, "(SaveR1)"},
    {44, "(SaveR2)"},
    {45, "(SaveR3)"},
    {46, "(SaveR4)"},
    {47, "(SaveR5)"},
    {48, "(AppMRP)"},
    {49, "(SaveIC)"},
    {W(2, 50), "(ReadIRO[2])"},
    {W(2, 51), "(SaveIRO[2])"},
    {W(2, 52), "(ReadTRO[2])"},
    {W(2, 53), "(SaveTRO[2])"},
    {W(2, 54), "(ReadRSO[2])"},
    {W(2, 55), "(SaveRSO[2]<7>)"},
    {W(2, 56), "(ReadASV[2])"},
    {W(2, 57), "(SaveASV[2])"},
    {W(2, 58), "(ReadASA[2])"},
    {W(2, 59), "(SaveASA[2])"},
    {W(2, 60), "(ReadTSM[2])"},
    {W(2, 61), "(SaveTSM[2])"},
    {W(2, 62), "(ReadSSM[2])"},
    {W(2, 63), "(SaveSSM[2])"},
    {64, "(ReadSSS)"},
    {65, "(ReadSSS)"},
    {66, "(ReadIOS)"},
    {67, "(ReadL1)"},
    {68, "(ReadL2)"},
    {69, "(ReadIS)"},
    {70, "(ReadND)"},
    {71, "(SaveND<1>)"},
    {72, "\rSETDATE[7.01-07-24]\rSETTIME[09:05:00]\r"},
    {73, "(SaveDC<3>)"},
    {74, "(ReadDC)"},
    {W(2, 75), "(SavePM<2,3>)"},
    {W(2, 76), "(ReadPM<2>)"},
    {77, "(SavePC<3,5>)"},
    {78, "(ReadPC<3>)"},
    {W(2, 79), "(SaveAP<2,5000>)"},
    {W(2, 80), "(ReadAP<2>)"},
    {W(2, 81), "(SaveGN<2,1,11>)"},
    {W(2, 82), "(ReadGN<2,1>)"},
    {W(2, 83), "(SaveGN<2,0,12>)"},
    {W(2, 84), "(ReadGN<2,0>)"},
    {W(2, 85), "(SaveRS<2,19200,7,2,1>)"},
    {W(2, 86), "(ReadRS<2>)"},
    {87, "(ReadSA)"},
    {88, "(SaveSA<17>)"},
    {89, "(ReadNI)"},
    {90, "(SaveNI<4>)"},
    {91, "(ReadNO)"},
    {92, "(SaveNO<6>)"},
    {93, "(ReadEX)"},
    {94, "(SaveEX<1>)"},
    {95, "STA\r"},
    {W(2, 96), "SPI03RN\r"},
    {W(2, 97), "SPI03ARN\r"},
    {W(2, 98), "SPI03PRN\r"},
    {W(2, 99), "SPO03RN\r"},
    {W(2, 100), "SPI03AS3\r"},
    {W(2, 101), "SPO03MNE\r"},
    {W(2, 102), "SPO03OFF\r"},
    {W(2, 103), "SPO03HFMD\r"},
    {W(2, 104), "SPOARC03ON\r"},
    {W(2, 105), "SPO03LRMOFF\r"},
    {W(9, 106), "SPI02IRR3S04\r"},
    {W(9, 107), "SPI02IR3S04\r"},
    {W(9, 108), "SPI02RSS3S04\r"},
    {W(9, 109), "SPI02RS3S04\r"},
    {W(9, 110), "SPI02TRO515\r"},
    {W(2, 111), "SPC3RLY ON\r"},
    {112, "SPCNI04\r"},
    {113, "SPCNO06\r"},
    {114, "SPCEX01\r"},
    {W(2, 115), "SPB2CM2\r"},
    {W(2, 116), "SPB2PC3\r"},
    {W(2, 117), "SPB2OSL7\r"},
    {W(2, 118), "SPB2TCP5000\r"},
    {W(2, 119), "SPB2OGD11\r"},
    {W(2, 120), "SPB2IGD12\r"},
    {W(2, 121), "SPB2RSB3\r"},
    {W(2, 122), "SPB2RSL7\r"},
    {W(2, 123), "SPB2RSP2\r"},
    {W(2, 124), "SPB2RSS1\r"},
    {W(2, 125), "SPB2IRS4\r"},
    {W(40, 126), "SPCE0032PRV\r"},
    {W(5, 127), "SPCD0005PRV\r"},
};

TEST(CommandTable, GoldenTextOfEveryCodeOnEveryLinkType) {
  // Code 72 puts the current date and time in its text, so the clock has to be fixed before the
  // loop.
  ClockScope clock(QDateTime(QDate(2024, 1, 7), QTime(9, 5, 3)));
  CSDevice d;
  FillDevice(d);
  // Indexed by link type. Only the open command depends on the link; every other code must give
  // the same text on all three.
  const char* opens[] = {"(OpenUB)", "(OpenIP)", "(OpenRS)"};
  for (int linkType = 0; linkType < 3; ++linkType) {
    d.m_nLinkType = linkType;
    for (int code = 0; code < kCommandCount; ++code) {
      const GoldenRow& row = kGolden[code];
      // A row missing at the table's end would be zero-filled, with word 0 and a null text. This
      // check stops the test before such a text is used.
      ASSERT_EQ(row.word % 256, code) << "golden rows are in code order";
      const QString expected = code == 0 ? QString::fromLatin1(opens[linkType]) : QString::fromLatin1(row.text);
      EXPECT_EQ(Text(row.word, d), expected) << "code " << code << " link type " << linkType;
    }
  }
}

TEST(CommandTable, NamesAreTheTableNames) {
  EXPECT_STREQ(CommandName(64), "ReadSSS");
  EXPECT_STREQ(CommandName(65), "ReadSSS");
  EXPECT_STREQ(CommandName(81), "SaveGN");
  EXPECT_STREQ(CommandName(84), "ReadGN");
  // 128 is the first code past the table. Codes outside it give an empty string and not null, so a
  // name can be printed without a check.
  EXPECT_STREQ(CommandName(128), "");
  EXPECT_STREQ(CommandName(-1), "");
}

// The code is the low byte and the parameter is what lies above it, held to 0 through 32: 40
// becomes 32, and the negative word -1 gives code 255 with parameter 0.
TEST(CommandWord, SplitLimitsTheParameterTo32) {
  struct Case {
    int word, code, parameter;
  } cases[] = {
      {0, 0, 0}, {95, 95, 0}, {W(2, 52), 52, 2}, {W(31, 50), 50, 31}, {W(32, 50), 50, 32},
      {W(40, 126), 126, 32}, {W(0x7FFFFF, 127), 127, 32},
      {-1, 255, 0},  // outside the table: the sender drops such a word
  };
  for (const Case& c : cases) {
    // Starting values that no row expects, so an output left unwritten is noticed.
    int code = -7, parameter = -7;
    SplitCommandWord(c.word, code, parameter);
    EXPECT_EQ(code, c.code) << c.word;
    EXPECT_EQ(parameter, c.parameter) << c.word;
  }
}

TEST(CommandText, ValueDependentForms) {
  CSDevice d;
  FillDevice(d);
  struct Case {
    const char* what;
    // Changes one setting of a freshly filled device. For the group codes the parameter is group *
    // 8 + index: 27 is group 3, index 3, printed as OC04. The stored 258 is 1 * 256 + 2, printed
    // as 2 and 03. Port 23 is 0x0017, so with the low byte first it reads 1700.
    std::function<void(CSDevice&)> set;
    int word;
    const char* text;
  } cases[] = {
      {"RS TX 7.9 on port 2 (OSL)", [](CSDevice&) {}, W(2, 117), "SPB2OSL7\r"},
      {"RS TX truncates toward zero", [](CSDevice& x) { x.m_Edit.m_aPortRSTX[2] = -2.7f; }, W(2, 55),
       "(SaveRSO[2]<-2>)"},
      {"RS TX far out of int range", [](CSDevice& x) { x.m_Edit.m_aPortRSTX[2] = 1e20f; }, W(2, 55),
       "(SaveRSO[2]<2147483647>)"},
      {"SavePT of 23", [](CSDevice& x) { x.m_Edit.m_strTcpPort = "23"; }, 22, "(SavePT<1700>)"},
      {"SavePT without a number", [](CSDevice& x) { x.m_Edit.m_strTcpPort = ""; }, 22, "(SavePT<0000>)"},
      {"aux mode 1", [](CSDevice& x) { x.m_nAuxNetMode = 1; }, 26, "SPAETMOD2\r"},
      {"aux mode -3", [](CSDevice& x) { x.m_nAuxNetMode = -3; }, 26, "SPAETMOD2\r"},
      {"mono off", [](CSDevice& x) { x.m_aMono[2] = 0; }, W(2, 101), "SPO03MND\r"},
      {"output on", [](CSDevice& x) { x.m_aInputFlag[2] = 1; }, W(2, 102), "SPO03ON\r"},
      {"HFM 2", [](CSDevice& x) { x.m_aSenderValue[2] = 2; }, W(2, 103), "SPO03HFMH\r"},
      {"HFM 3", [](CSDevice& x) { x.m_aSenderValue[2] = 3; }, W(2, 103), "SPO03HFMA\r"},
      {"ARC off", [](CSDevice& x) { x.m_aARC[2] = 0; }, W(2, 104), "SPOARC03OFF\r"},
      {"LRM on", [](CSDevice& x) { x.m_aLRM[2] = 5; }, W(2, 105), "SPO03LRMON\r"},
      {"relay 1 off", [](CSDevice& x) { x.m_aRelay[0] = 0; }, W(0, 111), "SPC1RLY OFF\r"},
      {"baud not in table", [](CSDevice& x) { x.m_Edit.m_aPortBaud[2] = 1234; }, W(2, 121), "SPB2RSB0\r"},
      {"baud 4800", [](CSDevice& x) { x.m_Edit.m_aPortBaud[2] = 4800; }, W(2, 121), "SPB2RSB5\r"},
      {"group 0 is E", [](CSDevice& x) { x.m_aCtrlSrcExt[7] = 0; }, W(7, 107), "SPE08IR1S01\r"},
      {"group 2 is OH", [](CSDevice& x) { x.m_aCtrlSrcOutput[0] = 258; }, W(16, 106), "SPOH01IRR2S03\r"},
      {"group 3 is OC", [](CSDevice& x) { x.m_aCtrlSrcCat5Out[3] = 7; }, W(27, 110), "SPOC04TRO7\r"},
      {"SaveRC carries no value", [](CSDevice& x) { x.m_Edit.m_nRC = 9; }, 42, "(SaveRC)"},
      {"IP text that cannot be read", [](CSDevice& x) { x.m_Edit.m_strIP = "abc"; }, 19, "(SaveIP<00000000>)"},
  };
  for (const Case& c : cases) {
    // A new device for every row keeps one row's change from reaching the next.
    CSDevice x;
    FillDevice(x);
    c.set(x);
    EXPECT_EQ(Text(c.word, x), QString::fromLatin1(c.text)) << c.what;
  }
}

TEST(CommandText, SaveUNWidthFollowsTheLinkKind) {
  CSDevice d;
  FillDevice(d);
  // On these link kinds the name field is 8 characters wide: "Lobby" gets three spaces, where kind
  // 34 pads it to 16.
  for (int kind : {10, 2, 1})
    EXPECT_EQ(Text(33, d, kind), "(SaveUN<Lobby   >)") << kind;
  // Twenty letters, longer than either width: a long name is cut to the field, to P at 16
  // characters and to H at 8.
  d.m_Edit.m_strName = "ABCDEFGHIJKLMNOPQRST";
  EXPECT_EQ(Text(33, d, 34), "(SaveUN<ABCDEFGHIJKLMNOP>)");
  EXPECT_EQ(Text(33, d, 10), "(SaveUN<ABCDEFGH>)");
  // The device kind does not matter, only the link kind.
  d.m_nKind = 10;
  EXPECT_EQ(Text(33, d, 34), "(SaveUN<ABCDEFGHIJKLMNOP>)");
}

TEST(CommandText, ParameterPastTheTablesReadsNothingOutside) {
  // Parameter 32 is one past the 32-entry port tables and far past the 8-entry matrix
  // tables; the texts carry 0 for the value (the sanitizers watch the reads).
  CSDevice d;
  FillDevice(d);
  // Every real entry is made non-zero, so a 0 in the text cannot have come from the table, as it
  // would not if the index were merely held to the last entry.
  d.m_Edit.m_aPortRSTX.fill(9.0f);
  d.m_aARC.fill(1);
  // 40 is first limited to 32, and the text shows that limited number with the value 0.
  EXPECT_EQ(Text(W(40, 55), d), "(SaveRSO[32]<0>)");
  EXPECT_EQ(Text(W(32, 85), d), "(SaveRS<32,0,0,0,0>)");
  EXPECT_EQ(Text(W(32, 117), d), "SPB32OSL0\r");
  EXPECT_EQ(Text(W(32, 104), d), "SPOARC33OFF\r");
  // Parameter 8 is the first one past an 8-entry table. The port number is still printed, as 09,
  // and only the value falls back to 0.
  EXPECT_EQ(Text(W(8, 100), d), "SPI09AS0\r");
  EXPECT_EQ(Text(W(32, 111), d), "SPC33RLY OFF\r");
  // Group 4 (parameter 32) is written as an external port, index 0.
  d.m_aCtrlSrcExt[0] = 1;
  EXPECT_EQ(Text(W(32, 107), d), "SPE01IR1S02\r");
}

TEST(CommandText, GroupCodesKeepIndexAndGroup) {
  CSDevice d;
  FillDevice(d);
  // Parameter 9 is 1 * 8 + 1, so the result reports group 1 and index 1 separately. A code without
  // groups, such as 52 below, keeps its parameter whole and reports group 0.
  const CommandText t = BuildCommandText(107, 9, d, 34);
  EXPECT_EQ(t.text, "SPI02IR3S04\r");
  EXPECT_EQ(t.parameter, 1);
  EXPECT_EQ(t.group, 1);
  const CommandText u = BuildCommandText(52, 2, d, 34);
  EXPECT_EQ(u.parameter, 2);
  EXPECT_EQ(u.group, 0);
}

// Link types outside 0 to 2 have no open command, and a code past the table has no text. Both
// cases give an empty text and never read outside the tables.
TEST(CommandText, OpenCommandOfAnUnknownLinkTypeIsEmpty) {
  CSDevice d;
  d.m_nLinkType = 3;
  EXPECT_TRUE(BuildCommandText(0, 0, d, 34).text.isEmpty());
  d.m_nLinkType = -1;
  EXPECT_TRUE(BuildCommandText(0, 0, d, 34).text.isEmpty());
  EXPECT_TRUE(BuildCommandText(200, 0, d, 34).text.isEmpty());
}

// The date is written month-day-year after the weekday. Seconds are always sent as 00, cut and not
// rounded: 23:59:59 becomes 23:59:00 on the same day.
TEST(SetTimeCommand, WeekdayRunsMondayOneToSundaySeven) {
  struct Case {
    QDate date;
    QTime time;
    const char* text;
  } cases[] = {
      {QDate(2024, 1, 7), QTime(9, 5, 3), "[7.01-07-24]\rSETTIME[09:05:00]"},    // Sunday
      {QDate(2024, 1, 8), QTime(23, 59, 59), "[1.01-08-24]\rSETTIME[23:59:00]"}, // Monday
      {QDate(2030, 12, 28), QTime(0, 0, 0), "[6.12-28-30]\rSETTIME[00:00:00]"},  // Saturday
  };
  for (const Case& c : cases) {
    // Built anew on each pass and gone at its end, so each row sees only its own time.
    ClockScope clock(QDateTime(c.date, c.time));
    // This is the inner part of the command: the leading SETDATE and the last carriage return seen
    // in code 72's text are not in it.
    EXPECT_EQ(CControllerLink::FormatSetTimeCommand(), QString::fromLatin1(c.text)) << c.text;
  }
}

TEST(AddressHex, IPAndMAC) {
  EXPECT_EQ(IPToHex("192.168.0.239"), "C0A800EF");
  EXPECT_EQ(IPToHex(""), "00000000");
  // Missing parts are filled with zeros on the right: 10 and 1 become 0A and 01, and the other two
  // bytes are 00. Short MAC texts are filled the same way, so an empty one still gives all twelve
  // digits.
  EXPECT_EQ(IPToHex("10.1"), "0A010000");
  EXPECT_EQ(MACToHex("0:1a:2B:3:4:5"), "001A2B030405");
  EXPECT_EQ(MACToHex("ff:EE"), "FFEE00000000");
  EXPECT_EQ(MACToHex(""), "000000000000");
}

}  // namespace
