// One budget for the status lines that outside sources cause (units, senders, forged packets,
// serial text, a scan's replies): each source writes a few lines an interval, all of them together
// a bounded number a second, however many sources take turns. What is past it is counted, and
// said in one line per source and interval while few sources are past their share; past that
// the counts of a kind's interval are summed in one line, so the count lines too stay bounded
// whatever the number of sources. The log owns one; its clock gives the times.
#pragma once

#include "core/linesource.h"

#include <QString>
#include <array>
#include <cstdint>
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
  static constexpr std::array<Rule, 6> kRules{{
      {1000, 50},   // Unit
      {30000, 1},   // Unasked
      {30000, 1},   // Ignored
      {1000, 50},   // Serial
      {1000, 50},   // Scan
      {1000, 50},   // Found
  }};
  // All outside sources together, a second; and the sources of one kind held apart in an
  // interval: past them the rest share the kind's sum ("other sources").
  static constexpr int64_t kIntervalMs = 1000;
  static constexpr int kLinesPerInterval = 200;
  static constexpr size_t kSourcesHeld = 64;
  // Sources of one kind named in count lines in one interval of the kind: the counts of the
  // others are summed in one line ("N more replies from other sources not written.") when the
  // interval ends. An idle site of 2048 units then says a few lines each 30 s, not one per unit;
  // a count is said at most two of its kind's intervals after its line.
  static constexpr int kCountsNamed = 4;

  // One line of `source`: true when it may be written now, else it is counted. `label` names
  // the source in its count line ("R << (192.168.1.20)", "... Ignored:"), `noun` what it
  // wrote ("lines", "packets"); both are taken only when the source is new in its interval.
  template <typename MakeLabel>
  bool Take(LineSource kind, uint32_t key, int64_t nowMs, MakeLabel label, const char* noun = "lines");

  // The count lines of the intervals ended by `nowMs` (without stamp or line end), oldest first.
  std::vector<QString> TakeDue(int64_t nowMs);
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
  };
  using Said = std::vector<std::pair<int64_t, QString>>;
  static const Rule& RuleOf(LineSource kind) { return kRules[static_cast<size_t>(kind)]; }
  Source* Find(LineSource kind, uint32_t key, int64_t nowMs, bool& isNew);
  bool TakeFor(LineSource kind, Source* source, const char* noun, int64_t nowMs);
  void Sweep(int64_t nowMs);
  Summary& SummaryAt(LineSource kind, int64_t atMs, const char* noun, Said& said);
  void CloseSummary(LineSource kind, int64_t nowMs, Said& said);

  std::unordered_map<uint64_t, Source> m_sources;
  std::array<size_t, kRules.size()> m_held{};
  int64_t m_nextSweepMs = INT64_MAX;
  int64_t m_windowStartMs = INT64_MIN;
  int m_windowLines = 0;
  std::array<Summary, kRules.size()> m_summaries{};
  int64_t m_nCounted = 0;
  std::vector<QString> m_due;
};

template <typename MakeLabel>
bool CLineBudget::Take(LineSource kind, uint32_t key, int64_t nowMs, MakeLabel label, const char* noun) {
  bool isNew = false;
  Source* source = Find(kind, key, nowMs, isNew);
  if (source && isNew) {
    source->label = label();
    source->noun = noun;
  }
  return TakeFor(kind, source, noun, nowMs);
}
