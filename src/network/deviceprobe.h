// The subnet probe: up to 24 workers reach the probe table's addresses on TCP port 23, send
// "\r" and "STA\r", keep the answer, and one worker per scan captures an NV540 encoder's full
// status. The scan timer steps it on the UI thread; Step never waits there: each worker is a
// thread kept for the whole probe and handed one entry after another, so a step neither starts
// nor joins a thread once the workers stand (they may stand before the probe: StandWorkers).
#pragma once

#include "network/probetable.h"
#include "platform/socket.h"

#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

// Worker pauses and waits in milliseconds; tests scale them down.
struct ProbeTimings {
  int reachMs = 3000;         // first-stage connect wait
  int afterReachMs = 300;     // pause after a reachable first stage
  int firstReadMs = 1000;     // pause after "\r"
  int readMs = 200;           // read spacing after "STA\r" and in the capture
  int identityReadMs = 50;    // read spacing after the identity commands
  int startSpacingMs = 30;    // spacing of worker starts (taken by the workers, not the UI)
  uint16_t port = 23;

  ProbeTimings Scaled(double factor) const;
};

namespace probe {
constexpr int kWorkers = 24;
constexpr int kCursorEnd = 512;
constexpr int kProgressSpan = 536;
constexpr int kStaReads = 20;
constexpr int kMoreReads = 100;
constexpr int kShortReply = 80;
constexpr int kIdentityReads = 20;
constexpr int kCaptureMaxPasses = 1000;
constexpr int kCaptureIdlePasses = 25;
constexpr int kCaptureMinLength = 160;
constexpr int kReadBuffer = 2048;
constexpr char kIdentityCommands[] = "(OpenIP)(ReadDN)(ReadUN)";
constexpr char kCaptureModel[] = "QX-NV540ENC";
constexpr char kCapturePrompt[] = "QX-NV540>";
}  // namespace probe

class CDeviceProbe {
public:
  // Probes one entry; runs on a worker. The default is ProbeAddress.
  using ProbeRoutine = std::function<void(CDeviceProbe& probe, int entry)>;

  explicit CDeviceProbe(ProbeTable& table);
  ~CDeviceProbe();
  CDeviceProbe(const CDeviceProbe&) = delete;
  CDeviceProbe& operator=(const CDeviceProbe&) = delete;

  void SetTimings(const ProbeTimings& timings) { m_timings = timings; }
  const ProbeTimings& Timings() const { return m_timings; }
  void SetProbeRoutine(ProbeRoutine routine) { m_routine = std::move(routine); }

  // Cursor 1, capture flags cleared; workers still busy with an entry are ended and joined
  // first, idle ones stand on for this probe.
  void Reset();
  // Starts up to `count` of the workers that have no thread yet, idle until a step hands them
  // an entry: the threads are made ahead, a few on each turn, where a step would make all 24
  // in one. Returns how many have none still.
  int StandWorkers(int count);
  int StandingWorkers() const;
  // 1..99 while entries remain or workers run, 0 when finished.
  int Step();
  // Cursor 512; wakes the workers (their pauses and connects end), ends and joins them, so no
  // worker outlives the caller's reading of the table.
  void Stop();
  int FindFreeSlot() const;
  int BusySlots() const;
  int Cursor() const { return m_cursor; }

  // One probe of entry e (any thread).
  void ProbeAddress(int entry);
  // Pauses a worker; false when the probe is being stopped.
  bool Pause(int ms);
  bool Stopping() const { return m_stopping.load(); }

private:
  struct Slot {
    std::thread thread;  // the worker, started ahead or at the slot's first entry
    std::mutex lock;     // guards the hand-over: work, delayMs, quit
    std::condition_variable wake;
    bool work = false;   // an entry waits for the worker
    bool quit = false;
    int delayMs = 0;
    int entry = -1;
    std::atomic<bool> busy{false};
  };
  // Hands the slot's entry to its worker (started when it has none yet); false when no thread
  // could be made.
  bool StartThread(int slot, int delayMs);
  void WorkerLoop(int slot);
  void JoinAll();

  ProbeTable& m_table;
  ProbeTimings m_timings;
  ProbeRoutine m_routine;
  std::array<Slot, probe::kWorkers> m_slots;
  int m_cursor = probe::kCursorEnd;
  std::atomic<bool> m_captureRunning{false};
  std::atomic<bool> m_captureDone{false};
  std::atomic<bool> m_stopping{false};
  qxms::net::Waker m_waker;
  QString m_ownAddress;
};
