// Keeps the widths the side panes were given while the window was made smaller: a narrow
// window squeezes them, and the window made wide again gives them back, where Qt would give
// every gained pixel to the canvas.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>

class QDockWidget;
class QMainWindow;

class CPaneWidths : public QObject {
  Q_OBJECT
public:
  explicit CPaneWidths(QMainWindow* window);

  // The width the pane had at the window's present or last wider width; 0 unknown.
  int WantedWidth(const QDockWidget* dock) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The panes docked at the window's sides, visible and not floating.
  std::vector<QDockWidget*> SidePanes() const;
  void Watch();

  QMainWindow* m_pWindow;
  int m_nWidth = -1;  // the window's width when its panes were last measured
  std::map<const QDockWidget*, int> m_Wanted;
};
