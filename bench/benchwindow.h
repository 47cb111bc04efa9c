#pragma once

// What the benches that start the whole window share: the window thread's CPU clock, the
// program's res/ put where an install has it, the longest turn of the loop, and a loop run as the
// program's own.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>

namespace benchwindow {

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline bool CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + QDir(from).relativeFilePath(file);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
      return false;
  }
  return true;
}

// The longest gap between the ticks of a precise 1 ms timer on the window's thread: what a key
// or a click waits for.
class TurnMeter {
public:
  TurnMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      m_nLongest = std::max(m_nLongest, now - m_nLast);
      m_nLast = now;
    });
  }
  void Start() {
    m_clock.start();
    m_nLast = 0;
    m_nLongest = 0;
    m_timer.start();
  }
  double StopMs() {
    m_timer.stop();
    return static_cast<double>(std::max(m_nLongest, m_clock.nsecsElapsed() - m_nLast)) / 1e6;
  }

private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_nLast = 0, m_nLongest = 0;
};

// The loop turns as the program's own does: it sleeps when it has nothing to do.
inline void RunLoopMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

inline void RunLoopUntil(const std::function<bool()>& done, int limitMs, int checkMs = 1) {
  QEventLoop loop;
  QTimer check;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() >= limitMs)
      loop.quit();
  });
  check.start(checkMs);
  loop.exec();
}

}  // namespace benchwindow
