// The LU8x8E panel end to end over the network: the simulated unit listens on its own loopback
// address and port 23, is read through the real controller link, given a new gateway through the
// panel, restarts its network, and shows the gateway after the next read. Runs inside the test
// namespace (unshare -n), where 127.0.0.6 is the unit's own.
#include "core/jsonfile.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/firmwarefakes.h"
#include "common/fakeswitcherpanel.h"
#include "common/sessionfixture.h"
#include "device/hc_controller.h"
#include "network/controllerlinkhost.h"
#include "network/mastercontrollerlink.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasklu8x8eproperties.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kMaxTicks = 3000;
const QString kUnitAddress = QStringLiteral("127.0.0.6");

using F = CTaskDevicePanel::Field;

// The main window as the device, the link and the panels see it: the device is the selected
// one, and showing it again refills the panel.
class FakeWindow : public FirmwareHost, public FakePropertiesFrame, public IControllerLinkHost {
public:
  void ShowDevicePropertiesIfSelected(CSDevice* device) override {
    FirmwareHost::ShowDevicePropertiesIfSelected(device);
    if (device && device == selectedDevice && host)
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, device);
  }
  IControllerTcpLink* ControllerTcpLink() override { return adapter; }
  QString FormatTimeStamp() override { return FirmwareHost::FormatTimeStamp(); }
  void AddStatusLine(const QString& text) override { FirmwareHost::AddStatusLine(text); }
  int VerboseLevel() const override { return 0; }
  CSDevice* CanvasDevice() override { return nullptr; }
  CSDevice* SelectedDevice() override { return selectedDevice; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  bool IsDownloadCaptureActive() override { return false; }
  bool IsRescanActive() override { return false; }
  void DeliverControllerData(CSDevice* d, const char* bytes, int count) override {
    d->OnDataReceived(reinterpret_cast<const uint8_t*>(bytes), count);
  }
  void DeliverCommData(CSDevice*, uintptr_t, intptr_t) override {}
  void RunLoadingDialog(CSDevice*) override {}
  void StartLinkTimer(double) override {}
  void StopLinkTimer() override {}

  IControllerTcpLink* adapter = nullptr;
};

// The panel logic's part in showing the device: the main window shows it again (the status
// report's values reach the panel that way).
class PanelLogic : public FakeSwitcherPanelLogic {
public:
  void ShowInProperties(CSDevice& device) override {
    FakeSwitcherPanelLogic::ShowInProperties(device);
    if (window)
      window->ShowDevicePropertiesIfSelected(&device);
  }
  IDeviceHost* window = nullptr;
};

class LU8x8ESession : public ::testing::Test {
protected:
  void SetUp() override {
    CSDevice::SetLinkWait(&session::NoWaitAllowed);
    qxms::SetClock(&clock);
    window.host = &host;
    window.panelLogic = &panelLogic;
    panelLogic.window = &window;
    window.poster = &tcp.poster;
    host.m_pMainFrame = &window;
    screen.resize(400, 800);
    ASSERT_TRUE(host.Create(&screen));
    host.setGeometry(screen.rect());
    screen.show();
    panel = static_cast<CTaskLU8x8EProperties*>(host.Panel(CDialogProperties::SLOT_LU8X8E));
  }
  void TearDown() override {
    d.StopTimer();
    session::StopSimulator(sim);
    CSDevice::SetLinkWait(nullptr);
    qxms::SetClock(nullptr);
  }

  // The unit listening at its address, and the device connected to it; `scanMac`: the network
  // scan's identification gave the MAC (a unit reached by its address alone has none).
  void Connect(bool scanMac = true) {
    statePath = dir.path() + "/state.json";
    ASSERT_TRUE(
        session::StartSimulator(sim, {"--profile", "lu8x8e", "--tcp", kUnitAddress + ":23", "--state", statePath}));
    tcp.Open(&window);
    window.adapter = tcp.adapter.get();
    d.SetOwner(&window);
    window.selectedDevice = &d;
    d.m_nKind = KIND_LU8X8E;
    d.m_strModel = DeviceModelText(KIND_LU8X8E);
    d.m_nInputs = d.m_nOutputs = 8;
    d.m_Dev.m_strIP = kUnitAddress;
    d.m_Dev.m_strTcpPort = "23";
    d.m_Edit = d.m_Dev;
    // What the network scan's identification reply gave (the status report gives only the
    // unit's copy of its MAC).
    if (scanMac)
      d.m_Edit.m_strMAC = "00:1A:2B:3C:4D:8E";
    d.m_pController = std::make_unique<CControllerLink>(&d, KIND_LU8X8E);
    d.m_nLinkType = 1;
    d.StartTimer(CSDevice::kNetworkTickSeconds);
    tcp.link->ReconnectController(d.m_Dev.m_strIP, d.m_Dev.m_strTcpPort);
    ASSERT_TRUE(Run([&] { return tcp.link->IsControllerConnected(); }));
    host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d);
    ASSERT_NO_FATAL_FAILURE(ReadAgain());
  }

  // Ticks the device and the link with a millisecond of events between ticks.
  bool Run(const std::function<bool()>& done, int maxTicks = kMaxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
      window.ticker.Tick(1);
      tcp.link->OnTick();
      session::PumpMs(1);
      if (done())
        return true;
    }
    return false;
  }
  bool Idle() const {
    return d.m_pController->IsQueueEmpty() && d.m_pController->m_bReady && d.m_LinkSteps.empty();
  }
  void ReadAgain() {
    host.ReadDeviceSettings();
    ASSERT_FALSE(d.m_pController->IsQueueEmpty());
    ASSERT_TRUE(Run([&] { return Idle(); })) << window.log.toStdString();
  }
  Json::Value SimState() const {
    Json::Value state;
    LoadJsonFile(statePath, state);
    return state;
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }

  qxms::FakeClock clock;
  FakeWindow window;
  PanelLogic panelLogic;
  session::TcpLink tcp;
  QWidget screen;
  CDialogProperties host;
  CTaskLU8x8EProperties* panel = nullptr;
  CSDevice d;
  QTemporaryDir dir;
  QString statePath;
  QProcess sim;
};

TEST_F(LU8x8ESession, ANewGatewayIsWrittenAndReadBackAfterTheRestart) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "QX-LU8x8E");
  EXPECT_EQ(panel->FieldEdit(F::FIELD_MAC)->text(), "00:1A:2B:3C:4D:8E");
  // A fill shows the pending addresses, which the field's rule keeps in their padded form.
  EXPECT_TRUE(IsSameIPAddress(panel->FieldEdit(F::FIELD_IP)->text(), kUnitAddress));
  EXPECT_TRUE(IsSameIPAddress(panel->FieldEdit(F::FIELD_GATEWAY)->text(), "127.0.0.1"));
  EXPECT_EQ(panel->FieldEdit(F::FIELD_MASK)->text(), "255.0.0.0");
  EXPECT_EQ(panel->FieldEdit(F::FIELD_PORT)->text(), "23");
  EXPECT_FALSE(UpdateEnabled());

  // An input mode is kept here and sent nowhere.
  QComboBox* input3 = panel->InputsDialog()->List(1483);
  input3->setCurrentIndex(2);
  emit input3->activated(2);
  EXPECT_EQ(d.m_aAnalogType[2], 3);
  EXPECT_TRUE(d.m_pController->IsQueueEmpty());

  panel->FieldEdit(F::FIELD_GATEWAY)->setText("127.0.0.9");
  ASSERT_TRUE(UpdateEnabled());
  static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(1329))->click();
  EXPECT_EQ(d.m_pController->QueuedWords(), (std::vector<int>{21, 23}));
  // The unit applies its network and comes back; the device waits its 5 s of ticks, connects
  // again and reads everything.
  ASSERT_TRUE(Run([&] { return !d.m_LinkSteps.empty(); })) << window.log.toStdString();
  EXPECT_EQ(SimState()["gateway"].asString(), "127.0.0.9") << SimState().toStyledString();
  EXPECT_EQ(window.waits, std::vector<int>{5});
  d.m_Dev.m_strMAC.clear();  // the read after the restart gives it back
  ASSERT_TRUE(Run([&] { return Idle() && tcp.link->IsControllerConnected() && !d.m_Dev.m_strMAC.isEmpty(); }))
      << window.log.toStdString();

  d.m_Dev.m_strGateway = d.m_Edit.m_strGateway = "0.0.0.0";
  ASSERT_NO_FATAL_FAILURE(ReadAgain());
  EXPECT_TRUE(IsSameIPAddress(panel->FieldEdit(F::FIELD_GATEWAY)->text(), "127.0.0.9"));
  EXPECT_EQ(d.m_Dev.m_strGateway, "127.0.0.9");
  EXPECT_FALSE(UpdateEnabled());
}

// The expansion values typed are written by Update and taken at the unit's answers: the unit
// holds them and nothing is left unsent.
TEST_F(LU8x8ESession, TheExpansionValuesTypedAreWrittenAndTaken) {
  using E = CTaskExpansionMatrixPanel::Expansion;
  ASSERT_NO_FATAL_FAILURE(Connect());
  panel->ExpansionEdit(E::EXP_INPUTS)->setText("12");
  panel->ExpansionEdit(E::EXP_OUTPUTS)->setText("16");
  panel->ExpansionEdit(E::EXP_UNIT)->setText("2");
  panel->ExpansionEdit(E::EXP_SYSTEM_ADDRESS)->setText("5");
  ASSERT_TRUE(UpdateEnabled());
  static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(1329))->click();
  ASSERT_TRUE(Run([&] { return Idle(); })) << window.log.toStdString();
  const Json::Value held = SimState();
  EXPECT_EQ(held["exp_inputs"].asInt(), 12) << held.toStyledString();
  EXPECT_EQ(held["exp_outputs"].asInt(), 16);
  EXPECT_EQ(held["exp_mode"].asInt(), 2);
  EXPECT_EQ(held["system_id"].asInt(), 5);
  EXPECT_FALSE(panel->IsUnsentOf(&d));
  ASSERT_NO_FATAL_FAILURE(ReadAgain());
  EXPECT_EQ(panel->ExpansionEdit(E::EXP_SYSTEM_ADDRESS)->text(), "5");
  EXPECT_FALSE(UpdateEnabled());
}

// Reached by its address alone, the unit's status report gives only the unit's copy of its MAC:
// the panel shows that one, and Update writes no empty MAC.
TEST_F(LU8x8ESession, AUnitReachedByAddressNeverGetsAnEmptyMac) {
  ASSERT_NO_FATAL_FAILURE(Connect(false));
  ASSERT_FALSE(d.m_Dev.m_strMAC.isEmpty());
  EXPECT_TRUE(IsSameMACAddress(panel->FieldEdit(F::FIELD_MAC)->text(), d.m_Dev.m_strMAC));
  EXPECT_FALSE(UpdateEnabled());
  panel->FieldEdit(F::FIELD_GATEWAY)->setText("127.0.0.9");
  ASSERT_TRUE(UpdateEnabled());
  static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(1329))->click();
  EXPECT_EQ(d.m_pController->QueuedWords(), (std::vector<int>{21, 23}));
}

}  // namespace
