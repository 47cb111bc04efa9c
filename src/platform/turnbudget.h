// One share of each turn of the window's loop for the work that is split over turns.
#pragma once

#include <QtGlobal>

#include <chrono>

namespace qxms {

// What the pieces of split work in one turn of the loop take together (a panel's fitting, a
// page's bodies, a released project taken apart): a key pressed meanwhile waits for the turn,
// so the pieces that fall in the same turn share one budget, and the paint and reply drains
// that cannot be split still fit in a frame beside it.
constexpr int kTurnShareMs = 8;

// What one turn of the loop holds at most, all its work together: a frame (16 ms) less room for
// a host that holds the core now and then.
constexpr int kTurnAimMs = 12;

// What a turn's share is counted on: the wall clock, as input waits for it (where the host or
// another thread holds the core, the turn's split work stops sooner and the turn ends in time).
// A test gives a clock it steps, so that a turn holds what the test says however busy the
// machine is, on the rules the program runs by.
class ITurnClock {
public:
  virtual ~ITurnClock() = default;
  // Nanoseconds, never going back.
  virtual qint64 NowNs() const = 0;
};
// Null: the wall clock. The turn under way starts again on the new clock.
void SetTurnClock(const ITurnClock* clock);

// Where a piece of work stops, on the turn's clock (or on the wall clock, for work that no turn
// of the window's loop ends).
class TurnStop {
public:
  // `ns` from now on the wall clock.
  static TurnStop WallAfter(std::chrono::nanoseconds ns);
  static TurnStop Never();
  bool hasExpired() const;
  // What is left, 0 once expired; -1 for one that never comes.
  qint64 remainingTimeNSecs() const;

private:
  friend TurnStop TurnDeadline(int ms);
  friend TurnStop TurnDeadlineWithin(int ms);
  friend TurnStop TurnDeadlineKept(int ms);
  TurnStop(const ITurnClock* clock, qint64 atNs) : m_pClock(clock), m_nAtNs(atNs) {}
  qint64 NowNs() const;
  const ITurnClock* m_pClock = nullptr;  // null: the wall clock
  qint64 m_nAtNs = 0;
};

// When a piece of split work that starts now stops: after `ms` at most, and no later than the
// share of the turn under way leaves it (already expired when the turn's share is spent: the
// piece then waits for the next turn). A turn ends where the window's thread's loop runs its
// timers, and the next starts at the first work after that. Off the window's thread, after
// `ms` on the wall clock.
TurnStop TurnDeadline(int ms);

// As TurnDeadline, for split work whose changes the turn then paints: it also stops no later than
// `ms` after the turn's start, counting all the turn held before it (other pieces, a command),
// so that the paint after it still fits in the turn.
TurnStop TurnDeadlineWithin(int ms);

// For the work a turn's room was kept for (KeepTurnRoom), split into pieces all the same (a page
// drawn a piece at a time): after `ms` at most, and no later than kTurnAimMs after the turn's
// start. Off the window's thread, after `ms` on the wall clock.
TurnStop TurnDeadlineKept(int ms);

// Work that cannot be split (a command, a panel shown, a paint) says where it starts: split
// work that follows it in the same turn counts it in the turn's share.
void NoteTurnWork();

// The turn's share is spent: a step of a chain of posted steps that can wait lets the turn
// end first.
bool TurnShareSpent();

// Work of about `ms` that cannot be split (a whole page's paint) still fits in the turn under
// way beside what the turn holds already, within kTurnAimMs. Off the window's thread, always.
bool TurnHasRoomFor(int ms);

// Work that waits for a turn with room asks the split work of this turn and the next to leave
// it `ms` of their share (0: no more), so that the turn it waits for comes: it asks again in
// each turn it still waits.
void KeepTurnRoom(int ms);

}  // namespace qxms
