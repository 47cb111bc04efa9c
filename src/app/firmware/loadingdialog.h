// The firmware loading dialog as the device layer sees it: a CDialogMCLoading of the main window.
#pragma once

#include "device/firmware.h"

#include <memory>

class CDialogMCLoading;
class IStatusCommands;
class QWidget;

class CLoadingDialog : public ILoadingDialog {
public:
  CLoadingDialog(QWidget* parent, IStatusCommands* statusLog, const QString& device, const QString& status);
  ~CLoadingDialog() override;

  void SetStatusText(const QString& text) override;
  void SetProgress(int percent) override;
  void SetResult(int result) override;
  void OnLoadFinished() override;
  void RunModal() override;

  CDialogMCLoading* Dialog() const { return m_dialog.get(); }

private:
  // Shared with a modal run under way, which may outlast this object (the device replaced
  // its dialog meanwhile): the run deletes the dialog once its loop is over.
  std::shared_ptr<CDialogMCLoading> m_dialog;
  std::shared_ptr<class IDialogOwner> m_owner;  // "Save Status" saves the main window's log
};
