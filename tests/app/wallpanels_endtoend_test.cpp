// The video-wall processor's and the multiviewer's panels end to end through the main window:
// the simulated unit found on "USB" is shown with its template, presses on the canvas become
// its framed lines, the simulator keeps them, and its next report draws the same state.
// With QXMS_SCREENSHOT_DIR set the window is shown and pictures of the panels are saved there.
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/selection/selectionrouting.h"

#include "common/countingpanellogic.h"
#include "common/loopbacknetwork.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/deviceproject.h"
#include "switcherpanel/panellogic.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

Json::Value LoadJson(const QString& path) {
  QFile f(path);
  Json::Value root;
  if (f.open(QIODevice::ReadOnly))
    ParseJson(f.readAll().toStdString(), root);
  return root;
}

class WallPanelEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    const QString res = home.Path() + "res/";
    QDir().mkpath(res);
    const QDir source(FixturePath("/../res"));  // templates and their pictures
    for (const QString& name : source.entryList({"*.qcp", "*.png"}))
      ASSERT_TRUE(QFile::copy(source.filePath(name), res + name));
  }
  void TearDown() override {
    frame.reset();
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      if (!sim.waitForFinished(2000))
        sim.kill();
    }
    ports.reset();
    ReloadComPortTable();
  }

  // The simulator on a pty found as a USB unit; done once the unit's kind is known, its panel
  // shown and its first report drawn (`drawn` holds).
  void Connect(const char* profileName, int kind, const std::function<bool()>& drawn) {
    const QString link = home.Path() + "ttySIM0";
    state = home.Path() + "state.json";
    sim.start(SimPath("/sim_controller"),
              QStringList{"--profile", profileName, "--link", link, "--state", state, "--verbose"});
    ports = std::make_unique<ScopedEnv>("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData());
    ReloadComPortTable();
    // The window is made while the simulator starts; the scan waits for its link.
    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    counting = std::make_unique<CountingPanelLogic>(frame->Canvas().m_pPanelLogic);
    frame->Canvas().m_pPanelLogic = counting.get();
    ASSERT_TRUE(frame->Create());
    ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
    if (Shooting()) {
      frame->Window().resize(1400, 900);
      frame->Window().show();
    }
    // A link found on USB identifies a unit by its ReadDN answer, which knows neither model;
    // the serial scan's first word is STA, whose report names them.
    frame->DeviceLinks().StartDirectConnection();
    frame->DeviceLinks().m_pDirectDevice->StartSerialScan();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          device = frame->Selection().m_pCanvasDevice;
          return frame->View()->GetProject() && device && device->m_nKind == kind && device->m_pController;
        },
        kWaitMs))
        << frame->Log().m_StatusLog.Text().toStdString() << QString::fromLatin1(sim.readAllStandardError()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor(drawn, kWaitMs));
    FramedLines();  // what identification sent is not looked at
  }

  CElement* Element(const QString& name) {
    CDeviceProject* p = frame->View()->GetProject();
    return p ? p->FindElement(name, "Main_Page", subPage, QString()) : nullptr;
  }
  QString Get(const QString& name, const char* property = "value") {
    CElement* e = Element(name);
    return e ? e->GetProperty(property) : QStringLiteral("<missing>");
  }
  void Click(const QString& name) {
    CElement* e = Element(name);
    ASSERT_NE(e, nullptr) << name.toStdString();
    const PanelRect r = e->GetVisibleRect();
    // A press while a list still scrolls to the item a report chose would be refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->HasObjectTimers(); }, kWaitMs));
    frame->View()->RenderCanvas(1028, 772);  // zoom 100: client points are page points
    frame->View()->OnLButtonDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    frame->View()->OnLButtonUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The press completes on the touch timer's ticks; a press during them would be refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->HasObjectTimers(); }, kWaitMs));
  }
  // One status report, asked for now; done once it was drawn and `drawn` holds. These two
  // models are not polled: a new session asks with its first word.
  void NextReport(const std::function<bool()>& drawn = {}) {
    const int before = counting->refreshes;
    device->m_pController->StartSession(kPurposeKeepAlive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting->refreshes > before && (!drawn || drawn()); }, kWaitMs))
        << frame->Log().m_StatusLog.Text().toStdString();
  }
  // The lines framed by "\r\n" on both sides that the simulator received since the last
  // call, once `count` have come; each with its framing, escaped.
  QStringList FramedLines(int count = 0) {
    auto collect = [&] {
      m_log += QString::fromLatin1(sim.readAllStandardError());
      const int end = m_log.lastIndexOf('\n');
      if (end >= 0) {
        for (const QString& l : m_log.left(end).split('\n'))
          if (l.startsWith("RX "))
            m_received += l.mid(3);  // the reads' bytes, escaped, in order
        m_log.remove(0, end + 1);
      }
      static const QRegularExpression framed(QStringLiteral(R"(\\r\\n(SP[^\\]*)\\r\\n)"));
      QStringList found;
      for (auto it = framed.globalMatch(m_received); it.hasNext();)
        found << "\\r\\n" + it.next().captured(1) + "\\r\\n";
      return found.size() >= count ? (m_framed = found, true) : false;
    };
    (void)QTest::qWaitFor(collect, kWaitMs);  // the caller compares what came
    m_received.clear();
    return std::exchange(m_framed, {});
  }
  Json::Value State() { return LoadJson(state); }
  bool Shooting() const { return !qEnvironmentVariable("QXMS_SCREENSHOT_DIR").isEmpty(); }
  void Shoot(const QString& name) {
    if (!Shooting())
      return;
    const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
    QTest::qWait(300);
    EXPECT_TRUE(frame->Window().grab().save(QDir(folder).filePath(name + "_window.png")));
    EXPECT_TRUE(frame->View()->RenderPage(1.0f).save(QDir(folder).filePath(name + ".png")));
  }

  TempHome home;
  QString state;
  QString subPage;  // where the panel's elements lie
  QProcess sim;
  std::unique_ptr<ScopedEnv> ports;
  std::unique_ptr<CTestWindow> frame;
  std::unique_ptr<CountingPanelLogic> counting;
  CSDevice* device = nullptr;
  QString m_log, m_received;
  QStringList m_framed;
};

class VideoWallEndToEnd : public WallPanelEndToEnd {
protected:
  // Matrix-switch mode as the profile starts; the report chose display 1, on input 1.
  void ConnectProcessor() {
    subPage = QStringLiteral("Switcher_Page");
    Connect("zq4x4vel", KIND_ZQ4X4VEL, [&] { return Get("VW_Switch_Button") == "down"; });
    if (HasFatalFailure())
      return;
    EXPECT_EQ(Get("VW_Display_List"), "9");
    EXPECT_EQ(Get("VW_Display1_Button"), "down");
    EXPECT_EQ(Get("Muti_Source1_Button"), "down");
  }
};

TEST_F(VideoWallEndToEnd, ADisplayRoutedAndAnInputOnVga) {
  ConnectProcessor();
  if (HasFatalFailure())
    return;
  Shoot("videowall_matrix");
  Click("VW_Display3_Button");
  Click("Muti_Source2_Button");
  Click("Muti_VGA_Button");
  EXPECT_EQ(FramedLines(2), (QStringList{"\\r\\nSPO03SI02\\r\\n", "\\r\\nSPI02VS2\\r\\n"}));
  EXPECT_EQ(Get("VW_Display3_Button", "text"), "Source 2");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const Json::Value s = State();
        return s["outputs"][2]["input"].asInt() == 2 && s["inputs"][1]["src"].asString() == "VGA";
      },
      kWaitMs))
      << State().toStyledString();
  NextReport();
  EXPECT_EQ(device->m_aVideoInput[2], 2);
  EXPECT_EQ(Get("Muti_Source2_Button"), "down");
  EXPECT_EQ(Get("VW_Display3_Button"), "down");
  EXPECT_EQ(Get("Muti_VGA_Button"), "down");
}

TEST_F(VideoWallEndToEnd, AWallLayout) {
  ConnectProcessor();
  if (HasFatalFailure())
    return;
  Click("VW_3x1_Button");
  EXPECT_EQ(FramedLines(1), QStringList{"\\r\\nSPOOM5\\r\\n"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return State()["mode"].asString() == "1Vx3H Horizontal Video Wall"; }, kWaitMs));
  NextReport();
  EXPECT_EQ(device->m_nScreenMode, 4);
  EXPECT_EQ(Get("VW_3x1_Button"), "down");
  EXPECT_EQ(Get("VW_Switch_Button"), "up");
  EXPECT_EQ(Get("VW_Display_List"), "4");
  Shoot("videowall_layout");
}

class MultiviewerEndToEnd : public WallPanelEndToEnd {
protected:
  // The profile starts with no layout: display 1 in Quad 4K, display 2 in Quad 2K.
  void ConnectMultiviewer() {
    Connect("qrn4x2", KIND_QRN4X2, [&] { return Get("Muti_Quad_4K_Button") == "down"; });
    if (HasFatalFailure())
      return;
    EXPECT_EQ(device->m_nSelectedOutput, 1);
    EXPECT_EQ(device->m_aMultiview[1], 10);
  }
};

TEST_F(MultiviewerEndToEnd, ALayout) {
  ConnectMultiviewer();
  if (HasFatalFailure())
    return;
  Click("Muti_1x3Down_Button");
  EXPECT_EQ(FramedLines(1), QStringList{"\\r\\nSPMVSM2\\r\\n"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return State()["screen"].asString() == "DOWN   "; }, kWaitMs));
  NextReport();
  EXPECT_EQ(device->m_nScreenMode, 1);
  EXPECT_EQ(Get("Muti_1x3Down_Button"), "down");
  EXPECT_EQ(Get("Muti_Quad_4K_Button"), "up");
  EXPECT_EQ(Get("Muti_Display1_List"), "2");
  EXPECT_EQ(Get("Muti_Display2_List"), "1");
  Shoot("multiviewer_layout");
}

TEST_F(MultiviewerEndToEnd, FullScreenAndSwap) {
  ConnectMultiviewer();
  if (HasFatalFailure())
    return;
  Click("Muti_Display2_Button");
  Click("Muti_Fullscreen_2K_Button");
  const int source = device->m_aVideoInput[1];
  EXPECT_EQ(FramedLines(1), QStringList{QStringLiteral("\\r\\nSPO02SI%1\\r\\n").arg(source, 2, 10, QLatin1Char('0'))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return State()["outputs"][1]["mode"].asString() == "2K Full Screen"; }, kWaitMs));
  NextReport();
  EXPECT_EQ(device->m_aMultiview[1], 11);
  EXPECT_EQ(Get("Muti_Fullscreen_2K_Button"), "down");
  EXPECT_EQ(Get("Multi_Source_List"), "1");
  EXPECT_EQ(Get(QStringLiteral("Muti_Source%1_Button").arg(source)), "down");
  Shoot("multiviewer_fullscreen");

  Click("Muti_Swap_Button");
  EXPECT_EQ(FramedLines(1), QStringList{"\\r\\nSPM VIS\\r\\n"});
  const int next = source % 4 + 1;
  EXPECT_EQ(device->m_aVideoInput[1], next);
  NextReport([&] { return device->m_aVideoInput[1] == next; });
  EXPECT_EQ(Get(QStringLiteral("Muti_Source%1_Button").arg(next)), "down");
}

}  // namespace
