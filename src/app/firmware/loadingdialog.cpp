/*
 * Wraps the modal firmware dialog so that the device layer can drive it and drop it in mid-run.
 * Text, progress and result pass straight to the dialog, while a small owner object routes its
 * save request to the status log. RunModal holds both for the length of the run, so destroying the
 * wrapper meanwhile only ends the dialog.
 */
#include "app/firmware/loadingdialog.h"

#include "app/log/statusview.h"
#include "ui/dialogmcloading.h"
#include "ui/dialogowner.h"

namespace {

class StatusSaver : public IDialogOwner {
public:
  explicit StatusSaver(IStatusCommands* status) : m_status(status) {}
  void SaveStatusLog() override {
    if (m_status)
      m_status->SaveStatusLog();
  }
  void StartScanTimers() override {}
  void OnScanFinished() override {}

private:
  IStatusCommands* m_status;
};

}  // namespace

CLoadingDialog::CLoadingDialog(QWidget* parent, IStatusCommands* statusLog, const QString& device,
                               const QString& status)
    : m_dialog(std::make_shared<CDialogMCLoading>(parent)), m_owner(std::make_shared<StatusSaver>(statusLog)) {
  m_dialog->m_strDevice = device;
  m_dialog->m_strStatus = status;
  // A raw pointer, so the owner must live as long as the dialog can use it.
  m_dialog->m_pOwner = m_owner.get();
}

CLoadingDialog::~CLoadingDialog() {
  // A dialog still running ends without a verdict; its run lets it go.
  if (m_dialog->IsWindowOpen())
    m_dialog->EndDialog(2);
}

void CLoadingDialog::SetStatusText(const QString& text) { m_dialog->SetStatusText(text); }
void CLoadingDialog::SetProgress(int percent) { m_dialog->SetProgress(percent); }
void CLoadingDialog::SetResult(int result) { m_dialog->m_nResult = result; }
void CLoadingDialog::OnLoadFinished() { m_dialog->OnLoadFinished(); }

void CLoadingDialog::RunModal() {
  if (m_dialog->IsWindowOpen())
    return;
  // From the call of DoModal on no member is touched, as this object may be gone before it
  // returns.
  const std::shared_ptr<CDialogMCLoading> keep = m_dialog;
  const std::shared_ptr<IDialogOwner> owner = m_owner;
  keep->DoModal();
}
