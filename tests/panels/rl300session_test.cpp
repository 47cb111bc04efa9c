// The RL300 panel end to end: the simulated relay interface behind a pty is found on "USB",
// shown in Properties, switched to "Open API", written and read back through the panel's own
// controls, and given a firmware file through the file prompt.
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "common/fakeprompts.h"
#include "device/firmwarefakes.h"
#include "panels/taskrl300properties.h"
#include "panels/taskpaneldlg.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kStartMs = 20000;      // a sanitizer build starts slowly
constexpr int kReplyWaitMs = 3000;   // the most a simulated reply may take
constexpr int kSessionTicks = 3000;  // more than a whole session needs

using F = CTaskDevicePanel::Field;

// The main window as the device and the panels see it: the device it selects (or makes the
// canvas device) is the one Properties shows, and showing it again refills the panel.
class FakeWindow : public FakeDeviceHost, public FakePropertiesFrame {
public:
  void ShowDevicePropertiesIfSelected(CSDevice* device) override {
    FakeDeviceHost::ShowDevicePropertiesIfSelected(device);
    if (device && (device == selectedDevice || device == canvasDevice) && host)
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, device);
  }
};

// The main window's part in WM_SERIAL_DATA: hand the message to the device.
class SerialDataHandler : public QObject {
public:
  explicit SerialDataHandler(CSDevice* device) : m_device(device) {}
  bool event(QEvent* e) override {
    if (e->type() != qxms::QxmsMessageEvent::EventType())
      return QObject::event(e);
    auto* m = static_cast<qxms::QxmsMessageEvent*>(e);
    if (m->message == qxms::WM_SERIAL_DATA)
      m_device->OnCommRead(m->wParam, m->lParam);
    return true;
  }

private:
  CSDevice* m_device;
};

void NoWaitAllowed(int ms) { ADD_FAILURE() << "the link waited " << ms << " ms on the UI thread"; }

class RL300Session : public ::testing::Test {
protected:
  void SetUp() override {
    CSDevice::SetLinkWait(&NoWaitAllowed);
    qxms::SetClock(&clock);
    window.panelLogic = &panelLogic;
    window.host = &host;
    host.m_pMainFrame = &window;
    screen.resize(400, 800);
    ASSERT_TRUE(host.Create(&screen));
    host.setGeometry(screen.rect());
    screen.show();
    panel = static_cast<CTaskRL300Properties*>(host.Panel(CDialogProperties::SLOT_RL300));
  }
  void TearDown() override {
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      if (!sim.waitForFinished(kStartMs))
        sim.kill();
    }
    CSDevice::SetLinkWait(nullptr);
    qxms::SetClock(nullptr);
    qunsetenv("QXMS_SERIAL_PORTS");
    ReloadComPortTable();
  }

  bool StartSimulator() {
    const QString link = dir.path() + "/ttySIM0";
    statePath = dir.path() + "/state.json";
    sim.setProgram(QStringLiteral(QXMS_SIM_DIR "/sim_controller"));
    sim.setArguments({"--profile", "rl300", "--link", link, "--state", statePath});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    while (!sim.canReadLine() && sim.waitForReadyRead(kStartMs)) {
    }
    if (sim.readLine().trimmed().isEmpty())
      return false;
    qputenv("QXMS_SERIAL_PORTS", link.toLocal8Bit());
    ReloadComPortTable();
    return true;
  }

  void Own(CSDevice& d) {
    d.SetOwner(&window);
    handler = std::make_unique<SerialDataHandler>(&d);
    poster = std::make_unique<qxms::QtMessagePoster>(handler.get());
    window.poster = poster.get();
  }

  // Ticks the link until `done`, giving each command sent up to 3 s for its reply.
  bool RunUntil(CSDevice& d, const std::function<bool()>& done) {
    for (int i = 0; i < kSessionTicks; ++i) {
      const bool wasReady = !d.m_pController || d.m_pController->m_bReady;
      window.ticker.Tick(1);
      const bool sent = d.m_pController && !d.m_pController->m_bReady &&
                        (wasReady || d.m_pController->m_nIdleTicks == 0);
      if (sent)
        (void)QTest::qWaitFor([&] { return d.m_pController->m_bReady != 0; }, kReplyWaitMs);
      QCoreApplication::processEvents();
      if (done())
        return true;
    }
    return false;
  }
  static bool Idle(const CSDevice& d) {
    // Nothing queued, no reply awaited, and no pause (the network restart after new addresses)
    // still to run.
    return d.m_pController && d.m_pController->IsQueueEmpty() && d.m_pController->m_bReady &&
           d.m_LinkSteps.empty();
  }

  Json::Value SimState() const {
    Json::Value state;
    LoadJsonFile(statePath, state);
    return state;
  }
  void Connect(CSDevice& d);
  CColorEdit* Edit(F f) const { return panel->FieldEdit(f); }
  void Click(int id) { static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(id))->click(); }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  static bool Changed(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kEditedText && e->GetBkColor() == FieldColors::kEditedBack;
  }

  qxms::FakeClock clock;
  FakeWindow window;
  FakeSwitcherPanelLogic panelLogic;
  QWidget screen;
  CDialogProperties host;
  CTaskRL300Properties* panel = nullptr;
  std::unique_ptr<SerialDataHandler> handler;
  std::unique_ptr<qxms::QtMessagePoster> poster;
  QTemporaryDir dir;
  QString statePath;
  QProcess sim;
};

QStringList Labels(const CTaskPanelGroup* group) {
  QStringList labels;
  for (int i = 0; i < group->ItemCount(); ++i)
    if (auto* label = qobject_cast<QLabel*>(group->Item(i)->Content()))
      labels << label->text();
  return labels;
}

void Choose(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// The simulated relay interface found on "USB" and shown in its "Control Extension" layout.
void RL300Session::Connect(CSDevice& d) {
  ASSERT_TRUE(StartSimulator());
  Own(d);
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_nKind == KIND_RL300 && Idle(d) && d.m_tLastReply > 0; }))
      << window.log.toStdString();
  ASSERT_EQ(host.ShownPanel(), panel);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Relays");
  EXPECT_EQ(panel->ControlModeList()->currentText(), "Control Extension");
  EXPECT_FALSE(panel->HasControlTcpPort());
  EXPECT_EQ(panel->PortControls(0).mode->currentText(), "IR Out");
  EXPECT_EQ(Labels(panel->PortControls(0).group),
            (QStringList{"Port Mode:", "Output Signal Level:", "Multicast Group ID for RX:"}));
  EXPECT_EQ(panel->PortControls(1).mode->currentText(), "RS232");
  EXPECT_TRUE(Labels(panel->PortControls(1).group).contains("RS232 Settings:"));
  EXPECT_EQ(panel->PortControls(1).level->LevelEdit()->text(), "5");
  EXPECT_EQ(panel->PortControls(2).mode->currentText(), "Trigger In/Out");
  EXPECT_FALSE(UpdateEnabled());
}

TEST_F(RL300Session, OpenApiPortsAndLevelAreWrittenAndReadBack) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  Choose(panel->ControlModeList(), "Open API");
  for (int i = 0; i < 3; ++i)
    panel->PortControls(i).tcpPort->setText(QString::number(6001 + i));
  panel->ControlTcpPortEdit()->setText("4600");
  panel->PortControls(0).level->LevelEdit()->setText("5");
  EXPECT_TRUE(UpdateEnabled());
  Click(1329);
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d) && !UpdateEnabled(); })) << window.log.toStdString();
  Json::Value state = SimState();
  EXPECT_EQ(state["dc"].asInt(), 4) << state.toStyledString();
  EXPECT_EQ(state["ports"][0]["tcp_port"].asInt(), 4600) << state.toStyledString();
  for (int port = 1; port <= 3; ++port)
    EXPECT_EQ(state["ports"][port]["tcp_port"].asInt(), 6000 + port) << state.toStyledString();
  EXPECT_EQ(state["ports"][1]["rs_tx"].asInt(), 5) << state.toStyledString();
  EXPECT_EQ(d.m_Dev.m_aPortRSTX[1], 5.0f);

  // Read shows what the unit now holds, with nothing left to write.
  host.ReadDeviceSettings();
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  EXPECT_EQ(panel->ControlModeList()->currentText(), "Open API");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(panel->PortControls(i).tcpPort->text(), QString::number(6001 + i));
  EXPECT_EQ(panel->PortControls(0).level->LevelEdit()->text(), "5");
  EXPECT_EQ(panel->PortControls(0).level->Slider()->value(), 5);
  EXPECT_FALSE(UpdateEnabled());
}

TEST_F(RL300Session, AFirmwareFileChosenIsShown) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  const QString path = dir.filePath("relay.qxf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = QxfBytes("QX-RL300", 64, TestImage(64), "1.09", "2026-12-10");
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.close();
  FakePrompts prompts;
  prompts.files.push_back(path);
  static_cast<QPushButton*>(panel->FileButtons()->GetDlgItem(2907))->click();
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, "Select QX-RL300 Firmware");
  EXPECT_EQ(panel->FilePathEdit()->text(), path);
  EXPECT_EQ(panel->FileVersionEdit()->text(), "1.09");
  EXPECT_EQ(panel->FileDateEdit()->text(), "2026-12-10");
  EXPECT_EQ(panel->FileDeviceEdit()->text(), "QX-RL300");
}

}  // namespace
