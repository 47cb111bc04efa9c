// Requests to units that do not answer their connect: the window goes on while the connects
// wait, with the same attempts and waits on the wire, and the other units' requests go on too.
#include "silentunits.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>


// Three units that are off: no scheduler tick holds the window, a 100 ms timer keeps ticking,
// the first request still takes its two 1 s connects before its line says " (R)", and the
// others leave meanwhile. 3.5 s: one whole request with its retry, from the first tick at 300 ms,
// and room for a late machine. A tick that waited for a connect would take its whole second: the
// bounds are half of that, so that a loaded machine's late wake-ups do not decide (the figures on
// time are bench/silentunits.sh's).
TEST(RequestSend, SilentUnitsDoNotHoldTheWindow) {
  SilentSite site;
  ASSERT_TRUE(site.Ready());
  const WindowTiming t = RunWindow(site.engine, site.host.log, std::chrono::milliseconds(3500));
  constexpr double kConnectMs = CSocketServer::kSendTimeoutMs;
  EXPECT_LT(t.longestTickMs, kConnectMs / 2);
  EXPECT_LT(t.longestGapMs, 100 + kConnectMs / 2) << "a 100 ms timer waited for a connect";
  ASSERT_FALSE(site.host.log.isEmpty()) << "the first request never ended";
  EXPECT_EQ(site.host.log.first(), "12:00:00    T >> (127.0.16.11) \"Get Device Name\" (R)\r\n");
  // First tick at 300 ms, then two connects of 1 s each.
  EXPECT_GE(t.firstLineMs, 2200.0) << "the connects did not wait their second each";
  EXPECT_EQ(site.engine.Receivers[0].MissCount, CIPCommandEngine::kSendFailurePenalty);
  EXPECT_EQ(site.engine.QueuedCount(), 0) << "the other units' requests did not leave while the first one's "
                                              "connects waited";
}

// A host that answered a scan under two names holds two records at one address, and it does not
// answer its connects. Its two records' requests leave one after the other, in their order; the
// request of the unit that is on behind them leaves on its own tick, while their connects wait.
// The scheduler ticks every 50 ms; the dead hosts' connects take their real 2 s.
TEST(RequestSend, ADeadHostWithTwoRecordsHoldsOnlyItsOwnRequests) {
  SilentSite site(false, 2, 1, 2);
  ASSERT_TRUE(site.Ready());
  ASSERT_EQ(site.silentAddresses.size(), 2);
  const QString first = site.silentAddresses[0], second = site.silentAddresses[1], on = site.liveAddresses[0];
  // The constructor queued a request to each unit; now the second records' identity reads.
  for (const QString& address : site.silentAddresses)
    site.engine.QueueIPCommand(address, iptv::kGetGroupId, {}, {}, {});
  site.RunTicks(std::chrono::milliseconds(50), std::chrono::seconds(4), [&] { return site.sockets.sends.size() >= 5; });
  const auto& sends = site.sockets.sends;
  ASSERT_EQ(sends.size(), 5u) << "the second records' requests never left";
  const struct {
    QString unit;
    int code;
  } order[] = {{first, iptv::kGetDeviceName}, {second, iptv::kGetDeviceName}, {on, iptv::kGetDeviceName}};
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(sends[i].target, order[i].unit) << "send " << i;
    EXPECT_EQ(sends[i].code, order[i].code) << "send " << i;
    EXPECT_EQ(sends[i].begun, static_cast<int>(i) + 1) << "send " << i << " waited for a dead host's connects";
  }
  // Each host's second request left once its first had ended, never beside it.
  for (const QString& address : {first, second}) {
    const WatchedSockets::Send* one = site.sockets.Find(address);
    const WatchedSockets::Send* two = site.sockets.Find(address, static_cast<size_t>(one - sends.data()) + 1);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->code, iptv::kGetGroupId);
    EXPECT_GE(one->ended, 0);
    EXPECT_GE(two->begun, one->ended) << address.toStdString() << ": two requests under way at once";
  }
  // The lines come in the order the requests left.
  ASSERT_GE(site.host.log.size(), 3);
  EXPECT_TRUE(site.host.log[0].contains("T >> (" + first + ") \"Get Device Name\" (R)"));
  EXPECT_TRUE(site.host.log[1].contains("T >> (" + second + ") \"Get Device Name\" (R)"));
  EXPECT_TRUE(site.host.log[2].contains("T >> (" + on + ") \"Get Device Name\""));
}

// After an address change made as the receiver panel makes it (its requests run to their end, the
// unit then answering at its new address or not), a queue behind a unit that does not answer its
// connects leaves as it does without the change: a request a tick, none waiting for the dead
// unit's connects. The scheduler ticks every 20 ms.
TEST(RequestSend, AnAddressChangeFollowedByADeadUnitDrainsAsWithoutIt) {
  enum class Change { None, Made, MadeAndHeard };
  const struct {
    const char* name;
    Change change;
  } cases[] = {{"no change", Change::None},
               {"a change", Change::Made},
               {"a change, then the unit answers at its new address", Change::MadeAndHeard}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three units that are on, then one that is off; the first is the one that moves.
    SilentSite site(false, 1, 3, 1, false);
    ASSERT_TRUE(site.Ready());
    ASSERT_EQ(site.silentAddresses.size(), 1);
    const QString moved = site.unitAddresses[0], dead = site.silentAddresses[0];
    const std::chrono::milliseconds period(20);
    if (c.change != Change::None) {
      site.MoveUnit(0, period);
      ASSERT_GE(site.sockets.sends.size(), 3u);
      EXPECT_EQ(site.sockets.sends[0].code, iptv::kSetIpAddress);
      EXPECT_EQ(site.sockets.sends[1].code, iptv::kSetDeviceName);
      EXPECT_EQ(site.sockets.sends[2].code, iptv::kRebootDevice);
      EXPECT_EQ(site.sockets.sends[2].target, moved);
    }
    if (c.change == Change::MadeAndHeard) {
      const uint32_t from = SilentSite::kProgram + 10;  // the first unit's
      ASSERT_EQ(SilentSite::Text(from), moved);
      qxms::net::Socket s =
          qxms::net::TcpConnect({SilentSite::kProgram, site.server.BoundTcpPort()}, 1000, nullptr, {from, 0});
      ASSERT_TRUE(s.IsValid());
      const auto reply = ReplyPacket(from, 14, {0, 1});
      ASSERT_TRUE(qxms::net::SendAll(s, reply.data(), reply.size()));
      site.RunTicks(period, std::chrono::seconds(3), [&] { return site.host.log.size() > 0; });
      ASSERT_EQ(site.host.log.size(), 1);
      EXPECT_TRUE(site.host.log[0].contains("R << (" + moved + ")"));
    }
    const size_t before = site.sockets.sends.size();
    const int start = site.sockets.tick;
    const QStringList queued = {dead, moved, site.unitAddresses[1], site.unitAddresses[2]};
    site.engine.QueueIPCommand(dead, iptv::kGetDeviceName, {}, {}, {});
    site.engine.QueueIPCommand(moved, iptv::kGetIpAddress, {}, {}, {});
    site.engine.QueueIPCommand(site.unitAddresses[1], iptv::kGetDeviceName, {}, {}, {});
    site.engine.QueueIPCommand(site.unitAddresses[2], iptv::kGetDeviceName, {}, {}, {});
    site.RunTicks(period, std::chrono::seconds(3), [&] { return site.engine.QueuedCount() == 0; });
    ASSERT_EQ(site.sockets.sends.size(), before + 4);
    for (size_t i = 0; i < 4; ++i) {
      const WatchedSockets::Send& send = site.sockets.sends[before + i];
      EXPECT_EQ(send.target, queued[static_cast<qsizetype>(i)]) << "send " << i;
      EXPECT_EQ(send.begun - start, static_cast<int>(i) + 1) << "send " << i << " waited";
    }
  }
}

namespace {

// Command sockets on the test's clock: a send to a unit that is off ends unreached `offTicks`
// ticks after it began (its two connect waits), one to a unit that is on ends `takes` ticks
// after it began (at once unless the test says otherwise).
class TimedSockets : public FakeIPSockets {
public:
  struct Send {
    QString unit;
    int code = 0;
    int begun = 0;
    int ends = 0;
    bool taken = false;
  };
  int BeginRequestSend(const QString& target, int port, const uint8_t* bytes, size_t length, bool) override {
    FakeIPSockets::SendTcp(target, port, bytes, length);
    for (const Send& s : sends)
      overlapped = overlapped || (s.unit == target && !s.taken);
    const bool isOff = off.contains(target);
    const auto slow = takes.find(target);
    sends.push_back({target, sent.back().code(), now, now + (isOff ? offTicks : slow != takes.end() ? slow->second : 0)});
    return static_cast<int>(sends.size()) - 1;
  }
  bool TakeRequestOutcome(int send, RequestOutcome& outcome) override {
    Send& s = sends.at(static_cast<size_t>(send));
    if (now < s.ends)
      return false;
    s.taken = true;
    outcome.first = !off.contains(s.unit);
    outcome.second = false;
    return true;
  }
  int UnderWay() const {
    return static_cast<int>(std::count_if(sends.begin(), sends.end(), [](const Send& s) { return !s.taken; }));
  }

  QStringList off;
  int offTicks = 7;
  std::map<QString, int> takes;
  int now = 0;
  std::vector<Send> sends;
  bool overlapped = false;  // a unit had two sends under way at once
};

// The engine on the test's clock with four receivers, A to D at 10.0.0.2 to 10.0.0.5.
struct TimedQueue {
  TimedQueue() {
    engine.PrepareRequestHeader(Address(10, 0, 0, 1));
    for (const char* unit : {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
      engine.Receivers[static_cast<size_t>(engine.ReceiverCount)].IPAddress = unit;
      engine.Receivers[static_cast<size_t>(engine.ReceiverCount)].Name = QString(QChar('A' + engine.ReceiverCount));
      ++engine.ReceiverCount;
    }
  }
  // One scheduler tick; `lineTicks` gets the tick of every line it wrote.
  void Tick() {
    ++sockets.now;
    engine.OnCommandTimer();
    NoteLines();
    mostUnderWay = std::max(mostUnderWay, sockets.UnderWay());
  }
  void NoteLines() {
    while (lineTicks.size() < static_cast<size_t>(host.log.size()))
      lineTicks.push_back(sockets.now);
  }
  // Ticks until the ring is empty and every send has ended (at most `limit` ticks).
  void RunUntilIdle(int limit = 300) {
    for (int i = 0; i < limit && (engine.QueuedCount() > 0 || engine.RequestSendInFlight()); ++i)
      Tick();
  }
  int TickOfLine(const QString& line) const {
    const qsizetype at = host.log.indexOf(line);
    return at < 0 ? -1 : lineTicks[static_cast<size_t>(at)];
  }
  // The wait dialog as the window runs it: the scheduler ticks on (three to a second) and each
  // sender's message comes in, until the dialog has counted down. Each wait's length in seconds
  // and the ticks it began and ended are kept.
  void RunWaitsOnTicks() {
    host.duringWait = [this] {
      NoteLines();
      const size_t before = sockets.sends.size();
      waitBegan.push_back(sockets.now);
      int seconds = 0;
      while (!host.waitEnded && seconds < 100) {
        for (int i = 0; i < 3; ++i) {
          Tick();
          engine.OnIPCommandData();
        }
        engine.OnWaitTimer();
        ++seconds;
      }
      waited.push_back(seconds);
      waitEnd.push_back(sockets.now);
      sendsDuringWaits += static_cast<int>(sockets.sends.size() - before);
    };
  }
  // The request lines in the order they were written.
  QStringList RequestLines() const {
    QStringList lines;
    for (const QString& line : host.log)
      if (line.contains("T >> ("))
        lines << line.mid(12).chopped(2);
    return lines;
  }
  // The sends as the test expects them: the tick each began, its unit and its code.
  struct Step {
    int tick;
    const char* unit;
    int code;
  };
  void ExpectSends(const std::vector<Step>& steps) const {
    ASSERT_EQ(sockets.sends.size(), steps.size()) << Trace();
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(sockets.sends[i].begun, steps[i].tick) << "send " << i << "\n" << Trace();
      EXPECT_EQ(sockets.sends[i].unit, steps[i].unit) << "send " << i;
      EXPECT_EQ(sockets.sends[i].code, steps[i].code) << "send " << i;
    }
  }
  // What went on: each send with its tick, each wait, each request line with its tick.
  std::string Trace() const {
    QString t;
    for (const auto& s : sockets.sends)
      t += QString::asprintf("send tick %d: %d to ", s.begun, s.code) + s.unit + "\n";
    for (size_t i = 0; i < waited.size(); ++i)
      t += QString::asprintf("wait ticks %d-%d: %d s\n", waitBegan[i], waitEnd[i], waited[i]);
    for (size_t i = 0; i < static_cast<size_t>(host.log.size()); ++i)
      if (host.log[static_cast<qsizetype>(i)].contains("T >> ("))
        t += QString::asprintf("line tick %d: ", lineTicks[i]) + host.log[static_cast<qsizetype>(i)].mid(12).chopped(2) + "\n";
    return t.toStdString();
  }

  FakeIPHost host;
  TimedSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
  std::vector<int> lineTicks;
  int mostUnderWay = 0;
  std::vector<int> waited, waitBegan, waitEnd;
  int sendsDuringWaits = 0;
};

class QueueTest : public ::testing::Test, public TimedQueue {};

}  // namespace

// Units A and C are off, B and D on. While a connect to A or C waits, the others' requests
// leave, one a tick, the unit that sent longest ago first (D before B's second); each unit's
// requests leave in their queued order, the next only once the
// one before has ended; the reboot leaves only when nothing else is under way. Each request's
// line is written in the order the requests left: a line whose send ended early waits for the
// lines before it, and the set request's outcome follows its own line.
TEST_F(QueueTest, RequestsToOtherUnitsGoWhileAConnectWaits) {
  sockets.off = {"10.0.0.2", "10.0.0.4"};
  const char* A = "10.0.0.2";
  const char* B = "10.0.0.3";
  const char* C = "10.0.0.4";
  const char* D = "10.0.0.5";
  const struct {
    const char* unit;
    int code;
  } queued[] = {{A, 13}, {A, 15}, {B, 13}, {C, 13}, {B, 15}, {A, 17}, {D, 13}, {B, 17}, {C, 5}, {D, 240}};
  for (const auto& q : queued)
    engine.QueueIPCommand(q.unit, q.code, q.code == 5 ? "3" : "", {}, "RX");
  for (int i = 0; i < 30; ++i)
    Tick();

  // The tick each request left and the tick its line was written.
  const struct {
    int tick;
    const char* unit;
    int code;
    int lineTick;
  } expected[] = {{1, A, 13, 8},  {2, B, 13, 8},  {3, C, 13, 10}, {4, D, 13, 10},  {5, B, 15, 10},
                  {6, B, 17, 10}, {8, A, 15, 15}, {10, C, 5, 17}, {15, A, 17, 22}, {22, D, 240, 22}};
  ASSERT_EQ(sockets.sends.size(), std::size(expected)) << Trace();
  const QStringList lines = RequestLines();
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(expected))) << Trace();
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(sockets.sends[i].begun, expected[i].tick) << "send " << i;
    EXPECT_EQ(sockets.sends[i].unit, expected[i].unit) << "send " << i;
    EXPECT_EQ(sockets.sends[i].code, expected[i].code) << "send " << i;
    EXPECT_TRUE(lines[static_cast<qsizetype>(i)].startsWith(QStringLiteral("T >> (") + expected[i].unit + ")"))
        << "line " << i << ": " << lines[static_cast<qsizetype>(i)].toStdString();
    EXPECT_EQ(TickOfLine("12:00:00    " + lines[static_cast<qsizetype>(i)] + "\r\n"), expected[i].lineTick) << "line " << i;
  }
  EXPECT_FALSE(sockets.overlapped) << "one unit had two requests under way";
  EXPECT_EQ(engine.QueuedCount(), 0);
  EXPECT_FALSE(engine.RequestSendInFlight());

  EXPECT_EQ(lines[0], "T >> (10.0.0.2) \"Get LAN Status\" (R)");
  EXPECT_EQ(lines[4], "T >> (10.0.0.3) \"Get HDCP Status\"");
  EXPECT_EQ(lines[7], "T >> (10.0.0.4) \"Set Group ID\" =3 (R)");
  const qsizetype change = host.log.indexOf("12:00:00    Group change of receiver \"C\" (10.0.0.4) to group 3 failed: "
                                            "the unit could not be reached at 10.0.0.4:9001.\r\n");
  ASSERT_GE(change, 0);
  EXPECT_EQ(lineTicks[static_cast<size_t>(change)], 17);
  EXPECT_EQ(host.log.indexOf("12:00:00    " + lines[7] + "\r\n"), change - 1) << "the outcome follows its request";
  EXPECT_EQ(host.waits, std::vector<int>({CIPCommandEngine::kRebootWaitSeconds}));
  EXPECT_EQ(engine.Receivers[0].MissCount, 3 * CIPCommandEngine::kSendFailurePenalty);
  EXPECT_EQ(engine.Receivers[1].MissCount, 0);
  EXPECT_EQ(engine.Receivers[2].MissCount, 2 * CIPCommandEngine::kSendFailurePenalty);
}

// A receiver's address change, in the panel's order: the address, the name and the wait to the
// old address, the reboot to the new one (its record already holds the new address). They reach
// the wire in that order, with the whole 20 s wait before the reboot, however long the old
// address's sends take; another unit's request queued behind them waits for the reboot's wait.
TEST(QueueOrder, AnAddressChangeLeavesInItsOrder) {
  for (int takes = 1; takes <= 4; ++takes) {
    SCOPED_TRACE(testing::Message() << "the old address's sends take " << takes << " ticks");
    TimedQueue q;
    q.RunWaitsOnTicks();
    const QString oldAddress = "10.0.0.2", newAddress = "10.0.0.12", other = "10.0.0.3";
    q.engine.Receivers[0].IPAddress = newAddress;
    q.sockets.takes[oldAddress] = takes;
    q.engine.QueueIPCommand(oldAddress, iptv::kSetIpAddress, newAddress, "255.255.255.0", "10.0.0.1");
    q.engine.QueueIPCommand(oldAddress, iptv::kSetDeviceName, "Lobby", {}, "RX");
    q.engine.QueueIPCommand(oldAddress, iptv::kWaitBeforeReboot, {}, {}, {});
    q.engine.QueueIPCommand(newAddress, iptv::kRebootDevice, {}, {}, {});
    q.engine.QueueIPCommand(other, iptv::kGetLanStatus, {}, {}, {});
    q.RunUntilIdle();

    const auto& s = q.sockets.sends;
    // The last: the read-back of the name change that no unit answered.
    ASSERT_EQ(s.size(), 5u) << q.Trace();
    EXPECT_EQ(s[4].unit, oldAddress);
    EXPECT_EQ(s[4].code, iptv::kGetDeviceName);
    EXPECT_EQ(s[0].unit, oldAddress);
    EXPECT_EQ(s[0].code, iptv::kSetIpAddress);
    EXPECT_EQ(s[1].unit, oldAddress);
    EXPECT_EQ(s[1].code, iptv::kSetDeviceName);
    EXPECT_EQ(s[2].unit, newAddress);
    EXPECT_EQ(s[2].code, iptv::kRebootDevice);
    EXPECT_EQ(s[3].unit, other);
    EXPECT_EQ(s[1].begun, s[0].ends) << "the name leaves as soon as the address request has ended\n" << q.Trace();
    EXPECT_EQ(q.waited, std::vector<int>({CIPCommandEngine::kWaitBeforeRebootSeconds,
                                          CIPCommandEngine::kRebootWaitSeconds}))
        << q.Trace();
    ASSERT_EQ(q.waitBegan.size(), 2u);
    EXPECT_GE(q.waitBegan[0], s[1].ends) << "the wait began before the name's send ended\n" << q.Trace();
    EXPECT_GT(s[2].begun, q.waitEnd[0]) << "the reboot left during the wait before it\n" << q.Trace();
    EXPECT_GT(s[3].begun, q.waitEnd[1]) << "the next unit's request did not wait for the reboot's wait\n" << q.Trace();
    EXPECT_EQ(q.sendsDuringWaits, 0);
    EXPECT_EQ(q.RequestLines(), QStringList({"T >> (10.0.0.2) \"Set IP Address\" =10.0.0.12  Mask =255.255.255.0"
                                             "Gateway = 10.0.0.1",
                                             "T >> (10.0.0.2) \"Set Device Name\" =Lobby",
                                             "T >> (10.0.0.2) \"Wait before Reboot\"",
                                             "T >> (10.0.0.12) \"Reboot Device\"",
                                             "T >> (10.0.0.3) \"Get LAN Status\"",
                                             "T >> (10.0.0.2) \"Get Device Name\""}))
        << q.Trace();
  }
}

// A Reboot Device and a Wait before Reboot leave only when nothing else is under way, and no
// other send ends during their wait: a reboot to another unit never shortens a running wait.
TEST(QueueOrder, ARebootToAnotherUnitNeverShortensARunningWait) {
  const int kReboot = CIPCommandEngine::kRebootWaitSeconds;
  const int kBefore = CIPCommandEngine::kWaitBeforeRebootSeconds;
  const struct {
    const char* name;
    std::vector<std::pair<const char*, int>> queued;
    std::vector<int> waits;
  } cases[] = {
      {"a reboot, then a wait for another unit", {{"10.0.0.3", 240}, {"10.0.0.2", 242}}, {kReboot, kBefore}},
      {"a wait, then a reboot to another unit", {{"10.0.0.2", 242}, {"10.0.0.3", 240}}, {kBefore, kReboot}},
      {"reboots to two units", {{"10.0.0.3", 240}, {"10.0.0.4", 240}}, {kReboot, kReboot}},
      {"a slow request, then a wait for another unit", {{"10.0.0.3", 13}, {"10.0.0.2", 242}}, {kBefore}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedQueue q;
    q.RunWaitsOnTicks();
    for (const char* unit : {"10.0.0.3", "10.0.0.4"})
      q.sockets.takes[unit] = 3;
    for (const auto& [unit, code] : c.queued)
      q.engine.QueueIPCommand(unit, code, {}, {}, {});
    q.RunUntilIdle();
    EXPECT_EQ(q.waited, c.waits) << q.Trace();
    EXPECT_EQ(q.host.waits, c.waits) << q.Trace();
    EXPECT_EQ(q.sendsDuringWaits, 0) << q.Trace();
    for (const auto& s : q.sockets.sends)
      for (size_t w = 0; w < q.waited.size(); ++w)
        EXPECT_FALSE(s.begun <= q.waitEnd[w] && s.ends > q.waitBegan[w])
            << "a send was under way during a wait\n" << q.Trace();
    EXPECT_EQ(q.RequestLines().size(), static_cast<qsizetype>(c.queued.size())) << q.Trace();
  }
}

// The scheduler's tick edge cases with sends that take time: cancelled entries at the tail are
// skipped within the tick; an entry equal to the one queued just before it (the one sent just
// before it, had they left in the order queued) is held 8 ticks after that one left, also when its
// unit's send is still under way, and leaves on the 9th; only such a repeat is held back. Each
// unit's repeat keeps its ticks whatever other units' repeats are held meanwhile, and what is not
// held passes them.
TEST(QueueOrder, TickEdgeCases) {
  const char* A = "10.0.0.2";
  const char* B = "10.0.0.3";
  using Step = TimedQueue::Step;
  struct Queued {
    const char* unit;
    int code;
    const char* value1 = "";
  };
  const int kGroup = iptv::kSetGroupId;
  const int kGetGroup = iptv::kGetGroupId;
  const struct {
    const char* name;
    std::vector<Queued> queued;
    const char* cancel;
    int aTakes;
    std::vector<Step> sends;
  } cases[] = {
      {"cancelled entries at the tail", {{A, 13}, {A, 15}, {B, 17}}, A, 0, {{1, B, 17}}},
      {"A, A", {{A, 13}, {A, 13}}, nullptr, 0, {{1, A, 13}, {10, A, 13}}},
      // The unit never answers: each group change waits for the answer owed before it, which its
      // read-back (Get Group ID, unanswered too) settles as lost after its own wait.
      {"three equal group changes", {{B, kGroup, "3"}, {B, kGroup, "3"}, {B, kGroup, "3"}}, nullptr, 0,
       {{1, B, kGroup}, {11, B, kGetGroup}, {21, B, kGroup}, {31, B, kGetGroup}, {41, B, kGroup}}},
      // A's repeat is held its nine ticks while B's group changes wait for their answers.
      {"two LAN reads to A, then three equal group changes to B",
       {{A, 13}, {A, 13}, {B, kGroup, "3"}, {B, kGroup, "3"}, {B, kGroup, "3"}}, nullptr, 0,
       {{1, A, 13}, {2, B, kGroup}, {10, A, 13}, {12, B, kGetGroup}, {22, B, kGroup}, {32, B, kGetGroup},
        {42, B, kGroup}}},
      {"A, A and B, B with A's send taking 4 ticks", {{A, 13}, {A, 13}, {B, 13}, {B, 13}}, nullptr, 4,
       {{1, A, 13}, {2, B, 13}, {10, A, 13}, {11, B, 13}}},
      // B passes the held repeat, which keeps its nine ticks all the same.
      {"A, A behind a send that takes 4 ticks, then B", {{A, 13}, {A, 13}, {B, 13}}, nullptr, 4,
       {{1, A, 13}, {2, B, 13}, {10, A, 13}}},
      {"A, B, A", {{A, 13}, {B, 13}, {A, 13}}, nullptr, 0, {{1, A, 13}, {2, B, 13}, {3, A, 13}}},
      {"A, B, A with A's send taking 4 ticks", {{A, 13}, {B, 13}, {A, 13}}, nullptr, 4,
       {{1, A, 13}, {2, B, 13}, {5, A, 13}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedQueue q;
    q.sockets.takes[A] = c.aTakes;
    for (const Queued& e : c.queued)
      q.engine.QueueIPCommand(e.unit, e.code, e.value1, {}, {});
    if (c.cancel)
      q.engine.CancelQueuedCommands(c.cancel);
    q.RunUntilIdle();
    q.ExpectSends(c.sends);
  }
}

// A unit's address change goes whole: from its Set IP Address until the last of the requests
// queued with it (the name, the wait, the reboot at the new address) no request of the
// program's own to the unit leaves, whichever of the program's ticks falls then. The unit's
// identity reads, queued before the change, still go: before it or after it.
TEST(QueueOrder, NoOwnReadGoesBetweenTheRequestsOfAnAddressChange) {
  for (int usersBefore = 0; usersBefore <= 4; ++usersBefore)
    for (int takes : {0, 3}) {
      SCOPED_TRACE(testing::Message() << usersBefore << " user requests to another unit first, the old address's "
                                      << "sends take " << takes << " ticks");
      TimedQueue q;
      q.RunWaitsOnTicks();
      const QString oldAddress = "10.0.0.2", newAddress = "10.0.0.12", other = "10.0.0.3";
      q.engine.Receivers[0].IdentityReads = 3;
      for (int i = 0; i <= CIPCommandEngine::kIdlePollTicks; ++i)
        q.Tick();
      ASSERT_EQ(q.engine.QueuedCount(), 2) << "the idle poll queued the unit's identity reads";
      q.sockets.takes[oldAddress] = takes;
      for (int i = 0; i < usersBefore; ++i)
        q.engine.QueueIPCommand(other, iptv::kGetLanStatus, QString::number(i), {}, {});
      q.engine.QueueIPCommand(oldAddress, iptv::kSetIpAddress, newAddress, "255.255.255.0", "10.0.0.1");
      q.engine.QueueIPCommand(oldAddress, iptv::kSetDeviceName, "Lobby", {}, "RX");
      q.engine.QueueIPCommand(oldAddress, iptv::kWaitBeforeReboot, {}, {}, {});
      q.engine.QueueIPCommand(newAddress, iptv::kRebootDevice, {}, {}, {});
      q.engine.Receivers[0].IPAddress = newAddress;
      q.engine.Receivers[0].IdentityReads = 0;
      q.RunUntilIdle();

      // The unit's lines, at either address.
      QStringList unit;
      for (const QString& line : q.RequestLines())
        if (!line.startsWith("T >> (" + other + ")"))
          unit << line;
      const qsizetype change = unit.indexOf(
          "T >> (10.0.0.2) \"Set IP Address\" =10.0.0.12  Mask =255.255.255.0Gateway = 10.0.0.1");
      ASSERT_GE(change, 0) << q.Trace();
      ASSERT_GE(unit.size(), change + 4) << q.Trace();
      EXPECT_EQ(unit.mid(change + 1, 3), QStringList({"T >> (10.0.0.2) \"Set Device Name\" =Lobby",
                                                      "T >> (10.0.0.2) \"Wait before Reboot\"",
                                                      "T >> (10.0.0.12) \"Reboot Device\""}))
          << q.Trace();
      EXPECT_EQ(unit.filter("\"Get MAC Address\"").size(), 1) << q.Trace();
      EXPECT_EQ(unit.filter("\"Get Group ID\"").size(), 1) << q.Trace();
    }
}

// A request may pass the entries ahead of it that go to other addresses. One address's requests
// leave in ring order, one under way at a time, however many records it has, and stop no other
// address's. An address change holds both its addresses: its Set IP Address waits for either, and
// the entries behind it to either wait for it; until the unit is heard at its new address or the
// change's own requests (those queued before it left) have ended, the two addresses are one
// destination. B's send takes 3 ticks in each case, C's where the case moves C.
TEST(QueueOrder, EachAddressSendsOneAtATime) {
  const char* B = "10.0.0.3";
  const char* C = "10.0.0.4";
  const char* D = "10.0.0.5";
  const char* X = "10.0.0.40";  // no record's
  using Step = TimedQueue::Step;
  struct Queued {
    const char* unit;
    int code;
    const char* value1 = "";
  };
  // C is moved to X as the panel moves a unit (the address, then the name to the old address),
  // its sends taking 3 ticks; the address leaves at tick 1.
  auto moveC = [=](TimedQueue& q) {
    q.sockets.takes[C] = 3;
    q.engine.QueueIPCommand(C, iptv::kSetIpAddress, X, "255.255.255.0", "10.0.0.1");
    q.engine.QueueIPCommand(C, iptv::kSetDeviceName, "Lobby", {}, "RX");
    q.Tick();
  };
  const struct {
    const char* name;
    std::function<void(TimedQueue&)> setup;
    std::vector<Queued> queued;
    std::vector<Step> sends;
  } cases[] = {
      {"other units pass", [](TimedQueue&) {}, {{B, 13}, {C, 13}, {D, 13}}, {{1, B, 13}, {2, C, 13}, {3, D, 13}}},
      {"an address that is no record's passes and is passed", [](TimedQueue&) {}, {{B, 13}, {X, 13}, {D, 13}},
       {{1, B, 13}, {2, X, 13}, {3, D, 13}}},
      {"two records at one address keep their order and stop no other",
       [=](TimedQueue& q) {
         q.engine.Transmitters[0].IPAddress = B;
         q.engine.TransmitterCount = 1;
       },
       {{B, 13}, {B, 15}, {C, 13}, {D, 13}}, {{1, B, 13}, {2, C, 13}, {3, D, 13}, {4, B, 15}}},
      {"Set IP Address passes and is passed", [](TimedQueue&) {}, {{B, 13}, {C, 3, X}, {D, 13}},
       {{1, B, 13}, {2, C, 3}, {3, D, 13}}},
      {"Set IP Address waits for its new address, and what follows to either address waits for it",
       [](TimedQueue&) {}, {{B, 13}, {C, 3, B}, {C, 13}, {B, 15}, {D, 13}},
       {{1, B, 13}, {2, D, 13}, {4, C, 3}, {5, C, 13}, {6, B, 15}}},
      {"a change's two addresses are one destination while its own requests go", moveC, {{X, 13}},
       {{1, C, 3}, {4, C, 29}, {7, X, 13}}},
      {"a change is over once the unit is heard at its new address",
       [=](TimedQueue& q) {
         moveC(q);
         const auto p = ReplyPacket(Address(10, 0, 0, 40), 14, {0, 1});
         q.sockets.ring.Store(p.data(), p.size(), Address(10, 0, 0, 40), 9001, Via::Connection);
         q.engine.OnIPCommandData();
       },
       {{X, 13}}, {{1, C, 3}, {4, C, 29}, {5, X, 13}}},
      {"a change is over once its own requests have ended",
       [=](TimedQueue& q) {
         moveC(q);
         q.RunUntilIdle();
       },
       {{C, 13}, {X, 13}}, {{1, C, 3}, {4, C, 29}, {8, C, 13}, {9, X, 13}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimedQueue q;
    q.sockets.takes[B] = 3;
    c.setup(q);
    for (const Queued& e : c.queued)
      q.engine.QueueIPCommand(e.unit, e.code, e.value1, {}, {});
    q.RunUntilIdle();
    q.ExpectSends(c.sends);
    EXPECT_FALSE(q.sockets.overlapped) << "one address had two requests under way";
  }
}

// Units whose connects wait hold at most kSendsUnderWay requests under way: the next one
// leaves when the first of them has ended.
TEST_F(QueueTest, SendsUnderWayAreBounded) {
  sockets.offTicks = 20;
  const int units = CIPCommandEngine::kSendsUnderWay + 2;
  for (int i = 0; i < units; ++i) {
    const QString unit = QString::asprintf("10.0.1.%d", i + 1);
    engine.Receivers[static_cast<size_t>(engine.ReceiverCount++)].IPAddress = unit;
    sockets.off << unit;
    engine.QueueIPCommand(unit, 13, {}, {}, {});
  }
  for (int i = 0; i < 22; ++i)
    Tick();
  std::vector<int> begun;
  for (const auto& s : sockets.sends)
    begun.push_back(s.begun);
  std::vector<int> expected;
  for (int t = 1; t <= CIPCommandEngine::kSendsUnderWay; ++t)
    expected.push_back(t);
  expected.push_back(21);  // the first ends on its 20th tick after it began
  expected.push_back(22);
  EXPECT_EQ(begun, expected);
  EXPECT_EQ(mostUnderWay, CIPCommandEngine::kSendsUnderWay);
}

// A reply waits until the line of its unit's request is written: while that request is under
// way, and while its line waits behind the lines of requests that left before it. It holds only
// its own unit's replies: the others' are parsed at once, and the ring is emptied however many
// replies wait behind them. A unit holds one reply per request of its own whose line is still to
// come; a further one sends its oldest on at once, so that a unit's replies keep their order and
// a host that sends more than it is asked for holds no more.
TEST_F(QueueTest, AReplyWaitsForItsOwnRequestsLineOnly) {
  host.everyLine = true;  // the lines show the order; the log's budget is not asked here
  sockets.off = {"10.0.0.2"};
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.3", 13, {}, {}, {});
  Tick();
  Tick();
  auto deliver = [&](uint32_t from, int code) {
    const auto p = ReplyPacket(from, code, {0, 1});
    ASSERT_TRUE(sockets.ring.Store(p.data(), p.size(), from, 9001, Via::Connection));
  };
  const uint32_t A = Address(10, 0, 0, 2), B = Address(10, 0, 0, 3), D = Address(10, 0, 0, 5);
  deliver(B, 14);
  deliver(A, 14);
  deliver(D, 14);  // D has no request under way
  deliver(A, 16);
  deliver(A, 18);
  for (int i = 0; i < 200; ++i)  // D's replies fill the ring behind them
    deliver(D, 16);
  engine.OnIPCommandData();
  sockets.RunPosted(engine);
  EXPECT_TRUE(sockets.ring.IsEmpty());
  EXPECT_TRUE(engine.ReplySlots.empty());
  ASSERT_EQ(host.log.size(), 203) << "D's replies wait for nobody; A's beyond its one request go on";
  EXPECT_EQ(host.log[0], "12:00:00    R << (10.0.0.5) LAN Status: Link Up\r\n");
  EXPECT_EQ(host.log[1], "12:00:00    R << (10.0.0.2) LAN Status: Link Up\r\n");
  EXPECT_EQ(host.log[2], "12:00:00    R << (10.0.0.2) HDCP Status: HDCP opened\r\n");
  EXPECT_EQ(host.log[3], "12:00:00    R << (10.0.0.5) HDCP Status: HDCP opened\r\n");
  for (int i = 0; i < 6; ++i)
    Tick();
  engine.OnIPCommandData();  // the sender's 6303 when A's attempts have ended
  ASSERT_EQ(host.log.size(), 207);
  EXPECT_TRUE(host.log[203].contains("T >> (10.0.0.2)"));
  EXPECT_TRUE(host.log[204].contains("R << (10.0.0.2) Video Lock Status"));
  EXPECT_TRUE(host.log[205].contains("T >> (10.0.0.3)"));
  EXPECT_TRUE(host.log[206].contains("R << (10.0.0.3) LAN Status"));
}

namespace {

void DeliverTo(TimedQueue& q, uint32_t from, int code, const std::vector<uint8_t>& payload) {
  const auto p = ReplyPacket(from, code, payload);
  q.sockets.ring.Store(p.data(), p.size(), from, 9001, Via::Connection);
  q.engine.OnIPCommandData();
  q.NoteLines();
}

}  // namespace

// A unit that takes its new address before it answers: its answer from there waits for the Set
// IP Address line and settles the change, so no failure line follows; the address it moves to is
// awaited by the listener as well (a place is lent there too).
TEST_F(QueueTest, AnAnswerFromTheNewAddressFollowsTheChangesLine) {
  sockets.takes["10.0.0.2"] = 3;
  engine.QueueIPCommand("10.0.0.2", iptv::kSetIpAddress, "10.0.0.12", {}, "10.0.0.1");
  Tick();
  DeliverTo(*this, Address(10, 0, 0, 12), iptv::kSetIpAddress + 1, {0});
  EXPECT_EQ(engine.HeldReplyCount(Address(10, 0, 0, 12)), 1);
  EXPECT_TRUE(host.log.filter("R << (10.0.0.12)").isEmpty()) << "the answer came before its request's line";
  for (int i = 0; i < 3 + CIPCommandEngine::kSetReplyWaitTicks + 2; ++i)
    Tick();
  qsizetype line = 0;
  while (line < host.log.size() && !host.log[line].contains("T >> (10.0.0.2) \"Set IP Address\""))
    ++line;
  ASSERT_LT(line + 1, host.log.size()) << Trace();
  EXPECT_TRUE(host.log[line + 1].contains("R << (10.0.0.12) Set IP_ADDRESS Done.")) << Trace();
  EXPECT_TRUE(host.log.filter("failed").isEmpty()) << "the answer from the new address did not settle the change";
}

// A unit's replies held for its requests' lines stay at one per request in flight: when one of
// its lines is written while another of its requests still waits for the lines before it, the
// oldest reply beyond that is parsed then. B and C are slow; A's two requests end at once.
TEST_F(QueueTest, HeldRepliesStayAtOnePerRequestInFlight) {
  sockets.takes["10.0.0.3"] = 5;
  sockets.takes["10.0.0.4"] = 10;
  engine.QueueIPCommand("10.0.0.3", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.4", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.2", 15, {}, {}, {});
  for (int i = 0; i < 4; ++i)
    Tick();
  const uint32_t a = Address(10, 0, 0, 2);
  for (int i = 0; i < 3; ++i)
    DeliverTo(*this, a, iptv::kGetLanStatus + 1, {0, 1});
  EXPECT_EQ(engine.HeldReplyCount(a), 2) << "two requests in flight: two held, the third parsed";
  EXPECT_EQ(host.log.filter("R << (10.0.0.2)").size(), 1);
  for (int i = 0; i < 3; ++i)
    Tick();  // B's send ends: its line and A's first are written; C's still waits
  ASSERT_EQ(RequestLines().size(), 2) << Trace();
  EXPECT_EQ(engine.HeldReplyCount(a), 1) << "one request in flight holds one reply";
  EXPECT_EQ(host.log.filter("R << (10.0.0.2)").size(), 2);
  RunUntilIdle();
  EXPECT_EQ(engine.HeldReplyCount(a), 0);
  EXPECT_EQ(host.log.filter("R << (10.0.0.2)").size(), 3) << "no reply lost";
}
