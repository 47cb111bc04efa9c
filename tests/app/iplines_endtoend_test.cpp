// The controllers' IP switcher panel end to end through the main window: a simulated master
// controller or relay interface found on "USB" shows "IP_Switcher.qcp" with one port line per
// pair of its transmitters and receivers, and presses on the canvas route the simulator's
// receivers.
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
#include "project/paneltemplates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <utility>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QLatin1String(" | ")).toStdString(); }

namespace {

constexpr int kWaitMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

Json::Value LoadJson(const QString& path) {
  QFile f(path);
  Json::Value root;
  if (f.open(QIODevice::ReadOnly))
    ParseJson(f.readAll().toStdString(), root);
  return root;
}

class ControllerPanelEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    const QString res = home.Path() + "res/";
    QDir().mkpath(res);
    ASSERT_TRUE(QFile::copy(FixturePath("/../res/IP_Switcher.qcp"), res + "IP_Switcher.qcp"));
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

  // The simulator on a pty, the window connected over "USB", the first report read and the
  // panel fitted from it.
  void Connect(const char* profile, int kind) {
    const QString link = home.Path() + "ttySIM0";
    state = home.Path() + "state.json";
    sim.start(SimPath("/sim_controller"),
              {"--profile", profile, "--link", link, "--state", state, "--verbose"});
    ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
    ports = std::make_unique<ScopedEnv>("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData());
    ReloadComPortTable();
    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    counting = std::make_unique<CountingPanelLogic>(frame->Canvas().m_pPanelLogic);
    frame->Canvas().m_pPanelLogic = counting.get();
    ASSERT_TRUE(frame->Create());
    frame->DeviceLinks().StartDirectConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          device = frame->Selection().m_pCanvasDevice;
          return frame->View()->GetProject() && device && device->m_nKind == kind && device->m_pController;
        },
        kWaitMs))
        << frame->Log().m_StatusLog.Text().toStdString();
    // The relay interface's read-all ends without the status report, and a controller asks
    // for one only once it knows more than one transmitter: the test tells it of two.
    if (kind == KIND_RL300)
      device->m_nInputs = 2;
    NextReport();
    ShowAgain();
    RoutingLines();
  }
  // One status report, asked for once the link is idle, and read: `read` holds.
  void NextReport(const std::function<bool()>& read = {}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->m_pController->IsQueueEmpty(); }, kWaitMs))
        << QString::fromLatin1(sim.readAllStandardError()).right(2000).toStdString();
    const int before = counting->refreshes;
    device->m_pController->QueueStatusPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting->refreshes > before && (!read || read()); }, kWaitMs))
        << QString::fromLatin1(sim.readAllStandardError()).right(2000).toStdString();
  }
  // The canvas loads and fits the device's panel again, as when the device is shown.
  void ShowAgain() {
    frame->View()->LoadSwitcherTemplate(device);
    ASSERT_EQ(device->m_pProject, frame->View()->GetProject());
  }

  CElement* Element(const QString& name) {
    CDeviceProject* p = frame->View()->GetProject();
    return p ? p->FindElement(name, "Main_Page", QString(), QString()) : nullptr;
  }
  QString Value(const QString& name) {
    CElement* e = Element(name);
    return e ? e->GetProperty("value") : QStringLiteral("<missing>");
  }
  void Click(const QString& name) {
    CElement* e = Element(name);
    ASSERT_NE(e, nullptr) << name.toStdString();
    frame->View()->RenderCanvas(1028, 772);  // zoom 100: client points are page points
    const PanelRect r = e->GetVisibleRect();
    ASSERT_FALSE(r.IsEmpty()) << name.toStdString();
    frame->View()->OnLButtonDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    frame->View()->OnLButtonUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->HasObjectTimers(); }, kWaitMs));
  }
  // The routing lines the simulator received since the last call, once `count` have come.
  QStringList RoutingLines(int count = 0) {
    auto collect = [&] {
      m_pending += QString::fromLatin1(sim.readAllStandardError());
      const int end = m_pending.lastIndexOf('\n');
      if (end >= 0) {
        for (const QString& l : m_pending.left(end).split('\n'))
          if (l.startsWith("RX SPO"))
            m_routing << l.mid(3);
        m_pending.remove(0, end + 1);
      }
      return m_routing.size() >= count;
    };
    (void)QTest::qWaitFor(collect, kWaitMs);
    return std::exchange(m_routing, {});
  }
  // Each receiver's video input in the simulator's state file.
  std::vector<int> StateVideoInputs() {
    std::vector<int> groups;
    const Json::Value root = LoadJson(state);
    for (const Json::Value& r : root["rx"])
      groups.push_back(r["video_input"].asInt());
    return groups;
  }
  // Routes `output` (0: all outputs) to `input` on the canvas; the idle poll starts again.
  void Route(int output, int input) {
    Click(output ? QStringLiteral("ButtonOutput_%1").arg(output) : QStringLiteral("AllOutputs_Button"));
    device->m_pController->m_nIdleTicks = kPollApplicationTicks / 2;
    Click(QStringLiteral("ButtonInput_%1").arg(input));
    EXPECT_LT(device->m_pController->m_nIdleTicks, kPollApplicationTicks / 2);
  }

  TempHome home;
  QString state;
  QProcess sim;
  std::unique_ptr<ScopedEnv> ports;
  std::unique_ptr<CTestWindow> frame;
  std::unique_ptr<CountingPanelLogic> counting;
  CSDevice* device = nullptr;
  QStringList m_routing;
  QString m_pending;
};

TEST_F(ControllerPanelEndToEnd, MasterControllerLinesFromItsTablesAndRoutesFromTheCanvas) {
  Connect("hc4100", KIND_HC4100);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(PanelTemplateName(device->m_nKind), "IP_Switcher.qcp");
  ASSERT_EQ(device->m_nInputs, 2);
  ASSERT_EQ(device->m_nOutputs, 3);
  // Transmitters and receivers as the status tables give them, addresses as the records hold them.
  EXPECT_EQ(Value("NameInput_1"), "Encoder Lobby");
  EXPECT_EQ(Value("AddressInput_2"), device->m_Inputs[1]->m_strHost);
  EXPECT_EQ(Value("AddressInput_2"), "192.168.1.12");
  EXPECT_EQ(Value("NameOutput_3"), "Decoder Spare");
  EXPECT_EQ(Value("NumberOutput_3"), "3");
  EXPECT_EQ(Value("AddressOutput_1"), "192.168.1.21");
  EXPECT_EQ(Element("ButtonInput_3"), nullptr);
  EXPECT_EQ(Element("ButtonOutput_4"), nullptr);
  EXPECT_EQ(Element("Input2_Button"), nullptr) << "two inputs fill the line";
  EXPECT_NE(Element("Output2_Button"), nullptr) << "the second line's even slot stays empty";
  EXPECT_EQ((QStringList{Value("SwitchOutput_1"), Value("SwitchOutput_2"), Value("SwitchOutput_3")}),
            (QStringList{"2", "2", "1"}));

  Route(2, 1);
  EXPECT_EQ(RoutingLines(1), QStringList{"SPO02SI01\\r\\n"});
  EXPECT_EQ(Value("SwitchOutput_2"), "1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateVideoInputs() == std::vector<int>{2, 1, 1}; }, kWaitMs))
      << LoadJson(state)["rx"].toStyledString();

  Route(0, 2);
  EXPECT_EQ(RoutingLines(1), QStringList{"SPOASI02\\r\\n"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateVideoInputs() == std::vector<int>{2, 2, 2}; }, kWaitMs));
  EXPECT_EQ(RoutingLines(), QStringList()) << "once";

  // The next report, and the panel fitted again, read the simulator's routing.
  device->m_Outputs[1]->m_nId = 0;
  NextReport([&] { return device->m_Outputs.size() == 3 && device->m_Outputs[1]->m_nId == 2; });
  ShowAgain();
  EXPECT_EQ((QStringList{Value("SwitchOutput_1"), Value("SwitchOutput_2"), Value("SwitchOutput_3")}),
            (QStringList{"2", "2", "2"}));
}

TEST_F(ControllerPanelEndToEnd, RelayInterfaceRoutesItsReceiver) {
  Connect("rl300", KIND_RL300);
  if (HasFatalFailure())
    return;
  ASSERT_EQ(device->m_nOutputs, 1);
  EXPECT_EQ(Value("NameOutput_1"), "Decoder Hall");
  EXPECT_EQ(Value("SwitchOutput_1"), "2");
  Route(1, 1);
  EXPECT_EQ(RoutingLines(1), QStringList{"SPO01SI01\\r\\n"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateVideoInputs() == std::vector<int>{1}; }, kWaitMs));
  device->m_Outputs[0]->m_nId = 0;
  NextReport([&] { return device->m_Outputs.size() == 1 && device->m_Outputs[0]->m_nId == 1; });
  ShowAgain();
  EXPECT_EQ(Value("SwitchOutput_1"), "1");
}

}  // namespace
