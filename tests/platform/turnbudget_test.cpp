#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <chrono>
#include <ctime>
#include <thread>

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

// Work that waits for a turn with room keeps room in the split work's share of the turn it asks
// in and of the next, then has it back; the room it asks about counts all the turn holds.
TEST(TurnBudget, RoomKeptForWaitingWorkIsLeftByTwoTurnsOfSplitWork) {
  QCoreApplication::processEvents();
  qxms::KeepTurnRoom(6);
  EXPECT_LE(qxms::TurnDeadline(8).remainingTimeNSecs(), 2'000'000);
  QCoreApplication::processEvents();  // the next turn still leaves it
  EXPECT_LE(qxms::TurnDeadline(8).remainingTimeNSecs(), 2'000'000);
  SpinCpu(2.5);
  EXPECT_TRUE(qxms::TurnShareSpent()) << "split work took the room kept";
  EXPECT_TRUE(qxms::TurnHasRoomFor(6));
  QCoreApplication::processEvents();  // the one after has its whole share again
  EXPECT_GT(qxms::TurnDeadline(8).remainingTimeNSecs(), 6'000'000);
  SpinCpu(7.0);
  EXPECT_FALSE(qxms::TurnHasRoomFor(6)) << "7 ms held and 6 more pass the turn's aim";
  EXPECT_TRUE(qxms::TurnHasRoomFor(4));

  qxms::KeepTurnRoom(6);
  qxms::KeepTurnRoom(0);  // the wait is over: the room is given back at once
  QCoreApplication::processEvents();
  EXPECT_GT(qxms::TurnDeadline(8).remainingTimeNSecs(), 6'000'000);
}

// The program counts a turn on the wall clock: where the core is taken from the window's thread
// (here it sleeps), the share is spent all the same, so the split work after it waits and the
// turn ends in time. The thread's own clock, which the other tests use, does not see it.
TEST(TurnBudget, TheWallClockCountsTimeTheThreadDidNotRun) {
  struct Restore {
    ~Restore() { qxms::SetTurnClock(qxms::TurnClockKind::ThreadTime); }
  } restore;
  for (const auto kind : {qxms::TurnClockKind::Wall, qxms::TurnClockKind::ThreadTime}) {
    qxms::SetTurnClock(kind);
    QCoreApplication::processEvents();
    qxms::NoteTurnWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(qxms::kTurnShareMs + 1));
    const bool wall = kind == qxms::TurnClockKind::Wall;
    EXPECT_EQ(qxms::TurnShareSpent(), wall);
    EXPECT_EQ(qxms::TurnDeadline(5).hasExpired(), wall);
    EXPECT_EQ(qxms::TurnHasRoomFor(qxms::kTurnAimMs - qxms::kTurnShareMs), !wall);
    QCoreApplication::processEvents();
  }
}
