/*
 * Shows the progress of a firmware load and leaves the work itself to whoever drives it. Reports
 * arrive through SetProgress and SetStatusText, are kept in members and reach the controls only
 * while the window is open. The finish message ends the load: OnMessage passes it to
 * OnLoadFinished, which reads m_nResult, so the result has to be set before that message arrives.
 */
#include "ui/dialogmcloading.h"

#include "platform/message.h"
#include "ui/dialogowner.h"
#include "ui/picturectrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace progress;

CDialogMCLoading::CDialogMCLoading(QWidget* parent) : CDialog(IDD, parent) {
  // Caption without a system menu: no close box while the work runs.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Firmware Loading"));
  SetTemplate(271, 88, DialogFont(8));
  AddControl(0, new QLabel(QStringLiteral("Device:")), 7, 9, 30, 9);
  auto* device = new QLineEdit;
  device->setReadOnly(true);
  device->setEnabled(false);
  AddControl(IDC_EDIT_TARGET, device, 40, 7, 224, 13);
  m_layout.Build(*this, {.barY = 27, .statusY = 44, .buttonsY = 67, .width = 271});
  m_picSuccess = m_layout.picSuccess;
  m_picFailure = m_layout.picFailure;
  m_picWait = m_layout.picWait;
  connect(m_layout.saveStatus, &QPushButton::clicked, this, [this] { OnSaveStatus(); });
}

void CDialogMCLoading::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, IDC_EDIT_TARGET, m_strDevice);
}

bool CDialogMCLoading::OnInitDialog() {
  // Values reported before the window opened are shown from here, since the setters only stored
  // them.
  m_layout.Init(m_nProgress, m_strStatus);
  return CDialog::OnInitDialog();
}

void CDialogMCLoading::SetProgress(int position) {
  m_nProgress = position;
  if (IsWindowOpen())
    m_layout.ShowProgress(position);
}

void CDialogMCLoading::SetStatusText(const QString& text) {
  m_strStatus = text;
  if (IsWindowOpen())
    m_layout.ShowStatus(text);
}

int CDialogMCLoading::OnLoadFinished() {
  // With a value such as 2 neither verdict is shown, yet the finished state below still applies.
  if (m_nResult == 1)
    m_layout.ShowVerdict(true);
  else if (m_nResult == 0)
    m_layout.ShowVerdict(false);
  m_layout.ShowFinished();
  return 0;
}

void CDialogMCLoading::OnSaveStatus() {
  if (m_pOwner)
    m_pOwner->SaveStatusLog();
}

bool CDialogMCLoading::OnMessage(unsigned message, uintptr_t, intptr_t) {
  if (message != qxms::WM_PROGRESS_FINISH)
    return false;
  OnLoadFinished();
  return true;
}
