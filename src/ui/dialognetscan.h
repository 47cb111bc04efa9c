// The network scan progress dialog. Showing it starts the owner's scan; the owner's scan timer
// reports into it and ends it.
#pragma once

#include "ui/dialog.h"
#include "ui/progresslayout.h"

class CPictureCtrl;
class IDialogOwner;

class CDialogNetScan : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1685 };

  explicit CDialogNetScan(QWidget* parent = nullptr);

  // The first report also makes "Stop" usable.
  void SetProgress(int position);
  void SetStatusText(const QString& text);
  // "Stop": ends the scan early as a failure.
  void OnStop();
  // The end of the scan (also the finish message): the mark by m_nResult, hourglass hidden,
  // "Stop" disabled, "OK" enabled.
  int OnScanFinished();
  void OnSaveStatus();
  // Shows the dialog at the scan command, before the command's waits: modal, its bar at 0 and
  // "Stop" not yet usable. DoModal later runs the scan in it (and starts the owner's timers).
  void ShowAhead();

  IDialogOwner* m_pOwner = nullptr;
  QString m_strNetwork = QStringLiteral("192.168.0.1");
  QString m_strStatus;
  int m_nProgress = 0;
  int m_nResult = 0;  // above 0: devices found
  CPictureCtrl* m_picSuccess = nullptr;
  CPictureCtrl* m_picFailure = nullptr;
  CPictureCtrl* m_picWait = nullptr;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
  bool OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
  void showEvent(QShowEvent* e) override;
  // Esc before the scan runs in the dialog does nothing: the command's waits still run.
  void OnCancel() override;

private:
  progress::ProgressLayout m_layout;
  QPushButton* m_stop = nullptr;
  bool m_bShownAhead = false;
};
