// Requests to units that do not answer their connect: the window goes on while the connects
// wait, with the same attempts and waits on the wire.
#include "silentunits.h"

#include <gtest/gtest.h>


// Three units that are off: no scheduler tick holds the window, a 100 ms timer keeps ticking,
// and the first request still takes its two 1 s connects before its line says " (R)". 3.5 s:
// one whole request with its retry, from the first tick at 300 ms, and room for a late machine. A tick that waited for a
// connect would take its whole second: the bounds are half of that, so that a loaded machine's
// late wake-ups do not decide (the figures on time are bench/silentunits.sh's).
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
  EXPECT_GE(site.engine.QueuedCount(), 1) << "the ring waits while a request's connects go on";
}
