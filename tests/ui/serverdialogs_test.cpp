/*
 * Drives the project server dialogs through their widgets and checks what they show, refuse and
 * hand back. A table test first covers ProjectListLines, which turns the server's tagged text into
 * the lines offered for download. The dialog tests share a fixture that sets the application
 * folder and the service login before a dialog exists, and whose FakePrompts object records
 * message boxes and answers choosers. A dialog test sets the fields it needs, runs the dialog
 * through RunModal with a lambda acting as the user, then checks the dialog's members, the
 * recorded prompts or a grabbed picture.
 */
#include "ui/serverdialogs.h"
#include "common/testutil.h"

#include "common/fakeprompts.h"
#include "modal.h"
#include "platform/appglobals.h"
#include "platform/projectserver.h"
#include "ui/picturectrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString Entry(const QString& name, const QString& date) {
  return "<Project><ProjName>" + name + "</ProjName><UploadDate>" + date + "</UploadDate></Project>";
}

// Names shorter than 40 characters are filled with blanks so that the date starts at column 40;
// names of 40 or more get a single blank and are not cut. "A" is followed by 39 blanks, while the
// 45-character name puts its date at offset 46.
TEST(ProjectList, LinesPadTheNameToFortyAndSkipBrokenEntries) {
  const QString name45(45, QLatin1Char('n'));
  const QString name40(40, QLatin1Char('m'));
  struct Case {
    const char* name;
    QString text;
    QStringList lines;
  };
  // A broken entry costs only itself: after reversed name tags or a missing date, the following B
  // or D is still read. A closing project tag ahead of the first opening one ends the scan
  // instead, so F never appears.
  const Case cases[] = {
      {"one letter", Entry("A", "2017-01-01"), {"A" + QString(39, ' ') + "2017-01-01"}},
      {"45 characters", Entry(name45, "d"), {name45 + " d"}},
      {"exactly 40", Entry(name40, "d"), {name40 + " d"}},
      {"reversed name tags skipped, the next read",
       "<Project></ProjName>X<ProjName><UploadDate>d</UploadDate></Project>" + Entry("B", "e"),
       {"B" + QString(39, ' ') + "e"}},
      {"date before the name", "<Project><UploadDate>d</UploadDate><ProjName>C</ProjName></Project>", {}},
      {"no date", "<Project><ProjName>C</ProjName></Project>" + Entry("D", "f"), {"D" + QString(39, ' ') + "f"}},
      {"text around the tags", "junk" + Entry("E", "g") + "<Project>open", {"E" + QString(39, ' ') + "g"}},
      {"an end before the first start stops the list", "</Project>" + Entry("F", "h"), {}},
      {"empty", QString(), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProjectListLines(c.text), c.lines) << c.name;
}

class ServerDialogTest : public ::testing::Test {
protected:
  // Has to run before a dialog is built, because CStartIDDlg already holds the server's login
  // right after construction.
  ServerDialogTest() {
    InitFolderGlobals(FixturePath("/.."));  // res/ of the source tree
    qxms::SetProjectServer({QString(), QStringLiteral("TessalyService"), QStringLiteral("plomtravix")});
  }
  // Both settings are global and would outlive the fixture, so they are cleared to keep the
  // service login out of tests that run later in the same process.
  ~ServerDialogTest() override {
    qxms::SetProjectServer({});
    InitFolderGlobals(QString());
  }
  // The lists boxes, choosers and folderChoosers record what was asked; files and folders hold
  // answers that a test queues before the dialog asks.
  FakePrompts prompts;
};

TEST_F(ServerDialogTest, LoginFillsTheServicePasswordOnlyForTheExactLogin) {
  CStartIDDlg dlg;
  EXPECT_EQ(dlg.m_strLogin, QStringLiteral("TessalyService"));
  const int result = RunModal(dlg, [&] {
    auto* login = dlg.Item<QLineEdit>(CStartIDDlg::IDC_LOGIN);
    auto* password = dlg.Item<QLineEdit>(CStartIDDlg::IDC_PASSWORD);
    EXPECT_TRUE(dlg.m_Picture->IsLoaded());
    // Emptied first, so that the empty password after the lower-case login shows that nothing was
    // filled in, whatever the dialog started with.
    password->clear();
    login->clear();
    QTest::keyClicks(login, "tessalyservice");
    EXPECT_EQ(password->text(), QString());
    login->clear();
    QTest::keyClicks(login, "TessalyService");
    EXPECT_EQ(password->text(), QStringLiteral("plomtravix"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Other logins keep what the password holds; OK checks the login, then the password.
    password->clear();
    login->setText("installer");
    dlg.Item<QPushButton>(qxms::IDOK)->click();
    // Both fields are empty at the next click, yet only the login is complained about, which shows
    // that it is checked first. The click before had a login but no password.
    login->clear();
    dlg.Item<QPushButton>(qxms::IDOK)->click();
    EXPECT_TRUE(dlg.isVisible());
    login->setText("installer");
    password->setText("secret");
    dlg.Item<QPushButton>(qxms::IDOK)->click();
  });
  EXPECT_EQ(result, qxms::IDOK);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Enter Password"));
  EXPECT_EQ(prompts.boxes[1].text, QStringLiteral("Enter Login"));
  for (const auto& box : prompts.boxes) {
    EXPECT_EQ(box.caption, QStringLiteral("Warning"));
    EXPECT_EQ(box.type, qxms::MB_OK);
  }
  EXPECT_EQ(dlg.m_strLogin, QStringLiteral("installer"));
  EXPECT_EQ(dlg.m_strPassword, QStringLiteral("secret"));
}

// The first OK meets an empty field, shows a box and leaves the dialog open, so the second can
// still accept the typed text. One box in total shows that the accepted click was silent.
TEST_F(ServerDialogTest, ModulePasswordMustNotBeEmpty) {
  CEnterPasswordDlg dlg;
  const int result = RunModal(dlg, [&] {
    dlg.Item<QPushButton>(qxms::IDOK)->click();
    dlg.Item<QLineEdit>(CEnterPasswordDlg::IDC_PASSWORD)->setText("m0d");
    dlg.Item<QPushButton>(qxms::IDOK)->click();
  });
  EXPECT_EQ(result, qxms::IDOK);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Enter Password"));
  EXPECT_EQ(dlg.m_strPassword, QStringLiteral("m0d"));
}

TEST_F(ServerDialogTest, UploadModeShowsTheProjectAndDisablesBrowse) {
  CGetIDDlg dlg;
  dlg.SetProject(nullptr, QStringLiteral("New CS Project"));
  dlg.m_strLogin = QStringLiteral("bob");
  const int result = RunModal(dlg, [&] {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Upload Project to Tessaly Server"));
    for (int id : {CGetIDDlg::IDC_UPLOAD, CGetIDDlg::IDC_NAME_SHOWN})
      EXPECT_TRUE(dlg.GetDlgItem(id)->isVisible()) << id;
    for (int id : {CGetIDDlg::IDC_DOWNLOAD, CGetIDDlg::IDC_PROJECT_LIST, CGetIDDlg::IDC_COMPANY_PROJECTS,
                   CGetIDDlg::IDC_PROJECT_NAME})
      EXPECT_FALSE(dlg.GetDlgItem(id)->isVisible()) << id;
    EXPECT_FALSE(dlg.GetDlgItem(CGetIDDlg::IDC_BROWSE)->isEnabled());
    EXPECT_EQ(dlg.Item<QLabel>(CGetIDDlg::IDC_NAME_SHOWN)->text(), QStringLiteral("New CS Project"));
    EXPECT_EQ(dlg.Item<QLabel>(CGetIDDlg::IDC_LOCATION)->text(), g_strAppFolder);
    EXPECT_TRUE(dlg.m_Picture->IsLoaded());
    // Called directly because click() does nothing on a disabled button. The empty chooser lists
    // checked after the run prove that neither handler asked for a path.
    dlg.OnBrowse();  // nothing in upload mode
    dlg.OnOpenProjectFile();
    dlg.Item<QPushButton>(CGetIDDlg::IDC_UPLOAD)->click();  // no password yet
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_PASSWORD)->setText("pw");
    dlg.Item<QPushButton>(CGetIDDlg::IDC_UPLOAD)->click();
  });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_TRUE(prompts.folderChoosers.empty());
  EXPECT_TRUE(prompts.choosers.empty());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, QStringLiteral("Enter Password"));
  EXPECT_EQ(dlg.m_strProjectName, QStringLiteral("New CS Project"));
  EXPECT_EQ(dlg.m_strLocation, g_strAppFolder);
}

TEST_F(ServerDialogTest, DownloadModeSwapsListsAndTakesTheNameBeforeTheFirstBlank) {
  CGetIDDlg dlg;
  dlg.m_bUpload = false;
  dlg.m_strPrimaryList = Entry("Living", "2020-02-02") + Entry("Hall", "2021-03-03");
  dlg.m_strSecondaryList = Entry("Office", "2019-01-01");
  // Queued without a trailing slash; the dialog adds it for both the label and m_strLocation.
  prompts.folders.push_back(QStringLiteral("/srv/projects"));
  const int result = RunModal(dlg, [&] {
    auto* company = dlg.Item<QCheckBox>(CGetIDDlg::IDC_COMPANY_PROJECTS);
    auto* list = dlg.m_cmbProjects;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Download Project from Tessaly Server"));
    EXPECT_TRUE(dlg.GetDlgItem(CGetIDDlg::IDC_DOWNLOAD)->isVisible());
    EXPECT_FALSE(dlg.GetDlgItem(CGetIDDlg::IDC_UPLOAD)->isVisible());
    EXPECT_FALSE(dlg.GetDlgItem(CGetIDDlg::IDC_NAME_SHOWN)->isVisible());
    EXPECT_TRUE(company->isChecked());
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentIndex(), 0);

    // m_nListOptions runs opposite to the check mark: checked is 0 with the primary list, cleared
    // is 1 with the secondary one. The counts of 1 and then 2 show that switching replaces the
    // entries instead of adding to them.
    company->click();  // cleared: the secondary list
    EXPECT_EQ(dlg.m_nListOptions, 1u);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->itemText(0).startsWith(QStringLiteral("Office ")));
    company->click();
    EXPECT_EQ(dlg.m_nListOptions, 0u);
    ASSERT_EQ(list->count(), 2);

    // The checks, in order, each keeping the dialog open.
    list->setCurrentIndex(-1);
    // No selected entry and no typed text leave the dialog without a name. Each later step
    // supplies just the item last complained about.
    list->setEditText(QString());
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
    list->setCurrentIndex(0);
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
    dlg.Item<QPushButton>(CGetIDDlg::IDC_BROWSE)->click();
    EXPECT_EQ(dlg.Item<QLabel>(CGetIDDlg::IDC_LOCATION)->text(), QStringLiteral("/srv/projects/"));
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_LOGIN)->setText("bob");
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
    dlg.Item<QLineEdit>(CGetIDDlg::IDC_PASSWORD)->setText("pw");
    dlg.Item<QPushButton>(CGetIDDlg::IDC_DOWNLOAD)->click();
  });
  EXPECT_EQ(result, qxms::IDOK);
  QStringList texts;
  for (const auto& box : prompts.boxes)
    texts << box.text;
  // Five Download clicks give four boxes: the first four each stop at the first missing item, and
  // the fifth closes the dialog. Comparing whole lists also pins the order of the checks.
  EXPECT_EQ(texts, (QStringList{"Select Name of the Project", "Select Location of the Project", "Enter Login",
                                "Enter Password"}));
  ASSERT_EQ(prompts.folderChoosers.size(), 1u);
  EXPECT_EQ(prompts.folderChoosers[0].caption, QStringLiteral("Control System Project Location."));
  EXPECT_EQ(dlg.m_strProjectName, QStringLiteral("Living"));  // "Living", 34 blanks, the date
  EXPECT_EQ(dlg.m_strLocation, QStringLiteral("/srv/projects/"));
}

TEST_F(ServerDialogTest, OpeningAProjectFileTakesItsNameAndFolder) {
  CGetIDDlg dlg;
  dlg.m_bUpload = false;
  prompts.files.push_back(QStringLiteral("/srv/p/Hall.qsp"));
  // Leaving by Cancel shows that OnOpenProjectFile itself sets the names and the folder, without
  // waiting for OK. The path /srv/p/Hall.qsp splits into Hall, without its extension, and /srv/p/,
  // with its slash.
  RunModal(dlg, [&] {
    dlg.OnOpenProjectFile();
    dlg.OnCancel();
  });
  ASSERT_EQ(prompts.choosers.size(), 1u);
  EXPECT_EQ(prompts.choosers[0].caption, QStringLiteral("Download Project"));
  EXPECT_EQ(prompts.choosers[0].filter, QStringLiteral("System Project file (*.qsp)"));
  EXPECT_EQ(dlg.m_strProjectName, QStringLiteral("Hall"));
  EXPECT_EQ(dlg.m_strNameShown, QStringLiteral("Hall"));
  EXPECT_EQ(dlg.m_strLocation, QStringLiteral("/srv/p/"));
}

// Both modes of the server dialog as the user sees them; with QXMS_SCREENSHOT_DIR set
// (scripts/dialog_screenshots.sh under Xvfb) the pictures are saved there.
TEST_F(ServerDialogTest, ScreenshotsOfBothModes) {
  const QString folder = qEnvironmentVariable("QXMS_SCREENSHOT_DIR");
  for (const bool upload : {true, false}) {
    CGetIDDlg dlg;
    dlg.m_bUpload = upload;
    if (upload)
      dlg.SetProject(nullptr, QStringLiteral("New CS Project"));
    else
      dlg.m_strPrimaryList = Entry("Living", "2020-02-02") + Entry("Hall", "2021-03-03");
    dlg.m_strLogin = QStringLiteral("TessalyService");
    QImage shot;
    RunModal(dlg, [&] {
      // The framed picture is read back from the X11 screen, so the window needs time to be drawn
      // there; other platforms go on at once.
      if (QGuiApplication::platformName() == QLatin1String("xcb") && QTest::qWaitForWindowExposed(&dlg))
        QTest::qWait(300);
      // grab() renders the dialog itself, without its frame, so the colour check has a picture
      // even when no folder is set.
      shot = dlg.grab().toImage();
      if (!folder.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
        dlg.screen()
            ->grabWindow(0, dlg.frameGeometry().x(), dlg.frameGeometry().y(), dlg.frameGeometry().width(),
                         dlg.frameGeometry().height())
            .save(QDir(folder).filePath(upload ? "server_upload_framed.png" : "server_download_framed.png"));
      dlg.OnCancel();
    });
    ASSERT_FALSE(shot.isNull());
    if (!folder.isEmpty())
      shot.save(QDir(folder).filePath(upload ? "server_upload.png" : "server_download.png"));
    // The picture's own colour (green up, blue down) shows in its corner.
    const QRect picture = dlg.GetDlgItem(CGetIDDlg::IDC_PICTURE)->geometry();
    // Counts pixels strong in the expected colour and weak in red. The red limit keeps a white
    // background out, since white has green and blue at 255 but red at 255 too.
    int coloured = 0;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
      for (int x = picture.left(); x <= picture.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        coloured += upload ? (c.green() > 140 && c.red() < 90) : (c.blue() > 140 && c.red() < 90);
      }
    EXPECT_GT(coloured, picture.width() * picture.height() / 10) << upload;
  }
}

}  // namespace
