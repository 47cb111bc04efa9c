// The status log under a flood of unasked value replies from one registered unit, with the
// Status pane shown: replies go into the command socket's ring at a fixed rate (as the socket's
// worker stores them) and the window's loop drains them as its 6303 does, each pass taking what
// came. Prints the lines written a second, the lines the log let go, the window thread's CPU
// (seconds of CPU a second), the longest drain (the writes of one pass, with what the pane does
// in them) and the longest pass of the loop, on the thread's own CPU clock.
//
//   logflood_bench [seconds] [rate ...]     (default 20 s; 500 and 2000 replies a second)
//
// Each rate runs with the log as the flood finds it and again with the lasting lines' quarter
// full (lines naming units kept out), where every cut of the log's front moves lasting lines.
// No public tool does this job: the reference is the program before the change, run beside it.
#include "app/mainfrm.h"
#include "common/loopbacknetwork.h"
#include "network/iptvfakes.h"
#include "platform/folders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Result {
  double linesPerSecond = 0;
  qint64 letGo = 0;
  double cpuPerSecond = 0;
  double longestDrainMs = 0;
  double longestPassMs = 0;
  int delivered = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QXMS_TEST_NET", "1");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::vector<int> rates;
  for (int i = 2; i < argc; ++i)
    rates.push_back(std::max(1, std::atoi(argv[i])));
  if (rates.empty())
    rates = {500, 2000};

  QTemporaryDir home;
  qputenv("QXMS_HOME", home.path().toLocal8Bit());
  qxms::ResetFolders();

  std::printf("%-8s %-8s %12s %10s %12s %14s %14s\n", "rate", "lasting", "lines/s", "let go", "CPU s/s",
              "longest drain", "longest pass");
  for (const int rate : rates) {
    for (const bool lasting : {false, true}) {
      CMainFrame frame(std::make_unique<LoopbackNetwork>());
      if (!frame.Create())
        return 1;
      frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_STATUS, true);
      frame.resize(1280, 800);
      frame.show();
      const uint32_t unit = Address(127, 0, 66, 2);
      CIPCommandEngine& engine = frame.IPEngine();
      engine.Receivers[0].IPAddress = "127.0.66.2";
      engine.ReceiverCount = 1;
      const QString start = frame.m_StatusLog.Text();
      frame.AddStatusLineTimed(QStringLiteral("Before the flood.\r\n"));
      if (lasting) {
        for (int i = 0; i < 5000; ++i)
          frame.AddLastingStatusLine(frame.FormatTimeStamp() +
                                     QStringLiteral("Not registered: receiver \"R%1\" at 127.0.66.3: the table is full.\r\n").arg(i));
      }
      // The window settles first.
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 50);

      Result r;
      const qint64 linesBefore = frame.m_StatusLog.Text().count(QStringLiteral("R << (127.0.66.2) Group ID:"));
      const qint64 letGoBefore = frame.m_StatusLog.DroppedLines();
      QElapsedTimer wall;
      wall.start();
      const double cpuStart = ThreadCpuSeconds();
      double lastPass = cpuStart;
      CSlotRing& ring = frame.CommandSockets().Ring();
      QTimer pass;
      pass.setInterval(0);
      QObject::connect(&pass, &QTimer::timeout, [&] {
        const double now = ThreadCpuSeconds();
        r.longestPassMs = std::max(r.longestPassMs, (now - lastPass) * 1e3);
        const int due = static_cast<int>(wall.nsecsElapsed() / 1000 * rate / 1000000);
        if (due > r.delivered) {
          for (; r.delivered < due; ++r.delivered) {
            const std::vector<uint8_t> p = ReplyPacket(unit, 20, {0, uint8_t(r.delivered >> 8), uint8_t(r.delivered)});
            ring.Store(p.data(), p.size(), unit, 9001);
          }
          const double drainStart = ThreadCpuSeconds();
          engine.OnIPCommandData();
          r.longestDrainMs = std::max(r.longestDrainMs, (ThreadCpuSeconds() - drainStart) * 1e3);
        }
        lastPass = ThreadCpuSeconds();
        if (wall.elapsed() >= seconds * 1000)
          app.quit();
      });
      pass.start();
      app.exec();
      pass.stop();
      const double cpu = ThreadCpuSeconds() - cpuStart;
      const double elapsed = wall.nsecsElapsed() / 1e9;
      const QString& log = frame.m_StatusLog.Text();
      r.linesPerSecond = static_cast<double>(log.count(QStringLiteral("R << (127.0.66.2) Group ID:")) - linesBefore +
                                             (frame.m_StatusLog.DroppedLines() - letGoBefore)) /
                         elapsed;
      r.letGo = frame.m_StatusLog.DroppedLines() - letGoBefore;
      r.cpuPerSecond = cpu / elapsed;
      std::printf("%-8d %-8s %12.0f %10lld %12.2f %11.1f ms %11.1f ms   (%d replies; first lines %s, the line "
                  "before the flood %s)\n",
                  rate, lasting ? "full" : "none", r.linesPerSecond, static_cast<long long>(r.letGo), r.cpuPerSecond,
                  r.longestDrainMs, r.longestPassMs, r.delivered, log.startsWith(start) ? "kept" : "let go",
                  log.contains(QStringLiteral("Before the flood.")) ? "kept" : "let go");
      std::fflush(stdout);
    }
  }
  return 0;
}
