// The request ring's cost per scheduler tick with the ring full (511 entries): the command engine
// ticks, one request leaves, and one is queued again so that the ring stays full. Each case also
// runs at a ring of one entry, whose tick sends the same request for the same cost of composing
// and logging it: the difference is what the full ring costs the pick. CPU time of the thread,
// min / median / max over the runs.
//
//   scheduler_bench [runs] [ticks] [case]
//
// Cases: "units64" (the user's requests to 64 units in turn), "units511" (each entry to a unit of
// its own), "repeats" (every request queued twice, to 64 units: the second of each pair is a held
// repeat), "own" (a scan found 400 units at addresses of their own: their identity reads fill the
// own reads' share, waiting reads behind them, and the user's requests to 64 units take the rest).
#include "network/ipcommandengine.h"

#include "benchstats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

class QuietHost : public IIPCommandHost {
public:
  QString FormatTimeStamp() override { return QStringLiteral("12:00:00    "); }
  void AddStatusLine(const QString& text) override { chars += static_cast<size_t>(text.size()); }
  void AddLastingStatusLine(const QString& text) override { chars += static_cast<size_t>(text.size()); }
  void WriteSourceLine(LineSource, uint32_t, const std::function<QString()>&, const char*,
                       const std::function<QString()>& line) override {
    AddStatusLine(line());
  }
  void AddTimer(int, double) override {}
  void KillTimerByKind(int) override {}
  void RunWaitDialog(int) override {}
  void SetWaitDialogSeconds(int) override {}
  void EndWaitDialog() override {}
  void ShowTransmitterProperties(int) override {}
  void ShowReceiverProperties(int) override {}
  void RefreshAllDevicesAfterFailure(int, int) override {}
  void RefreshAllSwitchers() override {}
  void RefreshDevicesTree() override {}
  int EncoderCount() override { return 0; }
  CSDevice* EncoderAt(int) override { return nullptr; }
  int DecoderCount() override { return 0; }
  CSDevice* DecoderAt(int) override { return nullptr; }
  size_t chars = 0;
};

// Every send reaches its unit at once.
class QuietSockets : public IIPCommandSockets {
public:
  bool SendTcp(const QString&, int, const uint8_t*, size_t) override {
    ++sends;
    return true;
  }
  bool IsRunning() const override { return true; }
  bool IsAnyLoopRunning() const override { return true; }
  void Start() override {}
  void Close() override {}
  CSlotRing& Ring() override { return ring; }
  CSlotRing& InsideRing() override { return inside; }
  void PostReplyData() override {}
  size_t sends = 0;
  CSlotRing ring, inside;
};

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

QString UnitAddress(int i) { return QString::asprintf("10.0.%d.%d", 1 + i / 250, 1 + i % 250); }

// A scan reply of a receiver named `name` from `at`.
std::vector<uint8_t> ScanReplyPacket(uint32_t at, const std::string& name) {
  std::vector<uint8_t> payload(32, 0);
  std::memcpy(payload.data(), name.data(), std::min<size_t>(name.size(), 31));
  payload.insert(payload.end(), {static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16),
                                 static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), 0x23, 0x29, 0, 5, 0});
  std::vector<uint8_t> p = {'I', 'P', 'T', 'V', '_', 'C', 'M', 'D', static_cast<uint8_t>(at >> 24),
                            static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at),
                            0x23, 0x29, 0x74, 0, 0xFF};
  const int L = static_cast<int>(payload.size()) + 1;
  p.push_back(static_cast<uint8_t>(L >> 8));
  p.push_back(static_cast<uint8_t>(L));
  p.push_back(static_cast<uint8_t>(p[15] + p[16] + p[17] + p[18]));
  uint8_t sum = 0;
  for (uint8_t b : payload) {
    p.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  p.push_back(sum);
  return p;
}

// Ticks `ticks` times with the ring kept at `keep` entries; seconds of CPU per tick.
double Run(const std::string& kind, int keep, int ticks) {
  QuietHost host;
  QuietSockets sockets;
  CIPCommandEngine engine(&host, &sockets);
  engine.PrepareRequestHeader((10u << 24) | 1);
  const int units = kind == "units511" ? 511 : 64;
  int asked = 0;
  auto topUp = [&] {
    while (engine.QueuedCount() < keep) {
      const int n = asked++;
      if (kind == "repeats") {
        // The same request twice in a row: the second is a repeat.
        const QString to = UnitAddress((n / 2) % units);
        if (!engine.QueueIPCommand(to, 31, QString::number(n / 2), {}, {}))
          return;
      } else if (!engine.QueueIPCommand(UnitAddress(n % units + (kind == "own" ? 500 : 0)), 31, QString::number(n), {},
                                        {})) {
        return;
      }
    }
  };
  if (kind == "own" && keep > 1) {
    engine.ScanRunning = true;
    for (int i = 0; i < 400; ++i) {
      const uint32_t at = (10u << 24) | (static_cast<uint32_t>(1 + i / 250) << 8) | static_cast<uint32_t>(1 + i % 250);
      const auto p = ScanReplyPacket(at, "Unit " + std::to_string(i));
      sockets.ring.Store(p.data(), p.size(), at, 9001);
      engine.OnIPCommandData();
    }
    engine.ScanRunning = false;
  }
  topUp();
  const double start = ThreadSeconds();
  for (int t = 0; t < ticks; ++t) {
    engine.OnCommandTimer();
    topUp();
  }
  const double spent = ThreadSeconds() - start;
  return spent / ticks;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int ticks = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string only = argc > 3 ? argv[3] : "";
  const int full = CIPCommandEngine::kRingEntries - 1;
  std::printf("scheduler tick, CPU of the thread, %d ticks a run, %d runs (min / median / max, microseconds)\n",
              ticks, runs);
  for (const char* kind : {"units64", "units511", "repeats", "own"}) {
    if (!only.empty() && only != kind)
      continue;
    std::vector<double> atFull, atOne;
    for (int r = 0; r < runs; ++r)
      TakeTurns(r, [&] { atFull.push_back(Run(kind, full, ticks) * 1e6); },
                [&] { atOne.push_back(Run(kind, 1, ticks) * 1e6); });
    const Summary f = Summarise(atFull), o = Summarise(atOne);
    std::printf("%-9s full ring %8.2f / %8.2f / %8.2f   one entry %6.2f / %6.2f / %6.2f   the full ring's part %8.2f\n",
                kind, f.min, f.median, f.max, o.min, o.median, o.max, f.median - o.median);
  }
  return 0;
}
