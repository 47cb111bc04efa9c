// The window manager's close request for a window that a modal dialog blocks: Qt drops it, so
// the close button of the main window would do nothing while, say, a scan runs in its dialog.
// While a watch lives, such a request for the watched window closes it through QWidget::close,
// whose close event the window answers. X11 only; elsewhere nothing is watched.
#pragma once

#include <memory>

class QWidget;

class CWindowCloseWatch {
public:
  explicit CWindowCloseWatch(QWidget* window);
  ~CWindowCloseWatch();
  CWindowCloseWatch(const CWindowCloseWatch&) = delete;
  CWindowCloseWatch& operator=(const CWindowCloseWatch&) = delete;

private:
  class Filter;
  std::unique_ptr<Filter> m_pFilter;
};
