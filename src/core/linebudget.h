// One budget for the status lines that outside sources cause (units, senders, forged packets,
// serial text, a scan's replies): each source writes a few lines an interval, all of them together
// a bounded number a second, however many sources take turns. What is past it is counted, and
// said in one line per source and interval while few sources are past their share; past that
// the counts of a kind's interval are summed in one line, so the count lines too stay bounded
// whatever the number of sources. A count line stands for more than one line: a source with
// one line past its share has that line written when its interval ends, in place of the count.
// The replies to what the user asked (LineSource::Asked) are always written: the user's
// requests bound them, and they take their lines of the second first, so the outside sources
// share the rest. The log owns one; its clock gives the times.
#pragma once

#include "core/linesource.h"
#include "core/seededhash.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class CLineBudget {
public:
  struct Rule {
    int64_t intervalMs;  // a source's interval
    int lines;           // lines a source writes in it
  };
  // Units answer a whole read (some 30 values) at once; a sender that asked nothing gets a
  // line each 30 s.
  static constexpr std::array<Rule, 7> kRules{{
      {1000, 50},   // Unit
      {30000, 1},   // Unasked
      {30000, 1},   // Ignored
      {1000, 50},   // Serial
      {1000, 50},   // Scan
      {1000, 50},   // Found
      {1000, 0},    // Asked: not held to a share (see Take)
  }};
  // All outside sources together, a second; and the sources of one kind held apart in an
  // interval: past them the rest share the kind's sum ("other sources").
  static constexpr int64_t kIntervalMs = 1000;
  static constexpr int kLinesPerInterval = 200;
  static constexpr size_t kSourcesHeld = 64;
  // Sources of one kind named in count lines in one interval of the kind: the counts of the
  // others are summed in one line ("N more lines from other sources not written.") when the
  // interval ends. An idle site of 2048 units then says a few lines each 30 s, not one per unit;
  // a count is said at most two of its kind's intervals after its line.
  static constexpr int kCountsNamed = 4;

  // One line of `source`: true when it may be written now, else it is counted. `label` names
  // the source in its count line ("R << (192.168.1.20)", "... Ignored:"), `noun` what it
  // wrote ("lines", "units found"); both are taken only when the source is new in its interval.
  // `line` makes the whole line (stamp and line end included) when it is the source's first
  // past its share in the interval: kept, it is written in place of a count of one. Without
  // it a count of one is said as any count.
  template <typename MakeLabel, typename MakeLine = std::nullptr_t>
  bool Take(LineSource kind, uint32_t key, int64_t nowMs, MakeLabel label, const char* noun = "lines",
            MakeLine line = nullptr);

  // The lines due by `nowMs`, oldest first, whole: the count lines of the intervals ended,
  // each `stamp` + its text + "\r\n", and the lines kept in place of a count of one. A kept
  // line made under another stamp is late: it gets `stamp` and says its own time
  // ("<stamp>(late, from 09:05:09) <its text>"), so the log stays in the order of its times.
  std::vector<QString> TakeDue(int64_t nowMs, const QString& stamp = {});
  // Lines are due by `nowMs` (TakeDue has some to give, or a sweep to make).
  bool HasDue(int64_t nowMs) const { return nowMs >= m_nextSweepMs || !m_due.empty(); }
  // When the next count line is due; -1 when nothing is counted.
  int64_t NextDueMs() const;
  // Forgets every source and count (the log was emptied).
  void Clear();
  // Lines counted and not written so far.
  int64_t CountedLines() const { return m_nCounted; }

private:
  struct Source {
    LineSource kind = LineSource::Unit;
    int64_t startMs = 0;
    int written = 0;
    int64_t counted = 0;
    QString label;
    const char* noun = "lines";
    QString first;  // its first line counted, whole (empty: none made)
  };
  static uint64_t Key(LineSource kind, uint32_t key) {
    return (static_cast<uint64_t>(kind) << 32) | key;
  }
  // The count lines of one kind in one of its intervals (from the first count said or summed):
  // the sources named so far, and what is summed for the line at its end.
  struct Summary {
    bool open = false;
    int64_t startMs = 0;
    int named = 0;
    int64_t counted = 0;
    const char* noun = "lines";
    QString first;  // the first line summed, whole
  };
  // A line due: a count's text (stamped when taken), or a line kept whole.
  struct Due {
    QString text;
    bool whole = false;
  };
  using Said = std::vector<std::pair<int64_t, Due>>;
  static QString WrittenNow(QString line, const QString& stamp);
  static Due CountOrLine(const QString& label, int64_t counted, const char* noun, QString first);
  static const Rule& RuleOf(LineSource kind) { return kRules[static_cast<size_t>(kind)]; }
  Source* Find(LineSource kind, uint32_t key, int64_t nowMs, bool& isNew);
  // Counted: the line `first` gives is kept when it is the source's first counted (or the
  // first summed).
  bool TakeFor(LineSource kind, Source* source, const char* noun, int64_t nowMs, const std::function<QString()>& first);
  void Sweep(int64_t nowMs);
  bool TakeAsked(int64_t nowMs);
  void StartWindow(int64_t nowMs);
  Summary& SummaryAt(LineSource kind, int64_t atMs, const char* noun, Said& said);
  void CloseSummary(LineSource kind, int64_t nowMs, Said& said);

  qxms::SeededMap<uint64_t, Source> m_sources;  // keyed by what outsiders send
  std::array<size_t, kRules.size()> m_held{};
  int64_t m_nextSweepMs = INT64_MAX;
  int64_t m_windowStartMs = INT64_MIN;
  int m_windowLines = 0;
  std::array<Summary, kRules.size()> m_summaries{};
  int64_t m_nCounted = 0;
  std::vector<Due> m_due;
};

template <typename MakeLabel, typename MakeLine>
bool CLineBudget::Take(LineSource kind, uint32_t key, int64_t nowMs, MakeLabel label, const char* noun, MakeLine line) {
  if (kind == LineSource::Asked)
    return TakeAsked(nowMs);
  bool isNew = false;
  Source* source = Find(kind, key, nowMs, isNew);
  if (source && isNew) {
    source->label = label();
    source->noun = noun;
  }
  if constexpr (std::is_same_v<MakeLine, std::nullptr_t>)
    return TakeFor(kind, source, noun, nowMs, {});
  else
    return TakeFor(kind, source, noun, nowMs, [&] { return QString(line()); });
}
