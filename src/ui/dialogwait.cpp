/*
 * Shows a borderless reboot countdown whose label is rewritten for each SetSeconds call. The total
 * in m_nSeconds has to be set before the dialog opens, because OnInitDialog shows it first and
 * Wording chooses the sentence by it.
 */
#include "ui/dialogwait.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

namespace {
// Countdowns longer than this are waits before the reboot, not for it.
constexpr int kLongWaitSeconds = 30;
}

CDialogWait::CDialogWait(QWidget* parent) : CDialog(IDD, parent) {
  // No caption bar, only the modal frame.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  SetTemplate(292, 62, DialogFont(8));
  auto* frame = new QFrame;
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(2);
  AddControl(0, frame, 0, 0, 0, 0);
  frame->setGeometry(rect());
  m_text = new QLabel(QStringLiteral("Please wait until Reboot done: 10"));
  m_text->setAlignment(Qt::AlignCenter);
  AddControl(IDC_TEXT, m_text, 7, 7, 278, 48);
}

// The sentence follows the total, not the seconds left: a 60 second countdown still reads "before
// Reboot" at 10, while a total of exactly 30 reads "until Reboot done".
QString CDialogWait::Wording(int seconds) const {
  return m_nSeconds > kLongWaitSeconds
             ? QString::asprintf("Please wait before Reboot: %d sec.", seconds)
             : QString::asprintf("Please wait until Reboot done: %d sec.", seconds);
}

bool CDialogWait::OnInitDialog() {
  CDialog::OnInitDialog();
  m_text->setText(Wording(m_nSeconds));
  m_text->setFont(DialogFont(13.6, true));
  return true;
}

void CDialogWait::SetSeconds(int remaining) { m_text->setText(Wording(remaining)); }

void CDialogWait::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();  // swallowed: only the countdown ends this dialog
      return;
    default:
      CDialog::keyPressEvent(event);
  }
}

// A close request is refused only while the window counts as open; after that the base class
// handles it.
void CDialogWait::closeEvent(QCloseEvent* event) {
  if (IsWindowOpen())
    event->ignore();
  else
    CDialog::closeEvent(event);
}
