// The timer service of the whole program: 255 slots, each an owner (or none) and a kind, each
// running one timer; a tick of slot n (timer id n + 1) calls the handler of its kind. Besides
// the slots: timer 1 (the canvas blink) and timer 2000 (the project clock). Every periodic job
// runs here, on the UI thread.
//
// An owner's slots are freed when the owner stops or is destroyed (KillTimerForObject frees
// every slot of the owner), and adding a timer for an owner and kind that already have a slot
// reuses that slot, so no tick ever reaches a deleted object. A full table is logged.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <map>

class CTimerService : public QObject {
  Q_OBJECT
public:
  static constexpr int kSlotCount = 255;   // slots 1..255
  static constexpr int kBlinkTimerId = 1;
  static constexpr int kClockTimerId = 2000;
  static constexpr int kMinimumPeriodMs = 10;  // shorter periods run at this, as window timers do

  explicit CTimerService(QObject* parent = nullptr);
  ~CTimerService() override;

  // Called with the slot's owner on each tick of a slot that has one.
  using OwnerTick = std::function<void(void* owner)>;
  // Called on each tick of an owner-less slot.
  using JobTick = std::function<void()>;
  void SetOwnerHandler(int kind, OwnerTick tick);
  void SetJobHandler(int kind, JobTick tick);
  void SetClockHandler(std::function<void()> tick) { m_ClockTick = std::move(tick); }
  void SetBlinkHandler(std::function<void()> tick) { m_BlinkTick = std::move(tick); }
  // Where a full table is reported.
  void SetLogger(std::function<void(const QString&)> log) { m_Log = std::move(log); }

  // Starts a timer of `seconds` (whole milliseconds, at least 10) for the owner (null for a
  // job) and kind: in the slot the owner and kind already hold, else in the first free one.
  void AddTimer(void* owner, double seconds, int kind);
  void AddTimerMs(void* owner, int kind, int periodMs);
  // Frees every slot of the owner.
  void KillTimerForObject(const void* owner);
  // Frees the first slot of the kind.
  void KillTimerByKind(int kind);
  // True while a slot of an owner runs a kind other than the device and network jobs (an
  // element's touch timer).
  bool HasObjectTimers() const;

  void StartClockTimer(double seconds);
  void StopClockTimer();
  bool IsClockTimerRunning() const { return m_bClockRunning; }
  void StartBlinkTimer(int periodMs);
  void KillBlinkTimer();
  bool IsBlinkTimerRunning() const { return m_nBlinkQtId != 0; }

  // One tick of a timer by its id (1, 2..256, 2000); what the timers call, and what tests call.
  void Tick(int timerId);

  // Slot n's owner, kind and period in ms (0 when free); n in 1..255.
  const void* SlotOwner(int slot) const { return m_Slots.at(slot).owner; }
  int SlotKind(int slot) const { return m_Slots.at(slot).kind; }
  int SlotPeriodMs(int slot) const { return m_Slots.at(slot).periodMs; }
  int FreeSlotCount() const;
  static int PeriodMs(double seconds);

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  struct Slot {
    void* owner = nullptr;
    int kind = 0;
    int periodMs = 0;
    int qtId = 0;
  };
  static bool IsFree(const Slot& s) { return s.owner == nullptr && s.kind == 0; }
  void Free(Slot& s);
  void Start(int slot, int periodMs);

  std::array<Slot, kSlotCount + 1> m_Slots{};  // index 0 is not a slot
  std::map<int, OwnerTick> m_OwnerTicks;
  std::map<int, JobTick> m_JobTicks;
  std::function<void()> m_ClockTick, m_BlinkTick;
  std::function<void(const QString&)> m_Log;
  std::map<int, int> m_IdOfQtTimer;  // Qt timer id -> our timer id
  int m_nClockQtId = 0;
  int m_nBlinkQtId = 0;
  bool m_bClockRunning = false;
};
