// A simulator process started by a test ends with it: asked to stop, then killed.
#pragma once

#include <QProcess>

class StopProcess {
public:
  explicit StopProcess(QProcess& p) : m_p(p) {}
  ~StopProcess() {
    if (m_p.state() == QProcess::NotRunning)
      return;
    m_p.terminate();
    if (!m_p.waitForFinished(2000))
      m_p.kill();
  }
  StopProcess(const StopProcess&) = delete;
  StopProcess& operator=(const StopProcess&) = delete;

private:
  QProcess& m_p;
};
