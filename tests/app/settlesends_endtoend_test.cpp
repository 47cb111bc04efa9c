// What ends the wait of Exit's Yes, through the main window with the simulated HC4100 behind
// the USB port and a sim_iptv receiver in the engine's tables: only the unit's own Done, on its
// connection, takes a set. A "Failed", or a Done that comes as a datagram from the unit's address
// (anyone can send one), keeps the window and names the unit; a datagram never writes over what
// the unit's connection answered. Ignore drops only what the box named; Retry says when the unit
// went; Add to Scan asks as the other commands that drop units do. A panel's own Update is
// taken the same way.
// (Each case starts its simulators and runs the window under the sanitizers: a few seconds each.)
#include "app/panes/propertiesview.h"
#include "app/unsent/sendbeforedrop.h"
#include "common/paneloverusb.h"
#include "common/questionanswers.h"
#include "common/scanframe.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "core/texthelpers.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "ipswitch/ipswitcher.h"
#include "network/ipcommandengine.h"
#include "network/iptvfakes.h"
#include "network/iptvpacket.h"
#include "network/receivering.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "panels/matrixpaneldlg.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskvel8x8rproperties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/ipsystem/ipsystemcommands.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <vector>

namespace {

using F = CTaskDevicePanel::Field;
using H = CDialogProperties;

const uint32_t kScreen = (127u << 24) | 2u;  // 127.0.0.2

class SettleSends : public PanelOverUsb<ScanFrame>, protected QuestionAnswers {
protected:
  explicit SettleSends(QString profile = QStringLiteral("hc4100"), int kind = KIND_HC4100, int slot = H::SLOT_HC4100)
      : PanelOverUsb(std::move(profile), kind, slot, true),
        tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1"),
        udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1") {}
  // The request scheduler's ticks run too, about as often as the window's own timer runs them.
  bool WaitUntil(const std::function<bool()>& done) override {
    QElapsedTimer since;
    since.start();
    return QTest::qWaitFor(
        [&] {
          if (since.elapsed() >= 100) {
            frame.Canvas().OnCommandTimer();
            since.restart();
          }
          return done();
        },
        paneloverusb::kStartMs);
  }
  void SetUp() override {
    PanelOverUsb::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().toStdString();
    frame.Window().show();
    frame.Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  }
  void TearDown() override {
    StopAnswering();
    if (stopped)
      ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
    if (iptv.state() != QProcess::NotRunning) {
      iptv.terminate();
      if (!iptv.waitForFinished(paneloverusb::kStartMs))
        iptv.kill();
    }
    PanelOverUsb::TearDown();
  }

  // A transmitter's simulator at 127.0.0.3 ("Camera", with `unit`'s options), its record listed,
  // selected and read: the panel shows it.
  IPTransmitterInfo& StartCamera(const QString& unit) {
    iptv.start(SimPath("/sim_iptv"), {"--unit", QStringLiteral("tx:127.0.0.3:Camera") + unit, "--scan-port", "19002"});
    EXPECT_TRUE(iptv.waitForReadyRead(paneloverusb::kStartMs) && iptv.readLine().startsWith("READY"));
    CIPCommandEngine& engine = frame.IPEngine();
    IPTransmitterInfo& t = engine.Transmitters[0];
    t.Name = t.PendingName = QStringLiteral("Camera");
    t.IPAddress = QStringLiteral("127.0.0.3");
    engine.TransmitterCount = 1;
    frame.Panes().SelectIPTransmitter(&t, true, true);
    EXPECT_TRUE(WaitUntil([&] { return engine.QueuedCount() == 0 && engine.TxReadMask == 0; })) << Logged().toStdString();
    return t;
  }

  bool Idle() const {
    return unit->m_pController && unit->m_pController->IsQueueEmpty() && unit->m_pController->m_bReady &&
           unit->m_LinkSteps.empty();
  }
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
  }
  bool Received(const QByteArray& text) {
    simLog += sim.readAllStandardError();
    return simLog.contains(text);
  }
  QString Logged() const { return frame.Log().m_StatusLog.Text(); }
  bool Unsent(int kind, void* object) { return frame.Panes().m_pPropertiesView->Host().IsUnsent(kind, object); }

  // Receiver "Screen 1" at 127.0.0.2 (its options after the group), read and shown.
  IPReceiverInfo& StartScreen(const QString& options = {}) {
    iptv.start(SimPath("/sim_iptv"),
               {"--unit", "rx:127.0.0.2:Screen 1:mac=001C91000002:group=1" + options, "--scan-port", "19002"});
    EXPECT_TRUE(iptv.waitForReadyRead(paneloverusb::kStartMs) && iptv.readLine().startsWith("READY"));
    CIPCommandEngine& engine = frame.IPEngine();
    IPReceiverInfo& r = engine.Receivers[0];
    r.Name = QStringLiteral("Screen 1");
    r.IPAddress = QStringLiteral("127.0.0.2");
    engine.ReceiverCount = 1;
    ReadScreen();
    return r;
  }
  void ReadScreen() {
    CIPCommandEngine& engine = frame.IPEngine();
    frame.Panes().SelectIPReceiver(&engine.Receivers[0], true, true);
    ASSERT_TRUE(WaitUntil([&] { return engine.QueuedCount() == 0 && engine.RxReadMask == 0; })) << Logged().toStdString();
  }
  CTaskNV6200RXProperties* ScreenPanel() {
    return dynamic_cast<CTaskNV6200RXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  }
  // A datagram into the command socket's ring, from `from`, as its UDP side stores one.
  void Datagram(uint32_t from, int code, const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> p = ReplyPacket(from, code, payload);
    ASSERT_TRUE(frame.DeviceLinks().CommandSockets().Ring().Store(p.data(), p.size(), from, 9001, Via::Datagram));
    frame.IPEngine().OnIPCommandData();
  }
  // Exit, Yes; then the wait's ticks until its box comes.
  void ExitYesUntilTheBox(const std::function<void()>& duringWait = {}) {
    answers.push_front("Yes");
    EXPECT_FALSE(frame.Window().close());
    ASSERT_TRUE(frame.SendBeforeDrop().Waiting());
    if (duringWait)
      duringWait();
    ASSERT_TRUE(WaitUntil([&] {
      frame.SendBeforeDrop().OnTick();
      return !prompts.boxes.empty();
    })) << Logged().right(3000).toStdString();
  }

  ScopedEnv tcp, udp;
  QProcess iptv;
  bool stopped = false;
};

// Group 5 typed on Screen 1, Exit, Yes: the unit answers "Failed", or never answers while a
// datagram of Done comes from its address. Either way the window stays, the box names the unit
// and says which it was, and after Abort the group is still the user's and unsent, the record
// what the unit has.
struct NotTaken {
  const char* what;
  const char* options;  // the receiver's simulator options
  bool forgedDone;
  const char* why;      // as the box says it
};

class NotTakenCase : public SettleSends, public ::testing::WithParamInterface<NotTaken> {};

TEST_P(NotTakenCase, KeepsTheWindowAndNamesTheUnit) {
  IPReceiverInfo& r = StartScreen(QString::fromLatin1(GetParam().options));
  ASSERT_NE(ScreenPanel(), nullptr);
  Type(ScreenPanel()->GroupIdEdit(), "5");
  ASSERT_TRUE(Unsent(H::PAGE_RX_RECORD, &r));
  prompts.answers = {qxms::IDABORT};
  ExitYesUntilTheBox([&] {
    if (!GetParam().forgedDone)
      return;
    ASSERT_TRUE(WaitUntil([&] { return frame.IPEngine().SetChangeAwaited(); })) << Logged().toStdString();
    Datagram(kScreen, iptv::kSetGroupId + 1, {0});
  });
  const FakePrompts::Box& box = prompts.boxes.back();
  EXPECT_EQ(box.caption, "Device Settings were not Sent!");
  EXPECT_TRUE(box.text.contains(QStringLiteral("QX-NV6200RX \"Screen 1\": ") + GetParam().why)) << box.text.toStdString();
  EXPECT_TRUE(frame.Window().isVisible());
  EXPECT_FALSE(Logged().contains("every unit has taken them")) << Logged().toStdString();
  EXPECT_TRUE(Logged().contains("Device settings not taken by QX-NV6200RX \"Screen 1\"."));
  EXPECT_TRUE(Unsent(H::PAGE_RX_RECORD, &r)) << "the group stays the user's";
  EXPECT_EQ(r.GroupID, 1);
  EXPECT_EQ(r.PendingGroupID, 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotTakenCase,
                         ::testing::Values(NotTaken{"Failed", ":fail=5", false, "the unit answered that it did not take them"},
                                           NotTaken{"ForgedDone", ":ignore=5", true, "the unit did not answer them all"}),
                         [](const ::testing::TestParamInfo<NotTaken>& info) { return std::string(info.param.what); });

// A transmitter's name typed and sent with the panel's Update: the unit's Done makes it the
// unit's; its "Failed", or no answer, leaves the unit's name as it was and the typed one unsent.
struct PanelUpdateRow {
  const char* what;
  const char* options;  // the transmitter's simulator options
  bool taken;
};

class PanelUpdateCase : public SettleSends, public ::testing::WithParamInterface<PanelUpdateRow> {};

TEST_P(PanelUpdateCase, TheNameIsTheUnitsOnlyOnItsDone) {
  IPTransmitterInfo& t = StartCamera(QString::fromLatin1(GetParam().options));
  ASSERT_FALSE(HasFailure());
  CIPCommandEngine& engine = frame.IPEngine();
  auto* panel = dynamic_cast<CTaskNV6200TXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  Type(panel->FieldEdit(CTaskNV6200Properties::FIELD_NAME), "Stage");
  ASSERT_EQ(t.PendingName, "Stage");
  frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
  ASSERT_EQ(engine.QueuedCount(), 1);
  EXPECT_EQ(t.Name, "Camera") << "nothing is taken when it is queued";
  ASSERT_TRUE(WaitUntil([&] { return !engine.HasRequestsFor(QStringLiteral("127.0.0.3")); }))
      << Logged().toStdString();
  EXPECT_TRUE(Logged().contains("T >> (127.0.0.3) \"Set Device Name\"")) << Logged().right(2000).toStdString();
  EXPECT_EQ(t.PendingName, "Stage");
  EXPECT_EQ(t.Name, GetParam().taken ? "Stage" : "Camera") << Logged().right(3000).toStdString();
  EXPECT_EQ(Unsent(H::PAGE_TX_RECORD, &t), !GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelUpdateCase,
                         ::testing::Values(PanelUpdateRow{"Done", "", true},
                                           PanelUpdateRow{"Failed", ":fail=29", false},
                                           PanelUpdateRow{"NoAnswer", ":ignore=29", false}),
                         [](const ::testing::TestParamInfo<PanelUpdateRow>& info) { return std::string(info.param.what); });

// A transmitter bound to an input of the IP System configuration: a MAC typed and sent with the
// panel's Update is the record's, and the input's, only on the unit's Done. On its "Failed" or
// silence both keep the MAC the unit has, so that binding by MAC still finds it, and the typed
// MAC stays unsent.
class BoundMACCase : public SettleSends, public ::testing::WithParamInterface<PanelUpdateRow> {};

TEST_P(BoundMACCase, TheRecordAndItsInputTakeTheMACOnlyOnItsDone) {
  IPTransmitterInfo& t = StartCamera(QStringLiteral(":mac=001C91000003") + QString::fromLatin1(GetParam().options));
  ASSERT_FALSE(HasFailure());
  CIPCommandEngine& engine = frame.IPEngine();
  const QString unitMAC = t.MACAddress;
  ASSERT_TRUE(IsSameMACAddress(unitMAC, "00:1C:91:00:00:03")) << unitMAC.toStdString();

  ASSERT_EQ(frame.DeviceLinks().m_SwitcherDevices.size(), 2u);
  auto made = std::make_unique<CSDevice>(nullptr);
  made->SetOwner(&frame.DeviceLinks());
  made->m_nKind = KIND_IP_SWITCHER;
  frame.IPSystem().IPSwitcher().CreateIPSwitcher(*made, QStringLiteral("Hall"), 1, 1, 1);
  made->m_Inputs[0]->m_strMAC = unitMAC;
  frame.DeviceLinks().m_SwitcherDevices.push_back(std::move(made));
  CSDevice& hall = *frame.DeviceLinks().m_SwitcherDevices[2];
  IODeviceInfo& input = *hall.m_Inputs[0];
  frame.IPSystem().IPSwitcher().SyncIPSwitcher(hall);
  ASSERT_EQ(t.BindingState & 1, 1);

  auto* panel = dynamic_cast<CTaskNV6200TXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  // The reboot that follows a new MAC shows a countdown of seconds: it is stepped here.
  QTimer countdown;
  countdown.setInterval(20);
  QObject::connect(&countdown, &QTimer::timeout, [&] {
    if (engine.WaitDialog)
      engine.OnWaitTimer();
  });
  countdown.start();
  const QString typed = QStringLiteral("00:1C:91:00:00:33");
  Type(panel->FieldEdit(CTaskNV6200Properties::FIELD_MAC), typed);
  ASSERT_EQ(t.PendingMACAddress, typed);
  frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
  EXPECT_EQ(t.MACAddress, unitMAC) << "nothing is taken when it is queued";
  EXPECT_EQ(input.m_strMAC, unitMAC);
  ASSERT_TRUE(WaitUntil([&] { return !engine.HasRequestsFor(QStringLiteral("127.0.0.3")); }))
      << Logged().toStdString();
  EXPECT_TRUE(Logged().contains("T >> (127.0.0.3) \"Set MAC Address\"")) << Logged().right(2000).toStdString();

  const QString now = GetParam().taken ? typed : unitMAC;
  EXPECT_EQ(t.PendingMACAddress, typed);
  EXPECT_EQ(t.MACAddress, now) << Logged().right(3000).toStdString();
  EXPECT_EQ(input.m_strMAC, now);
  EXPECT_EQ(Unsent(H::PAGE_TX_RECORD, &t), !GetParam().taken);
  // Bound again from scratch, the input still names the camera.
  frame.RefreshAllSwitchers();
  EXPECT_EQ(input.m_nIndex, 0);
  EXPECT_EQ(t.BindingState & 1, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundMACCase,
                         ::testing::Values(PanelUpdateRow{"Done", "", true},
                                           PanelUpdateRow{"Failed", ":fail=9", false},
                                           PanelUpdateRow{"NoAnswer", ":ignore=9", false}),
                         [](const ::testing::TestParamInfo<PanelUpdateRow>& info) { return std::string(info.param.what); });

// The same transmitter's name and address: the input bound to it (what Save writes) takes them
// only on the unit's Done; on its "Failed" or silence the input keeps what the unit has.
// (Six rows, each with a sim_iptv site scanned by the window; the silent rows wait out the set's
// 3 s wait and its read-back's: about 5 s a row on two busy cores.)
struct BoundFieldRow {
  const char* what;
  CTaskNV6200Properties::Field field;
  const char* typed;
  const char* options;
  bool taken;
};

class BoundFieldCase : public SettleSends, public ::testing::WithParamInterface<BoundFieldRow> {};

TEST_P(BoundFieldCase, TheInputTakesTheNameAndAddressOnlyOnTheUnitsDone) {
  const BoundFieldRow& row = GetParam();
  IPTransmitterInfo& t = StartCamera(QStringLiteral(":mac=001C91000003") + QString::fromLatin1(row.options));
  ASSERT_FALSE(HasFailure());
  CIPCommandEngine& engine = frame.IPEngine();
  auto made = std::make_unique<CSDevice>(nullptr);
  made->SetOwner(&frame.DeviceLinks());
  made->m_nKind = KIND_IP_SWITCHER;
  frame.IPSystem().IPSwitcher().CreateIPSwitcher(*made, QStringLiteral("Hall"), 1, 1, 1);
  made->m_Inputs[0]->m_strMAC = t.MACAddress;
  frame.DeviceLinks().m_SwitcherDevices.push_back(std::move(made));
  CSDevice& hall = *frame.DeviceLinks().m_SwitcherDevices.back();
  IODeviceInfo& input = *hall.m_Inputs[0];
  frame.IPSystem().IPSwitcher().SyncIPSwitcher(hall);
  ASSERT_EQ(t.BindingState & 1, 1);
  const QString name = input.m_strName, host = input.m_strHost;

  auto* panel = dynamic_cast<CTaskNV6200TXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  QTimer countdown;  // the reboot after a new address shows a countdown: stepped here
  countdown.setInterval(20);
  QObject::connect(&countdown, &QTimer::timeout, [&] {
    if (engine.WaitDialog)
      engine.OnWaitTimer();
  });
  countdown.start();
  Type(panel->FieldEdit(row.field), QString::fromLatin1(row.typed));
  const qsizetype logged = Logged().size();
  frame.Panes().m_pPropertiesView->Host().UpdateDeviceSettings();
  EXPECT_EQ(input.m_strName, name) << "nothing is the input's when it is queued";
  EXPECT_EQ(input.m_strHost, host);
  // Until the unit's answer, or the line that says it did not take the change.
  ASSERT_TRUE(WaitUntil([&] {
    return !engine.SetChangeAwaited() &&
           (row.taken ? input.m_strName != name || input.m_strHost != host : Logged().mid(logged).contains(" failed: "));
  })) << Logged().right(3000).toStdString();

  const bool address = row.field == CTaskNV6200Properties::FIELD_IP;
  if (!row.taken) {
    EXPECT_EQ(input.m_strName, name);
    EXPECT_EQ(input.m_strHost, host);
    EXPECT_TRUE(Unsent(H::PAGE_TX_RECORD, &t));
  } else if (address) {
    EXPECT_TRUE(IsSameIPAddress(input.m_strHost, QString::fromLatin1(row.typed))) << input.m_strHost.toStdString();
    EXPECT_EQ(input.m_strName, t.Name);
  } else {
    EXPECT_EQ(input.m_strName, QString::fromLatin1(row.typed)) << Logged().right(2000).toStdString();
    EXPECT_TRUE(IsSameIPAddress(input.m_strHost, t.IPAddress));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundFieldCase,
    ::testing::Values(BoundFieldRow{"NameDone", CTaskNV6200Properties::FIELD_NAME, "Stage", "", true},
                      BoundFieldRow{"NameFailed", CTaskNV6200Properties::FIELD_NAME, "Stage", ":fail=29", false},
                      BoundFieldRow{"NameNoAnswer", CTaskNV6200Properties::FIELD_NAME, "Stage", ":ignore=29", false},
                      BoundFieldRow{"AddressDone", CTaskNV6200Properties::FIELD_IP, "127.0.0.13", "", true},
                      BoundFieldRow{"AddressFailed", CTaskNV6200Properties::FIELD_IP, "127.0.0.13", ":fail=3", false},
                      BoundFieldRow{"AddressNoAnswer", CTaskNV6200Properties::FIELD_IP, "127.0.0.13", ":ignore=3",
                                    false}),
    [](const ::testing::TestParamInfo<BoundFieldRow>& info) { return std::string(info.param.what); });

// The unit's own answer to a read gives group 7; a datagram from its address after it, with
// group 66, changes neither the record nor the panel.
TEST_F(SettleSends, ADatagramAfterTheUnitsAnswerChangesNothing) {
  IPReceiverInfo& r = StartScreen(":group=7");
  ASSERT_EQ(r.GroupID, 7);
  Datagram(kScreen, iptv::kGetGroupId + 1, {0, 0, 66});
  Datagram(kScreen, 32, {'F', 'a', 'k', 'e', 0});
  QCoreApplication::processEvents();
  EXPECT_EQ(r.GroupID, 7);
  EXPECT_EQ(r.Name, "Screen 1");
  ASSERT_NE(ScreenPanel(), nullptr);
  EXPECT_EQ(ScreenPanel()->GroupIdEdit()->text(), "7");
  EXPECT_FALSE(Unsent(H::PAGE_RX_RECORD, &r));
  EXPECT_TRUE(Logged().contains("Not taken: a datagram")) << Logged().toStdString();
}

// While Yes waits for Screen 1's group, its dialog holds the window: keys typed at the window
// reach no field, and a second Exit asks nothing. Ignore drops what the box named and the close
// goes on, asking nothing more.
TEST_F(SettleSends, TheWaitHoldsTheWindowAndIgnoreDropsWhatItNamed) {
  IPReceiverInfo& r = StartScreen(":ignore=5");
  Type(ScreenPanel()->GroupIdEdit(), "5");
  prompts.answers = {qxms::IDIGNORE};
  ExitYesUntilTheBox([&] {
    ASSERT_NE(ScreenPanel(), nullptr);
    QLineEdit* name = ScreenPanel()->FieldEdit(CTaskNV6200Properties::FIELD_NAME);
    ASSERT_NE(frame.SendBeforeDrop().Progress(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), frame.SendBeforeDrop().Progress());
    name->setFocus(Qt::MouseFocusReason);
    for (const Qt::Key key : {Qt::Key_S, Qt::Key_T, Qt::Key_A})
      QTest::keyClick(frame.Window().windowHandle(), key);
    EXPECT_EQ(name->text(), "Screen 1") << "the keys reach no field";
    EXPECT_EQ(r.PendingName, "Screen 1");
    EXPECT_FALSE(frame.Window().close());
    EXPECT_EQ(asked, 1) << "a second Exit asks nothing";
  });
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(2000).toStdString();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Unsent(H::PAGE_RX_RECORD, &r));
  EXPECT_EQ(r.GroupID, 1);
}

// The HC4100 leaves the list while Yes waits for its port: Retry says so and never says that
// every unit has taken them.
TEST_F(SettleSends, RetryWithTheUnitGoneSaysSo) {
  Type(panel->FieldEdit(F::FIELD_PORT), "8023");
  ASSERT_EQ(::kill(static_cast<pid_t>(sim.processId()), SIGSTOP), 0);
  stopped = true;
  prompts.answers = {qxms::IDRETRY};
  answers = {"Cancel"};
  ExitYesUntilTheBox([&] { frame.SendBeforeDrop().ForgetUnit(unit); });
  EXPECT_TRUE(prompts.boxes.back().text.contains("QX-HC4100 \"Main\": the unit left the list"))
      << prompts.boxes.back().text.toStdString();
  EXPECT_TRUE(Logged().contains("Device settings: not sent again to QX-HC4100 \"Main\": the unit left the list."))
      << Logged().right(2000).toStdString();
  EXPECT_FALSE(Logged().contains("every unit has taken them"));
  EXPECT_TRUE(frame.Window().isVisible());
}

// Add to Scan drops the USB unit and keeps the receivers: with the unit's port unsent it asks
// first, and Cancel keeps the unit and its port; with only a receiver's group unsent it asks
// nothing, and the group stays the user's.
struct AddToScanRow {
  const char* what;
  bool port;  // the USB unit's port typed (else Screen 1's group)
};

class AddToScanCase : public SettleSends, public ::testing::WithParamInterface<AddToScanRow> {};

TEST_P(AddToScanCase, AsksOnlyAboutTheUnitsItDrops) {
  if (GetParam().port) {
    Type(panel->FieldEdit(F::FIELD_PORT), "8023");
    answers = {"Cancel"};
    frame.Panes().OnAddToScan();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(named.contains("QX-HC4100 \"Main\"")) << named.toStdString();
    EXPECT_EQ(frame.DeviceLinks().DirectConnectionDevice(), unit);
    EXPECT_EQ(unit->m_Edit.m_strTcpPort, "8023");
    return;
  }
  IPReceiverInfo& r = StartScreen();
  ASSERT_NE(ScreenPanel(), nullptr);
  Type(ScreenPanel()->GroupIdEdit(), "5");
  ASSERT_TRUE(Unsent(H::PAGE_RX_RECORD, &r));
  answers = {"Cancel"};
  frame.Panes().OnAddToScan();
  EXPECT_EQ(frame.DeviceLinks().DirectConnectionDevice(), nullptr);
  unit = nullptr;  // gone with the USB link
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 0) << named.toStdString();
  EXPECT_FALSE(frame.SendBeforeDrop().Waiting());
  EXPECT_EQ(r.GroupID, 1);
  EXPECT_EQ(r.PendingGroupID, 5);
  EXPECT_TRUE(Unsent(H::PAGE_RX_RECORD, &r));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddToScanCase,
                         ::testing::Values(AddToScanRow{"UsbUnitsPort", true}, AddToScanRow{"ReceiversGroupOnly", false}),
                         [](const ::testing::TestParamInfo<AddToScanRow>& info) { return std::string(info.param.what); });

// The Vel8x8R with only a control's type chosen (no field typed): Exit, Yes. Its Update has no
// field to write, and that is no answer: the window closes once the unit has answered the
// type's own word, which went in the same followed write. A unit that answers "Failed" or
// nothing keeps the window and is named; its tables keep what it has, the type stays the user's,
// shown, and Exit asks about it again. (Those two rows wait out the link's reply wait, 3 s;
// each row also starts its simulator behind a pty and opens
// the USB unit with the window's own timers: about 10 s a row on two busy cores.)
struct ControlAnswer {
  const char* what;
  const char* answer;  // the simulator's --control-answer; empty: it takes the line
};

class Vel8x8RSettle : public SettleSends, public ::testing::WithParamInterface<ControlAnswer> {
protected:
  Vel8x8RSettle() : SettleSends(QStringLiteral("vel8x8r"), KIND_VEL8X8R, H::SLOT_VEL8X8R) {
    if (*GetParam().answer)
      m_extraArgs << "--control-answer" << GetParam().answer;
  }
  static void Choose(QComboBox* list, int entry) {
    list->setCurrentIndex(entry);
    emit list->activated(entry);
  }
};

TEST_P(Vel8x8RSettle, ExitYesWaitsForTheUnitsAnswerToAChosenControlType) {
  using C = CQX8x8RControlTaskPanelDlg;
  auto* vel = static_cast<CTaskVel8x8RProperties*>(panel);
  Choose(vel->ControlDialog()->List(C::IDC_GROUP), 3);  // CAT5e/6 Output 3
  Choose(vel->ControlDialog()->List(C::IDC_NUMBER), 2);
  Choose(vel->ControlDialog()->List(C::IDC_TYPE), 1);   // RS-232
  ASSERT_TRUE(Unsent(H::PAGE_DEVICE, unit));
  const int had = unit->m_aCtrlTypeCat5Out[2];
  ASSERT_NE(had, 1);
  if (!*GetParam().answer) {
    answers = {"Yes"};
    EXPECT_FALSE(frame.Window().close());
    ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(2000).toStdString();
    const QString log = Logged();
    const qsizetype done = log.indexOf(
        QStringLiteral("Update of QX-Vel8x8R \"%1\" done: the unit answered 1 command(s).").arg(unit->m_Dev.m_strName));
    ASSERT_GE(done, 0) << log.right(2000).toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("Device settings: every unit has taken them.")), done);
    EXPECT_FALSE(log.contains("not sent: nothing to write")) << log.right(2000).toStdString();
    EXPECT_EQ(unit->m_aCtrlTypeCat5Out[2], 1);
    EXPECT_FALSE(Unsent(H::PAGE_DEVICE, unit));
    EXPECT_TRUE(WaitUntil([&] { return Received("SPOC03RSS"); })) << simLog.toStdString();
    return;
  }
  prompts.answers = {qxms::IDABORT};
  ExitYesUntilTheBox();
  EXPECT_TRUE(prompts.boxes.back().text.contains(QStringLiteral("QX-Vel8x8R \"%1\": ").arg(unit->m_Dev.m_strName)))
      << prompts.boxes.back().text.toStdString();
  EXPECT_TRUE(frame.Window().isVisible());
  EXPECT_TRUE(Received("SPOC03RSS")) << simLog.toStdString();
  EXPECT_EQ(unit->m_aCtrlTypeCat5Out[2], had) << "the unit's tables keep what it has";
  EXPECT_TRUE(Unsent(H::PAGE_DEVICE, unit)) << "the type stays the user's";
  ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
  EXPECT_EQ(vel->ControlDialog()->List(C::IDC_TYPE)->currentIndex(), 1);
  answers = {"Cancel"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(named.contains("QX-Vel8x8R")) << named.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Vel8x8RSettle,
                         ::testing::Values(ControlAnswer{"Taken", ""}, ControlAnswer{"Failed", "refuse"},
                                           ControlAnswer{"NoAnswer", "silent"}),
                         [](const ::testing::TestParamInfo<ControlAnswer>& info) { return std::string(info.param.what); });

}  // namespace
