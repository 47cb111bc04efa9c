// For the start-up bench (bench/startup.sh) only: ends the program once its window has painted
// for the first time, so the program and the bench's minimal window stop at the same point.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

class QuitOnFirstPaint : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only a paint on the screen counts: the window is drawn into its buffer once before it is
    // mapped (qxms::PrepareFirstExpose), and that paint shows nothing yet.
    if (e->type() == QEvent::Paint && !m_bQuitting && OnScreen(watched)) {
      m_bQuitting = true;  // the rest of this paint pass finishes first
      QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    return false;
  }

private:
  static bool OnScreen(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const QWindow* handle = widget ? widget->window()->windowHandle() : nullptr;
    return handle && handle->isExposed();
  }
  bool m_bQuitting = false;
};
