/*
 * Checks how NV540 reports are read: control ports, encoder and decoder tables, video walls and
 * the unit's own status. Encoder and Decoder print one table row, DecoderTable joins decoder rows
 * into a report body, and the tests compare the parsed device as text records or field by field.
 * The own status finds its table row through the MAC in m_Dev, so tests that expect a match set it
 * before parsing. m_Dev holds the unit's values and m_Edit those the user set.
 */
#include "device/devicetables.h"
#include "device/statussectionutil.h"

#include <gtest/gtest.h>

namespace {

// --- key readers

TEST(NV540Keys, NumberAndFlagAfterKey) {
  struct Case {
    const char* text;
    const char* key;
    int width;  // 0: the flag reader
    int value;  // after the call, starting from 77
    const char* rest;
  };
  // A missing key leaves 77 in place and returns the text whole. The number reader takes up to
  // width characters: 115200-8 with width 6 gives 115200 and leaves -8, and a blank before the
  // digit is accepted. The flag reader takes two characters, so OF and a cut-off O both give 0.
  const Case cases[] = {
      {"TCP=5000", ", IGD=", 4, 77, "TCP=5000"},
      {"--       TCP=5000, IGD=0001", "--       TCP=", 4, 5000, ", IGD=0001"},
      {", RS=115200-8", ", RS=", 6, 115200, "-8"},
      {"x, RS=12", ", RS=", 6, 12, ""},
      {"AV= 7x", "AV=", 2, 7, "x"},
      {", HPD=OF, HCP=ON", ", HPD=", 0, 0, ", HCP=ON"},
      {", HPD=ON", ", HPD=", 0, 1, ""},
      {", HPD=O", ", HPD=", 0, 0, ""},
      {"no key", ", HPD=", 0, 77, "no key"},
  };
  for (const Case& c : cases) {
    int value = 77;
    const QString text = QString::fromLatin1(c.text);
    const QString key = QString::fromLatin1(c.key);
    // The rest is a view that owns no characters, so text must stay alive until the comparison
    // below.
    const QStringView rest = c.width ? CSDevice::GetNumberAfterKey(text, key, c.width, value)
                                     : CSDevice::GetOnFlagAfterKey(text, key, value);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(rest.toString(), QString::fromLatin1(c.rest)) << c.text;
  }
}

// --- control ports

QString Ports(const QString& lines) {
  return "Control I/O Ports Status\r-- Main : TCP = 5000\r" + lines;
}

TEST(NV540Section, ControlPorts) {
  // Open API and Open must be told apart: they give cm 3 and 1. RS=009600-7-1-2 splits into baud
  // 9600 and the serial values 7, 1 and 2. Without OSL the port's cm and iotype are still stored,
  // but the RS part behind the gap is not, so no baud change is expected.
  RunSectionCases({
      {"three ports",
       37,
       0,
       0,
       Ports("-- I/O1: CM=Varnak, CFG=IR IN,OSL=3, RS=009600-7-1-2, IRS=2\r--       TCP=5001, IGD=0011, OGD=0012\r"
             "-- I/O2: CM=Open API, CFG=RS232,OSL=5, RS=115200-8-0-1, IRS=0\r--       TCP=5002, IGD=0021, OGD=0022\r"
             "-- I/O3: CM=Open, CFG=TRG. OUT,OSL=9, RS=019200-8-0-1, IRS=0\r--       TCP=5003, IGD=0031, OGD=0032\r"),
       {"baud=9600/9600,115200/115200,19200/19200", "cm=2/2,3/3,1/1", "groups=12/12,22/22,32/32 11/11,21/21,31/31",
        "iotype=1/1,3/3,5/5", "irs=2/2,0/0,0/0", "osl=3/3,5/5,9/9", "porttcp=5001/5001,5002/5002,5003/5003",
        "serial=7/7,8/8,8/8 1/1,0/0,0/0 2/2,1/1,1/1", "tcp=5000/5000"}},
      {"a port without OSL keeps its later values",
       38,
       0,
       0,
       Ports("-- I/O2: CM=Extension, CFG=Sensor, RS=115200-8-0-1\r"),
       {"cm=1/1,4/4,1/1", "iotype=4/4,0/0,4/4", "tcp=5000/5000"}},
      {"no title", 37, 0, 0, "-- Main : TCP = 5000\r-- I/O1: CM=Varnak, CFG=IR IN,OSL=3\r", {}},
  });
}

// A report writes what the unit has: a value it does not carry changes nothing, and what the
// user set stays theirs (the report's own values too).
TEST(NV540Section, AReportKeepsWhatTheUserSet) {
  auto d = DeviceOfKind(KIND_NV540ENC, 0, 0);
  // Both values are set in m_Edit only. The port line carries just CM, CFG and OSL, so the report
  // brings neither a baud rate nor an RSTX that could replace them.
  d->m_Edit.m_aPortBaud[1] = 1200;
  d->m_Edit.m_aPortRSTX[1] = 5.0f;
  d->ParseStatusReport(SectionReport(Ports("-- I/O1: CM=Varnak, CFG=IR IN,OSL=3\r")));
  EXPECT_EQ(d->m_Edit.m_aPortBaud[1], 1200);
  EXPECT_EQ(d->m_Dev.m_aPortBaud[1], 57600);
  EXPECT_EQ(d->m_Edit.m_aPortRSTX[1], 5.0f);
  EXPECT_EQ(d->m_Dev.m_aPortRSTX[1], 3.0f);
  EXPECT_EQ(d->m_Edit.m_aPortIOType[1], d->m_Dev.m_aPortIOType[1]) << "none set: the unit's";
}

// --- tables, walls and the own status

QString Encoder(int r, const char* name, int unit, int group, const char* video = "HDMI") {
  return QString::asprintf(
      "%04d: DN=%-16s, MAC=00:11:22:33:44:%02d, GID=%04d, LINK=ON\r"
      "--       IP=192.168.001.%03d , VA=%s, HPD=ON, HCP=OF, AUD=DOLBY\r"
      "--       AS=ANALOG, AV=50, AB=18, AL=11, AM=12, AH=13, AD=05, MUTE=ON\r",
      r, name, unit, group, unit, video);
}

// Tests fill this by position, so the member order matters. {1, 4, 2, 5, 2, 2, 3} is a row of wall
// 1, which has 4 columns and 2 rows, at position 5 of the wall and position 3 of a 2 x 2 sub-wall.
struct Geometry {
  int id, wallColumns, wallRows, position, columns, rows, subPosition;
};

// Unit 2 gives group 202 and an address ending in 102, so these differ from the row number. Wall
// id 0 prints VW=OFF; ON gets a blank to fill the same three characters, which keeps the keys
// behind it in place.
QString Decoder(int r, const char* name, int unit, int input, Geometry g) {
  return QString::asprintf(
      "%04d: DN=%-16s, MAC=00:11:22:33:55:%02d, GID=%04d, LINK=OF\r"
      "--       IP=192.168.001.%03d, IN=%04d, OUT=ON, HPD=ON, HCP=ON, DG=OF\r"
      "--       AV=40, AB=20, AL=12, AM=12, AH=12, AD=00, MUTE=OF\r"
      "--       VW=%s, VID=%02d, MWH=%02d, MWV=%02d, MWP=%03d, SWH=%02d, SWV=%02d\r"
      "--       SWP=%03d, BWL=0010, BHL=0012, SWL=1920, SHL=1080, MSL=001\r"
      "--       MSR=002, MSU=003, MSD=004, SUH=0002, SUV=0003, SRR=1\r",
      r, name, unit, 200 + unit, 100 + unit, input, g.id ? "ON " : "OFF", g.id, g.wallColumns, g.wallRows, g.position,
      g.columns, g.rows, g.subPosition);
}

// The own status title ends in the same words but has dashes in front, so the prefix is what marks
// a table.
const QString kEncoders = QStringLiteral("NV540ENC Video Input Status\r");
const QString kDecoders = QStringLiteral("NV540DEC Video Output Status\r");

// The walls of a decoder table, each as name, number, size, first output and its cells.
std::string Walls(const CSDevice& d) {
  return TakeSectionSnapshot(d).at("walls");
}

QString DecoderTable(const std::vector<Geometry>& rows) {
  QString out = kEncoders + kDecoders;
  int r = 1;
  for (const Geometry& g : rows) {
    // The row number also serves as unit and input, so the input in a wall's cell tells which row
    // it came from.
    out += Decoder(r, "Wall", r, r, g);
    ++r;
  }
  return out;
}

TEST(NV540Section, Walls) {
  const char* layout = "[10,12,1920,1080,2,3,1,2,3,4]";
  struct Case {
    const char* what;
    std::vector<Geometry> rows;
    std::string walls;
  };
  // A cell's last number has one bit per side on the sub-wall's border: 1 top, 2 right, 4 bottom,
  // 8 left. In a 2 x 2 sub-wall the top left cell has 1 + 8 = 9 and the bottom right 2 + 4 = 6,
  // even when the wall itself is 4 columns wide; a 1 x 1 cell has 15. A wall ends when the next
  // row's id differs, so ids 1, 2, 1 give two walls numbered 1. In the last case the row at
  // sub-wall position 2 becomes cell 1 and gets 9.
  const Case cases[] = {
      {"2 x 2",
       {{1, 2, 2, 1, 2, 2, 1}, {1, 2, 2, 2, 2, 2, 2}, {1, 2, 2, 3, 2, 2, 3}, {1, 2, 2, 4, 2, 2, 4}},
       std::string("Video Wall 1 #1 2x2 first 1 ") + layout +
           " 1:1:2x2:1:1:9 2:1:2x2:2:2:3 3:1:2x2:3:3:12 4:1:2x2:4:4:6"},
      {"a 2 x 2 sub-wall in 4 columns",
       {{1, 4, 2, 1, 2, 2, 1}, {1, 4, 2, 2, 2, 2, 2}, {1, 4, 2, 5, 2, 2, 3}, {1, 4, 2, 6, 2, 2, 4}},
       std::string("Video Wall 1 #1 4x2 first 1 ") + layout +
           " 1:1:2x2:1:1:9 2:1:2x2:2:2:3 3:1:2x2:3:3:12 4:1:2x2:4:4:6"},
      {"ids 1, 2, 1 make three walls",
       {{1, 1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}},
       std::string("Video Wall 1 #1 1x1 first 1 ") + layout + " 1:1:1x1:1:1:15; Video Wall 2 #2 1x1 first 2 " + layout +
           " 1:1:1x1:1:2:15; Video Wall 1 #1 1x1 first 3 " + layout + " 1:1:1x1:1:3:15"},
      {"wall id 0", {{0, 2, 2, 1, 2, 2, 1}}, ""},
      {"no sub-wall columns: a wall without a cell",
       {{3, 2, 2, 1, 0, 2, 1}, {3, 2, 2, 2, 2, 2, 2}},
       std::string("Video Wall 3 #3 2x2 first 1 ") + layout + " 1:1:2x2:2:2:9"},
  };
  for (const Case& c : cases) {
    auto d = DeviceOfKind(KIND_NV540DEC, 0, 0);
    d->ParseStatusReport(SectionReport(DecoderTable(c.rows)));
    EXPECT_EQ(Walls(*d), c.walls) << c.what;
    // A row that adds no wall or cell still adds its output.
    EXPECT_EQ(d->m_Outputs.size(), c.rows.size()) << c.what;
  }
}

// Reading a decoder table again gives the same walls; a report without one leaves them.
TEST(NV540Section, WallsAreRebuiltNotAppended) {
  auto d = DeviceOfKind(KIND_NV540ENC, 0, 0);
  // Ids 1, 1 and 2 make two walls; appending on the second read would leave four.
  const QString report =
      SectionReport(DecoderTable({{1, 2, 1, 1, 2, 1, 1}, {1, 2, 1, 2, 2, 1, 2}, {2, 1, 1, 1, 1, 1, 1}}));
  d->ParseStatusReport(report);
  const std::string once = Walls(*d);
  ASSERT_EQ(d->m_VideoWalls.size(), 2u);
  d->ParseStatusReport(report);
  EXPECT_EQ(Walls(*d), once);
  d->ParseStatusReport(SectionReport(kEncoders + Encoder(1, "Cam", 1, 1)));
  EXPECT_EQ(Walls(*d), once);
}

// A wall holds 100 cells; its further rows add none.
TEST(NV540Section, AWallHoldsAHundredCells) {
  std::vector<Geometry> rows;
  for (int p = 1; p <= 120; ++p)
    rows.push_back({1, 12, 10, p, 1, 1, 1});
  auto d = DeviceOfKind(KIND_NV540DEC, 0, 0);
  d->ParseStatusReport(SectionReport(DecoderTable(rows)));
  ASSERT_EQ(d->m_VideoWalls.size(), 1u);
  // Row 100 has input 100, so the last cell must come from that row and not from a later one that
  // overwrote it.
  EXPECT_EQ(d->m_VideoWalls[0]->m_Cells[99].m_nInput, 100);
  EXPECT_EQ(d->m_Outputs.size(), 120u);
}

TEST(NV540Section, EncoderTableAndOwnStatus) {
  auto d = DeviceOfKind(KIND_NV540ENC, 0, 0);
  // This is the MAC of row 3, Stage, which makes that row the unit's own.
  d->m_Dev.m_strMAC = "00:11:22:33:44:07";
  const QString own = QStringLiteral(
      "--          Video Input Status\r: DN=Lobby Cam       , MAC=00:11:22:33:44:07, GID=0042, LINK=ON\r"
      "--       IP=192.168.001.007 , VA=DVI, HPD=ON, HCP=ON, AUD=HD AUDIO\r"
      "--       AS=HDMI, AV=33, AB=20, AL=12, AM=12, AH=12, AD=00, MUTE=OF\r");
  d->ParseStatusReport(SectionReport(own + kEncoders + Encoder(1, "Hall", 3, 1) + Encoder(3, "Stage", 7, 2, "DVI") +
                                     "0004: DN=Broken, MAC=00:11:22:33:44:09\r" + kDecoders));
  // Row 3 keeps index 3 from the table but takes its name, group and stream values from the own
  // status. Row 4 lacks most keys and stays in the list as a blank entry.
  EXPECT_EQ(TakeSectionSnapshot(*d).at("inputs"),
            "Hall|00:11:22:33:44:03|192.168.001.003|1|1|1|0 {AV=50 AB=18 AL=11 AM=12 AH=13 AD=5 MUTE=1 LINK=1 AS=1 "
            "AUD=1 HPD=1}; "
            "Lobby Cam|00:11:22:33:44:07|192.168.001.007|3|42|42|0 {AV=33 AL=12 AM=12 AH=12 LINK=1 VA=2 AS=1 AUD=4 "
            "HPD=1 HCP=1}; "
            "|||-1|0|0|0");
  // The count is the last row number, 4, though the list has three entries. m_nOwnEntry is a list
  // position, so row 3 is entry 1.
  EXPECT_EQ(d->m_nInputs, 4);
  EXPECT_EQ(d->m_nOwnEntry, 1);
  EXPECT_EQ(TakeSectionSnapshot(*d).at("own"),
            "1 Lobby Cam|00:11:22:33:44:07|192.168.001.007|3|42|42|0 {AV=33 AL=12 AM=12 AH=12 LINK=1 VA=2 AS=1 AUD=4 "
            "HPD=1 HCP=1}");
}

TEST(NV540Section, DecoderTableAndOwnStatus) {
  auto d = DeviceOfKind(KIND_NV540DEC, 0, 0);
  // Matches row 2, which the table fills with input 5, link off and output on; the own status
  // reverses the two flags and clears the id.
  d->m_Dev.m_strMAC = "00:11:22:33:55:02";
  const QString own = QStringLiteral(
      "--          Video Output Status\r: DN=Lobby TV        , MAC=00:11:22:33:55:02, GID=0202, LINK=ON\r"
      "--       IP=192.168.001.102, IN=0000, OUT=OF\r");
  const Geometry none{0, 1, 1, 1, 1, 1, 1};
  d->ParseStatusReport(
      SectionReport(own + kEncoders + kDecoders + Decoder(1, "Bar", 1, 0, none) + Decoder(2, "Lobby", 2, 5, none)));
  ASSERT_EQ(d->m_Outputs.size(), 2u);
  EXPECT_EQ(d->m_Outputs[0]->m_nId, 0);  // IN=0000 in a row keeps the new entry's id
  EXPECT_EQ(d->m_nOwnEntry, 1);
  // The own status overwrites its row: IN=0000 sets the id to 0, OUT=OF clears the output flag,
  // and the rest of the row keeps what the table gave.
  const IODeviceInfo& row = *d->m_Outputs[1];
  EXPECT_EQ(row.m_strName, "Lobby TV");
  EXPECT_EQ(row.m_nId, 0);
  EXPECT_EQ(row.m_nIndex, 2);
  EXPECT_EQ(row.m_nSystemId, 202);
  EXPECT_EQ(row.m_aStream[SV_OUT], 0);
  EXPECT_EQ(row.m_aStream[SV_LINK], 1);
  EXPECT_EQ(row.m_aStream[SV_AV], 40);
  EXPECT_EQ(Record(d->m_OwnEntry), Record(row));
}

// Names from the tables and the own status reach the trees, the panels and the log on one line.
TEST(NV540Section, ControlCharactersInRowTextsAreReplaced) {
  auto d = DeviceOfKind(KIND_NV540ENC, 0, 0);
  // The encoder row has another MAC than the own status, so the two names are checked apart. A
  // line end inside a name must not cut the row, and the tab at the end of the own name is
  // replaced, not trimmed.
  d->ParseStatusReport(SectionReport(
      "--          Video Input Status\r: DN=So\x1blo\t, MAC=00:11:22:33:44:01, GID=0009, LINK=ON\r"
      "--       IP=10.0.0.9 , VA=HDMI, AUD=DOLBY\r" +
      kEncoders + Encoder(1, "Ha\r\nll\x7f", 3, 1) + kDecoders));
  ASSERT_EQ(d->m_Inputs.size(), 1u);
  EXPECT_EQ(d->m_Inputs[0]->m_strName, "Ha??ll?");
  EXPECT_EQ(d->m_OwnEntry.m_strName, "So?lo?");
}

// Without the unit's row in the list the own status fills the own entry itself.
TEST(NV540Section, OwnStatusWithoutTables) {
  auto d = DeviceOfKind(KIND_NV540ENC, 0, 0);
  // This entry number lies past the end of the empty list, so it must not be used as an index. The
  // record shows index -1 because no table row gave one, and GID=0009 sets both the id and the
  // system id.
  d->m_nOwnEntry = 5;
  d->ParseStatusReport(
      SectionReport("--          Video Input Status\r: DN=Solo, MAC=00:11:22:33:44:01, GID=0009, LINK=ON\r"
                    "--       IP=10.0.0.9 , VA=HDMI, AUD=DOLBY"));
  EXPECT_EQ(Record(d->m_OwnEntry), "Solo|00:11:22:33:44:01|10.0.0.9|-1|9|9|0 {LINK=1 VA=1 AUD=2}");
  EXPECT_TRUE(d->m_Inputs.empty());
}

}  // namespace
