/*
 * Feeds hand-built table reports to CSDevice::ParseStatusReport and checks the input and output
 * lists it leaves behind. Tx and Rx go through Row to print one table row, and kTx and kRx are the
 * titles that open the two blocks. Prepare seeds both lists with an old entry, so a list that was
 * emptied can be told from one that was left alone. A case with no expected changes means the
 * report must leave the device as it was.
 */
#include "device/devicetables.h"
#include "device/statussectionutil.h"

#include <gtest/gtest.h>

namespace {

// The unit number ends both the MAC and the IP address. The name is padded to 12 characters with
// four more blanks behind it; the expected names lose that padding but keep inner blanks, as in
// "Laptop  Desk".
QString Row(int r, const char* name, int unit, const char* idKey, const char* id, const char* link) {
  return QString::asprintf(
      "%04d: Device ID = %-12s    , MAC = 00:11:22:33:44:%02d\r--       IP = 192.168.001.%03d%s%s,"
      "  LINK = %s\r",
      r, name, unit, unit, idKey, id, link);
}
QString Tx(int r, const char* name, int unit, const char* group, const char* link = "OK") {
  return Row(r, name, unit, ", IGMP Group = ", group, link);
}
QString Rx(int r, const char* name, int unit, const char* input, const char* link = "OK") {
  return Row(r, name, unit, ", Video Input = ", input, link);
}
const QString kTx = QStringLiteral("Video Input TX Status\r");
const QString kRx = QStringLiteral("Video Output RX Status\r");

// A device that already lists one input and one output.
void Prepare(CSDevice& d) {
  d.m_Inputs.push_back(std::make_unique<IODeviceInfo>());
  d.m_Inputs.back()->m_strName = "Old TX";
  d.m_Outputs.push_back(std::make_unique<IODeviceInfo>());
  d.m_Outputs.back()->m_strName = "Old RX";
}

TEST(ControllerTablesSection, Cases) {
  // Rows 1, 2 and 5 give three inputs but counts=5/1: the count follows the row number, not the
  // list size. A block without rows empties its list yet leaves its count at 1. NC reads as link
  // 0, while a lone N reads as 1.
  RunSectionCases(
      {
          // A block holding no rows still empties its list.
          {"rows 1, 2 and 5",
           34,
           1,
           1,
           kTx + Tx(1, "Camera", 1, "0101") + Tx(2, "Laptop  Desk", 2, "0102", "NC") + Tx(5, "PC", 5, "12") + kRx,
           {"counts=5/1",
            "inputs=Camera|00:11:22:33:44:01|192.168.001.001|1|101|0|1; "
            "Laptop  Desk|00:11:22:33:44:02|192.168.001.002|2|102|0|0; PC|00:11:22:33:44:05|192.168.001.005|5|12|0|1",
            "outputs="}},
          {"receivers",
           32,
           1,
           1,
           kTx + kRx + Rx(1, "Projector", 21, "3") + Rx(2, "TV", 22, "0007", "N"),
           {"counts=1/2", "inputs=",
            "outputs=Projector|00:11:22:33:44:21|192.168.001.021|1|3|0|1; "
            "TV|00:11:22:33:44:22|192.168.001.022|2|7|0|1"}},
          {"a row with a missing key is skipped",
           34,
           1,
           1,
           kTx + Tx(1, "Camera", 1, "0101") +
               "0002: Device ID = PC    , MAC = 00:11:22:33:44:02\r--       IP = 192.168.001.002, IGMP Group = 2\r" +
               kRx,
           {"inputs=Camera|00:11:22:33:44:01|192.168.001.001|1|101|0|1", "outputs="}},
          // The texts reach the trees, the panels and the log: their control characters are replaced.
          {"control characters in the texts",
           34,
           1,
           1,
           kTx + Tx(1, "Cam\r\n\x1b" "X", 1, "0101") +
               "0002: Device ID = PC\t    , MAC = 00:11:22:33:44:0\x07\r--       IP = 192.168.001.00\x1b, IGMP Group = "
               "2,  LINK = OK\r" +
               kRx,
           {"counts=2/1",
            "inputs=Cam???X|00:11:22:33:44:01|192.168.001.001|1|101|0|1; PC?|00:11:22:33:44:0?|192.168.001.00?|2|2|0|1",
            "outputs="}},
          {"no receiver title", 34, 1, 1, kTx + Tx(1, "Camera", 1, "0101"), {}},
          {"no transmitter title", 34, 1, 1, Tx(1, "Camera", 1, "0101") + kRx + Rx(1, "TV", 2, "1"), {}},
      },
      Prepare);
}

TEST(ControllerTablesSection, ReadsAtMost256Rows) {
  QString body = kTx;
  // The modulo keeps the MAC's last part at two digits: row 257 gets unit 57.
  for (int r = 1; r <= 257; ++r)
    body += Tx(r, "TX", r % 100, "1");
  body += kRx;
  auto d = DeviceOfKind(KIND_HC4100, 0, 0);
  d->ParseStatusReport(SectionReport(body));
  EXPECT_EQ(d->m_Inputs.size(), 256u);
  EXPECT_EQ(d->m_nInputs, 256);
  // The row that is dropped is number 257, not an earlier one.
  EXPECT_EQ(d->m_Inputs.back()->m_nIndex, 256);
}

}  // namespace
