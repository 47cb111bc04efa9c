// What the user types in the Properties pane, through the main window with keys one at a time:
// a simulated receiver's replies, a read of it again and the refresh of every pane arrive while a
// field is typed in, and leave the field its text, caret and focus; the text is judged when the
// user leaves it. A name typed into an IP System output's panel is taken by a save from the
// pane's toolbar and by the window's close, whose question then knows of it, and shows on the
// canvas panel at once; a press on that panel right after Link acts on the panel that replaces
// it. The Status pane's buttons take a field being typed first; the close asks about a unit's
// settings not sent.
#include "app/ipsystem/controllerview.h"
#include "app/docking/dockingpanes.h"
#include "app/canvas/framecanvas.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "app/view/viewcommands.h"
#include "network/ipcommandengine.h"
#include "app/panes/propertiesview.h"
#include "app/unsent/sendbeforedrop.h"
#include "app/log/statuslog.h"
#include "app/log/statusview.h"
#include "device/hc_controller.h"
#include "pagemodel/element.h"
#include "panels/devicepanel.h"
#include "project/deviceproject.h"
#include "common/fakeprompts.h"
#include "common/loopbacknetwork.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "common/typekeys.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"
#include "panels/dialogproperties.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskvirtualproperties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"
#include "ipswitch/ipswitcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kStartMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

using P = CTaskNV6200Properties;

// The window shown and active with the Properties pane open, as the user works in it.
bool ShowWindow(CTestWindow& frame) {
  frame.Window().show();
  frame.Window().activateWindow();
  if (!QTest::qWaitForWindowActive(&frame.Window()))
    return false;
  frame.m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
  return true;
}

// The user clicks into the field and selects its text, to type over it.
void Click(QLineEdit* field) {
  field->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
}

TEST(PropertiesRefresh, AReceiversRepliesAndAReadAgainLeaveTheFieldBeingTyped) {
  TempHome home;
  ScopedEnv tcp("QXMS_IPTV_TCP_LISTEN", "127.0.0.1");
  ScopedEnv udp("QXMS_IPTV_UDP_LISTEN", "127.0.0.1");
  QProcess sim;
  StopProcess stop(sim);
  sim.start(SimPath("/sim_iptv"), {"--unit", "rx:127.0.0.2:Lobby:mac=001C91000022:group=7", "--scan-port", "19002"});
  ASSERT_TRUE(sim.waitForReadyRead(kStartMs) && sim.readLine().startsWith("READY"));
  CTestWindow frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ShowWindow(frame));
  CIPCommandEngine& engine = frame.IPEngine();
  // The record as the scan registered it: known by its address, nothing read yet.
  IPReceiverInfo& rx = engine.Receivers[0];
  rx.IPAddress = "127.0.0.2";
  engine.ReceiverCount = 1;
  // One turn of the request scheduler, and the replies that have come.
  const auto turn = [&] {
    frame.Canvas().OnCommandTimer();
    QCoreApplication::processEvents();
  };
  const auto allRead = [&] {
    return QTest::qWaitFor(
        [&] {
          frame.Canvas().OnCommandTimer();
          return engine.QueuedCount() == 0 && engine.RxReadMask == 0;
        },
        kStartMs);
  };

  // The unit is opened and its IP Address clicked at once: its twelve replies come while the
  // user types, each filling the panel again.
  frame.Panes().SelectIPReceiver(&rx, true, false);
  auto* panel = dynamic_cast<CTaskNV6200RXProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  CColorEdit* ip = panel->FieldEdit(P::FIELD_IP);
  CColorEdit* name = panel->FieldEdit(P::FIELD_NAME);
  Click(ip);
  ASSERT_EQ(QApplication::focusWidget(), ip);
  qsizetype logged = frame.Log().m_StatusLog.Text().size();
  for (const QChar key : QStringLiteral("300.1.")) {
    TypeKeys(ip, QString(key));
    turn();
  }
  ASSERT_TRUE(allRead()) << std::hex << engine.RxReadMask << " " << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_EQ(name->text(), "Lobby") << "the other fields took the replies";
  EXPECT_EQ(QApplication::focusWidget(), ip);
  EXPECT_EQ(ip->text(), "300.1.");
  EXPECT_EQ(ip->cursorPosition(), 6);
  EXPECT_FALSE(frame.Log().m_StatusLog.Text().mid(logged).contains("put back"));
  TypeKeys(ip, "1.1");
  EXPECT_EQ(ip->text(), "300.1.1.1");
  QTest::keyClick(ip, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), ip);
  EXPECT_EQ(ip->text(), rx.IPAddress);
  const QString line = "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + rx.IPAddress + "'.";
  EXPECT_EQ(frame.Log().m_StatusLog.Text().mid(logged).count(line), 1) << frame.Log().m_StatusLog.Text().mid(logged).toStdString();

  // Read again while the name is typed (the IP System pane selecting the unit anew, which asks
  // it everything once more), and every pane refreshed meanwhile: the name stays as typed and is
  // what the panel will send once the user leaves it.
  Click(name);
  TypeKeys(name, QString::fromUtf8("Büh"));
  logged = frame.Log().m_StatusLog.Text().size();
  frame.Panes().SelectIPReceiver(&rx, true, true);
  ASSERT_GT(engine.QueuedCount(), 0);
  frame.Panes().RefreshAllDevices(0, 0);
  ASSERT_TRUE(allRead()) << std::hex << engine.RxReadMask << " " << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_EQ(rx.Name, "Lobby");
  EXPECT_EQ(QApplication::focusWidget(), name);
  EXPECT_EQ(name->text(), QString::fromUtf8("Büh"));
  EXPECT_EQ(name->cursorPosition(), 3);
  TypeKeys(name, "ne 2");
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_EQ(name->text(), QString::fromUtf8("Bühne 2"));
  EXPECT_EQ(rx.PendingName, QString::fromUtf8("Bühne 2"));
  EXPECT_EQ(name->GetTextColor(), FieldColors::kEditedText);
  EXPECT_FALSE(frame.Log().m_StatusLog.Text().mid(logged).contains("put back"));
}

// An IP System configuration (entry 2) with two outputs not bound to any unit: their panel is the
// endpoint panel, which takes a name when it is whole.
class EndpointTyping : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create());
    ASSERT_EQ(frame.DeviceLinks().m_SwitcherDevices.size(), 2u);
    auto sw = std::make_unique<CSDevice>(nullptr);
    sw->SetOwner(&frame.DeviceLinks());
    sw->m_nKind = KIND_IP_SWITCHER;
    frame.Panes().IPSwitcher().CreateIPSwitcher(*sw, "Hall", 2, 2, 1);
    sw->m_bModified = 0;
    frame.DeviceLinks().m_SwitcherDevices.push_back(std::move(sw));
    ASSERT_TRUE(ShowWindow(frame));
    frame.Panes().SelectSwitcherOutput(Output(), true);
    panel = dynamic_cast<CTaskVirtualEndpointProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
    ASSERT_NE(panel, nullptr);
    Click(panel->NameEdit());
    ASSERT_EQ(QApplication::focusWidget(), panel->NameEdit());
    TypeKeys(panel->NameEdit(), "Stage Left");
  }
  CSDevice& Switcher() { return *frame.DeviceLinks().m_SwitcherDevices[2]; }
  IODeviceInfo* Output() { return Switcher().m_Outputs[0].get(); }
  QString SavedFile() {
    QFile file(home.Path() + "Switchers/Hall.swt");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }

  TempHome home;
  FakePrompts prompts;
  CTestWindow frame;
  CTaskVirtualEndpointProperties* panel = nullptr;
};

TEST_F(EndpointTyping, ASaveFromThePanesToolbarTakesTheNameBeingTyped) {
  frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_SAVE_CONFIGURATION);
  EXPECT_EQ(Output()->m_strName, "Stage Left");
  EXPECT_TRUE(SavedFile().contains("Stage Left")) << SavedFile().toStdString();
  EXPECT_EQ(Switcher().m_bModified, 0);
  EXPECT_EQ(QApplication::focusWidget(), panel->NameEdit()) << "the focus stays where the user left it";
}

TEST_F(EndpointTyping, AWindowClosedWhileTheNameIsTypedAsksForItAndSavesIt) {
  bool asked = false;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* question = qobject_cast<CDialogIsSave*>(QApplication::activeModalWidget());
    if (!question)
      return;
    asked = true;
    for (QPushButton* button : question->findChildren<QPushButton*>())
      if (button->text() == "Yes")
        button->click();
  });
  answer.start();
  EXPECT_TRUE(frame.Window().close());
  answer.stop();
  EXPECT_TRUE(asked) << "the close asked to save the changed configuration";
  EXPECT_EQ(Output()->m_strName, "Stage Left");
  EXPECT_TRUE(SavedFile().contains("Stage Left")) << SavedFile().toStdString();
}

// "Input 3" renamed in its panel while the canvas shows the configuration: the canvas panel
// shows the new name at once, as the tree does.
TEST_F(EndpointTyping, ANameTypedShowsOnTheCanvasPanelAtOnce) {
  const auto shown = [&](const QString& element) {
    CElement* e = Switcher().m_pProject ? Switcher().m_pProject->FindElement(element, "Main_Page", QString(), QString())
                                        : nullptr;
    return e ? e->GetProperty(QStringLiteral("value")) : QStringLiteral("<missing>");
  };
  QTest::keyClick(panel->NameEdit(), Qt::Key_Tab);
  ASSERT_TRUE(CopyPanelTemplates(home));
  frame.Panes().ShowDeviceOnCanvas(&Switcher(), true);
  frame.Selection().ShowCanvasPanelNow();
  ASSERT_EQ(shown("NameOutput_1"), "Stage Left");
  for (const bool input : {true, false}) {
    SCOPED_TRACE(input ? "input" : "output");
    IODeviceInfo* record = input ? Switcher().m_Inputs[1].get() : Output();
    if (input)
      frame.Panes().SelectSwitcherInput(record, true);
    else
      frame.Panes().SelectSwitcherOutput(record, true);
    auto* shownPanel =
        dynamic_cast<CTaskVirtualEndpointProperties*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
    ASSERT_NE(shownPanel, nullptr);
    Click(shownPanel->NameEdit());
    TypeKeys(shownPanel->NameEdit(), "Lobby Cam");
    QTest::keyClick(shownPanel->NameEdit(), Qt::Key_Tab);
    EXPECT_EQ(record->m_strName, "Lobby Cam");
    EXPECT_EQ(shown(input ? "NameInput_2" : "NameOutput_1"), "Lobby Cam");
  }
}

// Link shows the configuration again, its panel coming on later turns: a press on the panel shown
// meanwhile acts on the panel that replaces it, not on the one about to go.
TEST_F(EndpointTyping, APressRightAfterLinkActsOnThePanelShown) {
  const auto shown = [&](const QString& element) {
    CElement* e = Switcher().m_pProject ? Switcher().m_pProject->FindElement(element, "Main_Page", QString(), QString())
                                        : nullptr;
    return e ? static_cast<int>(e->GetProperty(QStringLiteral("visible")).toDouble()) : -1;  // -1: missing
  };
  ASSERT_TRUE(CopyPanelTemplates(home));
  frame.Panes().ShowDeviceOnCanvas(&Switcher(), true);
  frame.Selection().ShowCanvasPanelNow();
  CDeviceProject* before = frame.View()->GetProject();
  ASSERT_NE(before, nullptr);
  before->OnButtonPressed("ButtonOutput_1");
  ASSERT_EQ(Switcher().m_nSelectedOutput, 1);
  ASSERT_EQ(shown("SelectOutput_1"), 1);

  frame.Panes().ControllerView()->OnToolbarCommand(CControllerView::ID_LINK_REAL_DEVICES);
  ASSERT_EQ(Switcher().m_bLinked, 1);
  ASSERT_TRUE(frame.Panes().CanvasShowPending()) << "the panel comes on later turns";
  ASSERT_EQ(frame.View()->GetProject(), before);
  before->OnButtonPressed("ButtonOutput_2");
  EXPECT_EQ(Switcher().m_nSelectedOutput, 1) << "kept for the panel to come";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.Panes().CanvasShowPending(); }, kStartMs));
  EXPECT_EQ(Switcher().m_pProject, frame.View()->GetProject());
  EXPECT_EQ(Switcher().m_nSelectedOutput, 2);
  EXPECT_EQ(shown("SelectOutput_2"), 1) << "the press shows on the panel the user sees";
  EXPECT_EQ(shown("SelectOutput_1"), 0);
}

// A controller unit shown in the Properties pane of a window shown and active.
class UnitTyping : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create());
    ASSERT_TRUE(ShowWindow(frame));
    unit = std::make_unique<CSDevice>(nullptr);
    unit->SetOwner(&frame.DeviceLinks());
    unit->m_nKind = KIND_HC4100;
    unit->m_strModel = "QX-HC4100";
    unit->m_Dev.m_strName = "Main";
    // No unit listens there: its link is never made.
    unit->m_Dev.m_strIP = "127.000.000.201";
    unit->m_Dev.m_strTcpPort = "0023";
    unit->m_Edit = unit->m_Dev;
    unit->m_pController = std::make_unique<CControllerLink>(unit.get(), KIND_HC4100);
    frame.Panes().m_pPropertiesView->Host().ShowProperties(CDialogProperties::PAGE_DEVICE, unit.get());
    panel = dynamic_cast<CTaskDevicePanel*>(frame.Panes().m_pPropertiesView->Host().ShownPanel());
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    answer.stop();
    if (unit)
      unit->m_pController.reset();
  }
  // The field clicked into and typed over; not left.
  void Type(CTaskDevicePanel::Field field, const char* text) {
    Click(panel->FieldEdit(field));
    TypeKeys(panel->FieldEdit(field), text);
  }
  // Each question the close asks about the unit's settings is answered with `button`.
  void AnswerWith(const QString& button) {
    answer.setInterval(20);
    QObject::disconnect(&answer, nullptr, nullptr, nullptr);
    QObject::connect(&answer, &QTimer::timeout, [this, button] {
      auto* question = qobject_cast<CDialogIsSave*>(QApplication::activeModalWidget());
      if (!question)
        return;
      ++asked;
      title = question->windowTitle();
      for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->text() == button)
          b->click();
    });
    answer.start();
  }

  // The wait's ticks run out and the box about the units that did not answer gets `button`;
  // false when no box came.
  // The unit's link is its own turn on the network link: its connects fail meanwhile, in the
  // device's own ticks.
  bool FinishWait(int button) {
    const size_t boxes = prompts.boxes.size();
    prompts.answers = {button};
    return QTest::qWaitFor(
        [&] {
          frame.SendBeforeDrop().OnTick();
          return prompts.boxes.size() > boxes;
        },
        kStartMs);
  }

  TempHome home;
  FakePrompts prompts;
  CTestWindow frame;
  std::unique_ptr<CSDevice> unit;
  CTaskDevicePanel* panel = nullptr;
  QTimer answer;
  int asked = 0;
  QString title;
};

TEST_F(UnitTyping, SaveStatusTakesTheFieldBeingTypedFirst) {
  Type(CTaskDevicePanel::FIELD_IP, "300.1");
  ASSERT_NE(frame.Panes().m_pStatusView, nullptr);
  frame.Panes().m_pStatusView->OnStatusCommand(CStatusView::ID_SAVE_STATUS);
  QFile saved(home.Path() + CStatusLog::kFileName);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(saved.readAll());
  EXPECT_TRUE(text.contains("IP Address: '300.1' is not an address")) << text.toStdString();
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_IP)->text(), "127.000.000.201");
}

TEST_F(UnitTyping, ExitWithAPortNotSentAsks) {
  Type(CTaskDevicePanel::FIELD_PORT, "8023");
  // Cancel keeps the window and the port as typed.
  AnswerWith("Cancel");
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(title, "Device Settings were not Sent!");
  EXPECT_TRUE(frame.Window().isVisible());
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_PORT)->text(), "8023");
  EXPECT_EQ(unit->m_Edit.m_strTcpPort, "8023");

  // Yes sends it, and the window waits for the unit's answer. This unit has no way to answer:
  // once the wait's ticks are over, the box names it, and Ignore goes on and drops the port.
  AnswerWith("Yes");
  frame.ViewCommands().OnExitApplication();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(frame.Window().isVisible()) << "the close waits for the unit";
  EXPECT_TRUE(frame.Log().m_StatusLog.Text().contains("Device settings: sending to QX-HC4100 \"Main\""))
      << frame.Log().m_StatusLog.Text().toStdString();
  EXPECT_TRUE(FinishWait(qxms::IDIGNORE));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.Window().isVisible(); }, kStartMs));
  EXPECT_EQ(asked, 2) << "asked once";
  EXPECT_EQ(unit->m_Edit.m_strTcpPort, "0023") << "dropped by the answer";
}

// The unit's port typed, then another unit chosen: the close still asks, and Yes sends the first
// unit's port, the pane showing the second unit meanwhile.
TEST_F(UnitTyping, ExitAsksAboutAUnitShownBefore) {
  Type(CTaskDevicePanel::FIELD_PORT, "8023");
  QTest::keyClick(panel->FieldEdit(CTaskDevicePanel::FIELD_PORT), Qt::Key_Tab);
  CSDevice other(nullptr);
  other.SetOwner(&frame.DeviceLinks());
  other.m_nKind = KIND_HC4100;
  other.m_Dev.m_strName = "Stage";
  other.m_Dev.m_strIP = "192.168.001.101";
  other.m_Dev.m_strTcpPort = "0023";
  other.m_Edit = other.m_Dev;
  other.m_pController = std::make_unique<CControllerLink>(&other, KIND_HC4100);
  frame.Panes().m_pPropertiesView->Host().ShowProperties(CDialogProperties::PAGE_DEVICE, &other);
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_PORT)->text(), "0023");
  AnswerWith("Yes");
  EXPECT_FALSE(frame.Window().close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(frame.SendBeforeDrop().Waiting()) << "the first unit's port is on its way";
  EXPECT_TRUE(other.m_pController->IsQueueEmpty()) << "the unit shown has nothing to send";
  EXPECT_EQ(frame.Panes().m_pPropertiesView->Host().CurrentObject(), &other);
  EXPECT_EQ(panel->FieldEdit(CTaskDevicePanel::FIELD_NAME)->text(), "Stage");
  // The unit cannot answer here: the box names it once the wait's ticks are over.
  EXPECT_TRUE(FinishWait(qxms::IDIGNORE));
  EXPECT_TRUE(prompts.boxes.back().text.contains("QX-HC4100 \"Main\"")) << prompts.boxes.back().text.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.Window().isVisible(); }, kStartMs));
  other.m_pController.reset();
}

TEST_F(UnitTyping, NoDropsTheSettingsAndCloses) {
  Type(CTaskDevicePanel::FIELD_PORT, "8023");
  AnswerWith("No");
  EXPECT_TRUE(frame.Window().close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(unit->m_pController->IsQueueEmpty()) << "nothing sent";
}

}  // namespace
