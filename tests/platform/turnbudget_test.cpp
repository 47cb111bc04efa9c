#include "common/steppedturnclock.h"
#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

// Pieces of split work in one turn share its budget: what the first left is what the next
// gets, none once it is spent; the loop's next pass over its timers starts a new turn.
TEST(TurnBudget, PiecesInOneTurnShareItAndTheNextTurnStartsAfresh) {
  SteppedTurnClock clock;
  QCoreApplication::processEvents();
  clock.StepMs(0.5);
  EXPECT_EQ(qxms::TurnDeadline(5).remainingTimeNSecs(), 5'000'000);
  clock.StepMs(qxms::kTurnShareMs - 2.0);
  EXPECT_EQ(qxms::TurnDeadline(5).remainingTimeNSecs(), 2'000'000) << "what the turn had left";
  qxms::NoteTurnWork();
  clock.StepMs(3.0);  // work that cannot be split, in the same turn
  EXPECT_TRUE(qxms::TurnDeadline(5).hasExpired()) << "the turn's share is spent";
  EXPECT_TRUE(qxms::TurnShareSpent());

  QCoreApplication::processEvents();  // the loop's timers run: the next turn
  EXPECT_EQ(qxms::TurnDeadline(5).remainingTimeNSecs(), 5'000'000);
  EXPECT_FALSE(qxms::TurnShareSpent());
}

// Split work whose changes the turn then paints stops at its time from the turn's start: what
// ran before it in the turn counts, not only split work; never past the turn's share.
TEST(TurnBudget, AStopWithinTheTurnCountsAllTheTurnHeldBeforeIt) {
  SteppedTurnClock clock;
  QCoreApplication::processEvents();
  qxms::NoteTurnWork();  // a command starts the turn
  clock.StepMs(3.5);
  EXPECT_EQ(qxms::TurnDeadlineWithin(5).remainingTimeNSecs(), 1'500'000);
  EXPECT_EQ(qxms::TurnDeadline(5).remainingTimeNSecs(), 4'500'000) << "what the share left";
  clock.StepMs(1.5);
  EXPECT_TRUE(qxms::TurnDeadlineWithin(5).hasExpired());

  QCoreApplication::processEvents();  // the next turn
  EXPECT_EQ(qxms::TurnDeadlineWithin(5).remainingTimeNSecs(), 5'000'000);
  EXPECT_EQ(qxms::TurnDeadlineWithin(60).remainingTimeNSecs(), qint64{qxms::kTurnShareMs} * 1'000'000);
}

// Work that waits for a turn with room keeps room in the split work's share of the turn it asks
// in and of the next, then has it back; the room it asks about counts all the turn holds.
TEST(TurnBudget, RoomKeptForWaitingWorkIsLeftByTwoTurnsOfSplitWork) {
  SteppedTurnClock clock;
  QCoreApplication::processEvents();
  qxms::KeepTurnRoom(6);
  EXPECT_EQ(qxms::TurnDeadline(8).remainingTimeNSecs(), 2'000'000);
  QCoreApplication::processEvents();  // the next turn still leaves it
  EXPECT_EQ(qxms::TurnDeadline(8).remainingTimeNSecs(), 2'000'000);
  clock.StepMs(2.5);
  EXPECT_TRUE(qxms::TurnShareSpent()) << "split work took the room kept";
  EXPECT_TRUE(qxms::TurnHasRoomFor(6));
  QCoreApplication::processEvents();  // the one after has its whole share again
  EXPECT_EQ(qxms::TurnDeadline(8).remainingTimeNSecs(), 8'000'000);
  clock.StepMs(7.0);
  EXPECT_FALSE(qxms::TurnHasRoomFor(6)) << "7 ms held and 6 more pass the turn's aim";
  EXPECT_TRUE(qxms::TurnHasRoomFor(4));

  qxms::KeepTurnRoom(6);
  qxms::KeepTurnRoom(0);  // the wait is over: the room is given back at once
  QCoreApplication::processEvents();
  EXPECT_EQ(qxms::TurnDeadline(8).remainingTimeNSecs(), 8'000'000);
}

// The program counts a turn on the wall clock: where the core is taken from the window's thread
// (here it sleeps), the share is spent all the same, so the split work after it waits and the
// turn ends in time. Off the window's thread a stop is the whole time asked, on the wall clock.
TEST(TurnBudget, TheWallClockCountsTimeTheThreadDidNotRun) {
  QCoreApplication::processEvents();
  qxms::NoteTurnWork();
  std::this_thread::sleep_for(std::chrono::milliseconds(qxms::kTurnShareMs + 1));
  EXPECT_TRUE(qxms::TurnShareSpent());
  EXPECT_TRUE(qxms::TurnDeadline(5).hasExpired());
  EXPECT_FALSE(qxms::TurnHasRoomFor(qxms::kTurnAimMs - qxms::kTurnShareMs));
  QCoreApplication::processEvents();

  SteppedTurnClock clock;  // not the worker's clock
  qxms::TurnStop offThread = qxms::TurnStop::Never();
  std::thread([&] { offThread = qxms::TurnDeadline(60'000); }).join();
  clock.StepMs(120'000);
  EXPECT_FALSE(offThread.hasExpired());
  EXPECT_GT(offThread.remainingTimeNSecs(), 50'000'000'000);
  EXPECT_EQ(qxms::TurnStop::Never().remainingTimeNSecs(), -1);
  EXPECT_FALSE(qxms::TurnStop::Never().hasExpired());
}
