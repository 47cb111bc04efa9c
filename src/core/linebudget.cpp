#include "core/linebudget.h"

#include <algorithm>
#include <utility>

CLineBudget::Source* CLineBudget::Find(LineSource kind, uint32_t key, int64_t nowMs, bool& isNew) {
  if (nowMs >= m_nextSweepMs)
    Sweep(nowMs);
  isNew = false;
  const auto it = m_sources.find(Key(kind, key));
  if (it != m_sources.end())
    return &it->second;
  // A flood of sources shares one count rather than growing the table.
  size_t& held = m_held[static_cast<size_t>(kind)];
  if (held >= kSourcesHeld)
    return nullptr;
  ++held;
  Source& source = m_sources[Key(kind, key)];
  source.kind = kind;
  source.startMs = nowMs;
  m_nextSweepMs = std::min(m_nextSweepMs, nowMs + RuleOf(kind).intervalMs);
  isNew = true;
  return &source;
}

bool CLineBudget::TakeFor(Source* source, int64_t nowMs) {
  if (m_windowStartMs == INT64_MIN || nowMs - m_windowStartMs >= kIntervalMs) {
    m_windowStartMs = nowMs;
    m_windowLines = 0;
  }
  if (source && source->written < RuleOf(source->kind).lines && m_windowLines < kLinesPerInterval) {
    ++source->written;
    ++m_windowLines;
    return true;
  }
  ++m_nCounted;
  if (source) {
    ++source->counted;
    return false;
  }
  if (m_othersCounted == 0) {
    m_othersStartMs = nowMs;
    m_nextSweepMs = std::min(m_nextSweepMs, nowMs + kIntervalMs);
  }
  ++m_othersCounted;
  return false;
}

void CLineBudget::Sweep(int64_t nowMs) {
  std::vector<std::pair<int64_t, QString>> said;
  m_nextSweepMs = INT64_MAX;
  for (auto it = m_sources.begin(); it != m_sources.end();) {
    Source& s = it->second;
    const int64_t endMs = s.startMs + RuleOf(s.kind).intervalMs;
    if (nowMs < endMs) {
      m_nextSweepMs = std::min(m_nextSweepMs, endMs);
      ++it;
      continue;
    }
    if (s.counted > 0)
      said.emplace_back(s.startMs, QStringLiteral("%1 %2 more %3 not written.")
                                       .arg(s.label)
                                       .arg(s.counted)
                                       .arg(QLatin1String(s.noun)));
    --m_held[static_cast<size_t>(s.kind)];
    it = m_sources.erase(it);
  }
  if (m_othersCounted > 0) {
    if (nowMs - m_othersStartMs >= kIntervalMs) {
      said.emplace_back(m_othersStartMs,
                        QStringLiteral("%1 more lines from other sources not written.").arg(m_othersCounted));
      m_othersCounted = 0;
    } else {
      m_nextSweepMs = std::min(m_nextSweepMs, m_othersStartMs + kIntervalMs);
    }
  }
  std::stable_sort(said.begin(), said.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [start, text] : said)
    m_due.push_back(std::move(text));
}

std::vector<QString> CLineBudget::TakeDue(int64_t nowMs) {
  if (nowMs >= m_nextSweepMs)
    Sweep(nowMs);
  return std::exchange(m_due, {});
}

int64_t CLineBudget::NextDueMs() const {
  int64_t due = m_othersCounted > 0 ? m_othersStartMs + kIntervalMs : INT64_MAX;
  for (const auto& [key, s] : m_sources)
    if (s.counted > 0)
      due = std::min(due, s.startMs + RuleOf(s.kind).intervalMs);
  return due == INT64_MAX ? -1 : due;
}

void CLineBudget::Clear() {
  m_sources.clear();
  m_held.fill(0);
  m_nextSweepMs = INT64_MAX;
  m_windowStartMs = INT64_MIN;
  m_windowLines = 0;
  m_othersCounted = 0;
  m_nCounted = 0;
  m_due.clear();
}
