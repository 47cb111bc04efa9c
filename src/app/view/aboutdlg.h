// The About box.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
  Q_OBJECT
public:
  static constexpr char kCaption[] = "About Tessaly Management Software";
  static constexpr char kVersionText[] = "Tessaly Management Software v.1.1.0";

  explicit CAboutDlg(QWidget* parent = nullptr);
  // Runs the box modally; 1 for OK.
  int DoModal();
};
