// The status log under a flood of unasked value replies from one registered unit, in the whole
// window as a user starts it (the program's whole res/ installed in a temporary home, the window
// shown on the screen it is given, the Status pane shown): a worker stores the replies in the
// command socket's ring at a fixed rate and posts 6303 as the socket's worker does, and the
// window's loop drains them through the real handler. Each step is measured on its own: the
// lines written a second, the lines the log let go, the window thread's CPU (seconds of CPU a
// second), the longest write (one 6303 handled: the parse and the log's writes with what the
// pane does in them, wall time) and the longest turn of the loop (the longest gap of a precise
// 1 ms timer: what a key or a click waits for), beside the same meter over an empty step. A last
// step fills the log to its bound, types into the pane and logs a line: the pane puts the whole
// log back.
//
//   logflood_bench [seconds] [rate ...]     (default 10 s a step; 500 and 2000 replies a second)
//
// Each rate runs with the log as the flood finds it and again with the lasting lines' quarter
// full (lines naming units kept out), where every cut of the log's front moves lasting lines.
// A rate written UNITSxRATE ("4x50") is that many registered units each sending at the rate,
// each within its share of the budget: the lines the pane is given a second are then the
// budget's whole (200), the case where the pane's own work shows. It runs with the lasting
// lines as they are, with the Status pane slid out and then slid back in.
// Run it on a screen (bench/logflood.sh: Xvfb, a fresh network namespace). No public tool does
// this job: the reference is the program before the change, run beside it.
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "network/ipcommandengine.h"
#include "app/qxtool.h"
#include "app/log/statusview.h"
#include "benchwindow.h"
#include "common/testwindow.h"
#include "network/iptvfakes.h"
#include "platform/message.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace benchwindow;

double ThreadCpuSeconds() { return ThreadCpuMs() / 1e3; }

// Times every 6303 the window handles: the longest, on the wall clock.
class BenchApp : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() != qxms::QxmsMessageEvent::EventType() ||
        static_cast<qxms::QxmsMessageEvent*>(event)->message != qxms::WM_IPTV_REPLY)
      return QApplication::notify(receiver, event);
    QElapsedTimer clock;
    clock.start();
    const bool handled = QApplication::notify(receiver, event);
    longestWriteNs = std::max(longestWriteNs, clock.nsecsElapsed());
    return handled;
  }
  qint64 longestWriteNs = 0;
};

// One step: `run` for `ms` with the meter and the thread's CPU clock on.
struct Step {
  double seconds = 0, cpuPerSecond = 0, longestTurnMs = 0, longestWriteMs = 0;
};

Step Measure(BenchApp& app, int ms, const std::function<void()>& begin = {}) {
  TurnMeter meter;
  QElapsedTimer wall;
  app.longestWriteNs = 0;
  meter.Start();
  wall.start();
  const double cpu0 = ThreadCpuSeconds();
  if (begin)
    QTimer::singleShot(0, begin);
  RunLoopMs(ms);
  Step s;
  s.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  s.cpuPerSecond = (ThreadCpuSeconds() - cpu0) / s.seconds;
  s.longestTurnMs = meter.StopMs();
  s.longestWriteMs = static_cast<double>(app.longestWriteNs) / 1e6;
  return s;
}

// Replies of the unit at `rate` a second into the command socket's ring, stored by a worker that
// posts 6303 when the window has taken the last one, as the socket's worker does.
// With several units they take turns, each at `rate`.
class Flood {
public:
  Flood(CTestWindow& frame, std::vector<uint32_t> units, int rate)
      : m_poster(&frame.Window()), m_ring(frame.DeviceLinks().CommandSockets().Ring()) {
    m_thread = std::thread([this, units, rate] {
      const auto start = std::chrono::steady_clock::now();
      const int64_t all = rate * static_cast<int64_t>(units.size());
      while (!m_stop.load()) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const int due = static_cast<int>(us.count() * all / 1000000);
        for (; m_sent < due; ++m_sent) {
          const uint32_t unit = units[static_cast<size_t>(m_sent) % units.size()];
          const int value = m_sent / static_cast<int>(units.size());
          const std::vector<uint8_t> p = ReplyPacket(unit, 20, {0, uint8_t(value >> 8), uint8_t(value)});
          if (m_ring.Store(p.data(), p.size(), unit, 9001)) {
            ++m_stored;
            if (m_ring.ShouldPost())
              m_poster.PostMessage(qxms::WM_IPTV_REPLY, p.size(), 0);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Flood() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }
  int Stored() const { return m_stored; }

private:
  qxms::QtMessagePoster m_poster;
  CSlotRing& m_ring;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  int m_sent = 0, m_stored = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<int> rates;
  std::vector<std::pair<int, int>> spread;  // units, each one's rate
  for (int i = 2; i < argc; ++i) {
    const QString arg = QString::fromLatin1(argv[i]);
    if (arg.contains(QLatin1Char('x')))
      spread.emplace_back(std::max(1, arg.section(QLatin1Char('x'), 0, 0).toInt()),
                          std::max(1, arg.section(QLatin1Char('x'), 1, 1).toInt()));
    else
      rates.push_back(std::max(1, arg.toInt()));
  }
  if (rates.empty() && spread.empty())
    rates = {500, 2000};

  QTemporaryDir home;
  if (!home.isValid())
    return 1;
  const QString at = home.path() + "/";
  qputenv("QXMS_HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(at + ".config"));
  BenchApp app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName("QXMS");
  if (!CopyTree(QStringLiteral(QXMS_FIXTURES "/../res/"), at + "res/"))
    return 1;
  CQXToolApp theApp;
  if (!theApp.InitInstance({QString::fromLocal8Bit(argv[0])}))
    return 1;
  CTestWindow frame(theApp);
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
  RunLoopMs(2000);  // the window settles
  CStatusLog& log = frame.Log().m_StatusLog;
  CStatusView* pane = frame.Panes().m_pStatusView;
  if (!pane)
    return 1;
  const uint32_t unit = Address(127, 0, 66, 2);
  CIPCommandEngine& engine = frame.IPEngine();
  // The flooding unit first; then the units that share a spread flood.
  constexpr int kSpreadUnits = 16;
  for (int i = 0; i <= kSpreadUnits; ++i)
    engine.Receivers[static_cast<size_t>(i)].IPAddress = QStringLiteral("127.0.66.%1").arg(2 + i);
  engine.ReceiverCount = kSpreadUnits + 1;
  const QString start = log.Text().left(200);
  frame.AddStatusLineTimed(QStringLiteral("Before the flood.\r\n"));

  std::printf("%-26s %10s %8s %8s %12s %12s\n", "step", "lines/s", "let-go", "CPU-s/s", "longest-turn",
              "longest-write");
  auto print = [](const QString& name, const Step& s, double lines, qint64 letGo, const QString& more) {
    std::printf("%-26s %10.0f %8lld %8.3f %9.1f ms %9.1f ms  %s\n", name.toLatin1().constData(), lines,
                static_cast<long long>(letGo), s.cpuPerSecond, s.longestTurnMs, s.longestWriteMs,
                more.toLatin1().constData());
    std::fflush(stdout);
  };

  print(QStringLiteral("empty"), Measure(app, 2000), 0, 0, {});

  // Units that each send within their share: the budget's whole second goes to the pane.
  for (const auto& [spreadUnits, spreadRate] : spread) {
    const int units = spreadUnits, rate = spreadRate;  // a lambda takes no structured binding
    std::vector<uint32_t> addresses;
    for (int i = 0; i < std::min(units, kSpreadUnits); ++i)
      addresses.push_back(Address(127, 0, 66, static_cast<uint8_t>(3 + i)));
    for (const bool shown : {true, false}) {
      // The pane is auto-hidden: showing slides it out, hiding slides it back in (ShowPane's
      // flag is the focus, not the showing).
      if (shown)
        frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, false);
      else
        frame.m_Panes.SlideIn();
      RunLoopMs(1000);
      const bool visible = pane->LogEdit()->isVisible();
      const QString lineOf = QStringLiteral(") Group ID:");
      const qint64 linesBefore = log.Text().count(lineOf);
      const qint64 letGoBefore = log.DroppedLines();
      std::unique_ptr<Flood> flood;
      const Step s = Measure(app, seconds * 1000, [&] { flood = std::make_unique<Flood>(frame, addresses, rate); });
      flood->Stop();
      const qint64 letGo = log.DroppedLines() - letGoBefore;
      const double lines = static_cast<double>(log.Text().count(lineOf) - linesBefore + letGo) / s.seconds;
      print(QStringLiteral("%1x%2/s,pane-%3").arg(addresses.size()).arg(rate).arg(QLatin1String(shown ? "shown" : "hidden")),
            s, lines, letGo,
            QStringLiteral("(%1 replies; window CPU %2 s in %3 s; edit %4)")
                .arg(flood->Stored())
                .arg(s.cpuPerSecond * s.seconds, 0, 'f', 2)
                .arg(s.seconds, 0, 'f', 1)
                .arg(QLatin1String(visible ? "visible" : "not visible")));
      RunLoopMs(1500);
    }
    frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
    RunLoopMs(1000);
  }

  for (const bool lasting : {false, true}) {
    if (rates.empty())
      break;
    if (lasting) {
      for (int i = 0; i < 5000; ++i)
        frame.Log().AddLastingStatusLine(frame.Log().FormatTimeStamp() +
                                   QStringLiteral("Not registered: receiver \"R%1\" at 127.0.66.3: the table is full.\r\n").arg(i));
      RunLoopUntil([&] { return !pane->ShowWaits(); }, 30000, 5);
    }
    for (const int rate : rates) {
      const QString unitLine = QStringLiteral("R << (127.0.66.2) Group ID:");
      const qint64 linesBefore = log.Text().count(unitLine);
      const qint64 letGoBefore = log.DroppedLines();
      std::unique_ptr<Flood> flood;
      const Step s = Measure(app, seconds * 1000, [&] { flood = std::make_unique<Flood>(frame, std::vector<uint32_t>{unit}, rate); });
      flood->Stop();
      const qint64 letGo = log.DroppedLines() - letGoBefore;
      const double lines = static_cast<double>(log.Text().count(unitLine) - linesBefore + letGo) / s.seconds;
      print(QStringLiteral("%1/s,lasting-%2").arg(rate).arg(QLatin1String(lasting ? "full" : "none")), s, lines, letGo,
            QStringLiteral("(%1 replies; first lines %2, the line before the flood %3)")
                .arg(flood->Stored())
                .arg(QLatin1String(log.Text().startsWith(start) ? "kept" : "let go"))
                .arg(QLatin1String(log.Text().contains(QStringLiteral("Before the flood.")) ? "kept" : "let go")));
      RunLoopMs(1500);  // the count lines said, the pane caught up
    }
  }

  // The log at its bound, shown; the user types into the pane, and the next line puts it back.
  for (int i = 0; log.Text().size() < CStatusLog::kHoldLimit * 15 / 16; ++i)
    frame.AddStatusLineTimed(QStringLiteral("T >> (127.0.66.2) Get Device Name %1\r\n").arg(i));
  RunLoopUntil([&] { return !pane->ShowWaits(); }, 60000, 5);
  RunLoopMs(500);
  QTextCursor end = pane->LogEdit()->textCursor();
  end.movePosition(QTextCursor::End);
  pane->LogEdit()->setTextCursor(end);
  pane->LogEdit()->insertPlainText(QStringLiteral("typed"));
  RunLoopMs(500);
  const qsizetype size = log.Text().size();
  const Step s = Measure(app, 3000, [&] {
    frame.AddStatusLineTimed(QStringLiteral("The line after typing.\r\n"));
  });
  const bool whole = !pane->ShowWaits() && pane->LogEdit()->toPlainText().endsWith(QStringLiteral("The line after typing.\n"));
  print(QStringLiteral("put-back-after-typing"), s, 0, 0,
        QStringLiteral("(a log of %1 characters; shown whole: %2)").arg(size).arg(QLatin1String(whole ? "yes" : "no")));
  std::_Exit(0);
}
