// The program's clock, replaceable so that tests control time.
#pragma once

#include <QDateTime>
#include <cstdint>

namespace qxms {

class IClock {
public:
  virtual ~IClock() = default;
  virtual QDateTime LocalNow() const = 0;   // local wall time
  virtual int64_t NowSeconds() const = 0;   // seconds since the epoch
  virtual int64_t SteadyMs() const = 0;     // monotonic milliseconds
};

// The clock in force; never null. SetClock(nullptr) restores the system clock.
IClock& Clock();
void SetClock(IClock* clock);

// A clock that moves only when told to.
class FakeClock : public IClock {
public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 1, 7), QTime(9, 5, 3)))
      : m_now(start) {}
  QDateTime LocalNow() const override { return m_now; }
  int64_t NowSeconds() const override { return m_now.toSecsSinceEpoch(); }
  int64_t SteadyMs() const override { return m_steadyMs; }
  void Advance(int64_t ms) {
    m_now = m_now.addMSecs(ms);
    m_steadyMs += ms;
  }
  void Set(const QDateTime& now) { m_now = now; }

private:
  QDateTime m_now;
  int64_t m_steadyMs = 0;
};

}  // namespace qxms
