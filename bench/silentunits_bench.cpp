// The window beside three video-over-IP units that are off (every connect to them is dropped):
// the longest gap of a 100 ms UI timer and the longest scheduler tick on the UI thread while
// the engine sends them requests, ours (connects on the command sockets' worker) against the
// same engine with the connects on the UI thread, as they were. Each run is 5 s: the first
// request's two 1 s connects, and the second's.
#include "network/silentunits.h"
#include "benchstats.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> oursGap, oursTick, refGap, refTick;
  for (int round = 0; round < runs; ++round) {
    auto run = [](bool blocking, std::vector<double>& gaps, std::vector<double>& ticks) {
      SilentSite site(blocking);
      if (!site.Ready()) {
        std::fprintf(stderr, "the silent units could not be made (run in a network namespace)\n");
        std::exit(1);
      }
      const WindowTiming t = RunWindow(site.engine, site.host.log, std::chrono::milliseconds(5000));
      gaps.push_back(t.longestGapMs);
      ticks.push_back(t.longestTickMs);
    };
    TakeTurns(round, [&] { run(false, oursGap, oursTick); }, [&] { run(true, refGap, refTick); });
  }
  auto print = [](const char* what, const std::vector<double>& v) {
    const Summary s = Summarise(v);
    std::printf("%-44s min %8.1f  median %8.1f  max %8.1f ms\n", what, s.min, s.median, s.max);
  };
  print("ours: longest gap of the 100 ms timer", oursGap);
  print("ours: longest scheduler tick", oursTick);
  print("connects on the UI thread: longest gap", refGap);
  print("connects on the UI thread: longest tick", refTick);
  std::vector<double> ratio;
  for (size_t i = 0; i < oursGap.size(); ++i)
    ratio.push_back(refGap[i] / oursGap[i]);
  const Summary r = Summarise(ratio);
  std::printf("ratio of longest gaps (reference / ours, above 1 = ours better): min %.1f  median %.1f  max %.1f\n",
              r.min, r.median, r.max);
  return 0;
}
