// The main window under a flood of replies from the LAN, through the real command sockets,
// the engine, the status log and its pane: the UI timer keeps its time, memory stays flat,
// and what a real unit sends meanwhile still arrives.
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "network/ipcommandengine.h"
#include "app/log/statusview.h"
#include "common/loopbacknetwork.h"
#include "common/steppedturnclock.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "network/iptvfakes.h"
#include "platform/clock.h"
#include "platform/socket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
// gcc says ASan is on by __SANITIZE_ADDRESS__, clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QXMS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QXMS_ASAN 1
#endif
#endif
#if defined(QXMS_ASAN)
// GCC ships the sanitizer runtime without its interface headers.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Apart from the other window tests, which listen on 127.0.0.1.
const uint32_t kProgram = Address(127, 0, 66, 1);
const uint32_t kUnit = Address(127, 0, 66, 2);      // a registered receiver
const uint32_t kStranger = Address(127, 0, 66, 9);  // in neither table

// An IPTV_CMD reply as a unit sends it, naming its own address.
std::string Reply(uint32_t sender, int code, const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> p = ReplyPacket(sender, code, payload);
  return std::string(p.begin(), p.end());
}

// What the process holds. Under AddressSanitizer the resident set says little (its quarantine
// keeps freed memory resident on purpose, and its shadow grows with every page touched), so
// there the live heap bytes are measured instead; elsewhere the resident set.
// Under ASan the live heap: the resident size there holds the quarantine of freed blocks too.
int64_t HeldBytes() {
#if defined(QXMS_ASAN)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
#endif
}

// The UI thread's own CPU time: what it worked, not how long it waited for a core.
std::chrono::nanoseconds ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Between the ticks of a UI timer, how long the UI thread worked: a pass that does not give the
// loop back (a freeze) shows as work far beyond the period, on a quiet machine and a loaded one
// alike, where the wall-clock gaps say as much about the machine's other load as about ours
// (the timer's lateness is a bench's figure: bench/netreceive.sh). The stretch from the last
// tick to the stop counts too, so a pass that never ended is not missed.
class TickRecorder {
public:
  explicit TickRecorder(std::chrono::milliseconds period) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_last = ThreadCpu();
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const auto now = ThreadCpu();
      work.push_back(now - m_last);
      m_last = now;
    });
    m_timer.start(period);
  }
  void Stop() {
    m_timer.stop();
    work.push_back(ThreadCpu() - m_last);
  }
  std::chrono::milliseconds LongestWork() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        work.empty() ? std::chrono::nanoseconds{} : *std::max_element(work.begin(), work.end()));
  }
  std::vector<std::chrono::nanoseconds> work;

private:
  QTimer m_timer;
  std::chrono::nanoseconds m_last{};
};

// Runs the window's own event loop for `d`.
void RunFor(std::chrono::milliseconds d) {
  QEventLoop loop;
  QTimer::singleShot(d, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` (looked at every 10 ms) or the limit; false at the limit.
// The limits only guard against a hang: a loaded machine takes long.
template <typename Pred>
bool RunUntil(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  QEventLoop loop;
  QTimer poll;
  bool reached = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done())
      reached = true;
    if (reached || Clock::now() > deadline)
      loop.quit();
  });
  poll.start(10);
  loop.exec();
  return reached;
}

class LanFlood : public ::testing::Test {
protected:
  LanFlood() : frame(std::make_unique<LoopbackNetwork>()) {}
  void SetUp() override {
    ASSERT_TRUE(frame.Create());
    // The window as a user has it while units talk: the status and IP panes shown.
    for (int pane : {CDockingPaneManager::ID_PANE_STATUS, CDockingPaneManager::ID_PANE_IP_SYSTEM,
                     CDockingPaneManager::ID_PANE_IP_RECEIVERS, CDockingPaneManager::ID_PANE_IP_TRANSMITTERS})
      frame.m_Panes.ShowPane(pane, true);
    frame.Window().show();
    CIPCommandEngine& engine = frame.IPEngine();
    engine.Receivers[0].IPAddress = "127.0.66.2";
    engine.ReceiverCount = 1;
    frame.Canvas().OnCommandTimer();  // starts the command sockets
    RunFor(200ms);           // the window settles: panes laid out and painted once
  }
  // The real unit: one reply per connection, as units answer requests; false when it could
  // not connect and send.
  bool UnitSends(int groupId) {
    const std::string r = Reply(kUnit, 20, {0, static_cast<uint8_t>(groupId >> 8), static_cast<uint8_t>(groupId)});
    qxms::net::Socket s = qxms::net::TcpConnect({kProgram, 9001}, 3000, nullptr, {kUnit, 0});
    return s.IsValid() && qxms::net::SendAll(s, r.data(), r.size());
  }
  // Every reply the unit sent is in the log once, in the order sent, but those of connections
  // the listener shed before their reply came: a unit has two connections' share, and a third
  // that comes while two still wait for room in the ring (the window drains slowly on a loaded
  // machine) is closed unread, by the listener's own count. One closed after its reply came
  // still has it stored. Each came on a connection of its own; those that
  // waited for room in the ring are served in the order they arrived.
  void ExpectEveryUnitReply(const std::vector<int>& sent) {
    const QString& log = frame.Log().m_StatusLog.Text();
    qsizetype last = -1;
    int logged = 0;
    for (int i : sent) {
      const QString line = QString::asprintf("R << (127.0.66.2) Group ID:%d\r\n", i);
      const qsizetype count = log.count(line);
      EXPECT_LE(count, 1) << "reply " << i;
      if (count == 0)
        continue;
      ++logged;
      const qsizetype at = log.indexOf(line);
      EXPECT_GT(at, last) << "reply " << i << " logged before the one sent ahead of it";
      last = std::max(last, at);
    }
    const auto shed = static_cast<int>(frame.DeviceLinks().CommandSockets().ConnectionsShedUnheard());
    EXPECT_EQ(logged, static_cast<int>(sent.size()) - shed) << shed << " connections shed";
    EXPECT_GT(logged, 0) << "the unit was never heard";
  }

  TempHome home;
  ScopedEnv tcp{"QXMS_IPTV_TCP_LISTEN", "127.0.66.1"};
  ScopedEnv udp{"QXMS_IPTV_UDP_LISTEN", "127.0.66.1"};
  CTestWindow frame;
};

// Each case is a suite of its own, so that each is a ctest entry of its own.
class UdpFlood : public LanFlood {};
class TcpBurst : public LanFlood {};

}  // namespace

// A bounded flood of ordinary replies that change nothing, at full rate on 9002. 3 s rather
// than 10: the rate, not the length, is what would freeze the window. With the window's start and the drain after it the entry takes about 4-5 s
// alone, and up to three times that beside the rest of the suite under the sanitizers.
TEST_F(UdpFlood, LeavesTheLoopTurningTheMemoryFlatAndAUnitHeard) {
  constexpr auto kFlood = 3000ms;
  constexpr auto kPeriod = 100ms;
  const int64_t heldBefore = HeldBytes();
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> flooded{0};
  std::thread flood([&] {
    qxms::net::Socket s = qxms::net::OpenUdp({kStranger, 0}, false, false);
    const std::string kinds[] = {Reply(kStranger, 0x0777, {}), Reply(kStranger, 22, {0, 1}),
                                 Reply(kStranger, 2, {0})};
    for (uint64_t i = 0; !stop; ++i) {
      const std::string& r = kinds[i % 3];
      if (qxms::net::SendDatagram(s, {kProgram, 9002}, r.data(), r.size()))
        ++flooded;
    }
  });
  std::vector<int> unitSent;  // the replies whose connect and send went through
  std::thread unit([&] {
    for (int i = 0; !stop; ++i) {
      if (UnitSends(i))
        unitSent.push_back(i);
      std::this_thread::sleep_for(50ms);
    }
  });
  TickRecorder ticks(kPeriod);
  RunFor(kFlood);
  ticks.Stop();
  stop = true;
  flood.join();
  unit.join();
  const int64_t grown = HeldBytes() - heldBefore;

  // The drain gives the loop back after each budget of a few ms: at most a period's work and
  // one pass lie between two ticks, however busy the machine.
  EXPECT_GE(ticks.work.size(), 2u) << "the timer never ticked";
  EXPECT_LE(ticks.LongestWork(), kPeriod + 100ms)
      << ticks.work.size() << " ticks; " << flooded << " datagrams";
  EXPECT_LT(grown, 20 << 20) << "bytes";
  EXPECT_GT(flooded.load(), 10000u) << "not a flood";

  // What the unit sent arrives (its connections wait for room in the ring); the flood's
  // lines are one per sender, and the datagrams the full ring dropped are counted in the log.
  const QString& log = frame.Log().m_StatusLog.Text();
  RunUntil([&] {
    return log.count("R << (127.0.66.2) Group ID:") + frame.DeviceLinks().CommandSockets().ConnectionsShedUnheard() >=
           unitSent.size();
  }, 30000ms);
  ExpectEveryUnitReply(unitSent);
  EXPECT_EQ(log.count("R << (127.0.66.9)"), 1) << "one line per sender per interval";
  // The ring holds a whole scan's replies (4096): whether this flood outruns it depends on how
  // quickly this machine drains it; when it did, the log says so.
  if (frame.DeviceLinks().CommandSockets().Ring().Dropped() > 0)
    EXPECT_TRUE(log.contains(QRegularExpression("R << [1-9][0-9]* replies lost: the receive ring was full")))
        << "the datagrams the full ring dropped are not counted in the log";
}

// 6 MB of replies that change nothing in one TCP stream: the window drains it pass by pass,
// never stalling long, and the memory stays flat. The 6 MB (about 50 000 replies through the
// whole path under the sanitizers) are what the goal names: the entry takes about 4-6 s alone,
// and up to four times that beside the rest of the suite.
TEST_F(TcpBurst, NeverStallsTheWindowLong) {
  // The longest reply there is (126 bytes), so that 6 MB stays a few seconds' work here.
  const std::string one = Reply(kStranger, 0x0777, std::vector<uint8_t>(105, 0x41));
  ASSERT_EQ(one.size(), 126u);
  std::string burst;
  while (burst.size() < (6u << 20))
    burst += one;
  // Last, a scan reply while no scan runs: its line says that the stream was parsed to the end.
  // (A packet that names another sender would be dropped by the listener, unseen by the log.)
  burst += Reply(kStranger, iptv::kScanReply, std::vector<uint8_t>(41, 0));
  const int64_t heldBefore = HeldBytes();
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    qxms::net::Socket s = qxms::net::TcpConnect({kProgram, 9001}, 3000, nullptr, {kStranger, 0});
    qxms::net::SendAll(s, burst.data(), burst.size());
    sent = true;
  });
  TickRecorder ticks(10ms);
  const bool drained = RunUntil(
      [&] { return frame.Log().m_StatusLog.Text().contains("(127.0.66.9) Ignored: a scan reply while no scan runs."); },
      50000ms);
  ticks.Stop();
  sender.join();
  ASSERT_TRUE(drained) << "the sender " << (sent ? "sent it all" : "did not send it all") << "; the log ends:\n"
                       << frame.Log().m_StatusLog.Text().right(600).toStdString();
  EXPECT_LE(ticks.LongestWork(), 10ms + 200ms) << "the UI thread worked that long without a tick";
  EXPECT_LT(HeldBytes() - heldBefore, 20 << 20);
  EXPECT_EQ(frame.Log().m_StatusLog.Text().count("R << (127.0.66.9)"), 2) << "one line per kind of line";
  ASSERT_TRUE(UnitSends(0));
  ASSERT_TRUE(RunUntil([&] { return frame.Log().m_StatusLog.Text().contains("Group ID:0\r\n"); }, 30000ms));
}

namespace {

// A registered unit and 300 senders flooding replies through the command engine into the real
// log and Status pane, on a clock the test steps: 10 s of a flood (20,000 replies through the
// whole parse, the log and the pane) take about 5 s here under the sanitizers.
class LogFlood : public ::testing::Test {
protected:
  LogFlood() : frame(std::make_unique<LoopbackNetwork>()) { qxms::SetClock(&clock); }
  ~LogFlood() override { qxms::SetClock(nullptr); }
  void SetUp() override {
    ASSERT_TRUE(frame.Create());
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
    frame.Window().show();
    CIPCommandEngine& engine = frame.IPEngine();
    engine.Receivers[0].IPAddress = "127.0.66.2";
    engine.ReceiverCount = 1;
    QCoreApplication::sendPostedEvents();
  }
  // One reply into the command socket's ring, as its worker stores it.
  void Deliver(uint32_t sender, int code, const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> p = ReplyPacket(sender, code, payload);
    frame.DeviceLinks().CommandSockets().Ring().Store(p.data(), p.size(), sender, 9001, Via::Connection);
  }
  // A few passes of the window's loop: the pane takes what the log gave.
  void Passes(int n) {
    for (int i = 0; i < n; ++i)
      QCoreApplication::sendPostedEvents();
  }

  qxms::FakeClock clock{QDateTime(QDate(2024, 1, 7), QTime(9, 0, 0))};
  SteppedTurnClock turns;
  TempHome home;
  CTestWindow frame;
};

// The sum of the counts that the log's count lines say.
qint64 CountsSaid(const QString& log) {
  qint64 sum = 0;
  static const QRegularExpression said(QStringLiteral(" (\\d+) more (lines|replies|packets)( from other sources)? not written\\."));
  for (auto it = said.globalMatch(log); it.hasNext();)
    sum += it.next().captured(1).toLongLong();
  return sum;
}

}  // namespace

// A unit answering 1,000 times a second and 300 senders taking turns, for 10 s: the log writes
// a bounded number of lines a second, says what it counted, keeps its first lines, the line
// before the flood and the lasting lines, and the pane keeps up in pieces of bounded size.
TEST_F(LogFlood, LinesASecondStayBoundedAndWhatMattersIsKept) {
  CStatusLog& log = frame.Log().m_StatusLog;
  const QString opening = log.Text();
  frame.AddStatusLineTimed(QStringLiteral("Before the flood.\r\n"));
  const QString unitLine = QStringLiteral("R << (127.0.66.2) Group ID:");
  int unitReplies = 0, senderReplies = 0;
  for (int ms = 0; ms < 10000; ++ms) {
    Deliver(kUnit, 20, {0, static_cast<uint8_t>(ms >> 8), static_cast<uint8_t>(ms)});
    ++unitReplies;
    Deliver(Address(127, 0, 67, 0) + static_cast<uint32_t>(senderReplies % 300), 22, {0, 1});
    ++senderReplies;
    frame.IPEngine().OnIPCommandData();  // the window's 6303: what came
    if (ms % 2500 == 1250)
      frame.Log().AddLastingStatusLine(frame.Log().FormatTimeStamp() +
                                 QStringLiteral("Not registered: receiver \"R%1\" at 127.0.66.3: the table is full.\r\n").arg(ms));
    clock.Advance(1);
    if (ms % 10 == 9)
      Passes(2);
  }
  // A count is said when its source's interval ends, or the interval of the kind it is summed in.
  clock.Advance(2 * 30000);
  log.SayDueCounts();
  Passes(10000 / 10);

  const QString& text = log.Text();
  EXPECT_TRUE(text.startsWith(opening)) << "the session's first lines";
  EXPECT_TRUE(text.contains(QStringLiteral("Before the flood.\r\n")));
  EXPECT_EQ(text.count(QStringLiteral("Not registered: receiver")), 4) << "every lasting line";
  // Lines a second, by their stamps: the budget's lines and the count lines of held sources.
  std::map<QString, int> bySecond;
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    ++bySecond[line.left(8)];
  for (const auto& [second, lines] : bySecond)
    EXPECT_LE(lines, CLineBudget::kLinesPerInterval + 2 * (static_cast<int>(CLineBudget::kSourcesHeld) + 1) + 2)
        << "at " << second.toStdString();
  // Every reply is written or counted, and the count said.
  const qint64 written = text.count(unitLine) + text.count(QRegularExpression(QStringLiteral("R << \\(127\\.0\\.67\\.\\d+\\) DHCP Mode:1")));
  EXPECT_EQ(written + CountsSaid(text), unitReplies + senderReplies);
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("R << \\(127\\.0\\.66\\.2\\) \\d+ more lines not written\\."))));
  EXPECT_EQ(log.DroppedLines(), 0) << "10 s of the flood fit in the log";
  // The pane shows the log, and no pass of its took more than its share of characters.
  ASSERT_TRUE(frame.Panes().m_pStatusView);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.Panes().m_pStatusView->ShowWaits(); }, 5000));
  EXPECT_LE(frame.Panes().m_pStatusView->LargestPass(), CStatusView::kPassChars + CStatusView::kShowPiece + 200);
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(frame.Panes().m_pStatusView->LogEdit()->toPlainText(), shown);
}
