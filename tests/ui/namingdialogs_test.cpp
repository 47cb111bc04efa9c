/*
 * Opens the naming and network dialogs in real modal loops and checks what they show, store,
 * return and complain about. After a look at construction defaults, the tests follow one path: set
 * the public members as a caller would, hand RunModal a lambda that acts on the open dialog, then
 * read the result and the members. FakePrompts records the message boxes, and
 * FakeSwitcherDialogOwner supplies the names already in use and records those it was asked about.
 * Each lambda has to get its dialog closed, by an accepted button or OnCancel, or RunModal's guard
 * ends it after ten seconds with kLeftOpen.
 */
#include "common/fakeprompts.h"
#include "common/fakeswitcherdialogowner.h"
#include "device/csdevice.h"
#include "ui/modal.h"
#include "ui/namingdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QLineEdit* Edit(CDialog& d, int id) { return d.Item<QLineEdit>(id); }

// Types over the field's whole text, one key at a time, as a user does; an empty text erases it.
void Type(CDialog& d, int id, const QString& text) {
  QLineEdit* e = Edit(d, id);
  e->setFocus();
  // With everything selected the first key replaces the old text. The dialog then sees each prefix
  // in turn: "2000" arrives as 2, 20, 200 and 2000, and only the last is out of range.
  e->selectAll();
  // An empty string would send no key at all, so the selected text is erased with Backspace.
  if (text.isEmpty())
    QTest::keyClick(e, Qt::Key_Backspace);
  else
    QTest::keyClicks(e, text);
}

void Click(CDialog& d, int id) { QTest::mouseClick(d.Item<QPushButton>(id), Qt::LeftButton); }

// Picks a combo entry the way a user confirms a choice.
void Pick(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  // Qt emits activated only for a choice made by the user, so setCurrentIndex alone would not
  // reach a handler connected to it.
  emit combo->activated(index);
}

TEST(NewSwitcher, ConstructionDefaultsAndTexts) {
  CDialogNewSwitcher d;
  EXPECT_EQ(d.m_nInputs, 2);
  EXPECT_EQ(d.m_nOutputs, 2);
  EXPECT_EQ(d.m_nStartGroup, 1);
  EXPECT_EQ(d.m_nOptions, 0);
  EXPECT_TRUE(d.m_strName.isEmpty());
  EXPECT_EQ(d.m_pOwner, nullptr);
  EXPECT_EQ(d.windowTitle(), "Creating New Switcher");
  EXPECT_EQ(d.Item<QCheckBox>(IDC_CHECK_OPTION)->text(), "NV540 4K Switcher");
  EXPECT_EQ(d.Item<QPushButton>(IDC_COPY_FROM_SCAN)->text(), "Copy From Scan");
  CDialogNewVideoWall w;
  EXPECT_EQ(w.m_nColumns, 2);
  EXPECT_EQ(w.m_nRows, 2);
  EXPECT_EQ(w.m_nStartDisplay, 1);
  EXPECT_EQ(w.windowTitle(), "Creating New VideoWall");
}

// What each field shows after the user typed into it.
TEST(NewSwitcher, FieldsAreClampedAsTyped) {
  struct Case {
    bool wall;
    int id;
    const char* typed;
    const char* shown;
  };
  // Counts run from 1 to 1024 for a switcher and from 1 to 256 for a wall, and a value beyond
  // either end moves to that end. The start number runs from 0 to 1023 and behaves differently:
  // 1024 falls back to 1, not to 1023.
  const Case cases[] = {
      {false, IDC_EDIT_COUNT_A, "0", "1"},       {false, IDC_EDIT_COUNT_A, "2000", "1024"},
      {false, IDC_EDIT_COUNT_B, "0", "1"},       {false, IDC_EDIT_COUNT_B, "1025", "1024"},
      {false, IDC_EDIT_COUNT_A, "1024", "1024"}, {false, IDC_EDIT_START, "1024", "1"},
      {false, IDC_EDIT_START, "1023", "1023"},   {false, IDC_EDIT_START, "0", "0"},
      {true, IDC_EDIT_COUNT_A, "300", "256"},    {true, IDC_EDIT_COUNT_B, "0", "1"},
      {true, IDC_EDIT_COUNT_B, "256", "256"},    {true, IDC_EDIT_START, "1024", "1"},
      {true, IDC_EDIT_START, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wall ? "wall " : "switcher ") + std::to_string(c.id) + " " + c.typed);
    FakePrompts prompts;
    CDialogNewSwitcher s;
    CDialogNewVideoWall w;
    // The cast gives both branches the common base type, so one reference can stand for either
    // dialog.
    CDialog& d = c.wall ? static_cast<CDialog&>(w) : s;
    QString shown;
    RunModal(d, [&] {
      Type(d, c.id, c.typed);
      // Read while the dialog is still open, right after the last key, so it shows the correction
      // made during typing and not one made at closing.
      shown = Edit(d, c.id)->text();
      d.OnCancel();
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(prompts.boxes.empty());
  }
}

TEST(NewSwitcher, NegativeStartAndAnEmptiedFieldKeepTheMembersValid) {
  FakePrompts prompts;
  CDialogNewSwitcher d;
  RunModal(d, [&] {
    // setText is not held back by an input validator, so the minus sign gets in and the handler
    // has to deal with it.
    Edit(d, IDC_EDIT_START)->setText("-1");  // pasted past the digits-only edit
    d.OnStartGroupChange();
    EXPECT_EQ(d.m_nStartGroup, 1);
    EXPECT_EQ(Edit(d, IDC_EDIT_START)->text(), "1");
    Type(d, IDC_EDIT_COUNT_A, "7");
    Type(d, IDC_EDIT_COUNT_A, "");  // emptied: the exchange refuses it, the member stays
    d.OnCancel();
  });
  // 7 is the last valid entry; neither the default 2 nor a 0 for the empty field has replaced it.
  EXPECT_EQ(d.m_nInputs, 7);
  // One box only: typing 7 over the selection replaces the text in a single step, so the field is
  // empty just once, after the Backspace.
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Please enter an integer.");
  EXPECT_EQ(prompts.boxes[0].caption, qxms::kAppName);
}

TEST(NewSwitcher, NameChecksKeepTheDialogOpen) {
  struct Case {
    const char* name;
    bool owner;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {"", true, "Please Enter the Name."},
      {"Lobby", true, "\"Lobby\" switcher already exist. Please Enter new Name."},
      {"lobby", true, nullptr},  // letter case counts
      {"Lobby", false, nullptr},
      {"a/b", false, "\"a/b\" is not a valid switcher name. Please Enter new Name."},
      {"a\\b", true, "\"a\\b\" is not a valid switcher name. Please Enter new Name."},
      {"..", false, "\"..\" is not a valid switcher name. Please Enter new Name."},
      {".", false, "\".\" is not a valid switcher name. Please Enter new Name."},
      {"tab\there", false, "\"tab\there\" is not a valid switcher name. Please Enter new Name."},
      {"Hall 2.b", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both buttons have to pass the same name checks, so each row runs once with each.
    for (int button : {int(qxms::IDOK), int(IDC_COPY_FROM_SCAN)}) {
      FakePrompts prompts;
      FakeSwitcherDialogOwner owner;
      owner.switcherNames = {"Lobby", "Hall"};
      CDialogNewSwitcher d;
      // Without an owner there is no list to compare with, so "Lobby" passes. The checks for an
      // empty name and for characters do not depend on it, as "a/b" shows.
      d.m_pOwner = c.owner ? &owner : nullptr;
      const int result = RunModal(d, [&] {
        // Set in one go because a typed tab would move the focus to the next control instead of
        // entering the name.
        Edit(d, IDC_EDIT_NAME)->setText(c.name);
        Click(d, button);
        // A refused name leaves the dialog open and the loop running, so it is cancelled here. An
        // accepted one has already closed it with IDOK.
        if (d.isVisible())
          d.OnCancel();
      });
      if (c.message) {
        // IDCANCEL can only come from the cancel in the lambda, which proves that the click left
        // the dialog open.
        EXPECT_EQ(result, qxms::IDCANCEL);
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].text, c.message);
        EXPECT_EQ(prompts.boxes[0].caption, "Create New Switcher is Failed.");
        EXPECT_EQ(prompts.boxes[0].type, qxms::MB_OK | qxms::MB_ICONERROR);
      } else {
        EXPECT_EQ(result, qxms::IDOK);
        EXPECT_TRUE(prompts.boxes.empty());
        EXPECT_EQ(d.m_strName, c.name);
      }
    }
  }
}

// A 4K switcher's name is checked as it is listed, with its mark: "Hall" clashes with "(4K) Hall"
// only when the 4K box is ticked, at OK and at Copy From Scan alike.
TEST(NewSwitcher, A4KNameIsCheckedWithItsMark) {
  for (const bool tick : {true, false})
    for (const int button : {int(qxms::IDOK), int(IDC_COPY_FROM_SCAN)}) {
      SCOPED_TRACE(std::to_string(tick) + " " + std::to_string(button));
      FakePrompts prompts;
      FakeSwitcherDialogOwner owner;
      owner.switcherNames = {"(4K) Hall"};
      CDialogNewSwitcher d;
      d.m_pOwner = &owner;
      const int result = RunModal(d, [&] {
        Edit(d, IDC_EDIT_NAME)->setText("Hall");
        d.Item<QCheckBox>(IDC_CHECK_OPTION)->setChecked(tick);
        Click(d, button);
        if (d.isVisible())
          d.OnCancel();
      });
      // The owner is asked exactly once, and the mark is put in front before asking. Unticked, it
      // is asked about plain "Hall", which does not equal the listed "(4K) Hall".
      EXPECT_EQ(owner.names, QStringList{tick ? "(4K) Hall" : "Hall"});
      EXPECT_EQ(result, tick ? qxms::IDCANCEL : qxms::IDOK);
      EXPECT_EQ(prompts.boxes.size(), tick ? 1u : 0u);
    }
}

TEST(NewSwitcher, OptionsTellOkFromCopyFromScan) {
  struct Case {
    int preset;
    bool tick;  // the user changes the box to this state
    int button;
    int options;
  };
  // Bit 0x1 is the tick box and 0x10 tells that Copy From Scan closed the dialog. The result is
  // built anew from these two: a preset of 0x13, left unticked and closed with OK, gives 0, so the
  // preset only decides how the box opens.
  const Case cases[] = {
      {0x1, true, IDC_COPY_FROM_SCAN, 0x11},
      {0x0, true, IDC_COPY_FROM_SCAN, 0x11},
      {0x0, false, qxms::IDOK, 0},
      {0x13, false, qxms::IDOK, 0},  // other preset bits are dropped
      {0x12, true, qxms::IDOK, 1},
      {0x10, false, IDC_COPY_FROM_SCAN, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    CDialogNewSwitcher d;
    d.m_nOptions = c.preset;
    bool shownTicked = false;
    const int result = RunModal(d, [&] {
      auto* box = d.Item<QCheckBox>(IDC_CHECK_OPTION);
      shownTicked = box->isChecked();
      // The click goes to the left edge, where the box itself is drawn, because the middle of a
      // wide control may lie beyond its text and miss.
      if (box->isChecked() != c.tick)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
      // An empty name would be refused and the dialog would stay open.
      Edit(d, IDC_EDIT_NAME)->setText("New");
      Click(d, c.button);
    });
    EXPECT_EQ(shownTicked, (c.preset & 1) != 0);
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(d.m_nOptions, c.options);
  }
}

TEST(NewVideoWall, EmptyNameIsRefusedAndTheHiddenBoxIsKept) {
  FakePrompts prompts;
  FakeSwitcherDialogOwner owner;
  owner.switcherNames = {"Wall"};
  CDialogNewVideoWall d;
  d.m_pOwner = &owner;
  d.m_nOptions = 1;
  bool hidden = false;
  const int result = RunModal(d, [&] {
    // Asked while the dialog is shown: before that isVisible() is false for every child, hidden or
    // not.
    hidden = !d.GetDlgItem(IDC_CHECK_OPTION)->isVisible();
    QTest::keyClick(Edit(d, IDC_EDIT_NAME), Qt::Key_Return);
    // A failed ASSERT leaves only this lambda, not the test, so the dialog would then stay open
    // until the guard ends it.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    Type(d, IDC_EDIT_NAME, "Wall");  // no uniqueness check here
    Type(d, IDC_EDIT_COUNT_A, "4");
    Type(d, IDC_EDIT_COUNT_B, "3");
    QTest::keyClick(Edit(d, IDC_EDIT_NAME), Qt::Key_Return);
  });
  EXPECT_TRUE(hidden);
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(prompts.boxes[0].text, "Please Enter the Name.");
  EXPECT_EQ(prompts.boxes[0].caption, "Create New Video Wall is Failed.");
  EXPECT_EQ(prompts.boxes[0].type, qxms::MB_OK | qxms::MB_ICONERROR);
  EXPECT_EQ(prompts.boxes.size(), 1u);
  // "Wall" is already in the owner's list and is still accepted; the empty record shows that the
  // owner was not asked at all.
  EXPECT_TRUE(owner.names.isEmpty());
  EXPECT_EQ(d.m_strName, "Wall");
  EXPECT_EQ(d.m_nColumns, 4);
  EXPECT_EQ(d.m_nRows, 3);
  // The user cannot reach the hidden box, so the option set by the caller has to come back
  // unchanged.
  EXPECT_EQ(d.m_nOptions, 1);
}

// An 8 x 8 matrix switcher whose records hold distinct texts.
struct Matrix {
  CSDevice device;
  // The device always reports 8 x 8 ports, while the arguments set how many records exist.
  // Matrix(2, 1) therefore has ports with no record behind them.
  Matrix(int inputs = 8, int outputs = 8) {
    device.m_nInputs = 8;
    device.m_nOutputs = 8;
    for (int i = 0; i < inputs; ++i) {
      auto r = std::make_unique<IODeviceInfo>();
      r->m_strName = QString("in%1").arg(i);
      // The host and MAC members carry the names of the analog and PCM inputs here, so each of an
      // input's three labels has a text of its own.
      r->m_strHost = QString("analog%1").arg(i);
      r->m_strMAC = QString("pcm%1").arg(i);
      device.m_Inputs.push_back(std::move(r));
    }
    for (int o = 0; o < outputs; ++o) {
      auto r = std::make_unique<IODeviceInfo>();
      r->m_strName = QString("out%1").arg(o);
      device.m_Outputs.push_back(std::move(r));
    }
  }
};

// Three input sets make 24 labels before the 8 outputs, 32 in all, so output 1 is at index 24.
// With one input set there are 16 labels and output 1 is at index 8.
QStringList Labels(bool threeSets) {
  QStringList labels;
  for (const char* f : threeSets ? std::vector<const char*>{"Input %1", "Analog Input %1", "PCM Input %1"}
                                 : std::vector<const char*>{"Input %1"})
    for (int i = 1; i <= 8; ++i)
      labels << QString(f).arg(i);
  for (int o = 1; o <= 8; ++o)
    labels << QString("Output %1").arg(o);
  return labels;
}

// What the rename dialog shows when it opens on a label, and after picking another.
template <class D> std::pair<QString, int> Opened(Matrix& m, int selected, const QString& name = "keep") {
  D d;
  // IDD is a constant of each class, and the casts let the two be compared as plain numbers. Only
  // CDialogIOName gets the analog and PCM labels.
  d.m_arrLabels = Labels(static_cast<int>(D::IDD) == static_cast<int>(CDialogIOName::IDD));
  d.m_pDevice = &m.device;
  d.m_nSelected = selected;
  d.m_strName = name;
  std::pair<QString, int> shown;
  RunModal(d, [&] {
    // The word template is needed because the type of d depends on D; without it the compiler
    // would read the < as a comparison.
    shown = {d.template Item<QLineEdit>(IDC_EDIT_IONAME)->text(), d.m_cmbPorts->currentIndex()};
    d.OnCancel();
  });
  return shown;
}

TEST(IOName, EachLabelShowsItsRecordText) {
  Matrix m;
  using R = std::pair<QString, int>;
  // The label index picks both set and record: 17 is 2 * 8 + 1, the third set's record 1, hence
  // PCM1. An index outside the labels falls back to 0, and this dialog shows its text in capitals.
  EXPECT_EQ(Opened<CDialogIOName>(m, 0), R("IN0", 0));
  EXPECT_EQ(Opened<CDialogIOName>(m, 8), R("ANALOG0", 8));   // the first analog input
  EXPECT_EQ(Opened<CDialogIOName>(m, 17), R("PCM1", 17));
  EXPECT_EQ(Opened<CDialogIOName>(m, 24), R("OUT0", 24));   // the first output
  EXPECT_EQ(Opened<CDialogIOName>(m, 32), R("IN0", 0));     // past the labels
  EXPECT_EQ(Opened<CDialogIOName>(m, -3), R("IN0", 0));     // negative
  EXPECT_EQ(Opened<CDialogIOName2>(m, 8), R("out0", 8));
  EXPECT_EQ(Opened<CDialogIOName2>(m, 15), R("out7", 15));
  EXPECT_EQ(Opened<CDialogIOName2>(m, 16), R("in0", 0));
  EXPECT_EQ(Opened<CDialogIOName2>(m, -1), R("in0", 0));
  // Records the device does not hold leave the name as it was.
  Matrix few(2, 1);
  // Label 5 is valid, but only input records 0 and 1 exist, so the combo stays on 5 and the name
  // is left alone. Label 9 is output record 1, where only record 0 exists.
  EXPECT_EQ(Opened<CDialogIOName2>(few, 5, "kept"), R("kept", 5));
  EXPECT_EQ(Opened<CDialogIOName2>(few, 9, "kept"), R("kept", 9));
  // Index 26 is output record 2, which is missing too. The caller's own text still turns into
  // capitals, because that is how this dialog shows any name.
  EXPECT_EQ(Opened<CDialogIOName>(few, 26, "kept"), R("KEPT", 26));
}

TEST(IOName, PickingTypingAndOk) {
  Matrix m;
  for (bool capitals : {true, false}) {
    SCOPED_TRACE(capitals);
    FakePrompts prompts;
    CDialogIOName one;
    CDialogIOName2 two;
    // The two dialogs share only the CDialog base, so the members they both have are reached
    // through one or two according to capitals.
    CDialog& d = capitals ? static_cast<CDialog&>(one) : two;
    QComboBox* ports = capitals ? one.m_cmbPorts : two.m_cmbPorts;
    if (capitals) {
      one.m_arrLabels = Labels(true);
      one.m_pDevice = &m.device;
    } else {
      two.m_arrLabels = Labels(false);
      two.m_pDevice = &m.device;
    }
    QString picked;
    const int result = RunModal(d, [&] {
      Pick(ports, 3);
      // Picking a port loads its record's name into the edit at once, before OK.
      picked = Edit(d, IDC_EDIT_IONAME)->text();
      Type(d, IDC_EDIT_IONAME, "");
      Click(d, qxms::IDOK);  // empty: refused
      Type(d, IDC_EDIT_IONAME, "Stage Left");
      Click(d, qxms::IDOK);
    });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(picked, capitals ? "IN3" : "in3");
    // Only the OK on the emptied field complains; picking a port and erasing the text do not.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Please, Enter the Name.");
    EXPECT_EQ(prompts.boxes[0].caption, qxms::kAppName);
    EXPECT_EQ(capitals ? one.m_nSelected : two.m_nSelected, 3);
    // The capitals are also what is stored, not merely what is displayed: "Stage Left" comes back
    // as "STAGE LEFT" from the first dialog.
    EXPECT_EQ(capitals ? one.m_strName : two.m_strName, capitals ? "STAGE LEFT" : "Stage Left");
  }
}

TEST(IOName, WithoutLabelsOrDeviceTheListStaysEmpty) {
  Matrix m;
  CDialogIOName a;
  a.m_pDevice = &m.device;
  CDialogIOName2 b;
  b.m_arrLabels = Labels(false);
  // The first dialog has a device but no labels and the second has labels but no device; lacking
  // either one is enough to leave the combo empty.
  for (CDialog* d : {static_cast<CDialog*>(&a), static_cast<CDialog*>(&b)}) {
    int count = -1;
    RunModal(*d, [&] {
      count = d->Item<QComboBox>(IDC_COMBO_PORT)->count();
      d->OnCancel();
    });
    EXPECT_EQ(count, 0);
  }
}

TEST(NetSelect, TheSearchStartsAtTheSecondEntry) {
  struct Case {
    QStringList networks;
    QString stored;
    int shown;
    QString selection;
  };
  const Case cases[] = {
      {{"192.168.1.5", "192.168.1.50"}, "192.168.1.5", 1, "192.168.1.5"},
      {{"192.168.1.5", "10.0.0.1"}, "192.168.1.5", 0, "192.168.1.5"},  // comes round to the first
      {{"10.0.0.1", "127.0.0.1"}, "", 0, "10.0.0.1"},  // an empty choice is the first entry
      {{"10.0.0.1", "127.0.0.1"}, "172.16.0.1", -1, "172.16.0.1"},
      {{}, "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    CDialogNetSelect d;
    d.m_arrNetworks = c.networks;
    d.SetSelection(c.stored);
    // -1 is a real answer here, meaning no entry, so -2 marks that the lambda did not run.
    int shown = -2;
    const int result = RunModal(d, [&] {
      shown = d.m_cmbNetworks->currentIndex();
      Click(d, qxms::IDOK);
    });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(d.m_strSelection, c.selection);
  }
}

TEST(NetSelect, ThePickedEntryIsReturned) {
  CDialogNetSelect d;
  d.m_arrNetworks = {"192.168.1.5", "192.168.1.50", "127.0.0.1"};
  d.SetSelection("192.168.1.5");
  EXPECT_EQ(d.windowTitle(), "Select Network for Scan.");
  const int result = RunModal(d, [&] {
    // The dialog opens on index 1, the longer address, so the result below can only come from this
    // pick.
    Pick(d.m_cmbNetworks, 2);
    QTest::keyClick(d.m_cmbNetworks, Qt::Key_Return);
  });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(d.m_strSelection, "127.0.0.1");
}

}  // namespace

// ---- the switcher wizard's first step ----

TEST(NewWizard, FieldsAreClampedAndTheBoxIsFixed) {
  struct Case {
    int id;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{IDC_EDIT_COUNT_A, "0", "1"},    {IDC_EDIT_COUNT_B, "2000", "1024"},
                        {IDC_EDIT_START, "1024", "1"},   {IDC_EDIT_START, "-1", "1"},
                        {IDC_EDIT_START, "1023", "1023"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
    CDialogNewWizard d;
    QString shown, info;
    // Both start as the opposite of what is expected, so the checks fail if the lambda never fills
    // them in.
    bool checked = false, enabled = true;
    RunModal(d, [&] {
      // The minus sign cannot be typed, so this row sets the text and calls the handler itself;
      // the other rows go through the keyboard.
      if (c.typed[0] == '-') {  // pasted past the digits-only edit
        Edit(d, c.id)->setText(c.typed);
        d.OnStartGroupChange();
      } else {
        Type(d, c.id, c.typed);
      }
      shown = Edit(d, c.id)->text();
      info = d.Item<QLabel>(IDC_WIZARD_INFO1)->text();
      checked = d.Item<QCheckBox>(IDC_CHECK_OPTION)->isChecked();
      enabled = d.Item<QCheckBox>(IDC_CHECK_OPTION)->isEnabled();
      d.OnCancel();
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(info, "");  // the caller's empty line replaces the template text
    EXPECT_TRUE(checked);
    EXPECT_FALSE(enabled);
  }
}

TEST(NewWizard, NextAndKeyboardOKShareTheNewSwitcherChecks) {
  struct Case {
    const char* name;
    bool owner;
    bool next;  // "Next", else the keyboard's OK
    const char* message;
    int flags;
  };
  // Bit 0x01 is the fixed 4K box and is set in each accepted row; 0x10 is added only by Next, so
  // the keyboard's OK gives 0x01. "Lobby" clashes because it is compared as "(4K) Lobby", and
  // passes when there is no owner to ask.
  const Case cases[] = {
      {"Lobby", true, true, "\"Lobby\" switcher already exist. Please Enter new Name.", 0},
      {"", false, true, "Please Enter the Name.", 0},
      {"a/b", false, false, "\"a/b\" is not a valid switcher name. Please Enter new Name.", 0},
      {"Lobby", false, true, nullptr, 0x11},
      {"Hall", true, true, nullptr, 0x11},
      {"Hall", true, false, nullptr, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.next ? " next" : " ok"));
    FakePrompts prompts;
    FakeSwitcherDialogOwner owner;
    owner.switcherNames = {"(4K) Lobby"};  // the wizard makes 4K switchers: their listed names have the mark
    CDialogNewWizard d;
    d.m_strInfo1 = QStringLiteral("Step 1 of 3");
    if (c.owner)
      d.m_pOwner = &owner;
    const int result = RunModal(d, [&] {
      Type(d, IDC_EDIT_NAME, QString::fromLatin1(c.name));
      Type(d, IDC_EDIT_COUNT_A, "8");
      if (c.next)
        Click(d, IDC_WIZARD_NEXT);
      else
        d.OnOK();
      // After a refusal the wizard is still open and has to be cancelled; after an accepted name
      // this is skipped, so IDOK stands.
      if (d.IsWindowOpen())
        d.OnCancel();
    });
    EXPECT_EQ(result, c.message ? qxms::IDCANCEL : qxms::IDOK);
    if (c.message) {
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].text, c.message);
      EXPECT_EQ(prompts.boxes[0].caption, "Create New Switcher is Failed.");
      EXPECT_EQ(prompts.boxes[0].type, qxms::MB_OK | qxms::MB_ICONERROR);
      // The flags are stored only on acceptance, so a refused and then cancelled wizard leaves 0.
      EXPECT_EQ(d.m_nResult, 0);
    } else {
      EXPECT_TRUE(prompts.boxes.empty());
      EXPECT_EQ(d.m_nResult, c.flags);
      // The name is returned without the mark: "(4K) " is added for the comparison only, and the
      // caller gets what was typed.
      EXPECT_EQ(d.m_strName, c.name);
      EXPECT_EQ(d.m_nInputs, 8);
    }
  }
}
