// A whole site against the whole main window with its panels: sim_iptv playing 128 to 2048
// units (half transmitters, half receivers, each unique), the program's whole res/ folder
// installed in the home as the installer puts it (panel templates, their pictures, the layout,
// the settings: every file a user's install reads), the window shown, a New Network Scan with
// the window's real timers and scan dialog (its end puts the scan's switcher of N/2 x N/2
// ports on the canvas), the units' identities in, four routes moved by the receivers' group
// replies on the scan's switcher's panel, the site's configuration of N/2 x N/2 chosen (its
// panel on the canvas, every unit bound), every switcher refreshed and four routes moved again,
// a list of the configuration's panel dragged from its start to its end, the zoom one step
// smaller and back, and show-or-choose cycles (the scan's switcher shown, the configuration
// chosen again); the panes closed (the first layout) and shown (IP System, IP Receivers, IP
// Transmitters, Status). Each scan runs in a process of its own (peak memory is per process),
// the sizes and pane modes taking turns, and an empty scan (no unit) gives the scan's own cost.
// Prints per size and mode min/median/max of: units registered, clash lines (every unit is
// unique, so each one is false), replies the full receive ring dropped, configuration entries
// bound, the UI thread's CPU from the command to two seconds after the scan (and that above the
// empty scan), per step (each on its own clock) the worst lateness of a 10 ms UI timer and the
// longest turn of the window's loop (the longest gap of a 1 ms precise timer: what a key or a
// click waits for), beside the same meter's figure over an empty step (the window idle for 5 s
// before the scan: the host's own pauses) and the unchanged window repainted whole after as long
// idle and at once again (the host's price for memory that rested), the UI thread's CPU of the end-of-scan step and of choosing the
// configuration (each until its panel is whole: fitted and painted), of one group reply that
// moves a route (on either panel), of RefreshAllSwitchers, of the list's scroll, the zoom
// change and one show-or-choose cycle (median), resident memory after the first and the last
// cycle, and peak RSS; then each cost's growth exponent over the sizes.
//   site_bench [runs] [largest | size,size,...] [shown|closed|both] [cycles, default 100]
//                                     (inside a fresh network namespace: bench/site.sh)
//   site_bench one <units> shown|closed [cycles]
//   site_bench firstread <units>      the time from the scan's end until the first read of a
//                                     chosen unit leaves
#include "benchstats.h"
#include "common/sitescan.h"
#include "platform/heaptuning.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Field {
  const char* name;
  bool cost;  // a cost whose growth exponent is fitted
};
const Field kFields[] = {
    {"registered", false},
    {"clash lines", false},
    {"ring drops", false},
    {"panels shown (of 2)", false},
    {"entries bound", false},
    {"UI CPU ms", true},
    {"UI CPU above empty ms", true},
    {"late: scan ms", false},
    {"turn: scan ms", false},
    {"end of scan CPU ms", true},
    {"late: after scan ms", false},
    {"turn: after scan ms", false},
    {"scan route move CPU ms", true},
    {"late: scan routes ms", false},
    {"turn: scan routes ms", false},
    {"scan routes moved", false},
    {"choose CPU ms", true},
    {"late: choose ms", false},
    {"turn: choose ms", false},
    {"RefreshAllSwitchers CPU ms", true},
    {"turn: RefreshAll ms", false},
    {"route move CPU ms", true},
    {"late: route moves ms", false},
    {"turn: route moves ms", false},
    {"routes moved", false},
    {"scroll CPU ms", true},
    {"late: scroll ms", false},
    {"turn: scroll ms", false},
    {"scroll moves", false},
    {"scrolled px", false},
    {"zoom CPU ms", true},
    {"late: zoom ms", false},
    {"turn: zoom ms", false},
    {"cycles", false},
    {"cycle CPU ms", true},
    {"late: cycles ms", false},
    {"turn: cycles ms", false},
    {"RSS after 1st cycle MB", false},
    {"RSS after last cycle MB", false},
    {"peak RSS MB", false},
    {"turn: window shown ms", false},
    {"turn: empty step ms", false},
    {"turn: rested repaint ms", false},
    {"turn: warm repaint ms", false},
    {"show CPU ms", true},
};
constexpr int kFieldCount = static_cast<int>(std::size(kFields));
constexpr int kCpu = 5, kAboveEmpty = 6, kLateScan = 7, kTurnScan = 8, kTurnAfter = 11, kTurnScanRoutes = 14,
              kTurnChoose = 18, kTurnRefresh = 20, kTurnRoutes = 23, kTurnScroll = 27,
              kTurnZoom = 32, kTurnCycles = 36, kRssFirst = 37, kRssLast = 38, kTurnEmpty = 41, kTurnRested = 42, kTurnWarm = 43;

std::vector<double> Values(const SiteFigures& f) {
  return {static_cast<double>(f.registered),
          static_cast<double>(f.clashLines),
          static_cast<double>(f.ringDrops),
          (f.scanPanel ? 1.0 : 0.0) + (f.sitePanel ? 1.0 : 0.0),
          static_cast<double>(f.bound),
          f.uiCpuMs,
          0,
          f.scanLateMs,
          f.scanTurnMs,
          f.endOfScanMs,
          f.afterLateMs,
          f.afterTurnMs,
          f.scanRouteMs,
          f.scanRouteLateMs,
          f.scanRouteTurnMs,
          static_cast<double>(f.scanRoutesMoved),
          f.chooseMs,
          f.chooseLateMs,
          f.chooseTurnMs,
          f.refreshAllMs,
          f.refreshTurnMs,
          f.routeMs,
          f.routeLateMs,
          f.routeTurnMs,
          static_cast<double>(f.routesMoved),
          f.scrollCpuMs,
          f.scrollLateMs,
          f.scrollTurnMs,
          static_cast<double>(f.scrollMoves),
          static_cast<double>(f.scrolledPx),
          f.zoomCpuMs,
          f.zoomLateMs,
          f.zoomTurnMs,
          static_cast<double>(f.cycles),
          f.cycleCpuMs,
          f.cycleLateMs,
          f.cycleTurnMs,
          f.rssFirstCycleMb,
          f.rssLastCycleMb,
          f.peakRssMb,
          f.shownTurnMs,
          f.emptyTurnMs,
          f.restedPaintTurnMs,
          f.warmPaintTurnMs,
          f.cycleShowCpuMs};
}

// Every event of the window's thread passes the stretch meter, which names the events of long
// stretches when asked (QXMS_STRETCH_LOG); the figures are turns of the loop.
class SiteApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    return meter.Dispatch(receiver, event, [&] { return QApplication::notify(receiver, event); });
  }
  sitescan::StretchMeter meter;
  sitescan::TurnMeter turns;
};
SiteApplication* g_pApp = nullptr;
int g_nCycles = 100;

int RunOne(int units, bool shown) {
  TempHome home;
  if (!InstallResources(home) || !QFile::exists(home.Path() + "res/IP_Switcher.qcp")) {
    std::fprintf(stderr, "res/ could not be installed\n");
    return 1;
  }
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
  sitescan::SiteSteps steps;
  steps.meter = &g_pApp->meter;
  steps.turns = &g_pApp->turns;
  steps.scroll = steps.zoom = true;
  steps.cycles = g_nCycles;
  const SiteFigures f = sitescan::ScanSite(units, shown, 2000, true, steps);
  if (units > 0) {
    sim.closeWriteChannel();
    if (!sim.waitForFinished(5000))
      sim.kill();
  }
  std::printf("FIG");
  for (double v : Values(f))
    std::printf(" %.3f", v);
  std::printf("\n");
  return 0;
}

// One scan in a child process: the figures in the order of kFields (the above-empty one left 0).
bool Child(int units, bool shown, std::vector<double>& out) {
  return RunFigureChild({"one", QString::number(units), shown ? "shown" : "closed", QString::number(g_nCycles)},
                        kFieldCount, 1800000, out);
}

}  // namespace

// The scan of `units`, then the unit whose identity reads were queued last chosen as the user
// does: how long after the scan's end the first request of the choice (its name read) left.
int RunFirstRead(int units) {
  TempHome home;
  if (!InstallResources(home))
    return 1;
  qputenv("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  qputenv("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  if (!sitescan::WriteSiteConfiguration(home.Path(), std::max(units, 2)))
    return 1;
  QProcess sim;
  if (!sitescan::StartSite(sim, QCoreApplication::applicationDirPath() + "/../tests/sim/sim_iptv", units))
    return 1;
  sitescan::SiteSteps steps;
  steps.firstRead = true;
  const SiteFigures f = sitescan::ScanSite(units, false, 2000, true, steps);
  sim.closeWriteChannel();
  if (!sim.waitForFinished(5000))
    sim.kill();
  std::printf("%d units, %d registered: the unit chosen %.1f s after the scan's end, its name read left %.1f s "
              "after the scan's end\n",
              units, f.registered, f.chosenAtS, f.firstReadS);
  return 0;
}

int main(int argc, char** argv) {
  qxms::KeepFreedHeap();  // as the program's start-up does
  SiteApplication app(argc, argv);
  g_pApp = &app;
  if (argc >= 3 && QByteArray(argv[1]) == "firstread")
    return RunFirstRead(std::atoi(argv[2]));
  if (argc >= 4 && QByteArray(argv[1]) == "one") {
    if (argc >= 5)
      g_nCycles = std::max(0, std::atoi(argv[4]));
    return RunOne(std::atoi(argv[2]), QByteArray(argv[3]) == "shown");
  }
  if (argc > 4)
    g_nCycles = std::max(0, std::atoi(argv[4]));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<int> sizes;
  const QByteArray sizeArg = argc > 2 ? QByteArray(argv[2]) : QByteArray("2048");
  if (sizeArg.contains(','))
    for (const QByteArray& n : sizeArg.split(','))
      sizes.push_back(n.toInt());
  else
    for (int n = 128; n <= sizeArg.toInt(); n *= 2)
      sizes.push_back(n);
  const QByteArray panes = argc > 3 ? QByteArray(argv[3]) : QByteArray("both");
  std::vector<bool> modes;
  for (bool shown : {false, true})
    if (panes == "both" || panes == (shown ? "shown" : "closed"))
      modes.push_back(shown);

  // figures[shown][units][field] over the runs
  std::map<int, std::map<int, std::vector<std::vector<double>>>> figures;
  for (int run = 0; run < runs; ++run) {
    std::vector<int> order = sizes;
    order.insert(order.begin(), 0);
    if (run % 2)
      std::reverse(order.begin(), order.end());
    for (int units : order)
      for (size_t m = 0; m < modes.size(); ++m) {
        const bool shown = modes[(m + static_cast<size_t>(run)) % modes.size()];
        std::vector<double> f;
        if (!Child(units, shown, f)) {
          std::fprintf(stderr, "a scan of %d units failed\n", units);
          return 1;
        }
        std::fprintf(stderr,
                     "run %d: %d units, panes %s: %d registered, %.0f ms UI CPU, longest turn scan %.1f / after %.1f / "
                     "scan routes %.1f / choose %.1f / RefreshAll %.1f / routes %.1f / scroll %.1f / zoom %.1f / "
                     "cycles %.1f ms beside the empty step's %.1f ms and the unchanged window's repaint rested / warm %.1f / "
                     "%.1f ms, RSS after the first / last cycle %.1f / %.1f MB\n",
                     run + 1, units, shown ? "shown" : "closed", static_cast<int>(f[0]), f[kCpu], f[kTurnScan],
                     f[kTurnAfter], f[kTurnScanRoutes], f[kTurnChoose], f[kTurnRefresh], f[kTurnRoutes],
                     f[kTurnScroll], f[kTurnZoom], f[kTurnCycles], f[kTurnEmpty], f[kTurnRested], f[kTurnWarm],
                     f[kRssFirst], f[kRssLast]);
        figures[shown][units].resize(kFieldCount);
        for (int i = 0; i < kFieldCount; ++i)
          figures[shown][units][i].push_back(f[i]);
      }
  }

  for (bool shown : modes) {
    auto& bySize = figures[shown];
    const Summary empty = Summarise(bySize[0][kCpu]);
    for (int units : sizes)
      for (double& cpu : bySize[units][kAboveEmpty] = bySize[units][kCpu])
        cpu -= empty.median;
    std::printf("\npanes %s (%d runs; empty scan: UI CPU %.0f / %.0f / %.0f ms, scan lateness %.1f ms median)\n",
                shown ? "shown" : "closed", runs, empty.min, empty.median, empty.max,
                Summarise(bySize[0][kLateScan]).median);
    std::printf("%-24s", "units");
    for (int units : sizes)
      std::printf("%26d", units);
    std::printf("%10s\n", "exponent");
    for (int i = 0; i < kFieldCount; ++i) {
      std::printf("%-24s", kFields[i].name);
      std::vector<double> x, y;
      for (int units : sizes) {
        const Summary s = Summarise(bySize[units][i]);
        // Figures under 1 keep three decimals (a group reply's cost is a few microseconds).
        const char* format = s.max < 1 ? "%.3f / %.3f / %.3f" : "%.1f / %.1f / %.1f";
        std::printf("%26s", qPrintable(QString::asprintf(format, s.min, s.median, s.max)));
        x.push_back(units);
        y.push_back(std::max(s.median, 1e-3));
      }
      if (kFields[i].cost)
        std::printf("%10.2f", GrowthExponent(x, y));
      std::printf("\n");
    }
  }
  return 0;
}
