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
    m_pView->LogFrontDropped(QString(), QString(), m_nDroppedLines);
  m_pView->SetLogText(m_strStatusLog);
  m_bViewShowsLog = true;
}

void CStatusLog::AddStatusLine(const QString& text) { Append(text, false); }

void CStatusLog::AddLastingStatusLine(const QString& text) { Append(text, true); }

void CStatusLog::Append(const QString& text, bool lasting) {
  // An emptied log (saved) starts its count of dropped lines again.
  if (m_strStatusLog.isEmpty())
    SetDroppedLines(0);
  const qsizetype from = m_strStatusLog.size();
  m_strStatusLog += text;
  if (lasting && !text.isEmpty() && text.size() <= LastingLimit()) {
    m_Lasting.emplace_back(from, text.size());
    m_nLastingChars += text.size();
    while (m_nLastingChars > LastingLimit()) {
      m_nLastingChars -= m_Lasting.front().second;
      m_Lasting.pop_front();
    }
  }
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
    m_pView->LogFrontDropped(QString(), QString(), lines);
}

void CStatusLog::ForgetLasting() {
  m_Lasting.clear();
  m_nLastingChars = 0;
}

void CStatusLog::KeepWithinLimit() {
  const qsizetype size = m_strStatusLog.size();
  if (size <= m_nHoldLimit)
    return;
  // Down to three quarters with the lasting lines put back, cut after the next line end;
  // only a last line longer than what is kept is cut inside (never inside a line end pair:
  // its "\n" would have been found).
  const qsizetype want = std::min(size, size - m_nHoldLimit * 3 / 4 + m_nLastingChars);
  const qsizetype lineEnd = m_strStatusLog.indexOf(QLatin1Char('\n'), want - 1);
  qsizetype cut = lineEnd >= 0 && lineEnd + 1 < size ? lineEnd + 1 : want;
  // A lasting line is kept whole: one the cut would split stays where it is.
  QString kept;
  size_t moved = 0;
  for (; moved < m_Lasting.size() && m_Lasting[moved].first < cut; ++moved) {
    const auto [start, length] = m_Lasting[moved];
    if (start + length > cut) {
      cut = start;
      break;
    }
    kept += QStringView(m_strStatusLog).mid(start, length);
  }
  const QString dropped = m_strStatusLog.left(cut);
  m_strStatusLog.replace(0, cut, kept);
  const qsizetype shift = kept.size() - cut;
  qsizetype at = 0;
  for (size_t i = 0; i < m_Lasting.size(); ++i) {
    if (i < moved) {
      m_Lasting[i].first = at;
      at += m_Lasting[i].second;
    } else {
      m_Lasting[i].first += shift;
    }
  }
  qint64 lines = dropped.count(QLatin1Char('\n')) - kept.count(QLatin1Char('\n'));
  if (!dropped.isEmpty() && !dropped.endsWith(QLatin1Char('\n')))
    ++lines;  // a line cut in two counts as gone
  m_nDroppedLines += lines;
  if (m_pView)
    m_pView->LogFrontDropped(dropped, kept, m_nDroppedLines);
}

void CStatusLog::AddStatusLineTimed(const QString& text) {
  AddStatusLine(FormatTimeStamp() + text);
}

void CStatusLog::ClearStatusLog() {
  m_strStatusLog.clear();
  ForgetLasting();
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
  ForgetLasting();
  // The pane keeps showing the saved text until the next line replaces it.
  m_bViewShowsLog = false;
  return true;
}
