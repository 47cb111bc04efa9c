// The engine against simulated units on loopback, through the real socket objects.
#include "iptvfakes.h"
#include "common/testutil.h"
#include "netfixtures.h"

#include "network/socketserver.h"

#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace {

// Apart from 127.0.0.x, where the main window's own end-to-end test runs at the same time.
constexpr uint32_t kProgram = (127u << 24) | (1u << 8) | 1u;  // 127.0.1.1

class SimulatedUnits {
public:
  explicit SimulatedUnits(const QStringList& args) {
    m_process.start(SimPath("/sim_iptv"), args);
    ready = m_process.waitForReadyRead(30000) && m_process.readLine().startsWith("READY");
  }
  ~SimulatedUnits() {
    m_process.closeWriteChannel();  // the simulator ends when its input closes
    if (!m_process.waitForFinished(3000))
      m_process.kill();
  }
  bool ready = false;

private:
  QProcess m_process;
};

}  // namespace

class IptvEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    server.SetWindow(&poster);
    server.SetListenEndpoints({kProgram, iptv::kCommandPort}, {kProgram, iptv::kScanPort});
    server.SetBroadcastSource(kProgram);
    server.Start();
    ASSERT_TRUE(server.IsRunning() && server.IsListening());
    engine.PrepareRequestHeader(kProgram);
  }
  // Runs the handler for each message posted, as the window's loop does, until `total`
  // replies were logged since the start (each reply here logs one "R << " line).
  bool Pump(size_t total) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
    for (;;) {
      const size_t posted = poster.Count(qxms::WM_IPTV_REPLY);
      if (posted > m_handled) {
        m_handled = posted;
        engine.OnIPCommandData();
      }
      if (static_cast<size_t>(host.log.filter(QStringLiteral("    R << ")).size()) >= total)
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      poster.WaitFor(qxms::WM_IPTV_REPLY, posted + 1, 10);
    }
  }
  bool Logged(const QString& text) const {
    for (const QString& line : host.log)
      if (line.contains(text))
        return true;
    return false;
  }

  RecordingPoster poster;
  CSocketServer server;
  CSocketServerSockets sockets{server};
  FakeIPHost host;
  CIPCommandEngine engine{&host, &sockets};
  size_t m_handled = 0;
};

TEST_F(IptvEndToEnd, AScannedReceiverIsRegisteredAndItsValuesComeBack) {
  SimulatedUnits sim({"--unit", "rx:127.0.1.2:Lobby", "--unit", "tx:127.0.1.3:Cam:badsum", "--unit",
                      "rx:127.0.1.4:Quiet:silent", "--unit", "tx:127.0.1.5:Slow:late=300"});
  ASSERT_TRUE(sim.ready);

  engine.ScanRunning = true;  // as the network scan sets it around its broadcasts
  const auto scan = engine.ComposeScanRequest(kProgram);
  ASSERT_TRUE(server.SendTo("", iptv::kScanPort, scan.data(), scan.size()));
  ASSERT_TRUE(Pump(3));
  ASSERT_EQ(engine.ReceiverCount, 1);
  EXPECT_EQ(engine.Receivers[0].Name, "Lobby");
  EXPECT_EQ(engine.Receivers[0].IPAddress, "127.0.1.2");
  ASSERT_EQ(engine.TransmitterCount, 1) << "the late unit still counts";
  EXPECT_EQ(engine.Transmitters[0].Name, "Slow");
  EXPECT_TRUE(Logged("R << (127.0.1.3) Protocol Error.")) << "a bad checksum registers nothing";

  // Registration queued the MAC and group reads of both units; the panel's reads follow.
  engine.QueueIPCommand("127.0.1.2", iptv::kSetDeviceName, "Hall", {}, "RX");
  engine.QueueIPCommand("127.0.1.2", iptv::kGetDeviceName, {}, {}, {});
  engine.QueueIPCommand("127.0.1.2", iptv::kGetIpAddress, {}, {}, {});
  size_t expected = 3;
  for (int tick = 0; tick < 7; ++tick) {
    engine.OnCommandTimer();
    ASSERT_TRUE(Pump(++expected)) << "tick " << tick;
  }
  const IPReceiverInfo& rx = engine.Receivers[0];
  EXPECT_EQ(rx.MACAddress, "00:1C:91:00:00:02");
  EXPECT_EQ(rx.GroupID, 1);
  EXPECT_EQ(rx.IdentityReads, 0);
  EXPECT_EQ(rx.Name, "Hall") << "the unit kept the name it was given";
  EXPECT_EQ(rx.IPAddress, "127.0.1.2");
  EXPECT_EQ(rx.Netmask, "255.255.255.0");
  EXPECT_EQ(engine.ReceiverCount, 1) << "the silent unit never answered";
  EXPECT_EQ(engine.Transmitters[0].MACAddress, "00:1C:91:00:00:05");

  // A reply that claims to come from the receiver but is sent from elsewhere changes nothing.
  std::vector<uint8_t> name = {'E', 'v', 'i', 'l', 0};
  const auto forged = ReplyPacket((127u << 24) | (1u << 8) | 2u, 32, name);
  ASSERT_TRUE(SendDatagramFrom(Loopback(0, 1, 9), {kProgram, iptv::kScanPort},
                               std::string(forged.begin(), forged.end())));
  ASSERT_TRUE(Pump(++expected));
  EXPECT_EQ(engine.Receivers[0].Name, "Hall");
  EXPECT_FALSE(Logged("Evil"));
  EXPECT_TRUE(Logged("R << (127.0.1.9) Ignored: the packet names 127.0.1.2."));
}

// Three senders inside the scanned /24 send scan replies faster than the window takes them (it
// takes none meanwhile), 4,200 before the units answer and more among them: every unit's reply
// is still there when the window drains, and each unit is registered. The three keep their
// share each; the rest is counted in one line. (Sent in batches, each taken by the worker before
// the next, so that the system's buffer drops none.)
TEST_F(IptvEndToEnd, AFloodFromInsideTheScannedNetworkKeepsNoUnitOut) {
  engine.ScanRunning = true;
  engine.ScannedNetwork = kProgram;
  const uint32_t forgers[] = {Loopback(0, 1, 250), Loopback(0, 1, 251), Loopback(0, 1, 252)};
  constexpr int kUnits = 40, kBefore = 4200, kAmong = 25;
  size_t sent = 0;
  auto accounted = [&] {
    size_t n = 0;
    for (CSlotRing* ring : {&server.InsideRing(), &server.Ring()})
      n += ring->Count() + static_cast<size_t>(ring->Dropped());
    return n;
  };
  auto send = [&](uint32_t from, const std::string& name, bool transmitter) {
    const auto packet = ScanReplyPacket(from, name, transmitter);
    ASSERT_TRUE(SendDatagramFrom(from, {kProgram, iptv::kScanPort}, std::string(packet.begin(), packet.end())));
    if (++sent % 64 == 0)
      ASSERT_TRUE(WaitUntil([&] { return accounted() == sent; }, 10000)) << accounted() << " of " << sent;
  };
  int flood = 0;
  auto forge = [&] {
    send(forgers[flood % 3], "Forged", flood % 2 == 1);
    ++flood;
  };
  while (flood < kBefore)
    forge();
  for (int u = 0; u < kUnits; ++u) {
    send(Loopback(0, 1, 2 + u), "Unit " + std::to_string(u), u % 2 == 1);
    for (int i = 0; i < kAmong; ++i)
      forge();
  }
  ASSERT_TRUE(WaitUntil([&] { return accounted() == sent; }, 10000)) << accounted() << " of " << sent;

  while (!server.InsideRing().IsEmpty() || !server.Ring().IsEmpty() || !engine.ReplySlots.empty())
    engine.OnIPCommandData();
  for (int u = 0; u < kUnits; ++u) {
    const QString name = QStringLiteral("Unit %1").arg(u), at = QStringLiteral("127.0.1.%1").arg(2 + u);
    bool found = false;
    for (int i = 0; i < engine.ReceiverCount && !found; ++i)
      found = engine.Receivers[static_cast<size_t>(i)].Name == name && engine.Receivers[static_cast<size_t>(i)].IPAddress == at;
    for (int i = 0; i < engine.TransmitterCount && !found; ++i)
      found = engine.Transmitters[static_cast<size_t>(i)].Name == name && engine.Transmitters[static_cast<size_t>(i)].IPAddress == at;
    EXPECT_TRUE(found) << name.toStdString();
  }
  EXPECT_EQ(host.log.filter(QStringLiteral("R << ")).filter(QStringLiteral("lost")),
            QStringList{QStringLiteral("12:00:00    R << %1 replies lost: their senders in the scanned network had "
                                       "their share of the receive ring waiting.\r\n")
                            .arg(flood - 3 * static_cast<int>(CSocketServer::kInsideShare))});
}

// Six simulated units answer the scan while a host of the LAN sends scan replies from their own
// addresses, ten each under names of its own and of each unit's kind, before the units answer
// and after, and has filled the tables' shared places from eight free addresses of the network
// (64 names of each kind each). The units the scan had no room for are asked their names on
// their connections, and each ends registered under its own name at its address.
TEST_F(IptvEndToEnd, UnitsAreRegisteredByTheirOwnNamesWhateverIsSentFromTheirAddresses) {
  constexpr int kUnits = 6, kForged = 10;
  QStringList args;
  auto at = [](int u) { return Loopback(0, 1, 2 + u); };
  auto name = [](int u) { return QStringLiteral("Unit %1").arg(u); };
  for (int u = 0; u < kUnits; ++u)
    args << "--unit" << QStringLiteral("%1:127.0.1.%2:%3").arg(u % 2 ? "tx" : "rx").arg(2 + u).arg(name(u));
  SimulatedUnits sim(args);
  ASSERT_TRUE(sim.ready);
  host.everyLine = true;
  engine.ScanRunning = true;
  engine.ScannedNetwork = kProgram;
  // Datagrams a round from each address, each round taken in before the next, as the window
  // keeps up (the scanned network's share of the ring holds 4 an address).
  auto taken = [&](size_t expected) {
    ASSERT_TRUE(WaitUntil([&] { return server.InsideRing().Count() + server.Ring().Count() >= expected; }, 10000));
    while (!server.InsideRing().IsEmpty() || !server.Ring().IsEmpty() || !engine.ReplySlots.empty())
      engine.OnIPCommandData();
  };
  auto send = [&](uint32_t from, const std::string& forged, bool transmitter) {
    const auto packet = ScanReplyPacket(from, forged, transmitter);
    ASSERT_TRUE(SendDatagramFrom(from, {kProgram, iptv::kScanPort}, std::string(packet.begin(), packet.end())));
  };
  for (int n = 0; n < CIPCommandEngine::kAddressRecords; ++n) {
    for (int a = 0; a < 8; ++a)
      for (const bool transmitter : {false, true})
        send(Loopback(0, 1, 240 + a), "Filler " + std::to_string(n), transmitter);
    taken(16);
  }
  auto forge = [&](int from, int to) {
    for (int k = from; k < to; ++k) {
      for (int u = 0; u < kUnits; ++u)
        send(at(u), "Forged " + std::to_string(u) + "." + std::to_string(k), u % 2 == 1);
      taken(kUnits);
    }
  };
  forge(0, kForged / 2);
  const auto scan = engine.ComposeScanRequest(kProgram);
  ASSERT_TRUE(server.SendTo("", iptv::kScanPort, scan.data(), scan.size()));
  taken(kUnits);
  forge(kForged / 2, kForged);
  engine.ScanRunning = false;
  engine.NameKeptOutAtScanEnd();

  auto registered = [&](int u) {
    int found = 0;
    for (int i = 0; i < engine.ReceiverCount; ++i)
      found += u % 2 == 0 && engine.Receivers[static_cast<size_t>(i)].Name == name(u) &&
               engine.Receivers[static_cast<size_t>(i)].IPAddress == iptv::FormatAddress(at(u));
    for (int i = 0; i < engine.TransmitterCount; ++i)
      found += u % 2 == 1 && engine.Transmitters[static_cast<size_t>(i)].Name == name(u) &&
               engine.Transmitters[static_cast<size_t>(i)].IPAddress == iptv::FormatAddress(at(u));
    return found;
  };
  int keptOut = 0;
  for (int u = 0; u < kUnits; ++u)
    keptOut += registered(u) == 0;
  EXPECT_GT(keptOut, 0) << "the shared places were full when the units answered";
  // The scheduler's ticks send the reads (one a tick); the units answer on their connections.
  auto allRegistered = [&] {
    for (int u = 0; u < kUnits; ++u)
      if (registered(u) == 0)
        return false;
    return true;
  };
  size_t handled = 0;
  for (int tick = 0; tick < 2000 && !allRegistered(); ++tick) {
    engine.OnCommandTimer();
    poster.WaitFor(qxms::WM_IPTV_REPLY, handled + 1, 20);
    handled = poster.Count(qxms::WM_IPTV_REPLY);
    engine.OnIPCommandData();
  }
  for (int u = 0; u < kUnits; ++u)
    EXPECT_EQ(registered(u), 1) << name(u).toStdString();
  EXPECT_TRUE(Logged("In place of \"Forged ")) << host.log.join("").toStdString();
}
