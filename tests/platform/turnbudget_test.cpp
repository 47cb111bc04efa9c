#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <ctime>

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void SpinCpu(double ms) {
  for (const double until = ThreadCpuMs() + ms; ThreadCpuMs() < until;) {
  }
}

}  // namespace

// Pieces of split work in one turn share its budget: what the first left is what the next
// gets, none once it is spent; the loop's next pass over its timers starts a new turn. The
// share counts the thread's own time, so a busy machine changes nothing here.
TEST(TurnBudget, PiecesInOneTurnShareItAndTheNextTurnStartsAfresh) {
  QCoreApplication::processEvents();
  SpinCpu(0.5);
  EXPECT_GT(qxms::TurnDeadline(5).remainingTime(), 0);
  SpinCpu(qxms::kTurnShareMs - 2.0);
  const qint64 left = qxms::TurnDeadline(5).remainingTimeNSecs();
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 2'500'000) << "the piece got more than the turn had left";
  qxms::NoteTurnWork();
  SpinCpu(3.0);  // work that cannot be split, in the same turn
  EXPECT_TRUE(qxms::TurnDeadline(5).hasExpired()) << "the turn's share is spent";

  QCoreApplication::processEvents();  // the loop's timers run: the next turn
  EXPECT_GT(qxms::TurnDeadline(5).remainingTimeNSecs(), 4'000'000);
}
