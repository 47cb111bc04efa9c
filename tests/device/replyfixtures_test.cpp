// Whole device replies, one fixture per reply form: what a fresh device learns from each, and
// that no prefix of any of them upsets a parser.
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/netreport.h"
#include "device/replytestutil.h"
#include "device/statusparser.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace {

// The records a switcher view starts with: "<word> n", zero addresses, ids from 1.
std::string BlankRecords(const char* word, int count) {
  QStringList out;
  for (int i = 1; i <= count; ++i)
    out << QString::asprintf("%s %d|00:00:00:00:00:00|0.0.0.0|-1|%d|%d|0", word, i, i, i);
  return out.join(';').toStdString();
}

// The entries an audio matrix adds for its analog inputs: named from 0, analog and PCM names
// in the host and MAC texts.
std::string AnalogInputRecords(int count) {
  QStringList out;
  for (int i = 0; i < count; ++i)
    out << QString::asprintf("Input %d|PCM Input %d|Analog Input %d|-1|0|0|0", i, i, i);
  return out.join(';').toStdString();
}

struct FixtureCase {
  const char* file;
  std::vector<std::string> changes;  // every member that differs from a new device, in key order
};

const std::vector<FixtureCase>& FixtureCases() {
  static const std::vector<FixtureCase> cases = {
      {"probe_hc4100.txt", {"kind=34", "model=QX-HC4100", "name=Main/Main"}},
      {"ident_hc4100.txt", {"fw=2.07", "kind=34", "mac=00:1A:2B:3C:4D:5E/00:1A:2B:3C:4D:5E", "model=QXS-HC4100", "name=QXS-HC4100/QXS-HC4100"}},
      {"status_hc4100.txt",
       {"fw=3.12", "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.020/192.168.001.020", "kind=34",
        "mac=00:1A:2B:3C:4D:5E/00:1A:2B:3C:4D:5E", "mask=255.255.255.000/255.255.255.000", "model=QX-HC4100", "name=QX-HC4100/QX-HC4100",
        "nd=1/1", "port=2323/2323"}},
      // No "TCP Port =": the addresses and the name stay, the DHCP flag is still read.
      {"status_rl300.txt", {"fw=1.04", "kind=32", "model=QX-RL300", "nd=1/1"}},
      {"status_nv540dec.txt",
       {"aux=1/1 169.254.010.041/169.254.010.041 255.255.000.000/255.255.000.000 169.254.000.001/169.254.000.001",
        "boot=1.0", "fw=2.1", "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.041/192.168.001.041", "kind=38",
        "mac=00:11:22:33:44:55/00:11:22:33:44:55", "mask=255.255.255.000/255.255.255.000", "model=QX-NV540DEC", "mv=3.2",
        "name=Lobby/Lobby", "port=5000/5000", "sysid=12/12"}},
      // The audio matrix: fixed port 23, the model as name, the DHCP line not read, one entry
      // per analog input.
      {"status_tar8x8.txt",
       {"expansion=4/4 2/2 1/1", "fw=1.05", "gateway=192.168.001.001/192.168.001.001",
        "inputs=" + AnalogInputRecords(8), "ip=192.168.001.050/192.168.001.050", "kind=11", "mac=00:1A:2B:3C:4D:70/00:1A:2B:3C:4D:70",
        "mask=255.255.255.000/255.255.255.000", "model=QX-Tar8x8", "name=QX-Tar8x8/QX-Tar8x8", "ports=8/8"}},
      {"status_vel2x1.txt",
       {"fw=2.00", "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.051/192.168.001.051", "kind=5", "mac=00:1A:2B:3C:4D:71/00:1A:2B:3C:4D:71",
        "mask=255.255.255.000/255.255.255.000", "model=QX-Vel2x1", "name=QX-Vel2x1/QX-Vel2x1", "ports=2/1",
        "video=2,1,1,1,1,1,1,1"}},
      // Output 3 asks for input 9 (kept), output 6 has no line. The system id is read from the
      // header's third character on, so "-8x8PAQ..." reads as -8.
      {"status_8x8paq.txt",
       {"fw=1.10", "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.052/192.168.001.052", "kind=8", "mac=00:1A:2B:3C:4D:72/00:1A:2B:3C:4D:72",
        "mask=255.255.255.000/255.255.255.000", "model=QX-8x8PAQ", "name=QX-8x8PAQ/QX-8x8PAQ", "nd=1/1", "ports=8/8",
        "sysid=-8/-8", "video=3,8,1,1,5,1,6,2"}},
      {"status_lu4x4e.txt",
       {"audio=3,2,4,1,1,1,1,1", "balanced=1,0,0,1,0,0,0,0", "edid=19,2,0,0,0,0,0,0", "fw=1.20",
        "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.053/192.168.001.053", "kind=12", "mac=00:1A:2B:3C:4D:73/00:1A:2B:3C:4D:73",
        "mask=255.255.255.000/255.255.255.000", "model=QX-LU4x4E", "name=QX-LU4x4E/QX-LU4x4E", "on=0,1,0,0,0,0,0,0",
        "pcm=0,1,0,0,0,0,0,0", "ports=4/4", "video=2,4,1,1,1,1,1,1"}},
      // The unit block writes the edited name and MAC only.
      {"status_vel8x8nt.txt",
       {"fw=1.02", "inputs=" + BlankRecords("Input", 8), "kind=2", "mac=00:1A:2B:3C:4D:74/00:1A:2B:3C:4D:74", "model=QX-Vel8x8NT",
        "name=Lobby Matrix/Lobby Matrix", "outputs=" + BlankRecords("Output", 8), "ports=8/8",
        "switcher=QX-Vel8x8NT.swt start=1 modified=1", "video=3,8,1,5,1,2,7,1"}},
      {"status_vel8x8r.txt",
       {"fw=4.10", "inputs=" + BlankRecords("Input", 8), "kind=10", "mac=00:1A:2B:3C:4D:75/00:1A:2B:3C:4D:75", "model=QX-Vel8x8R",
        "name=Stage Left/Stage Left", "outputs=" + BlankRecords("Output", 8), "ports=8/8",
        "switcher=QX-Vel8x8R.swt start=1 modified=1"}},
      {"report_qrn4x2.txt",
       {"audio=3,1,1,1,1,1,1,1", "fw=1.00", "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.080/192.168.001.080", "kind=3",
        "mac=00:1A:2B:3C:4D:80/00:1A:2B:3C:4D:80", "mask=255.255.255.000/255.255.255.000", "model=QX-QRN4x2", "name=QX-QRN4x2/QX-QRN4x2",
        "pcm=9,11,0,0,0,0,0,0", "port=4001/4001", "ports=4/2", "video=2,4,1,1,1,1,1,1"}},
      {"report_zq4x4vel.txt",
       {"audio=2,2,2,1,1,1,1,1", "fw=1.00", "gateway=192.168.001.001/192.168.001.001", "ip=192.168.001.081/192.168.001.081", "kind=4",
        "mac=00:1A:2B:3C:4D:81/00:1A:2B:3C:4D:81", "mask=255.255.255.000/255.255.255.000", "model=QX-ZQ4x4VEL",
        "name=QX-ZQ4x4VEL/QX-ZQ4x4VEL", "port=4001/4001", "ports=4/4", "video=2,2,2,4,1,1,1,1"}},
      // No status header names the 6 x 6 pro matrix: the dump identifies nothing.
      {"report_vel6x6r.txt", {"model=QX-Vel6x6R"}},
      // The pro matrix's DSP balance shares its storage with the HDMI matrices' balanced flag.
      {"report_vel8x8r.txt",
       {"balanced=19,20,21,22,23,24,25,26", "edid=1,2,3,4,5,6,7,8", "fw=4.10", "inputs=" + BlankRecords("Input", 8),
        "kind=10", "mac=00:1A:2B:3C:4D:88/00:1A:2B:3C:4D:88", "model=QX-Vel8x8R", "name=Stage Right/Stage Right", "on=1,1,0,1,1,1,1,1",
        "outputs=" + BlankRecords("Output", 8), "ports=8/8", "switcher=QX-Vel8x8R.swt start=1 modified=1",
        "video=8,7,6,5,4,3,2,1"}},
      {"report_tar8x8.txt",
       {"audio=1,2,3,4,5,6,7,8", "balanced=20,20,20,20,20,20,20,20", "fw=1.05",
        "gateway=192.168.001.001/192.168.001.001", "inputs=" + AnalogInputRecords(8), "ip=192.168.001.050/192.168.001.050", "kind=11",
        "mac=00:1A:2B:3C:4D:70/00:1A:2B:3C:4D:70", "mask=255.255.255.000/255.255.255.000", "model=QX-Tar8x8", "name=QX-Tar8x8/QX-Tar8x8",
        "on=1,1,1,1,1,1,1,0",
        "outputs=Output 0|||-1|0|0|0;"
        "Output 1|||-1|0|0|0;"
        "Output 2|||-1|0|0|0;"
        "Output 3|||-1|0|0|0;"
        "Output 4|||-1|0|0|0;"
        "Output 5|||-1|0|0|0;"
        "Output 6|||-1|0|0|0;"
        "Output 7|||-1|0|0|0",
        "pcm=1,0,0,1,0,0,1,0", "ports=8/8", "video=8,2,3,5,5,6,2,8"}},
      {"report_rl300.txt",
       {"fw=3.12", "gateway=192.168.001.001/192.168.001.001",
        "inputs=Lobby Camera|00:11:22:33:66:11|192.168.001.011|1|101|0|1;"
        "Laptop|00:11:22:33:66:12|192.168.001.012|2|102|0|0;"
        "Blu-ray  Player|00:11:22:33:66:15|192.168.001.015|5|105|0|1",
        "ip=192.168.001.020/192.168.001.020", "kind=32", "mac=00:1A:2B:3C:4D:5E/00:1A:2B:3C:4D:5E", "mask=255.255.255.000/255.255.255.000",
        "model=QX-RL300", "name=QX-RL300/QX-RL300", "nd=1/1",
        "outputs=Projector|00:11:22:33:77:21|192.168.001.021|1|1|0|1;"
        "Bar TV|00:11:22:33:77:22|192.168.001.022|2|5|0|1;"
        "Office|00:11:22:33:77:23|192.168.001.023|3|2|0|0",
        "port=4001/4001", "ports=5/3"}},
      {"report_hc4100.txt",
       {"fw=3.12", "gateway=192.168.001.001/192.168.001.001",
        "inputs=Lobby Camera|00:11:22:33:66:11|192.168.001.011|1|101|0|1;"
        "Laptop|00:11:22:33:66:12|192.168.001.012|2|102|0|0;"
        "Blu-ray  Player|00:11:22:33:66:15|192.168.001.015|5|105|0|1",
        "ip=192.168.001.020/192.168.001.020", "kind=34", "mac=00:1A:2B:3C:4D:5E/00:1A:2B:3C:4D:5E", "mask=255.255.255.000/255.255.255.000",
        "model=QX-HC4100", "name=QX-HC4100/QX-HC4100", "nd=1/1",
        "outputs=Projector|00:11:22:33:77:21|192.168.001.021|1|1|0|1;"
        "Bar TV|00:11:22:33:77:22|192.168.001.022|2|5|0|1;"
        "Office|00:11:22:33:77:23|192.168.001.023|3|2|0|0",
        "port=4001/4001", "ports=5/3"}},
      {"report_nv540enc.txt",
       {"boot=1.0", "fw=2.1", "gateway=192.168.001.001/192.168.001.001",
        "inputs=Lobby Cam|00:11:22:33:44:01|192.168.001.041|1|101|101|0;"
        "Rack PC|00:11:22:33:44:02|192.168.001.042|2|102|102|0",
        "ip=192.168.001.041/192.168.001.041", "kind=37", "mac=00:11:22:33:44:01/00:11:22:33:44:01", "mask=255.255.255.000/255.255.255.000",
        "model=QX-NV540ENC", "mv=3.2", "name=Lobby Cam/Lobby Cam",
        "outputs=Wall TL|00:11:22:33:55:01|192.168.001.061|1|2|201|0;"
        "Wall TR|00:11:22:33:55:02|192.168.001.062|2|1|202|0;"
        "Wall BL|00:11:22:33:55:03|192.168.001.063|3|2|203|0;"
        "Wall BR|00:11:22:33:55:04|192.168.001.064|4|1|204|0",
        "port=4001/4001", "ports=2/4", "sysid=12/12"}},
      {"report_nv540dec.txt",
       {"boot=1.0", "fw=2.1", "gateway=192.168.001.001/192.168.001.001",
        "inputs=Lobby Cam|00:11:22:33:44:01|192.168.001.041|1|101|101|0;"
        "Rack PC|00:11:22:33:44:02|192.168.001.042|2|102|102|0",
        "ip=192.168.001.041/192.168.001.041", "kind=38", "mac=00:11:22:33:55:01/00:11:22:33:55:01", "mask=255.255.255.000/255.255.255.000",
        "model=QX-NV540DEC", "mv=3.2", "name=Wall TL/Wall TL",
        "outputs=Wall TL|00:11:22:33:55:01|192.168.001.041|1|0|201|0;"
        "Wall TR|00:11:22:33:55:02|192.168.001.062|2|1|202|0;"
        "Wall BL|00:11:22:33:55:03|192.168.001.063|3|2|203|0;"
        "Wall BR|00:11:22:33:55:04|192.168.001.064|4|1|204|0",
        "port=4001/4001", "ports=2/4", "sysid=12/12"}},
  };
  return cases;
}

TEST(ReplyFixtures, FreshDeviceLearnsExactlyThis) {
  const Snapshot fresh = TakeSnapshot(CSDevice());
  for (const FixtureCase& c : FixtureCases()) {
    const QString reply = Fixture(c.file);
    ASSERT_FALSE(reply.isEmpty()) << c.file;
    CSDevice d;
    d.ParseDeviceReply(reply);
    EXPECT_EQ(Changes(fresh, TakeSnapshot(d)), c.changes) << c.file;
  }
}

// A second identical reply changes nothing more: the parsers keep no state of their own.
TEST(ReplyFixtures, SecondReplyChangesNothing) {
  for (const FixtureCase& c : FixtureCases()) {
    const QString reply = Fixture(c.file);
    CSDevice d;
    d.ParseDeviceReply(reply);
    const Snapshot once = TakeSnapshot(d);
    d.ParseDeviceReply(reply);
    EXPECT_EQ(Changes(once, TakeSnapshot(d)), std::vector<std::string>{}) << c.file;
  }
}

// Kinds that between them take every path the device's kind selects in the reply parsers:
// the kind picks a report block reader and a status section reader (with its port count),
// which read the reply apart from each other, and a few kinds are named one by one. A kind is
// taken when it brings a reader or a name not seen yet.
std::vector<int> KindFamilies() {
  static const std::set<int> named = {KIND_UNKNOWN, KIND_TAR8X8, KIND_VEL8X8R, KIND_NV540ENC, KIND_NV540DEC};
  std::set<int> blocks;
  std::set<std::pair<const void*, int>> sections;
  std::vector<int> kinds;
  for (int kind = 0; kind < kDeviceKindCount; ++kind) {
    const statusreport::Section* section = statusreport::SectionOfKind(kind);
    const bool read = section && section->read;  // a section without a reader is not read
    const int block = named.count(kind) ? 100 + kind : static_cast<int>(netreport::BlockOfKind(kind));
    const std::pair<const void*, int> reader(read ? reinterpret_cast<const void*>(section->read) : nullptr,
                                             read ? section->ports : -1);
    const bool newBlock = blocks.insert(block).second;
    const bool newSection = sections.insert(reader).second;
    if (newBlock || newSection)
      kinds.push_back(kind);
  }
  return kinds;
}

// Every prefix of each fixture, through every entry and for a kind of every family: a
// truncated reply must never read past its end or index past an array (the sanitizers and
// Qt's range checks turn either into a failure), and the matrix state stays within the ports.
// A long fixture's prefixes are shared out among several tests (every n-th prefix each), so
// that each stays short (about 2 s under the sanitizers); together they still take every
// prefix. One ctest entry runs ten of them, so an entry takes 10-20 s: the sanitizer's fill of
// every new device is the cost of reading each prefix as the program would.
struct PrefixShare {
  size_t fixture;
  int share, shares;
};

std::vector<PrefixShare> PrefixShares() {
  // 48 prefixes a case keep each ctest entry of ten cases within a few seconds under the
  // sanitizers (a prefix is parsed by every kind family).
  constexpr qsizetype kPrefixesPerShare = 48;
  std::vector<PrefixShare> all;
  for (size_t i = 0; i < FixtureCases().size(); ++i) {
    const int shares = static_cast<int>(Fixture(FixtureCases()[i].file).size() / kPrefixesPerShare) + 1;
    for (int k = 0; k < shares; ++k)
      all.push_back({i, k, shares});
  }
  return all;
}

class EveryPrefix : public ::testing::TestWithParam<PrefixShare> {};

TEST_P(EveryPrefix, Parses) {
  static const std::vector<int> kinds = KindFamilies();
  const PrefixShare& p = GetParam();
  const FixtureCase& c = FixtureCases()[p.fixture];
  const QString reply = Fixture(c.file);
  ASSERT_FALSE(reply.isEmpty()) << c.file;
  // Every device is new, built in one block taken once: the sanitizer fills each new block,
  // which took most of this test's time.
  auto slot = std::make_unique<std::optional<CSDevice>>();
  for (qsizetype n = p.share; n <= reply.size(); n += p.shares) {
    const QString prefix = reply.left(n);
    slot->emplace().ParseDeviceReply(prefix);
    for (int kind : kinds) {
      // Counts no matrix has: the section readers must stop at the arrays' end.
      CSDevice& d = slot->emplace();
      d.m_nKind = kind;
      d.m_nInputs = d.m_nOutputs = 99;
      d.ParseScanReply(prefix);
      d.m_nKind = kind;
      d.m_nInputs = d.m_nOutputs = 99;
      d.ParseNetworkStatus(prefix);
      for (int v : d.m_aVideoInput)
        ASSERT_TRUE(v >= 1 && v <= 99) << c.file << " prefix " << n << " kind " << kind;
      for (int v : d.m_aEDID)
        ASSERT_TRUE(v == 0 || (v >= 1 && v <= 8) || (v >= 17 && v <= 30)) << c.file << " prefix " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReplyFixtures, EveryPrefix, ::testing::ValuesIn(PrefixShares()),
                         [](const ::testing::TestParamInfo<PrefixShare>& info) {
                           std::string name = FixtureCases()[info.param.fixture].file;
                           name = name.substr(0, name.find('.'));
                           if (info.param.shares > 1)
                             name += "_" + std::to_string(info.param.share + 1) + "of" + std::to_string(info.param.shares);
                           return name;
                         });

}  // namespace
