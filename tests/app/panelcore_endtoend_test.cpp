// The switcher panel end to end through the main window: a simulated matrix found on "USB" (or,
// for the models known only by their report, on a serial link or by a network scan) is shown
// on the canvas with its template and title, its status reports draw the routing, and presses
// on the canvas become the switcher's routing lines. The built-in IP switchers get their
// templates when shown.
#include "common/testwindow.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/scan/scanconnections.h"
#include "app/selection/selectionrouting.h"

#include "common/countingpanellogic.h"
#include "common/loopbacknetwork.h"
#include "common/probetimings.h"
#include "common/scanframe.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/deviceprobe.h"
#include "pagemodel/element.h"
#include "platform/folders.h"
#include "project/deviceproject.h"
#include "project/paneltemplates.h"
#include "switcherpanel/panellogic.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The most one step may take; a loaded machine runs the simulator late. A passing run takes far
// less.
constexpr int kWaitMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

Json::Value LoadJson(const QString& path) {
  QFile f(path);
  Json::Value root;
  if (f.open(QIODevice::ReadOnly))
    ParseJson(f.readAll().toStdString(), root);
  return root;
}

// The routed input of each output in the simulator's state file.
std::vector<int> StateRoutes(const QString& stateFile) {
  std::vector<int> routes;
  const Json::Value root = LoadJson(stateFile);
  for (const Json::Value& o : root["outputs"])
    routes.push_back(o["input"].asInt());
  return routes;
}

enum class Link { Usb, Rs232 };

struct Model {
  const char* profile;
  int kind;
  const char* templateFile;
  int ports;
  Link link;
  bool reports;  // the link completes its status replies (kind 1 has no rule for their end)
};

// The program folder with the templates, the simulator on a pty, the main window.
class SwitcherHarness {
protected:
  void Prepare() {
    qxms::ResetFolders();
    const QString res = home.Path() + "res/";
    QDir().mkpath(res);
    const QDir source(FixturePath("/../res"));
    for (const QString& name : source.entryList({"*.qcp"}))
      ASSERT_TRUE(QFile::copy(source.filePath(name), res + name));
  }
  // Starts the simulator and the window and opens the link; the device is shown once
  // identified, and its first report (or, where reports never complete, its names) drawn.
  void Connect(const Model& m, QStringList extra = {}) {
    link = home.Path() + "ttySIM0";
    state = home.Path() + "state.json";
    sim.start(SimPath("/sim_controller"),
              QStringList{"--profile", m.profile, "--link", link, "--state", state, "--verbose"} + extra);
    ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
    ports = std::make_unique<ScopedEnv>("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData());
    ReloadComPortTable();
    profile = LoadJson(FixturePath("/sim/controller/profiles/") + m.profile + ".json")["settings"];
    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    counting = std::make_unique<CountingPanelLogic>(frame->Canvas().m_pPanelLogic);
    frame->Canvas().m_pPanelLogic = counting.get();
    ASSERT_TRUE(frame->Create());
    if (m.link == Link::Usb) {
      frame->DeviceLinks().StartDirectConnection();
    } else {
      // No command opens this link type: the window's direct device opens the first port.
      frame->DeviceLinks().m_DirectDevice = std::make_unique<CSDevice>(&frame->DeviceLinks());
      frame->DeviceLinks().m_pDirectDevice = frame->DeviceLinks().m_DirectDevice.get();
      ASSERT_TRUE(frame->DeviceLinks().m_pDirectDevice->OpenSerialPort(1));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          device = frame->Selection().m_pCanvasDevice;
          return frame->View()->GetProject() && device && device->m_nKind == m.kind && device->m_pController;
        },
        kWaitMs))
        << frame->Log().m_StatusLog.Text().toStdString();
    if (m.reports) {
      // A report asked for now is drawn after the session the identification started.
      NextReport();
      ASSERT_TRUE(QTest::qWaitFor([&] { return RoutingDrawn(); }, kWaitMs)) << frame->Log().m_StatusLog.Text().toStdString();
    } else {
      // The names are read after the session's status request, which is abandoned.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            SpendReplyWait();
            return NamesDrawn();
          },
          kWaitMs))
          << frame->Log().m_StatusLog.Text().toStdString();
    }
    ASSERT_NE(device->m_pController, nullptr);
    RoutingLines();
  }
  bool RoutingDrawn() {
    for (int o = 1; o <= device->m_nOutputs; ++o)
      if (Value(QStringLiteral("SwitchOutput_%1").arg(o)) !=
          QString::number(profile["outputs"][o - 1]["input"].asInt()))
        return false;
    return true;
  }
  // Every output shows the name the device gave it (cut to the device's name width).
  bool NamesDrawn() {
    for (int o = 1; o <= device->m_nOutputs; ++o) {
      const QString shown = Value(QStringLiteral("NameOutput_%1").arg(o));
      if (shown.isEmpty() || !QString::fromStdString(profile["outputs"][o - 1]["name"].asString()).startsWith(shown))
        return false;
    }
    return true;
  }
  // A status reply without an end rule is abandoned after the reply wait; the test spends
  // those ticks at once rather than waiting for the device's timer to run them.
  void SpendReplyWait() {
    CControllerLink* c = device ? device->m_pController.get() : nullptr;
    if (!c || c->m_bReady || c->m_nCurrentCommand != 95)
      return;
    for (int t = 0; t <= kReplyWaitTicks && !c->m_bReady && c->m_nCurrentCommand == 95; ++t)
      c->OnTick();
  }
  void Finish() {
    frame.reset();
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      sim.waitForFinished(2000);
    }
    ports.reset();
    ReloadComPortTable();
  }

  CElement* Element(const QString& name) {
    CDeviceProject* p = frame->View()->GetProject();
    return p ? p->FindElement(name, "Main_Page", QString(), QString()) : nullptr;
  }
  QString Value(const QString& name) {
    CElement* e = Element(name);
    return e ? e->GetProperty("value") : QStringLiteral("<missing>");
  }
  bool Shown(const QString& name) {
    CElement* e = Element(name);
    return e && e->GetRuntimeVisible() != 0.0;
  }
  void Click(const QString& name) {
    CElement* e = Element(name);
    ASSERT_NE(e, nullptr) << name.toStdString();
    const PanelRect r = e->GetVisibleRect();
    frame->View()->RenderCanvas(1028, 772);  // zoom 100: client points are page points
    frame->View()->OnLButtonDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    frame->View()->OnLButtonUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The press completes on the touch timer's ticks; a press during them would be refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->HasObjectTimers(); }, kWaitMs));
  }
  // The routing lines the simulator received since the last call, once `count` have come. The
  // simulator logs what each of its reads brought ("RX " and the bytes, "\r" and "\n" spelt out),
  // so a line may be split over two reads or share one with the link's own commands: the reads
  // are joined into one stream, and a line is taken once its end has come.
  QStringList RoutingLines(int count = 0) {
    auto collect = [&] {
      // Whole log lines only: a read of the log can end inside one.
      m_pending += QString::fromLatin1(sim.readAllStandardError());
      const int end = m_pending.lastIndexOf('\n');
      if (end >= 0) {
        for (const QString& l : m_pending.left(end).split('\n'))
          if (l.startsWith("RX "))
            m_received += l.mid(3);
        m_pending.remove(0, end + 1);
      }
      for (;;) {
        const qsizetype at = m_received.indexOf("SPO");
        if (at < 0) {
          m_received = m_received.right(2);  // a prefix cut by the read
          break;
        }
        // "SPO%02dRN\r" (the name reads) ends at "\r", a routing line at "\r\n".
        const qsizetype cr = m_received.indexOf("\\r", at);
        if (cr < 0 || cr + 4 > m_received.size()) {
          m_received.remove(0, at);
          break;
        }
        const qsizetype stop = m_received.mid(cr + 2, 2) == "\\n" ? cr + 4 : cr + 2;
        const QString line = m_received.mid(at, stop - at);
        if (!line.contains("RN"))
          m_routing << line;
        m_received.remove(0, stop);
      }
      return m_routing.size() >= count;
    };
    (void)QTest::qWaitFor(collect, kWaitMs);  // the caller compares what came
    return std::exchange(m_routing, {});
  }
  QStringList m_routing;
  QString m_pending, m_received;
  // The title: the model, the family text, then the name and the address as the unit's replies
  // gave them, after the fitting.
  void ExpectTitle(const char* family) {
    const QString title = Value("Title_Text");
    EXPECT_TRUE(title.startsWith("QX-") && title.contains(QLatin1String(family))) << title.toStdString();
    EXPECT_EQ(title, CSwitcherPanelLogic::ComposeTitle(*device));
    EXPECT_FALSE(device->m_Edit.m_strName.isEmpty());
  }
  // One status report, asked for now; drawn once `drawn` holds (a name reply refreshes too).
  void NextReport(const std::function<bool()>& drawn = {}) {
    const int before = counting->refreshes;
    device->m_pController->QueueStatusPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting->refreshes > before && (!drawn || drawn()); }, kWaitMs));
  }

  TempHome home;
  QString link, state;
  Json::Value profile;
  QProcess sim;
  std::unique_ptr<ScopedEnv> ports;
  std::unique_ptr<CTestWindow> frame;
  std::unique_ptr<CountingPanelLogic> counting;
  CSDevice* device = nullptr;
};

class MatrixEndToEnd : public ::testing::TestWithParam<Model>, public SwitcherHarness {
protected:
  void SetUp() override { Prepare(); }
  void TearDown() override { Finish(); }
};

class PanelEndToEnd : public ::testing::Test, public SwitcherHarness {
protected:
  void SetUp() override { Prepare(); }
  void TearDown() override { Finish(); }
};

TEST_P(MatrixEndToEnd, FoundShownWithItsTitleAndRoutedFromTheCanvas) {
  const Model m = GetParam();
  const int refused = m.ports;  // the last output keeps its input
  Connect(m, {"--refuse-output", QString::number(refused)});
  if (HasFatalFailure())
    return;
  EXPECT_EQ(PanelTemplateName(device->m_nKind), m.templateFile);
  EXPECT_EQ(device->m_pProject, frame->View()->GetProject());
  ExpectTitle(" Video Matrix ");
  ASSERT_EQ(device->m_Outputs.size(), size_t(m.ports));
  for (int o = 1; o <= m.ports; ++o) {
    if (m.reports) {
      EXPECT_EQ(Value(QStringLiteral("SwitchOutput_%1").arg(o)),
                QString::number(profile["outputs"][o - 1]["input"].asInt()))
          << o;
    }
    EXPECT_EQ(Value(QStringLiteral("NameOutput_%1").arg(o)), device->m_Outputs[size_t(o - 1)]->m_strName) << o;
  }

  Click("ButtonOutput_3");
  Click("ButtonInput_2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateRoutes(state).size() > 2 && StateRoutes(state)[2] == 2; }, kWaitMs))
      << RoutingLines().join(' ').toStdString() << " state " << LoadJson(state)["outputs"].toStyledString();
  EXPECT_EQ(RoutingLines(1), QStringList{"SPO03SI02\\r\\n"});
  if (m.reports)
    NextReport();
  EXPECT_EQ(Value("SwitchOutput_3"), "2");
  for (int i = 1; i <= m.ports; ++i)
    EXPECT_EQ(Shown(QStringLiteral("SelectInput_%1").arg(i)), i == 2) << i;

  // The refusing output shows the route, until a report puts its input back.
  const int kept = profile["outputs"][refused - 1]["input"].asInt();
  const int wanted = kept % m.ports + 1;
  Click(QStringLiteral("ButtonOutput_%1").arg(refused));
  Click(QStringLiteral("ButtonInput_%1").arg(wanted));
  EXPECT_EQ(Value(QStringLiteral("SwitchOutput_%1").arg(refused)), QString::number(wanted));
  EXPECT_EQ(RoutingLines(1), QStringList{QStringLiteral("SPO%1SI%2\\r\\n")
                                             .arg(refused, 2, 10, QLatin1Char('0'))
                                             .arg(wanted, 2, 10, QLatin1Char('0'))});
  EXPECT_EQ(StateRoutes(state)[size_t(refused - 1)], kept);
  if (m.reports)
    NextReport([&] { return Value(QStringLiteral("SwitchOutput_%1").arg(refused)) == QString::number(kept); });
}

// An LU4x4E answers no identification request: a link that asks for its status first (a
// serial one) knows it by its report. Its panel only shows state and follows the routing the
// unit reports.
TEST_F(PanelEndToEnd, AnLU4x4EIsKnownByItsReportAndFollowsThem) {
  const Model lu{"lu4x4e", KIND_LU4X4E, "4x4_Switcher.qcp", 4, Link::Rs232, true};
  Connect(lu);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(PanelTemplateName(device->m_nKind), lu.templateFile);
  EXPECT_EQ(device->m_nInputs, 4);
  EXPECT_EQ(device->m_nOutputs, 4);
  ExpectTitle(" Video Matrix 4x4 ");
  EXPECT_TRUE(frame->Log().m_StatusLog.Text().contains("RS232QX-LU4x4E\" Device found"))
      << frame->Log().m_StatusLog.Text().toStdString();

  // Switched at the unit; the next report shows it.
  ASSERT_GT(device->SendCommand("SPO03SI04\r\n"), 0);
  EXPECT_EQ(RoutingLines(1), QStringList{"SPO03SI04\\r\\n"});
  NextReport([&] { return Value("SwitchOutput_3") == "4"; });
  EXPECT_EQ(Value("SwitchOutput_1"), QString::number(profile["outputs"][0]["input"].asInt()));
}

// An 8x8SLIM answers no identification request, and its status replies have no end the link
// knows: a network scan knows it by the report its probe collected. Shown on the canvas, it
// draws that report's routing, and a press routes it over the network link.
TEST_F(PanelEndToEnd, An8x8SlimFoundByANetworkScanIsRoutedFromTheCanvas) {
  ASSERT_TRUE(EnterPrivateNetNamespace());  // port 23 of 127.0.0.2 is this test's
  state = home.Path() + "state.json";
  sim.start(SimPath("/sim_controller"),
            {"--profile", "8x8slim", "--tcp", "127.0.0.2:23", "--state", state, "--verbose"});
  ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
  profile = LoadJson(FixturePath("/sim/controller/profiles/8x8slim.json"))["settings"];
  frame = std::make_unique<ScanFrame>();
  ASSERT_TRUE(frame->Create());
  frame->Scan().NetworkScan().Probe().SetTimings(ProbeTimingsForThisMachine());
  frame->Panes().OnNetworkScan();
  frame->Scan().NetworkScan().OnCommandStep();
  frame->Scan().NetworkScan().OnCommandStep();
  for (const auto& found : frame->DeviceLinks().m_FoundDevices)
    if (found->m_nKind == KIND_8X8SLIM)
      device = found.get();
  ASSERT_NE(device, nullptr) << frame->Log().m_StatusLog.Text().toStdString();

  frame->Selection().SelectCanvasDevice(device, true);
  frame->Selection().ShowCanvasPanelNow();
  ASSERT_EQ(frame->View()->GetProject(), device->m_pProject);
  EXPECT_EQ(PanelTemplateName(device->m_nKind), "8x8NT_Switcher.qcp");
  ExpectTitle(" Video Matrix 8x8 ");
  EXPECT_TRUE(RoutingDrawn());
  RoutingLines();

  Click("ButtonOutput_3");
  Click("ButtonInput_2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return StateRoutes(state).size() > 2 && StateRoutes(state)[2] == 2; }, kWaitMs))
      << RoutingLines().join(' ').toStdString();
  EXPECT_EQ(RoutingLines(1), QStringList{"SPO03SI02\\r\\n"});
  EXPECT_EQ(Value("SwitchOutput_3"), "2");
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(Shown(QStringLiteral("SelectInput_%1").arg(i)), i == 2) << i;
}

// The built-in IP switchers get their templates by kind when shown on the canvas.
TEST_F(PanelEndToEnd, TheBuiltInIPSwitchersShowTheirTemplates) {
  frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame->Create());
  struct {
    int entry;
    int kind;
    const char* subPage;  // a sub-page only that template has
    const char* element;
  } cases[] = {{0, KIND_IP_SWITCHER, "", "Outputs_Slider"}, {1, KIND_NV540_SWITCHER, "VideoWall_Page", "VW_Inputs_Slider"}};
  for (const auto& c : cases) {
    CSDevice* sw = frame->Panes().SwitcherAt(c.entry);
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->m_nKind, c.kind);
    frame->Panes().ShowDeviceOnCanvas(sw, true);
    frame->Selection().ShowCanvasPanelNow();
    CDeviceProject* project = frame->View()->GetProject();
    ASSERT_NE(project, nullptr) << c.kind;
    EXPECT_EQ(project->GetControllingDevice(), sw);
    EXPECT_EQ(sw->m_pProject, project);
    EXPECT_NE(project->FindElement(c.element, "Main_Page", c.subPage, QString()), nullptr) << c.element;
    CElement* title = project->FindElement("Title_Text", "Main_Page", QString(), QString());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetProperty("value"), CSwitcherPanelLogic::ComposeTitle(*sw));
  }
}

// The binding follows the canvas: once the canvas frees a matrix's panel, the matrix's reports
// write nowhere (under ASan a write into the freed project would fail the test).
TEST_F(PanelEndToEnd, AReportAfterThePanelWasFreedWritesNothing) {
  frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame->Create());
  CSDevice matrix(&frame->DeviceLinks());
  matrix.m_nKind = KIND_VEL8X8NT;
  matrix.m_nInputs = matrix.m_nOutputs = 8;
  matrix.m_nSelectedOutput = 1;
  frame->View()->LoadSwitcherTemplate(&matrix);
  ASSERT_NE(matrix.m_pProject, nullptr);
  frame->View()->LoadSwitcherTemplate(frame->Panes().SwitcherAt(0));
  EXPECT_EQ(matrix.m_pProject, nullptr);
  matrix.m_aVideoInput[0] = 4;
  matrix.RefreshPanel();
  matrix.OnPanelEvent("ButtonInput_2", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Switchers, MatrixEndToEnd,
                         ::testing::Values(Model{"vel8x8nt", KIND_VEL8X8NT, "8x8NT_Switcher.qcp", 8, Link::Usb, true},
                                           Model{"vel6x6nt", KIND_VEL6X6NT, "6x6NT_Switcher.qcp", 6, Link::Usb, false}),
                         [](const auto& info) { return std::string(info.param.profile); });

}  // namespace
