#include "core/linebudget.h"

#include <algorithm>
#include <tuple>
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

void CLineBudget::StartWindow(int64_t nowMs) {
  if (m_windowStartMs == INT64_MIN || nowMs - m_windowStartMs >= kIntervalMs) {
    m_windowStartMs = nowMs;
    m_windowLines = 0;
  }
}

bool CLineBudget::TakeAsked(int64_t nowMs) {
  // Written whatever the second holds; the outside sources have what is left of it.
  StartWindow(nowMs);
  ++m_windowLines;
  return true;
}

bool CLineBudget::TakeFor(LineSource kind, Source* source, const char* noun, int64_t nowMs,
                          const std::function<QString()>& first) {
  StartWindow(nowMs);
  if (source && source->written < RuleOf(source->kind).lines && m_windowLines < kLinesPerInterval) {
    ++source->written;
    ++m_windowLines;
    return true;
  }
  ++m_nCounted;
  if (source) {
    if (source->counted++ == 0 && first)
      source->first = first();
    return false;
  }
  // A source not held is one of the kind's other sources: summed in the line that ends the
  // kind's interval, open or opening now.
  Said said;
  Summary& summary = SummaryAt(kind, nowMs, noun, said);
  if (summary.counted++ == 0 && first)
    summary.first = first();
  m_nextSweepMs = std::min(m_nextSweepMs, summary.startMs + RuleOf(kind).intervalMs);
  for (auto& [at, text] : said)
    m_due.push_back(std::move(text));
  return false;
}

CLineBudget::Summary& CLineBudget::SummaryAt(LineSource kind, int64_t atMs, const char* noun, Said& said) {
  CloseSummary(kind, atMs, said);
  Summary& s = m_summaries[static_cast<size_t>(kind)];
  if (!s.open) {
    s = Summary{true, atMs, 0, 0, noun, {}};
    m_nextSweepMs = std::min(m_nextSweepMs, atMs + RuleOf(kind).intervalMs);
  }
  return s;
}

void CLineBudget::CloseSummary(LineSource kind, int64_t nowMs, Said& said) {
  Summary& s = m_summaries[static_cast<size_t>(kind)];
  if (!s.open)
    return;
  const int64_t endMs = s.startMs + RuleOf(kind).intervalMs;
  if (nowMs < endMs) {
    if (s.counted > 0)
      m_nextSweepMs = std::min(m_nextSweepMs, endMs);
    return;
  }
  if (s.counted > 0)
    said.emplace_back(endMs, CountOrLine(QString(), s.counted, s.noun, std::move(s.first)));
  s = Summary{};
}

CLineBudget::Due CLineBudget::CountOrLine(const QString& label, int64_t counted, const char* noun, QString first) {
  // A count of one would stand for a line no longer than itself: the line is written instead.
  if (counted == 1 && !first.isEmpty())
    return {std::move(first), true};
  if (label.isEmpty())
    return {QStringLiteral("%1 more %2 from other sources not written.").arg(counted).arg(QLatin1String(noun))};
  return {QStringLiteral("%1 %2 more %3 not written.").arg(label).arg(counted).arg(QLatin1String(noun))};
}

void CLineBudget::Sweep(int64_t nowMs) {
  struct Ended {
    int64_t endMs;
    int64_t startMs;
    Source source;
  };
  std::vector<Ended> ended;
  m_nextSweepMs = INT64_MAX;
  for (auto it = m_sources.begin(); it != m_sources.end();) {
    Source& s = it->second;
    const int64_t endMs = s.startMs + RuleOf(s.kind).intervalMs;
    if (nowMs < endMs) {
      m_nextSweepMs = std::min(m_nextSweepMs, endMs);
      ++it;
      continue;
    }
    --m_held[static_cast<size_t>(s.kind)];
    if (s.counted > 0)
      ended.push_back({endMs, s.startMs, std::move(s)});
    it = m_sources.erase(it);
  }
  // In the order the intervals ended: the first sources of a kind's interval are named, the
  // rest summed in the line that ends it.
  std::sort(ended.begin(), ended.end(),
            [](const Ended& a, const Ended& b) { return std::tie(a.endMs, a.startMs) < std::tie(b.endMs, b.startMs); });
  Said said;
  for (Ended& e : ended) {
    Summary& summary = SummaryAt(e.source.kind, e.endMs, e.source.noun, said);
    if (summary.named < kCountsNamed) {
      ++summary.named;
      said.emplace_back(e.endMs, CountOrLine(e.source.label, e.source.counted, e.source.noun, std::move(e.source.first)));
    } else {
      if (summary.counted == 0)
        summary.first = std::move(e.source.first);
      summary.counted += e.source.counted;
    }
  }
  for (size_t k = 0; k < m_summaries.size(); ++k)
    CloseSummary(static_cast<LineSource>(k), nowMs, said);
  std::stable_sort(said.begin(), said.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, text] : said)
    m_due.push_back(std::move(text));
}

QString CLineBudget::WrittenNow(QString line, const QString& stamp) {
  // The log goes in the order of its times: a line kept from an earlier second is written under
  // the time it is written, and says the time it came.
  if (stamp.isEmpty() || line.startsWith(stamp))
    return line;
  const qsizetype n = stamp.size();
  bool stamped = line.size() >= n;
  for (qsizetype i = 0; stamped && i < n; ++i)
    stamped = stamp[i].isDigit() ? line[i].isDigit() : line[i] == stamp[i];
  if (!stamped)
    return stamp + QStringLiteral("(late) ") + line;
  QString late = stamp + QStringLiteral("(late, from ");
  late += QStringView(line).left(n).trimmed();
  late += QStringLiteral(") ");
  late += QStringView(line).mid(n);
  return late;
}

std::vector<QString> CLineBudget::TakeDue(int64_t nowMs, const QString& stamp) {
  if (nowMs >= m_nextSweepMs)
    Sweep(nowMs);
  std::vector<QString> lines;
  lines.reserve(m_due.size());
  for (Due& due : m_due)
    lines.push_back(due.whole ? WrittenNow(std::move(due.text), stamp) : stamp + due.text + QStringLiteral("\r\n"));
  m_due.clear();
  return lines;
}

int64_t CLineBudget::NextDueMs() const {
  int64_t due = INT64_MAX;
  for (size_t k = 0; k < m_summaries.size(); ++k)
    if (m_summaries[k].open && m_summaries[k].counted > 0)
      due = std::min(due, m_summaries[k].startMs + kRules[k].intervalMs);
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
  m_summaries.fill(Summary{});
  m_nCounted = 0;
  m_due.clear();
}
