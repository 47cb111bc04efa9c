#include "platform/turnwait.h"

#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>
#include <ctime>

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The turn under way holds more than a frame's aim: no work finds room in it. Only the posted
// calls to `context` run after it (no timer), so the turn does not end.
void HoldTheTurn() {
  QCoreApplication::processEvents();
  qxms::NoteTurnWork();
  for (const double until = ThreadCpuMs() + qxms::kTurnAimMs + 1.0; ThreadCpuMs() < until;) {
  }
}

// The pass on which the asked step ran (0: none in 10), and whether it ran overdue.
struct Ran {
  int pass = 0;
  bool overdue = false;
};
Ran PassesUntilRun(QObject& context, qxms::TurnWait& wait, bool busy) {
  Ran ran;
  int pass = 0;
  wait.Ask([&] { ran = {pass, wait.Overdue()}; });
  for (pass = 1; pass <= 10 && ran.pass == 0; ++pass) {
    if (!busy)
      QCoreApplication::processEvents();  // a new turn each pass, with nothing in it
    else
      QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
  }
  return ran;
}

}  // namespace

// A step runs on the first pass with room after the passes it lets go by; in busy turns it waits
// its busy turns, then runs overdue, or is given up where its rule says so.
TEST(TurnWait, AStepWaitsItsBusyTurnsAtMostThenRunsOrIsGivenUp) {
  const struct {
    const char* what;
    qxms::TurnWaitRule rule;
    bool busy;
    int pass;  // 0: never runs
    bool overdue;
  } cases[] = {
      {"room at once", {.roomMs = 6, .busyTurns = 3}, false, 1, false},
      {"a pass let go by first", {.roomMs = 6, .busyTurns = 3, .firstPasses = 1}, false, 2, false},
      {"a share not spent", {.roomMs = 0, .busyTurns = 3}, false, 1, false},
      {"busy: three turns, then overdue", {.roomMs = 6, .keepMs = 6, .busyTurns = 3}, true, 4, true},
      {"busy, share spent: overdue after one", {.roomMs = 0, .busyTurns = 1}, true, 2, true},
      {"busy and given up", {.roomMs = 6, .busyTurns = 2, .giveUp = true}, true, 0, false},
  };
  QCoreApplication::processEvents();  // a turn of its own
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QObject context;
    qxms::TurnWait wait(&context, c.rule);
    if (c.busy)
      HoldTheTurn();
    const Ran ran = PassesUntilRun(context, wait, c.busy);
    EXPECT_EQ(ran.pass, c.pass);
    EXPECT_EQ(ran.overdue, c.overdue);
    EXPECT_FALSE(wait.Pending());
    EXPECT_FALSE(wait.Overdue());
  }
  QCoreApplication::processEvents();
}

// A wait whose object goes is dropped before its step can reach it; one whose user gave what runs
// then asks again for what stands in its place. Waits on other objects, and a wait that ran,
// are not touched; nor is a wait that ended with its owner.
TEST(TurnWait, AWaitWhoseObjectGoesIsDroppedOrAskedAgainInOnePlace) {
  QObject context;
  const qxms::TurnWaitRule rule{.roomMs = 0, .busyTurns = 0};
  int first = 0, second = 0, stays = 0, others = 0;
  const int gone = 1, next = 2, other = 3;
  qxms::TurnWait dropped(&context, rule), again(&context, rule), untouched(&context, rule);
  dropped.Ask([&] { ++first; }, &gone);
  again.Ask([&] { ++first; }, &gone, [&] { again.Ask([&] { ++second; }, &next); });
  untouched.Ask([&] { ++others; }, &other);
  {
    qxms::TurnWait ended(&context, rule);
    ended.Ask([&] { ++stays; }, &gone);
  }
  qxms::TurnWait::ObjectGone(&gone);
  EXPECT_FALSE(dropped.Pending());
  EXPECT_TRUE(again.Pending()) << "asked again for what stands there now";
  EXPECT_TRUE(untouched.Pending());
  QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
  EXPECT_EQ(first, 0) << "a step ran for an object that went";
  EXPECT_EQ(second, 1);
  EXPECT_EQ(others, 1);
  EXPECT_EQ(stays, 0);
  qxms::TurnWait::ObjectGone(&next);  // the wait ran: nothing left to drop
  EXPECT_EQ(second, 1);

  // A step that asks for its next step keeps its object: the next step goes with it too.
  int steps = 0;
  dropped.Ask([&] { ++steps; dropped.AskMore([&] { ++steps; }); }, &next);
  QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
  EXPECT_EQ(steps, 1);
  qxms::TurnWait::ObjectGone(&next);
  QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
  EXPECT_EQ(steps, 1) << "the next step of work whose object went ran";

  // Nor does a step whose object goes while it runs (its own work deletes it).
  int stepsAgain = 0;
  dropped.Ask([&] {
    ++steps;
    qxms::TurnWait::ObjectGone(&next);
    dropped.AskMore([&] { ++steps; });
  }, &next, [&] { ++stepsAgain; });
  QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(stepsAgain, 1) << "its user was not told";
  EXPECT_FALSE(dropped.Pending());
}
