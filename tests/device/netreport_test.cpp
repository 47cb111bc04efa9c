/*
 * Runs ParseNetworkStatus on composed replies and on fixtures and compares the device before and
 * after. The kind decides which keys are looked for and in what layout; kinds 0 and 14 read
 * nothing. In the plain address block a missing key or terminator discards the whole block, while
 * the NV540 kinds can lose their auxiliary group and keep the rest. The later tests cover what
 * depends on the device's earlier state: the DHCP flag and the name.
 */
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/replytestutil.h"

#include <gtest/gtest.h>

namespace {

// Each row: a kind, a reply, and every member the network parse changes on a device of that kind.
struct NetCase {
  const char* what;
  int kind;
  QString reply;
  std::vector<std::string> changes;
};

// The "--" behind a value is its terminator. Rows that remove one, or alter a key, expect no
// change at all, not even from the values that were complete.
const QString kAddresses = QStringLiteral(
    "MAC Address = 00:01:02:03:04:05--\rHost IP Address = 10.0.0.9--\rNet Mask = 255.0.0.0--\r"
    "Router IP Address = 10.0.0.1--\r");
const std::vector<std::string> kAddressChanges = {
    "gateway=10.0.0.1/10.0.0.1", "ip=10.0.0.9/10.0.0.9", "mac=00:01:02:03:04:05/00:01:02:03:04:05", "mask=255.0.0.0/255.0.0.0"};

// Sorting is needed because the expected list is compared in order: "expansion=..." has to come
// before "gateway=...", though it is passed in the second list.
std::vector<std::string> With(std::vector<std::string> a, std::vector<std::string> b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

// Builds the text of the snapshot's inputs entry, counting from 0 and joined by semicolons. The
// first record is "Input 0|PCM Input 0|Analog Input 0|-1|0|0|0".
std::string AnalogInputs(int count) {
  QStringList out;
  for (int i = 0; i < count; ++i)
    out << QString::asprintf("Input %d|PCM Input %d|Analog Input %d|-1|0|0|0", i, i, i);
  return out.join(';').toStdString();
}

// The dots keep the body away from the end of the reply. A body ending in "DHCP = Enab" is thus
// read as "Enab...", which is neither Enable nor Disable, and the block is dropped.
QString Dump(const QString& body) { return QStringLiteral("\rTessaly\rheader\r------\r") + body + QString(100, u'.'); }

TEST(ParseNetworkStatus, Blocks) {
  // The rows for kinds 37 and 38 alter one part of this fixture. Blanks of equal length replace
  // the group id so that the text behind it does not move; the encoder then takes 99 from System
  // ID, where the decoder rows take 12 from the group id 0012. Without the Device Name key the
  // name ends up empty and the system id is not read either.
  const QString nv540 = Fixture("status_nv540dec.txt");
  const QString vel8x8r = Fixture("status_vel8x8r.txt");
  // A row without a port or nd entry can still have read that line: a fresh device already holds
  // port 23 and DHCP off. The port field takes five characters, so "123456789" gives 12345. For
  // kind 9 the key ends at the colon, so the blank after it stays in the name while trailing
  // blanks go: "Unit Name : Pro 6  " gives " Pro 6". A name key behind the firmware key is not
  // found, but the version and the MAC still are.
  const std::vector<NetCase> cases = {
      {"DHCP Disable", 34, Dump(kAddresses + "TCP Port =   23\rDHCP = Disable\r"),
       With(kAddressChanges, {"name=Model/Model"})},
      {"DHCP Enable", 34, Dump(kAddresses + "TCP Port =   23\rDHCP = Enable \r"),
       With(kAddressChanges, {"name=Model/Model", "nd=1/1"})},
      {"DHCP field cut short", 34, Dump(kAddresses + "DHCP = Enab"), {}},
      {"port field is five wide", 3, Dump(kAddresses + "TCP Port =123456789\r"),
       With(kAddressChanges, {"name=Model/Model", "port=12345/12345"})},
      {"router value without terminator", 34, Dump(Replaced(kAddresses, "10.0.0.1--", "10.0.0.1") + "TCP Port = 1\rDHCP = Enable\r"), {}},
      {"mask key missing", 32, Dump(Replaced(kAddresses, "Net Mask = ", "NetMask = ") + "TCP Port = 1\rDHCP = Enable\r"), {}},
      // The audio matrix reads its addresses and stops: port 23 and no DHCP line. Its expansion
      // fields are fixed columns: on a short line they read what the next line holds there. Its
      // status section then lists its eight analog inputs.
      {"audio matrix", 11, Dump(QStringLiteral("Expansion Matrix Switcher : Input = 1") + kAddresses + "TCP Port = 99\rDHCP = Enable \r"),
       With(kAddressChanges, {"expansion=1/1 0/0 5/5", "inputs=" + AnalogInputs(8), "name=Model/Model"})},
      {"kind 0 reads nothing", 0, nv540, {}},
      {"kind 14 reads nothing", 14, nv540, {}},
      {"encoder with System ID only", 37, Replaced(nv540, "System Group ID = 0012", "                      "),
       {"aux=1/1 169.254.010.041/169.254.010.041 255.255.000.000/255.255.000.000 169.254.000.001/169.254.000.001",
        "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "mac=00:11:22:33:44:55/00:11:22:33:44:55",
        "mask=255.255.255.000/255.255.255.000", "name=Lobby/Lobby", "port=5000/5000", "sysid=99/99"}},
      {"decoder without Device Name", 38, Replaced(nv540, "Device Name = ", "Device Label "),
       {"aux=1/1 169.254.010.041/169.254.010.041 255.255.000.000/255.255.000.000 169.254.000.001/169.254.000.001",
        "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "mac=00:11:22:33:44:55/00:11:22:33:44:55",
        "mask=255.255.255.000/255.255.255.000", "name=/", "port=5000/5000"}},
      {"aux block missing its mask", 38, Replaced(Replaced(nv540, "255.255.000.000--", "255.255.000.000"), "IP Mode = Static", "IP Mode = DHCP  "),
       {"gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "mac=00:11:22:33:44:55/00:11:22:33:44:55",
        "mask=255.255.255.000/255.255.255.000", "name=Lobby/Lobby", "port=5000/5000", "sysid=12/12"}},
      {"aux section missing", 38, Replaced(nv540, "Video over IP Network", "Video over IP Net"),
       {"gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "mac=00:11:22:33:44:55/00:11:22:33:44:55",
        "mask=255.255.255.000/255.255.255.000", "name=Lobby/Lobby", "port=5000/5000", "sysid=12/12"}},
      // Kind 10 looks for its keys with one blank more.
      {"pro matrix keys without the blank", 10, Replaced(Replaced(vel8x8r, "Unit Name : ", "Unit Name :"), "F/W Version : ", "F/W Version :"), {}},
      {"name key behind the firmware key", 2,
       Dump("F/W Version :3.3--\rMAC Address = 00:00:00:00:00:09--\rUnit Name :Late"),
       {"fw=3.3", "mac=00:00:00:00:00:09/00:00:00:00:00:09"}},
      {"unit firmware without terminator", 33, Dump("Unit Name :A F/W Version :3.3\rMAC Address = 1\r"), {"name=A/A"}},
      {"unit name with trailing blanks", 9, Dump("Unit Name : Pro 6  F/W Version :2 . 0--\r"),
       {"fw=2.0", "name= Pro 6/ Pro 6"}},
      {"unit name with control characters", 9, Dump("Unit Name : Pro\n6\x1b F/W Version :2 . 0--\r"),
       {"fw=2.0", "name= Pro?6?/ Pro?6?"}},
      // The firmware version and the MAC reach the log too: their control characters are replaced.
      {"unit firmware and MAC with control characters", 9,
       Dump("Unit Name : Pro 6  F/W Version :2\a.0--\rMAC Address = 00:11\t:22\x1b--\r"),
       {"fw=2?.0", "mac=00:11?:22?/00:11?:22?", "name= Pro 6/ Pro 6"}},
      {"decoder MAC with control characters", 38, Replaced(nv540, "00:11:22:33:44:55", "00:11:22:33\b44:55"),
       {"aux=1/1 169.254.010.041/169.254.010.041 255.255.000.000/255.255.000.000 169.254.000.001/169.254.000.001",
        "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "mac=00:11:22:33?44:55/00:11:22:33?44:55",
        "mask=255.255.255.000/255.255.255.000", "name=Lobby/Lobby", "port=5000/5000", "sysid=12/12"}},
      {"decoder name with control characters", 38, Replaced(nv540, "Device Name = Lobby ", "Device Name = Lob\rby"),
       {"aux=1/1 169.254.010.041/169.254.010.041 255.255.000.000/255.255.000.000 169.254.000.001/169.254.000.001",
        "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "mac=00:11:22:33:44:55/00:11:22:33:44:55",
        "mask=255.255.255.000/255.255.255.000", "name=Lob?by/Lob?by", "port=5000/5000", "sysid=12/12"}},
  };
  for (const NetCase& c : cases) {
    auto d = DeviceOfKind(c.kind);
    // Set before the snapshot, so the model is no change itself, and "name=Model/Model" in a row
    // shows that the name was copied from it.
    d->m_strModel = "Model";
    const Snapshot before = TakeSnapshot(*d);
    d->ParseNetworkStatus(c.reply);
    EXPECT_EQ(Changes(before, TakeSnapshot(*d)), c.changes) << c.what;
  }
}

// A later reply overwrites the DHCP flag in both directions; a reply without the line keeps it.
TEST(ParseNetworkStatus, DhcpFlagFollowsEachReply) {
  auto d = DeviceOfKind(KIND_RL300);
  const QString on = Fixture("status_rl300.txt");
  d->ParseNetworkStatus(on);
  EXPECT_EQ(d->m_Edit.m_nND, 1);
  // Both texts are 14 characters long, so the rest of the reply keeps its place.
  d->ParseNetworkStatus(Replaced(on, "DHCP = Enable ", "DHCP = Disable"));
  EXPECT_EQ(d->m_Edit.m_nND, 0);
  EXPECT_EQ(d->m_Dev.m_nND, 0);
  // The reply before left the flag at 0. It is raised by hand, since otherwise a parse that keeps
  // the flag could not be told from one that clears it.
  d->m_Edit.m_nND = d->m_Dev.m_nND = 1;
  d->ParseNetworkStatus(Replaced(on, "DHCP = ", "DHCP: "));
  EXPECT_EQ(d->m_Dev.m_nND, 1);
}

// A controller and the matrices with a name field keep the name their unit gave (the report
// would otherwise rename them after the model at every read); an unnamed one gets the model.
TEST(ParseNetworkStatus, OnlyAnUnnamedDeviceTakesTheModelName) {
  const QString reply = Dump(kAddresses + "TCP Port =   23\rDHCP = Disable\r");
  for (const int kind : {KIND_HC4100, KIND_TAR8X8, KIND_LU4X4E, KIND_LU8X8E, KIND_RL300}) {
    SCOPED_TRACE(kind);
    // A name of blanks only counts as no name, so the second value must give way to the model.
    for (const char* name : {"Stage", "  "}) {
      auto d = DeviceOfKind(kind);
      d->m_strModel = "Model";
      d->m_Dev.m_strName = d->m_Edit.m_strName = name;
      d->ParseNetworkStatus(reply);
      // KIND_RL300 is the exception in the list: it takes the model name even when it is already
      // called "Stage".
      const bool keeps = kind != KIND_RL300 && QString(name).trimmed().size() > 0;
      EXPECT_EQ(d->m_Dev.m_strName, keeps ? QString(name) : QString("Model")) << name;
      // The two copies must agree whichever name wins.
      EXPECT_EQ(d->m_Edit.m_strName, d->m_Dev.m_strName) << name;
    }
  }
}

}  // namespace
