// The panels with audio end to end through the main window: a simulated Vel8x8R or Tar8x8 found
// on "USB" is shown on the canvas, presses and slider drags on the canvas reach the simulator as
// the unit's lines, and its next status report redraws the panel.
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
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

class AudioPanelEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    qxms::ResetFolders();
    const QString res = home.Path() + "res/";
    QDir().mkpath(res);
    const QDir source(FixturePath("/../res"));
    // The pictures of the panels' buttons and sliders only for screenshots.
    QStringList files{"*.qcp"};
    if (!qEnvironmentVariable("QXMS_SCREENSHOT_DIR").isEmpty())
      files << "panel_*.png";
    for (const QString& name : source.entryList(files))
      ASSERT_TRUE(QFile::copy(source.filePath(name), res + name));
  }
  void TearDown() override {
    frame.reset();
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      if (!sim.waitForFinished(2000))
        sim.kill();
    }
    ::unsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
  }

  // Starts the simulator and the window, connects over "USB" and waits until a report of the
  // identified device is drawn (`drawn` tells).
  void Connect(const char* profile, int kind, const std::function<bool()>& drawn) {
    const QString link = home.Path() + "ttySIM0";
    state = home.Path() + "state.json";
    sim.start(SimPath("/sim_controller"),
              QStringList{"--profile", profile, "--link", link, "--state", state, "--verbose"});
    ASSERT_TRUE(sim.waitForReadyRead(kWaitMs));
    ::setenv("QXMS_SERIAL_PORTS", link.toLocal8Bit().constData(), 1);
    ReloadComPortTable();
    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    logic = std::make_unique<CountingPanelLogic>(frame->Canvas().m_pPanelLogic);
    frame->Canvas().m_pPanelLogic = logic.get();
    ASSERT_TRUE(frame->Create());
    frame->DeviceLinks().StartDirectConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          device = frame->Selection().m_pCanvasDevice;
          return frame->View()->GetProject() && device && device->m_nKind == kind && device->m_pController;
        },
        kWaitMs))
        << frame->Log().m_StatusLog.Text().toStdString();
    NextReport(drawn);
    Lines();
  }
  // One status report, asked for now; drawn once `drawn` holds.
  void NextReport(const std::function<bool()>& drawn = {}) {
    ASSERT_NE(device->m_pController, nullptr);
    const int before = logic->refreshes;
    device->m_pController->QueueStatusPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->refreshes > before && (!drawn || drawn()); }, kWaitMs))
        << frame->Log().m_StatusLog.Text().toStdString();
  }

  CElement* Element(const QString& name, const QString& subPage) {
    CDeviceProject* p = frame->View()->GetProject();
    return p ? p->FindElement(name, "Main_Page", subPage, QString()) : nullptr;
  }
  QString Value(const QString& name, const QString& subPage = QString()) {
    CElement* e = Element(name, subPage);
    return e ? e->GetProperty("value") : QStringLiteral("<missing>");
  }
  bool Shown(const QString& name, const QString& subPage) {
    CElement* e = Element(name, subPage);
    return e && e->GetRuntimeVisible() != 0.0;
  }
  QPoint Centre(const QString& name, const QString& subPage) {
    CElement* e = Element(name, subPage);
    EXPECT_NE(e, nullptr) << name.toStdString();
    if (!e)
      return {};
    const PanelRect r = e->GetVisibleRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(const QString& name, const QString& subPage = QString()) {
    frame->View()->RenderCanvas(1028, 772);  // zoom 100: client points are page points
    const QPoint p = Centre(name, subPage);
    frame->View()->OnLButtonDown(0, p.x(), p.y());
    frame->View()->OnLButtonUp(0, p.x(), p.y());
    // The press completes on the touch timer's ticks; a press during them would be refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->HasObjectTimers(); }, kWaitMs));
  }
  // The "SP" lines the simulator received since the last call, once `count` have come; the
  // name reads of the identification are left out. One read may hold several lines, and a
  // line may end in a later read: the received text is taken as one stream.
  QStringList Lines(int count = 0) {
    const QString end = QStringLiteral("\\r\\n");
    auto collect = [&] {
      m_pending += QString::fromLatin1(sim.readAllStandardError());
      const int log = m_pending.lastIndexOf('\n');
      if (log >= 0) {
        for (const QString& l : m_pending.left(log).split('\n'))
          if (l.startsWith("RX "))
            m_received += l.mid(3);
        m_pending.remove(0, log + 1);
      }
      for (int at; (at = m_received.indexOf(end)) >= 0; m_received.remove(0, at + end.size())) {
        const QString line = m_received.left(at).section(QStringLiteral("\\r"), -1);
        if (line.startsWith("SP") && !line.contains("RN"))
          m_lines << line + end;
      }
      return m_lines.size() >= count;
    };
    (void)QTest::qWaitFor(collect, count > 0 ? kWaitMs : 200);
    return std::exchange(m_lines, {});
  }
  Json::Value State() { return LoadJson(state); }
  // With QXMS_SCREENSHOT_DIR set (under Xvfb) the canvas and the window are saved as they are.
  void Shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
    if (folder.isEmpty())
      return;
    frame->View()->RenderPage(1.0f).save(QDir(folder).filePath(name + ".png"));
    if (!frame->Window().isVisible()) {
      frame->Window().resize(1600, 1000);
      frame->Window().show();
      (void)QTest::qWaitForWindowExposed(&frame->Window());
    }
    QTest::qWait(200);
    frame->Window().grab().save(QDir(folder).filePath(name + "_window.png"));
  }

  TempHome home;
  QString state;
  QProcess sim;
  std::unique_ptr<CTestWindow> frame;
  std::unique_ptr<CountingPanelLogic> logic;
  CSDevice* device = nullptr;
  QStringList m_lines;
  QString m_pending, m_received;
};

const QString kSwitcher = QStringLiteral("Switcher_Page");
const QString kSettings = QStringLiteral("Settings_Page");

TEST_F(AudioPanelEndToEnd, Vel8x8RSettingsReachTheUnitAndComeBackInItsReport) {
  Connect("vel8x8r", KIND_VEL8X8R, [&] { return Value("SwitchOutput_3", kSwitcher) == "3"; });
  if (HasFatalFailure())
    return;
  Click("ButtonOutput_2", kSwitcher);
  Click("Settings_Button");
  EXPECT_EQ(Value("Settings_Button"), "down");
  EXPECT_TRUE(Shown("VolumePlus_Button", kSettings));
  EXPECT_EQ(Value("VideoWallSettings_Text", kSettings), "Output 2 Settings");
  EXPECT_EQ(Value("Volume_Slider", kSettings), "50");
  EXPECT_EQ(Value("Power_Title", kSettings), "Output Enable");
  EXPECT_TRUE(Lines().isEmpty()) << "choosing sends nothing";
  Shoot("vel8x8r_settings");

  Click("VolumePlus_Button", kSettings);
  EXPECT_EQ(Lines(1), QStringList{"SPO02AV51\\r\\n"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return State()["outputs"][1]["volume"].asInt() == 51; }, kWaitMs));
  device->m_aVolume[1] = 0;  // the report, not the press, puts it back
  NextReport([&] { return device->m_aVolume[1] == 51; });
  EXPECT_EQ(Value("Volume_Slider", kSettings), "51");
  EXPECT_EQ(Value("Volume_Slider", kSwitcher), "51");

  Click("OutputOff_Button", kSettings);
  EXPECT_EQ(Lines(1), QStringList{"SPO02OFF\\r\\n"});
  device->m_aOutputOn[1] = 1;
  NextReport([&] { return device->m_aOutputOn[1] == 0; });
  EXPECT_EQ(Value("Power_Title", kSettings), "Output Disable");
  EXPECT_EQ(Value("OutputOff_Button", kSettings), "down");

  // A drag: one line per position the slider reported, and the unit ends at the last.
  frame->View()->RenderCanvas(1028, 772);
  const QPoint p = Centre("Volume_Slider", kSettings);
  logic->sliders.clear();
  frame->View()->OnLButtonDown(0, p.x(), p.y());
  for (int dx : {9, 23, 40, 41, 70})
    frame->View()->OnMouseMove(0, p.x() + dx, p.y());
  frame->View()->OnLButtonUp(0, p.x() + 70, p.y());
  ASSERT_GE(logic->sliders.size(), 3) << logic->sliders.join(' ').toStdString();
  QStringList want;
  for (const QString& s : logic->sliders) {
    ASSERT_TRUE(s.startsWith("Volume_Slider=")) << s.toStdString();
    want << QStringLiteral("SPO02AV%1\\r\\n").arg(s.section('=', 1).toInt(), 2, 10, QLatin1Char('0'));
  }
  EXPECT_EQ(Lines(want.size()), want);
  const int last = logic->sliders.last().section('=', 1).toInt();
  EXPECT_TRUE(QTest::qWaitFor([&] { return State()["outputs"][1]["volume"].asInt() == last; }, kWaitMs));
  NextReport([&] { return Value("Volume_Slider", kSwitcher) == QString::number(last); });
  Click("Switcher_Button");
  Shoot("vel8x8r_switcher");
}

// About 2 s alone, and more when the whole suite shares the machine: it waits for three full
// status reports of the simulated unit, each read through the USB link at the link's own tick
// pace, which a test cannot hurry without bypassing the path it checks.
TEST_F(AudioPanelEndToEnd, Tar8x8RoutesAPcmInputAndKeepsAnAssociation) {
  const QString p8 = QStringLiteral("Switcher8x8_Page"), p16 = QStringLiteral("Switcher16x8_Page");
  Connect("tar8x8", KIND_TAR8X8,
          [&] { return Value("TypeOutput_1", p8) == "Separate Analog and PCM" && Value("SwitchOutput_2", p16) == "2 P"; });
  if (HasFatalFailure())
    return;
  ASSERT_GE(device->m_Inputs.size(), 3u);
  EXPECT_EQ(Value("NameInput_3", p16), device->m_Inputs[2]->m_strHost) << "the analog side's name";
  EXPECT_EQ(Value("NamePCMInput_3", p16), device->m_Inputs[2]->m_strMAC);
  EXPECT_EQ(Value("ButtonIT_PCM_2", p8), "down");

  Click("Switcher16x8_Button");
  EXPECT_TRUE(Shown("ButtonPCMInput_2", p16));
  Click("ButtonOutput_3", p16);
  Click("ButtonPCMInput_2", p16);
  EXPECT_EQ(Lines(1), QStringList{"SPO03SP02\\r\\n"});
  // The model says so already; the report must say the same.
  device->m_aVgaFlag[2] = 0;
  device->m_aAudioInput[2] = device->m_aVideoInput[2] = 7;
  NextReport([&] { return device->m_aVideoInput[2] == 2; });
  EXPECT_EQ(Value("SwitchOutput_3", p16), "2 P");
  EXPECT_EQ(Value("SwitchOutput_3", p8), "2");
  EXPECT_TRUE(Shown("SelectPCMInput_2", p16));
  EXPECT_FALSE(Shown("SelectInput_2", p16));
  EXPECT_TRUE(Shown("SelectOutput_3", p16));

  Click("Switcher8x8_Button");
  Click("ButtonIT_BOTH_4", p8);
  EXPECT_EQ(Lines(1), QStringList{"SPI04AA3\\r\\n"});
  EXPECT_EQ(Value("ButtonIT_BOTH_4", p8), "down");
  ASSERT_TRUE(QTest::qWaitFor([&] { return State()["inputs"][3]["assoc"].asString() == "Both"; }, kWaitMs));
  device->m_aAnalogAssoc[3] = 0;
  NextReport([&] { return device->m_aAnalogAssoc[3] == 2; });
  EXPECT_EQ(Value("ButtonIT_BOTH_4", p8), "down");
  EXPECT_EQ(Value("ButtonIT_LR_4", p8), "up");
  Shoot("tar8x8_switcher8x8");
  Click("Switcher16x8_Button");
  Shoot("tar8x8_switcher16x8");
  Click("Settings_Button");
  EXPECT_EQ(Value("VideoWallSettings_Text", kSettings), "Output 3 Settings");
  Shoot("tar8x8_settings");
}

// The Vel6x6R has no identification of its own: its panel is drawn from a model on the canvas
// (a press would open its link).
TEST_F(AudioPanelEndToEnd, Vel6x6RPanelDrawnFromItsModel) {
  frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame->Create());
  CSDevice matrix(&frame->DeviceLinks());
  matrix.m_nKind = KIND_VEL6X6R;
  matrix.m_nInputs = matrix.m_nOutputs = 6;
  matrix.m_aVideoInput = {2, 2, 3, 6, 5, 1, 1, 1};
  matrix.m_nSelectedOutput = 4;
  frame->View()->LoadSwitcherTemplate(&matrix);
  ASSERT_NE(matrix.m_pProject, nullptr);
  matrix.RefreshPanel();
  CElement* routed = matrix.m_pProject->FindElement("SwitchOutput_4", "Main_Page", kSwitcher, QString());
  ASSERT_NE(routed, nullptr);
  EXPECT_EQ(routed->GetProperty("value"), "6");
  Shoot("vel6x6r_switcher");
  frame->View()->LoadSwitcherTemplate(frame->Panes().SwitcherAt(0));  // the canvas lets go of the matrix
}

}  // namespace
