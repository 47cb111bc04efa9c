// The main window with the real command sockets: listen addresses and the session key from
// the environment, a simulated unit's reply through the window's own message path, and the
// wait-dialog tick.
#include "common/steppedturnclock.h"
#include "common/loopbacknetwork.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/overip/overipring.h"
#include "network/ipcommandengine.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "network/iptvfakes.h"
#include "network/iptvsettings.h"
#include "platform/appglobals.h"
#include "platform/turnbudget.h"

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the life of the object.
int SlotOfKind(CTestWindow& frame, int kind) {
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
    CTestWindow frame(std::make_unique<LoopbackNetwork>());
    ASSERT_TRUE(frame.Create());
    CIPCommandEngine& engine = frame.IPEngine();
    engine.Receivers[0].IPAddress = "127.0.0.2";
    engine.ReceiverCount = 1;
    engine.QueueIPCommand("127.0.0.2", iptv::kGetDeviceName, {}, {}, {});
    engine.QueueIPCommand("127.0.0.2", iptv::kGetIpAddress, {}, {}, {});
    frame.Canvas().OnCommandTimer();  // starts the command sockets and sends the first request
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.Receivers[0].Name == "Lobby"; }, 4000))
        << frame.Log().m_StatusLog.Text().toStdString();
    frame.Canvas().OnCommandTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.Receivers[0].Netmask.isEmpty(); }, 4000));
    EXPECT_EQ(engine.Receivers[0].IPAddress, "127.0.0.2");
    EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("R << (127.0.0.2) Device Name:Lobby\r\n"));
    EXPECT_FALSE(frame.Log().m_StatusLog.Text().contains("5a5a")) << "the key stays out of the log";
  }
  sim.closeWriteChannel();
  if (!sim.waitForFinished(3000))
    sim.kill();
}

// The window's reply drain shares the turn of its loop with the turn's other work: in a turn
// whose share is spent it parses its first few replies and leaves the rest, in order, to the
// turns after it.
TEST(FrameNetwork, AReplyDrainInATurnWhoseShareIsSpentLeavesTheRestToLaterTurns) {
  TempHome home;
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  CIPCommandEngine& engine = frame.IPEngine();
  engine.Receivers[0].IPAddress = "127.0.0.2";
  engine.ReceiverCount = 1;
  // Within the unit's share of lines a second: every reply's line shows the order.
  constexpr int kReplies = 40;
  for (int i = 0; i < kReplies; ++i) {
    const auto p = ReplyPacket(Address(127, 0, 0, 2), 20, {0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
    ASSERT_TRUE(frame.DeviceLinks().CommandSockets().Ring().Store(p.data(), p.size(), Address(127, 0, 0, 2), 9001,
                                                                  Via::Connection));
  }
  const QString& log = frame.Log().m_StatusLog.Text();
  const auto parsed = [&] { return log.count(QStringLiteral("R << (127.0.0.2) Group ID:")); };
  qsizetype inTheTurn = -1;
  SteppedTurnClock clock;
  QTimer::singleShot(0, &frame.Window(), [&] {
    clock.SpendTurnShare();  // the turn's other work
    frame.OnIPCommandData(0, 0);
    inTheTurn = parsed();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return parsed() == kReplies; }, 10000)) << parsed();
  EXPECT_EQ(inTheTurn, CIPCommandEngine::kSpentDrainMinimum);
  qsizetype at = 0;
  for (int i = 0; i < kReplies; ++i) {
    at = log.indexOf(QString::asprintf("R << (127.0.0.2) Group ID:%d\r\n", i), at);
    ASSERT_GE(at, 0) << "reply " << i << " out of order";
  }
}

TEST(FrameNetwork, AWaitTickWithNothingToServeStopsItsTimer) {
  TempHome home;
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  frame.Canvas().AddTimer(CIPCommandEngine::kTimerWait, 1.0);
  const int slot = SlotOfKind(frame, CIPCommandEngine::kTimerWait);
  ASSERT_NE(slot, 0);
  frame.View()->Timers().Tick(slot + 1);
  EXPECT_EQ(SlotOfKind(frame, CIPCommandEngine::kTimerWait), 0) << "no wait dialog and no upload: kind 4 ends";
}

// The wait dialog through the window: a Reboot Device to one unit and a Wait before Reboot for
// another, queued in that order and ticked back to back. The reboot's 10 s wait runs first and
// then the whole 20 s one: the reboot's end, which the window hears by its message, never
// shortens a wait that runs.
TEST(FrameNetwork, ARebootToAnotherUnitNeverShortensTheWaitDialog) {
  TempHome home;
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  CIPCommandEngine& engine = frame.IPEngine();
  // Nothing listens there: the reboot is refused at once, and a refused reboot still waits.
  engine.QueueIPCommand("127.0.85.2", iptv::kRebootDevice, {}, {}, {});
  engine.QueueIPCommand("127.0.85.3", iptv::kWaitBeforeReboot, {}, {}, {});
  std::vector<int> shown;  // each dialog's seconds once the sends under way have been heard
  bool inDialog = false;
  int lastSeconds = 0;
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (!frame.OverIP().WaitDialogShown()) {
      inDialog = false;
      return;
    }
    // The next dialog may open before this timer strikes between the two (the test's own loop
    // ticks the engine too): a countdown that starts again is a new dialog.
    if (!inDialog || engine.WaitSeconds > lastSeconds) {
      inDialog = true;
      // A send still under way ends, and the window hears it, while the dialog runs.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (engine.RequestSendInFlight() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      shown.push_back(engine.WaitSeconds);
    }
    frame.Canvas().OnCommandTimer();  // paused while the dialog runs
    frame.Canvas().OnWaitTimer();     // one second of the countdown
    lastSeconds = engine.WaitSeconds;
  });
  stepper.start(1);
  frame.Canvas().OnCommandTimer();
  frame.Canvas().OnCommandTimer();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // a hang guard
  while (shown.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    frame.Canvas().OnCommandTimer();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  while (frame.OverIP().WaitDialogShown() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The window's own one-second wait timer may have struck once besides the test's steps.
  ASSERT_EQ(shown.size(), 2u) << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_GE(shown[0], CIPCommandEngine::kRebootWaitSeconds - 1);
  EXPECT_GE(shown[1], CIPCommandEngine::kWaitBeforeRebootSeconds - 1) << "the reboot's end cut the running wait";
  const QString log = frame.Log().m_StatusLog.Text();
  EXPECT_LT(log.indexOf("T >> (127.0.85.2) \"Reboot Device\""), log.indexOf("T >> (127.0.85.3) \"Wait before Reboot\""));
}
