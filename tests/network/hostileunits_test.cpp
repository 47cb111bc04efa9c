// Hosts that answer as units and then turn what the program's asking gives them against the
// other units: the engine, the real command sockets and the hosts on loopback.
#include "hostilehosts.h"
#include "hostileunits.h"
#include "silentunits.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace std::chrono_literals;

// The command sockets, where the test decides when the sends to some units end: their
// outcome is not taken until the test lets them go.
class GatedSockets : public CSocketServerSockets {
public:
  using CSocketServerSockets::CSocketServerSockets;
  int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool retry) override {
    const int send = CSocketServerSockets::BeginRequestSend(target, port, bytes, length, retry);
    if (send >= 0)
      m_targets[send] = target;
    return send;
  }
  bool TakeRequestOutcome(int send, RequestOutcome& outcome) override {
    const auto it = m_targets.find(send);
    if (it != m_targets.end() && held.contains(it->second))
      return false;
    return CSocketServerSockets::TakeRequestOutcome(send, outcome);
  }
  QStringList held;

private:
  std::map<int, QString> m_targets;
};

// The engine over the real command sockets on `program`, the window's messages handled on
// this thread as the window does.
struct EngineSite {
  explicit EngineSite(uint32_t program, int places = 0) {
    server.SetWindow(&poster);
    server.SetListenEndpoints({program, 0}, {program, 0});
    if (places > 0)
      server.SetReplyPlaces(places);
    server.Start();
    window.SetEngine(&engine);
    engine.PrepareRequestHeader(program);
    this->program = {program, server.BoundTcpPort()};
  }
  int AddReceiver(uint32_t address) {
    IPReceiverInfo& r = engine.Receivers[static_cast<size_t>(engine.ReceiverCount)];
    r.IPAddress = QString::fromStdString(qxms::net::FormatIPv4(address));
    r.Name = r.IPAddress;
    return engine.ReceiverCount++;
  }
  // Scheduler ticks (faster than the window's, as the tests drive them) with the window's
  // messages handled between them, until `done` or the hang guard.
  template <typename Done>
  bool RunUntil(Done done, std::chrono::milliseconds guard = 20s) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until)
        return false;
      engine.OnCommandTimer();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(20ms);
      QCoreApplication::sendPostedEvents();
    }
    return true;
  }
  qsizetype LineOf(const QString& part) const {
    for (qsizetype i = 0; i < host.log.size(); ++i)
      if (host.log[i].contains(part))
        return i;
    return -1;
  }
  EngineWindow window;
  qxms::QtMessagePoster poster{&window};
  CSocketServer server;
  GatedSockets sockets{server};
  FakeIPHost host;
  CIPCommandEngine engine{&host, &sockets};
  qxms::net::Endpoint program;
};

QString Text(uint32_t address) { return QString::fromStdString(qxms::net::FormatIPv4(address)); }

}  // namespace

// Hosts that answer a scan as units are asked for their MAC address and group id by the
// engine; they answer, and then keep eight reply connections each with a whole reply now and
// then. Places run short (8 here). Once their answers came their connections stand as any
// host's: a real unit the program asks then gets a place from them for its reply (in two
// segments 300 ms apart) and the reply is parsed; the hosts keep no more than any host's share.
TEST(HostileUnits, PlacesLentForARequestEndWithItsReply) {
  constexpr int kPlaces = 8;
  EngineSite site(Loopback(30, 0, 1), kPlaces);
  ASSERT_TRUE(site.server.IsListening());
  const qxms::net::Endpoint scanPort{site.program.address, site.server.BoundUdpPort()};
  std::vector<std::unique_ptr<hostile::PlaceHoldingUnit>> fakes;
  site.engine.ScanRunning = true;
  for (int i = 0; i < 4; ++i) {
    const uint32_t a = Loopback(33, 0, 1 + i);
    fakes.push_back(std::make_unique<hostile::PlaceHoldingUnit>(a, site.program));
    ASSERT_TRUE(fakes.back()->Ready());
    ASSERT_TRUE(hostile::SendScanReply(a, scanPort, "Fake"));
  }
  const uint32_t unit = Loopback(34, 0, 1);
  hostile::AnsweringUnit real(unit, site.program, 300ms);
  ASSERT_TRUE(real.Ready());
  ASSERT_TRUE(hostile::SendScanReply(unit, scanPort, "Lobby"));
  ASSERT_TRUE(site.RunUntil([&] { return site.engine.ReceiverCount == 5; }));
  site.engine.ScanRunning = false;
  // The identity reads: the fakes answer theirs and take their connections.
  ASSERT_TRUE(site.RunUntil([&] {
    for (int i = 0; i < site.engine.ReceiverCount; ++i)
      if (site.engine.Receivers[static_cast<size_t>(i)].IdentityReads != 0)
        return false;
    return true;
  })) << site.host.log.join("").toStdString();
  for (const auto& f : fakes)
    ASSERT_TRUE(WaitUntil([&] { return f->connects >= hostile::PlaceHoldingUnit::kConnections; }, 10000));
  // Each fake is left at most its share, whatever it opened while it was asked.
  for (const auto& f : fakes)
    EXPECT_TRUE(WaitUntil([&] { return f->open <= CSocketServer::kMaxConnectionsPerPeer; }, 5000)) << f->open;
  // Asked now, the real unit answers in two segments; its reply gets a place and is parsed.
  site.engine.QueueIPCommand(Text(unit), iptv::kGetLanStatus, {}, {}, {});
  const QString line = "R << (" + Text(unit) + ") LAN Status: Link Up";
  EXPECT_TRUE(site.RunUntil([&] { return site.LineOf(line) >= 0; })) << site.host.log.join("").toStdString();
  for (const auto& f : fakes)
    EXPECT_GE(f->asked, 2) << "the engine asked each fake for its identity";
}

// Hosts whose requests left behind a unit that does not answer (their lines wait for its line)
// send a valid reply of their own every 100 ms. Their replies wait only for their own lines: the
// ring is taken whole meanwhile, and a live unit's reply (to a request that left before them)
// is parsed while they still wait. Each of them holds one reply; the rest of theirs are parsed
// as they come. When the dead unit's send ends, the lines come in the order the requests left,
// each host's held reply after its own line.
TEST(HostileUnits, SpammingHostsBehindADeadUnitHoldOnlyTheirOwnReplies) {
  constexpr int kSpammers = 4;
  EngineSite site(Loopback(30, 0, 2));
  ASSERT_TRUE(site.server.IsListening());
  const uint32_t live = Loopback(32, 0, 1);
  hostile::AnsweringUnit unit(live, site.program);
  ASSERT_TRUE(unit.Ready());
  unit.answering = false;
  site.AddReceiver(live);
  const uint32_t dead = Loopback(32, 0, 2);
  LiveUnit deadListener(dead);  // its connect completes, but its send never ends here
  site.AddReceiver(dead);
  site.sockets.held << Text(dead);
  std::vector<std::unique_ptr<LiveUnit>> spammers;
  for (int i = 0; i < kSpammers; ++i) {
    spammers.push_back(std::make_unique<LiveUnit>(Loopback(31, 0, 1 + i)));
    site.AddReceiver(Loopback(31, 0, 1 + i));
  }
  site.engine.QueueIPCommand(Text(live), iptv::kGetLanStatus, {}, {}, {});
  ASSERT_TRUE(site.RunUntil([&] { return site.LineOf("T >> (" + Text(live) + ")") >= 0; }));
  site.engine.QueueIPCommand(Text(dead), iptv::kGetLanStatus, {}, {}, {});
  for (int i = 0; i < kSpammers; ++i)
    site.engine.QueueIPCommand(Text(Loopback(31, 0, 1 + i)), iptv::kGetLanStatus, {}, {}, {});
  ASSERT_TRUE(site.RunUntil([&] { return site.engine.QueuedCount() == 0; }));
  hostile::Attackers spam(site.program, {hostile::Shape::Repeat, 100, kSpammers}, 31);
  // The spammers' replies come and are parsed (beyond the one each may hold) while their lines wait.
  ASSERT_TRUE(site.RunUntil([&] { return site.host.log.filter("R << (127.31.0.").size() >= 4 * kSpammers; }));
  EXPECT_EQ(site.LineOf("T >> (127.31.0."), -1) << "their lines wait for the dead unit's";
  unit.answering = true;
  const QString liveReply = "R << (" + Text(live) + ") LAN Status: Link Up";
  EXPECT_TRUE(site.RunUntil([&] { return site.LineOf(liveReply) >= 0; }))
      << "the live unit's reply waited for other units' lines";
  EXPECT_EQ(site.LineOf("T >> (" + Text(dead) + ")"), -1);
  EXPECT_LT(site.server.Ring().Count(), 64u) << "held replies stopped the ring's reader";
  // The dead unit's send ends: the lines in the order the requests left, each host's held reply
  // right after its own line.
  site.sockets.held.clear();
  ASSERT_TRUE(site.RunUntil([&] { return !site.engine.RequestSendInFlight(); }));
  spam.Stop();
  const qsizetype deadLine = site.LineOf("T >> (" + Text(dead) + ")");
  ASSERT_GE(deadLine, 0);
  EXPECT_LT(site.LineOf(liveReply), deadLine);
  qsizetype previous = deadLine;
  for (int i = 0; i < kSpammers; ++i) {
    const QString spammer = Text(Loopback(31, 0, 1 + i));
    const qsizetype own = site.LineOf("T >> (" + spammer + ")");
    ASSERT_GT(own, previous) << "line " << i;
    previous = own;
    const qsizetype next = own + 1;
    ASSERT_LT(next, site.host.log.size());
    EXPECT_TRUE(site.host.log[next].contains("R << (" + spammer + ")") || site.host.log[next].contains("T >> ("))
        << site.host.log[next].toStdString();
  }
}
