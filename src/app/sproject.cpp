#include "app/sproject.h"

#include "platform/clock.h"

CSProject::CSProject() : m_LastInput(qxms::Clock().LocalNow().toUTC()) {}

void CSProject::NoteInput() {
  m_LastInput = qxms::Clock().LocalNow().toUTC();
}

void CSProject::OnTimeTick() {
  const qint64 idleMs = m_LastInput.msecsTo(qxms::Clock().LocalNow().toUTC());
  ++m_nTickCount;
  // The idle time is read as a time of day: whole days are dropped.
  constexpr qint64 kDayMs = 24LL * 3600 * 1000;
  const qint64 ofDay = ((idleMs % kDayMs) + kDayMs) % kDayMs;
  if (ofDay < 2 * 60 * 1000)
    ++m_nActiveTickCount;
  if (m_pOwner)
    m_pOwner->UpdateTitle();
}
