// What the user types in the Properties pane, through the main window with keys one at a time:
// a simulated receiver's replies, a read of it again and the refresh of every pane arrive while a
// field is typed in, and leave the field its text, caret and focus; the text is judged when the
// user leaves it. A name typed into an IP System output's panel is taken by a save from the
// pane's toolbar and by the window's close, whose question then knows of it.
#include "app/controllerview.h"
#include "app/dockingpanes.h"
#include "app/mainfrm.h"
#include "app/propertiesview.h"
#include "common/fakeprompts.h"
#include "common/loopbacknetwork.h"
#include "common/stopprocess.h"
#include "common/testutil.h"
#include "common/typekeys.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/iorecords.h"
#include "panels/dialogproperties.h"
#include "panels/tasknv6200properties.h"
#include "panels/taskvirtualproperties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"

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
bool ShowWindow(CMainFrame& frame) {
  frame.show();
  frame.activateWindow();
  if (!QTest::qWaitForWindowActive(&frame))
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
  CMainFrame frame(std::make_unique<LoopbackNetwork>());
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ShowWindow(frame));
  CIPCommandEngine& engine = frame.IPEngine();
  // The record as the scan registered it: known by its address, nothing read yet.
  IPReceiverInfo& rx = engine.Receivers[0];
  rx.IPAddress = "127.0.0.2";
  engine.ReceiverCount = 1;
  // One turn of the request scheduler, and the replies that have come.
  const auto turn = [&] {
    frame.OnCommandTimer();
    QCoreApplication::processEvents();
  };
  const auto allRead = [&] {
    return QTest::qWaitFor(
        [&] {
          frame.OnCommandTimer();
          return engine.QueuedCount() == 0 && engine.RxReadMask == 0;
        },
        kStartMs);
  };

  // The unit is opened and its IP Address clicked at once: its twelve replies come while the
  // user types, each filling the panel again.
  frame.SelectIPReceiver(&rx, true, false);
  auto* panel = dynamic_cast<CTaskNV6200RXProperties*>(frame.m_pPropertiesView->Host().ShownPanel());
  ASSERT_NE(panel, nullptr);
  CColorEdit* ip = panel->FieldEdit(P::FIELD_IP);
  CColorEdit* name = panel->FieldEdit(P::FIELD_NAME);
  Click(ip);
  ASSERT_EQ(QApplication::focusWidget(), ip);
  qsizetype logged = frame.m_StatusLog.Text().size();
  for (const QChar key : QStringLiteral("300.1.")) {
    TypeKeys(ip, QString(key));
    turn();
  }
  ASSERT_TRUE(allRead()) << std::hex << engine.RxReadMask << " " << frame.m_StatusLog.Text().toStdString();
  EXPECT_EQ(name->text(), "Lobby") << "the other fields took the replies";
  EXPECT_EQ(QApplication::focusWidget(), ip);
  EXPECT_EQ(ip->text(), "300.1.");
  EXPECT_EQ(ip->cursorPosition(), 6);
  EXPECT_FALSE(frame.m_StatusLog.Text().mid(logged).contains("put back"));
  TypeKeys(ip, "1.1");
  EXPECT_EQ(ip->text(), "300.1.1.1");
  QTest::keyClick(ip, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), ip);
  EXPECT_EQ(ip->text(), rx.IPAddress);
  const QString line = "IP Address: '300.1.1.1' is not an address (0 to 255 each); put back '" + rx.IPAddress + "'.";
  EXPECT_EQ(frame.m_StatusLog.Text().mid(logged).count(line), 1) << frame.m_StatusLog.Text().mid(logged).toStdString();

  // Read again while the name is typed (the IP System pane selecting the unit anew, which asks
  // it everything once more), and every pane refreshed meanwhile: the name stays as typed and is
  // what the panel will send once the user leaves it.
  Click(name);
  TypeKeys(name, QString::fromUtf8("Büh"));
  logged = frame.m_StatusLog.Text().size();
  frame.SelectIPReceiver(&rx, true, true);
  ASSERT_GT(engine.QueuedCount(), 0);
  frame.RefreshAllDevices(0, 0);
  ASSERT_TRUE(allRead()) << std::hex << engine.RxReadMask << " " << frame.m_StatusLog.Text().toStdString();
  EXPECT_EQ(rx.Name, "Lobby");
  EXPECT_EQ(QApplication::focusWidget(), name);
  EXPECT_EQ(name->text(), QString::fromUtf8("Büh"));
  EXPECT_EQ(name->cursorPosition(), 3);
  TypeKeys(name, "ne 2");
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_EQ(name->text(), QString::fromUtf8("Bühne 2"));
  EXPECT_EQ(rx.PendingName, QString::fromUtf8("Bühne 2"));
  EXPECT_EQ(name->GetTextColor(), FieldColors::kEditedText);
  EXPECT_FALSE(frame.m_StatusLog.Text().mid(logged).contains("put back"));
}

// An IP System configuration (entry 2) with two outputs not bound to any unit: their panel is the
// endpoint panel, which takes a name when it is whole.
class EndpointTyping : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create());
    ASSERT_EQ(frame.m_SwitcherDevices.size(), 2u);
    auto sw = std::make_unique<CSDevice>(nullptr);
    sw->SetOwner(&frame);
    sw->m_nKind = KIND_IP_SWITCHER;
    frame.IPSwitcher().CreateIPSwitcher(*sw, "Hall", 2, 2, 1);
    sw->m_bModified = 0;
    frame.m_SwitcherDevices.push_back(std::move(sw));
    ASSERT_TRUE(ShowWindow(frame));
    frame.SelectSwitcherOutput(Output(), true);
    panel = dynamic_cast<CTaskVirtualEndpointProperties*>(frame.m_pPropertiesView->Host().ShownPanel());
    ASSERT_NE(panel, nullptr);
    Click(panel->NameEdit());
    ASSERT_EQ(QApplication::focusWidget(), panel->NameEdit());
    TypeKeys(panel->NameEdit(), "Stage Left");
  }
  CSDevice& Switcher() { return *frame.m_SwitcherDevices[2]; }
  IODeviceInfo* Output() { return Switcher().m_Outputs[0].get(); }
  QString SavedFile() {
    QFile file(home.Path() + "Switchers/Hall.swt");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }

  TempHome home;
  FakePrompts prompts;
  CMainFrame frame;
  CTaskVirtualEndpointProperties* panel = nullptr;
};

TEST_F(EndpointTyping, ASaveFromThePanesToolbarTakesTheNameBeingTyped) {
  frame.ControllerView()->OnToolbarCommand(CControllerView::ID_SAVE_CONFIGURATION);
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
  EXPECT_TRUE(frame.close());
  answer.stop();
  EXPECT_TRUE(asked) << "the close asked to save the changed configuration";
  EXPECT_EQ(Output()->m_strName, "Stage Left");
  EXPECT_TRUE(SavedFile().contains("Stage Left")) << SavedFile().toStdString();
}

}  // namespace
