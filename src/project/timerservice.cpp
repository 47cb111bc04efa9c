/*
 * Runs periodic work on Qt timers: a table of slots, with one blink timer and one clock timer
 * beside it. Starting a timer stores its Qt id in m_IdOfQtTimer with the service's own id;
 * timerEvent looks that id up and passes it to Tick, which picks the blink, the clock or the
 * handler of the slot's kind. The map, the table and the Qt timers have to change together, so
 * slots are started through Start and released through Free. Handlers are looked up on each tick,
 * so one may be set after its timer has started, and a tick without one does nothing.
 */
#include "project/timerservice.h"

#include "platform/turnbudget.h"

#include <QTimerEvent>
#include <algorithm>
#include <cmath>

namespace {

// Kinds that are not element timers: the device link tick and the main window's jobs.
constexpr int kNotObjectTimerKinds[] = {1, 2, 3, 4, 5, 18, 28};

}  // namespace

CTimerService::CTimerService(QObject* parent) : QObject(parent) {}

CTimerService::~CTimerService() {
  KillBlinkTimer();
  StopClockTimer();
  for (Slot& s : m_Slots)
    if (s.qtId)
      killTimer(s.qtId);
}

void CTimerService::SetOwnerHandler(int kind, OwnerTick tick) { m_OwnerTicks[kind] = std::move(tick); }
void CTimerService::SetJobHandler(int kind, JobTick tick) { m_JobTicks[kind] = std::move(tick); }

// Cuts to whole milliseconds, then clamps: 0.0129 s gives 12 ms, and 0.004 s is raised to 10.
int CTimerService::PeriodMs(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!(ms >= kMinimumPeriodMs))  // also NaN and negative periods
    return kMinimumPeriodMs;
  // Clamped before the cast, because converting a double beyond int's range is undefined.
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

void CTimerService::AddTimer(void* owner, double seconds, int kind) {
  AddTimerMs(owner, kind, PeriodMs(seconds));
}

void CTimerService::AddTimerMs(void* owner, int kind, int periodMs) {
  if (owner == nullptr && kind == 0)
    return;  // such a slot would read as free and tick nobody
  periodMs = std::max(periodMs, static_cast<int>(kMinimumPeriodMs));
  // The search goes on past the first free slot, because the owner and kind may already hold a
  // later one; stopping early would leave them with two timers.
  int free = 0;
  for (int n = 1; n <= kSlotCount; ++n) {
    Slot& s = m_Slots[n];
    if (s.owner == owner && s.kind == kind) {
      Start(n, periodMs);
      return;
    }
    if (!free && IsFree(s))
      free = n;
  }
  if (!free) {
    if (m_Log)
      m_Log(QStringLiteral("Timer table full: kind %1 not started\r\n").arg(kind));
    return;
  }
  m_Slots[free].owner = owner;
  m_Slots[free].kind = kind;
  Start(free, periodMs);
}

void CTimerService::Start(int slot, int periodMs) {
  Slot& s = m_Slots[slot];
  // The old Qt id leaves the map before a new timer starts, since Qt can give a killed timer's id
  // out again.
  if (s.qtId) {
    killTimer(s.qtId);
    m_IdOfQtTimer.erase(s.qtId);
  }
  s.periodMs = periodMs;
  s.qtId = startTimer(periodMs);
  if (s.qtId)
    m_IdOfQtTimer[s.qtId] = slot + 1;
}

void CTimerService::Free(Slot& s) {
  if (s.qtId) {
    killTimer(s.qtId);
    m_IdOfQtTimer.erase(s.qtId);
  }
  s = Slot{};
}

void CTimerService::KillTimerForObject(const void* owner) {
  // Jobs have a null owner, so a null let through here would match their slots and stop them.
  if (!owner)
    return;
  for (int n = 1; n <= kSlotCount; ++n)
    if (m_Slots[n].owner == owner)
      Free(m_Slots[n]);
}

void CTimerService::KillTimerByKind(int kind) {
  for (int n = 1; n <= kSlotCount; ++n) {
    // Free slots hold kind 0 as well, so without the IsFree test a search for kind 0 would end at
    // one of them.
    if (m_Slots[n].kind == kind && !IsFree(m_Slots[n])) {
      Free(m_Slots[n]);
      return;
    }
  }
}

bool CTimerService::HasObjectTimers() const {
  for (int n = 1; n <= kSlotCount; ++n) {
    const Slot& s = m_Slots[n];
    if (!s.owner)
      continue;
    if (std::find(std::begin(kNotObjectTimerKinds), std::end(kNotObjectTimerKinds), s.kind) ==
        std::end(kNotObjectTimerKinds))
      return true;
  }
  return false;
}

int CTimerService::FreeSlotCount() const {
  int count = 0;
  for (int n = 1; n <= kSlotCount; ++n)
    count += IsFree(m_Slots[n]) ? 1 : 0;
  return count;
}

void CTimerService::StartClockTimer(double seconds) {
  StopClockTimer();
  m_nClockQtId = startTimer(PeriodMs(seconds));
  if (m_nClockQtId)
    m_IdOfQtTimer[m_nClockQtId] = kClockTimerId;
  m_bClockRunning = true;
}

void CTimerService::StopClockTimer() {
  if (!m_bClockRunning)
    return;
  if (m_nClockQtId) {
    killTimer(m_nClockQtId);
    m_IdOfQtTimer.erase(m_nClockQtId);
  }
  m_nClockQtId = 0;
  m_bClockRunning = false;
}

void CTimerService::StartBlinkTimer(int periodMs) {
  KillBlinkTimer();
  m_nBlinkQtId = startTimer(std::max(periodMs, static_cast<int>(kMinimumPeriodMs)));
  if (m_nBlinkQtId)
    m_IdOfQtTimer[m_nBlinkQtId] = kBlinkTimerId;
}

void CTimerService::KillBlinkTimer() {
  if (!m_nBlinkQtId)
    return;
  killTimer(m_nBlinkQtId);
  m_IdOfQtTimer.erase(m_nBlinkQtId);
  m_nBlinkQtId = 0;
}

void CTimerService::timerEvent(QTimerEvent* e) {
  const auto it = m_IdOfQtTimer.find(e->timerId());
  if (it != m_IdOfQtTimer.end())
    Tick(it->second);
}

void CTimerService::Tick(int timerId) {
  // A tick's work is not split: split work after it in the turn leaves it room.
  qxms::NoteTurnWork();
  if (timerId == kBlinkTimerId) {
    if (m_BlinkTick)
      m_BlinkTick();
    return;
  }
  if (timerId == kClockTimerId) {
    if (m_ClockTick)
      m_ClockTick();
    return;
  }
  // Id 2 is slot 1 and id 256 is slot 255; the check keeps other ids from indexing the table.
  const int slot = timerId - 1;
  if (slot < 1 || slot > kSlotCount)
    return;
  // Copies: the handler may free or reuse its own slot.
  void* owner = m_Slots[slot].owner;
  const int kind = m_Slots[slot].kind;
  if (owner) {
    const auto handler = m_OwnerTicks.find(kind);
    if (handler != m_OwnerTicks.end() && handler->second)
      handler->second(owner);
  } else if (kind != 0) {
    const auto handler = m_JobTicks.find(kind);
    if (handler != m_JobTicks.end() && handler->second)
      handler->second();
  }
}
