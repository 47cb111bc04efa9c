// The program's file pool with every worker held by the test until Free(): work put there waits
// for it, so a test sees what the window's thread did before the work ran.
#pragma once

#include "platform/workerpool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

// The work put on the file pool ends, and what it hands back to the window's thread is taken in.
inline void FinishFileWork() {
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

class HeldFilePool {
public:
  HeldFilePool() : m_pGate(std::make_shared<Gate>()) {
    for (int i = 0; i < m_nThreads; ++i)
      qxms::FileWorkPool().start([gate = m_pGate] {
        gate->started.release();
        gate->free.acquire();
        gate->left.release();
      });
    m_pGate->started.acquire(m_nThreads);
  }
  // The workers have left the gate when the hold ends: none is still inside a semaphore that
  // goes with it, and the pool's threads are free for the work held back.
  ~HeldFilePool() {
    Free();
    m_pGate->left.acquire(m_nThreads);
  }
  HeldFilePool(const HeldFilePool&) = delete;
  HeldFilePool& operator=(const HeldFilePool&) = delete;
  void Free() {
    if (!m_bFreed)
      m_pGate->free.release(m_nThreads);
    m_bFreed = true;
  }

private:
  struct Gate {
    QSemaphore started, free, left;
  };
  const int m_nThreads = qxms::FileWorkPool().maxThreadCount();
  std::shared_ptr<Gate> m_pGate;
  bool m_bFreed = false;
};
