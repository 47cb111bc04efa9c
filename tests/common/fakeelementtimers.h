// The canvas's element timers for tests: remembers which elements have a touch timer running
// and with what period, and ticks them on demand instead of by the clock.
#pragma once

#include "pagemodel/touchtimer.h"

#include <algorithm>
#include <utility>
#include <vector>

class FakeElementTimers : public IElementTimers {
public:
  // One slot per element, as the canvas keeps it: a second start only changes the period.
  void AddTouchTimer(ITouchTimerElement* element, double seconds) override {
    ++starts;
    for (auto& slot : running)
      if (slot.first == element) {
        slot.second = seconds;
        return;
      }
    running.emplace_back(element, seconds);
  }
  void KillTouchTimer(ITouchTimerElement* element) override {
    std::erase_if(running, [&](const auto& slot) { return slot.first == element; });
  }

  bool IsRunning(const ITouchTimerElement* element) const { return Period(element) > 0.0; }
  // The period of the element's timer; 0 when none runs.
  double Period(const ITouchTimerElement* element) const {
    for (const auto& slot : running)
      if (slot.first == element)
        return slot.second;
    return 0.0;
  }
  // One expiry of every running timer, in the order they started; a timer killed by an earlier
  // tick of this round does not run. Answers how many ran.
  int TickAll() {
    const auto round = running;
    int ran = 0;
    for (const auto& slot : round) {
      if (!IsRunning(slot.first))
        continue;
      slot.first->OnTouchTimer();
      ++ran;
    }
    return ran;
  }
  // One expiry of the element's timer when it runs.
  bool Tick(ITouchTimerElement* element) {
    if (!IsRunning(element))
      return false;
    element->OnTouchTimer();
    return true;
  }

  std::vector<std::pair<ITouchTimerElement*, double>> running;
  int starts = 0;
};
