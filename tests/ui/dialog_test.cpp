/*
 * Checks a dialog from the filling of its controls to the result it returns, and the message boxes
 * and text prompts used beside it. A small sample dialog with two bound members is run modally,
 * ended during its own initialisation, and opened modeless with a child inside. The Qt prompt
 * cases answer real windows from a timer while the prompt call is still waiting, and a fake that
 * answers from a list stands in where no window should open.
 */
#include "common/fakeprompts.h"
#include "ui/dialog.h"
#include "ui/modal.h"
#include "ui/qtprompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A dialog of the common shape: two members bound to controls and a check in OnOK.
class CDialogSample : public CDialog {
public:
  // 900 is the template id that CreateChildDialog is later asked to match.
  explicit CDialogSample(QWidget* parent = nullptr) : CDialog(900, parent) {
    SetTemplate(100, 40, DialogFont(8));
    AddControl(901, new QLineEdit, 5, 5, 90, 12);
    AddControl(902, new QCheckBox("box"), 5, 20, 50, 10);
  }
  void OnOK() override {
    // The controls are copied into the members before the check, so a refused value already sits
    // in m_strName. Returning without EndDialog is what keeps the dialog open.
    UpdateData(true);
    if (m_strName == "bad") {
      qxms::AppMessageBox("Refused", qxms::MB_OK | qxms::MB_ICONWARNING, this);
      return;
    }
    EndDialog(qxms::IDOK);
  }
  QString m_strName = "first";
  int m_bFlag = 1;
  int inits = 0;
  // A nonzero value makes OnInitDialog end the dialog with that result.
  int endInInit = 0;

protected:
  // One function serves both directions: the exchange object decides whether the controls are
  // filled from the members or read into them.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 901, m_strName);
    DDX_Check(pDX, 902, m_bFlag);
  }
  bool OnInitDialog() override {
    ++inits;
    CDialog::OnInitDialog();
    if (endInInit)
      EndDialog(endInInit);
    return true;
  }
};

TEST(Dialog, MembersShownAtInitAndTakenBackOnlyOnOk) {
  // Records the box that OnOK raises, so the refusal does not wait for a user.
  FakePrompts prompts;
  CDialogSample dlg;
  QString shown;
  bool ticked = false;
  // The callback runs while the dialog is open; what it wants to check later must be copied out of
  // the controls there.
  int result = RunModal(dlg, [&] {
    shown = dlg.Item<QLineEdit>(901)->text();
    ticked = dlg.Item<QCheckBox>(902)->isChecked();
    dlg.Item<QLineEdit>(901)->setText("second");
    dlg.OnCancel();
  });
  EXPECT_EQ(result, qxms::IDCANCEL);
  EXPECT_EQ(shown, "first");
  EXPECT_TRUE(ticked);
  EXPECT_EQ(dlg.m_strName, "first");  // Cancel takes nothing

  // A refused check keeps the dialog open with its state; the next OK goes through.
  bool openAfterRefusal = false;
  QString kept;
  // The same object is run a second time and initialised again, which is why inits ends at 2.
  result = RunModal(dlg, [&] {
    dlg.Item<QLineEdit>(901)->setText("bad");
    dlg.Item<QCheckBox>(902)->setChecked(false);
    dlg.OnOK();
    openAfterRefusal = dlg.isVisible();
    kept = dlg.Item<QLineEdit>(901)->text();
    dlg.Item<QLineEdit>(901)->setText("good");
    dlg.OnOK();
  });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(kept, "bad");
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, "Refused");
  EXPECT_EQ(result, qxms::IDOK);
  EXPECT_EQ(dlg.m_strName, "good");
  EXPECT_EQ(dlg.m_bFlag, 0);
  EXPECT_EQ(dlg.inits, 2);
}

TEST(Dialog, EndingInsideInitSkipsTheLoop) {
  CDialogSample dlg;
  dlg.endInInit = 7;
  // Called directly, with nothing prepared to close the dialog: if the modal loop did start, the
  // test would hang here.
  EXPECT_EQ(dlg.DoModal(), 7);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(dlg.IsWindowOpen());
}

TEST(Dialog, CreateOpensModelessAndChildDialogsStayHidden) {
  QWidget owner;
  // Must be declared after the owner. Create makes it the owner's child, and a QWidget deletes its
  // children, so this stack object has to be destroyed first.
  CDialogSample dlg;
  EXPECT_TRUE(dlg.Create(&owner));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.IsWindowOpen());
  EXPECT_EQ(dlg.parentWidget(), &owner);
  EXPECT_EQ(dlg.Item<QLineEdit>(901)->text(), "first");

  auto* child = new CDialogSample;
  EXPECT_FALSE(dlg.CreateChildDialog(1, child, QRect(1, 2, 30, 40)));  // not its template
  EXPECT_TRUE(dlg.CreateChildDialog(900, child, QRect(1, 2, 30, 40)));
  // The child now belongs to dlg, which deletes it; the refused call before it left it free to be
  // placed.
  EXPECT_EQ(child->parentWidget(), &dlg);
  EXPECT_EQ(child->geometry(), QRect(1, 2, 30, 40));
  EXPECT_FALSE(child->isVisible());
  dlg.OnCancel();
  EXPECT_FALSE(dlg.isVisible());
}

// The program's message box answers with the classic ids and says what it was given.
TEST(QtPrompts, MessageBoxAnswers) {
  struct Case {
    unsigned type;
    QMessageBox::StandardButton press;  // NoButton: Esc
    int answer;
    QMessageBox::StandardButton expectDefault;
  };
  // The button pressed and the default button are checked apart: with MB_YESNO and MB_DEFBUTTON2
  // the default is No, yet a click on Yes still answers IDYES. Esc gives IDCANCEL where the box
  // has a Cancel button and IDOK where OK is the sole button.
  const Case cases[] = {
      {qxms::MB_OK, QMessageBox::Ok, qxms::IDOK, QMessageBox::Ok},
      {qxms::MB_OK, QMessageBox::NoButton, qxms::IDOK, QMessageBox::Ok},
      {qxms::MB_YESNOCANCEL | qxms::MB_ICONQUESTION, QMessageBox::No, qxms::IDNO, QMessageBox::Yes},
      {qxms::MB_YESNOCANCEL, QMessageBox::NoButton, qxms::IDCANCEL, QMessageBox::Yes},
      {qxms::MB_YESNO | qxms::MB_DEFBUTTON2, QMessageBox::Yes, qxms::IDYES, QMessageBox::No},
      {qxms::MB_OKCANCEL | qxms::MB_DEFBUTTON2, QMessageBox::Cancel, qxms::IDCANCEL, QMessageBox::Cancel},
      {qxms::MB_RETRYCANCEL, QMessageBox::Retry, qxms::IDRETRY, QMessageBox::Retry},
  };
  QtPrompts prompts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QString text, caption;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    // The MessageBox call below blocks, so this is queued first and fires inside the box's own
    // event loop. The box's properties are copied while it is still up.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      caption = box->windowTitle();
      format = box->textFormat();
      def = box->standardButton(box->defaultButton());
      if (c.press == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(c.press)->click();
    });
    EXPECT_EQ(prompts.MessageBox(nullptr, "<b>Unit 1</b>", "Caption", c.type), c.answer);
    EXPECT_EQ(text, "<b>Unit 1</b>");
    // Plain format shows the tags as written instead of making the text bold.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(caption, "Caption");
    EXPECT_EQ(def, c.expectDefault);
  }
}

// The text prompt is the one-line text dialog: its caption, initial text and password mode;
// OK gives the text, Cancel nothing.
TEST(QtPrompts, TextPrompt) {
  QtPrompts prompts;
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    QString caption, initial;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QTimer::singleShot(0, [&] {
      auto* dlg = QApplication::activeModalWidget();
      ASSERT_NE(dlg, nullptr);
      caption = dlg->windowTitle();
      auto* edit = dlg->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      initial = edit->text();
      echo = edit->echoMode();
      // The 9 is typed behind the initial 12, so OK returns 129.
      QTest::keyClicks(edit, "9");
      QTest::keyClick(edit, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(prompts.GetText(nullptr, "Code", "12", true), ok ? "129" : "");
    EXPECT_EQ(caption, "Code");
    EXPECT_EQ(initial, "12");
    EXPECT_EQ(echo, QLineEdit::Password);
  }
}

TEST(Prompts, StandInAnswersWithTheDefaultButtonUntilPromptsAreInstalled) {
  EXPECT_EQ(qxms::DefaultAnswer(qxms::MB_YESNOCANCEL), qxms::IDYES);
  // The flag counts through the buttons Yes, No, Cancel, so the third one is the default.
  EXPECT_EQ(qxms::DefaultAnswer(qxms::MB_YESNOCANCEL | qxms::MB_DEFBUTTON3), qxms::IDCANCEL);
  EXPECT_EQ(qxms::DefaultAnswer(qxms::MB_OKCANCEL | qxms::MB_DEFBUTTON2), qxms::IDCANCEL);
  // A box with one button has no third, and the answer falls back to OK.
  EXPECT_EQ(qxms::DefaultAnswer(qxms::MB_OK | qxms::MB_DEFBUTTON3), qxms::IDOK);
  {
    FakePrompts fake;
    fake.answers = {qxms::IDNO};
    EXPECT_EQ(&qxms::Prompts(), &fake);
    EXPECT_EQ(qxms::AppMessageBox("q", qxms::MB_YESNO), qxms::IDNO);
    EXPECT_EQ(qxms::AppMessageBox("q", qxms::MB_YESNO), qxms::IDYES);  // answers ran out
  }
  EXPECT_EQ(qxms::Prompts().MessageBox(nullptr, "t", "c", qxms::MB_YESNO | qxms::MB_DEFBUTTON2),
            qxms::IDNO);
  EXPECT_TRUE(qxms::Prompts().GetOpenFileName(nullptr, "c", "/", "*.qsw").isEmpty());
}

}  // namespace
