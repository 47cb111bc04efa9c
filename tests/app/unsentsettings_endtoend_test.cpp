// Settings the user set and the units do not have, through the main window's own commands: the
// simulated HC4100 behind the USB port, and two receivers of a sim_iptv site in the engine's
// tables. Exit, New Network Scan and USB Device ask about every such unit first, whichever the
// Properties pane shows; Yes sends each unit's settings through its own queue and the command
// goes on only once every unit has answered that it took them; a unit that does not is named in
// a box and the window stays.
// (Each case starts its simulators and runs the window under the sanitizers. A unit given a new
// port restarts its link; the restart's wait (the link's ticks and the countdown the window
// shows) is stepped by the test, not waited for.)
#include "app/panes/propertiesview.h"
#include "app/unsent/sendbeforedrop.h"
#include "common/paneloverusb.h"
#include "common/questionanswers.h"
#include "common/scanframe.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "network/ipcommandengine.h"
#include "panels/devicepanel.h"
#include "panels/dialogproperties.h"
#include "panels/tasknv6200properties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>

namespace {

using F = CTaskDevicePanel::Field;
using H = CDialogProperties;

// The port typed, as the unit is sent it: 8023, low byte first.
constexpr char kPortSent[] = "SavePT<571F>";

class UnsentSettings : public PanelOverUsb<ScanFrame>, protected QuestionAnswers {
protected:
  UnsentSettings() : PanelOverUsb("hc4100", KIND_HC4100, H::SLOT_HC4100, true) {
    // The wait a network restart shows (a modal countdown of seconds) is stepped here.
    countdown.setInterval(20);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
      if (frame.IPEngine().WaitDialog)
        frame.IPEngine().OnWaitTimer();
    });
    countdown.start();
  }
  // The request scheduler's ticks run too (the engine's records' requests), about as often as
  // the window's own timer would run them.
  // The unit's restart after its new port is waited for in the link's ticks: stepped here, so
  // that what runs after it (the link again, a read of every setting) comes now.
  bool WaitUntil(const std::function<bool()>& done) override {
    return paneloverusb::WaitStepping(frame, unit, done);
  }
  void SetUp() override {
    PanelOverUsb::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << frame.Log().m_StatusLog.Text().toStdString();
    frame.Window().show();
    frame.Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.Window()));
  }
  void TearDown() override {
    StopAnswering();
    if (stopped)
      ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
    PanelOverUsb::TearDown();
  }

  bool Idle() const {
    return unit->m_pController && unit->m_pController->IsQueueEmpty() && unit->m_pController->m_bReady &&
           unit->m_LinkSteps.empty();
  }
  // The field clicked into, typed over, and left with Tab.
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
  }
  void TypePort() {
    Type(panel->FieldEdit(F::FIELD_PORT), "8023");
    ASSERT_EQ(unit->m_Edit.m_strTcpPort, "8023");
  }
  bool Received(const QByteArray& text) {
    simLog += sim.readAllStandardError();
    return simLog.contains(text);
  }
  QString Logged() const { return frame.Log().m_StatusLog.Text(); }
  bool Unsent(int kind, void* object) { return frame.Panes().m_pPropertiesView->Host().IsUnsent(kind, object); }
  // The simulated unit stops answering (it is stopped, not closed: its port stays).
  void Silence() {
    ASSERT_EQ(::kill(static_cast<pid_t>(sim.processId()), SIGSTOP), 0);
    stopped = true;
  }

  bool stopped = false;
  QTimer countdown;
};

// Exit, Yes: the window stays until the unit has answered for its port, then closes without
// asking again. The unit is asked about whether or not the pane shows it, and a link busy with
// a read the user asked for is waited for: the port goes after it, never dropped.
enum class Before { TheUnitNotShown, ItsLinksOwnPoll };

class ExitYes : public UnsentSettings, public ::testing::WithParamInterface<Before> {};

TEST_P(ExitYes, TheWindowClosesOnceTheUnitHasTakenThePort) {
  TypePort();
  if (GetParam() == Before::TheUnitNotShown) {
    frame.Panes().m_pPropertiesView->Host().ShowProperties(H::PAGE_NONE, nullptr);
  } else {
    // The link's own status poll, queued as its idle ticks queue it: the port goes after it.
    unit->m_pController->QueueStatusPoll();
    ASSERT_FALSE(unit->m_pController->IsQueueEmpty()) << "the link is busy";
  }
  answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(named.contains("QX-HC4100 \"Main\"")) << named.toStdString();
  EXPECT_TRUE(named.contains("No drops its settings.")) << named.toStdString();
  EXPECT_TRUE(frame.Window().isVisible()) << "the window waits for the unit's answer";
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(2000).toStdString();
  EXPECT_TRUE(WaitUntil([&] { return Received(kPortSent); })) << simLog.toStdString();
  EXPECT_EQ(asked, 1) << "asked once";
  EXPECT_FALSE(Unsent(H::PAGE_DEVICE, unit)) << "the unit answered for it";
  EXPECT_FALSE(Logged().contains("link is busy")) << Logged().toStdString();
  EXPECT_TRUE(Logged().contains("Device settings: every unit has taken them."));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitYes, ::testing::Values(Before::TheUnitNotShown, Before::ItsLinksOwnPoll),
                         [](const ::testing::TestParamInfo<Before>& info) {
                           return std::string(info.param == Before::TheUnitNotShown ? "TheUnitNotShown"
                                                                                     : "ItsLinksOwnPoll");
                         });

// Exit, Yes, and the unit does not take the port: with its link gone, or never answering within
// the wait's ticks. The window stays, a box names the unit, and Abort leaves the port unsent and
// shown so.
TEST_F(UnsentSettings, AUnitThatDoesNotTakeThePortIsNamedAndTheWindowStays) {
  for (const bool linkGone : {false, true}) {
    SCOPED_TRACE(linkGone ? "no link" : "no answer");
    if (linkGone) {
      // The unit answers again and ends the write before; then its link goes.
      ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
      stopped = false;
      ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Logged().right(2000).toStdString();
      Type(panel->FieldEdit(F::FIELD_PORT), "8024");
      sim.terminate();
      ASSERT_TRUE(sim.waitForFinished(paneloverusb::kStartMs));
    } else {
      TypePort();
      Silence();
    }
    prompts.boxes.clear();
    prompts.answers = {qxms::IDABORT};
    answers = {"Yes"};
    EXPECT_FALSE(frame.Window().close());
    // The wait's ticks: the unit's own reply wait is longer than these steps.
    for (int tick = 0; tick <= CSendBeforeDrop::kTakeTicks && prompts.boxes.empty(); ++tick) {
      frame.SendBeforeDrop().OnTick();
      QCoreApplication::processEvents();  // the end of the wait runs on the window's loop
    }
    ASSERT_TRUE(WaitUntil([&] { return !prompts.boxes.empty(); })) << Logged().right(2000).toStdString();
    const FakePrompts::Box& box = prompts.boxes.back();
    EXPECT_EQ(box.caption, "Device Settings were not Sent!");
    EXPECT_TRUE(box.text.contains("QX-HC4100 \"Main\": ")) << box.text.toStdString();
    EXPECT_EQ(box.type & qxms::MB_TYPEMASK, unsigned(qxms::MB_ABORTRETRYIGNORE));
    EXPECT_TRUE(frame.Window().isVisible());
    EXPECT_FALSE(frame.SendBeforeDrop().Waiting());
    EXPECT_TRUE(Unsent(H::PAGE_DEVICE, unit)) << "the port stays unsent";
    EXPECT_EQ(panel->FieldEdit(F::FIELD_PORT)->text(), linkGone ? "8024" : "8023");
    EXPECT_EQ(panel->FieldEdit(F::FIELD_PORT)->GetTextColor(), FieldColors::kEditedText);
  }
}

// A name typed while the close waits for the unit's answer is not closed over: the close asks
// again, naming the unit, once the port is taken; Cancel keeps the window and the name. The
// unit's restart after its new port reads its name again: that read keeps the name typed.
TEST_F(UnsentSettings, ANameTypedWhileTheCloseWaitsIsAskedAbout) {
  TypePort();
  answers = {"Yes", "Cancel"};
  EXPECT_FALSE(frame.Window().close());
  ASSERT_TRUE(unit->m_pController->IsWriteFollowed()) << "the port has left";
  Type(panel->FieldEdit(F::FIELD_NAME), "Stage");
  ASSERT_EQ(unit->m_Edit.m_strName, "Stage");
  ASSERT_TRUE(WaitUntil([&] { return asked == 2; })) << Logged().right(2000).toStdString();
  // The restart's read of every setting, name included, has come and gone.
  ASSERT_TRUE(WaitUntil([&] {
    return Idle() && Received("AppNET") && simLog.indexOf("ReadUN", simLog.lastIndexOf("AppNET")) >= 0;
  })) << simLog.toStdString();
  EXPECT_TRUE(named.contains("QX-HC4100 \"Main\"")) << named.toStdString();
  EXPECT_TRUE(frame.Window().isVisible());
  EXPECT_TRUE(Received(kPortSent)) << simLog.toStdString();
  EXPECT_EQ(unit->m_Dev.m_strTcpPort, "8023");
  EXPECT_EQ(unit->m_Edit.m_strName, "Stage");
  EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "Stage");
  EXPECT_TRUE(Unsent(H::PAGE_DEVICE, unit));
}

// Exit, Yes with a new name and port: the unit takes the name, and its answer for the port does
// not come in time. The box and the status line name the unit by the name it took, as the
// link's own line about the write does and as the Devices pane shows it.
class RenamedUnit : public UnsentSettings {
protected:
  RenamedUnit() { m_extraArgs = {"--slow", "SavePT:600000"}; }
};

TEST_F(RenamedUnit, ANotTakenUnitIsNamedByTheNameItTook) {
  Type(panel->FieldEdit(F::FIELD_NAME), "Stage");
  TypePort();
  prompts.answers = {qxms::IDABORT};
  answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_TRUE(named.contains("QX-HC4100 \"Main\"")) << named.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return unit->m_Dev.m_strName == "Stage"; })) << Logged().right(2000).toStdString();
  // The wait's ticks: the unit's own reply wait is longer than these steps.
  for (int tick = 0; tick <= CSendBeforeDrop::kTakeTicks && prompts.boxes.empty(); ++tick) {
    frame.SendBeforeDrop().OnTick();
    QCoreApplication::processEvents();  // the end of the wait runs on the window's loop
  }
  ASSERT_TRUE(WaitUntil([&] { return !prompts.boxes.empty(); })) << Logged().right(2000).toStdString();
  const FakePrompts::Box& box = prompts.boxes.back();
  EXPECT_TRUE(box.text.contains("QX-HC4100 \"Stage\": ")) << box.text.toStdString();
  EXPECT_TRUE(Logged().contains("Device settings not taken by QX-HC4100 \"Stage\"."))
      << Logged().right(2000).toStdString();
  EXPECT_TRUE(Unsent(H::PAGE_DEVICE, unit)) << "the port stays unsent";
}

// New Network Scan and USB Device drop the unit and its panel: each asks first, and Cancel
// leaves the unit and its port.
TEST_F(UnsentSettings, NewNetworkScanAndUsbDeviceAskFirst) {
  TypePort();
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"New Network Scan", [&] { frame.Panes().OnNetworkScan(); }},
      {"USB Device", [&] { frame.Panes().OnConnectUsbDevice(); }},
  };
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(name);
    const int before = asked;
    answers = {"Cancel"};
    command();
    EXPECT_EQ(asked, before + 1);
    EXPECT_TRUE(named.contains("QX-HC4100 \"Main\"")) << named.toStdString();
    EXPECT_EQ(frame.DeviceLinks().DirectConnectionDevice(), unit);
    EXPECT_EQ(unit->m_Edit.m_strTcpPort, "8023");
  }
}

// Three units changed: the HC4100's port, and the group of two receivers of a sim_iptv site,
// each typed while its own panel showed. Exit, Yes: the window closes once each has answered,
// and each unit then reports what it was sent.
class ThreeUnits : public UnsentSettings {
protected:
  ThreeUnits() {
    tcp = std::make_unique<ScopedEnv>("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
    udp = std::make_unique<ScopedEnv>("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  }
  void SetUp() override {
    iptv.start(SimPath("/sim_iptv"), {"--unit", "rx:127.0.0.2:Screen 1:mac=001C91000002:group=1", "--unit",
                                      "rx:127.0.0.3:Screen 2:mac=001C91000003:group=1", "--scan-port", "19002"});
    ASSERT_TRUE(iptv.waitForReadyRead(paneloverusb::kStartMs) && iptv.readLine().startsWith("READY"));
    UnsentSettings::SetUp();
  }
  std::unique_ptr<ScopedEnv> tcp, udp;
  QProcess iptv;
  StopProcess stopIptv{iptv};
};

TEST_F(ThreeUnits, ExitYesReachesEveryUnit) {
  CIPCommandEngine& engine = frame.IPEngine();
  for (int i = 0; i < 2; ++i)
    engine.Receivers[static_cast<size_t>(i)].IPAddress = QStringLiteral("127.0.0.%1").arg(i + 2);
  engine.ReceiverCount = 2;
  const auto read = [&](int i) {
    frame.Panes().SelectIPReceiver(&engine.Receivers[static_cast<size_t>(i)], true, true);
    return WaitUntil([&] { return engine.QueuedCount() == 0 && engine.RxReadMask == 0; });
  };
  TypePort();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(read(i)) << Logged().right(2000).toStdString();
    auto* rx = dynamic_cast<CTaskNV6200RXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
    ASSERT_NE(rx, nullptr);
    ASSERT_EQ(rx->Receiver()->GroupID, 1);
    Type(rx->GroupIdEdit(), QString::number(5 + i));
  }
  answers = {"Yes"};
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(asked, 1);
  for (const char* unitName : {"QX-HC4100 \"Main\"", "QX-NV6200RX \"Screen 1\"", "QX-NV6200RX \"Screen 2\""})
    EXPECT_TRUE(named.contains(unitName)) << named.toStdString();
  EXPECT_TRUE(named.contains("No drops their settings.")) << named.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !frame.Window().isVisible(); })) << Logged().right(3000).toStdString();
  EXPECT_TRUE(WaitUntil([&] { return Received(kPortSent); })) << simLog.toStdString();
  // What each receiver reports now.
  for (int i = 0; i < 2; ++i) {
    engine.Receivers[static_cast<size_t>(i)].GroupID = 0;
    ASSERT_TRUE(read(i));
    EXPECT_EQ(engine.Receivers[static_cast<size_t>(i)].GroupID, 5 + i);
  }
}

}  // namespace
