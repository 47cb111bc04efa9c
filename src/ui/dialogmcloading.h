// The firmware loading progress dialog. Its owner (a device loader, the TFTP upload) drives it
// from timers and reply handlers while the modal loop runs, and ends it with the finish message.
#pragma once

#include "ui/dialog.h"
#include "ui/progresslayout.h"

class CPictureCtrl;
class IDialogOwner;

class CDialogMCLoading : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1610 };

  explicit CDialogMCLoading(QWidget* parent = nullptr);

  void SetProgress(int position);
  void SetStatusText(const QString& text);
  // The end of the work (also the finish message): marks by m_nResult, hourglass hidden,
  // "OK" enabled.
  int OnLoadFinished();
  void OnSaveStatus();

  QString m_strDevice = QStringLiteral("192.168.0.239");
  QString m_strStatus = QStringLiteral("Starting...");
  int m_nProgress = 0;
  IDialogOwner* m_pOwner = nullptr;
  int m_nResult = 0;  // 1 success, 0 failure, other: ended without a verdict
  CPictureCtrl* m_picSuccess = nullptr;
  CPictureCtrl* m_picFailure = nullptr;
  CPictureCtrl* m_picWait = nullptr;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  bool OnInitDialog() override;
  bool OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
  progress::ProgressLayout m_layout;
};
