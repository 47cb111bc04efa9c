// Registration at the end of a scan: what the probe and discovery found becomes the encoder,
// decoder and controller lists, and repeated identities are reported line by line.
#include "app/log/statuslog.h"
#include "controller/simnv540.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "network/ipcommandengine.h"
#include "network/registration.h"
#include "platform/clock.h"
#include "iptvfakes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class LogHost : public IDiscoveryHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("T "); }
  void AddStatusLine(const QString& text) override { log += text; }
  void AddLastingStatusLine(const QString& text) override { log += text; }
  // The relays' lines are in the log's budget, on a clock that stands still.
  void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line) override {
    if (budget.Take(kind, source, 0, label, noun, line))
      log += line();
  }
  CLineBudget budget;
  IDeviceHost* DiscoveryDeviceOwner() override { return nullptr; }
  QString log;
};

// What a unit answers "STA\r", as the simulator says it.
QString Reply(const char* address, const char* name, bool decoder = false, bool relay = false, bool ports = false) {
  SimNV540Options o;
  o.address = address;
  o.name = name;
  o.decoder = decoder;
  o.relay = relay;
  return QString::fromLatin1(SimNV540(o).StatusReport(ports));
}

std::unique_ptr<CSDevice> Discovered(int kind, const QByteArray& address) {
  auto d = std::make_unique<CSDevice>(nullptr);
  d->m_nKind = kind;
  d->m_Dev.m_strIP = QString::fromLatin1(address);
  d->m_Dev.m_strTcpPort = QStringLiteral("23");
  return d;
}

struct Registry {
  LogHost host;
  DeviceList controllers, encoders, decoders;
  CDiscoveryList discovered;
  CSDevice* configuration = nullptr;
  ProbeTable table;
  CIPCommandEngine engine{nullptr, nullptr};
  CDeviceRegistration registration{&host, FoundLists{controllers, discovered, encoders, decoders, configuration}};

  void Alive(int entry, const char* address, const QString& reply, const QString& capture = {}) {
    ProbeEntry& e = table.entries[static_cast<size_t>(entry)];
    e.address = QString::fromLatin1(address);
    e.reply = reply;
    e.capture = capture;
    e.captureLog = capture.isEmpty() ? QString() : QStringLiteral("STAA(0-0): ...\r\n");
    e.alive = 1;
  }
  static QStringList Addresses(const DeviceList& list) {
    QStringList out;
    for (const auto& d : list)
      out << d->m_Dev.m_strIP;
    return out;
  }
};

}  // namespace

TEST(Registration, ProbeEntriesByKindInNumericOrderWithTheirLines) {
  Registry r;
  r.Alive(3, "127.0.0.20", Reply("127.0.0.20", "Cam20"));
  r.Alive(4, "127.0.0.3", Reply("127.0.0.3", "Cam3"), Reply("127.0.0.3", "Cam3", false, false, true));
  r.Alive(5, "127.0.0.7", Reply("127.0.0.7", "Wall", true));
  r.Alive(6, "127.0.0.8", QStringLiteral("garbage"));
  r.Alive(256, "127.0.1.9", Reply("127.0.1.9", "Far"));
  r.registration.Register(r.table, r.engine, 1);
  EXPECT_EQ(Registry::Addresses(r.encoders),
            (QStringList{"127.000.000.003", "127.000.000.020", "127.000.001.009"}));
  EXPECT_EQ(Registry::Addresses(r.decoders), QStringList{"127.000.000.007"});
  EXPECT_TRUE(r.controllers.empty());
  ASSERT_EQ(r.configuration, r.encoders[0].get());
  EXPECT_EQ(r.encoders[0]->m_Edit.m_strMAC, r.encoders[0]->m_Dev.m_strMAC);
  EXPECT_EQ(r.host.log,
            "T 127.0.0.20 - \"Cam20\" Device found\r\n"
            "T 127.0.0.3 - \"Cam3\" Device found (Configuration)\r\n"
            "STAA(0-0): ...\r\n"
            "T 127.0.0.7 - \"Wall\" Device found\r\n"
            "T Unknown Device: 127.0.0.8\r\n"
            "T 127.0.1.9 - \"Far\" Device found\r\n");
}

// Found by the probe and by discovery: listed once; an unknown answer becomes the relay.
TEST(Registration, RelayInterfaceListedOnce) {
  Registry r;
  r.Alive(6, "127.0.0.6", Reply("127.0.0.6", "", false, true));
  r.discovered.Add(Discovered(KIND_RL300, "127.0.0.6"));
  r.discovered.Add(Discovered(KIND_NV540ENC, "127.0.0.2"));  // the probe's to register
  r.discovered.Add(Discovered(KIND_RL300, "127.0.0.9"));
  r.registration.Register(r.table, r.engine, 0);
  ASSERT_EQ(r.controllers.size(), 2u);
  EXPECT_EQ(r.controllers[0]->m_nKind, KIND_RL300);
  EXPECT_EQ(r.controllers[1]->m_strModel, "QX-RL300");
  EXPECT_EQ(r.controllers[1]->m_Edit.m_strName, "QX-RL300");
  EXPECT_TRUE(r.host.log.endsWith("T 127.0.0.9 - \"QX-RL300\" Device found\r\n")) << r.host.log.toStdString();

  Registry unknown;
  unknown.Alive(6, "127.0.0.6", QStringLiteral("no model here"));
  auto kept = std::make_unique<CSDevice>(nullptr);  // a device of kind 0 at the address
  kept->m_Dev.m_strIP = QStringLiteral("127.0.0.6");
  unknown.controllers.push_back(std::move(kept));
  unknown.discovered.Add(Discovered(KIND_RL300, "127.0.0.6"));
  unknown.registration.Register(unknown.table, unknown.engine, 0);
  ASSERT_EQ(unknown.controllers.size(), 1u);
  EXPECT_EQ(unknown.controllers[0]->m_nKind, KIND_RL300);
  EXPECT_EQ(unknown.controllers[0]->m_Edit.m_strName, "QX-RL300");
}

// Many relay interfaces answer discovery: each is listed, their lines are routine ones within
// the log's budget, the rest counted and said in one line, through the real status log. The
// session's first lines, a unit kept out and a line written just before stay where they are;
// one line per relay would have pushed the log's front out.
TEST(Registration, ManyRelaysGiveBoundedLinesAndOneCountLine) {
  qxms::FakeClock clock;
  qxms::SetClock(&clock);
  struct Restore {
    ~Restore() { qxms::SetClock(nullptr); }
  } restore;
  struct LogOfTheWindow : IDiscoveryHost {
    QString FormatTimeStamp() override { return CStatusLog::FormatTimeStamp(); }
    void AddStatusLine(const QString& text) override { log.AddStatusLine(text); }
    void AddLastingStatusLine(const QString& text) override { log.AddLastingStatusLine(text); }
    void WriteSourceLine(LineSource kind, uint32_t source, const std::function<QString()>& label, const char* noun,
                         const std::function<QString()>& line) override {
      log.WriteSourceLine(kind, source, label, noun, line);
    }
    IDeviceHost* DiscoveryDeviceOwner() override { return nullptr; }
    CStatusLog log;
  } host;
  host.log.SetHoldLimit(64 * 1024);
  host.log.AddStatusLineTimed(QStringLiteral("Start of the session.\r\n"));
  host.log.AddLastingStatusLine(host.FormatTimeStamp() +
                                QStringLiteral("Not registered: receiver \"R9\" at 10.9.9.9: the table is full.\r\n"));
  for (int i = 0; i < 6; ++i)
    host.log.AddStatusLineTimed(QStringLiteral("routine %1\r\n").arg(i));  // the opening lines end
  host.log.AddStatusLineTimed(QStringLiteral("Before registration.\r\n"));

  constexpr int kRelays = 5000;
  DeviceList controllers, encoders, decoders;
  CDiscoveryList discovered;
  CSDevice* configuration = nullptr;
  for (int i = 0; i < kRelays; ++i)
    discovered.Add(Discovered(KIND_RL300, QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1).toLatin1()));
  CDeviceRegistration registration(&host, FoundLists{controllers, discovered, encoders, decoders, configuration});
  registration.RegisterDiscoveryResults();
  ASSERT_EQ(controllers.size(), static_cast<size_t>(kRelays)) << "every relay is listed";
  EXPECT_EQ(controllers.back()->m_Dev.m_strIP, "10.0.19.250");

  const int share = CLineBudget::kRules[static_cast<size_t>(LineSource::Found)].lines;
  const QString& text = host.log.Text();
  EXPECT_EQ(text.count(QStringLiteral("\" Device found")), share);
  clock.Advance(1000);
  host.log.SayDueCounts();
  EXPECT_EQ(text.count(QStringLiteral(" not written.")), 1);
  EXPECT_TRUE(text.endsWith(QStringLiteral("QX-RL300: %1 more units found not written.\r\n").arg(kRelays - share)))
      << text.right(120).toStdString();
  for (const char* kept : {"Start of the session.", "Not registered: receiver \"R9\"", "Before registration."})
    EXPECT_TRUE(text.contains(QLatin1String(kept))) << kept;
  EXPECT_EQ(host.log.DroppedLines(), 0);
}

TEST(Registration, ClashLinesByteForByte) {
  struct Unit {
    const char* ip;
    const char* mac;
    int group;
    const char* name;
  };
  struct Case {
    std::vector<Unit> tx, rx;
    QString log;
  };
  const Case cases[] = {
      {{{"127.0.0.5", "00:00:00:00:00:01", 5, "A"}, {"127.0.0.5", "00:00:00:00:00:02", 7, "B"}},
       {},
       "T NV6200/NV070: Same IP Address:127.0.0.5 - \"A\" and \"B\r\n"},
      {{{"127.0.0.5", "00:00:00:00:00:01", 5, "A"}, {"127.0.0.6", "00:00:00:00:00:02", 5, "B"}},
       {},
       "T NV6200/NV070: Same Group ID:5 - \"A\" and \"B\r\n"},
      {{{"127.0.0.5", "00:00:00:00:00:01", 0, "A"}, {"127.0.0.6", "00:00:00:00:00:02", 0, "B"}}, {}, ""},
      {{{"127.0.0.5", "00:1C:91:00:00:05", 1, "A"}},
       {{"127.0.0.9", "00:1c:91:0:0:5", 0, "R"}},
       "T NV6200/NV070: Same MAC Address:00:1C:91:00:00:05 - \"A\" and \"R\r\n"},
      // Receivers are not compared by group id; a transmitter without address is skipped.
      {{{"", "00:00:00:00:00:07", 1, "X"}},
       {{"127.0.0.9", "00:00:00:00:00:08", 3, "R"}, {"127.0.0.9", "00:00:00:00:00:09", 3, "S"}},
       "T NV6200/NV070: Same IP Address:127.0.0.9 - \"R\" and \"S\r\n"},
      // A MAC address not yet read (empty, or six zeros) is no clash.
      {{{"127.0.0.5", "", 0, "A"}, {"127.0.0.6", "", 0, "B"}},
       {{"127.0.0.7", "00:00:00:00:00:00", 0, "R"}, {"127.0.0.8", "", 0, "S"}},
       ""},
      // By the first record, then the second; for one pair address, MAC, group.
      {{{"10.0.0.1", "00:00:00:00:00:01", 4, "A"},
        {"10.0.0.2", "0:0:0:0:0:1", 4, "B"},
        {"10.0.0.1", "00:00:00:00:00:02", 4, "C"}},
       {{"10.0.0.1", "00:00:00:00:00:01", 4, "R"}},
       "T NV6200/NV070: Same MAC Address:00:00:00:00:00:01 - \"A\" and \"B\r\n"
       "T NV6200/NV070: Same Group ID:4 - \"A\" and \"B\r\n"
       "T NV6200/NV070: Same IP Address:10.0.0.1 - \"A\" and \"C\r\n"
       "T NV6200/NV070: Same Group ID:4 - \"A\" and \"C\r\n"
       "T NV6200/NV070: Same IP Address:10.0.0.1 - \"A\" and \"R\r\n"
       "T NV6200/NV070: Same MAC Address:00:00:00:00:00:01 - \"A\" and \"R\r\n"
       "T NV6200/NV070: Same Group ID:4 - \"B\" and \"C\r\n"
       "T NV6200/NV070: Same MAC Address:0:0:0:0:0:1 - \"B\" and \"R\r\n"
       "T NV6200/NV070: Same IP Address:10.0.0.1 - \"C\" and \"R\r\n"},
  };
  for (const Case& c : cases) {
    Registry r;
    auto fill = [](auto& table, int& count, const std::vector<Unit>& units) {
      for (const Unit& u : units) {
        auto& rec = table[static_cast<size_t>(count++)];
        rec.IPAddress = u.ip;
        rec.MACAddress = u.mac;
        rec.GroupID = u.group;
        rec.Name = u.name;
      }
    };
    r.engine.Transmitters.resize(4);
    r.engine.Receivers.resize(4);
    fill(r.engine.Transmitters, r.engine.TransmitterCount, c.tx);
    fill(r.engine.Receivers, r.engine.ReceiverCount, c.rx);
    r.registration.ReportClashes(r.engine);
    EXPECT_EQ(r.host.log, c.log);
  }
}

// Controllers: two relay interfaces that discovery found (no MAC address read) do not clash;
// two devices at one address with one MAC give both lines, named by the first one's model.
TEST(Registration, ControllerClashesKnowOnlyReadMACs) {
  Registry r;
  r.controllers.push_back(Discovered(KIND_RL300, "127.0.0.6"));
  r.controllers.push_back(Discovered(KIND_RL300, "127.0.0.7"));
  for (const char* address : {"127.0.0.8", "127.000.000.008"}) {
    r.controllers.push_back(Discovered(KIND_HC4100, address));
    r.controllers.back()->m_Dev.m_strMAC = "00:1C:91:00:00:08";
  }
  for (size_t i = 0; i < r.controllers.size(); ++i)
    r.controllers[i]->m_Edit.m_strName = QString(QChar('A' + static_cast<int>(i)));
  r.registration.ReportClashes(r.engine);
  const QString model = DeviceModelText(KIND_HC4100);
  EXPECT_EQ(r.host.log, "T " + model + ": Same IP Address:127.0.0.8 - \"C\" and \"D\r\n" + "T " + model +
                            ": Same MAC Address:00:1C:91:00:00:08 - \"C\" and \"D\r\n");
}

namespace {

// A receiver's (or a transmitter's) scan reply, stored as the command socket stores it.
void StoreScanReply(FakeIPSockets& sockets, uint32_t from, const std::string& name, bool transmitter = false) {
  const auto packet = ScanReplyPacket(from, name, transmitter);
  sockets.ring.Store(packet.data(), packet.size(), from, 9001);
}

// The same, delivered to the engine at once.
void DeliverScanReply(CIPCommandEngine& engine, FakeIPSockets& sockets, uint32_t from, const std::string& name,
                      bool transmitter = false) {
  StoreScanReply(sockets, from, name, transmitter);
  engine.OnIPCommandData();
}

}  // namespace

// Twenty receivers left at their factory address answer a scan: each is registered and the
// clash lines name every pair (190). A host answering from 256 addresses under 4 names each
// does not keep three units that answer out of the table, and where the table has no room for a
// unit, a line of its own names it.
TEST(Registration, EveryUnitAtASharedAddressIsNamed) {
  Registry r;
  FakeIPHost host;
  FakeIPSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
  engine.ScanRunning = true;
  const uint32_t factory = Address(192, 168, 1, 100);
  for (int i = 0; i < 20; ++i)
    DeliverScanReply(engine, sockets, factory, "RX " + std::to_string(i));
  ASSERT_EQ(engine.ReceiverCount, 20);
  r.registration.ReportClashes(engine);
  EXPECT_EQ(r.host.log.count("NV6200/NV070: Same IP Address:192.168.1.100 - \""), 190);
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(r.host.log.contains(QString("\"RX %1\r\n").arg(i)) || r.host.log.contains(QString("\"RX %1\" and").arg(i)))
        << i;

  engine.ClearTables();
  engine.ResetRequestRing();
  for (int a = 0; a < 256; ++a)
    for (int n = 0; n < 4; ++n)
      DeliverScanReply(engine, sockets, Address(10, 1, a / 250, 1 + a % 250), "Fake " + std::to_string(n));
  for (int u = 0; u < 3; ++u)
    DeliverScanReply(engine, sockets, Address(10, 2, 0, 1 + u), "Live " + std::to_string(u));
  EXPECT_EQ(engine.ReceiverCount, 256 + CIPCommandEngine::kSharedAddressRecords + 3);
  EXPECT_EQ(engine.Receivers[static_cast<size_t>(engine.ReceiverCount - 1)].Name, "Live 2");
  // The first unit kept out at each address is named at once (86 addresses), the others when
  // the scan ends.
  EXPECT_EQ(host.log.filter("Not registered:").size(), 86);
  engine.ScanRunning = false;
  engine.NameKeptOutAtScanEnd();
  engine.ScanRunning = true;
  const QStringList kept = host.log.filter("Not registered:");
  ASSERT_EQ(kept.size(), 256 * 3 - CIPCommandEngine::kSharedAddressRecords) << "each unit kept out has its line";
  EXPECT_EQ(host.lasting, kept) << "the log keeps them through a flood";
  EXPECT_EQ(kept.back().toStdString(), "12:00:00    Not registered: receiver \"Fake 3\" at 10.1.1.6: 512 records of the "
                                       "receiver table hold units at shared addresses already.\r\n");
  DeliverScanReply(engine, sockets, Address(10, 1, 1, 6), "Fake 3");
  EXPECT_EQ(host.log.filter("Not registered:").size(), kept.size()) << "named once a scan";

  // A full table names the unit it cannot take.
  for (int u = 0; engine.ReceiverCount < CIPCommandEngine::kTableSize; ++u)
    DeliverScanReply(engine, sockets, Address(10, 3, u / 250, 1 + u % 250), "Unit " + std::to_string(u));
  DeliverScanReply(engine, sockets, Address(10, 4, 0, 1), "Late");
  EXPECT_EQ(host.log.filter("Not registered:").back().toStdString(),
            "12:00:00    Not registered: receiver \"Late\" at 10.4.0.1: the receiver table is full.\r\n");
}

namespace {

// The engine and the registration of one scan, as the main window joins them.
struct Scan {
  Registry r;
  FakeIPHost host;
  FakeIPSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
  Scan() { engine.ScanRunning = true; }
  void Answer(uint32_t from, const std::string& name, bool transmitter = false) {
    DeliverScanReply(engine, sockets, from, name, transmitter);
  }
  void End() {
    engine.ScanRunning = false;
    engine.NameKeptOutAtScanEnd();
    r.registration.ReportClashes(engine);
  }
  QStringList Lines(const QString& text) const { return host.log.filter(text); }
};

}  // namespace

// 600 receivers and 600 transmitters answering at one address, all with one MAC: each address
// and MAC names its first 20 units pair by pair (190 lines each), and one line says how many
// more share it and where they are listed; 1,049,600 lines before. The 175 names the tables
// could not take are each named: the first at once, the rest as the scan ends.
TEST(Registration, ManyNamesAtOneAddressGiveBoundedClashLines) {
  Scan s;
  const uint32_t factory = Address(10, 9, 9, 9);
  for (int n = 0; n < 600; ++n)
    s.Answer(factory, "RX " + std::to_string(n));
  for (int n = 0; n < 600; ++n)
    s.Answer(factory, "TX " + std::to_string(n), true);
  ASSERT_EQ(s.engine.ReceiverCount, 1 + CIPCommandEngine::kSharedAddressRecords);
  ASSERT_EQ(s.engine.TransmitterCount, CIPCommandEngine::kSharedAddressRecords);
  EXPECT_EQ(s.Lines("Not registered:").size(), 1) << "one address: its first unit kept out at once";
  for (int i = 0; i < s.engine.TransmitterCount; ++i)
    s.engine.Transmitters[static_cast<size_t>(i)].MACAddress = QStringLiteral("00:1C:91:00:00:01");
  for (int i = 0; i < s.engine.ReceiverCount; ++i)
    s.engine.Receivers[static_cast<size_t>(i)].MACAddress = QStringLiteral("00:1C:91:00:00:01");
  s.End();
  EXPECT_EQ(s.Lines("Not registered: ").size(), 1200 - 1025);
  EXPECT_EQ(s.host.lasting.size(), 175);

  const QString& log = s.r.host.log;
  EXPECT_EQ(log.count("NV6200/NV070: Same IP Address:10.9.9.9 - \""), 190);
  EXPECT_EQ(log.count("NV6200/NV070: Same MAC Address:00:1C:91:00:00:01 - \""), 190);
  EXPECT_TRUE(log.startsWith("T NV6200/NV070: Same IP Address:10.9.9.9 - \"TX 0\" and \"TX 1\r\n"
                             "T NV6200/NV070: Same MAC Address:00:1C:91:00:00:01 - \"TX 0\" and \"TX 1\r\n"))
      << log.left(200).toStdString();
  EXPECT_TRUE(log.contains("Same IP Address:10.9.9.9 - \"TX 18\" and \"TX 19\r\n"));
  EXPECT_FALSE(log.contains("\"TX 20")) << "the 21st unit is only counted";
  EXPECT_TRUE(log.endsWith("T NV6200/NV070: Same IP Address:10.9.9.9 - 1005 more units share it; the IP Transmitters "
                           "and IP Receivers panes list them all\r\n"
                           "T NV6200/NV070: Same MAC Address:00:1C:91:00:00:01 - 1005 more units share it; the IP "
                           "Transmitters and IP Receivers panes list them all\r\n"))
      << log.right(300).toStdString();
  EXPECT_EQ(log.count("\r\n"), 2 * 190 + 2);
}

// Clash lines are bounded per key and in all: one MAC and one group given to 1024 transmitters
// at addresses of their own names 20 of them in each; many keys of 20 stop at the bound of a
// registration, and a line counts the rest.
TEST(Registration, ClashLinesAreBoundedPerKeyAndInAll) {
  Registry r;
  r.engine.Transmitters.resize(1024);
  r.engine.Receivers.resize(1024);
  for (int i = 0; i < 1024; ++i) {
    auto& tx = r.engine.Transmitters[static_cast<size_t>(i)];
    tx.Name = QString("T%1").arg(i);
    tx.IPAddress = QString("10.1.%1.%2").arg(i / 250).arg(1 + i % 250);
    tx.MACAddress = QStringLiteral("00:1C:91:00:00:02");
    tx.GroupID = 7;
  }
  r.engine.TransmitterCount = 1024;
  r.registration.ReportClashes(r.engine);
  EXPECT_EQ(r.host.log.count("Same MAC Address:00:1C:91:00:00:02 - \""), 190);
  EXPECT_EQ(r.host.log.count("Same Group ID:7 - \""), 190);
  EXPECT_TRUE(r.host.log.endsWith("T NV6200/NV070: Same MAC Address:00:1C:91:00:00:02 - 1004 more units share it; the "
                                  "IP Transmitters pane lists them all\r\n"
                                  "T NV6200/NV070: Same Group ID:7 - 1004 more units share it; the IP Transmitters "
                                  "pane lists them all\r\n"));

  // 1024 receivers at one address for each 20 (the last 4 share one): 51 x 190 + 6 pairs.
  Registry many;
  many.engine.Receivers.resize(1024);
  for (int i = 0; i < 1024; ++i) {
    auto& rx = many.engine.Receivers[static_cast<size_t>(i)];
    rx.Name = QString("R%1").arg(i);
    rx.IPAddress = QString("10.2.0.%1").arg(1 + i / 20);
  }
  many.engine.ReceiverCount = 1024;
  many.registration.ReportClashes(many.engine);
  EXPECT_EQ(many.host.log.count("Same IP Address:"), registration::kClashLinesWritten);
  EXPECT_TRUE(many.host.log.endsWith(QString("T Clash lines: %1 more not written (%2 were).\r\n")
                                         .arg(51 * 190 + 6 - registration::kClashLinesWritten)
                                         .arg(registration::kClashLinesWritten)))
      << many.host.log.right(200).toStdString();
}

// One host answering from 512 addresses under 5 names fills the receiver table; three live
// units at addresses of their own, kept out for want of room, are each named, and the host's
// other names are named by rounds (every address's second before any third) as far as the
// bound of a scan goes, then counted.
TEST(Registration, KeptOutUnitsAreNamedByRoundsOverAddresses) {
  Scan s;
  for (int a = 0; a < 512; ++a)
    for (int n = 0; n < 5; ++n)
      s.Answer(Address(10, 1, a / 250, 1 + a % 250), "Fake " + std::to_string(n));
  ASSERT_EQ(s.engine.ReceiverCount, CIPCommandEngine::kTableSize);
  for (int u = 0; u < 3; ++u)
    s.Answer(Address(10, 2, 0, 1 + u), "Live " + std::to_string(u));
  for (int u = 0; u < 3; ++u)
    EXPECT_EQ(s.Lines(QString("\"Live %1\"").arg(u)).size(), 1) << "named at once";
  s.End();
  const QStringList named = s.Lines("Not registered: receiver");
  ASSERT_EQ(named.size(), CIPCommandEngine::kKeptOutNamed);
  for (int u = 0; u < 3; ++u)
    EXPECT_EQ(s.Lines(QString("Not registered: receiver \"Live %1\" at 10.2.0.%2: the receiver table is full.\r\n")
                          .arg(u)
                          .arg(1 + u))
                  .size(),
              1);
  // Addresses 128 to 511 kept four names out each.
  const int keptOutAt = 512 - 128;
  EXPECT_EQ(s.Lines("\"Fake 1\"").size(), keptOutAt);
  EXPECT_EQ(s.Lines("\"Fake 2\"").size(), keptOutAt);
  EXPECT_EQ(s.Lines("\"Fake 3\"").size(), CIPCommandEngine::kKeptOutNamed - 3 - 2 * keptOutAt);
  EXPECT_TRUE(s.Lines("\"Fake 4\"").isEmpty());
  qsizetype lastSecond = -1, firstThird = -1;
  for (qsizetype i = 0; i < s.host.log.size(); ++i) {
    if (s.host.log[i].contains("\"Fake 2\""))
      lastSecond = i;
    if (firstThird < 0 && s.host.log[i].contains("\"Fake 3\""))
      firstThird = i;
  }
  EXPECT_LT(lastSecond, firstThird);
  // The rest are counted: in a line while the scan runs and in one at its end.
  int counted = 0;
  const QRegularExpression count("Not registered: (\\d+) more unit\\(s\\) this scan, not named");
  for (const QString& line : s.Lines("more unit(s) this scan, not named"))
    counted += count.match(line).captured(1).toInt();
  EXPECT_EQ(counted, 4 * keptOutAt + 3 - CIPCommandEngine::kKeptOutNamed);
  EXPECT_EQ(s.host.lasting.size(), s.Lines("Not registered:").size());
}

// A scan of 10.0.0.0/24 (the program at .1) with 253 units at .2 to .254, receivers and
// transmitters in turn, and 2048 replies from addresses outside it, one each, half of them
// receivers: sent before the units, among them, or after them. Every unit is registered whatever
// came first; the outsiders take what the units leave (some at the scan's end), and those that
// find no room are counted in one line at the scan's end, not named one by one. (Seconds under the
// sanitizers: 2,301 replies a case through the engine's whole path.)
TEST(Registration, TheScannedNetworkKeepsItsPlacesWhateverAnswersFirst) {
  constexpr int kUnits = 253, kOutsiders = 2048;
  const struct Case {
    const char* name;
    int unitEvery;  // a unit after this many outsiders; 0: the units first, -1: the units last
  } cases[] = {{"outsiders before the units", -1}, {"outsiders among the units", 8}, {"the units first", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan s;
    s.engine.ScannedNetwork = Address(10, 0, 0, 1);
    // Stored a burst at a time and taken in passes, as a flood reaches the engine.
    int stored = 0;
    auto store = [&](uint32_t from, const std::string& name, bool transmitter) {
      StoreScanReply(s.sockets, from, name, transmitter);
      if (++stored % 128 == 0)
        while (!s.sockets.ring.IsEmpty() || !s.engine.ReplySlots.empty())
          s.engine.OnIPCommandData();
    };
    int sent = 0;
    auto unit = [&] {
      store(Address(10, 0, 0, 2 + sent), "Unit " + std::to_string(sent), sent % 2 == 1);
      ++sent;
    };
    if (c.unitEvery == 0)
      while (sent < kUnits)
        unit();
    for (int o = 0; o < kOutsiders; ++o) {
      store(Address(10, 1, o / 250, 1 + o % 250), "Outsider " + std::to_string(o), o % 2 == 1);
      if (c.unitEvery > 0 && (o + 1) % c.unitEvery == 0 && sent < kUnits)
        unit();
    }
    while (sent < kUnits)
      unit();
    while (!s.sockets.ring.IsEmpty() || !s.engine.ReplySlots.empty())
      s.engine.OnIPCommandData();
    s.End();
    for (int u = 0; u < kUnits; ++u) {
      const QString name = QStringLiteral("Unit %1").arg(u), at = QStringLiteral("10.0.0.%1").arg(2 + u);
      bool found = false;
      if (u % 2 == 0) {
        for (int i = 0; i < s.engine.ReceiverCount && !found; ++i)
          found = s.engine.Receivers[static_cast<size_t>(i)].Name == name && s.engine.Receivers[static_cast<size_t>(i)].IPAddress == at;
      } else {
        for (int i = 0; i < s.engine.TransmitterCount && !found; ++i)
          found = s.engine.Transmitters[static_cast<size_t>(i)].Name == name &&
                  s.engine.Transmitters[static_cast<size_t>(i)].IPAddress == at;
      }
      EXPECT_TRUE(found) << name.toStdString();
    }
    EXPECT_EQ(s.engine.ReceiverCount, CIPCommandEngine::kTableSize);
    EXPECT_EQ(s.engine.TransmitterCount, CIPCommandEngine::kTableSize);
    EXPECT_EQ(s.Lines("Not registered:"),
              QStringList{QStringLiteral("12:00:00    Not registered: units at %1 addresses outside the scanned network "
                                         "answered the scan; the tables had no room left for them once its own units "
                                         "had theirs.\r\n")
                              .arg(kOutsiders + kUnits - 2 * CIPCommandEngine::kTableSize)});
  }
}

// A sender inside the scanned /24 answering under 2048 receiver names from its own address, and
// another under one name from each address of the /24 the units do not use, both before the
// units: the first takes its address's share, the second a record at each of its addresses, and
// every unit is still registered; the first's names past its share are named (a bounded number)
// with the reason.
TEST(Registration, ASenderInsideTheScannedNetworkTakesItsAddressesShareOnly) {
  Scan s;
  s.engine.ScannedNetwork = Address(10, 0, 0, 1);
  constexpr int kUnits = 200;  // .2 to .201
  for (int n = 0; n < 2048; ++n)
    s.Answer(Address(10, 0, 0, 254), "Many " + std::to_string(n));
  for (int a = 202; a < 254; ++a)
    s.Answer(Address(10, 0, 0, a), "Forged", true);
  for (int u = 0; u < kUnits; ++u)
    s.Answer(Address(10, 0, 0, 2 + u), "Unit " + std::to_string(u), u % 2 == 1);
  EXPECT_EQ(s.engine.ReceiverCount, CIPCommandEngine::kAddressRecords + kUnits / 2);
  EXPECT_EQ(s.engine.TransmitterCount, 254 - 202 + kUnits / 2);
  for (int u = 0; u < kUnits; u += 2)
    EXPECT_EQ(s.engine.Receivers[static_cast<size_t>(CIPCommandEngine::kAddressRecords + u / 2)].Name,
              QStringLiteral("Unit %1").arg(u));
  EXPECT_EQ(s.Lines("Not registered: receiver \"Many 64\" at 10.0.0.254: 64 receivers at this address are registered "
                    "already.\r\n")
                .size(),
            1);
  EXPECT_TRUE(s.Lines("\"Unit ").filter("Not registered").isEmpty());
}

// The tables are written outside the engine too (the switchers' sort moves records, a panel's
// send puts an address back): a reply finds the record at its address as it is now.
TEST(Registration, ARecordMovedOrReaddressedIsFoundWhereItIsNow) {
  Scan s;
  s.engine.ScannedNetwork = Address(10, 0, 0, 1);
  s.Answer(Address(10, 0, 0, 2), "A");
  s.Answer(Address(10, 0, 0, 3), "B");
  std::swap(s.engine.Receivers[0], s.engine.Receivers[1]);
  s.engine.Receivers[0].IPAddress = QStringLiteral("10.0.0.4");  // "B" moved
  auto group = [&](uint32_t from, int value) {
    const auto packet = ReplyPacket(from, iptv::kGetGroupId + 1, {0, 0, static_cast<uint8_t>(value)});
    s.sockets.ring.Store(packet.data(), packet.size(), from, 9001, Via::Connection);
    s.engine.OnIPCommandData();
  };
  group(Address(10, 0, 0, 4), 7);
  group(Address(10, 0, 0, 2), 9);
  group(Address(10, 0, 0, 3), 5);  // nobody there now
  EXPECT_EQ(s.engine.Receivers[0].Name, "B");
  EXPECT_EQ(s.engine.Receivers[0].GroupID, 7);
  EXPECT_EQ(s.engine.Receivers[1].Name, "A");
  EXPECT_EQ(s.engine.Receivers[1].GroupID, 9);
  // A scan reply under the old address is a unit of its own now.
  s.Answer(Address(10, 0, 0, 3), "B");
  EXPECT_EQ(s.engine.ReceiverCount, 3);
}

// A host sends, from each unit's own address, 10 scan replies of the unit's kind under names of
// its own: before the units answer, among their answers, or after them; it has filled the
// tables' shared places from eight free addresses first (64 names of each kind each). Only the
// unit at an address answers on its connection: asked its name there, it names itself, and
// each unit ends registered under its own name at its address, in its table; the forged
// records stay within the tables' bounds.
TEST(Registration, UnitsAnsweringOnTheirConnectionsAreRegisteredWhateverIsSentFromTheirAddresses) {
  constexpr int kUnits = 12, kForged = 10;
  const struct Case {
    const char* name;
    int forgedBefore;  // of each unit's ten, sent before the units answer; the rest after them
  } cases[] = {{"forged before the units", kForged}, {"forged among the units", kForged / 2}, {"forged after", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan s;
    s.engine.ScannedNetwork = Address(10, 0, 0, 1);
    auto at = [](int u) { return Address(10, 0, 0, 2 + u); };
    auto name = [](int u) { return "Unit " + std::to_string(u); };
    for (int n = 0; n < CIPCommandEngine::kAddressRecords; ++n)
      for (int a = 0; a < 8; ++a)
        for (const bool transmitter : {false, true})
          s.Answer(Address(10, 0, 0, 240 + a), "Filler " + std::to_string(n), transmitter);
    auto forge = [&](int from, int to) {
      for (int k = from; k < to; ++k)
        for (int u = 0; u < kUnits; ++u)
          s.Answer(at(u), "Forged " + std::to_string(u) + "." + std::to_string(k), u % 2 == 1);
    };
    forge(0, c.forgedBefore);
    for (int u = 0; u < kUnits; ++u)
      s.Answer(at(u), name(u), u % 2 == 1);
    forge(c.forgedBefore, kForged);
    s.End();
    // The scheduler's ticks send the reads (one a tick); each unit answers its name read on its
    // connection.
    size_t answered = 0;
    for (int tick = 0; tick < 400; ++tick) {
      s.engine.OnCommandTimer();
      for (; answered < s.sockets.sent.size(); ++answered) {
        const auto& sent = s.sockets.sent[answered];
        if (sent.code() != iptv::kGetDeviceName)
          continue;
        const uint32_t unit = iptv::AddressValue(sent.target);
        const std::string own = name(static_cast<int>((unit & 0xFF) - 2));
        std::vector<uint8_t> payload(own.begin(), own.end());
        payload.push_back(0);
        const auto packet = ReplyPacket(unit, iptv::kGetDeviceName + 1, payload);
        s.sockets.ring.Store(packet.data(), packet.size(), unit, 9001, Via::Connection);
        s.engine.OnIPCommandData();
      }
    }
    for (int u = 0; u < kUnits; ++u) {
      const QString own = QString::fromStdString(name(u)), address = iptv::FormatAddress(at(u));
      int found = 0;
      if (u % 2 == 0) {
        for (int i = 0; i < s.engine.ReceiverCount; ++i)
          found += s.engine.Receivers[static_cast<size_t>(i)].Name == own &&
                   s.engine.Receivers[static_cast<size_t>(i)].IPAddress == address;
      } else {
        for (int i = 0; i < s.engine.TransmitterCount; ++i)
          found += s.engine.Transmitters[static_cast<size_t>(i)].Name == own &&
                   s.engine.Transmitters[static_cast<size_t>(i)].IPAddress == address;
      }
      EXPECT_EQ(found, 1) << own.toStdString();
    }
    // The forged names took no more than the places the tables give what others send.
    for (const int count : {s.engine.ReceiverCount, s.engine.TransmitterCount})
      EXPECT_LE(count, 8 + kUnits / 2 + CIPCommandEngine::kSharedAddressRecords);
  }
}
