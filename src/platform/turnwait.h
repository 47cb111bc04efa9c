// Work that cannot be split (a tree built, a panel shown, a whole page drawn, a pane's list made)
// and waits for a turn of the window's loop with room for it. Each user names its work here: the
// rule of its wait, and the object it works on, so that a wait whose object goes is dropped, or
// asked again by its user, in one place (ObjectGone) before its step could reach the object.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class QObject;

namespace qxms {

// How a piece of work waits.
struct TurnWaitRule {
  // Room it needs in the turn with the paint after it (TurnHasRoomFor); 0: a turn whose share of
  // split work is not spent yet.
  int roomMs = 0;
  // What the split work of the turns it waits in leaves it (KeepTurnRoom); 0: nothing.
  int keepMs = 0;
  // Busy turns it waits at most.
  int busyTurns = 3;
  // After them: runs whatever the turn holds (false), or is given up (true: work that only saves
  // a later turn some work).
  bool giveUp = false;
  // Passes it lets go by first whatever they hold: the pass that asked, with its paint.
  int firstPasses = 0;
};

class TurnWait {
public:
  using Step = std::function<void()>;

  // The steps run on posted calls to `context` (a pass of its thread's loop each): they end with it.
  TurnWait(QObject* context, TurnWaitRule rule);
  ~TurnWait();
  TurnWait(const TurnWait&) = delete;
  TurnWait& operator=(const TurnWait&) = delete;

  // `step` runs on a later pass in a turn with room; an ask still waiting is replaced. `object`:
  // what the step works on (compared, never read; null: only what `context` owns). When it goes
  // first (ObjectGone), the wait is dropped, and `again`, when given, runs at once in its place:
  // its user asks anew for what now stands there, or lets it go.
  void Ask(Step step, const void* object = nullptr, Step again = {});
  // The step that runs asks for the next step of the same work (its piece done), on a later turn
  // with room: its object and what runs when it goes stay. The next step waits its own busy
  // turns, or with `sameWait` what is left of the ones before (the work as a whole is bounded).
  void AskMore(Step step, bool sameWait = false);
  // The step asked waits for no turn until Release (work beside the window that it takes in);
  // meanwhile its object going drops it as any wait.
  void Hold();
  // The held step waits for its turn with room from now on.
  void Release();
  // The room of the asks from now on (a list whose cost is measured as it is made).
  void SetRoom(int roomMs, int keepMs);
  void Drop();
  bool Pending() const { return static_cast<bool>(m_step); }
  // The step running now found no room within its busy turns and runs all the same.
  bool Overdue() const { return m_bOverdue; }

  // `object` is going: every wait that names it is dropped, or asked again by its user.
  static void ObjectGone(const void* object);

private:
  void Post();
  void Pass(unsigned ask);

  QPointer<QObject> m_pContext;
  TurnWaitRule m_rule;
  Step m_step;
  Step m_again;
  const void* m_pObject = nullptr;
  Step m_runAgain;  // of the step that runs
  const void* m_pRunObject = nullptr;
  bool m_bRunObjectGone = false;
  unsigned m_nAsk = 0;
  int m_nPasses = 0;  // passes let go by of the first ones
  int m_nBusy = 0;    // busy turns waited
  bool m_bOverdue = false;
  bool m_bHeld = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qxms
