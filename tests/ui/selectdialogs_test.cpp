/*
 * Tests the dialogs in which the user picks a type, an entry, an orientation, a name, parameters
 * or a device. Most tests run a table of cases: each case fills a fresh dialog's members, RunModal
 * opens it, the lambda clicks and types, and the members are compared once it has closed. A
 * refused OK leaves the window open, so several lambdas end with OnCancel, and IDCANCEL then tells
 * that the input was turned down. Some start values are deliberately out of range, which makes an
 * untouched member easy to recognise.
 */
#include "common/fakeprompts.h"
#include "common/testutil.h"
#include "device/csdevice.h"
#include "pagemodel/screen.h"
#include "platform/appglobals.h"
#include "ui/modal.h"
#include "ui/picturectrl.h"
#include "ui/selectdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Click(CDialog& d, int id) { QTest::mouseClick(d.GetDlgItem(id), Qt::LeftButton); }

// Replaces the whole text of a field through key events, so the dialog's change handlers run. An
// empty text needs the Backspace, because typing no characters would leave the selected old text
// in place.
void Type(CDialog& d, int id, const QString& text) {
  auto* edit = d.Item<QLineEdit>(id);
  edit->selectAll();
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Backspace);
  else
    QTest::keyClicks(edit, text);
}

TEST(StartType, EachButtonSetsItsTypeAndKeyboardOKKeepsIt) {
  // The resource folder is global and the dialog takes its picture from there. The old value is
  // put back at the end for the tests that follow; the checks in between are EXPECTs, which do not
  // leave the test early.
  const QString savedRes = g_strResFolder;
  g_strResFolder = FixturePath("/../res/");
  struct Case {
    int button;  // 1: the OK command from the keyboard
    int type;
  };
  // None of the buttons sets 7, so finding 7 after the plain OK proves that it left the type
  // alone.
  for (const Case c : {Case{IDC_TYPE_MODULE, 2}, Case{IDC_TYPE_STANDARD, 1}, Case{IDC_TYPE_CUSTOM, 0},
                       Case{qxms::IDOK, 7}}) {
    SCOPED_TRACE(c.button);
    CStartTypeDlg d;
    d.m_nType = 7;
    bool loaded = false;
    const int result = RunModal(d, [&] {
      loaded = d.m_Picture->IsLoaded();
      if (c.button == qxms::IDOK)
        d.OnOK();
      else
        Click(d, c.button);
    });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(d.m_nType, c.type);
  }
  g_strResFolder = savedRes;
}

TEST(SelectDialog, PrefixSearchFromTheSecondEntryAndOK) {
  struct Case {
    const char* current;
    int selected;
    const char* shown;
    int pick;  // -1: OK unchanged
    const char* after;
    int changed;
  };
  // The list is A, AB, B. For "A" the search begins at entry 1, where "AB" already starts with
  // "A", so AB is selected and OK reports a change although the user did nothing. "C" matches no
  // entry: the index is -1, but the box still shows "C" and OK returns it unchanged.
  const Case cases[] = {
      {"A", 1, "AB", -1, "AB", 1},  // the search starts at the second entry
      {"a", 1, "AB", -1, "AB", 1},  // letter case ignored by the search, not by OK
      {"AB", 1, "AB", -1, "AB", 0},
      {"B", 2, "B", -1, "B", 0},
      {"C", -1, "C", -1, "C", 0},
      {"C", -1, "C", 0, "A", 1},
      {"", 1, "AB", 2, "B", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " pick " << c.pick);
    CSelectDialog d;
    for (const char* choice : {"A", "AB", "B"})
      d.AddChoice(QString::fromLatin1(choice));
    d.m_strCurrent = QString::fromLatin1(c.current);
    // Neither an entry nor the -1 for no selection, so a lambda that did not run is noticed.
    int selected = -2;
    QString shown, title = QStringLiteral("x");
    RunModal(d, [&] {
      selected = d.m_cmbChoice->currentIndex();
      shown = d.BoxText();
      title = d.windowTitle();
      // The pick comes after the first state has been copied, so the checks on selection and text
      // concern what the dialog showed by itself.
      if (c.pick >= 0)
        d.m_cmbChoice->setCurrentIndex(c.pick);
      Click(d, qxms::IDOK);
    });
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(title, "");  // the title member was left empty
    EXPECT_EQ(d.m_strCurrent, c.after);
    EXPECT_EQ(d.m_bChanged, c.changed);
  }
}

TEST(ScreenProperties, TheTwoBoxesActAsOneChoice) {
  struct Case {
    int start;
    std::vector<int> clicks;
    int button;
    int landscape;
  };
  // Clicking the same box twice still leaves it ticked; an ordinary check box would be off again.
  // In the last case the boxes show landscape, but Cancel keeps the member at 0.
  const Case cases[] = {
      {0, {IDC_LANDSCAPE, IDC_LANDSCAPE}, qxms::IDOK, 1},
      {1, {IDC_PORTRAIT, IDC_PORTRAIT}, qxms::IDOK, 0},
      {1, {}, qxms::IDOK, 1},
      {0, {IDC_LANDSCAPE}, qxms::IDCANCEL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.clicks.size() << " " << c.button);
    CScreenProperties d;
    d.m_bLandscape = c.start;
    bool portrait = false, landscape = false;
    RunModal(d, [&] {
      for (int id : c.clicks)
        Click(d, id);
      portrait = d.Item<QCheckBox>(IDC_PORTRAIT)->isChecked();
      landscape = d.Item<QCheckBox>(IDC_LANDSCAPE)->isChecked();
      Click(d, c.button);
    });
    // Exactly one of the two boxes is ticked, whatever was clicked.
    EXPECT_NE(portrait, landscape);
    if (c.button == qxms::IDOK) {
      EXPECT_EQ(landscape, c.landscape != 0);
    }
    EXPECT_EQ(d.m_bLandscape, c.landscape);
  }
}

TEST(ScreenProperties, SetScreenTakesTheOrientationAndNullEndsTheDialog) {
  // The second argument is the orientation: 1 for landscape, 0 for portrait. The screens are
  // declared before the dialog and so outlive it, which matters because the dialog keeps a pointer
  // to the one it was given.
  CScreen land(nullptr, 1);
  CScreen portrait(nullptr, 0);
  CScreenProperties d;
  d.SetScreen(&land);  // before the window exists
  EXPECT_EQ(d.m_bLandscape, 1);
  bool landscapeShown = false, portraitShown = false;
  const int result = RunModal(d, [&] {
    landscapeShown = d.Item<QCheckBox>(IDC_LANDSCAPE)->isChecked();
    // With the window open, the boxes have to follow at once, not just the member.
    d.SetScreen(&portrait);
    portraitShown = d.Item<QCheckBox>(IDC_PORTRAIT)->isChecked() && !d.Item<QCheckBox>(IDC_LANDSCAPE)->isChecked();
    // Null closes the dialog as OK would and does not replace the screen: m_pScreen still points
    // to the portrait one afterwards.
    d.SetScreen(nullptr);
  });
  EXPECT_TRUE(landscapeShown);
  EXPECT_TRUE(portraitShown);
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(d.m_pScreen, &portrait);
  EXPECT_EQ(d.m_bLandscape, 0);
}

TEST(ModelName, OKChecksTheNameAndReportsAChange) {
  struct Case {
    const char* typed;  // null: left as shown
    int scopeClick;     // 0: none
    const char* message;
    bool changed;
    const char* name;
    int scope;
  };
  // The second case is refused, so the old name stays although the field was emptied. The third
  // also moves the scope from 1, this one, to 0, all. An accepted name equal to the old one is no
  // change.
  const Case cases[] = {
      {nullptr, 0, nullptr, false, "QX-HC4100", 1},
      {"", 0, "Name should be Completed!", false, "QX-HC4100", 1},
      {"Lobby Panel", IDC_APPLY_ALL, nullptr, true, "Lobby Panel", 0},
      {"qx-hc4100", 0, nullptr, true, "qx-hc4100", 1},  // letter case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(unchanged)");
    FakePrompts prompts;
    CDialogModelName d;
    d.m_strOldName = QStringLiteral("QX-HC4100");
    d.m_nScope = 1;
    d.m_strTitle = QStringLiteral("Rename");
    QString shown, title;
    bool thisChecked = false;
    const int result = RunModal(d, [&] {
      shown = d.Item<QLineEdit>(IDC_PARAM1)->text();
      title = d.windowTitle();
      thisChecked = d.Item<QRadioButton>(IDC_APPLY_THIS)->isChecked();
      if (c.typed)
        Type(d, IDC_PARAM1, QString::fromLatin1(c.typed));
      if (c.scopeClick)
        Click(d, c.scopeClick);
      Click(d, qxms::IDOK);
      // After a refused name the window is still open, and without this the modal loop would not
      // end.
      if (d.IsWindowOpen())
        d.OnCancel();
    });
    EXPECT_EQ(shown, "QX-HC4100");
    EXPECT_EQ(title, "Rename");
    EXPECT_TRUE(thisChecked);
    EXPECT_EQ(result, c.message ? qxms::IDCANCEL : qxms::IDOK);
    if (c.message) {
      // Stops here if no box was raised, before the first one is read.
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].text, c.message);
      EXPECT_EQ(prompts.boxes[0].type, qxms::MB_OK);
    } else {
      EXPECT_TRUE(prompts.boxes.empty());
    }
    EXPECT_EQ(d.m_bChanged, c.changed);
    EXPECT_EQ(d.m_strOldName, c.name);
    EXPECT_EQ(d.m_nScope, c.scope);
  }
}

TEST(Param4, OnlyTheShownFieldsMustBeFilled) {
  struct Case {
    int count;
    std::array<const char*, 4> texts;
    bool accepted;
  };
  // Only the first m_nCount fields are checked: with a count of 2, "a", "b" and two empty fields
  // pass, while an empty second field fails even though the hidden third and fourth are filled.
  const Case cases[] = {
      {2, {"a", "b", "", ""}, true},     // an empty third does not block
      {2, {"a", "", "c", "d"}, false},   // an empty second does
      {1, {"", "b", "c", "d"}, false},
      {4, {"a", "b", "c", ""}, false},
      {4, {"a", "b", "c", "d"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.texts[0] << "|" << c.texts[1] << "|" << c.texts[2] << "|" << c.texts[3]);
    FakePrompts prompts;
    CDialogParam4 d;
    d.m_nCount = c.count;
    // Start texts that differ from all the typed ones, so each field really changes, also when it
    // is emptied.
    d.m_strParam = {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")};
    std::array<bool, 4> visible{};
    const int result = RunModal(d, [&] {
      // The four controls have consecutive ids from IDC_PARAM1. Hidden ones are typed into as
      // well, since the key events go straight to the field.
      for (int i = 0; i < 4; ++i) {
        visible[i] = d.GetDlgItem(IDC_PARAM1 + i)->isVisible();
        Type(d, IDC_PARAM1 + i, QString::fromLatin1(c.texts[i]));
      }
      Click(d, qxms::IDOK);
      if (d.IsWindowOpen())
        d.OnCancel();
    });
    for (int i = 0; i < 4; ++i) {
      // With a count of 2, fields 0 and 1 are visible, 2 and 3 are not.
      EXPECT_EQ(visible[i], i < c.count) << i;
      EXPECT_EQ(d.m_strParam[i], c.texts[i]) << i;  // every change is taken at once
    }
    EXPECT_EQ(result, c.accepted ? qxms::IDOK : qxms::IDCANCEL);
    if (c.accepted) {
      EXPECT_TRUE(prompts.boxes.empty());
    } else {
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].text, "All Parameters should be Completed!");
    }
  }
}

TEST(DeviceChange, EntriesSelectionAndChecks) {
  CSDevice hall, stage;
  hall.m_Edit.m_strName = QStringLiteral("Hall Controller");
  stage.m_Edit.m_strName = QStringLiteral("Stage Controller");
  enum Step { kOK, kNoChanging, kPick0, kPickBad };
  struct Case {
    const char* name;
    bool withEntries;
    bool deviceSet;
    std::vector<Step> steps;
    const char* message;  // null: none
    int result;
    int changed;
    const char* deviceName;
  };
  // OK needs an entry that is selected and has a device behind it; the two ways to fail have
  // different messages. "No changing" accepts without looking at the selection, reports 0 and
  // keeps the old name, even when a device was set.
  const Case cases[] = {
      {"empty box", false, false, {kOK}, "Device should be Selected!", qxms::IDCANCEL, 0, "Stage"},
      {"nothing selected", true, false, {kOK}, "Device should be Selected!", qxms::IDCANCEL, 0, "Stage"},
      {"set: found by name", true, true, {kOK}, nullptr, qxms::IDOK, 1, "Stage Controller"},
      {"picked", true, false, {kPick0, kOK}, nullptr, qxms::IDOK, 1, "Hall Controller"},
      {"bad entry", true, false, {kPickBad, kOK}, "Bad Device Selected!", qxms::IDCANCEL, 0, "Stage"},
      {"no changing", true, true, {kNoChanging}, nullptr, qxms::IDOK, 0, "Stage"},
      {"empty box, no changing", false, false, {kNoChanging}, nullptr, qxms::IDOK, 0, "Stage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePrompts prompts;
    CDeviceChangeDialog d;
    // Differs from the names in the list, so a name taken over from an entry can be told from the
    // old one. The 5 below does the same for m_bChanged, which an accepted dialog sets to 0 or 1.
    d.m_strDeviceName = QStringLiteral("Stage");
    d.m_bChanged = 5;
    if (c.withEntries)
      d.m_arrEntries = {{"Hall Controller", &hall}, {"(none)", nullptr}, {"Stage Controller", &stage}};
    // Called before the window exists. Stage Controller is the third entry, hence the expected
    // index 2 once the box is filled.
    if (c.deviceSet)
      d.SetDevice(&stage);
    QStringList types;
    int typeIndex = -2, deviceIndex = -2;
    const int result = RunModal(d, [&] {
      for (int i = 0; i < d.m_cmbType->count(); ++i)
        types << d.m_cmbType->itemText(i);
      typeIndex = d.m_cmbType->currentIndex();
      deviceIndex = d.m_cmbDevice->currentIndex();
      // Moved away from the initial 1, so that the check on m_nType sees a value that came from
      // the box.
      d.m_cmbType->setCurrentIndex(3);
      for (Step s : c.steps) {
        if (s == kOK)
          Click(d, qxms::IDOK);
        else if (s == kNoChanging)
          Click(d, IDC_NO_CHANGING);
        else
          d.m_cmbDevice->setCurrentIndex(s == kPick0 ? 0 : 1);
      }
      // Ends the dialog in the cases where OK was refused, which gives their IDCANCEL.
      if (d.IsWindowOpen())
        d.OnCancel();
    });
    EXPECT_EQ(types, QStringList({"Empty Dev. in same Type", "All Devices in same Type",
                                  "Empty Dev. in All Types", "All Devices in All Types"}));
    EXPECT_EQ(typeIndex, 1);
    EXPECT_EQ(deviceIndex, c.deviceSet ? 2 : -1);
    EXPECT_EQ(d.m_cmbDevice->count(), c.withEntries ? 3 : 0);
    EXPECT_EQ(result, c.result);
    if (c.message) {
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].text, c.message);
    } else {
      EXPECT_TRUE(prompts.boxes.empty());
    }
    // Checked after refused OKs too: the type is stored before the device is looked at, so it
    // changes even when the dialog stays open.
    if (c.steps.back() == kOK) {
      EXPECT_EQ(d.m_nType, 3);  // OK takes the changing type first
    }
    EXPECT_EQ(d.m_bChanged, c.result == qxms::IDCANCEL ? 5 : c.changed);  // a refused OK changes nothing
    EXPECT_EQ(d.m_strDeviceName, c.deviceName);
  }
}

TEST(DeviceChange, SetDeviceWithNoneEndsAsOK) {
  FakePrompts prompts;
  CSDevice unit;
  unit.m_Edit.m_strName = QStringLiteral("Unit");
  CDeviceChangeDialog d;
  d.m_arrEntries = {{"Unit", &unit}};
  const int result = RunModal(d, [&] {
    d.m_cmbDevice->setCurrentIndex(0);
    // With an entry picked, a null device acts like pressing OK: the dialog closes, takes the name
    // "Unit" and reports a change.
    d.SetDevice(nullptr);
  });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(d.m_bChanged, 1);
  EXPECT_EQ(d.m_strDeviceName, "Unit");
}

}  // namespace
