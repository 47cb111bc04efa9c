// The budget of outside sources' status lines: each source writes its share an interval and
// every source together a bounded number a second, whatever the number of sources that take
// turns; what is past it is counted, and said in one line per source and interval.
#include "core/linebudget.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// Runs sources that take turns, one line a millisecond each, and records what is written and
// said by second.
struct FloodRun {
  std::map<int64_t, int> writtenBySecond;
  std::map<int64_t, int> saidBySecond;
  std::vector<QString> said;
  int64_t written = 0;
  int64_t asked = 0;
};

FloodRun Flood(CLineBudget& budget, LineSource kind, int sources, int64_t ms, int perMs = 1) {
  FloodRun run;
  uint32_t next = 0;
  for (int64_t now = 0; now < ms; ++now) {
    for (int i = 0; i < perMs; ++i, ++run.asked) {
      const uint32_t key = 0x0A000000u + next;
      next = (next + 1) % static_cast<uint32_t>(sources);
      if (budget.Take(kind, key, now, [key] { return QStringLiteral("R << (%1)").arg(key & 0xFFFF); }))
        ++run.writtenBySecond[now / 1000], ++run.written;
      for (QString& line : budget.TakeDue(now)) {
        line.chop(2);
        ++run.saidBySecond[now / 1000];
        run.said.push_back(std::move(line));
      }
    }
  }
  return run;
}

// The sum of the counts said in the lines ("... N more ... not written.").
int64_t SaidCount(const std::vector<QString>& said) {
  int64_t sum = 0;
  for (const QString& line : said) {
    const qsizetype more = line.indexOf(QStringLiteral(" more "));
    sum += line.left(more).section(QLatin1Char(' '), -1).toLongLong();
  }
  return sum;
}

TEST(LineBudget, ASourcePastItsShareIsCountedAndSaidOnceAnInterval) {
  CLineBudget budget;
  const auto label = [] { return QStringLiteral("R << (192.168.1.20)"); };
  int made = 0;
  const auto line = [&made] { return QStringLiteral("S R << (192.168.1.20) line %1\r\n").arg(++made); };
  const int share = CLineBudget::kRules[static_cast<size_t>(LineSource::Unit)].lines;
  int written = 0;
  for (int i = 0; i < share + 30; ++i)
    written += budget.Take(LineSource::Unit, 20, 5, label, "lines", line) ? 1 : 0;
  EXPECT_EQ(written, share);
  EXPECT_EQ(made, 1) << "only the first line past the share is made";
  EXPECT_TRUE(budget.TakeDue(999).empty()) << "said when the interval ends, not before";
  EXPECT_EQ(budget.NextDueMs(), 1005);
  EXPECT_TRUE(budget.Take(LineSource::Unit, 20, 1005, label)) << "a new interval, a new share";
  EXPECT_EQ(budget.TakeDue(1005, QStringLiteral("S ")),
            std::vector<QString>{QStringLiteral("S R << (192.168.1.20) 30 more lines not written.\r\n")});
  EXPECT_EQ(budget.NextDueMs(), -1) << "nothing counted since";

  // Each kind keeps its own share and interval: a forged packet's line from a unit does not
  // take the unit's value lines, and the next is written 30 s later. One line past the share
  // is that line, when its interval ends, not a count standing for it.
  EXPECT_TRUE(budget.Take(LineSource::Ignored, 20, 1005, [] { return QStringLiteral("R << (x) Ignored:"); }));
  EXPECT_FALSE(budget.Take(LineSource::Ignored, 20, 30000, [] { return QString(); }, "lines", line));
  EXPECT_TRUE(budget.Take(LineSource::Unit, 20, 1006, label));
  EXPECT_TRUE(budget.Take(LineSource::Ignored, 20, 31005, [] { return QString(); }));
  EXPECT_EQ(budget.TakeDue(31005, QStringLiteral("S ")), std::vector<QString>{QStringLiteral("S R << (192.168.1.20) line 2\r\n")});
}

// The replies to what the user asked are written whatever the outside sources took of the
// second, and what they take first the outside sources no longer have.
TEST(LineBudget, TheUsersAnswersAreWrittenAndTheOthersShareTheRest) {
  CLineBudget budget;
  const auto label = [] { return QStringLiteral("R"); };
  FloodRun flood = Flood(budget, LineSource::Unit, 64, 500);
  ASSERT_EQ(flood.written, CLineBudget::kLinesPerInterval) << "the flood has the second's lines";
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE(budget.Take(LineSource::Asked, 7, 600, label));

  CLineBudget second;
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE(second.Take(LineSource::Asked, 7, 0, label));
  flood = Flood(second, LineSource::Unit, 64, 1000);
  EXPECT_EQ(flood.writtenBySecond[0], CLineBudget::kLinesPerInterval - 30);
}

// Any number of senders taking turns (the old per-sender limit forgot everyone past 256): the
// lines written a second stay bounded, every line asked is written or counted and said (within
// two of the kind's intervals: a source's own, and the interval its count is summed in), and the
// count lines a second are bounded too, a few named and one sum an interval of the kind.
TEST(LineBudget, HoldsWhateverTheNumberOfSourcesThatTakeTurns) {
  struct Case {
    const char* what;
    LineSource kind;
    int sources;
    int perMs;
  };
  const Case cases[] = {
      {"one unit at 2000 lines a second", LineSource::Unit, 1, 2},
      {"200 senders", LineSource::Unasked, 200, 2},
      {"300 senders", LineSource::Unasked, 300, 2},
      {"300 forged senders", LineSource::Ignored, 300, 1},
      {"3000 units", LineSource::Unit, 3000, 4},
      {"300 serial links", LineSource::Serial, 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLineBudget budget;
    const FloodRun run = Flood(budget, c.kind, c.sources, 20000, c.perMs);
    // What is still counted when the flood stops is said when its interval ends, or the
    // interval it is summed in.
    FloodRun tail;
    for (QString& line : budget.TakeDue(20000 + 2 * 30000)) {
      line.chop(2);
      tail.said.push_back(std::move(line));
    }
    for (const auto& [second, lines] : run.writtenBySecond)
      EXPECT_LE(lines, CLineBudget::kLinesPerInterval) << "second " << second;
    // An interval of the kind may end within a second and the next begin in it.
    for (const auto& [second, lines] : run.saidBySecond)
      EXPECT_LE(lines, 2 * (CLineBudget::kCountsNamed + 1)) << "second " << second;
    EXPECT_GT(run.written, 0);
    EXPECT_EQ(run.written + SaidCount(run.said) + SaidCount(tail.said), run.asked) << "every line written or said";
    EXPECT_EQ(budget.NextDueMs(), -1);
  }
}

}  // namespace
