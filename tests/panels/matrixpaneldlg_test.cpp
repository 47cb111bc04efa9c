// The matrix switcher sub-dialogs with an owner that records what reaches it.
#include "panels/matrixpaneldlg.h"
#include "panels/panelfakes.h"
#include "panels/proptaskpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives three matrix dialogs through their own widgets and compares what they ask of their owner.
// The owner turns each call into one line of text, a name followed by its integers, so a test
// checks the order and the arguments of a whole sequence at once. The fixture places the dialogs
// in one task panel group and gives them the same owner, so their lines land in one list. The
// setters are checked the other way round, by reading the widgets after a call.
class RecordingMatrixOwner : public IMatrixPanelDlgOwner {
public:
  void SetInputSetting(int t, int i, int s) override { Add("input", {t, i, s}); }
  void SetOutputVideoFormat(int t, int o, int s) override { Add("format", {t, o, s}); }
  void SetOutputArc(int t, int o, int s) override { Add("arc", {t, o, s}); }
  void SetOutputLongRange(int t, int o, int s) override { Add("range", {t, o, s}); }
  void OnSelEndOkControlOutput(int t, int g, int n) override { Add("output", {t, g, n}); }
  void OnSelEndOkControlType(int t, int g, int n, int ty) override { Add("type", {t, g, n, ty}); }
  void OnSelEndOkControlValue(int t, int g, int n, int v) override { Add("value", {t, g, n, v}); }
  void OnCurrentControl(int t, int g, int n) override { Add("current", {t, g, n}); }
  void OnSetNewControl(int t, int g, int n, int ty, int v) override { Add("set", {t, g, n, ty, v}); }
  void OnAddNewControl(int t, int g, int n, int ty, int v) override { Add("add", {t, g, n, ty, v}); }
  void SetRelay(int t, int r, int c) override { Add("relay", {t, r, c}); }

  QStringList calls;

private:
  // Joins the name and the numbers with single spaces: Add("input", {0, 3, 2}) records "input 0 3
  // 2".
  void Add(const char* name, std::initializer_list<int> args) {
    QStringList parts{QString::fromLatin1(name)};
    for (int a : args)
      parts << QString::number(a);
    calls << parts.join(' ');
  }
};

// Stands in for a user's choice. Qt emits activated only for user action, so setCurrentIndex alone
// would not raise it; the index is set first so that a handler reading the list finds the new
// entry.
void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
}

class MatrixDlg : public ::testing::Test {
protected:
  void SetUp() override {
    panel.Create(QRect(0, 0, 300, 800), &parent);
    parent.show();
    CTaskPanelGroup* group = panel.AddGroup("Ports");
    for (CMatrixTaskPanelDlg* dialog : std::initializer_list<CMatrixTaskPanelDlg*>{&inputs, &io, &control}) {
      dialog->SetMatrixOwner(&owner);
      ASSERT_TRUE(dialog->Create(&panel));
      EXPECT_EQ(dialog->MatrixOwner(), nullptr);  // Create clears it
      dialog->SetTaskPanelItem(group->AddControlItem(dialog));
      // Set a second time because Create has just dropped the owner; without this no call would
      // reach the recorder.
      dialog->SetMatrixOwner(&owner);
    }
  }

  // Members are destroyed from the last to the first, so the dialogs go while the owner, the panel
  // and the parent still exist.
  QWidget parent;
  CPropTaskPanel panel;
  RecordingMatrixOwner owner;
  CSwitcherInputsTaskPanelDlg inputs;
  CQX8x8RIOTaskPanelDlg io;
  CQX8x8RControlTaskPanelDlg control;
};

TEST_F(MatrixDlg, InputsPassTheirSelectionAndTakeValuesInRange) {
  QComboBox* input3 = inputs.List(1483);
  EXPECT_EQ(input3->count(), 4);
  EXPECT_EQ(input3->currentIndex(), 0);
  Choose(input3, 2);
  EXPECT_EQ(input3->currentText(), "Balanced");
  EXPECT_EQ(owner.calls, QStringList{"input 0 3 2"});

  // Reports and setters count differently: list 1483 reports itself as input 3, while
  // SetInputValue(3, ...) changes list 1484.
  inputs.SetInputValue(3, 4);
  EXPECT_EQ(inputs.List(1484)->currentText(), "Not Connected");
  // Values 0 and 5 and inputs 8 and -1 lie outside the ranges, so the text set by the value 4 must
  // stay.
  inputs.SetInputValue(3, 0);
  inputs.SetInputValue(3, 5);
  inputs.SetInputValue(8, 1);
  inputs.SetInputValue(-1, 1);
  EXPECT_EQ(inputs.List(1484)->currentText(), "Not Connected");
}

TEST_F(MatrixDlg, IOListsInMemberOrderReachTheirOperations) {
  // Four blocks of eight, one per operation: i / 8 is the block and i % 8 + 1 the number reported.
  // List 1404 is at index 12, so block 1 and output 5, hence "format 0 5 2" below.
  const int expected[32] = {1378, 1379, 1380, 1381, 1382, 1383, 1384, 1385,  // inputs
                            1386, 1395, 1398, 1401, 1404, 1407, 1410, 1413,  // video format
                            1387, 1396, 1399, 1402, 1405, 1408, 1411, 1414,  // ARC
                            1388, 1397, 1400, 1403, 1406, 1409, 1412, 1415}; // long range
  for (int i = 0; i < 32; ++i) {
    ASSERT_NE(io.MemberList(i), nullptr) << i;
    EXPECT_EQ(io.MemberList(i)->objectName(), QStringLiteral("id%1").arg(expected[i])) << i;
    EXPECT_EQ(io.MemberList(i)->count(), i / 8 == 1 ? 3 : 2) << i;
  }
  Choose(io.List(1404), 2);
  EXPECT_EQ(io.List(1404)->currentText(), "Bypass");
  Choose(io.List(1385), 1);
  Choose(io.List(1396), 1);
  Choose(io.List(1415), 0);
  EXPECT_EQ(owner.calls, (QStringList{"format 0 5 2", "input 0 8 1", "arc 0 2 1", "range 0 8 0"}));

  // These setters count from 0: output 0 is list 1386, ARC output 7 is list 1414 and input 2 is
  // list 1380.
  io.SetVideoFormat(0, 2);
  io.SetVideoFormat(0, 3);  // out of range
  io.SetArc(7, 1);
  io.SetLongRange(8, 1);
  io.SetInputState(2, 1);
  EXPECT_EQ(io.List(1386)->currentIndex(), 2);
  EXPECT_EQ(io.List(1414)->currentIndex(), 1);
  EXPECT_EQ(io.List(1380)->currentIndex(), 1);
}

TEST_F(MatrixDlg, ControlRelaysButtonsAndLists) {
  EXPECT_EQ(control.List(1392)->itemText(2), "HDMI Ouput");
  EXPECT_EQ(control.List(1393)->count(), 8);
  EXPECT_EQ(control.List(1390)->itemText(1), "RS232");

  static_cast<QPushButton*>(control.GetDlgItem(1388))->click();  // defaults
  auto* relay2 = control.Item<QCheckBox>(1081);
  relay2->click();
  // Two clicks tick the box and clear it again, which gives "relay 0 0 1" and then "relay 0 0 0".
  control.Item<QCheckBox>(1080)->click();
  control.Item<QCheckBox>(1080)->click();
  Choose(control.List(1392), 3);
  Choose(control.List(1393), 5);
  Choose(control.List(1390), 2);
  // The value reported is not the list index: entry 17 under type 2 arrives as 513, and the add
  // button later sends the same 513.
  Choose(control.List(1391), 17);
  static_cast<QPushButton*>(control.GetDlgItem(1387))->click();
  static_cast<QPushButton*>(control.GetDlgItem(1389))->click();
  EXPECT_EQ(owner.calls, (QStringList{"set 0 0 0 0 0", "relay 0 1 1", "relay 0 0 1", "relay 0 0 0", "output 0 3 0",
                                      "output 0 3 5", "type 0 3 5 2", "value 0 3 5 513", "current 0 3 5",
                                      "add 0 3 5 2 513"}));

  // An unselected value stops Set New; the type list still reports.
  owner.calls.clear();
  control.SetControlSelections(1, 2, 1, -1);
  static_cast<QPushButton*>(control.GetDlgItem(1388))->click();
  // Emitted without changing the index, since the call above has already selected type 1.
  emit control.List(1390)->activated(1);
  EXPECT_EQ(owner.calls, QStringList{"type 0 1 2 1"});

  control.SetRelayCheck(7, true);
  // This box has been ticked since its click, so the check shows only that the call did not clear
  // it.
  EXPECT_TRUE(relay2->isChecked());
  control.SetRelayCheck(0, true);
  EXPECT_TRUE(control.Item<QCheckBox>(1080)->isChecked());
}

TEST_F(MatrixDlg, EnterAndEscCloseNothing) {
  QCoreApplication::processEvents();
  ASSERT_TRUE(inputs.isVisible() && io.isVisible() && control.isVisible());
  // A stock QDialog closes on Escape and clicks its default button on Return. Embedded in a panel
  // these must do neither, so the last checks want them still visible and nothing recorded.
  QTest::keyClick(inputs.List(1481), Qt::Key_Return);
  QTest::keyClick(&io, Qt::Key_Escape);
  QTest::keyClick(&control, Qt::Key_Escape);
  QTest::keyClick(&control, Qt::Key_Return);
  EXPECT_TRUE(inputs.isVisible() && io.isVisible() && control.isVisible());
  EXPECT_TRUE(owner.calls.isEmpty());
}

}  // namespace
