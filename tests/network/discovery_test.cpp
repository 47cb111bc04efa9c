#include "core/linebudget.h"
#include "device/csdevice.h"
#include "network/discovery.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <bit>
#include <cstring>
#include <vector>

namespace {

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a)) << text;
  return a;
}

// Host h of a LAN outside the scanned 10.0.0.0/24.
std::string Outside(int h) { return "10.1." + std::to_string(h / 250) + "." + std::to_string(h % 250 + 1); }

ReceivedMessage Datagram(const std::string& text, const char* source) {
  ReceivedMessage m;
  m.kept = static_cast<uint16_t>(std::min<size_t>(text.size(), kSlotBytes));
  m.received = static_cast<uint32_t>(text.size());
  std::memcpy(m.bytes.data(), text.data(), m.kept);
  m.peerAddress = Ip(source);
  return m;
}

// The log's own budget on a clock the test moves; the count lines due are written before the
// line asked for, as the log writes them.
class Host : public IDiscoveryHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { lines << text; }
  void AddLastingStatusLine(const QString& text) override { lasting << text; }
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    const bool taken = budget.Take(kind, source, nowMs, label, noun, line);
    SayDue();
    if (taken)
      lines << line();
  }
  void SayDue() {
    for (const QString& line : budget.TakeDue(nowMs, FormatTimeStamp()))
      lines << line;
  }
  IDeviceHost* DiscoveryDeviceOwner() override { return nullptr; }
  QStringList lines, lasting;
  CLineBudget budget;
  int64_t nowMs = 0;
};

const char* kEnc = discovery::kProducts[2].header;
const char* kDec = discovery::kProducts[3].header;
const char* kRl = discovery::kProducts[0].header;

struct Fixture {
  Host host;
  CDiscoveryList list;
  ProbeTable probe;
  CDiscovery discovery{&host, list, probe};
  void Feed(const std::string& text, const char* source, const char* own = "127.0.0.1") {
    discovery.AddSlot(Datagram(text, source));
    discovery.ParseDiscoveryReplies(QString::fromLatin1(own));
  }
};

}  // namespace

TEST(DiscoveryGrammar, TableOfReplies) {
  using discovery::FormatReply;
  struct Case {
    std::string datagram;
    const char* source;
    bool accepted;
    const char* port;
    const char* name;
  };
  const std::string full = FormatReply(kEnc, "Lobby", "7", "127.0.0.5", "2323");
  const Case cases[] = {
      {FormatReply(kEnc, "Lobby", "7", "127.0.0.5"), "127.0.0.5", true, "23", "Lobby"},  // no Port
      {full, "127.0.0.5", true, "2323", "Lobby"},
      {FormatReply(kDec, "", "1", "127.0.0.5"), "127.0.0.5", true, "23", ""},  // empty name
      // a name longer than a unit's name field is cut to it
      {FormatReply(kDec, std::string(65000, 'N'), "1", "127.0.0.5"), "127.0.0.5", true, "23", "NNNNNNNNNNNNNNNN"},
      {FormatReply("{\"Product\":\"QX-NV999\",\"Name\":\"", "x", "1", "127.0.0.5"), "127.0.0.5", false, "", ""},
      {"name=QX-RL300", "127.0.0.5", false, "", ""},
      {"name=QX-NV540", "127.0.0.5", false, "", ""},
      {FormatReply(kEnc, "Lobby", "7", "192.0.2.7"), "127.0.0.9", false, "", ""},  // forged Ip
      {FormatReply(kEnc, "Lobby", "7", "127.0.0.5 "), "127.0.0.5", false, "", ""},
      {std::string(kEnc) + "Lobby\",\"Ip\":\"127.0.0.5\"}", "127.0.0.5", false, "", ""},  // no Id
      // the closing quote only beyond the bytes received
      {full.substr(0, full.find("127.0.0.5") + 9), "127.0.0.5", false, "", ""},
      // a port without its closing quote keeps 23
      {full.substr(0, full.size() - 3), "127.0.0.5", true, "23", "Lobby"},
  };
  for (const Case& c : cases) {
    discovery::Reply r;
    const bool ok = discovery::ParseReply(reinterpret_cast<const uint8_t*>(c.datagram.data()), c.datagram.size(),
                                          Ip(c.source), r);
    EXPECT_EQ(ok, c.accepted) << c.datagram;
    if (ok && c.accepted) {
      EXPECT_EQ(r.port, QString::fromLatin1(c.port)) << c.datagram;
      EXPECT_EQ(r.name, QString::fromLatin1(c.name)) << c.datagram;
    }
  }
}

TEST(DiscoveryGrammar, ClosingQuoteBeyondTheReceivedBytesIsNotRead) {
  // The slot array holds stale bytes after the datagram: they must not complete a value.
  ReceivedMessage m = Datagram(discovery::FormatReply(kEnc, "A", "1", "127.0.0.5"), "127.0.0.5");
  m.kept = static_cast<uint16_t>(std::strlen(kEnc) + 1);  // "A" without its quote
  discovery::Reply r;
  EXPECT_FALSE(discovery::ParseReply(m.bytes.data(), m.kept, m.peerAddress, r));
}

TEST(DiscoveryList, ThreeRepliesOfOneUnitGiveOneDeviceAndOneLine) {
  Fixture f;
  f.Feed(discovery::FormatReply(kEnc, "Hall", "42", "127.0.0.5"), "127.0.0.5");
  f.Feed(discovery::FormatReply(kEnc, "Hall", "42", "127.0.0.5"), "127.0.0.5");
  f.Feed(discovery::FormatReply(kDec, "Other", "43", "127.0.0.5", "24"), "127.0.0.5");
  ASSERT_EQ(f.list.size(), 1u);
  EXPECT_EQ(f.list[0]->m_nKind, 37);
  EXPECT_EQ(f.list[0]->m_strModel, "QX-NV540TX");
  EXPECT_EQ(f.list[0]->m_Edit.m_strName, "QX-NV540TX");
  EXPECT_EQ(f.list[0]->m_Dev.m_strTcpPort, "23");
  EXPECT_EQ(f.list[0]->m_Edit.m_strTcpPort, "23");
  ASSERT_EQ(f.host.lines.size(), 1);
  EXPECT_EQ(f.host.lines[0], "12:00:00    UDP Scan found NV540TX:Hall ID:42 IP:127.0.0.5\r\n");
  EXPECT_EQ(f.discovery.SlotCount(), 0);
}

TEST(DiscoveryList, RelayAndEmptyNameAndPort) {
  Fixture f;
  f.Feed(discovery::FormatReply(kRl, "", "9", "127.0.0.3", "4001"), "127.0.0.3");
  ASSERT_EQ(f.list.size(), 1u);
  EXPECT_EQ(f.list[0]->m_nKind, 32);
  EXPECT_EQ(f.list[0]->m_Edit.m_strTcpPort, "4001");
  EXPECT_EQ(f.list[0]->m_Dev.m_strTcpPort, "4001");
  EXPECT_EQ(f.host.lines.value(0), "12:00:00    UDP Scan found RL300: ID:9 IP:127.0.0.3\r\n");
}

TEST(DiscoveryList, OutsideUnitsTakeProbeEntriesFrom256Once) {
  Fixture f;
  f.probe.entries[256].address = QStringLiteral("127.0.1.7");
  f.Feed(discovery::FormatReply(kDec, "D", "1", "127.0.1.9"), "127.0.1.9");
  f.Feed(discovery::FormatReply(kEnc, "E", "2", "127.0.1.7"), "127.0.1.7");  // already in 256
  f.Feed(discovery::FormatReply(kEnc, "E", "3", "127.0.0.8"), "127.0.0.8");  // own /24
  f.Feed(discovery::FormatReply(kRl, "R", "4", "127.0.2.1"), "127.0.2.1");   // relays are not probed
  EXPECT_EQ(f.list.size(), 4u);
  EXPECT_EQ(f.probe.entries[257].address, "127.0.1.9");
  EXPECT_TRUE(f.probe.entries[258].address.isEmpty());
}

// A message drains both rings, the scanned /24's first: 253 units there are all listed while
// more outside replies wait than a pass takes (the excess is dropped, and it is theirs).
TEST(DiscoveryList, MessageTakesTheScannedNetworksUnitsFirst) {
  Fixture f;
  CSlotRing inside(1024), outside(1024);
  auto store = [](CSlotRing& ring, const std::string& address) {
    const std::string r = discovery::FormatReply(kEnc, "A", "1", address);
    ASSERT_TRUE(ring.Store(reinterpret_cast<const uint8_t*>(r.data()), r.size(), Ip(address.c_str()), 4579));
  };
  for (int h = 0; h < 1000; ++h)
    store(outside, Outside(h));
  for (int h = 2; h <= 254; ++h)
    store(inside, "127.0.0." + std::to_string(h));
  f.discovery.OnDiscoveryData(inside, outside, QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(inside.IsEmpty());
  EXPECT_TRUE(outside.IsEmpty());
  for (int h = 2; h <= 254; ++h)
    EXPECT_NE(f.list.Find(Ip(("127.0.0." + std::to_string(h)).c_str())), nullptr) << h;
  EXPECT_EQ(f.list.size(), static_cast<size_t>(discovery::kSlotTableSize));
}

// Texts from the network reach the log with no line breaks of their own: a name with CR/LF
// cannot write a forged line.
TEST(DiscoveryList, ControlCharactersInTheTextsAreReplaced) {
  Fixture f;
  f.Feed(discovery::FormatReply(kEnc, "Hall\r\n12:00:00 Fake", "4\t2\x85", "127.0.0.5", "23\n"), "127.0.0.5");
  ASSERT_EQ(f.host.lines.size(), 1);
  EXPECT_EQ(f.host.lines[0],
            "12:00:00    UDP Scan found NV540TX:Hall??12:00:00 F ID:4?2? IP:127.0.0.5\r\n");  // a name field's 16
  EXPECT_EQ(f.host.lines[0].count('\n'), 1);
  ASSERT_EQ(f.list.size(), 1u);
  EXPECT_EQ(f.list[0]->m_Dev.m_strTcpPort, "23?");
}

// Each unit is a line once a scan however often it answers; a host that answers for many
// addresses gets the budget's share of lines, the rest counted and said in one line, while every
// reply still becomes a device.
TEST(DiscoveryList, UnitsFoundAreLinesWithinTheBudget) {
  const int share = CLineBudget::kRules[static_cast<size_t>(LineSource::Found)].lines;
  struct Case {
    const char* name;
    int units;
    int answers;  // replies a unit gives (the three queries of a scan)
  } cases[] = {
      {"a site of 40 units answering every query", 40, 3},
      {"a host answering for 300 addresses", 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (int a = 0; a < c.answers; ++a)
      for (int u = 0; u < c.units; ++u) {
        const std::string at = u >= 250 ? "127.0.2." + std::to_string(u - 250) : "127.0.1." + std::to_string(u);
        f.discovery.AddSlot(Datagram(discovery::FormatReply(kEnc, "U" + std::to_string(u), "1", at), at.c_str()));
        if (f.discovery.SlotCount() == discovery::kSlotTableSize)
          f.discovery.ParseDiscoveryReplies(QStringLiteral("127.0.1.1"));
      }
    f.discovery.ParseDiscoveryReplies(QStringLiteral("127.0.1.1"));
    EXPECT_EQ(f.list.size(), static_cast<size_t>(c.units));
    const int written = std::min(c.units, share);
    EXPECT_EQ(f.host.lines.filter(QStringLiteral("UDP Scan found NV540TX:")).size(), written);
    f.host.nowMs = 1000;
    f.host.SayDue();
    const QStringList said = f.host.lines.filter(QStringLiteral("not written"));
    if (c.units <= share) {
      EXPECT_TRUE(said.isEmpty());
    } else {
      ASSERT_EQ(said.size(), 1);
      EXPECT_EQ(said[0], QStringLiteral("12:00:00    UDP Scan: %1 more units found not written.\r\n").arg(c.units - share));
    }
  }
}

// A LAN of many answering addresses, each answering twice: every reply finds its address in the
// list at once (a lookup reads a few slots of the index, however long the list; a walk of the
// list looked at half of it), and the list and the probe's outside entries are what the walk gave.
TEST(DiscoveryList, ManyAddressesAreFoundAtOnceWithTheSameDevices) {
  constexpr int kHosts = static_cast<int>(discovery::kKeptVideoUnits);
  auto at = [](int h) { return "10.1." + std::to_string(h / 250) + "." + std::to_string(h % 250 + 1); };
  Fixture f;
  for (int round = 0; round < 2; ++round)
    for (int h = 0; h < kHosts; ++h) {
      const std::string a = at(h);
      f.discovery.AddSlot(Datagram(discovery::FormatReply(kEnc, "U", "1", a), a.c_str()));
      if (f.discovery.SlotCount() == discovery::kSlotTableSize)
        f.discovery.ParseDiscoveryReplies(QStringLiteral("10.0.0.1"));
    }
  f.discovery.ParseDiscoveryReplies(QStringLiteral("10.0.0.1"));
  ASSERT_EQ(f.list.size(), static_cast<size_t>(kHosts));
  for (int h = 0; h < kHosts; ++h)
    ASSERT_EQ(f.list[static_cast<size_t>(h)]->m_Dev.m_strIP.toStdString(), at(h));
  for (int e = kFirstOutsideEntry; e < kProbeEntries; ++e)
    EXPECT_EQ(f.probe.entries[static_cast<size_t>(e)].address.toStdString(), at(e - kFirstOutsideEntry));
  EXPECT_LE(f.list.LookupSteps(), 2u * 2 * kHosts) << "entries looked at for " << 2 * kHosts << " replies";

  // Emptied with the scan's lists, the index forgets them too.
  f.list.Clear();
  EXPECT_EQ(f.list.Find(Ip("10.1.0.1")), nullptr);
  f.Feed(discovery::FormatReply(kEnc, "U", "1", "10.1.0.1"), "10.1.0.1", "10.0.0.1");
  ASSERT_EQ(f.list.size(), 1u);
  EXPECT_EQ(f.list.Find(Ip("10.1.0.1")), f.list[0].get());
}

namespace {

// Every reply of `hosts` answering `answers` times, in passes of the slot table as the ring
// gives them.
void FeedAll(Fixture& f, const std::vector<std::pair<const char*, std::string>>& hosts, int answers) {
  for (int a = 0; a < answers; ++a)
    for (const auto& [header, at] : hosts) {
      f.discovery.AddSlot(Datagram(discovery::FormatReply(header, "U", "1", at), at.c_str()));
      if (f.discovery.SlotCount() == discovery::kSlotTableSize)
        f.discovery.ParseDiscoveryReplies(QStringLiteral("10.0.0.1"));
    }
  f.discovery.ParseDiscoveryReplies(QStringLiteral("10.0.0.1"));
}

}  // namespace

// One host answering from many addresses outside the scanned network: the list keeps its
// bounds of video units and relays, every unit of the scanned /24 still gets in after them, and
// the rest are said with their count in one lasting line at the scan's end, not a line a reply.
TEST(DiscoveryList, UnitsPastTheBoundsAreCountedAndSaidOnceAtTheScansEnd) {
  constexpr int kVideoPast = 70, kRelaysPast = 30;
  const int video = static_cast<int>(discovery::kKeptVideoUnits), relays = static_cast<int>(discovery::kKeptRelays);
  std::vector<std::pair<const char*, std::string>> hosts;
  for (int h = 0; h < video + kVideoPast; ++h)
    hosts.emplace_back(h % 2 ? kDec : kEnc, Outside(h));
  for (int h = 0; h < relays + kRelaysPast; ++h)
    hosts.emplace_back(kRl, Outside(20000 + h));
  // The scanned /24 answers last, when the bounds are full.
  for (int h = 2; h < 12; ++h)
    hosts.emplace_back(h % 2 ? kRl : kEnc, "10.0.0." + std::to_string(h));
  Fixture f;
  f.discovery.BeginScan();
  FeedAll(f, hosts, 3);
  EXPECT_EQ(f.list.size(), static_cast<size_t>(video + relays + 10));
  for (int h = 2; h < 12; ++h)
    EXPECT_NE(f.list.Find(Ip(("10.0.0." + std::to_string(h)).c_str())), nullptr) << h;
  EXPECT_EQ(f.list.Find(Ip(Outside(video).c_str())), nullptr);
  EXPECT_TRUE(f.host.lasting.isEmpty()) << "said while the replies came";

  f.discovery.SayKeptOut();
  ASSERT_EQ(f.host.lasting.size(), 1);
  EXPECT_EQ(f.host.lasting[0], QStringLiteral("12:00:00    UDP Scan: %1 more units answered from outside the scanned "
                                              "network and were not kept (a scan keeps 4096 video units and 256 "
                                              "relays from outside it).\r\n")
                                   .arg(kVideoPast + kRelaysPast));
  // Said once: the next scan starts from nothing.
  f.discovery.SayKeptOut();
  EXPECT_EQ(f.host.lasting.size(), 1);
}

// The most a site has: 2048 video units (encoders and decoders) and a few relays, all outside
// the scanned network, each answering every query: every one is kept and nothing is said.
TEST(DiscoveryList, TheLargestSiteIsKeptWhole) {
  std::vector<std::pair<const char*, std::string>> hosts;
  for (int h = 0; h < 2048; ++h)
    hosts.emplace_back(h < 1024 ? kEnc : kDec, Outside(h));
  for (int h = 0; h < 8; ++h)
    hosts.emplace_back(kRl, Outside(3000 + h));
  Fixture f;
  f.discovery.BeginScan();
  FeedAll(f, hosts, 3);
  EXPECT_EQ(f.list.size(), hosts.size());
  f.discovery.SayKeptOut();
  EXPECT_TRUE(f.host.lasting.isEmpty());
}

// The count of kept-out addresses says units, not replies: an address answering again is
// counted once, within its table and past it; past it the count stays and says "more than".
TEST(DiscoveryList, AddressCountSaysUnitsNotReplies) {
  struct Case {
    const char* what;
    std::vector<uint32_t> adds;
    size_t count;
    bool exact;
  };
  const Case cases[] = {
      {"repeats within the table", {7, 0xFFFFFFFFu, 7, 0, 0xFFFFFFFFu, 0}, 3, true},
      {"the table full, its addresses again", {7, 0xFFFFFFFFu, 0, 9, 7, 9, 0xFFFFFFFFu, 0}, 4, true},
      // Four addresses answering 14 times past the table are not 14 units.
      {"four more past the table, 14 replies", {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6}, 4, false},
      {"the all-ones address past the table", {1, 2, 3, 4, 0xFFFFFFFFu, 0xFFFFFFFFu}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAddressCount count(4);
    for (uint32_t a : c.adds)
      count.Add(a);
    EXPECT_EQ(count.Count(), c.count);
    EXPECT_EQ(count.Exact(), c.exact);
    count.Clear();
    EXPECT_EQ(count.Count(), 0u);
    EXPECT_TRUE(count.Exact());
  }
}

// Addresses chosen to fall into one run of the count's slots under the fixed hash it had (each
// added address then walked the whole run): with the process's key they cost a few slots each,
// and every one is counted.
TEST(DiscoveryList, AddressesChosenForOneRunOfTheOldHashSpread) {
  const size_t tableSize = std::bit_ceil(discovery::kKeptOutCounted * 2);
  auto oldSlot = [&](uint32_t a) {
    return static_cast<size_t>((static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ull) >> 32) & (tableSize - 1);
  };
  std::vector<uint32_t> chosen;
  for (uint32_t a = Ip("10.1.0.0"); chosen.size() < 1500; ++a)
    if (oldSlot(a) < 32)
      chosen.push_back(a);
  CAddressCount count(discovery::kKeptOutCounted);
  for (int round = 0; round < 2; ++round)
    for (uint32_t a : chosen)
      count.Add(a);
  EXPECT_EQ(count.Count(), chosen.size());
  EXPECT_TRUE(count.Exact());
  // The old hash: 1500 addresses in one run, about 1.1 million slots looked at in each round.
  EXPECT_LT(count.ProbeSteps(), 4 * 2 * chosen.size());
}
