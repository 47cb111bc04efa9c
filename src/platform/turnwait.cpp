#include "platform/turnwait.h"

#include "platform/turnbudget.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace qxms {

namespace {

// The waits alive on the window's thread: a handful, one per kind of work.
std::vector<TurnWait*>& Waits() {
  static std::vector<TurnWait*> waits;
  return waits;
}

}  // namespace

TurnWait::TurnWait(QObject* context, TurnWaitRule rule) : m_pContext(context), m_rule(rule) {
  Waits().push_back(this);
}

TurnWait::~TurnWait() {
  auto& waits = Waits();
  waits.erase(std::remove(waits.begin(), waits.end(), this), waits.end());
}

void TurnWait::Ask(Step step, const void* object, Step again) {
  m_bHeld = false;
  m_step = std::move(step);
  m_again = std::move(again);
  m_pObject = object;
  m_nPasses = 0;
  m_nBusy = 0;
  Post();
}

void TurnWait::AskMore(Step step, bool sameWait) {
  if (m_bRunObjectGone)
    return;  // the object of the step running went meanwhile
  m_bHeld = false;
  m_step = std::move(step);
  m_pObject = m_pRunObject;
  m_again = std::exchange(m_runAgain, nullptr);
  m_nPasses = m_rule.firstPasses;  // the first passes went by already
  if (!sameWait)
    m_nBusy = 0;
  Post();
}

void TurnWait::Hold() {
  if (!m_step)
    return;
  m_bHeld = true;
  ++m_nAsk;  // the pass posted for it finds it asked again
}

void TurnWait::Release() {
  if (!m_bHeld || !m_step)
    return;
  m_bHeld = false;
  Post();
}

void TurnWait::SetRoom(int roomMs, int keepMs) {
  m_rule.roomMs = roomMs;
  m_rule.keepMs = keepMs;
}

void TurnWait::Drop() {
  ++m_nAsk;
  m_bHeld = false;
  m_step = nullptr;
  m_again = m_runAgain = nullptr;
  m_pObject = m_pRunObject = nullptr;
}

void TurnWait::ObjectGone(const void* object) {
  if (!object)
    return;
  // A copy: what runs in place of a dropped wait may ask, or make and end waits.
  const std::vector<TurnWait*> waits = Waits();
  for (TurnWait* wait : waits) {
    if (std::find(Waits().begin(), Waits().end(), wait) == Waits().end())
      continue;
    Step again;
    if (wait->Pending() && wait->m_pObject == object) {
      again = std::move(wait->m_again);
      wait->Drop();
    } else if (wait->m_pRunObject == object) {
      // Its step runs now: it asks for no next step of work whose object went.
      again = std::exchange(wait->m_runAgain, nullptr);
      wait->m_pRunObject = nullptr;
      wait->m_bRunObjectGone = true;
    } else {
      continue;
    }
    if (again)
      again();
  }
}

void TurnWait::Post() {
  const unsigned ask = ++m_nAsk;
  if (!m_pContext)
    return;
  QTimer::singleShot(0, m_pContext.data(), [this, ask, alive = std::weak_ptr<bool>(m_alive)] {
    if (!alive.expired())
      Pass(ask);
  });
}

void TurnWait::Pass(unsigned ask) {
  if (ask != m_nAsk || !m_step || m_bHeld)
    return;  // dropped, or asked again since
  if (m_nPasses < m_rule.firstPasses) {
    ++m_nPasses;
    Post();
    return;
  }
  const bool room = m_rule.roomMs > 0 ? TurnHasRoomFor(m_rule.roomMs) : !TurnShareSpent();
  if (!room && m_nBusy < m_rule.busyTurns) {
    ++m_nBusy;
    if (m_rule.keepMs > 0)
      KeepTurnRoom(m_rule.keepMs);
    Post();
    return;
  }
  if (!room && m_rule.giveUp) {
    Drop();
    return;
  }
  Step step = std::exchange(m_step, nullptr);
  // Kept for a next step the running one may ask for.
  m_runAgain = std::exchange(m_again, nullptr);
  m_pRunObject = std::exchange(m_pObject, nullptr);
  m_bRunObjectGone = false;
  m_bOverdue = !room;
  NoteTurnWork();
  const std::weak_ptr<bool> alive = m_alive;
  step();  // it may end its own wait's owner
  if (alive.expired())
    return;
  m_bOverdue = false;
  m_bRunObjectGone = false;
  if (!Pending()) {
    m_runAgain = nullptr;
    m_pRunObject = nullptr;
  }
}

}  // namespace qxms
