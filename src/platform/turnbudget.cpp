#include "platform/turnbudget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace qxms {

namespace {

TurnClockKind g_turnClock = TurnClockKind::Wall;

qint64 TurnNowNs() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec t{};
  if (g_turnClock == TurnClockKind::ThreadTime && clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
    return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
#endif
  static QElapsedTimer wall;
  if (!wall.isValid())
    wall.start();
  return wall.nsecsElapsed();
}

// The window's thread's turns as its timers see them: posted work that follows other posted
// work (a paint, a piece of split work posting the next) keeps every timer, and what a timer
// drives, waiting as one turn. A zero timer marks each pass of the loop over its timers while
// work notes itself: a turn starts there. Work noted after the loop was idle starts a turn.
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
        m_nTurnStart = TurnNowNs();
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
      m_nTurnStart = now;
    }
    return now;
  }

  // What split work may take of the turn under way: the share, less what waiting work keeps.
  qint64 ShareNs() const { return qint64{kTurnShareMs} * 1'000'000 - m_nKeptNs; }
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
  bool m_bNoted = false;
};

TurnClock* WindowTurns() {
  static TurnClock clock;
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() ? &clock : nullptr;
}

}  // namespace

void SetTurnClock(TurnClockKind kind) {
  g_turnClock = kind;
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

QDeadlineTimer TurnDeadline(int ms) {
  TurnClock* turns = WindowTurns();
  if (!turns)
    return QDeadlineTimer(ms);
  const qint64 left = turns->ShareNs() - turns->SinceTurnStart();
  return QDeadlineTimer(std::chrono::nanoseconds(std::max<qint64>(0, std::min(qint64{ms} * 1'000'000, left))),
                        Qt::PreciseTimer);
}

}  // namespace qxms
