/*
 * Shows a network scan from start to verdict. The window can appear early through ShowAhead; the
 * modal run then reaches OnInitDialog, which asks the owner to start its timers. Reports come in
 * through SetProgress and SetStatusText, and the scan ends through the finish message or through
 * Stop, both of which lead to OnScanFinished and the verdict taken from m_nResult.
 */
#include "ui/dialognetscan.h"

#include "platform/message.h"
#include "ui/dialogowner.h"
#include "ui/firstexpose.h"
#include "ui/picturectrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

using namespace progress;

CDialogNetScan::CDialogNetScan(QWidget* parent) : CDialog(IDD, parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Network Scanning"));
  SetTemplate(251, 87, DialogFont(8));
  AddControl(0, new QLabel(QStringLiteral("Network:")), 7, 9, 32, 9);
  auto* network = new QLineEdit;
  network->setReadOnly(true);
  network->setEnabled(false);
  AddControl(IDC_EDIT_TARGET, network, 42, 7, 202, 13);
  m_layout.Build(*this, {.barY = 27, .statusY = 44, .buttonsY = 66, .width = 251});
  m_picSuccess = m_layout.picSuccess;
  m_picFailure = m_layout.picFailure;
  m_picWait = m_layout.picWait;
  connect(m_layout.saveStatus, &QPushButton::clicked, this, [this] { OnSaveStatus(); });
  // "Stop" takes the place of the hidden "Save Status".
  m_stop = new QPushButton(QStringLiteral("Stop"));
  AddControl(IDC_STOP, m_stop, 0, 0, 0, 0);
  m_stop->setGeometry(m_layout.saveStatus->geometry());
  connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
}

void CDialogNetScan::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_EDIT_TARGET, m_strNetwork);
}

bool CDialogNetScan::OnInitDialog() {
  // ShowAhead has already set up the bar and status, so a second setup is skipped.
  if (!m_bShownAhead)
    m_layout.Init(m_nProgress, m_strStatus);
  CDialog::OnInitDialog();
  m_stop->setEnabled(false);
  // Comes after the base setup and the disabling of "Stop", so that a first report can enable the
  // button without being undone here.
  if (m_pOwner)
    m_pOwner->StartScanTimers();
  return true;
}

void CDialogNetScan::ShowAhead() {
  m_layout.Init(m_nProgress, m_strStatus);
  UpdateData(false);
  m_stop->setEnabled(false);
  m_bShownAhead = true;
  // As DoModal will show it: the window behind takes no input from now on.
  setWindowModality(Qt::ApplicationModal);
  show();
}

void CDialogNetScan::OnCancel() {
  if (m_bShownAhead && !IsWindowOpen())
    return;
  CDialog::OnCancel();
}

void CDialogNetScan::SetProgress(int position) {
  m_stop->setEnabled(true);
  m_nProgress = position;
  if (IsWindowOpen())
    m_layout.ShowProgress(position);
}

void CDialogNetScan::SetStatusText(const QString& text) {
  m_strStatus = text;
  if (IsWindowOpen())
    m_layout.ShowStatus(text);
}

void CDialogNetScan::OnStop() {
  if (!m_pOwner)
    return;
  // This call enables "Stop" once more, so OnScanFinished has to come last to disable it. The
  // result is set to 0 before that too, because the verdict is read there.
  SetProgress(100);
  m_nResult = 0;
  SetStatusText(QStringLiteral("Network Scan was Terminated"));
  m_pOwner->OnScanFinished();
  OnScanFinished();
}

int CDialogNetScan::OnScanFinished() {
  // Zero and below give the failure mark: a scan that found nothing counts as failed.
  m_layout.ShowVerdict(m_nResult > 0);
  m_layout.ShowFinished();
  m_stop->setEnabled(false);
  return 0;
}

void CDialogNetScan::OnSaveStatus() {
  if (m_pOwner)
    m_pOwner->SaveStatusLog();
}

bool CDialogNetScan::OnMessage(unsigned message, uintptr_t, intptr_t) {
  if (message != qxms::WM_PROGRESS_FINISH)
    return false;
  OnScanFinished();
  return true;
}

void CDialogNetScan::showEvent(QShowEvent* e) {
  CDialog::showEvent(e);
  // Drawn once in the turn that shows it, the command's: its first expose, a few passes later,
  // then finds its paints already made.
  if (!e->spontaneous())
    qxms::PrepareFirstExpose(this);
}
