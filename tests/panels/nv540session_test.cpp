// The NV540 panels end to end: a simulated decoder (and encoder) on its own loopback address,
// reached through the real controller TCP link as the main window reaches it, shown in
// Properties, edited through the panel's own controls, written, and read back.
#include "common/fakehost.h"
#include "common/fakeswitcherpanel.h"
#include "common/sessionfixture.h"
#include "common/testutil.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/controllerlinkhost.h"
#include "network/mastercontrollerlink.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasknv540properties.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests the panels against a simulator in another process, with the test itself turning every
// wheel. Connect starts the simulator, wires the device, the link and the fake window together and
// does a first read; a test then edits widgets, clicks a button and calls Run, which ticks the
// device and the link until a condition holds. Bytes from the link reach the device through
// LinkHost, and the window fake shows the device again so that the panel refills. Results are
// checked in the panel, in the simulator's state file, and once more after a fresh read.
constexpr int kMaxTicks = 3000;
constexpr int kQuietTicks = 30;

using F = CTaskDevicePanel::Field;
using P = CTaskNV540Properties;
using V = CNV540VASTaskPanelDlg;
using W = CNV540VWallTaskPanelDlg;

// The main window as the device, the link and the panels see it: the canvas device is the one
// Properties shows, and showing it again refills the panel.
class FakeWindow : public FakeDeviceHost, public FakePropertiesFrame {
public:
  // The base runs first; the panel is then refilled only for the device that Connect made the
  // canvas device. A null device or an unset host shows nothing.
  void ShowDevicePropertiesIfSelected(CSDevice* device) override {
    FakeDeviceHost::ShowDevicePropertiesIfSelected(device);
    if (device && device == canvasDevice && host)
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, device);
  }
  IControllerTcpLink* ControllerTcpLink() override { return adapter; }
  // Not owned: it points to the adapter held by the TcpLink fixture and is null until Connect has
  // opened that.
  IControllerTcpLink* adapter = nullptr;
};

// The panel logic shows the device in Properties, as the main window's does.
class PanelLogic : public FakeSwitcherPanelLogic {
public:
  void ShowInProperties(CSDevice& device) override {
    FakeSwitcherPanelLogic::ShowInProperties(device);
    if (host)
      host->ShowProperties(CDialogProperties::PAGE_DEVICE, &device);
  }
  CDialogProperties* host = nullptr;
};

// Gives the link the little it needs here: one device to work for and a way to pass it the bytes
// received. Status lines, comm data and the loading dialog are dropped.
class LinkHost : public IControllerLinkHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString&) override {}
  int VerboseLevel() const override { return 0; }
  CSDevice* CanvasDevice() override { return device; }
  CSDevice* SelectedDevice() override { return nullptr; }
  CSDevice* DirectConnectionDevice() override { return nullptr; }
  bool IsDownloadCaptureActive() override { return false; }
  bool IsRescanActive() override { return false; }
  void DeliverControllerData(CSDevice* d, const char* bytes, int count) override {
    d->OnDataReceived(reinterpret_cast<const uint8_t*>(bytes), count);
  }
  void DeliverCommData(CSDevice*, uintptr_t, intptr_t) override {}
  void RunLoadingDialog(CSDevice*) override {}
  // Starts nothing: Run calls the link's OnTick itself, so the link moves only at the test's pace.
  void StartLinkTimer(double) override {}
  void StopLinkTimer() override {}
  CSDevice* device = nullptr;
};

class NV540Session : public ::testing::Test {
protected:
  void SetUp() override {
    CSDevice::SetLinkWait(&session::NoWaitAllowed);
    // The global clock points to a member of this fixture from here on, so TearDown must unset it.
    qxms::SetClock(&clock);
    window.host = &host;
    window.panelLogic = &panelLogic;
    panelLogic.host = &host;
    window.poster = &tcp.poster;
    host.m_pMainFrame = &window;
    screen.resize(400, 900);
    ASSERT_TRUE(host.Create(&screen));
    host.setGeometry(screen.rect());
    screen.show();
  }
  void TearDown() override {
    d.StopTimer();
    session::StopSimulator(sim);
    // Both hooks are global and outlive the fixture; left in place, the clock would point to a
    // destroyed object in the next test.
    CSDevice::SetLinkWait(nullptr);
    qxms::SetClock(nullptr);
  }

  // The simulated unit at `address`:23, linked and read into the panel. The test has a
  // network of its own, so that fixed addresses and port 23 meet no other test's units.
  void Connect(const char* profile, int kind, const char* address) {
    // Must come before the simulator starts, as a child process inherits the network namespace of
    // its parent.
    ASSERT_TRUE(EnterPrivateNetNamespace());
    statePath = dir.path() + "/state.json";
    ASSERT_TRUE(session::StartSimulator(sim, {"--profile", profile, "--tcp", QString::fromLatin1(address) + ":23",
                                              "--state", statePath, "--system-id", "7", "--name", "Hall",
                                              "--verbose"}));
    tcp.Open(&linkHost);
    window.adapter = tcp.adapter.get();
    linkHost.device = &d;
    d.m_nKind = kind;
    d.m_strModel = DeviceModelText(kind);
    d.m_Dev.m_strIP = QString::fromLatin1(address);
    d.m_Dev.m_strTcpPort = "23";
    // The edit copy starts equal to the device copy, so that nothing counts as changed before the
    // first read.
    d.m_Edit = d.m_Dev;
    d.m_nLinkType = 1;
    d.SetOwner(&window);
    window.canvasDevice = &d;
    d.m_pController = std::make_unique<CControllerLink>(&d, kind);
    d.StartTimer(0.01);
    tcp.link->ReconnectController(d.m_Dev.m_strIP, d.m_Dev.m_strTcpPort);
    // The connection is made while Run pumps events and ticks, so nothing may be read from the
    // unit before this holds.
    ASSERT_TRUE(Run([&] { return tcp.link->IsControllerConnected(); }));
    // The decoder's panel sits in the RX slot and the encoder's in the TX slot; the cast relies on
    // both holding the same panel class.
    panel = static_cast<P*>(
        host.Panel(kind == KIND_NV540DEC ? CDialogProperties::SLOT_NV540_RX : CDialogProperties::SLOT_NV540_TX));
    host.ShowProperties(CDialogProperties::PAGE_DEVICE, &d);
    ReadAll();
  }
  // Clicks the panel's Read button and waits for the exchange to end. The clock moves on before
  // the time is noted, so the stamp of an earlier reply cannot satisfy the wait; >= is used
  // because a new reply may be stamped in that same second.
  void ReadAll() {
    clock.Advance(1000);
    const int64_t before = clock.NowSeconds();
    static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_READ))->click();
    ASSERT_TRUE(RunUntilQuiet([&] { return d.m_tLastReply >= before; })) << "the read did not end";
  }
  // True only when no side has work left: no queued command, no reply awaited, no link steps and a
  // link that is not busy. Without a controller it is false.
  bool Idle() const {
    return d.m_pController && d.m_pController->IsQueueEmpty() && d.m_pController->m_bReady && d.m_LinkSteps.empty() &&
           !tcp.link->IsBusy();
  }
  // Bounded by wall time as well as ticks: the simulator is another process, slow on a busy
  // machine, and the ticks spent waiting for it do not count against the bound.
  bool Run(const std::function<bool()>& done) {
    QDeadlineTimer deadline(15000);
    // The loop gives up only when both bounds are passed: 3000 ticks done in 2 seconds still go on
    // to 15 seconds, and a slow run past 15 seconds still gets its 3000 ticks.
    for (int i = 0; i < kMaxTicks || !deadline.hasExpired(); ++i) {
      window.ticker.Tick(1);
      tcp.link->OnTick();
      // Time passes only while a reply is awaited or the link has steps to run.
      if ((d.m_pController && !d.m_pController->m_bReady) || tcp.link->IsBusy())
        session::PumpMs(1);
      else
        QCoreApplication::processEvents();
      // Checked after the ticks and events of the round, so it sees what they have just delivered.
      if (done())
        return true;
    }
    return false;
  }
  // Runs until `done` and the link has been idle for a while: between two commands of a
  // session the link may look idle for a tick.
  bool RunUntilQuiet(const std::function<bool()>& done) {
    int quiet = 0;
    return Run([&] {
      // Counts idle ticks in a row: one busy tick, or `done` turning false, starts again from 0.
      // `done` is not called while the link is busy.
      quiet = Idle() && done() ? quiet + 1 : 0;
      return quiet >= kQuietTicks;
    });
  }
  // Waits for the simulator, another process, to have written what `ok` looks for.
  bool StateSays(const std::function<bool(const Json::Value&)>& ok) {
    // Up to 300 looks with a 10 ms pause after each, so about 3 seconds at least. A file that does
    // not load yet is simply tried again.
    for (int i = 0; i < 300; ++i) {
      Json::Value state;
      if (LoadJsonFile(statePath, state) && ok(state))
        return true;
      session::PumpMs(10);
    }
    return false;
  }
  // Used for the text of a failed check, so a load that fails is not reported here.
  Json::Value State() const {
    Json::Value state;
    LoadJsonFile(statePath, state);
    return state;
  }
  // Picks an entry by its text and emits activated by hand, since Qt does not do so for a change
  // made by code. An unknown text gives index -1 and fails, but the assertion leaves only this
  // helper and the test goes on.
  static void Choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // A field shows by its colours whether it differs from what was read, so both text and
  // background must be the as-read ones.
  static bool Unchanged(const CColorEdit* e) {
    return e->GetTextColor() == FieldColors::kAsReadText && e->GetBkColor() == FieldColors::kAsReadBack;
  }
  // The last followed write has ended, every line of it answered.
  bool WriteTaken() const {
    // WritesEnded() > 0 rules out the state before the first write. For a second write in the same
    // test the count is already above 0, and the wait rests on IsWriteFollowed and on the link
    // being busy.
    return d.m_pController && !d.m_pController->IsWriteFollowed() && d.m_pController->WritesEnded() > 0 &&
           d.m_pController->LastWriteTaken();
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE)->isEnabled(); }
  // Counts from 0, like "ports" in the state file: Port(1) is compared with s["ports"][1].
  const P::Port& Port(int i) const { return panel->PortControls(i); }
  QLineEdit* Vas(int id) const { return panel->VideoAudio()->Edit(id); }

  qxms::FakeClock clock;
  FakeWindow window;
  PanelLogic panelLogic;
  LinkHost linkHost;
  session::TcpLink tcp;
  QWidget screen;
  CDialogProperties host;
  // Declared after the window, the link and the clock, so it is destroyed before them; it keeps a
  // pointer to the window as its owner.
  CSDevice d;
  // Belongs to `host`; null until Connect has looked it up.
  P* panel = nullptr;
  QTemporaryDir dir;
  QString statePath;
  QProcess sim;
};

TEST_F(NV540Session, DecoderSettingsAreWrittenAndReadBack) {
  // An assertion inside Connect returns only from Connect. The wrapper ends the test as well,
  // which would otherwise go on with a null panel.
  ASSERT_NO_FATAL_FAILURE(Connect("nv540dec", KIND_NV540DEC, "127.0.0.5"));
  // The profile's values, control ports included.
  EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "Hall");
  // The id, like the name, comes from the arguments Connect gives the simulator.
  EXPECT_EQ(panel->DeviceIdEdit()->text(), "7");
  EXPECT_EQ(panel->VideoVersionEdit()->text(), "2.1");
  EXPECT_EQ(panel->VersionEdit()->text(), "1.0.0");
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), "5000");
  // Addresses are shown with each part padded to three digits.
  EXPECT_EQ(panel->VideoEdit(P::VIDEO_IP)->text(), "010.000.000.005");
  EXPECT_TRUE(panel->StaticVideoIpCheck()->isChecked());
  EXPECT_EQ(Port(0).mode->currentText(), "NV540 Control");
  EXPECT_EQ(Port(0).configuration->currentText(), "IR Input");
  EXPECT_EQ(Port(0).level->LevelEdit()->text(), "7");
  EXPECT_EQ(Port(1).mode->currentText(), "Control Extension");
  EXPECT_EQ(Port(2).mode->currentText(), "Open API");
  EXPECT_EQ(Port(2).configuration->currentText(), "IR Output");
  EXPECT_EQ(Port(2).tcpPort->text(), "5003");
  EXPECT_EQ(Port(2).rxGroup->text(), "31");
  EXPECT_EQ(Port(2).txGroup->text(), "32");
  EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "40");
  EXPECT_EQ(Vas(V::IDC_INPUT_ID)->text(), "1");
  // A fresh read leaves nothing to write, so Update is disabled until a field is edited.
  EXPECT_FALSE(UpdateEnabled());

  // Edits through the panel's controls, then Update.
  panel->FieldEdit(F::FIELD_NAME)->setText("Lobby");
  panel->DeviceIdEdit()->setText("12");
  panel->MainTcpPortEdit()->setText("5100");
  Choose(Port(1).configuration, "RS232");
  // List 1543 holds the baud rate and 1544 the data bits; they appear as "baud" and "bits" in the
  // state file below.
  Choose(Port(1).rs232->List(1543), "9600");
  Choose(Port(1).rs232->List(1544), "7 bits");
  Port(2).tcpPort->setText("6003");
  Port(2).rxGroup->setText("41");
  Port(2).txGroup->setText("42");
  Port(0).level->LevelEdit()->setText("5");
  EXPECT_TRUE(UpdateEnabled());
  static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(CUpdateTaskPanelDlg::IDC_UPDATE))->click();
  ASSERT_TRUE(RunUntilQuiet([&] { return !panel->IsModified(); }))
      << "the write did not end";
  // In the file "igd" is the receive group and "ogd" the transmit group, so 41 and 42 also show
  // that the two are not swapped. RS232 is stored as cfg 3.
  ASSERT_TRUE(StateSays([](const Json::Value& v) {
    const Json::Value& s = v["settings"];
    return s["name"] == "Lobby" && v["system_id"] == 12 && s["main_tcp"] == 5100 && s["ports"][1]["cfg"] == 3 &&
           s["ports"][1]["baud"] == 9600 && s["ports"][1]["bits"] == 7 && s["ports"][2]["tcp"] == 6003 &&
           s["ports"][2]["igd"] == 41 && s["ports"][2]["ogd"] == 42 && s["ports"][0]["osl"] == 5;
  })) << WriteStyledJson(State());
  // Once the write is taken, the edited fields must be back in their as-read colours.
  for (CColorEdit* e : {panel->FieldEdit(F::FIELD_NAME), panel->DeviceIdEdit(), panel->MainTcpPortEdit(),
                        Port(2).tcpPort, Port(2).rxGroup, Port(2).txGroup, Port(0).level->LevelEdit()})
    EXPECT_TRUE(Unchanged(e)) << e->objectName().toStdString();
  EXPECT_FALSE(UpdateEnabled());

  // Read Device Settings shows the state file's values.
  d.m_Edit.m_nGlobalTcpPort = d.m_Dev.m_nGlobalTcpPort = 0;
  d.m_nSystemId = d.m_nSystemIdDev = 0;
  ReadAll();
  EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "Lobby");
  EXPECT_EQ(panel->DeviceIdEdit()->text(), "12");
  EXPECT_EQ(panel->MainTcpPortEdit()->text(), "5100");
  EXPECT_EQ(Port(1).configuration->currentText(), "RS232");
  EXPECT_EQ(Port(1).rs232->List(1543)->currentText(), "9600");
  EXPECT_EQ(Port(1).rs232->List(1544)->currentText(), "7 bits");
  EXPECT_EQ(Port(2).tcpPort->text(), "6003");
  EXPECT_EQ(Port(0).level->LevelEdit()->text(), "5");
}

TEST_F(NV540Session, DecoderVideoAudioAndWallAreAppliedAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Connect("nv540dec", KIND_NV540DEC, "127.0.0.5"));
  Vas(V::IDC_VOLUME)->setText("30");
  Vas(V::IDC_BALANCE)->setText("25");
  panel->VideoAudio()->Check(V::IDC_MUTE)->setChecked(true);
  static_cast<QPushButton*>(panel->VideoAudio()->GetDlgItem(V::IDC_APPLY))->click();
  // Waits for the answers and not just for the sending, so that the device's own entry checked
  // next already holds the new volume.
  ASSERT_TRUE(RunUntilQuiet([&] { return WriteTaken(); })) << "the unit answers each line";
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_AV], 30);
  panel->VideoWall()->Check(W::IDC_WALL_ON)->setChecked(true);
  panel->VideoWall()->Edit(W::IDC_WALL_ID)->setText("3");
  panel->VideoWall()->Edit(W::IDC_MAIN_H)->setText("2");
  panel->VideoWall()->Edit(W::IDC_MAIN_POS)->setText("2");
  // The wall has its own Apply button and is written separately from the audio settings above.
  static_cast<QPushButton*>(panel->VideoWall()->GetDlgItem(W::IDC_APPLY))->click();
  ASSERT_TRUE(RunUntilQuiet([&] { return WriteTaken(); })) << "the record is answered";
  EXPECT_EQ(d.m_OwnEntry.m_aStream[SV_VW], 1);
  // "mwv" is not edited in this test; it must be 1 beside the edited "mwh" and "mwp".
  ASSERT_TRUE(StateSays([](const Json::Value& v) {
    const Json::Value& o = v["settings"]["own"];
    return o["av"] == 30 && o["ab"] == 25 && o["mute"] == 1 && o["vw"] == 1 && o["vid"] == 3 && o["mwh"] == 2 &&
           o["mwv"] == 1 && o["mwp"] == 2;
  })) << WriteStyledJson(State());

  // Replaces the stored entry with an empty one, so that the values shown after the read come from
  // the unit.
  d.m_OwnEntry = IODeviceInfo();
  ReadAll();
  EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "30");
  EXPECT_EQ(Vas(V::IDC_BALANCE)->text(), "25");
  EXPECT_TRUE(panel->VideoAudio()->Check(V::IDC_MUTE)->isChecked());
  EXPECT_TRUE(panel->VideoWall()->Check(W::IDC_WALL_ON)->isChecked());
  EXPECT_EQ(panel->VideoWall()->Edit(W::IDC_WALL_ID)->text(), "3");
  EXPECT_EQ(panel->VideoWall()->Edit(W::IDC_MAIN_H)->text(), "2");
  EXPECT_EQ(panel->VideoWall()->Edit(W::IDC_MAIN_POS)->text(), "2");
}

TEST_F(NV540Session, EncoderAudioSourceIsAppliedAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Connect("nv540enc", KIND_NV540ENC, "127.0.0.6"));
  EXPECT_EQ(panel->VideoAudio()->List(V::IDC_CHOICE)->currentText(), "HDMI");
  // The same control id shows an input number on the decoder ("1") and the audio format on the
  // encoder.
  EXPECT_EQ(Vas(V::IDC_INPUT_ID)->text(), "2ch PCM");
  Choose(panel->VideoAudio()->List(V::IDC_CHOICE), "External");
  Vas(V::IDC_VOLUME)->setText("30");
  static_cast<QPushButton*>(panel->VideoAudio()->GetDlgItem(V::IDC_APPLY))->click();
  ASSERT_TRUE(RunUntilQuiet([&] { return WriteTaken(); })) << "the unit answers each line";
  ASSERT_TRUE(StateSays([](const Json::Value& v) {
    // External is stored as source 2.
    return v["settings"]["own"]["as"] == 2 && v["settings"]["own"]["av"] == 30;
  })) << WriteStyledJson(State());
  d.m_OwnEntry = IODeviceInfo();
  ReadAll();
  EXPECT_EQ(panel->VideoAudio()->List(V::IDC_CHOICE)->currentText(), "External");
  EXPECT_EQ(Vas(V::IDC_VOLUME)->text(), "30");
}

}  // namespace
