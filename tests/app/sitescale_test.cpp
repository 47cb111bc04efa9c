// A site of 2048 units (the tables' full size) scanned by the whole main window with its real
// timers, the window and the panes shown and the program's whole res/ installed as a user's
// install has it (templates, pictures, layout, settings): every unit is registered, no unit
// clashes with another whose MAC address is not yet read, the scan's switcher and then the
// site's configuration show their panels of 1024 x 1024 ports, the configuration binds every
// unit, the panels get the port lines near their lists' views first and the rest over later
// turns, and the units' group replies move routes, on the scan's switcher's panel and then with the configuration shown. The
// lateness bound follows the machine: this
// build runs under the sanitizers and the suite may share the machine with other work, so
// the bound is generous and grows with the lateness an idle timer shows beforehand;
// bench/site.sh holds the figures. (About 25 s on two busy cores: the scan of 2048 units with the
// window's real timers and its whole res/ is what is tested, so it is not made smaller.)
#include "common/sitescan.h"

#include <gtest/gtest.h>

namespace {

// The worst lateness of a 10 ms timer on an idle loop for `ms`: what the machine adds now.
double IdleLatenessMs(int ms) {
  QEventLoop loop;
  QTimer tick, end;
  tick.setTimerType(Qt::PreciseTimer);
  QElapsedTimer since;
  double worst = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    worst = std::max(worst, since.nsecsElapsed() / 1e6 - 10.0);
    since.restart();
  });
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  since.start();
  tick.start(10);
  end.start(ms);
  loop.exec();
  return worst;
}

}  // namespace

// About 30 s: the scan itself is 512 ticks of 30 ms and the probe's own waits (the scan's
// pace, about 20 s), the route moves at the scheduler's pace of a request every 300 ms, and a
// second of watching. The two panels of 1024 x 1024 ports are filled over turns of the loop
// (filled whole they cost about 13 s of CPU each under the sanitizers), and the steps do not
// wait for them; the bench measures them whole in a Release build.
TEST(SiteScale, TwoThousandUnitsAreFoundWholeWithTheirPanelsAndNoFrozenWindow) {
  TempHome home;
  ASSERT_TRUE(InstallResources(home));
  ASSERT_TRUE(QFile::exists(home.Path() + "res/panel_nosignal_56x40.png")) << "the pictures are not installed";
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  constexpr int kUnits = 2048;
  ASSERT_TRUE(sitescan::WriteSiteConfiguration(home.Path(), kUnits));
  QProcess sim;
  ASSERT_TRUE(sitescan::StartSite(sim, SimPath("/sim_iptv"), kUnits));
  const double idle = IdleLatenessMs(500);
  const SiteFigures f = sitescan::ScanSite(kUnits, true, 1000, false);
  sim.closeWriteChannel();
  if (!sim.waitForFinished(5000))
    sim.kill();
  std::printf("site of %d: %d registered, %d bound, UI %.0f ms CPU, worst lateness %.0f / %.0f / %.0f / %.0f ms "
              "/ %.0f (idle %.0f ms), end of scan %.0f ms, choosing %.0f ms (the panels not yet whole), "
              "RefreshAllSwitchers %.1f ms, route move %.1f / %.1f ms, peak RSS %.0f MB, %d input lines made\n",
              kUnits, f.registered, f.bound, f.uiCpuMs, f.scanLateMs, f.afterLateMs, f.scanRouteLateMs, f.chooseLateMs,
              f.routeLateMs, idle, f.endOfScanMs, f.chooseMs, f.refreshAllMs, f.scanRouteMs, f.routeMs, f.peakRssMb,
              f.siteLines);
  EXPECT_EQ(f.registered, kUnits);
  EXPECT_EQ(f.clashLines, 0);
  EXPECT_EQ(f.ringDrops, 0);
  EXPECT_TRUE(f.scanPanel) << "the scan's switcher is not on the canvas";
  EXPECT_TRUE(f.sitePanel) << "the site's configuration is not on the canvas";
  EXPECT_EQ(f.bound, kUnits);
  EXPECT_GT(f.siteLines, 0) << "the configuration's panel has no input lines";
  EXPECT_GE(f.scanRoutesMoved, 4) << "the route moves on the scan's switcher did not all come back";
  EXPECT_GE(f.routesMoved, 4) << "the route moves did not all come back";
  // A freeze, not a figure: a panel filled in one go costs over 10 s of CPU here; a busy
  // machine stretches the steps that stay whole (3.5 s seen beside twice the cores' count of
  // busy loops), so the bound leaves room for that.
  const double bound = 8000.0 + 20.0 * idle;
  for (double late : {f.scanLateMs, f.afterLateMs, f.scanRouteLateMs, f.chooseLateMs, f.routeLateMs})
    EXPECT_LT(late, bound) << "the window froze";
}
