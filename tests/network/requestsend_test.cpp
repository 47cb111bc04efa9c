// Requests to units that do not answer their connect: the window goes on while the connects
// wait, with the same attempts and waits on the wire, and the other units' requests go on too.
#include "silentunits.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>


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

namespace {

// Command sockets on the test's clock: a send to a unit that is off ends unreached `offTicks`
// ticks after it began (its two connect waits), one to a unit that is on ends at once.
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
    sends.push_back({target, sent.back().code(), now, isOff ? now + offTicks : now});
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
  int now = 0;
  std::vector<Send> sends;
  bool overlapped = false;  // a unit had two sends under way at once
};

class QueueTest : public ::testing::Test {
protected:
  QueueTest() {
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
    while (lineTicks.size() < static_cast<size_t>(host.log.size()))
      lineTicks.push_back(sockets.now);
    mostUnderWay = std::max(mostUnderWay, sockets.UnderWay());
  }
  int TickOfLine(const QString& line) const {
    const qsizetype at = host.log.indexOf(line);
    return at < 0 ? -1 : lineTicks[static_cast<size_t>(at)];
  }

  FakeIPHost host;
  TimedSockets sockets;
  CIPCommandEngine engine{&host, &sockets};
  std::vector<int> lineTicks;
  int mostUnderWay = 0;
};

}  // namespace

// Units A and C are off, B and D on. While a connect to A or C waits, the others' requests
// leave, one a tick; each unit's requests leave in their queued order, the next only once the
// one before has ended; and each request is ended (its line, its loss score, the set
// request's outcome, the reboot wait) on the tick its attempts end.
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

  const struct {
    int tick;
    const char* unit;
    int code;
  } expected[] = {{1, A, 13}, {2, B, 13}, {3, C, 13}, {4, B, 15},  {5, D, 13},
                  {6, B, 17}, {7, D, 240}, {8, A, 15}, {10, C, 5}, {15, A, 17}};
  ASSERT_EQ(sockets.sends.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(sockets.sends[i].begun, expected[i].tick) << "send " << i;
    EXPECT_EQ(sockets.sends[i].unit, expected[i].unit) << "send " << i;
    EXPECT_EQ(sockets.sends[i].code, expected[i].code) << "send " << i;
  }
  EXPECT_FALSE(sockets.overlapped) << "one unit had two requests under way";
  EXPECT_EQ(engine.QueuedCount(), 0);
  EXPECT_FALSE(engine.RequestSendInFlight());

  EXPECT_EQ(TickOfLine("12:00:00    T >> (10.0.0.2) \"Get LAN Status\" (R)\r\n"), 8);
  EXPECT_EQ(TickOfLine("12:00:00    T >> (10.0.0.4) \"Get LAN Status\" (R)\r\n"), 10);
  EXPECT_EQ(TickOfLine("12:00:00    T >> (10.0.0.2) \"Get Video Lock Mode\" (R)\r\n"), 22);
  EXPECT_EQ(TickOfLine("12:00:00    T >> (10.0.0.3) \"Get HDCP Status\"\r\n"), 4);
  EXPECT_EQ(TickOfLine("12:00:00    Group change of receiver \"C\" (10.0.0.4) to group 3 failed: the unit could not "
                       "be reached at 10.0.0.4:9001.\r\n"),
            17);
  EXPECT_EQ(host.waits, std::vector<int>({CIPCommandEngine::kRebootWaitSeconds}));
  EXPECT_EQ(TickOfLine("12:00:00    T >> (10.0.0.5) \"Reboot Device\"\r\n"), 7);
  EXPECT_EQ(engine.Receivers[0].MissCount, 3 * CIPCommandEngine::kSendFailurePenalty);
  EXPECT_EQ(engine.Receivers[1].MissCount, 0);
  EXPECT_EQ(engine.Receivers[2].MissCount, 2 * CIPCommandEngine::kSendFailurePenalty);
}

// Units whose connects wait hold at most kSendsUnderWay requests under way: the next one
// leaves when the first of them has ended.
TEST_F(QueueTest, SendsUnderWayAreBounded) {
  sockets.offTicks = 20;
  const int units = CIPCommandEngine::kSendsUnderWay + 2;
  for (int i = 0; i < units; ++i) {
    const QString unit = QString::asprintf("10.0.1.%d", i + 1);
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

// A reply from a unit whose request is still under way waits for that request's line, and the
// replies behind it keep their order; a unit whose request has ended is not held.
TEST_F(QueueTest, AReplyWaitsForItsOwnRequestOnly) {
  sockets.off = {"10.0.0.2"};
  engine.QueueIPCommand("10.0.0.2", 13, {}, {}, {});
  engine.QueueIPCommand("10.0.0.3", 13, {}, {}, {});
  Tick();
  Tick();
  auto deliver = [&](uint32_t from) {
    const auto p = ReplyPacket(from, 14, {0, 1});
    sockets.ring.Store(p.data(), p.size(), from, 9001);
  };
  deliver(Address(10, 0, 0, 3));
  deliver(Address(10, 0, 0, 2));
  deliver(Address(10, 0, 0, 3));
  engine.OnIPCommandData();
  ASSERT_EQ(host.log.size(), 2);
  EXPECT_TRUE(host.log[0].contains("T >> (10.0.0.3)"));
  EXPECT_TRUE(host.log[1].contains("R << (10.0.0.3)")) << "B's request has ended: its reply is not held";
  for (int i = 0; i < 6; ++i)
    Tick();
  engine.OnIPCommandData();  // the sender's 6303 when A's attempts have ended
  ASSERT_EQ(host.log.size(), 5);
  EXPECT_TRUE(host.log[2].contains("T >> (10.0.0.2)"));
  EXPECT_TRUE(host.log[3].contains("R << (10.0.0.2)"));
  EXPECT_TRUE(host.log[4].contains("R << (10.0.0.3)"));
}
