#include "network/deviceprobe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits (bounded) on the test thread, which is not the UI thread of anything.
template <class F>
bool Eventually(F done, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

// A step passes the entries with nothing to probe (empty, the own address, alive) as long as
// the progress it reports stays as it was, then reports the next value: the progress still
// climbs one value a step where it climbed one entry a step (the scan holds the probe at 40 by
// it), and no step is spent on one idle entry alone.
TEST(DeviceProbeStep, IdleEntriesArePassedUpToTheNextProgressValue) {
  ProbeTable empty;
  empty.entries[0].address = QStringLiteral("127.0.0.1");
  CDeviceProbe idle(empty);
  idle.Reset();
  std::vector<int> shown;
  for (int p = idle.Step(); p != 0; p = idle.Step()) {
    ASSERT_LT(shown.size(), 200u);
    shown.push_back(p);
  }
  // 2, 3, ..., 95, one value a step (95 twice: the step that passes the last entries).
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 2);
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_TRUE(shown[i] == shown[i - 1] + 1 || (shown[i] == 95 && shown[i - 1] == 95)) << i;
  EXPECT_EQ(shown.back(), 95);
  EXPECT_LE(shown.size(), 95u);
  EXPECT_EQ(idle.Cursor(), probe::kCursorEnd);

  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  table.entries[3].address = QStringLiteral("127.0.0.1");  // the own address
  table.entries[4].address = QStringLiteral("127.0.0.4");
  table.entries[4].alive = 1;
  table.entries[5].address = QStringLiteral("127.0.0.5");
  table.entries[300].address = QStringLiteral("127.0.1.44");
  std::mutex lock;
  std::vector<int> probed;
  CDeviceProbe probe(table);
  probe.SetTimings(ProbeTimings{}.Scaled(0.001));
  probe.SetProbeRoutine([&](CDeviceProbe&, int entry) {
    std::lock_guard guard(lock);
    probed.push_back(entry);
  });
  probe.Reset();
  // Entries 1..4 passed within the first progress value; 5 started, and with it the 23
  // entries after it (the further attempts start without the test).
  EXPECT_EQ(probe.Step(), 29 * 99 / probe::kProgressSpan + 1);
  EXPECT_EQ(probe.Cursor(), 29);
  ASSERT_TRUE(Eventually([&] { return probe.BusySlots() == 0; }));
  int steps = 0;
  while (probe.Cursor() <= 300 && steps < 100) {
    probe.Step();
    ++steps;
  }
  EXPECT_LE(steps, (300 - 29) * 99 / probe::kProgressSpan + 3);  // one value a step, not one entry
  ASSERT_TRUE(Eventually([&] { return probe.BusySlots() == 0; }));
  while (probe.Step() != 0 && steps < 200)
    ++steps;
  std::lock_guard guard(lock);
  EXPECT_EQ(std::count(probed.begin(), probed.end(), 5), 1);
  EXPECT_EQ(std::count(probed.begin(), probed.end(), 300), 1);
  EXPECT_EQ(std::count(probed.begin(), probed.end(), 3), 0);
  EXPECT_EQ(std::count(probed.begin(), probed.end(), 4), 0);
  EXPECT_EQ(probed.size(), 48u);
}

TEST(DeviceProbeStep, BusyWorkersHoldTheProgressAt95Then99ThenFinish) {
  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  for (int e = 1; e <= 24; ++e)
    table.entries[e].address = QStringLiteral("127.0.0.%1").arg(e + 1);
  table.entries[30].address = QStringLiteral("127.0.0.1");  // the own address: skipped
  std::array<std::atomic<bool>, kProbeEntries> go{};
  std::atomic<int> probed{0};
  CDeviceProbe probe(table);
  probe.SetTimings(ProbeTimings{}.Scaled(0.001));
  probe.SetProbeRoutine([&](CDeviceProbe& p, int entry) {
    ++probed;
    while (!go[entry] && p.Pause(1)) {
    }
  });
  probe.Reset();
  probe.Step();  // starts 24 workers on entries 1..24
  EXPECT_EQ(probe.BusySlots(), 24);
  EXPECT_EQ(probe.FindFreeSlot(), -1);
  int p = 0;
  while (probe.Cursor() < probe::kCursorEnd)
    p = probe.Step();
  EXPECT_EQ(p, 95);
  EXPECT_EQ(probe.Step(), 95);
  for (int e = 1; e < 24; ++e)
    go[e] = true;
  ASSERT_TRUE(Eventually([&] { return probe.BusySlots() == 1; }));
  EXPECT_EQ(probe.Step(), 99);
  go[24] = true;
  ASSERT_TRUE(Eventually([&] { return probe.BusySlots() == 0; }));
  EXPECT_EQ(probe.Step(), 0);
  EXPECT_EQ(probed.load(), 24);
}

TEST(DeviceProbeStep, StopWakesAndJoinsEveryWorker) {
  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  for (int e = 1; e <= 30; ++e)
    table.entries[e].address = QStringLiteral("127.0.0.%1").arg(e + 1);
  std::atomic<int> finished{0};
  CDeviceProbe probe(table);  // real timings: only a wake ends these pauses in time
  probe.SetProbeRoutine([&](CDeviceProbe& p, int) {
    p.Pause(60000);
    ++finished;
  });
  probe.Reset();
  probe.Step();
  ASSERT_EQ(probe.BusySlots(), 24);
  const auto t0 = std::chrono::steady_clock::now();
  probe.Stop();
  // Far below the 60 s pauses, and far above what joining 24 threads takes on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(probe.BusySlots(), 0);
  EXPECT_EQ(probe.Cursor(), probe::kCursorEnd);
  // The 30 ms start spacing kept some workers from ever reaching the routine.
  EXPECT_LE(finished.load(), 24);
}

// The workers stand for the whole probe: each takes one entry after another, so a step starts
// no thread once they stand and joins none; the next probe takes the same ones.
TEST(DeviceProbeStep, WorkersAreKeptForTheWholeProbe) {
  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  for (int e = 1; e <= 100; ++e)
    table.entries[e].address = QStringLiteral("127.0.0.%1").arg(e + 1);
  std::mutex lock;
  std::vector<std::thread::id> threads;
  std::vector<int> probed;
  CDeviceProbe probe(table);
  probe.SetTimings(ProbeTimings{}.Scaled(0.001));
  probe.SetProbeRoutine([&](CDeviceProbe&, int entry) {
    std::lock_guard guard(lock);
    threads.push_back(std::this_thread::get_id());
    probed.push_back(entry);
  });
  for (int run = 0; run < 2; ++run) {
    probe.Reset();
    int steps = 0;
    while (probe.Step() != 0 && steps < 1000) {
      ++steps;
      ASSERT_TRUE(Eventually([&] { return probe.BusySlots() == 0; }));
    }
    std::lock_guard guard(lock);
    std::vector<int> order = probed;
    std::sort(order.begin(), order.end());
    EXPECT_TRUE(std::adjacent_find(order.begin(), order.end()) == order.end());  // each entry once
    for (int e = 1; e <= 100; ++e)
      EXPECT_TRUE(std::binary_search(order.begin(), order.end(), e)) << e;
    std::sort(threads.begin(), threads.end());
    threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
    EXPECT_LE(threads.size(), static_cast<size_t>(probe::kWorkers)) << "run " << run;
    threads.clear();
    probed.clear();
  }
  // Stopped with entries handed over but not begun: their workers end without probing them.
  probe.SetTimings(ProbeTimings{});  // the 30 ms start spacing holds the later hand-overs back
  probe.Reset();
  probe.Step();
  probe.Stop();
  EXPECT_EQ(probe.BusySlots(), 0);
  std::lock_guard guard(lock);
  EXPECT_LT(probed.size(), static_cast<size_t>(probe::kWorkers));
}

// Workers started ahead, a few at a time, wait idle through the probe's reset and take its
// entries: the probe's steps start no thread of their own. A stop ends them.
TEST(DeviceProbeStep, WorkersStartedAheadTakeTheProbesEntries) {
  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  for (int e = 1; e <= 60; ++e)
    table.entries[e].address = QStringLiteral("127.0.0.%1").arg(e + 1);
  std::mutex lock;
  std::vector<int> probed;
  CDeviceProbe probe(table);
  probe.SetTimings(ProbeTimings{}.Scaled(0.001));
  probe.SetProbeRoutine([&](CDeviceProbe&, int entry) {
    std::lock_guard guard(lock);
    probed.push_back(entry);
  });
  EXPECT_EQ(probe.StandWorkers(5), probe::kWorkers - 5);
  EXPECT_EQ(probe.StandingWorkers(), 5);
  while (probe.StandWorkers(5) > 0) {
  }
  EXPECT_EQ(probe.StandingWorkers(), probe::kWorkers);
  EXPECT_EQ(probe.BusySlots(), 0) << "idle until a step hands them an entry";
  probe.Reset();
  EXPECT_EQ(probe.StandingWorkers(), probe::kWorkers) << "the reset kept the idle workers";
  int steps = 0;
  while (probe.Step() != 0 && steps < 1000) {
    ++steps;
    EXPECT_EQ(probe.StandingWorkers(), probe::kWorkers);
    ASSERT_TRUE(Eventually([&] { return probe.BusySlots() == 0; }));
  }
  {
    std::lock_guard guard(lock);
    std::sort(probed.begin(), probed.end());
    EXPECT_TRUE(std::adjacent_find(probed.begin(), probed.end()) == probed.end());  // each entry once
    for (int e = 1; e <= 60; ++e)
      EXPECT_TRUE(std::binary_search(probed.begin(), probed.end(), e)) << e;
  }
  probe.Stop();
  EXPECT_EQ(probe.StandingWorkers(), 0);
}

TEST(DeviceProbeAddress, EmptyUnparsableAndOwnAddressesAreNeverConnected) {
  // A listener on the own address: any connect (0.0.0.0 reaches it on Linux) would show.
  uint32_t loopback = 0;
  ASSERT_TRUE(ParseDottedAddress(QStringLiteral("127.0.0.1"), loopback));
  qxms::net::Socket listener = qxms::net::TcpListen({loopback, 0}, 8);
  ASSERT_TRUE(listener.IsValid());
  ProbeTable table;
  table.entries[0].address = QStringLiteral("127.0.0.1");
  table.entries[1].address = QStringLiteral("0.0.0.0");
  table.entries[2].address = QStringLiteral("127.0.0.01");  // the own address, spelled otherwise
  table.entries[3].address = QStringLiteral("host");
  table.entries[5].address = QStringLiteral("127.0.0.1");
  CDeviceProbe probe(table);
  ProbeTimings t = ProbeTimings{}.Scaled(0.01);
  t.port = qxms::net::LocalEndpoint(listener).port;
  probe.SetTimings(t);
  for (int e : {1, 2, 3, 4, 5, 256, 600, -1})
    probe.ProbeAddress(e);
  for (int e : {1, 2, 3, 4, 5, 256})
    EXPECT_EQ(table.entries[e].alive, 0) << e;
  pollfd p{listener.Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "a connection reached the own address";
}
