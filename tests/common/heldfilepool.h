// The program's file pool with every worker held by the test until Free(): work put there waits
// for it, so a test sees what the window's thread did before the work ran.
#pragma once

#include "platform/workerpool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThreadPool>

// The work put on the file pool ends, and what it hands back to the window's thread is taken in.
inline void FinishFileWork() {
  qxms::FileWorkPool().waitForDone();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

class HeldFilePool {
public:
  HeldFilePool() {
    for (int i = 0; i < m_nThreads; ++i)
      qxms::FileWorkPool().start([this] {
        m_started.release();
        m_free.acquire();
      });
    m_started.acquire(m_nThreads);
  }
  ~HeldFilePool() { Free(); }
  HeldFilePool(const HeldFilePool&) = delete;
  HeldFilePool& operator=(const HeldFilePool&) = delete;
  void Free() {
    if (!m_bFreed)
      m_free.release(m_nThreads);
    m_bFreed = true;
  }

private:
  const int m_nThreads = qxms::FileWorkPool().maxThreadCount();
  QSemaphore m_started, m_free;
  bool m_bFreed = false;
};
