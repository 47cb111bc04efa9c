// Stamps the control-system project's last input time whenever the user acts in the main
// window or anything it holds (its panes, floating panes, its menus): a left, right or middle
// press or double click, a highlighted menu item, a key press.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class CSProject;
class QAction;
class QWidget;

class CInputActivityFilter : public QObject {
  Q_OBJECT
public:
  // `project` is asked at each input (it may answer null).
  CInputActivityFilter(QWidget* window, std::function<CSProject*()> project);
  // Watches every event of the application from now on.
  void Install();

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  bool IsInWindow(const QObject* object) const;
  void Stamp();
  void OnMenuHovered(QAction*) { Stamp(); }

  QPointer<QWidget> m_pWindow;
  std::function<CSProject*()> m_Project;
};
