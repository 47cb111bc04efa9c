/*
 * Runs the module settings dialog on records with chosen flag words and checks which controls are
 * enabled and checked, and what OK or Cancel leaves in the record. Most tests go through Open,
 * which sets the names, hands over the record, runs the dialog modally and returns the outcome.
 * The callback given to Open works on the live dialog, clicking controls by number and reading
 * m_nFlags as they change.
 */
#include "library/csmoduleprotection.h"
#include "libraryui/dialogprojectsettings.h"
#include "ui/modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using D = CDialogProjectSettings;

constexpr int kChecks[] = {1301, 1302, 1303, 1304, 1305, 1306, 1310, 1312, 1314, 1318};
constexpr int kRadios[] = {1315, 1316, 1317};
// These five are also in kChecks. With a record set they show its bits but stay disabled, even
// when there is an author.
constexpr int kShownOnly[] = {1303, 1304, 1305, 1306, 1314};

QAbstractButton* Button(D& dlg, int id) { return dlg.Item<QAbstractButton>(id); }
QLineEdit* Password(D& dlg) { return dlg.Item<QLineEdit>(D::IDC_PASSWORD); }

struct Outcome {
  int result;
  uint32_t flags;
  std::string password;
};

// Opens the dialog on a record with `flags` and a stored password, lets `act` work on it, and
// ends with OK unless act ended it.
Outcome Open(uint32_t flags, const QString& author, const QString& company,
         const std::function<void(D&)>& act = {}) {
  // Declared before the dialog, which keeps a pointer to it: locals are destroyed in reverse
  // order, so the record outlives the dialog.
  CSModuleProtection record(flags);
  record.SetSettingsPassword("secret");
  D dlg;
  dlg.m_strAuthor = author;
  dlg.m_strCompany = company;
  dlg.SetModule(&record);
  const int result = RunModal(dlg, [&] {
    if (act)
      act(dlg);
    // An act that called OnCancel has already closed the dialog; OnOK must not run after it, or
    // the cancelled changes could reach the record.
    if (dlg.isVisible())
      dlg.OnOK();
  });
  return {result, record.flags, record.SettingsPassword()};
}

// Bit 0x100 hides the driver and leaves 1301 unchecked. The lock then restricts the three
// followers by setting 0x200 for 1302, 0x10000 for 1310 and 0x1000000 for 1312, so 0x100 comes
// back as 0x1010300 without a click.
TEST(DialogProjectSettings, HiddenDriverLocksItsFollowers) {
  const Outcome run = Open(0x100, "Ann", "Firm", [](D& dlg) {
    for (int id : {1301, 1302, 1310, 1312})
      EXPECT_FALSE(Button(dlg, id)->isChecked()) << id;
    for (int id : {1302, 1310, 1312})
      EXPECT_FALSE(Button(dlg, id)->isEnabled()) << id;
    EXPECT_TRUE(Button(dlg, 1301)->isEnabled());
    EXPECT_TRUE(Button(dlg, 1315)->isChecked());
    EXPECT_EQ(dlg.objectName(), "IDD_1282");
    EXPECT_EQ(dlg.GetDlgItem(1301)->objectName(), "id1301");
  });
  EXPECT_EQ(run.result, qxms::IDOK);
  EXPECT_EQ(run.flags, 0x1010300u);
}

TEST(DialogProjectSettings, DriverVisibleAndTheRights) {
  // Showing the driver again frees the three, whose marks and bits stay as they were.
  Open(0x100, "Ann", "", [](D& dlg) {
    Button(dlg, 1301)->click();
    EXPECT_EQ(dlg.m_nFlags, 0x1010200u);
    for (int id : {1302, 1310, 1312}) {
      EXPECT_TRUE(Button(dlg, id)->isEnabled()) << id;
      EXPECT_FALSE(Button(dlg, id)->isChecked()) << id;
    }
    Button(dlg, 1310)->click();  // checked grants
    Button(dlg, 1302)->click();
    // The bits are restrictions, so checking clears them: 0x1010200 less 0x10000 and 0x200 leaves
    // 0x1000000, the bit of 1312, which was not clicked.
    EXPECT_EQ(dlg.m_nFlags, 0x1000000u);
    Button(dlg, 1302)->click();  // unchecked restricts
    EXPECT_EQ(dlg.m_nFlags, 0x1000200u);
    Button(dlg, 1301)->click();
    EXPECT_EQ(dlg.m_nFlags, 0x1010300u);
    EXPECT_FALSE(Button(dlg, 1310)->isChecked());
  });
  // The five shown-only rights show their bits and never change.
  const Outcome run = Open(0x2800, "Ann", "", [](D& dlg) {
    for (int id : kShownOnly) {
      EXPECT_FALSE(Button(dlg, id)->isEnabled()) << id;
      // With 0x2800 set, 1303 and 1306 come up unchecked and the other three checked. Qt ignores
      // click() on a disabled button, so the flags must come back unchanged.
      EXPECT_EQ(Button(dlg, id)->isChecked(), id != 1303 && id != 1306) << id;
      Button(dlg, id)->click();
    }
    EXPECT_TRUE(Button(dlg, 1301)->isChecked());
    EXPECT_TRUE(Button(dlg, 1302)->isChecked());
  });
  EXPECT_EQ(run.flags, 0x2800u);
}

// The access level is the low part of the flags: 0 free for 1315, 1 company for 1316, 2 author for
// 1317. Each run starts at level 2. Asking for company without a company name drops to 0 and marks
// 1315; with one it gives 1.
TEST(DialogProjectSettings, AccessFallsBackToALevelWithAName) {
  const struct {
    const char* author;
    const char* company;
    int click;
    uint32_t level;
    int checked;
  } cases[] = {
      {"Ann", "", 1316, 0, 1315},     {"Ann", "", 1317, 2, 1317},     {"Ann", "Firm", 1316, 1, 1316},
      {"Ann", "Firm", 1315, 0, 1315},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.click);
    const Outcome run = Open(0x2, c.author, c.company, [&](D& dlg) {
      EXPECT_TRUE(Button(dlg, 1317)->isChecked());
      Button(dlg, c.click)->click();
      for (int id : kRadios)
        EXPECT_EQ(Button(dlg, id)->isChecked(), id == c.checked) << id;
    });
    EXPECT_EQ(run.flags, c.level);
  }
  // Author without an author name is company; with neither name, free.
  D dlg;
  // No record and no running dialog are needed here: the handler changes m_nFlags and the marks
  // directly. Level 2 falls to 1 while a company is set and to 0 once that is cleared.
  dlg.m_strCompany = "Firm";
  dlg.OnClickAccess(1317);
  EXPECT_EQ(dlg.m_nFlags, 1u);
  EXPECT_TRUE(Button(dlg, 1316)->isChecked());
  dlg.m_strCompany.clear();
  dlg.OnClickAccess(1317);
  EXPECT_EQ(dlg.m_nFlags, 0u);
  EXPECT_TRUE(Button(dlg, 1315)->isChecked());
}

// 0x112 combines the hidden driver, protection and author access. An empty author disables the
// check boxes and radio buttons and makes the password read-only, yet the lock of a hidden driver
// still adds 0x1010200, so OK writes 0x1010312.
TEST(DialogProjectSettings, WithoutAnAuthorNothingChanges) {
  const Outcome run = Open(0x112, "", "Firm", [](D& dlg) {
    for (int id : kChecks)
      EXPECT_FALSE(Button(dlg, id)->isEnabled()) << id;
    for (int id : kRadios)
      EXPECT_FALSE(Button(dlg, id)->isEnabled()) << id;
    EXPECT_TRUE(Password(dlg)->isReadOnly());
    EXPECT_TRUE(Button(dlg, 1318)->isChecked());
    EXPECT_TRUE(Password(dlg)->text().isEmpty());
    QTest::keyClicks(Password(dlg), "typed");
    EXPECT_TRUE(Password(dlg)->text().isEmpty());
  });
  EXPECT_EQ(run.flags, 0x1010312u);
  // The edit was empty all along, and OK takes that as no new password rather than as an erased
  // one.
  EXPECT_EQ(run.password, "secret");
}

TEST(DialogProjectSettings, ThePasswordIsNeverShown) {
  // Guarded: starts empty and writable; OK keeps the stored password.
  Outcome run = Open(0x10, "Ann", "", [](D& dlg) {
    EXPECT_TRUE(Button(dlg, 1318)->isChecked());
    EXPECT_FALSE(Password(dlg)->isReadOnly());
    EXPECT_TRUE(Password(dlg)->text().isEmpty());
    EXPECT_EQ(Password(dlg)->echoMode(), QLineEdit::Password);
  });
  EXPECT_EQ(run.flags, 0x10u);
  EXPECT_EQ(run.password, "secret");
  // A typed one replaces it, cut to 60 characters when pasted longer.
  run = Open(0x10, "Ann", "", [](D& dlg) {
    QTest::keyClicks(Password(dlg), "new");
    Password(dlg)->insert(QString::fromUtf8("\u00E9\u20AC"));  // one with an 8-bit form, one without
  });
  // The password is stored in 8-bit form: U+00E9 becomes the byte E9, and the euro sign, which has
  // none, becomes a question mark.
  EXPECT_EQ(run.password, "new\xE9?");
  run = Open(0x10, "Ann", "", [](D& dlg) {
    QApplication::clipboard()->setText(QString(70, 'p'));
    Password(dlg)->paste();
    if (Password(dlg)->text().isEmpty())  // a platform without a clipboard
      Password(dlg)->insert(QString(70, 'p'));
    EXPECT_EQ(Password(dlg)->text(), QString(60, 'p'));
    EXPECT_EQ(dlg.m_strPassword, QString(60, 'p'));
  });
  EXPECT_EQ(run.password, std::string(60, 'p'));
  // Turning protection off erases it; turning it on again shows nothing of it.
  run = Open(0x10, "Ann", "", [](D& dlg) {
    Button(dlg, 1318)->click();
    EXPECT_TRUE(Password(dlg)->isReadOnly());
    Button(dlg, 1318)->click();
    EXPECT_TRUE(Password(dlg)->text().isEmpty());
    Button(dlg, 1318)->click();
  });
  EXPECT_EQ(run.flags, 0u);
  EXPECT_EQ(run.password, "");
  // Not guarded: the edit is read-only until protection is turned on.
  run = Open(0, "Ann", "", [](D& dlg) {
    EXPECT_TRUE(Password(dlg)->isReadOnly());
    Button(dlg, 1318)->click();
    QTest::keyClicks(Password(dlg), "abc");
  });
  EXPECT_EQ(run.flags, 0x10u);
  EXPECT_EQ(run.password, "abc");
}

TEST(DialogProjectSettings, CancelAndNoRecordWriteNothing) {
  const Outcome run = Open(0x10, "Ann", "Firm", [](D& dlg) {
    Button(dlg, 1318)->click();
    Button(dlg, 1312)->click();
    // Closes the dialog inside the callback, so Open finds it hidden and skips OnOK; both clicks
    // above are dropped.
    dlg.OnCancel();
  });
  EXPECT_EQ(run.result, qxms::IDCANCEL);
  EXPECT_EQ(run.flags, 0x10u);
  EXPECT_EQ(run.password, "secret");

  CSModuleProtection record(0x100);
  D dlg;
  dlg.m_strAuthor = "Ann";
  // A null record leaves the dialog without one: the controls keep their initial state although an
  // author is set, and OK still returns IDOK.
  dlg.SetModule(nullptr);
  const int result = RunModal(dlg, [&] {
    for (int id : kChecks)  // the template's state
      EXPECT_TRUE(Button(dlg, id)->isEnabled() && !Button(dlg, id)->isChecked()) << id;
    Button(dlg, 1301)->click();
    dlg.OnOK();
  });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(record.flags, 0x100u);
  dlg.SetModule(&record);
  dlg.SetModule(nullptr);  // keeps the record it has
  EXPECT_EQ(dlg.m_pProtection, &record);
}

// Every control inside the dialog, none over another, every caption whole.
TEST(DialogProjectSettings, LayoutShowsEveryControlWhole) {
  D dlg;
  EXPECT_EQ(dlg.windowTitle(), "Device Module Settings");
  EXPECT_EQ(dlg.size(), QSize(dlg.Units().X(320), dlg.Units().Y(186)));
  std::vector<QWidget*> items;
  for (int id : {1, 2, 1301, 1302, 1303, 1304, 1305, 1306, 1309, 1310, 1311, 1312, 1314, 1315, 1316, 1317,
                 1318, 1319}) {
    QWidget* w = dlg.GetDlgItem(id);
    ASSERT_TRUE(w) << id;
    EXPECT_TRUE(dlg.rect().contains(w->geometry())) << id;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_LE(b->sizeHint().width(), b->width()) << id << " " << b->text().toStdString();
    }
    // Each control is compared with those placed before it, which covers every pair once.
    for (QWidget* other : items)
      EXPECT_FALSE(w->geometry().intersects(other->geometry())) << id << " " << other->objectName().toStdString();
    items.push_back(w);
  }
}

// The dialog as the user sees it, with an author and flags 0x12; saved under
// QXMS_SCREENSHOT_DIR when that is set.
TEST(DialogProjectSettings, Screenshot) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  QImage shot;
  Open(0x12, "Ann Author", "Example Firm", [&](D& dlg) {
    QTest::keyClicks(Password(dlg), "typed");
    shot = dlg.grab().toImage();
    // The wait for exposure comes last, so it happens only with a folder set on xcb. grab() above
    // draws the dialog alone; this takes its area from the screen, window frame included.
    if (!folder.isEmpty() && QGuiApplication::platformName() == "xcb" && QTest::qWaitForWindowExposed(&dlg)) {
      QTest::qWait(300);
      const QRect f = dlg.frameGeometry();
      dlg.screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height())
          .save(QDir(folder).filePath("module_settings_framed.png"));
    }
  });
  ASSERT_FALSE(shot.isNull());
  if (!folder.isEmpty())
    shot.save(QDir(folder).filePath("module_settings.png"));
}

}  // namespace
