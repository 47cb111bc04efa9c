/*
 * Serves the time through one atomic pointer, which starts at the system clock and can be swapped
 * while running.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace qxms {
namespace {

class SystemClock : public IClock {
public:
  QDateTime LocalNow() const override { return QDateTime::currentDateTime(); }
  int64_t NowSeconds() const override { return QDateTime::currentSecsSinceEpoch(); }
  int64_t SteadyMs() const override {
    using namespace std::chrono;
    // Counted from an arbitrary start, so only differences between readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

}  // namespace

IClock& Clock() { return *g_clock.load(std::memory_order_acquire); }

// Takes no ownership: `clock` must outlive its use, references already got from Clock() included.
void SetClock(IClock* clock) {
  g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

}  // namespace qxms
