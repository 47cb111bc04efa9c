// For the start-up bench (bench/startup.sh) only: ends the program once its window has painted
// for the first time, so the program and the bench's minimal window stop at the same point. With
// QXMS_BENCH_START_NS (the launcher's CLOCK_REALTIME at the exec, in ns) it writes the time from
// then to that paint, in ms, and the process's CPU until then to QXMS_BENCH_PAINT_FILE: the leave's own saves are not the start.
// In src/app beside the program's entry (src/main.cpp), which the bench's minimal window shares.
#pragma once

#include <QByteArray>
#include <cstdio>
#include <ctime>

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
      WriteTimeToPaint();
      QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    return false;
  }

private:
  static void WriteTimeToPaint() {
    const QByteArray start = qgetenv("QXMS_BENCH_START_NS");
    const QByteArray path = qgetenv("QXMS_BENCH_PAINT_FILE");
    if (start.isEmpty() || path.isEmpty())
      return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double ms = (double(now.tv_sec) * 1e9 + double(now.tv_nsec) - start.toDouble()) / 1e6;
    timespec cpu{};  // the process's CPU until then, all threads: what the start costs the machine
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    if (FILE* f = std::fopen(path.constData(), "w")) {
      std::fprintf(f, "%.2f %.2f\n", ms, (double(cpu.tv_sec) * 1e9 + double(cpu.tv_nsec)) / 1e6);
      std::fclose(f);
    }
  }
  static bool OnScreen(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const QWindow* handle = widget ? widget->window()->windowHandle() : nullptr;
    return handle && handle->isExposed();
  }
  bool m_bQuitting = false;
};
