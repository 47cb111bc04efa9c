// The status log: one running text of what the program does on its links and networks.
// Every line a writer adds starts with FormatTimeStamp() and ends with "\r\n"; the log stores
// whatever it is given. Only the UI thread writes it.
#pragma once

#include "core/linebudget.h"
#include "platform/clock.h"

#include <QString>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <utility>

// What shows the log (the Status pane); tests pass a recording fake.
class IStatusLogView {
public:
  virtual ~IStatusLogView() = default;
  // Replaces the whole shown text.
  virtual void SetLogText(const QString& text) = 0;
  // The log grew from `from` on: the view appends log.mid(from) when it shows exactly
  // log.left(from), else shows the whole log.
  virtual void AppendLogText(const QString& log, qsizetype from) = 0;
  // What the log let go of its front to stay within its bound. Its kept lines that went before
  // stay at its front; the log took `forgotten` from before them (kept lines past their own
  // bound, or the whole front when one inside it stopped being kept), then `dropped` from right
  // after them (whole lines, as far as it could), and put `kept` (the kept lines of `dropped`,
  // after the front's that `forgotten` took, in their order) where `dropped` was.
  struct FrontDrop {
    QString forgotten;
    qsizetype frontChars = 0;   // the lasting lines left at the front: characters
    qsizetype frontBreaks = 0;  // and line breaks as a view shows them (each "\r\n" one)
    QString dropped;
    QString kept;
  };
  // `droppedLines` lines have gone since the log was last emptied (0: none, also after a
  // clear). A view that shows the log does the same; every view says how many went.
  virtual void LogFrontDropped(const FrontDrop& drop, qint64 droppedLines) = 0;
};

class CStatusLog {
public:
  static constexpr char kFileName[] = "status.txt";
  // Characters the log holds at most: a longer log lets its oldest lines go, down to three
  // quarters of this, so that a flood of lines cannot grow the memory without bound.
  static constexpr qsizetype kHoldLimit = qsizetype{1} << 20;

  CStatusLog();

  // The local time "%H:%M:%S" padded with blanks to 12 characters.
  static QString FormatTimeStamp();
  // Line breaks of the text as a view shows it: each "\r\n", lone "\r" or lone "\n" one.
  static qsizetype ShownBreaks(QStringView text);
  // The newest entry of a text logged at once: from its last line that begins with a time
  // stamp to its end (an entry's own lines, device text, go with it), or all of it when no
  // line does.
  static QStringView NewestEntry(QStringView text);

  // The view shows the log from now on; one set after lines were logged shows them at once.
  void SetView(IStatusLogView* view);
  // Appends the text unchanged: no stamp, no line end.
  void AddStatusLine(const QString& text);
  // Appends whole lines that the log keeps when it lets go of its front: they move to the
  // front instead, in their order. Lasting text is bounded too (kLastingLimit): past it the
  // oldest lasting lines become ordinary ones. The first lines after the log was emptied (the
  // session's start, up to kOpeningLines) last as well, where the lasting lines leave room.
  void AddLastingStatusLine(const QString& text);
  static constexpr qsizetype kLastingLimit = kHoldLimit / 4;
  static constexpr int kOpeningLines = 8;
  // One line of an outside source (a unit, a sender, serial text, a scan's replies): written
  // when the budget lets it (`line` makes it whole, stamp and line end included), else counted
  // and said in one line when the source's interval ends (past a few sources in an interval,
  // summed with the others' in one line); a count of one is the line itself. `label` gives the
  // name the count line starts with. Gives the line written now (null: none).
  //
  // Such lines are the log's routine: when it lets go of its front they go first, and the
  // program's own lines (every line written with AddStatusLine: the user's commands, what the
  // program did) are kept in their place, up to their own bound (a quarter of the log, the
  // newest kept); so is a reply to what the user asked (LineSource::Asked).
  template <typename MakeLabel, typename MakeLine>
  QString WriteSourceLine(LineSource kind, uint32_t key, MakeLabel label, const char* noun, MakeLine line);
  // Writes the count lines whose interval has ended (a timer does it when no line comes).
  void SayDueCounts();
  const CLineBudget& Budget() const { return m_Budget; }
  // AddStatusLine(FormatTimeStamp() + text), with "\r\n" after a text that has no line end.
  // Gives the line written.
  QString AddStatusLineTimed(const QString& text);
  void ClearStatusLog();
  // Writes the log to `path` as 8-bit text and empties it. A write that fails keeps the log
  // and says so in it; the answer is false.
  bool SaveStatusLog(const QString& path);

  const QString& Text() const { return m_strStatusLog; }
  // Lines let go since the log was last emptied.
  qint64 DroppedLines() const { return m_nDroppedLines; }
  // Tests lower the bound so that a full log stays small.
  void SetHoldLimit(qsizetype chars) { m_nHoldLimit = std::max<qsizetype>(chars, 16); }
  qsizetype LastingLimit() const { return m_nHoldLimit / 4; }
  // The program's own lines kept through a cut, at most (the newest).
  qsizetype OwnLimit() const { return m_nHoldLimit / 4; }

private:
  // What a line is to the cut: an outside source's routine line goes first; the program's own
  // and the lasting ones are kept, each within its bound.
  enum class Rank : uint8_t { Routine, Own, Lasting };
  void Append(const QString& text, Rank rank);
  void KeepWithinLimit();
  void SetDroppedLines(qint64 lines);
  void ForgetKept();
  void AfterTake(bool taken);
  // The pool's oldest line still kept stops being kept until the pool is within its bound.
  void KeepWithinPool(bool lasting);

  // A line kept through cuts: at the log's front once a cut moved it there (in their order,
  // with its line breaks as shown), else where it was written (`start`). One that stopped being
  // kept (`gone`, past its pool's bound) goes at the next cut, from the front too.
  struct Kept {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype breaks = 0;
    bool lasting = false;  // its pool: lasting lines, or the program's own
    bool gone = false;
  };
  std::deque<Kept> m_Front;
  qsizetype m_nFrontChars = 0;  // the front's characters, of lines gone too
  std::deque<Kept> m_InPlace;
  qsizetype m_nPoolChars[2] = {0, 0};  // kept (not gone) characters: own, lasting
  // Where each pool's oldest kept line is looked for (in m_Front, then m_InPlace): those before
  // are the other pool's or gone.
  size_t m_nFrontCursor[2] = {0, 0};
  size_t m_nPlaceCursor[2] = {0, 0};
  int m_nOpeningLines = 0;  // lines written since the log was emptied, up to kOpeningLines

  CLineBudget m_Budget;
  QTimer m_CountTimer;

  QString m_strStatusLog;
  qsizetype m_nHoldLimit = kHoldLimit;
  qint64 m_nDroppedLines = 0;
  IStatusLogView* m_pView = nullptr;
  bool m_bViewShowsLog = false;  // the view shows exactly m_strStatusLog
};

template <typename MakeLabel, typename MakeLine>
QString CStatusLog::WriteSourceLine(LineSource kind, uint32_t key, MakeLabel label, const char* noun, MakeLine line) {
  const bool taken = m_Budget.Take(kind, key, qxms::Clock().SteadyMs(), label, noun, line);
  AfterTake(taken);
  if (!taken)
    return QString();
  QString text = line();
  Append(text, kind == LineSource::Asked ? Rank::Own : Rank::Routine);
  return text;
}
