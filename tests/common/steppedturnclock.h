// A turn clock the test steps: the window's turns are counted by the program's own rules, and a
// turn holds what the test says it holds, however busy the machine is.
#pragma once

#include "platform/turnbudget.h"

#include <atomic>

class SteppedTurnClock final : public qxms::ITurnClock {
public:
  SteppedTurnClock() { qxms::SetTurnClock(this); }
  ~SteppedTurnClock() override { qxms::SetTurnClock(nullptr); }
  SteppedTurnClock(const SteppedTurnClock&) = delete;
  SteppedTurnClock& operator=(const SteppedTurnClock&) = delete;

  qint64 NowNs() const override { return m_nNs.load(std::memory_order_relaxed); }
  void StepMs(double ms) { m_nNs.fetch_add(static_cast<qint64>(ms * 1e6), std::memory_order_relaxed); }
  // Work that takes what the piece of split work starting now is given: its whole stop.
  // Returns the milliseconds taken.
  double TakeTurnDeadline(int ms) {
    const double given = static_cast<double>(qxms::TurnDeadline(ms).remainingTimeNSecs()) / 1e6;
    StepMs(given);
    return given;
  }
  // Work that cannot be split takes the rest of the turn's share.
  void SpendTurnShare() {
    qxms::NoteTurnWork();
    StepMs(qxms::kTurnShareMs);
  }

private:
  std::atomic<qint64> m_nNs{1'000'000'000};
};

// A turn clock that goes on by `stepNs` at each look: a turn's share is a number of looks, so
// that split work is counted by what it does, whatever the machine's speed.
class TickingTurnClock final : public qxms::ITurnClock {
public:
  explicit TickingTurnClock(qint64 stepNs) : m_nStepNs(stepNs) { qxms::SetTurnClock(this); }
  ~TickingTurnClock() override { qxms::SetTurnClock(nullptr); }
  TickingTurnClock(const TickingTurnClock&) = delete;
  TickingTurnClock& operator=(const TickingTurnClock&) = delete;
  qint64 NowNs() const override { return m_nNs.fetch_add(m_nStepNs, std::memory_order_relaxed); }

private:
  qint64 m_nStepNs;
  mutable std::atomic<qint64> m_nNs{1'000'000'000};
};
