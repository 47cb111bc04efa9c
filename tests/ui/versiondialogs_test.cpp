/*
 * Runs two dialogs modally and clicks their controls from a callback, then checks the result code
 * and the members the dialog leaves behind. The first dialog turns a radio choice into a version
 * number. The second shows a notice, opens a download address built from the web base address, and
 * carries a check box over into a flag. The base address is shared by the tests, so each one sets
 * it and puts a value back at the end.
 */
#include "common/fakeprompts.h"
#include "platform/webaddress.h"
#include "ui/modal.h"
#include "ui/versiondialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Click(CDialog& d, int id) { QTest::mouseClick(d.GetDlgItem(id), Qt::LeftButton); }

TEST(AppVersion, StartGivesTheCheckedVersion) {
  struct Case {
    int clickFirst;  // 0: none
    int version;
  };
  for (const Case c : {Case{0, 0}, Case{IDC_RADIO_APP_OLD, 1}, Case{IDC_RADIO_APP_NEW, 0}}) {
    SCOPED_TRACE(c.clickFirst);
    CDialogAppVersion d;
    bool newChecked = false;
    const int result = RunModal(d, [&] {
      // Read before any click, so it shows the choice the dialog starts with.
      newChecked = d.Item<QRadioButton>(IDC_RADIO_APP_NEW)->isChecked();
      if (c.clickFirst == IDC_RADIO_APP_NEW)
        Click(d, IDC_RADIO_APP_OLD);  // there and back
      if (c.clickFirst)
        Click(d, c.clickFirst);
      Click(d, qxms::IDOK);
    });
    EXPECT_TRUE(newChecked);
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(d.m_nAppVersion, c.version);
  }
  CDialogAppVersion d;
  EXPECT_EQ(d.windowTitle(), "Mobile App Version selection.");
  EXPECT_EQ(d.Item<QPushButton>(qxms::IDOK)->text(), "Start");
}

TEST(VersionLoad, DownloadOpensTheInstallerOnceAndEndsWithOK) {
  // The address outlives the dialogs, so the value found here is restored after the last case.
  const QString saved = qxms::WebBaseAddress();
  struct Case {
    const char* base;
    bool shellResult;
    const char* opened;  // null: nothing opened
  };
  // With or without a trailing slash on the base, one slash stands before downloads. An empty base
  // opens nothing, yet the dialog still ends with OK.
  const Case cases[] = {
      {"https://www.tessaly.example/", true, "https://www.tessaly.example/downloads/VarnakCorvane_Setup.zip"},
      {"http://127.0.0.1:8000", false, "http://127.0.0.1:8000/downloads/VarnakCorvane_Setup.zip"},
      {"", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    qxms::SetWebBaseAddress(QString::fromLatin1(c.base));
    FakePrompts prompts;
    prompts.shellOpenResult = c.shellResult;  // a refused open is not reported
    CDialogVersionLoad d;
    d.m_strNotice = QStringLiteral("Version 2.0 is out.");
    QString shown;
    const int result = RunModal(d, [&] {
      shown = d.Item<QLabel>(IDC_VERSION_NOTICE)->text();
      Click(d, qxms::IDOK);
    });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(shown, "Version 2.0 is out.");
    EXPECT_TRUE(prompts.boxes.empty());
    if (c.opened) {
      ASSERT_EQ(prompts.opened.size(), 1u);
      EXPECT_EQ(prompts.opened[0], c.opened);
    } else {
      EXPECT_TRUE(prompts.opened.empty());
    }
  }
  qxms::SetWebBaseAddress(saved);
}

TEST(VersionLoad, TheFlagFollowsTheBoxEvenOnCancel) {
  struct Case {
    int start;
    int clicks;
    int button;
    int flag;
  };
  // Each click flips the box: a start of 1 with one click ends at 0, and a start of 0 with two
  // clicks is back at 0.
  const Case cases[] = {{1, 1, qxms::IDCANCEL, 0}, {0, 1, qxms::IDCANCEL, 1}, {0, 2, qxms::IDOK, 0}, {1, 0, qxms::IDOK, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.clicks << " " << c.button);
    // With an empty base OK has nothing to open, which leaves the flag as the only outcome to
    // check.
    qxms::SetWebBaseAddress(QString());
    FakePrompts prompts;
    CDialogVersionLoad d;
    d.m_bAutoCheck = c.start;
    bool shownChecked = false;
    RunModal(d, [&] {
      shownChecked = d.Item<QCheckBox>(IDC_CHECK_AUTOUPDATE)->isChecked();
      for (int i = 0; i < c.clicks; ++i)
        Click(d, IDC_CHECK_AUTOUPDATE);
      Click(d, c.button);
    });
    EXPECT_EQ(shownChecked, c.start != 0);
    EXPECT_EQ(d.m_bAutoCheck, c.flag);
  }
  qxms::SetWebBaseAddress(QString::fromLatin1(qxms::kDefaultWebBase));
}

}  // namespace
