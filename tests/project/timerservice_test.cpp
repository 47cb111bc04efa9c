#include "project/timerservice.h"

#include "common/steppedturnclock.h"
#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Slot n runs timer n + 1.
int TimerIdOfSlot(int slot) { return slot + 1; }

struct Recorder {
  std::vector<std::pair<int, void*>> ownerTicks;  // kind, owner
  std::vector<int> jobTicks;
};

class TimerServiceTest : public ::testing::Test {
protected:
  TimerServiceTest() {
    for (int kind : {3, 15}) {
      timers.SetOwnerHandler(kind, [this, kind](void* owner) { rec.ownerTicks.push_back({kind, owner}); });
    }
    for (int kind : {1, 2, 4, 5, 23, 28})
      timers.SetJobHandler(kind, [this, kind] { rec.jobTicks.push_back(kind); });
    timers.SetLogger([this](const QString& text) { log << text; });
  }
  CTimerService timers;
  Recorder rec;
  QStringList log;
  int owners[300] = {};
};

TEST_F(TimerServiceTest, SlotsAreTakenInOrderAndFreedSlotsReused) {
  timers.AddTimer(&owners[0], 0.01, 15);
  EXPECT_EQ(timers.SlotOwner(1), &owners[0]);
  EXPECT_EQ(timers.SlotKind(1), 15);
  timers.AddTimer(nullptr, 0.3, 1);
  EXPECT_EQ(timers.SlotKind(2), 1);
  timers.KillTimerForObject(&owners[0]);
  EXPECT_EQ(timers.SlotOwner(1), nullptr);
  EXPECT_EQ(timers.SlotKind(1), 0);
  timers.AddTimer(nullptr, 0.03, 5);
  EXPECT_EQ(timers.SlotKind(1), 5);  // the freed lower slot comes first
  EXPECT_EQ(timers.FreeSlotCount(), CTimerService::kSlotCount - 2);
}

TEST_F(TimerServiceTest, PeriodsAreWholeMillisecondsAndAtLeastTen) {
  const struct { double seconds; int ms; } cases[] = {
      {0.03, 30}, {0.3, 300}, {10.0, 10000}, {60.0, 60000}, {0.0105, 10},
      {0.01, 10}, {0.001, 10}, {0.0, 10}, {-1.0, 10}, {std::nan(""), 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CTimerService::PeriodMs(c.seconds), c.ms) << c.seconds;
  timers.AddTimer(nullptr, 0.001, 4);
  EXPECT_EQ(timers.SlotPeriodMs(1), 10);
}

TEST_F(TimerServiceTest, AnOwnerAndKindKeepOneSlot) {
  timers.AddTimer(&owners[0], 0.01, 15);
  timers.AddTimer(&owners[0], 0.2, 15);   // restarted with the new period, not a second slot
  EXPECT_EQ(timers.SlotPeriodMs(1), 200);
  EXPECT_EQ(timers.SlotKind(2), 0);
  timers.AddTimer(&owners[0], 0.02, 3);   // another kind of the same owner takes its own slot
  EXPECT_EQ(timers.SlotKind(2), 3);
  timers.AddTimer(nullptr, 0.3, 1);
  timers.AddTimer(nullptr, 0.3, 1);       // a job started twice still runs once
  EXPECT_EQ(timers.FreeSlotCount(), CTimerService::kSlotCount - 3);

  // One kill frees every slot of the owner.
  timers.KillTimerForObject(&owners[0]);
  EXPECT_EQ(timers.FreeSlotCount(), CTimerService::kSlotCount - 1);
  EXPECT_EQ(timers.SlotKind(3), 1);
}

TEST_F(TimerServiceTest, KillByKindFreesTheLowerSlotOnly) {
  timers.AddTimer(&owners[0], 0.01, 15);
  timers.AddTimer(&owners[1], 0.01, 15);
  timers.KillTimerByKind(15);
  EXPECT_EQ(timers.SlotKind(1), 0);
  EXPECT_EQ(timers.SlotOwner(2), &owners[1]);
  timers.KillTimerByKind(99);  // none: nothing
  EXPECT_EQ(timers.SlotOwner(2), &owners[1]);
}

TEST_F(TimerServiceTest, AFullTableStartsNothingAndSaysSo) {
  for (int i = 0; i < CTimerService::kSlotCount; ++i)
    timers.AddTimer(&owners[i], 0.01, 15);
  EXPECT_EQ(timers.FreeSlotCount(), 0);
  EXPECT_TRUE(log.isEmpty());
  timers.AddTimer(&owners[255], 0.01, 3);
  timers.AddTimer(nullptr, 0.3, 1);
  EXPECT_EQ(timers.FreeSlotCount(), 0);
  for (int n = 1; n <= CTimerService::kSlotCount; ++n)
    ASSERT_EQ(timers.SlotOwner(n), &owners[n - 1]);
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].contains(QStringLiteral("kind 3")));
  EXPECT_TRUE(log[0].endsWith(QStringLiteral("\r\n")));
  // An owner already in the table still restarts its own slot.
  timers.AddTimer(&owners[7], 0.1, 15);
  EXPECT_EQ(timers.SlotPeriodMs(8), 100);
  EXPECT_EQ(log.size(), 2);
}

TEST_F(TimerServiceTest, TicksAreDispatchedByKind) {
  timers.AddTimer(&owners[0], 0.01, 15);   // slot 1
  timers.AddTimer(&owners[1], 0.02, 3);    // slot 2
  timers.AddTimer(nullptr, 0.3, 1);        // slot 3
  timers.AddTimer(nullptr, 0.1, 28);       // slot 4
  timers.AddTimer(&owners[2], 0.1, 1);     // slot 5: an owner with a job's kind runs nothing
  timers.AddTimer(nullptr, 0.1, 3);        // slot 6: a device kind without a device runs nothing
  timers.AddTimer(nullptr, 0.1, 77);       // slot 7: an unknown kind runs nothing
  for (int slot = 1; slot <= 7; ++slot)
    timers.Tick(TimerIdOfSlot(slot));
  using P = std::pair<int, void*>;
  EXPECT_EQ(rec.ownerTicks, (std::vector<P>{{15, &owners[0]}, {3, &owners[1]}}));
  EXPECT_EQ(rec.jobTicks, (std::vector<int>{1, 28}));

  for (int id : {0, 257, 1000, -5})  // not a slot: nothing
    timers.Tick(id);
  EXPECT_EQ(rec.ownerTicks.size(), 2u);
  EXPECT_EQ(rec.jobTicks.size(), 2u);
}

// An element that stops its own timer on its last tick and may then be deleted.
struct SelfStopping {
  CTimerService* timers;
  int ticksLeft;
  int ticks = 0;
  void OnTick() {
    ++ticks;
    if (--ticksLeft == 0)
      timers->KillTimerForObject(this);
  }
};

TEST_F(TimerServiceTest, AStaleTickAfterAKillDoesNothing) {
  CTimerService service;
  service.SetOwnerHandler(15, [](void* owner) { static_cast<SelfStopping*>(owner)->OnTick(); });
  auto element = std::make_unique<SelfStopping>(SelfStopping{&service, 2});
  service.AddTimer(element.get(), 0.01, 15);
  service.Tick(2);
  service.Tick(2);  // the last tick frees the slot from inside the handler
  EXPECT_EQ(element->ticks, 2);
  EXPECT_EQ(service.FreeSlotCount(), CTimerService::kSlotCount);
  element.reset();
  service.Tick(2);  // a tick queued before the kill: nothing reaches the deleted element
  EXPECT_EQ(service.FreeSlotCount(), CTimerService::kSlotCount);
}

TEST_F(TimerServiceTest, ObjectTimersAreTheElementTouchTimers) {
  timers.AddTimer(&owners[0], 0.01, 3);
  for (int kind : {1, 2, 4, 5, 23, 28})
    timers.AddTimer(nullptr, 0.1, kind);
  EXPECT_FALSE(timers.HasObjectTimers());
  timers.AddTimer(&owners[1], 0.01, 15);
  EXPECT_TRUE(timers.HasObjectTimers());
  timers.KillTimerForObject(&owners[1]);
  EXPECT_FALSE(timers.HasObjectTimers());
}

TEST_F(TimerServiceTest, ClockAndBlinkTimers) {
  int clockTicks = 0, blinkTicks = 0;
  timers.SetClockHandler([&] { ++clockTicks; });
  timers.SetBlinkHandler([&] { ++blinkTicks; });
  timers.StopClockTimer();  // not running: nothing
  EXPECT_FALSE(timers.IsClockTimerRunning());
  timers.StartClockTimer(60.0);
  timers.StartClockTimer(30.0);  // restarted
  EXPECT_TRUE(timers.IsClockTimerRunning());
  timers.Tick(CTimerService::kClockTimerId);
  timers.Tick(CTimerService::kBlinkTimerId);
  EXPECT_EQ(clockTicks, 1);
  EXPECT_EQ(blinkTicks, 1);
  timers.StopClockTimer();
  EXPECT_FALSE(timers.IsClockTimerRunning());
  EXPECT_EQ(timers.FreeSlotCount(), CTimerService::kSlotCount);  // neither takes a slot
}

// A tick's work is not split: split work posted after it in the same turn of the loop counts
// it in the turn's share.
TEST_F(TimerServiceTest, ATickCountsInTheShareOfItsTurn) {
  SteppedTurnClock clock;
  QCoreApplication::processEvents();
  int spentAfterTick = -1;
  timers.SetJobHandler(7, [&] {
    clock.StepMs(qxms::kTurnShareMs);  // the tick's own work
    QTimer::singleShot(0, &timers, [&] { spentAfterTick = qxms::TurnShareSpent() ? 1 : 0; });
    timers.KillTimerByKind(7);
  });
  timers.AddTimerMs(nullptr, 7, CTimerService::kMinimumPeriodMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return spentAfterTick >= 0; }, 5000));
  EXPECT_EQ(spentAfterTick, 1);
}

TEST_F(TimerServiceTest, RealTimersTickUntilKilled) {
  int ticks = 0;
  CTimerService service;
  int device = 0;
  service.SetOwnerHandler(3, [&](void* owner) {
    EXPECT_EQ(owner, &device);
    if (++ticks == 3)
      service.KillTimerForObject(&device);
  });
  service.AddTimer(&device, 0.01, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
  QTest::qWait(50);  // a few more periods: the killed timer stays quiet
  EXPECT_EQ(ticks, 3);
}

}  // namespace
