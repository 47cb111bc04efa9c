// The subnet probe of 127.0.0.1-254 on TCP port 23 with a few simulated NV540 units, at the
// probe's own timings, paced by a 30 ms timer on the UI thread as the scan paces it; beside
// nmap probing the same addresses and port. Prints both times, the ratio ours/reference
// (speed; above 1 = we are faster) as min/median/max over alternating runs, and the worst
// lateness of a 10 ms timer on the UI thread while ours ran, beside the longest single step (the
// probe's own time on the UI thread; the rest of a lateness is the machine's scheduling).
//   netscan_bench [runs]   (inside a fresh network namespace: bench/netscan.sh)
#include "benchstats.h"
#include "controller/simnv540.h"
#include "network/deviceprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct OurRun {
  double seconds = 0;
  double worstLatenessMs = 0;
  double worstStepMs = 0;
  int alive = 0;
};

OurRun RunOurs() {
  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  for (int e = 1; e <= 254; ++e)
    table.entries[e].address = QStringLiteral("127.0.0.%1").arg(e);
  CDeviceProbe probe(table);
  probe.Reset();
  QEventLoop loop;
  QTimer step, watch;
  step.setTimerType(Qt::PreciseTimer);
  watch.setTimerType(Qt::PreciseTimer);
  QElapsedTimer clock, sinceWatch;
  OurRun run;
  QObject::connect(&step, &QTimer::timeout, [&] {
    QElapsedTimer inStep;
    inStep.start();
    const int progress = probe.Step();
    run.worstStepMs = std::max(run.worstStepMs, inStep.nsecsElapsed() / 1e6);
    if (progress == 0)
      loop.quit();
  });
  QObject::connect(&watch, &QTimer::timeout, [&] {
    run.worstLatenessMs = std::max(run.worstLatenessMs, sinceWatch.nsecsElapsed() / 1e6 - 10.0);
    sinceWatch.restart();
  });
  clock.start();
  sinceWatch.start();
  step.start(30);
  watch.start(10);
  loop.exec();
  run.seconds = clock.nsecsElapsed() / 1e9;
  for (int e = 1; e <= 254; ++e)
    run.alive += table.entries[e].alive;
  return run;
}

double RunNmap(int& open) {
  QProcess nmap;
  QElapsedTimer clock;
  clock.start();
  nmap.start(QStringLiteral("nmap"), {"-n", "-Pn", "-p23", "127.0.0.1-254", "-oG", "-"});
  nmap.waitForFinished(120000);
  const double seconds = clock.nsecsElapsed() / 1e9;
  open = static_cast<int>(QString::fromLocal8Bit(nmap.readAllStandardOutput()).count(QStringLiteral("23/open")));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 5);
  std::vector<std::unique_ptr<SimNV540Server>> units;
  for (int k = 2; k <= 4; ++k) {
    SimNV540Options o;
    o.decoder = k == 3;
    auto unit = std::make_unique<SimNV540Server>();
    if (!unit->Start((127u << 24) | k, 23, o, "")) {
      std::fprintf(stderr, "cannot start the unit at 127.0.0.%d:23 (run inside bench/netscan.sh)\n", k);
      return 1;
    }
    units.push_back(std::move(unit));
  }
  std::vector<double> ratios;
  double worst = 0, worstStep = 0;
  for (int r = 0; r < runs; ++r) {
    int open = 0;
    double reference = 0;
    OurRun ours;
    TakeTurns(r, [&] { ours = RunOurs(); }, [&] { reference = RunNmap(open); });
    worst = std::max(worst, ours.worstLatenessMs);
    worstStep = std::max(worstStep, ours.worstStepMs);
    ratios.push_back(reference / ours.seconds);
    std::printf("run %d: ours %.3f s (%d alive), nmap %.3f s (%d open), ratio %.4f, UI lateness %.1f ms, "
                "longest step %.2f ms\n",
                r + 1, ours.seconds, ours.alive, reference, open, ratios.back(), ours.worstLatenessMs,
                ours.worstStepMs);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("netscan ours/reference (speed, above 1 = ours faster): min %.4f median %.4f max %.4f; "
              "worst UI-thread lateness of a 10 ms timer: %.1f ms; longest step %.2f ms\n",
              ratios.front(), ratios[ratios.size() / 2], ratios.back(), worst, worstStep);
  return 0;
}
