/*
 * Asks short questions and shows notices in modal dialogs. The constructors place the controls in
 * dialog units with default texts; the caller then sets the public members, and OnInitDialog turns
 * modes and captions into what the user sees. In the two question dialogs No also leaves through
 * OnOK, so the caller must look at m_bNo to tell it from Yes. The text and check box dialogs also
 * write the user's input to their members while they are open.
 */
#include "ui/questiondialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using qxms::IDCANCEL;
using qxms::IDOK;

namespace {

constexpr int kButtonHeight = 14;

// Connects only IDOK and IDCANCEL; for another id the caller connects the returned button.
// Connecting one of those two again would run its handler twice per click. The handlers call
// virtual methods at click time, so an override such as CDialogParam1::OnOK is reached.
QPushButton* AddButton(CDialog& dialog, int id, const char* text, int x, int y, int cx,
                       bool isDefault = false) {
  auto* button = new QPushButton(QString::fromLatin1(text));
  button->setDefault(isDefault);
  dialog.AddControl(id, button, x, y, cx, kButtonHeight);
  if (id == IDOK)
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnOK(); });
  else if (id == IDCANCEL)
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog] { dialog.OnCancel(); });
  return button;
}

QLabel* AddText(CDialog& dialog, int id, const char* text, int x, int y, int cx, int cy,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(QString::fromLatin1(text));
  label->setAlignment(align);
  // The height decides the wrapping: the 22 unit question may break into lines, while a 9 unit
  // notice stays on one.
  label->setWordWrap(cy > 12);
  dialog.AddControl(id, label, x, y, cx, cy);
  return label;
}

}  // namespace

// ---- CDialogIsSave ----

CDialogIsSave::CDialogIsSave(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("IP Matrix System Configuration was not Saved!"));
  SetTemplate(174, 51, DialogFont(10));
  AddText(*this, IDC_QUESTION, "Do you want to Save IP Matrix System Configuration?", 7, 4, 160, 22,
          Qt::AlignCenter);
  AddButton(*this, IDOK, "Yes", 7, 30, 50, true);
  connect(AddButton(*this, IDC_BUTTON_NO, "No", 62, 30, 50), &QPushButton::clicked, this,
          [this] { OnNo(); });
  AddButton(*this, IDCANCEL, "Cancel", 117, 30, 50);
}

// Modes other than 1 and 2 keep the title and question set by the constructor. The unit list
// appears in mode 2 only, and only when m_strUnits has text.
bool CDialogIsSave::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_nMode == 1) {
    setWindowTitle(QStringLiteral("Library was not Saved!"));
    Item<QLabel>(IDC_QUESTION)->setText(QStringLiteral("Do you want to Save Library?"));
  } else if (m_nMode == 2) {
    setWindowTitle(QStringLiteral("Device Settings were not Sent!"));
    Item<QLabel>(IDC_QUESTION)->setText(QStringLiteral("Do you want to Send Device Settings?"));
    if (!m_strUnits.isEmpty()) {
      // The units named, and what No does, between the question and the buttons.
      constexpr int kExtra = 40;
      // The list starts where the question ends, at 26, and is 38 high, so it ends at 64. The
      // buttons move from 30 to 70 and the dialog grows from 51 to 91 units. The growth adds to
      // the current size, so this step is meant to run once per dialog object.
      AddText(*this, IDC_QUESTION2, "", 7, 26, 160, kExtra - 2, Qt::AlignLeft | Qt::AlignTop);
      // m_nUnits only picks the wording, "its" for exactly 1 and "their" otherwise; the names come
      // ready made in m_strUnits.
      Item<QLabel>(IDC_QUESTION2)->setText(m_strUnits + (m_nUnits == 1 ? QStringLiteral("\nNo drops its settings.")
                                                                                : QStringLiteral("\nNo drops their settings.")));
      // Positions read back from a widget are pixels, so only the shift of 40 units is converted.
      for (int id : {static_cast<int>(IDOK), static_cast<int>(IDC_BUTTON_NO), static_cast<int>(IDCANCEL)})
        if (QWidget* button = GetDlgItem(id))
          button->move(button->x(), button->y() + Units().Y(kExtra));
      setFixedSize(width(), height() + Units().Y(kExtra));
    }
  }
  return true;
}

void CDialogIsSave::OnNo() {
  // Set before OnOK, because the dialog may be over once that returns.
  m_bNo = 1;
  OnOK();
}

void CDialogIsSave::showEvent(QShowEvent* event) {
  // The modes' titles are longer than the template is wide: the frame would cut them.
  WidenForTitle();
  CDialog::showEvent(event);
}

// ---- CDialogIsCustom ----

CDialogIsCustom::CDialogIsCustom(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Customizing Project."));
  SetTemplate(214, 61, DialogFont(10));
  AddText(*this, IDC_QUESTION, "Are you sure you want to Customize this Project?", 7, 4, 200, 20,
          Qt::AlignCenter);
  // This line has no mode of its own: OnInitDialog leaves it in place for both questions.
  AddText(*this, IDC_QUESTION2, "This action can not be undone.", 7, 25, 200, 10, Qt::AlignCenter);
  AddButton(*this, IDOK, "Yes", 40, 40, 50, true);
  connect(AddButton(*this, IDC_BUTTON_NO, "No", 124, 40, 50), &QPushButton::clicked, this,
          [this] { OnNo(); });
}

bool CDialogIsCustom::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* question = Item<QLabel>(IDC_QUESTION);
  // Both branches set title and question, so a dialog run again with another mode does not keep
  // the former texts.
  if (m_nMode == 1) {
    setWindowTitle(QStringLiteral("Setting Default Depth."));
    question->setText(QStringLiteral("Are you sure you want to set Default Depth into the Element?"));
  } else {
    setWindowTitle(QStringLiteral("Customizing Project."));
    question->setText(QStringLiteral("Are you sure you want to Customize this Project?"));
  }
  return true;
}

void CDialogIsCustom::OnNo() {
  m_bNo = 1;
  OnOK();
}

// ---- CDialogParam1 ----

CDialogParam1::CDialogParam1(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QString());
  SetTemplate(281, 48, DialogFont(8));
  m_edit = new QLineEdit;
  AddControl(IDC_EDIT_TEXT, m_edit, 7, 7, 267, 13);
  AddButton(*this, IDOK, "OK", 170, 27, 50, true);
  AddButton(*this, IDCANCEL, "Cancel", 224, 27, 50);
  // The member follows the typing.
  connect(m_edit, &QLineEdit::textChanged, this, [this] { UpdateData(true); });
}

// The same line serves both directions: it fills the edit from m_strText or, with
// UpdateData(true), reads the edit back into it.
void CDialogParam1::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_EDIT_TEXT, m_strText); }

bool CDialogParam1::OnInitDialog() {
  setWindowTitle(m_strCaption);
  // The echo mode changes only what is drawn; m_strText still receives the characters as typed.
  if (m_bPassword) {
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
  }
  return CDialog::OnInitDialog();
}

// An empty text brings up the message and keeps the dialog open. Only a length of zero is refused,
// so a single space passes. The member is read afresh first, so the check sees what the edit holds
// now.
void CDialogParam1::OnOK() {
  UpdateData(true);
  if (m_strText.isEmpty()) {
    qxms::AppMessageBox(QStringLiteral("Name should be Completed!"), qxms::MB_OK, this);
    return;
  }
  EndDialog(IDOK);
}

// ---- CDialogInitWarning ----

CDialogInitWarning::CDialogInitWarning(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Warning !!!"));
  SetTemplate(283, 103, DialogFont(8));
  // A text edit scrolls when the message outgrows its 66 units, which a label would not do.
  auto* message = new QTextEdit;
  message->setReadOnly(true);
  message->setFrameShape(QFrame::NoFrame);
  // Set as the document's default, so the centring also applies to the message that DoDataExchange
  // puts in later.
  message->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  QPalette pal = message->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));  // reads as text on the dialog
  message->setPalette(pal);
  AddControl(IDC_MESSAGE, message, 7, 7, 269, 66);
  AddButton(*this, IDOK, "Continue Update Properties", 58, 82, 110, true);
  AddButton(*this, IDCANCEL, "Cancel", 176, 82, 50);
}

void CDialogInitWarning::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_MESSAGE, m_strMessage);
}

bool CDialogInitWarning::OnInitDialog() {
  // The caption replaces the constructor's title even when it is empty, so the caller has to set
  // it.
  setWindowTitle(m_strCaption);
  GetDlgItem(IDC_MESSAGE)->setFont(DialogFont(8, true));
  return CDialog::OnInitDialog();
}

// ---- CDialogVersionSame ----

CDialogVersionSame::CDialogVersionSame(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Check Software Version"));
  SetTemplate(240, 65, DialogFont(8));
  // Id 0 marks texts that are not looked up again, so both lines can share it.
  AddText(*this, 0, "Your are running the latest version of Varnak Corvane.", 7, 7, 226, 9);
  AddText(*this, 0, "Please check back periodically for updates.", 7, 18, 226, 9);
  auto* box = new QCheckBox(QStringLiteral("Auto-Check for Updates."));
  AddControl(IDC_AUTO_CHECK, box, 7, 32, 150, 10);
  // The clicked signal comes from the user's action and not from setChecked(), so filling in the
  // box from m_bAutoCheck does not run the handler.
  connect(box, &QCheckBox::clicked, this, [this] { OnAutoCheck(); });
  AddButton(*this, IDOK, "OK", 183, 45, 50, true);
}

void CDialogVersionSame::DoDataExchange(CDataExchange* pDX) {
  DDX_Check(pDX, IDC_AUTO_CHECK, m_bAutoCheck);
}

bool CDialogVersionSame::OnInitDialog() { return CDialog::OnInitDialog(); }

// Stores the choice as 1 or 0 at the click itself, so the member is right even if the dialog is
// then closed by something other than OK.
void CDialogVersionSame::OnAutoCheck() {
  m_bAutoCheck = Item<QCheckBox>(IDC_AUTO_CHECK)->isChecked() ? 1 : 0;
}
