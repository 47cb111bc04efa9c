#include "project/actionqueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace {

int Queue(CActionQueue& q, const QString& seconds, int type = CDeviceAction::kDelay) {
  return q.QueueAction(type, 0, seconds, {}, {}, {}, {});
}

// Records each delay and lets the runner go on at once; `last` is fulfilled when the delay of
// that many milliseconds is recorded. An optional gate holds the runner until it opens.
struct RecordingWaiter {
  explicit RecordingWaiter(int last, std::shared_future<void> gate = {}) : last(last), gate(gate) {}
  std::function<bool(int)> Hook() {
    return [this](int ms) {
      if (gate.valid()) gate.wait();
      std::lock_guard lock(m);
      delays.push_back(ms);
      if (ms == last) done.set_value();
      return false;
    };
  }
  // Waits for the last delay, then for the runner, which ends by itself after it.
  void Finish(CActionQueue& q) {
    done.get_future().wait();
    q.StopActionThread();
  }
  int last;
  std::shared_future<void> gate;
  std::mutex m;
  std::vector<int> delays;
  std::promise<void> done;
};

TEST(ActionQueue, ClosedQueueRefuses) {
  CActionQueue q;
  EXPECT_EQ(Queue(q, "1"), -1);
  q.ResetRuntime();
  q.StopActions();
  EXPECT_EQ(Queue(q, "1"), -1);
  EXPECT_EQ(q.Count(), 0);
  EXPECT_TRUE(q.IsClearRequested());  // nobody took it: stays until the queue reopens
  EXPECT_TRUE(q.IsRunnerStopped());
}

TEST(ActionQueue, SixtyFourEntriesAtMost) {
  CActionQueue q;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // The first delay holds the runner, so the queue fills behind it.
  q.SetWaiter([gate](int) { gate.wait(); return false; });
  q.ResetRuntime();
  for (int i = 0; i < 63; ++i) ASSERT_EQ(Queue(q, "1"), 0) << i;
  EXPECT_EQ(Queue(q, "1"), 0);   // the 64th
  EXPECT_EQ(Queue(q, "1"), -1);  // a 65th
  EXPECT_EQ(q.Count(), 64);
  release.set_value();
  q.StopActions();
  EXPECT_EQ(q.Count(), 0);
}

TEST(ActionQueue, DelaysRunInOrderAndRunnerRestarts) {
  CActionQueue q;
  std::promise<void> hold;
  RecordingWaiter w(3000, hold.get_future().share());
  q.SetWaiter(w.Hook());
  q.ResetRuntime();
  for (const char* t : {"2.5", "abc", "0.0005", "0", "-1", "1"}) ASSERT_EQ(Queue(q, t), 0);
  ASSERT_EQ(Queue(q, "9", 7), 0);  // other types pass through
  ASSERT_EQ(Queue(q, "3"), 0);
  hold.set_value();
  w.Finish(q);
  EXPECT_EQ(w.delays, (std::vector<int>{2500, 1000, 3000}));
  EXPECT_EQ(q.Count(), 0);
  EXPECT_TRUE(q.IsRunnerStopped());

  // A finished runner is started again by the next action.
  RecordingWaiter again(4000);
  q.SetWaiter(again.Hook());
  ASSERT_EQ(Queue(q, "4"), 0);
  again.Finish(q);
  EXPECT_EQ(again.delays, std::vector<int>{4000});
}

TEST(ActionQueue, DelayTexts) {
  const std::pair<const char*, int> cases[] = {{"2.5", 2500}, {" 1.25s", 1250}, {"0.0005", 0}, {"abc", 0},
                                               {"0", 0},      {"-1", 0},         {"", 0},        {"1e300", 2147483647}};
  for (const auto& [text, ms] : cases) EXPECT_EQ(DelayMilliseconds(text), ms) << text;
}

TEST(ActionQueue, StopDuringRealDelayReturnsAtOnce) {
  CActionQueue q;
  std::promise<void> entered;
  q.SetWaiter([&entered](int) { entered.set_value(); return true; });
  q.ResetRuntime();
  ASSERT_EQ(Queue(q, "600"), 0);
  entered.get_future().wait();
  const auto t0 = std::chrono::steady_clock::now();
  q.StopActions();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_TRUE(q.IsRunnerStopped());
  EXPECT_EQ(q.Count(), 0);
}

TEST(ActionQueue, TwoQueuesRunOnlyTheirOwn) {
  CActionQueue a, b;
  std::promise<void> hold;
  std::shared_future<void> gate = hold.get_future().share();
  RecordingWaiter wa(3000, gate), wb(8000, gate);
  a.SetWaiter(wa.Hook());
  b.SetWaiter(wb.Hook());
  a.ResetRuntime();
  b.ResetRuntime();
  for (const char* t : {"1", "2", "3"}) ASSERT_EQ(Queue(a, t), 0);
  for (const char* t : {"7", "8"}) ASSERT_EQ(Queue(b, t), 0);
  hold.set_value();
  wa.Finish(a);
  wb.Finish(b);
  EXPECT_EQ(wa.delays, (std::vector<int>{1000, 2000, 3000}));
  EXPECT_EQ(wb.delays, (std::vector<int>{7000, 8000}));
  EXPECT_EQ(a.Count() + b.Count(), 0);
}

}  // namespace
