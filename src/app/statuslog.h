// The status log: one running text of what the program does on its links and networks.
// Every line a writer adds starts with FormatTimeStamp() and ends with "\r\n"; the log stores
// whatever it is given. Only the UI thread writes it.
#pragma once

#include <QString>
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
  // The log let `dropped` go from its front (whole lines, as far as it could) to stay within
  // its bound, and put `kept` (the lasting lines of `dropped`, in their order) back at its
  // front; `droppedLines` lines have gone since it was last emptied (0: none, also after a
  // clear). A view that shows the log does the same; every view says how many went.
  virtual void LogFrontDropped(const QString& dropped, const QString& kept, qint64 droppedLines) = 0;
};

class CStatusLog {
public:
  static constexpr char kFileName[] = "status.txt";
  // Characters the log holds at most: a longer log lets its oldest lines go, down to three
  // quarters of this, so that a flood of lines cannot grow the memory without bound.
  static constexpr qsizetype kHoldLimit = qsizetype{1} << 20;

  // The local time "%H:%M:%S" padded with blanks to 12 characters.
  static QString FormatTimeStamp();

  // The view shows the log from now on; one set after lines were logged shows them at once.
  void SetView(IStatusLogView* view);
  // Appends the text unchanged: no stamp, no line end.
  void AddStatusLine(const QString& text);
  // Appends whole lines that the log keeps when it lets go of its front: they move to the
  // front instead, in their order. Lasting text is bounded too (kLastingLimit): past it the
  // oldest lasting lines become ordinary ones.
  void AddLastingStatusLine(const QString& text);
  static constexpr qsizetype kLastingLimit = kHoldLimit / 4;
  // AddStatusLine(FormatTimeStamp() + text).
  void AddStatusLineTimed(const QString& text);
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

private:
  void Append(const QString& text, bool lasting);
  void KeepWithinLimit();
  void SetDroppedLines(qint64 lines);
  void ForgetLasting();

  // Where the lasting lines are in the log (start, length), in order.
  std::deque<std::pair<qsizetype, qsizetype>> m_Lasting;
  qsizetype m_nLastingChars = 0;

  QString m_strStatusLog;
  qsizetype m_nHoldLimit = kHoldLimit;
  qint64 m_nDroppedLines = 0;
  IStatusLogView* m_pView = nullptr;
  bool m_bViewShowsLog = false;  // the view shows exactly m_strStatusLog
};
