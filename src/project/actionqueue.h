// The panel project's queue of timed actions and the worker thread that runs it, so that a timed
// sequence does not block the user interface. The queue is open only while a panel is emulated.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDeviceAction {
public:
  static constexpr int kDelay = 1;  // text 1: seconds, a decimal floating-point text

  CDeviceAction(int type, int parameter, QString t1, QString t2, QString t3, QString t4, QString t5)
      : type(type), parameter(parameter), text{std::move(t1), std::move(t2), std::move(t3), std::move(t4), std::move(t5)} {}

  int type;
  int parameter;  // stored, not used by the runner
  QString text[5];
};

// The delay in milliseconds a delay text asks for: seconds × 1000 truncated; 0 when the text
// does not start with a number or the number is not above 0.
int DelayMilliseconds(const QString& seconds);

class CActionQueue {
public:
  static constexpr int kMaxActions = 64;

  CActionQueue() = default;
  ~CActionQueue();
  CActionQueue(const CActionQueue&) = delete;
  CActionQueue& operator=(const CActionQueue&) = delete;

  // -1 when the queue is closed or full; else 0. Starts the runner when it is stopped.
  int QueueAction(int type, int parameter, const QString& t1, const QString& t2, const QString& t3,
                  const QString& t4, const QString& t5);
  void StartActionThread();
  // Wakes a runner inside a delay and waits for it to end; no further action runs afterwards.
  void StopActionThread();
  // Closes the queue, asks the runner to drop every action, waits for it and empties the queue.
  void StopActions();
  // Opens the queue (emulation starts).
  void ResetRuntime();
  // Deletes every queued action (the project is cleared); the runner must be stopped first.
  void DeleteAll();

  bool IsRunnerStopped() const;
  bool IsClearRequested() const;
  int Count() const;

  // Tests: called with each delay's milliseconds on the runner thread; answers whether the
  // runner then really waits (a stop wakes it).
  void SetWaiter(std::function<bool(int ms)> waiter) { m_waiter = std::move(waiter); }

private:
  static void ActionThreadProc(CActionQueue* queue);
  void RunLoop();
  void DropAllLocked();

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_bRunnerStopped = true;
  bool m_bClearRequest = false;
  bool m_bAcceptActions = false;
  // Shared with the runner while it carries out the first entry, so that whoever lets go last
  // destroys it.
  std::vector<std::shared_ptr<CDeviceAction>> m_Actions;
  std::function<bool(int ms)> m_waiter;
};
