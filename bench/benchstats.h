// Timing and the min/median/max summary the benches print their ratios from.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct Summary {
  double min, median, max;
};

inline Summary Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// Seconds one run takes; -1 when it reports failure.
template <class F>
double Seconds(F&& run) {
  QElapsedTimer timer;
  timer.start();
  const bool ok = run();
  const double s = timer.nsecsElapsed() / 1e9;
  return ok ? s : -1;
}

// Runs both sides of round `round`, each side first in every other round.
template <class A, class B>
void TakeTurns(int round, A&& ours, B&& reference) {
  if (round % 2 == 0) {
    ours();
    reference();
  } else {
    reference();
    ours();
  }
}

// How time grows with size: the slope of log(time) over log(size), fitted by least squares
// (1 = linear, 2 = quadratic).
inline double GrowthExponent(const std::vector<double>& sizes, const std::vector<double>& times) {
  const size_t n = std::min(sizes.size(), times.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = std::log(sizes[i]), y = std::log(times[i]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double d = n * sxx - sx * sx;
  return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The exponent between two sizes alone.
inline double GrowthExponent(double size1, double time1, double size2, double time2) {
  return std::log(time2 / time1) / std::log(size2 / size1);
}

// Runs this bench program again with `arguments` (one measured run in a process of its own) and
// reads the `count` figures of its "FIG" line into `out`; false when it did not end within
// `waitMs` or printed no such line.
inline bool RunFigureChild(const QStringList& arguments, int count, int waitMs, std::vector<double>& out) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  if (!child.waitForFinished(waitMs))
    return false;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> p = line.split(' ');
    if (p.size() == count + 1 && p[0] == "FIG") {
      out.clear();
      for (int i = 1; i <= count; ++i)
        out.push_back(p[i].toDouble());
      return true;
    }
  }
  return false;
}

// Processes that only spin, beside a bench's work, ended when this goes.
class BusyLoops {
public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0)
        m_Loops.push_back(pid);
    }
  }
  ~BusyLoops() { End(); }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  void End() {
    for (const pid_t pid : m_Loops) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    m_Loops.clear();
  }

private:
  std::vector<pid_t> m_Loops;
};
