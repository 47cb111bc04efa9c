// The window beside video-over-IP units that are off (every connect to them is dropped), ours
// (connects on the command sockets' worker) against the same engine with the connects on the
// UI thread, as they were, the two taking turns:
// - three units that are off, a request queued for each, 5 s a run: the longest gap of a
//   100 ms UI timer and the longest scheduler tick on the UI thread;
// - 20 units that are off and 3 that are on, a request queued for each: how long until the
//   ring is empty, until the requests to the units that are on have their lines, and until
//   every request has, and the most entries that left the ring at one tick;
// - the same 20 and 3 where each unit that is off holds two records (a host that answered a
//   scan under two names), and where the first unit that is on has just been moved to its
//   address through the receiver panel's address change: ours only.
#include "network/silentunits.h"
#include "benchstats.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Need(const SilentSite& site) {
  if (!site.Ready()) {
    std::fprintf(stderr, "the units could not be made (run in a network namespace)\n");
    std::exit(1);
  }
}

void Print(const char* what, const std::vector<double>& v, const char* unit) {
  const Summary s = Summarise(v);
  std::printf("%-48s min %8.1f  median %8.1f  max %8.1f %s\n", what, s.min, s.median, s.max, unit);
}

void PrintRatio(const char* what, const std::vector<double>& ours, const std::vector<double>& ref) {
  std::vector<double> ratio;
  for (size_t i = 0; i < ours.size(); ++i)
    ratio.push_back(ref[i] / ours[i]);
  const Summary r = Summarise(ratio);
  std::printf("%s (reference / ours, above 1 = ours better): min %.1f  median %.1f  max %.1f\n", what, r.min,
              r.median, r.max);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // "variants": only the two variants of the 20 and 3.
  const bool variantsOnly = argc > 2 && std::string(argv[2]) == "variants";
  std::vector<double> oursGap, oursTick, refGap, refTick;
  for (int round = 0; round < runs && !variantsOnly; ++round) {
    auto run = [](bool blocking, std::vector<double>& gaps, std::vector<double>& ticks) {
      SilentSite site(blocking);
      Need(site);
      const WindowTiming t = RunWindow(site.engine, site.host.log, std::chrono::milliseconds(5000));
      gaps.push_back(t.longestGapMs);
      ticks.push_back(t.longestTickMs);
    };
    TakeTurns(round, [&] { run(false, oursGap, oursTick); }, [&] { run(true, refGap, refTick); });
  }
  if (!variantsOnly) {
    Print("ours: longest gap of the 100 ms timer", oursGap, "ms");
    Print("ours: longest scheduler tick", oursTick, "ms");
    Print("connects on the UI thread: longest gap", refGap, "ms");
    Print("connects on the UI thread: longest tick", refTick, "ms");
    PrintRatio("ratio of longest gaps", oursGap, refGap);
  }

  struct Side {
    std::vector<double> empty, live, done, perTick, tick;
    void Take(const QueueTiming& t) {
      empty.push_back(t.emptyMs / 1000);
      live.push_back(t.liveDoneMs / 1000);
      done.push_back(t.doneMs / 1000);
      perTick.push_back(t.mostPerTick);
      tick.push_back(t.longestTickMs);
    }
    void PrintOurs() const {
      Print("ours: ring empty", empty, "s");
      Print("ours: the 3 units that are on have their lines", live, "s");
      Print("ours: every request has its line", done, "s");
      Print("ours: most entries leaving at one tick", perTick, "");
      Print("ours: longest scheduler tick", tick, "ms");
    }
  } ours, ref;
  if (!variantsOnly) {
    for (int round = 0; round < runs; ++round) {
      auto run = [](bool blocking, Side& side) {
        SilentSite site(blocking, 20, 3);
        Need(site);
        side.Take(RunQueue(site, std::chrono::seconds(90)));
      };
      TakeTurns(round, [&] { run(false, ours); }, [&] { run(true, ref); });
    }
    std::printf("20 units off, 3 on, one request each:\n");
    ours.PrintOurs();
    Print("connects on the UI thread: ring empty", ref.empty, "s");
    Print("connects on the UI thread: the 3 that are on", ref.live, "s");
    Print("connects on the UI thread: every line", ref.done, "s");
    PrintRatio("ratio of the times until the ring is empty", ours.empty, ref.empty);
  }

  // The same queue where every unit that is off holds two records, and where the first unit
  // that is on was just moved to its address (its change's requests run to their end first).
  Side twice, moved;
  for (int round = 0; round < runs; ++round) {
    {
      SilentSite site(false, 20, 3, 2);
      Need(site);
      twice.Take(RunQueue(site, std::chrono::seconds(90)));
    }
    {
      SilentSite site(false, 20, 3, 1, false);
      Need(site);
      site.MoveUnit(static_cast<int>(site.unitAddresses.indexOf(site.liveAddresses.first())));
      site.QueueEach();
      moved.Take(RunQueue(site, std::chrono::seconds(90)));
    }
  }
  std::printf("20 units off, 3 on, one request each; each unit that is off holds two records:\n");
  twice.PrintOurs();
  std::printf("20 units off, 3 on, one request each; the first unit that is on was just moved to its address:\n");
  moved.PrintOurs();
  return 0;
}
