// The main window with the real command sockets: listen addresses and the session key from
// the environment, a simulated unit's reply through the window's own message path, and the
// wait-dialog tick.
#include "common/loopbacknetwork.h"
#include "app/mainfrm.h"
#include "common/testutil.h"
#include "network/iptvsettings.h"
#include "platform/appglobals.h"

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the life of the object.
int SlotOfKind(CMainFrame& frame, int kind) {
  for (int s = 1; s <= CTimerService::kSlotCount; ++s)
    if (frame.View()->Timers().SlotKind(s) == kind && !frame.View()->Timers().SlotOwner(s))
      return s;
  return 0;
}

}  // namespace

TEST(IptvSettings, EnvironmentTextsAreReadOrLeaveTheDefault) {
  qxms::net::Endpoint e;
  EXPECT_TRUE(CIptvSettings::ParseEndpoint("127.0.0.1", 9001, e));
  EXPECT_EQ(e.address, 0x7F000001u);
  EXPECT_EQ(e.port, 9001);
  EXPECT_TRUE(CIptvSettings::ParseEndpoint("10.0.0.2:19001", 9001, e));
  EXPECT_EQ(e.port, 19001);
  for (const char* bad : {"", "host.example", "10.0.0.2:0", "10.0.0.2:70000", "10.0.0.2:9:9"})
    EXPECT_FALSE(CIptvSettings::ParseEndpoint(bad, 9001, e)) << bad;
  iptv::SessionKey key{};
  EXPECT_TRUE(CIptvSettings::ParseSessionKey("000102030405060708090a0b0c0d0eFF", key));
  EXPECT_EQ(key[1], 1);
  EXPECT_EQ(key[15], 0xFF);
  EXPECT_FALSE(CIptvSettings::ParseSessionKey("0001", key));
  EXPECT_FALSE(CIptvSettings::ParseSessionKey("zz0102030405060708090a0b0c0d0e0f", key));

  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv key16("QXMS_IPTV_SESSION_KEY", "not a key");
  QStringList warnings;
  const CIptvSettings s = CIptvSettings::FromEnvironment([&](const QString& t) { warnings << t; });
  EXPECT_EQ(s.tcpListen.address, 0x7F000001u);
  EXPECT_EQ(s.udpListen.address, 0u) << "unset: all interfaces";
  EXPECT_EQ(s.udpListen.port, 9002);
  EXPECT_EQ(s.sessionKey, iptv::kDefaultSessionKey);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].startsWith("QXMS_IPTV_SESSION_KEY")) << "named, never shown";
  EXPECT_FALSE(warnings[0].contains("not a key"));
}

TEST(FrameNetwork, AUnitsReplyReachesTheEngineThroughTheWindowsMessages) {
  TempHome home;
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  ScopedEnv key("QXMS_IPTV_SESSION_KEY", "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
  // The unit binds 127.0.0.2:9001 beside the program's 127.0.0.1:9001; its scan port is
  // moved aside so that no other test's scan reaches it.
  QProcess sim;
  sim.start(SimPath("/sim_iptv"),
            {"--unit", "rx:127.0.0.2:Lobby", "--scan-port", "19002"});
  ASSERT_TRUE(sim.waitForReadyRead(30000) && sim.readLine().startsWith("READY"));  // a hang guard
  {
    CMainFrame frame(std::make_unique<LoopbackNetwork>());
    ASSERT_TRUE(frame.Create());
    CIPCommandEngine& engine = frame.IPEngine();
    engine.Receivers[0].IPAddress = "127.0.0.2";
    engine.ReceiverCount = 1;
    engine.QueueIPCommand("127.0.0.2", iptv::kGetDeviceName, {}, {}, {});
    engine.QueueIPCommand("127.0.0.2", iptv::kGetIpAddress, {}, {}, {});
    frame.OnCommandTimer();  // starts the command sockets and sends the first request
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.Receivers[0].Name == "Lobby"; }, 4000))
        << frame.m_StatusLog.Text().toStdString();
    frame.OnCommandTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.Receivers[0].Netmask.isEmpty(); }, 4000));
    EXPECT_EQ(engine.Receivers[0].IPAddress, "127.0.0.2");
    EXPECT_TRUE(frame.m_StatusLog.Text().contains("R << (127.0.0.2) Device Name:Lobby\r\n"));
    EXPECT_FALSE(frame.m_StatusLog.Text().contains("5a5a")) << "the key stays out of the log";
  }
  sim.closeWriteChannel();
  if (!sim.waitForFinished(3000))
    sim.kill();
}

TEST(FrameNetwork, AWaitTickWithNothingToServeStopsItsTimer) {
  TempHome home;
  CMainFrame frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  frame.AddTimer(CIPCommandEngine::kTimerWait, 1.0);
  const int slot = SlotOfKind(frame, CIPCommandEngine::kTimerWait);
  ASSERT_NE(slot, 0);
  frame.View()->Timers().Tick(slot + 1);
  EXPECT_EQ(SlotOfKind(frame, CIPCommandEngine::kTimerWait), 0) << "no wait dialog and no upload: kind 4 ends";
}
