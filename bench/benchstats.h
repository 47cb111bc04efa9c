// Timing and the min/median/max summary the benches print their ratios from.
#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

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
