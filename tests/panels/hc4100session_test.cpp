// The HC4100 panel end to end: the simulated controller behind a pty is found on "USB", shown in
// Properties, edited, written, read back and given the time, all through the panel's own
// controls and the host's toolbar commands.
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskhc4100properties.h"
#include "panels/taskpaneldlg.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"

#include <QLineEdit>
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

class HC4100Session : public ::testing::Test {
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
    panel = static_cast<CTaskHC4100Properties*>(host.Panel(CDialogProperties::SLOT_HC4100));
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
    sim.setArguments({"--profile", "hc4100", "--link", link, "--state", statePath});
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
  CTaskHC4100Properties* panel = nullptr;
  std::unique_ptr<SerialDataHandler> handler;
  std::unique_ptr<qxms::QtMessagePoster> poster;
  QTemporaryDir dir;
  QString statePath;
  QProcess sim;
};

// The simulated controller found on "USB" and shown with the profile's values.
void HC4100Session::Connect(CSDevice& d) {
  ASSERT_TRUE(StartSimulator());
  Own(d);
  d.StartUsbScan();
  ASSERT_TRUE(RunUntil(d, [&] { return d.m_nKind == KIND_HC4100 && Idle(d) && d.m_tLastReply > 0; }))
      << window.log.toStdString();
  ASSERT_EQ(host.ShownPanel(), panel);
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  EXPECT_TRUE(IsSameMACAddress(Edit(F::FIELD_MAC)->text(), "00:1A:2B:3C:4D:5E"));
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_IP)->text(), "192.168.1.100")) << Edit(F::FIELD_IP)->text().toStdString();
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_MASK)->text(), "255.255.255.0"));
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_GATEWAY)->text(), "192.168.1.1"));
  EXPECT_TRUE(panel->ClockEdit()->text().startsWith("[7.12-13-26][13:45:00]"));
  EXPECT_FALSE(UpdateEnabled());
  EXPECT_EQ(window.toggles, (std::array<int, 2>{1, 0}));
}

TEST_F(HC4100Session, NewNameAndAddressesAreWrittenAndConfirmed) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  Edit(F::FIELD_NAME)->setText("Stage Rack");
  Edit(F::FIELD_IP)->setText("192.168.1.150");
  Edit(F::FIELD_MASK)->setText("255.255.0.0");
  Edit(F::FIELD_GATEWAY)->setText("192.168.1.254");
  for (F f : {F::FIELD_NAME, F::FIELD_IP, F::FIELD_MASK, F::FIELD_GATEWAY})
    EXPECT_TRUE(Changed(Edit(f))) << f;
  EXPECT_TRUE(UpdateEnabled());
  EXPECT_EQ(window.toggles[1], 1);
  Click(1329);
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  // Each acknowledgement refills the panel: the fields turn black on white.
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d) && !UpdateEnabled(); })) << window.log.toStdString();
  const Json::Value state = SimState();
  EXPECT_EQ(state["name"].asString(), "Stage Rack") << state.toStyledString();
  EXPECT_TRUE(IsSameIPAddress(QString::fromStdString(state["ip"].asString()), "192.168.1.150")) << state.toStyledString();
  EXPECT_TRUE(IsSameIPAddress(QString::fromStdString(state["mask"].asString()), "255.255.0.0"));
  EXPECT_TRUE(IsSameIPAddress(QString::fromStdString(state["gateway"].asString()), "192.168.1.254"));
  for (F f : {F::FIELD_NAME, F::FIELD_IP, F::FIELD_MASK, F::FIELD_GATEWAY})
    EXPECT_TRUE(Unchanged(Edit(f))) << f;
  EXPECT_EQ(window.toggles[1], 0);
}

TEST_F(HC4100Session, ReadShowsTheUnitsValuesAndSetTimeSetsItsClock) {
  CSDevice d;
  ASSERT_NO_FATAL_FAILURE(Connect(d));
  // Edits left unwritten; Read Device Settings shows what the unit holds, its name included.
  Edit(F::FIELD_NAME)->setText("Scratch");
  Edit(F::FIELD_GATEWAY)->setText("10.0.0.1");
  EXPECT_TRUE(UpdateEnabled());
  host.ReadDeviceSettings();
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  EXPECT_EQ(Edit(F::FIELD_NAME)->text(), "Main");
  EXPECT_TRUE(IsSameIPAddress(Edit(F::FIELD_GATEWAY)->text(), "192.168.1.1"));
  EXPECT_TRUE(Unchanged(Edit(F::FIELD_NAME)));
  EXPECT_FALSE(UpdateEnabled());

  // Set Time gives the unit the computer's time.
  clock.Set(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));  // a Monday
  Click(1330);
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  EXPECT_EQ(SimState()["clock"].asString(), "[1.12-14-26][09:30:00]") << SimState().toStyledString();
}

}  // namespace
