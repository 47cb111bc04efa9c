/*
 * Drives the question, text entry and warning dialogs the way a user would and checks their texts,
 * their results and the members they leave behind. A test sets the public members, RunModal opens
 * the dialog, and a lambda reads the controls and then clicks or types until the dialog ends; the
 * members are compared afterwards. Where a dialog may raise a message box, FakePrompts records it,
 * so the test can check its text and is not held up by it. The last tests compare dialog sizes
 * with their templates, converted through the dialog's font.
 */
#include "common/fakeprompts.h"
#include "ui/modal.h"
#include "ui/questiondialogs.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

void Click(CDialog& dialog, int id) {
  auto* button = dialog.Item<QPushButton>(id);
  // ASSERT leaves only this helper, not the test that called it. It prevents a click on a null
  // button and prints the id that was not found.
  ASSERT_NE(button, nullptr) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

QString TextOf(CDialog& dialog, int id) { return dialog.Item<QLabel>(id)->text(); }

TEST(QuestionDialogs, IsSaveTextsFollowTheMode) {
  struct Case {
    int mode;
    const char* caption;
    const char* question;
  };
  // Mode 3 has no texts of its own and gets those of mode 0.
  const Case cases[] = {
      {0, "IP Matrix System Configuration was not Saved!", "Do you want to Save IP Matrix System Configuration?"},
      {1, "Library was not Saved!", "Do you want to Save Library?"},
      {2, "Device Settings were not Sent!", "Do you want to Send Device Settings?"},
      {3, "IP Matrix System Configuration was not Saved!", "Do you want to Save IP Matrix System Configuration?"},
  };
  for (const Case& c : cases) {
    CDialogIsSave dlg;
    // Set before the dialog runs, because the texts are chosen from it.
    dlg.m_nMode = c.mode;
    QString caption, question;
    int width = 0, titleWidth = 0, rowLeft = 0, rowRight = 0;
    const int result = RunModal(dlg, [&] {
      caption = dlg.windowTitle();
      question = TextOf(dlg, IDC_QUESTION);
      width = dlg.width();
      // Measured with the dialog's own font, so the wanted width follows the caption: a long one
      // forces a wider frame, a short one may leave the width alone.
      titleWidth = TitleBarWidth(caption, dlg.font());
      rowLeft = dlg.GetDlgItem(qxms::IDOK)->geometry().left();
      rowRight = dlg.GetDlgItem(qxms::IDCANCEL)->geometry().right();
      Click(dlg, qxms::IDCANCEL);
    });
    EXPECT_EQ(result, qxms::IDCANCEL) << c.mode;
    EXPECT_EQ(caption, c.caption) << c.mode;
    EXPECT_EQ(question, c.question) << c.mode;
    EXPECT_EQ(dlg.m_bNo, 0);
    // The frame shows the whole title (it was cut to "IP Matrix System ... on was not Saved!"),
    // the buttons staying in the middle.
    EXPECT_GE(width, titleWidth) << c.mode;
    // In a centred row the left margin equals the right one, so both edges add up to about the
    // width: in a box 300 wide, buttons from 50 to 249 give 299. The 4 allows for rounding.
    EXPECT_NEAR(rowLeft + rowRight, width, 4) << c.mode;
  }
}

TEST(QuestionDialogs, IsCustomTextsFollowTheMode) {
  struct Case {
    int mode;
    const char* caption;
    const char* question;
  };
  // Mode 5 is not known to the dialog and falls back to the texts of mode 0.
  const Case cases[] = {
      {0, "Customizing Project.", "Are you sure you want to Customize this Project?"},
      {1, "Setting Default Depth.", "Are you sure you want to set Default Depth into the Element?"},
      {5, "Customizing Project.", "Are you sure you want to Customize this Project?"},
  };
  for (const Case& c : cases) {
    CDialogIsCustom dlg;
    dlg.m_nMode = c.mode;
    QString caption, question, second;
    RunModal(dlg, [&] {
      caption = dlg.windowTitle();
      question = TextOf(dlg, IDC_QUESTION);
      second = TextOf(dlg, IDC_QUESTION2);
      Click(dlg, qxms::IDOK);
    });
    EXPECT_EQ(caption, c.caption) << c.mode;
    EXPECT_EQ(question, c.question) << c.mode;
    EXPECT_EQ(second, "This action can not be undone.") << c.mode;
  }
}

// Yes and No both go on (OK); only m_bNo tells them apart. Cancel and Esc abandon.
TEST(QuestionDialogs, YesNoCancelResults) {
  enum Action { kYes, kNo, kCancelButton, kEsc, kEnter };
  struct Case {
    Action action;
    int result;
    int no;
  };
  // Esc and Cancel leave m_bNo at 0, the same as Yes, so a caller has to look at the result first
  // and at m_bNo only after IDOK. Enter counts as Yes.
  const Case cases[] = {
      {kYes, qxms::IDOK, 0}, {kNo, qxms::IDOK, 1}, {kCancelButton, qxms::IDCANCEL, 0},
      {kEsc, qxms::IDCANCEL, 0}, {kEnter, qxms::IDOK, 0},
  };
  auto act = [](CDialog& dlg, Action a) {
    switch (a) {
      case kYes: Click(dlg, qxms::IDOK); break;
      case kNo: Click(dlg, IDC_BUTTON_NO); break;
      case kCancelButton: Click(dlg, qxms::IDCANCEL); break;
      case kEsc: QTest::keyClick(&dlg, Qt::Key_Escape); break;
      case kEnter: QTest::keyClick(&dlg, Qt::Key_Return); break;
    }
  };
  for (const Case& c : cases) {
    CDialogIsSave save;
    // A new dialog is made for each action, so an m_bNo left by an earlier No cannot carry over.
    EXPECT_EQ(RunModal(save, [&] { act(save, c.action); }), c.result) << c.action;
    EXPECT_EQ(save.m_bNo, c.no) << c.action;
    if (c.action == kCancelButton)
      continue;  // the Yes/No question has no Cancel button
    CDialogIsCustom custom;
    EXPECT_EQ(custom.GetDlgItem(qxms::IDCANCEL), nullptr);
    EXPECT_EQ(RunModal(custom, [&] { act(custom, c.action); }), c.result) << c.action;
    EXPECT_EQ(custom.m_bNo, c.no) << c.action;
  }
}

TEST(QuestionDialogs, Param1FollowsTheTypingAndRefusesAnEmptyText) {
  FakePrompts prompts;
  CDialogParam1 dlg;
  dlg.m_strCaption = "Change Element Text";
  dlg.m_strText = "Old";
  QString caption, shown, whileTyping;
  bool openAfterRefusal = false;
  const int result = RunModal(dlg, [&] {
    caption = dlg.windowTitle();
    auto* edit = dlg.Item<QLineEdit>(CDialogParam1::IDC_EDIT_TEXT);
    shown = edit->text();
    edit->selectAll();
    // The text is removed by a key press, as a user would do it, so the dialog's own change
    // handling runs.
    QTest::keyClick(edit, Qt::Key_Delete);
    Click(dlg, qxms::IDOK);  // empty: refused, stays open
    openAfterRefusal = dlg.isVisible();
    QTest::keyClicks(edit, " ");
    // Read before OK is pressed: the member follows each change in the field and is not just
    // filled at the end.
    whileTyping = dlg.m_strText;
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(caption, "Change Element Text");
  EXPECT_EQ(shown, "Old");
  EXPECT_TRUE(openAfterRefusal);
  // ASSERT, because boxes[0] below must exist. Exactly one box also shows that typing and the
  // accepted OK raised none.
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Name should be Completed!");
  EXPECT_EQ(prompts.boxes[0].caption, "Varnak Corvane");
  EXPECT_EQ(prompts.boxes[0].type, qxms::MB_OK);
  EXPECT_EQ(whileTyping, " ");
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(dlg.m_strText, " ");  // one blank is a text: no trimming
}

TEST(QuestionDialogs, Param1PasswordShowsStarsAndReturnsTheClearText) {
  FakePrompts prompts;
  CDialogParam1 dlg;
  dlg.m_bPassword = true;
  QString displayed;
  const int result = RunModal(dlg, [&] {
    auto* edit = dlg.Item<QLineEdit>(CDialogParam1::IDC_EDIT_TEXT);
    QTest::keyClicks(edit, "s3cret");
    // displayText() is what the user sees, while text() would give the clear password; six typed
    // characters show as six stars.
    displayed = edit->displayText();
    Click(dlg, qxms::IDOK);
  });
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(displayed, "******");
  EXPECT_EQ(dlg.m_strText, "s3cret");
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST(QuestionDialogs, Param1CancelAbandonsWithoutAQuestion) {
  FakePrompts prompts;
  CDialogParam1 dlg;
  // The field was left empty, which OK would refuse with a box. Cancel makes no such check.
  EXPECT_EQ(RunModal(dlg, [&] { Click(dlg, qxms::IDCANCEL); }), qxms::IDCANCEL);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST(QuestionDialogs, InitWarningShowsItsMessageUnderItsCaption) {
  {
    CDialogInitWarning dlg;  // nothing set: the construction texts
    QString caption, message;
    const int result = RunModal(dlg, [&] {
      caption = dlg.windowTitle();
      message = dlg.Item<QTextEdit>(CDialogInitWarning::IDC_MESSAGE)->toPlainText();
      Click(dlg, qxms::IDCANCEL);
    });
    EXPECT_EQ(result, qxms::IDCANCEL);
    EXPECT_EQ(caption, "Version Warning.");
    EXPECT_EQ(message, "Message");
  }
  {
    CDialogInitWarning dlg;
    // The text control keeps its lines apart with a single line feed, so the shown text has lost
    // the carriage return, while the member must come back with it.
    dlg.m_strMessage = "Line one\r\nLine two";
    dlg.m_strCaption = "Encoder";
    QString message, okText;
    bool bold = false, readOnly = false;
    const int result = RunModal(dlg, [&] {
      auto* edit = dlg.Item<QTextEdit>(CDialogInitWarning::IDC_MESSAGE);
      message = edit->toPlainText();
      bold = edit->font().bold();
      readOnly = edit->isReadOnly();
      okText = dlg.Item<QPushButton>(qxms::IDOK)->text();
      Click(dlg, qxms::IDOK);
    });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_EQ(message, "Line one\nLine two");
    EXPECT_EQ(okText, "Continue Update Properties");
    EXPECT_TRUE(bold);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(dlg.windowTitle(), "Encoder");
    EXPECT_EQ(dlg.m_strMessage, "Line one\r\nLine two");  // taken back unchanged after OK
  }
}

TEST(QuestionDialogs, VersionSameKeepsTheBoxState) {
  {
    CDialogVersionSame dlg;
    dlg.m_bAutoCheck = 1;
    bool shownTicked = false;
    const int result = RunModal(dlg, [&] {
      auto* box = dlg.Item<QCheckBox>(CDialogVersionSame::IDC_AUTO_CHECK);
      shownTicked = box->isChecked();
      // One click turns the tick off, so the member goes from 1 to 0.
      QTest::mouseClick(box, Qt::LeftButton);
      Click(dlg, qxms::IDOK);
    });
    EXPECT_EQ(result, qxms::IDOK);
    EXPECT_TRUE(shownTicked);
    EXPECT_EQ(dlg.m_bAutoCheck, 0);
  }
  {
    CDialogVersionSame dlg;  // Esc still leaves the last state of the box
    const int result = RunModal(dlg, [&] {
      // One click on a box that starts without a tick leaves 1, and Esc does not undo it. A caller
      // that wants to ignore the box after Esc has to look at the result.
      QTest::mouseClick(dlg.Item<QCheckBox>(CDialogVersionSame::IDC_AUTO_CHECK), Qt::LeftButton);
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(result, qxms::IDCANCEL);
    EXPECT_EQ(dlg.m_bAutoCheck, 1);
  }
}

TEST(QuestionDialogs, TemplateSizesAndFonts) {
  CDialogIsSave isSave;
  CDialogIsCustom isCustom;
  CDialogParam1 param1;
  CDialogInitWarning initWarning;
  CDialogVersionSame versionSame;
  struct Case {
    CDialog* dialog;
    int id, cx, cy;
    qreal points;
  };
  // Two dialogs use 10 points and the others 8, so the same number of dialog units gives different
  // pixel sizes.
  const Case cases[] = {
      {&isSave, 131, 174, 51, 10}, {&isCustom, 132, 214, 61, 10}, {&param1, 1240, 281, 48, 8},
      {&initWarning, 1691, 283, 103, 8}, {&versionSame, 1273, 240, 65, 8},
  };
  // QFontInfo names the font really in use, which may differ from the one asked for. Comparing two
  // such names works on machines that substitute the font.
  const QString sans = QFontInfo(DialogFont(8)).family();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.dialog->TemplateId(), c.id);
    EXPECT_EQ(c.dialog->font().pointSizeF(), c.points);
    EXPECT_EQ(QFontInfo(c.dialog->font()).family(), sans);
    const DialogUnits units(c.dialog->font());
    // The units are built again from the dialog's font, so this fails if the dialog was laid out
    // with one font and shows another.
    EXPECT_EQ(c.dialog->size(), QSize(units.X(c.cx), units.Y(c.cy)));
    // Every control lies inside the client area.
    for (QWidget* w : c.dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(c.dialog->rect().contains(w->geometry())) << w->objectName().toStdString();
  }
}

TEST(DialogUnits, FollowTheFont) {
  const QFont font = DialogFont(8);
  const QFontMetrics fm(font);
  const DialogUnits units(font);
  // Four horizontal units are about one average character, eight vertical units one line.
  const int avg = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  // The average is taken over 52 letters and cut to a whole number; the tolerance of 1 covers a
  // different rounding in DialogUnits.
  EXPECT_NEAR(units.X(4), avg, 1);
  EXPECT_EQ(units.Y(8), fm.height());
  const DialogUnits bigger(DialogFont(16));
  // Measured at 100 units, so that rounding cannot hide the difference between the two fonts.
  EXPECT_GT(bigger.X(100), units.X(100));
  EXPECT_GT(bigger.Y(100), units.Y(100));
}

}  // namespace
