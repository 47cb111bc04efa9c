#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace qxms {

namespace {

const ITurnClock* g_pTurnClock = nullptr;

qint64 WallNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

qint64 NowOn(const ITurnClock* clock) {
  return clock ? clock->NowNs() : WallNowNs();
}

qint64 TurnNowNs() {
  return NowOn(g_pTurnClock);
}

// The window's thread's turns as its timers see them: posted work that follows other posted
// work (a paint, a piece of split work posting the next) keeps every timer, and what a timer
// drives, waiting as one turn. A zero timer marks each pass of the loop over its timers while
// work notes itself: the next turn starts at the first work after it (what the loop did not
// spend on the window's work before that, a wait or a test's sleep, is no turn's). Work noted
// after the loop was idle starts a turn.
class TurnClock {
public:
  qint64 SinceTurnStart() {
    const qint64 now = Note();
    return now - m_nTurnStart;
  }
  qint64 Note() {
    if (!m_pMarker) {
      m_pMarker = new QTimer(QCoreApplication::instance());
      m_pMarker->setTimerType(Qt::PreciseTimer);
      m_pMarker->setInterval(0);
      QObject::connect(m_pMarker, &QTimer::timeout, m_pMarker, [this] {
        m_bTurnStartsAtWork = true;
        if (m_nKeepTurns > 0 && --m_nKeepTurns == 0)
          m_nKeptNs = 0;
        if (!m_bNoted) {
          m_pMarker->stop();  // nothing noted in the last turn: the loop may rest
          m_nKeptNs = 0;
          m_nKeepTurns = 0;
        }
        m_bNoted = false;
      });
    }
    m_bNoted = true;
    const qint64 now = TurnNowNs();
    if (!m_pMarker->isActive()) {
      m_pMarker->start();
      m_bTurnStartsAtWork = true;
    }
    if (m_bTurnStartsAtWork) {
      m_bTurnStartsAtWork = false;
      m_nTurnStart = now;
    }
    return now;
  }

  // What split work may take of the turn under way: the share, less what waiting work keeps.
  qint64 ShareNs() const { return qint64{kTurnShareMs} * 1'000'000 - m_nKeptNs; }
  // The clock changed: the turn under way starts again on it, with its whole share.
  void Restart() {
    m_bTurnStartsAtWork = false;
    m_nTurnStart = TurnNowNs();
    m_nKeptNs = 0;
    m_nKeepTurns = 0;
  }
  void Keep(int ms) {
    if (ms > 0)
      Note();
    m_nKeptNs = std::clamp<qint64>(qint64{ms} * 1'000'000, 0, qint64{kTurnShareMs} * 1'000'000);
    m_nKeepTurns = m_nKeptNs > 0 ? 2 : 0;  // this turn and the next
  }

private:
  QPointer<QTimer> m_pMarker;
  qint64 m_nKeptNs = 0;
  int m_nKeepTurns = 0;  // turn starts until the kept room is given back
  qint64 m_nTurnStart = 0;
  bool m_bTurnStartsAtWork = false;  // a pass over the timers ended the last turn
  bool m_bNoted = false;
};

TurnClock& TheWindowTurns() {
  static TurnClock clock;
  return clock;
}

TurnClock* WindowTurns() {
  TurnClock& clock = TheWindowTurns();
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() ? &clock : nullptr;
}

}  // namespace

void SetTurnClock(const ITurnClock* clock) {
  g_pTurnClock = clock;
  TheWindowTurns().Restart();
}

TurnStop TurnStop::WallAfter(std::chrono::nanoseconds ns) {
  return TurnStop(nullptr, WallNowNs() + ns.count());
}

TurnStop TurnStop::Never() {
  return TurnStop(nullptr, std::numeric_limits<qint64>::max());
}

qint64 TurnStop::NowNs() const {
  return NowOn(m_pClock);
}

bool TurnStop::hasExpired() const {
  return m_nAtNs != std::numeric_limits<qint64>::max() && NowNs() >= m_nAtNs;
}

qint64 TurnStop::remainingTimeNSecs() const {
  if (m_nAtNs == std::numeric_limits<qint64>::max())
    return -1;
  return std::max<qint64>(0, m_nAtNs - NowNs());
}

void NoteTurnWork() {
  if (TurnClock* turns = WindowTurns())
    turns->Note();
}

bool TurnShareSpent() {
  TurnClock* turns = WindowTurns();
  return turns && turns->SinceTurnStart() >= turns->ShareNs();
}

bool TurnHasRoomFor(int ms) {
  TurnClock* turns = WindowTurns();
  return !turns || turns->SinceTurnStart() + qint64{ms} * 1'000'000 <= qint64{kTurnAimMs} * 1'000'000;
}

void KeepTurnRoom(int ms) {
  if (TurnClock* turns = WindowTurns())
    turns->Keep(ms);
}

TurnStop TurnDeadline(int ms) {
  const qint64 wanted = qint64{ms} * 1'000'000;
  TurnClock* turns = WindowTurns();
  if (!turns)
    return TurnStop::WallAfter(std::chrono::nanoseconds(wanted));
  const qint64 left = turns->ShareNs() - turns->SinceTurnStart();
  return TurnStop(g_pTurnClock, TurnNowNs() + std::max<qint64>(0, std::min(wanted, left)));
}

TurnStop TurnDeadlineKept(int ms) {
  const qint64 wanted = qint64{ms} * 1'000'000;
  TurnClock* turns = WindowTurns();
  if (!turns)
    return TurnStop::WallAfter(std::chrono::nanoseconds(wanted));
  const qint64 left = std::min(wanted, qint64{kTurnAimMs} * 1'000'000 - turns->SinceTurnStart());
  return TurnStop(g_pTurnClock, TurnNowNs() + std::max<qint64>(0, left));
}

TurnStop TurnDeadlineWithin(int ms) {
  const qint64 wanted = qint64{ms} * 1'000'000;
  TurnClock* turns = WindowTurns();
  if (!turns)
    return TurnStop::WallAfter(std::chrono::nanoseconds(wanted));
  const qint64 left = std::min(turns->ShareNs(), wanted) - turns->SinceTurnStart();
  return TurnStop(g_pTurnClock, TurnNowNs() + std::max<qint64>(0, left));
}

}  // namespace qxms
