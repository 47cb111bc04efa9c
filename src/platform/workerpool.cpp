#include "platform/workerpool.h"

#include <QThreadPool>

namespace qxms {

QThreadPool& FileWorkPool() {
  // Left to the process's end: destroying it would wait for its workers.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    // A worker that waits (a file on a mount that does not answer) leaves another.
    p->setMaxThreadCount(2);
    return p;
  }();
  return *pool;
}

}  // namespace qxms
