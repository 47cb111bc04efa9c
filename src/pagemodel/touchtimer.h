// What a page element and the canvas's timer service need of each other: an element starts
// and stops its touch timer (press delay, list scrolling) through the canvas, and the canvas
// calls the element's tick. The canvas view implements IElementTimers; elements implement
// ITouchTimerElement. A list whose rows come later asks the canvas for them the same way.
#pragma once

class ITouchTimerElement {
public:
  virtual ~ITouchTimerElement() = default;
  // One tick: finishes a press after its delay, keeps a scrolling list stepping; frees its own
  // slot when done.
  virtual void OnTouchTimer() = 0;
};

class IElementTimers {
public:
  virtual ~IElementTimers() = default;
  static constexpr int kTouchTimerKind = 15;
  // Starts (or restarts with the new period) the element's touch timer.
  virtual void AddTouchTimer(ITouchTimerElement* element, double seconds) = 0;
  // Stops every timer of the element; call it before the element goes away.
  virtual void KillTouchTimer(ITouchTimerElement* element) = 0;
  // A list whose rows are appended later wants more than it has (its view or its current row
  // reached past them): the canvas has them filled on later turns.
  virtual void OnRowsWanted() {}
};
