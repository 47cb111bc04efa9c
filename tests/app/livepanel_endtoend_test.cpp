// The live panel end to end through the main window: a simulated controller found on "USB" is
// put on the canvas with its template from the program folder's res/, and a press on the
// canvas reaches the log and the panel logic; a simulated receiver, once selected, answers the
// twelve status queries.
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "network/ipcommandengine.h"

#include "app/panes/propertiesview.h"
#include "common/fakeswitcherpanel.h"
#include "common/loopbacknetwork.h"
#include "common/panelfixture.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/deviceproject.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

TEST(LivePanelEndToEnd, AControllerFoundOnUsbIsEmulatedOnTheCanvas) {
  TempHome home;
  qxms::ResetFolders();
  const QString res = home.Path() + "res/";
  QDir().mkpath(res);
  ASSERT_TRUE(QFile::copy(panelfixture::ProjectFile(), res + "IP_Switcher.qcp"));

  QProcess sim;
  StopProcess stop(sim);
  const QString link = home.Path() + "ttySIM0";
  sim.start(SimPath("/sim_controller"),
            {"--profile", "hc4100", "--link", link, "--state", home.Path() + "state.json"});
  ASSERT_TRUE(sim.waitForReadyRead(kStartMs));
  ScopedEnv ports("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData());
  ReloadComPortTable();
  {
    FakeSwitcherPanelLogic logic;  // outlives the window, which asks it as its panels go
    CTestWindow frame(std::make_unique<LoopbackNetwork>());
    frame.Canvas().m_pPanelLogic = &logic;
    ASSERT_TRUE(frame.Create());
    frame.DeviceLinks().StartDirectConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.View()->GetProject() != nullptr; }, kStartMs))
        << frame.Log().m_StatusLog.Text().toStdString();
    CSDevice* device = frame.Selection().m_pCanvasDevice;
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_nKind, KIND_HC4100);
    EXPECT_EQ(device->m_pProject, frame.View()->GetProject());
    EXPECT_EQ(frame.View()->GetProject()->GetControllingDevice(), device);

    frame.Log().m_bDetailLog = 1;
    CElement* button = frame.View()->GetProject()->FindElement("ButtonOutput_1", "Main_Page", QString(), QString());
    ASSERT_NE(button, nullptr);
    const PanelRect r = button->GetVisibleRect();
    frame.View()->RenderCanvas(1028, 772);  // zoom 100: client points are page points
    frame.View()->OnLButtonDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    frame.View()->OnLButtonUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logic.panelEvents.empty(); }, kStartMs));
    QTest::qWait(50);  // nothing more may follow
    EXPECT_EQ(logic.panelEvents, std::vector<QString>{"press ButtonOutput_1"});
    const QString line = "Device:\"" + device->m_Edit.m_strName + "\" Pressed Button:\"ButtonOutput_1\"\r\n";
    EXPECT_EQ(frame.Log().m_StatusLog.Text().count(line), 1) << frame.Log().m_StatusLog.Text().toStdString();
  }
  ReloadComPortTable();
}

TEST(LivePanelEndToEnd, ASelectedReceiverAnswersItsTwelveQueries) {
  TempHome home;
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  QProcess sim;
  StopProcess stop(sim);
  sim.start(SimPath("/sim_iptv"),
            {"--unit", "rx:127.0.0.2:Lobby:mac=001C91000022:group=7", "--scan-port", "19002"});
  ASSERT_TRUE(sim.waitForReadyRead(kStartMs) && sim.readLine().startsWith("READY"));
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  CIPCommandEngine& engine = frame.IPEngine();
  // The record as the scan registered it: known by its address, nothing read yet.
  engine.Receivers[0].IPAddress = "127.0.0.2";
  engine.ReceiverCount = 1;
  frame.Panes().SelectIPReceiver(&engine.Receivers[0], true, false);
  ASSERT_EQ(engine.QueuedCount(), 12);
  EXPECT_EQ(engine.RxReadMask, CIPCommandEngine::kRxSelectMask);
  // The scheduler's ticks, driven: each sends the next request; replies come as messages.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        frame.Canvas().OnCommandTimer();
        return engine.QueuedCount() == 0 && engine.RxReadMask == 0;
      },
      kStartMs))
      << std::hex << engine.RxReadMask << " " << frame.Log().m_StatusLog.Text().toStdString();
  const IPReceiverInfo& rx = engine.Receivers[0];
  EXPECT_EQ(rx.Name, "Lobby");
  EXPECT_EQ(rx.GroupID, 7);
  EXPECT_FALSE(rx.MACAddress.isEmpty());
  EXPECT_FALSE(rx.Netmask.isEmpty());
  EXPECT_EQ(rx.ReadRequested, 1);
  EXPECT_EQ(frame.Panes().m_pPropertiesView->Host().CurrentPage(), CDialogProperties::PAGE_RX_RECORD);
  EXPECT_EQ(frame.Panes().m_pPropertiesView->Host().CurrentObject(), &rx);
}

}  // namespace
