// The Tar8x8 panel end to end: the simulated audio matrix behind a pty is found on "USB", shown
// in Properties, given a name, expansion values, an input mode and a new analog input name
// through the panel's own controls, and read back.
#include "common/fakeswitcherpanel.h"
#include "common/sessionfixture.h"
#include "core/jsonfile.h"
#include "device/csdevice.h"
#include "device/devicetables.h"
#include "device/hc_controller.h"
#include "panels/dialogproperties.h"
#include "panels/panelfakes.h"
#include "panels/taskpaneldlg.h"
#include "panels/tasktar8x8properties.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "ui/coloredit.h"
#include "ui/namingdialogs.h"

#include <QApplication>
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

using E = CTaskExpansionMatrixPanel::Expansion;
using F = CTaskDevicePanel::Field;

// Drives one panel from its own controls through to a simulated matrix and back. Connect starts
// the simulator, scans until the device object is recognised and idle, and must run before the
// other helpers are used. Edits made through the helpers pass from the panel to the device object
// `d` and its command queue, and reach the unit while RunUntil runs. The tests then compare the
// simulator's own state with what was set, spoil some values held in `d`, and read again to see
// the panel show the unit's values.
class Tar8x8Session : public UsbPanelSession {
protected:
  Tar8x8Session() : UsbPanelSession(900, true) {}
  void SetUp() override {
    UsbPanelSession::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the panel would be fetched from a half-built fixture.
    if (HasFatalFailure())
      return;
    panel = static_cast<CTaskTar8x8Properties*>(host.Panel(CDialogProperties::SLOT_TAR8X8));
  }

  // The simulated Tar8x8 found on "USB" and shown in its panel.
  void Connect() {
    ASSERT_TRUE(StartSimulator("tar8x8", {"--no-echo"}));
    Own(d);
    d.StartUsbScan();
    // All three must hold in the same check: an idle link alone does not show that the unit was
    // recognised or that its eight inputs are present.
    ASSERT_TRUE(RunUntil(d, [&] { return d.m_nKind == KIND_TAR8X8 && Idle(d) && d.m_Inputs.size() == 8u; }))
        << window.log.toStdString();
    ASSERT_EQ(host.ShownPanel(), panel);
  }
  void ChooseMode(int input, const QString& text) {
    // `input` counts from 1, so input 3 is list 1483, while the device and simulator arrays hold
    // it at index 2.
    QComboBox* list = panel->InputsDialog()->List(1480 + input);
    const int index = list->findText(text);
    ASSERT_GE(index, 0);
    list->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand.
    emit list->activated(index);
  }
  // Opens the rename dialog on `entry`; returns the name it shows, after typing `typed` when
  // it is given (Change), else cancelling.
  QString RenameDialog(int entry, const QString& typed = {}) {
    QString shown;
    // Must be queued before the click below: the modal dialog runs its own event loop, and the
    // click returns only once this lambda has closed it.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CDialogIOName*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* ports = dialog->Item<QComboBox>(IDC_COMBO_PORT);
      ports->setCurrentIndex(entry);
      emit ports->activated(entry);
      // Read before anything is typed, so the result is the entry's old name even when it is being
      // changed.
      shown = dialog->Item<QLineEdit>(IDC_EDIT_IONAME)->text();
      // An empty text means cancel, so this helper cannot be used to clear a name.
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
    // Checked before waiting, since a link with nothing queued is already idle and the wait would
    // pass without any read.
    ASSERT_FALSE(d.m_pController->IsQueueEmpty());
    ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  }

  CTaskTar8x8Properties* panel = nullptr;
  CSDevice d;
};

TEST_F(Tar8x8Session, NameAndExpansionAreWrittenAndReadBack) {
  // An assertion failing inside Connect leaves only Connect; the wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(panel->FieldEdit(F::FIELD_MAC)->text(), "00:1A:2B:3C:4D:78");
  EXPECT_EQ(panel->ExpansionEdit(E::EXP_INPUTS)->text(), "0");
  EXPECT_EQ(panel->ExpansionEdit(E::EXP_SYSTEM_ADDRESS)->text(), "1");
  EXPECT_EQ(panel->InputsDialog()->List(1482)->currentText(), "Balanced");
  EXPECT_EQ(panel->InputsDialog()->List(1484)->currentText(), "Not Connected");
  EXPECT_FALSE(UpdateEnabled());

  panel->FieldEdit(F::FIELD_NAME)->setText("Stage");
  panel->ExpansionEdit(E::EXP_INPUTS)->setText("12");
  panel->ExpansionEdit(E::EXP_SYSTEM_ADDRESS)->setText("5");
  ASSERT_TRUE(UpdateEnabled());
  static_cast<QPushButton*>(panel->UpdateButtons()->GetDlgItem(1329))->click();
  ASSERT_FALSE(d.m_pController->IsQueueEmpty());
  // Update going off again shows that the panel no longer counts the three edits as pending.
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d) && !UpdateEnabled(); })) << window.log.toStdString();
  const Json::Value state = SimState();
  EXPECT_EQ(state["name"].asString(), "Stage") << state.toStyledString();
  EXPECT_EQ(state["exp_inputs"].asInt(), 12) << state.toStyledString();
  EXPECT_EQ(state["system_id"].asInt(), 5) << state.toStyledString();

  // Read shows what the unit holds, its name included.
  d.m_nExpInputs = d.m_nExpInputsDev = 0;
  ASSERT_NO_FATAL_FAILURE(ReadAgain());
  EXPECT_EQ(panel->FieldEdit(F::FIELD_NAME)->text(), "Stage");
  // Both copies of the count were set to 0 before the read, so a fill without the unit's answer
  // would show 0, not 12.
  EXPECT_EQ(panel->ExpansionEdit(E::EXP_INPUTS)->text(), "12");
  EXPECT_EQ(panel->ExpansionEdit(E::EXP_SYSTEM_ADDRESS)->text(), "5");
  EXPECT_FALSE(UpdateEnabled());
}

TEST_F(Tar8x8Session, AnInputModeAndANameGoAtOnceAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(panel->InputsDialog()->List(1483)->currentText(), "Unbalanced L-/R-");
  ChooseMode(3, "Balanced");
  // Update is not clicked: choosing the mode is enough to send it.
  ASSERT_TRUE(RunUntil(d, [&] { return Idle(d); })) << window.log.toStdString();
  EXPECT_TRUE(StateShows([](const Json::Value& s) { return s["inputs"][2]["wiring"].asString() == "Balanced"; }));

  // Taken before the rename, so that the comparison below sees only refreshes added after this
  // point.
  const size_t refreshes = panelLogic.refreshes.size();
  EXPECT_EQ(RenameDialog(9, "blu ray"), "MIC 2 A");  // the dialog shows capitals
  // Entry 9 of the dialog's list is the analog name of inputs[1], and the lower-case text reaches
  // the unit in capitals.
  EXPECT_TRUE(StateShows([](const Json::Value& s) { return s["inputs"][1]["aname"].asString() == "BLU RAY"; }))
      << SimState().toStyledString();
  EXPECT_GT(panelLogic.refreshes.size(), refreshes);

  // Forget both on this side: Read brings them back from the unit.
  d.m_aAnalogType[2] = 1;
  d.m_Inputs[1]->m_strHost = "Input 1";
  ASSERT_NO_FATAL_FAILURE(ReadAgain());
  EXPECT_EQ(panel->InputsDialog()->List(1483)->currentText(), "Balanced");
  // With no text given the dialog is cancelled, so this look at the name changes nothing.
  EXPECT_EQ(RenameDialog(9), "BLU RAY");
}

}  // namespace
