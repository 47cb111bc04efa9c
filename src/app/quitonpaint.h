// For the start-up bench (bench/startup.sh) only: ends the program once its window has painted
// for the first time, so the program and the bench's minimal window stop at the same point.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

class QuitOnFirstPaint : public QObject {
public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !m_bQuitting) {
      m_bQuitting = true;  // the rest of this paint pass finishes first
      QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    return false;
  }

private:
  bool m_bQuitting = false;
};
