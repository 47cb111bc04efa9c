// The main window: owner of the program's long-lived state.
#pragma once

#include <QMainWindow>

class CMainFrame : public QMainWindow {
  Q_OBJECT
public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;
};
