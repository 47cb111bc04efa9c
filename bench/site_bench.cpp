// A whole site against the whole main window: sim_iptv playing 128 to 2048 units (half
// transmitters, half receivers, each unique), a New Network Scan with the window's real timers
// and scan dialog, the panes closed (the first layout) and shown (IP System, IP Receivers, IP
// Transmitters, Status). Each scan runs in a process of its own (peak memory is per process),
// the sizes and pane modes taking turns, and an empty scan (no unit) gives the scan's own cost.
// Prints per size and mode min/median/max of: units registered, clash lines (every unit is
// unique, so each one is false), replies the full receive ring dropped, UI thread CPU from the
// command to two seconds after the scan, that CPU above the empty scan's, the worst lateness of
// a 10 ms UI timer during and after the scan, RefreshAllSwitchers with the site's configuration
// chosen, and peak RSS; then each cost's growth exponent from 128 to 2048 units.
//   site_bench [runs] [largest]       (inside a fresh network namespace: bench/site.sh)
//   site_bench one <units> shown|closed
#include "benchstats.h"
#include "common/sitescan.h"

#include <QApplication>
#include <QProcess>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kFields = 8;
const char* const kNames[kFields] = {"registered", "clash lines", "ring drops", "UI CPU ms", "UI CPU above empty ms",
                                     "worst lateness ms", "RefreshAllSwitchers ms", "peak RSS MB"};

int RunOne(int units, bool shown) {
  TempHome home;
  // The window listens beside the units (each binds its own address on the same ports).
  qputenv("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  qputenv("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  if (!sitescan::WriteSiteConfiguration(home.Path(), std::max(units, 2)))
    return 1;
  QProcess sim;
  if (units > 0 && !sitescan::StartSite(sim, QCoreApplication::applicationDirPath() + "/../tests/sim/sim_iptv", units)) {
    std::fprintf(stderr, "sim_iptv did not start\n");
    return 1;
  }
  const SiteFigures f = sitescan::ScanSite(units, shown);
  if (units > 0) {
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000))
      sim.kill();
  }
  std::printf("FIG %d %d %ld %.3f %.3f %.3f %.3f\n", f.registered, f.clashLines, f.ringDrops, f.uiCpuMs,
              f.worstLateMs, f.refreshAllMs, f.peakRssMb);
  return 0;
}

// One scan in a child process: the figures in the order of kNames (the above-empty one left 0).
bool Child(int units, bool shown, std::vector<double>& out) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {"one", QString::number(units), shown ? "shown" : "closed"});
  if (!child.waitForFinished(300000))
    return false;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> p = line.split(' ');
    if (p.size() == 8 && p[0] == "FIG") {
      out = {p[1].toDouble(), p[2].toDouble(), p[3].toDouble(), p[4].toDouble(), 0,
             p[5].toDouble(), p[6].toDouble(), p[7].toDouble()};
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc >= 4 && QByteArray(argv[1]) == "one")
    return RunOne(std::atoi(argv[2]), QByteArray(argv[3]) == "shown");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int largest = argc > 2 ? std::atoi(argv[2]) : 2048;
  std::vector<int> sizes;
  for (int n = 128; n <= largest; n *= 2)
    sizes.push_back(n);

  // figures[shown][units][field] over the runs
  std::map<int, std::map<int, std::vector<std::vector<double>>>> figures;
  for (int run = 0; run < runs; ++run) {
    std::vector<int> order = sizes;
    order.insert(order.begin(), 0);
    if (run % 2)
      std::reverse(order.begin(), order.end());
    for (int units : order)
      for (int m = 0; m < 2; ++m) {
        const bool shown = (m + run) % 2 == 1;
        std::vector<double> f;
        if (!Child(units, shown, f)) {
          std::fprintf(stderr, "a scan of %d units failed\n", units);
          return 1;
        }
        std::fprintf(stderr, "run %d: %d units, panes %s: %d registered, %.0f ms UI CPU, late %.0f ms\n", run + 1,
                     units, shown ? "shown" : "closed", static_cast<int>(f[0]), f[3], f[5]);
        figures[shown][units].resize(kFields);
        for (int i = 0; i < kFields; ++i)
          figures[shown][units][i].push_back(f[i]);
      }
  }

  for (int shown = 0; shown < 2; ++shown) {
    auto& bySize = figures[shown];
    const Summary empty = Summarise(bySize[0][3]);
    for (int units : sizes)
      for (double& cpu : bySize[units][4] = bySize[units][3])
        cpu -= empty.median;
    std::printf("\npanes %s (%d runs; empty scan: UI CPU %.0f / %.0f / %.0f ms, lateness %.1f ms median)\n",
                shown ? "shown" : "closed", runs, empty.min, empty.median, empty.max,
                Summarise(bySize[0][5]).median);
    std::printf("%-24s", "units");
    for (int units : sizes)
      std::printf("%26d", units);
    std::printf("%10s\n", "exponent");
    for (int i = 0; i < kFields; ++i) {
      std::printf("%-24s", kNames[i]);
      std::vector<double> x, y;
      for (int units : sizes) {
        const Summary s = Summarise(bySize[units][i]);
        std::printf("%26s", qPrintable(QString::asprintf("%.1f / %.1f / %.1f", s.min, s.median, s.max)));
        x.push_back(units);
        y.push_back(std::max(s.median, 1e-3));
      }
      // Counts and memory have no cost to fit.
      if (i >= 3 && i <= 6)
        std::printf("%10.2f", GrowthExponent(x, y));
      std::printf("\n");
    }
  }
  return 0;
}
