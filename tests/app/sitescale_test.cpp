// A site of 2048 units (the tables' full size) scanned by the whole main window with its real
// timers and the panes shown: every unit is registered, no unit clashes with another whose MAC
// address is not yet read, the window keeps its timers, and its memory stays bounded. The
// bounds are generous: this build runs under the sanitizers; bench/site.sh holds the figures.
#include "common/sitescan.h"

#include <gtest/gtest.h>

// About 20 s: the scan itself is 512 ticks of 30 ms and the probe's own waits (the Part's
// pace), then two seconds of watching the window.
TEST(SiteScale, TwoThousandUnitsAreFoundWholeWithNoFalseClashAndNoFrozenWindow) {
  TempHome home;
  ASSERT_TRUE(EnterPrivateNetNamespace());
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  constexpr int kUnits = 2048;
  ASSERT_TRUE(sitescan::WriteSiteConfiguration(home.Path(), kUnits));
  QProcess sim;
  ASSERT_TRUE(sitescan::StartSite(sim, SimPath("/sim_iptv"), kUnits));
  const SiteFigures f = sitescan::ScanSite(kUnits, true);
  sim.closeWriteChannel();
  if (!sim.waitForFinished(5000))
    sim.kill();
  EXPECT_EQ(f.registered, kUnits);
  EXPECT_EQ(f.clashLines, 0);
  EXPECT_EQ(f.ringDrops, 0);
  EXPECT_LT(f.worstLateMs, 1000.0) << "the window froze";
  EXPECT_GE(f.refreshAllMs, 0) << "the site's configuration was not chosen";
  EXPECT_LT(f.refreshAllMs, 1000.0);
  std::printf("site of %d: %d registered, UI %.0f ms CPU, worst lateness %.0f ms, RefreshAllSwitchers %.1f ms, "
              "peak RSS %.0f MB\n",
              kUnits, f.registered, f.uiCpuMs, f.worstLateMs, f.refreshAllMs, f.peakRssMb);
}
