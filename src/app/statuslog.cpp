#include "app/statuslog.h"

#include "core/texthelpers.h"
#include "platform/clock.h"
#include "platform/filewriter.h"

#include <algorithm>

QString CStatusLog::FormatTimeStamp() {
  // Made once a second: every line of a burst of replies asks for it, and the local time looks
  // at the time zone file each time it is read.
  thread_local const qxms::IClock* madeBy = nullptr;
  thread_local int64_t madeAt = -1;
  thread_local QString stamp;
  const qxms::IClock& clock = qxms::Clock();
  const int64_t now = clock.NowSeconds();
  if (&clock == madeBy && now == madeAt)
    return stamp;
  const QString time = clock.LocalNow().toString(QStringLiteral("HH:mm:ss"));
  // The blanks come from a run of 10: short times get at most 10, long ones none.
  const qsizetype blanks = std::clamp<qsizetype>(12 - time.size(), 0, 10);
  stamp = time + QString(blanks, QLatin1Char(' '));
  madeBy = &clock;
  madeAt = now;
  return stamp;
}

void CStatusLog::SetView(IStatusLogView* view) {
  m_pView = view;
  m_bViewShowsLog = false;
  // A view that comes after lines were logged shows them all at once.
  if (!m_pView || (m_strStatusLog.isEmpty() && m_nDroppedLines == 0))
    return;
  if (m_nDroppedLines > 0)
    m_pView->LogFrontDropped(QString(), m_nDroppedLines);
  m_pView->SetLogText(m_strStatusLog);
  m_bViewShowsLog = true;
}

void CStatusLog::AddStatusLine(const QString& text) {
  // An emptied log (saved) starts its count of dropped lines again.
  if (m_strStatusLog.isEmpty())
    SetDroppedLines(0);
  const qsizetype from = m_strStatusLog.size();
  m_strStatusLog += text;
  if (m_pView) {
    if (m_bViewShowsLog)
      m_pView->AppendLogText(m_strStatusLog, from);
    else
      m_pView->SetLogText(m_strStatusLog);
    m_bViewShowsLog = true;
  }
  KeepWithinLimit();
}

void CStatusLog::SetDroppedLines(qint64 lines) {
  if (m_nDroppedLines == lines)
    return;
  m_nDroppedLines = lines;
  if (m_pView)
    m_pView->LogFrontDropped(QString(), lines);
}

void CStatusLog::KeepWithinLimit() {
  const qsizetype size = m_strStatusLog.size();
  if (size <= m_nHoldLimit)
    return;
  // Down to three quarters, cut after the next line end; only a last line longer than what
  // is kept is cut inside (never inside a line end pair: its "\n" would have been found).
  const qsizetype want = size - m_nHoldLimit * 3 / 4;
  const qsizetype lineEnd = m_strStatusLog.indexOf(QLatin1Char('\n'), want - 1);
  const qsizetype cut = lineEnd >= 0 && lineEnd + 1 < size ? lineEnd + 1 : want;
  const QString dropped = m_strStatusLog.left(cut);
  m_strStatusLog.remove(0, cut);
  qint64 lines = dropped.count(QLatin1Char('\n'));
  if (!dropped.endsWith(QLatin1Char('\n')))
    ++lines;  // a line cut in two counts as gone
  m_nDroppedLines += lines;
  if (m_pView)
    m_pView->LogFrontDropped(dropped, m_nDroppedLines);
}

void CStatusLog::AddStatusLineTimed(const QString& text) {
  AddStatusLine(FormatTimeStamp() + text);
}

void CStatusLog::ClearStatusLog() {
  m_strStatusLog.clear();
  SetDroppedLines(0);
  if (m_pView) {
    m_pView->SetLogText(QString());
    m_bViewShowsLog = true;
  }
}

bool CStatusLog::SaveStatusLog(const QString& path) {
  // Written whole under a temporary name, so a failed save leaves the old file as it was and
  // the log in memory whole.
  const std::string bytes = CStringToStdString(m_strStatusLog);
  const bool written = qxms::WriteFileWhole(path, bytes.data(), static_cast<qint64>(bytes.size()));
  if (!written) {
    AddStatusLineTimed(QStringLiteral("Status not saved: cannot write \"%1\"\r\n").arg(path));
    return false;
  }
  m_strStatusLog.clear();
  // The pane keeps showing the saved text until the next line replaces it.
  m_bViewShowsLog = false;
  return true;
}
