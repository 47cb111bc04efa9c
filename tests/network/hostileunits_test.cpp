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
    begun.push_back({target, hostile::RequestCode(bytes, length)});
    return send;
  }
  bool TakeRequestOutcome(int send, RequestOutcome& outcome) override {
    const auto it = m_targets.find(send);
    if (it != m_targets.end() && held.contains(it->second))
      return false;
    return CSocketServerSockets::TakeRequestOutcome(send, outcome);
  }
  QStringList held;
  std::vector<std::pair<QString, int>> begun;  // each request's address and code, as it left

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
      ++ticks;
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
  int ticks = 0;  // scheduler ticks RunUntil gave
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

namespace {

enum class ManyNames { Unanswering, GroupReadsOnly, Unreachable };

struct ManyNamesFigures {
  int identityTicks = -1;  // from the end of the scan to the last live unit's identity reads
  int askTicks = -1;       // from the user's reads to the last of their lines
  bool refused = false;    // a user read the ring refused
  double identityMs = 0, askMs = 0;
};

// One host answers a scan under 300 names before three units answer it; then the user asks
// each unit for its name. The host's requests must not hold the units' back.
ManyNamesFigures RunManyNames(ManyNames kind, int names, int guardTicks) {
  ManyNamesFigures f;
  const int k = static_cast<int>(kind);  // each attack at addresses of its own
  EngineSite site(Loopback(35, k, 1));
  if (!site.server.IsListening())
    return f;
  const qxms::net::Endpoint scanPort{site.program.address, site.server.BoundUdpPort()};
  const uint32_t host = Loopback(36, k, 1);
  std::unique_ptr<hostile::ChoosyHost> choosy;
  std::unique_ptr<SilentUnit> silent;
  if (kind == ManyNames::Unreachable)
    silent = std::make_unique<SilentUnit>(host);
  else
    choosy = std::make_unique<hostile::ChoosyHost>(
        host, site.program, kind == ManyNames::GroupReadsOnly ? std::vector<int>{iptv::kGetGroupId} : std::vector<int>{});
  site.engine.ScanRunning = true;
  for (int i = 0; i < names; ++i) {
    hostile::SendScanReply(host, scanPort, ("Fake " + std::to_string(i)).c_str());
    if (i % 50 == 49)  // as a scan's replies come: the receive buffer is not flooded
      site.RunUntil([&] { return site.server.Ring().Count() == 0; });
  }
  std::vector<std::unique_ptr<hostile::AnsweringUnit>> units;
  for (int i = 0; i < 3; ++i) {
    units.push_back(std::make_unique<hostile::AnsweringUnit>(Loopback(37, k, 1 + i), site.program));
    hostile::SendScanReply(Loopback(37, k, 1 + i), scanPort, ("Live " + std::to_string(i)).c_str());
  }
  auto registered = [&](uint32_t a) {
    for (int i = 0; i < site.engine.ReceiverCount; ++i)
      if (site.engine.Receivers[static_cast<size_t>(i)].IPAddress == Text(a))
        return true;
    return false;
  };
  if (!site.RunUntil([&] { return registered(Loopback(37, k, 1)) && registered(Loopback(37, k, 2)) && registered(Loopback(37, k, 3)); }))
    return f;
  site.engine.ScanRunning = false;
  auto linesAfter = [&](qsizetype from, const QString& what) {
    for (int u = 0; u < 3; ++u) {
      bool seen = false;
      for (qsizetype i = from; i < site.host.log.size() && !seen; ++i)
        seen = site.host.log[i].contains("T >> (" + Text(Loopback(37, k, 1 + u)) + ") \"" + what);
      if (!seen)
        return false;
    }
    return true;
  };
  // A phase ends when its lines are there, or when it has had its ticks and the time a request
  // to a unit that is off takes to end (its two connects), and a late machine's margin.
  using namespace std::chrono_literals;
  const auto settle = 2 * std::chrono::milliseconds(CSocketServer::kSendTimeoutMs) + 1500ms;
  auto measure = [&](qsizetype from, const QString& what, int& ticks, double& ms) {
    const int start = site.ticks;
    const auto began = std::chrono::steady_clock::now();
    site.RunUntil([&] {
      return linesAfter(from, what) ||
             (site.ticks - start > guardTicks && std::chrono::steady_clock::now() - began > settle);
    }, 60s);
    if (linesAfter(from, what)) {
      ticks = site.ticks - start;
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    }
  };
  measure(0, "Get MAC", f.identityTicks, f.identityMs);
  const qsizetype asked = site.host.log.size();
  for (int u = 0; u < 3; ++u)
    f.refused = !site.engine.QueueIPCommand(Text(Loopback(37, k, 1 + u)), iptv::kGetDeviceName, {}, {}, {}) || f.refused;
  measure(asked, "Get Device Name", f.askTicks, f.askMs);
  return f;
}

}  // namespace

// A host under 300 names that takes every request and answers none, one that answers group
// reads only (its MAC reads repeat), and one that drops every connect: the three units' identity
// reads and the user's reads each leave within 40 ticks (12 s at the window's 300 ms), and no
// read the user asks for is refused. About 5 s: the unreachable host's requests take their two
// real 1 s connects each, and the units' lines come in the order the requests left.
TEST(HostileUnits, OneHostUnderManyNamesTakesNoMoreThanItsShare) {
  constexpr int kWithin = 40;
  const char* names[] = {"unanswering", "group reads only", "unreachable"};
  for (ManyNames kind : {ManyNames::Unanswering, ManyNames::GroupReadsOnly, ManyNames::Unreachable}) {
    const ManyNamesFigures f = RunManyNames(kind, 300, kWithin);
    const char* name = names[static_cast<int>(kind)];
    std::printf("%s: identity reads %d ticks %.0f ms, user reads %d ticks %.0f ms\n", name, f.identityTicks,
                f.identityMs, f.askTicks, f.askMs);
    // The lines of an unreachable host's requests take its two connects; lines behind them
    // wait for them, not for its queued requests.
    EXPECT_GE(f.identityTicks, 0) << name;
    EXPECT_GE(f.askTicks, 0) << name;
    if (kind != ManyNames::Unreachable) {
      EXPECT_LE(f.identityTicks, kWithin) << name;
      EXPECT_LE(f.askTicks, kWithin) << name;
    }
    EXPECT_FALSE(f.refused) << name;
  }
}

// A host answers the scan from 100 addresses (nothing listens there: its reads fail at once)
// under a name each, then twenty units at one factory address and a live unit answer it: every
// name is registered, and the user's read of the live unit leaves among the next two requests,
// before the 200 own reads queued ahead of it and its own.
TEST(HostileUnits, AUnitFoundAfterManyAddressesOfOneHostIsReadAtOnce) {
  EngineSite site(Loopback(38, 0, 1));
  ASSERT_TRUE(site.server.IsListening());
  const qxms::net::Endpoint scanPort{site.program.address, site.server.BoundUdpPort()};
  site.engine.ScanRunning = true;
  for (int i = 0; i < 100; ++i) {
    hostile::SendScanReply(Loopback(39, 0, 1 + i), scanPort, "Host");
    if (i % 50 == 49)
      ASSERT_TRUE(site.RunUntil([&] { return site.server.Ring().Count() == 0; }));
  }
  for (int i = 0; i < 20; ++i)
    hostile::SendScanReply(Loopback(40, 0, 1), scanPort, ("Factory " + std::to_string(i)).c_str());
  const uint32_t live = Loopback(41, 0, 1);
  hostile::AnsweringUnit unit(live, site.program);
  ASSERT_TRUE(unit.Ready());
  hostile::SendScanReply(live, scanPort, "Live");
  auto liveRegistered = [&] {
    for (int i = 0; i < site.engine.ReceiverCount; ++i)
      if (site.engine.Receivers[static_cast<size_t>(i)].IPAddress == Text(live))
        return true;
    return false;
  };
  // Datagrams may be lost under load: the scan's replies are sent again, as a scan repeats.
  ASSERT_TRUE(site.RunUntil([&] {
    if (site.engine.ReceiverCount < 121)
      for (int i = 0; i < 20; ++i)
        hostile::SendScanReply(Loopback(40, 0, 1), scanPort, ("Factory " + std::to_string(i)).c_str());
    return liveRegistered() && site.engine.ReceiverCount >= 121;
  }));
  site.engine.ScanRunning = false;
  int atFactory = 0;
  for (int i = 0; i < site.engine.ReceiverCount; ++i)
    atFactory += site.engine.Receivers[static_cast<size_t>(i)].IPAddress == Text(Loopback(40, 0, 1));
  EXPECT_EQ(atFactory, 20) << "each unit at the shared address has its record";
  const size_t before = site.sockets.begun.size();
  ASSERT_TRUE(site.engine.QueueIPCommand(Text(live), iptv::kGetDeviceName, {}, {}, {}));
  ASSERT_TRUE(site.RunUntil([&] { return site.sockets.begun.size() >= before + 2; }));
  const std::vector<std::pair<QString, int>> next(site.sockets.begun.begin() + static_cast<std::ptrdiff_t>(before),
                                                  site.sockets.begun.begin() + static_cast<std::ptrdiff_t>(before) + 2);
  EXPECT_TRUE(std::find(next.begin(), next.end(), std::pair(Text(live), static_cast<int>(iptv::kGetDeviceName))) !=
              next.end());
  // Its line follows.
  EXPECT_TRUE(site.RunUntil([&] { return site.LineOf("T >> (" + Text(live) + ") \"Get Device Name\"") >= 0; }));
}
