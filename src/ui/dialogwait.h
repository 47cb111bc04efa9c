// The countdown shown while a device reboots. The owner's wait timer counts it down and ends
// it with OnOK; the user cannot close it.
#pragma once

#include "ui/dialog.h"

class QLabel;

class CDialogWait : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1682, IDC_TEXT = 1683 };

  explicit CDialogWait(QWidget* parent = nullptr);

  // Shows the remaining seconds, worded by the whole countdown m_nSeconds.
  void SetSeconds(int remaining);

  int m_nSeconds = 10;

protected:
  bool OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  QString Wording(int seconds) const;
  QLabel* m_text = nullptr;
};
