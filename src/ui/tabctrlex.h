// A tab control holding one view per tab, with a close-tab command that keeps the last tab.
#pragma once

#include <QTabWidget>

// The command that closes the selected tab.
constexpr int CMD_CLOSE_TAB = 106;

class CTabCtrlEx : public QTabWidget {
  Q_OBJECT
public:
  explicit CTabCtrlEx(QWidget* parent = nullptr);
  ~CTabCtrlEx() override;

  // Removes the selected tab and destroys its view; with one tab left says so and keeps it.
  void OnCloseTab();

protected:
  bool event(QEvent* e) override;
};
