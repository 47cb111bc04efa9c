// The status log: one running text of what the program does on its links and networks.
// Every line a writer adds starts with FormatTimeStamp() and ends with "\r\n"; the log stores
// whatever it is given. Only the UI thread writes it.
#pragma once

#include <QString>

// What shows the log (the Status pane); tests pass a recording fake.
class IStatusLogView {
public:
  virtual ~IStatusLogView() = default;
  // Replaces the whole shown text.
  virtual void SetLogText(const QString& text) = 0;
  // The log grew from `from` on: the view appends log.mid(from) when it shows exactly
  // log.left(from), else shows the whole log.
  virtual void AppendLogText(const QString& log, qsizetype from) = 0;
};

class CStatusLog {
public:
  static constexpr char kFileName[] = "status.txt";

  // The local time "%H:%M:%S" padded with blanks to 12 characters.
  static QString FormatTimeStamp();

  void SetView(IStatusLogView* view);
  // Appends the text unchanged: no stamp, no line end.
  void AddStatusLine(const QString& text);
  // AddStatusLine(FormatTimeStamp() + text).
  void AddStatusLineTimed(const QString& text);
  void ClearStatusLog();
  // Writes the log to `path` as 8-bit text and empties it. A write that fails keeps the log
  // and says so in it; the answer is false.
  bool SaveStatusLog(const QString& path);

  const QString& Text() const { return m_strStatusLog; }

private:
  QString m_strStatusLog;
  IStatusLogView* m_pView = nullptr;
  bool m_bViewShowsLog = false;  // the view shows exactly m_strStatusLog
};
