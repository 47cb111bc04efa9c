/*
 * Shows a caption-less box with a turning spinner until a compile ends or the user presses Stop.
 * Each tick of a Qt timer comes through timerEvent to OnTimer, which asks the owner whether the
 * compile still runs and either turns the spinner or ends the dialog. m_pOwner must be set before
 * the dialog opens, because OnInitDialog starts the timer only when there is an owner.
 */
#include "ui/dialogflowcompiler.h"

#include "ui/templatecontrols.h"

#include <QPainter>
#include <QTimerEvent>

CDialogFlowCompiler::CDialogFlowCompiler(QWidget* parent) : CDialog(IDD, parent) {
  // A bordered pop-up without a caption.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  SetTemplate(180, 44, DialogFont(8));
  tmpl::Label(*this, IDC_COMPILE_STATUS, QStringLiteral("Please wait.  Project Compiling ... "), 10, 8, 160,
              10);
  connect(tmpl::Button(*this, IDC_COMPILE_STOP, QStringLiteral("Stop"), 65, 24, 50),
          &QPushButton::clicked, this, [this] { OnStop(); });
}

CDialogFlowCompiler::~CDialogFlowCompiler() { StopTimer(); }

void CDialogFlowCompiler::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_COMPILE_STATUS, m_strStatus); }

bool CDialogFlowCompiler::OnInitDialog() {
  if (!m_pOwner)
    return true;  // the template's text, no timer: only "Stop" ends it
  CDialog::OnInitDialog();
  MoveOverOwner();
  m_nQtTimer = startTimer(kTimerPeriodMs);
  m_bTimerRunning = true;
  return true;
}

void CDialogFlowCompiler::MoveOverOwner() {
  if (QWidget* owner = m_pOwner ? m_pOwner->OwnerWindow() : nullptr)
    move(owner->frameGeometry().topLeft());
}

void CDialogFlowCompiler::StopTimer() {
  if (m_nQtTimer)
    killTimer(m_nQtTimer);
  // Clearing the id makes a repeated call harmless: the destructor calls this again after OnStop
  // or the last tick.
  m_nQtTimer = 0;
  m_bTimerRunning = false;
}

// Window managers leave a caption-less window bare: the box draws its own border.
void CDialogFlowCompiler::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDialogFlowCompiler::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_nQtTimer)
    OnTimer(kTimerId);
  else
    CDialog::timerEvent(event);
}

void CDialogFlowCompiler::OnTimer(int id) {
  if (id != kTimerId)
    return;
  if (m_bFirstTick) {
    m_bFirstTick = false;
    MoveOverOwner();  // the owner may have been placed after the box opened
  }
  if (!m_pOwner || !m_pOwner->IsCompileRunning()) {
    StopTimer();
    EndDialog(qxms::IDOK);
    return;
  }
  // Only the last character changes: a text ending in "/" then ends in "\", and one with another
  // ending gets "/" in that place.
  if (m_strStatus.isEmpty())
    m_strStatus = QStringLiteral("/");
  else
    m_strStatus[m_strStatus.size() - 1] = m_strStatus.endsWith(u'/') ? u'\\' : u'/';
  UpdateData(false);
}

void CDialogFlowCompiler::OnStop() {
  // Both endings return IDOK, so this flag is what tells a stop from a finished compile.
  m_bStopped = 1;
  StopTimer();
  EndDialog(qxms::IDOK);
}
