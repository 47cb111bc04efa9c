// The Vel8x8R panel end to end: the simulated matrix behind a pty is found on "USB", shown in
// Properties, given relays, ARC, long range, a control output, input states, a video format and
// a new input name through the panel's own controls, and read back.
#include "common/fakeswitcherpanel.h"
#include "common/sessionfixture.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/taskvel8x8rproperties.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"
#include "ui/namingdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using C = CQX8x8RControlTaskPanelDlg;
using F = CTaskDevicePanel::Field;

class Vel8x8RSession : public UsbPanelSession {
protected:
  Vel8x8RSession() : UsbPanelSession(900, true) {}
  void SetUp() override {
    UsbPanelSession::SetUp();
    if (HasFatalFailure())
      return;
    panel = static_cast<CTaskVel8x8RProperties*>(host.Panel(CDialogProperties::SLOT_VEL8X8R));
  }

  // The simulated Vel8x8R found on "USB" and shown in its panel.
  void Connect() {
    ASSERT_TRUE(StartSimulator("vel8x8r"));
    Own(d);
    d.StartUsbScan();
    ASSERT_TRUE(RunUntil(d, [&] { return d.m_nKind == KIND_VEL8X8R && Idle(d) && d.m_Inputs.size() == 8u && d.m_tLastReply > 0; }))
        << window.log.toStdString();
    ASSERT_EQ(host.ShownPanel(), panel);
  }
  static void Choose(QComboBox* list, int entry) {
    list->setCurrentIndex(entry);
    emit list->activated(entry);
  }
  // A choice that goes to the unit at once, and the link idle again.
  void Send(const std::function<void()>& choose) {
    choose();
    ASSERT_FALSE(d.m_pController->IsQueueEmpty());
    ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  }
  QComboBox* IOList(int id) const { return panel->IODialog()->List(id); }
  QComboBox* ControlList(int id) const { return panel->ControlDialog()->List(id); }
  QCheckBox* RelayBox(int id) const { return panel->ControlDialog()->Item<QCheckBox>(id); }
  // Opens the rename dialog on `entry`; returns the name it shows, after typing `typed` when
  // it is given (Change), else cancelling.
  QString RenameDialog(int entry, const QString& typed = {}) {
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CDialogIOName2*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* ports = dialog->Item<QComboBox>(IDC_COMBO_PORT);
      ports->setCurrentIndex(entry);
      emit ports->activated(entry);
      shown = dialog->Item<QLineEdit>(IDC_EDIT_IONAME)->text();
      if (typed.isEmpty()) {
        dialog->Item<QPushButton>(qxms::IDCANCEL)->click();
        return;
      }
      dialog->Item<QLineEdit>(IDC_EDIT_IONAME)->setText(typed);
      dialog->Item<QPushButton>(qxms::IDOK)->click();
    });
    panel->RenameButton()->click();
    return shown;
  }
  bool UpdateEnabled() const { return panel->UpdateButtons()->GetDlgItem(1329)->isEnabled(); }
  void ReadAgain() {
    host.ReadDeviceSettings();
    ASSERT_FALSE(d.m_pController->IsQueueEmpty());
    ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  }

  CTaskVel8x8RProperties* panel = nullptr;
  CSDevice d;
};

// The sources the unit reports (group x 256 + port) show after the fill, and Set New sends at
// once with the reported source.
TEST_F(Vel8x8RSession, AReportedSourceShowsAndSetNewSendsItRightAfterTheFill) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Choose(ControlList(C::IDC_GROUP), 3);  // CAT5e/6 Output 3: "CAT5 Output[03]"
  Choose(ControlList(C::IDC_NUMBER), 2);
  EXPECT_EQ(ControlList(C::IDC_VALUE)->currentText(), "CAT5 Output 3");
  EXPECT_EQ(ControlList(C::IDC_VALUE)->currentData().toInt(), 3 * 256 + 3);
  ASSERT_NO_FATAL_FAILURE(Send([&] {
    Choose(ControlList(C::IDC_TYPE), 1);
    panel->ControlDialog()->Item<QPushButton>(C::IDC_SET_NEW)->click();
  }));
  const Json::Value state = SimState();
  EXPECT_EQ(state["outputs"][2]["c5type"].asString(), "RS232") << state.toStyledString();
  EXPECT_EQ(state["outputs"][2]["c5src"].asString(), "CAT5 Output[03]");
}

TEST_F(Vel8x8RSession, SettingsGoAtOnceAndShowAgainAfterRead) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_FALSE(RelayBox(C::IDC_RELAY1)->isChecked());
  EXPECT_TRUE(RelayBox(C::IDC_RELAY2)->isChecked());
  EXPECT_EQ(IOList(1396)->currentText(), "Off");  // ARC of output 2
  EXPECT_EQ(IOList(1380)->currentText(), "On");   // input 3
  Choose(ControlList(C::IDC_GROUP), 2);           // HDMI Ouput 2: IR
  Choose(ControlList(C::IDC_NUMBER), 1);
  EXPECT_EQ(ControlList(C::IDC_TYPE)->currentText(), "IR");

  ASSERT_NO_FATAL_FAILURE(Send([&] { RelayBox(C::IDC_RELAY1)->click(); }));
  for (int list : {1396, 1405, 1397, 1406})  // ARC and long range of outputs 2 and 5
    ASSERT_NO_FATAL_FAILURE(Send([&] { Choose(IOList(list), 1); }));
  ASSERT_NO_FATAL_FAILURE(Send([&] {
    Choose(ControlList(C::IDC_GROUP), 3);  // CAT5e/6 Output 3, IR, value 4
    Choose(ControlList(C::IDC_NUMBER), 2);
    Choose(ControlList(C::IDC_TYPE), 0);
    Choose(ControlList(C::IDC_VALUE), 4);
    panel->ControlDialog()->Item<QPushButton>(C::IDC_SET_NEW)->click();
  }));
  ASSERT_NO_FATAL_FAILURE(Send([&] { Choose(IOList(1380), 0); }));  // input 3 off
  ASSERT_NO_FATAL_FAILURE(Send([&] { Choose(IOList(1401), 2); }));  // output 4 bypass
  EXPECT_EQ(RenameDialog(1, "BLU RAY"), "Cable Box");
  ASSERT_TRUE(StateShows([](const Json::Value& s) { return s["inputs"][1]["name"].asString() == "BLU RAY"; }))
      << SimState().toStyledString();

  const Json::Value state = SimState();
  EXPECT_EQ(state["relay1"].asInt(), 1) << state.toStyledString();
  EXPECT_EQ(state["outputs"][1]["arc"].asInt(), 1);
  EXPECT_EQ(state["outputs"][4]["arc"].asInt(), 1);
  EXPECT_EQ(state["outputs"][1]["lrm"].asInt(), 1);
  EXPECT_EQ(state["outputs"][4]["lrm"].asInt(), 1);
  EXPECT_EQ(state["outputs"][2]["c5type"].asString(), "IR");
  EXPECT_EQ(state["outputs"][2]["c5src"].asString(), "External I/O[04]");
  // Input on/off travels as the output power command; the report carries no video format.
  EXPECT_EQ(state["outputs"][2]["on"].asInt(), 0);
  EXPECT_EQ(state["outputs"][3]["hfm"].asInt(), 2);

  // Forget them on this side: Read brings them back from the unit.
  d.m_aRelay.fill(0);
  d.m_aARC.fill(0);
  d.m_aLRM.fill(0);
  d.m_aCtrlSrcCat5Out.fill(0);
  d.m_Inputs[1]->m_strName = "Input 1";
  ASSERT_NO_FATAL_FAILURE(ReadAgain());
  EXPECT_TRUE(RelayBox(C::IDC_RELAY1)->isChecked());
  EXPECT_EQ(IOList(1396)->currentText(), "On");
  EXPECT_EQ(IOList(1405)->currentText(), "On");
  EXPECT_EQ(IOList(1406)->currentText(), "On");  // the report has long range for outputs 1 and 5 only
  EXPECT_EQ(ControlList(C::IDC_GROUP)->currentIndex(), 3);
  EXPECT_EQ(ControlList(C::IDC_NUMBER)->currentIndex(), 2);
  EXPECT_EQ(ControlList(C::IDC_TYPE)->currentText(), "IR");
  EXPECT_EQ(ControlList(C::IDC_VALUE)->currentIndex(), 4);
  EXPECT_EQ(RenameDialog(1), "BLU RAY");
}

}  // namespace
