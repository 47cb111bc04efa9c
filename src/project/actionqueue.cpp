/*
 * Runs queued actions in order on a worker thread that starts on demand and ends once the queue is
 * empty. A delay holds up the entries behind it; an entry of another type is taken off without
 * effect. One mutex guards the queue and its flags, and a stop or clear request wakes a runner
 * inside a delay. The queue starts closed, so ResetRuntime must come before the first QueueAction.
 */
#include "project/actionqueue.h"

#include <chrono>
#include <sstream>

int DelayMilliseconds(const QString& seconds) {
  std::istringstream in(seconds.toStdString());
  double value = 0.0;
  in >> value;
  if (in.fail() || !(value > 0.0)) return 0;
  const double ms = value * 1000.0;
  // "1.5" gives 1500 and "0.0005" gives 0. The cap comes before the cast, which is undefined for a
  // double beyond int.
  return ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

CActionQueue::~CActionQueue() {
  StopActionThread();
  DeleteAll();
}

int CActionQueue::QueueAction(int type, int parameter, const QString& t1, const QString& t2,
                              const QString& t3, const QString& t4, const QString& t5) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_bAcceptActions) return -1;
    if (static_cast<int>(m_Actions.size()) >= kMaxActions) return -1;
    m_Actions.push_back(std::make_shared<CDeviceAction>(type, parameter, t1, t2, t3, t4, t5));
  }
  StartActionThread();
  return 0;
}

void CActionQueue::StartActionThread() {
  std::unique_lock lock(m_mutex);
  if (!m_bRunnerStopped) return;
  // Joining with the mutex held could deadlock, as an ending runner may still need it.
  lock.unlock();
  // A runner that ended by itself has marked itself stopped as its last step.
  if (m_thread.joinable()) m_thread.join();
  lock.lock();
  m_bRunnerStopped = false;
  m_thread = std::thread(&CActionQueue::ActionThreadProc, this);
}

void CActionQueue::StopActionThread() {
  {
    std::lock_guard lock(m_mutex);
    m_bRunnerStopped = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CActionQueue::StopActions() {
  {
    std::lock_guard lock(m_mutex);
    m_bAcceptActions = false;
    m_bClearRequest = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_mutex);
  m_bRunnerStopped = true;
  m_Actions.clear();
}

void CActionQueue::ResetRuntime() {
  std::lock_guard lock(m_mutex);
  m_bClearRequest = false;
  m_bAcceptActions = true;
}

void CActionQueue::DeleteAll() {
  std::lock_guard lock(m_mutex);
  m_Actions.clear();
}

bool CActionQueue::IsRunnerStopped() const {
  std::lock_guard lock(m_mutex);
  return m_bRunnerStopped;
}

bool CActionQueue::IsClearRequested() const {
  std::lock_guard lock(m_mutex);
  return m_bClearRequest;
}

int CActionQueue::Count() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_Actions.size());
}

void CActionQueue::ActionThreadProc(CActionQueue* queue) { queue->RunLoop(); }

void CActionQueue::DropAllLocked() {
  m_Actions.clear();
  m_bClearRequest = false;
}

void CActionQueue::RunLoop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_Actions.empty()) break;
    if (m_bClearRequest) {
      DropAllLocked();
      break;
    }
    if (m_bRunnerStopped) break;
    std::shared_ptr<CDeviceAction> action = m_Actions.front();
    if (action->type == CDeviceAction::kDelay) {
      const int ms = DelayMilliseconds(action->text[0]);
      if (ms > 0) {
        bool wait = true;
        if (m_waiter) {
          lock.unlock();
          wait = m_waiter(ms);
          lock.lock();
        }
        if (wait) {
          // The predicate also catches a stop that came while the waiter ran unlocked, whose
          // notification has already gone by.
          m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return m_bClearRequest || m_bRunnerStopped; });
        }
      }
    }
    if (m_bClearRequest) {
      DropAllLocked();
      break;
    }
    // The queue may have changed while the lock was released, so only this same entry is taken
    // off.
    if (!m_Actions.empty() && m_Actions.front() == action) m_Actions.erase(m_Actions.begin());
  }
  // Set under the same lock as the check for an empty queue, so an action queued around now is
  // either seen by the loop or starts a new runner.
  m_bRunnerStopped = true;
}
