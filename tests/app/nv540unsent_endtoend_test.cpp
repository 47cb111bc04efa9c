// An NV540 decoder on the network, through the main window: its panel reads the unit when it is
// shown; the wall and audio values the user set reach the unit through Exit's Yes whatever the
// Properties pane shows, and count as taken once the unit has answered them; "Video Wall On"
// shows what the user set until a Read, and then what the unit has.
#include "app/docking/dockingpanes.h"
#include "app/devices/devicelinks.h"
#include "app/log/framelog.h"
#include "app/panes/framepanes.h"
#include "app/selection/selectionrouting.h"
#include "app/panes/propertiesview.h"
#include "common/loopbacknetwork.h"
#include "common/questionanswers.h"
#include "common/testutil.h"
#include "common/testwindow.h"
#include "common/typekeys.h"
#include "controller/simnv540.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/nv540settingsdlg.h"
#include "panels/tasknv540properties.h"
#include "ui/coloredit.h"
#include "ui/questiondialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

constexpr int kWaitMs = 30000;  // a hang guard: a wait ends when it holds; a loaded machine is slow

using H = CDialogProperties;
using P = CTaskNV540Properties;
using V = CNV540VASTaskPanelDlg;
using W = CNV540VWallTaskPanelDlg;

uint32_t Ip(const char* text) {
  uint32_t a = 0;
  EXPECT_TRUE(ParseDottedAddress(QString::fromLatin1(text), a));
  return a;
}

class NV540Unsent : public ::testing::Test, protected QuestionAnswers {
protected:
  void SetUp() override {
    ASSERT_TRUE(EnterPrivateNetNamespace());
    ASSERT_TRUE(CopyPanelTemplates(home));
    SimNV540Options o;
    o.decoder = true;
    o.id = "6";
    o.name = "Wall Dec";
    o.systemId = 6;
    ASSERT_TRUE(unit.Start(Ip("127.0.0.6"), 23, o, ""));

    frame = std::make_unique<CTestWindow>(std::make_unique<LoopbackNetwork>());
    ASSERT_TRUE(frame->Create());
    auto decoder = std::make_unique<CSDevice>();
    decoder->SetOwner(&frame->DeviceLinks());
    decoder->m_nKind = KIND_NV540DEC;
    decoder->m_strModel = "QX-NV540DEC";
    decoder->m_Dev.m_strName = "Wall Dec";
    decoder->m_Dev.m_strIP = "127.0.0.6";
    decoder->m_Dev.m_strTcpPort = "23";
    decoder->m_Dev.m_strMAC = "00:1A:2B:00:10:06";
    decoder->m_Edit = decoder->m_Dev;
    d = decoder.get();
    frame->DeviceLinks().m_ReceiverDevices.push_back(std::move(decoder));
    frame->m_Panes.ShowPane(CDockingPaneManager::ID_PANE_PROPERTIES, true);
    frame->Window().show();
    frame->Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame->Window()));
    panel = static_cast<P*>(Host().Panel(H::SLOT_NV540_RX));


    // Chosen as an entry of its configuration chooses it: the panel reads the unit.
    frame->Selection().SelectDevice(d, true);
    ASSERT_EQ(Host().ShownPanel(), panel);
    ASSERT_TRUE(WaitUntil([&] { return Idle() && panel->VersionEdit()->text() == "1.0.0"; })) << Log().toStdString();
  }
  void TearDown() override {
    StopAnswering();
    frame.reset();
    unit.Stop();
  }

  H& Host() const { return frame->Panes().m_pPropertiesView->Host(); }
  QString Log() const { return frame->Log().m_StatusLog.Text().right(3000); }
  static bool WaitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  bool Idle() const {
    const CControllerLink* link = d->m_pController.get();
    return link && link->IsQueueEmpty() && link->m_bReady && !link->IsReadFollowed() && !link->IsWriteFollowed() &&
           d->m_LinkSteps.empty();
  }
  Json::Value Own() const { return unit.State().settings["own"]; }
  // Typed over, as the user types: the field keeps it for the user.
  static void Type(QLineEdit* field, const char* text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  QLineEdit* Wall(int id) const { return panel->VideoWall()->Edit(id); }
  QCheckBox* WallOn() const { return panel->VideoWall()->Check(W::IDC_WALL_ON); }
  bool Unsent() const { return Host().IsUnsent(H::PAGE_DEVICE, d); }

  TempHome home;
  SimNV540Server unit;
  std::unique_ptr<CTestWindow> frame;
  CSDevice* d = nullptr;
  P* panel = nullptr;
};

TEST_F(NV540Unsent, ThePanelReadsTheUnitWhenShown) {
  EXPECT_EQ(panel->VideoVersionEdit()->text(), "2.1");
  EXPECT_TRUE(Log().contains("Read of QX-NV540DEC \"Wall Dec\" done")) << Log().toStdString();
  EXPECT_EQ(panel->VideoAudio()->Edit(V::IDC_VOLUME)->text(), "40") << "the unit's own status";
}

// The wall, the volume, a port's TCP port and the device id set on the decoder, kept through the
// read of the panel shown again, then another panel shown (the decoder's link closed with it):
// Exit's Yes sends them over the decoder's own link and the window closes once the unit has
// answered each.
TEST_F(NV540Unsent, ExitYesSendsTheWallAndAudioWhateverIsShown) {
  WallOn()->click();
  Type(Wall(W::IDC_MAIN_H), "3");
  Type(panel->VideoAudio()->Edit(V::IDC_VOLUME), "30");
  // The fields Update writes go with them.
  Type(panel->PortControls(0).tcpPort, "6001");
  Type(panel->DeviceIdEdit(), "9");
  ASSERT_TRUE(Unsent());
  // Shown again, the panel reads the unit: the unit's answers leave what the user set.
  frame->Selection().SelectDevice(nullptr, false);
  Host().ShowProperties(H::PAGE_NONE, nullptr);
  frame->Selection().SelectDevice(d, true);
  ASSERT_TRUE(WaitUntil([&] { return Idle() && Log().count("Read of QX-NV540DEC") >= 2; })) << Log().toStdString();
  EXPECT_EQ(panel->PortControls(0).tcpPort->text(), "6001");
  EXPECT_EQ(panel->DeviceIdEdit()->text(), "9");
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), "3");
  ASSERT_TRUE(Unsent());
  frame->Selection().SelectDevice(nullptr, false);
  Host().ShowProperties(H::PAGE_NONE, nullptr);
  ASSERT_TRUE(Unsent()) << "the unit's, not the pane's";

  answers = {"Yes"};
  EXPECT_FALSE(frame->Window().close());
  ASSERT_TRUE(WaitUntil([&] { return !frame->Window().isVisible(); })) << Log().toStdString();
  const Json::Value own = Own();
  EXPECT_EQ(own["mwh"].asInt(), 3);
  EXPECT_EQ(own["vw"].asInt(), 1);
  EXPECT_EQ(own["av"].asInt(), 30);
  EXPECT_EQ(unit.State().settings["ports"][0]["tcp"].asInt(), 6001);
  EXPECT_EQ(unit.State().systemId, 9);
  EXPECT_FALSE(Log().contains("nothing to write")) << Log().toStdString();
  EXPECT_TRUE(Log().contains("Device settings: every unit has taken them.")) << Log().toStdString();
  EXPECT_FALSE(Unsent());
  EXPECT_EQ(d->m_OwnEntry.m_aStream[SV_MWH], 3) << "the unit's answer made it the unit's";
}

// A wall value reaches the unit only in the record that turns the wall on: while "Video Wall On"
// shows clear the wall's fields take no keys, so nothing is typed there that no send would
// carry. Cleared by the user, the box lets go of what was typed for the wall.
TEST_F(NV540Unsent, AWallValueIsTypedOnlyWhileTheWallIsOn) {
  ASSERT_FALSE(WallOn()->isChecked()) << "the unit's wall is off";
  const QString unitCount = Wall(W::IDC_MAIN_H)->text();
  EXPECT_FALSE(Wall(W::IDC_MAIN_H)->isEnabled());
  EXPECT_FALSE(panel->VideoWall()->List(W::IDC_ROTATION)->isEnabled());
  Type(Wall(W::IDC_MAIN_H), "3");
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), unitCount);
  EXPECT_FALSE(Unsent());

  WallOn()->click();
  ASSERT_TRUE(Wall(W::IDC_MAIN_H)->isEnabled());
  Type(Wall(W::IDC_MAIN_H), "3");
  EXPECT_TRUE(Unsent());
  WallOn()->click();
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), unitCount);
  EXPECT_FALSE(Wall(W::IDC_MAIN_H)->isEnabled());
  EXPECT_FALSE(Unsent());
  // Shown again, the fields stay closed.
  Host().ShowProperties(H::PAGE_NONE, nullptr);
  Host().ShowProperties(H::PAGE_DEVICE, d);
  EXPECT_FALSE(Wall(W::IDC_MAIN_H)->isEnabled());
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), unitCount);
}

// The unit's wall on; the user clears the box: it stays shown, and unsent, across another panel
// shown, the wall's fields closed; a Read shows the unit's box and count again.
TEST_F(NV540Unsent, TheWallBoxShowsTheUsersValueUntilARead) {
  WallOn()->click();
  Type(Wall(W::IDC_MAIN_H), "2");
  static_cast<QPushButton*>(panel->VideoWall()->GetDlgItem(W::IDC_APPLY))->click();
  ASSERT_TRUE(WaitUntil([&] { return Idle() && d->m_OwnEntry.m_aStream[SV_VW] == 1; })) << Log().toStdString();
  EXPECT_EQ(Own()["vw"].asInt(), 1);
  EXPECT_EQ(Own()["mwh"].asInt(), 2);
  EXPECT_FALSE(Unsent());

  WallOn()->click();
  Host().ShowProperties(H::PAGE_NONE, nullptr);
  Host().ShowProperties(H::PAGE_DEVICE, d);
  EXPECT_FALSE(WallOn()->isChecked()) << "what the user set";
  EXPECT_FALSE(Wall(W::IDC_MAIN_H)->isEnabled());
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), "2");
  EXPECT_TRUE(Unsent());

  panel->Read();
  ASSERT_TRUE(WaitUntil([&] { return Idle(); })) << Log().toStdString();
  EXPECT_TRUE(WallOn()->isChecked()) << "what the unit has";
  EXPECT_TRUE(Wall(W::IDC_MAIN_H)->isEnabled());
  EXPECT_EQ(Wall(W::IDC_MAIN_H)->text(), "2");
  EXPECT_FALSE(Unsent());
}

}  // namespace
