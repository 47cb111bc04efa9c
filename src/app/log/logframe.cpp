/*
 * Ask queues shows and Run empties the queue, called either by the frame timer or by a posted
 * call, which Ask makes only when no run is under way or already due.
 */
#include "app/log/logframe.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

CLogFrame::CLogFrame() {
  m_Timer.setSingleShot(true);
  m_Timer.setTimerType(Qt::PreciseTimer);
  m_Timer.callOnTimeout(this, [this] { Run(); });
}

void CLogFrame::Ask(QObject* view, std::function<void()> show) {
  const auto it = std::find_if(m_Waits.begin(), m_Waits.end(), [view](const Wait& w) { return w.view == view; });
  if (it != m_Waits.end())
    it->show = std::move(show);
  else
    m_Waits.push_back({view, std::move(show)});
  if (m_Timer.isActive() || m_bPosted || m_bRunning)
    return;
  m_bPosted = true;
  QMetaObject::invokeMethod(this, [this] { Run(); }, Qt::QueuedConnection);
}

bool CLogFrame::Waits(const QObject* view) const {
  return std::any_of(m_Waits.begin(), m_Waits.end(), [view](const Wait& w) { return w.view == view; });
}

void CLogFrame::StartFrame() {
  if (m_nFrameMs > 0 && !m_Timer.isActive())
    m_Timer.start(m_nFrameMs);
}

void CLogFrame::Run() {
  m_bPosted = false;
  // A show may ask again: that waits for the frame this run starts.
  std::vector<Wait> waits = std::exchange(m_Waits, {});
  bool shown = false;
  m_bRunning = true;
  for (Wait& wait : waits) {
    // The QPointer is null once its view is destroyed, even by an earlier show in this loop.
    if (!wait.view)
      continue;
    wait.show();
    shown = true;
  }
  m_bRunning = false;
  // Started even with nothing waiting: with 16 ms, an Ask 5 ms later waits the remaining 11. A run
  // that shows nothing lets the frames stop.
  if (shown && m_nFrameMs > 0)
    m_Timer.start(m_nFrameMs);
  else if (!m_Waits.empty() && !m_bPosted && !m_Timer.isActive()) {
    // With a frame length of 0 no timer takes up what the shows asked for, and Ask posted nothing
    // while m_bRunning was set.
    m_bPosted = true;
    QMetaObject::invokeMethod(this, [this] { Run(); }, Qt::QueuedConnection);
  }
}
