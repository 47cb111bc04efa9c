#include "app/statuslog.h"

#include "core/texthelpers.h"
#include "platform/clock.h"
#include "platform/filewriter.h"

#include <algorithm>
#include <cstddef>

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

CStatusLog::CStatusLog() {
  m_CountTimer.setSingleShot(true);
  m_CountTimer.callOnTimeout([this] { SayDueCounts(); });
}

qsizetype CStatusLog::ShownBreaks(QStringView text) {
  return text.count(QLatin1Char('\r')) + text.count(QLatin1Char('\n')) - text.count(QStringLiteral("\r\n"));
}

void CStatusLog::SetView(IStatusLogView* view) {
  m_pView = view;
  m_bViewShowsLog = false;
  // A view that comes after lines were logged shows them all at once.
  if (!m_pView || (m_strStatusLog.isEmpty() && m_nDroppedLines == 0))
    return;
  if (m_nDroppedLines > 0)
    m_pView->LogFrontDropped({}, m_nDroppedLines);
  m_pView->SetLogText(m_strStatusLog);
  m_bViewShowsLog = true;
}

void CStatusLog::AddStatusLine(const QString& text) { Append(text, false); }

void CStatusLog::AddLastingStatusLine(const QString& text) { Append(text, true); }

void CStatusLog::AfterTake(bool taken) {
  const int64_t now = qxms::Clock().SteadyMs();
  for (const QString& line : m_Budget.TakeDue(now))
    Append(FormatTimeStamp() + line + QStringLiteral("\r\n"), false);
  if (!taken && !m_CountTimer.isActive()) {
    const int64_t due = m_Budget.NextDueMs();
    if (due >= 0)
      m_CountTimer.start(static_cast<int>(std::clamp<int64_t>(due - now, 0, 60000)));
  }
}

void CStatusLog::SayDueCounts() {
  m_CountTimer.stop();
  AfterTake(false);
}

void CStatusLog::Append(const QString& text, bool lasting) {
  // An emptied log (saved) starts its count of dropped lines again, and its opening again.
  if (m_strStatusLog.isEmpty()) {
    SetDroppedLines(0);
    m_nOpeningLines = 0;
  }
  // The session's first lines last while there is room: they never push out lines that name
  // units kept out.
  if (m_nOpeningLines < kOpeningLines) {
    m_nOpeningLines += static_cast<int>(std::max<qsizetype>(1, text.count(QLatin1Char('\n'))));
    lasting = lasting || m_nLastingChars + text.size() <= LastingLimit();
  }
  const qsizetype from = m_strStatusLog.size();
  m_strStatusLog += text;
  if (lasting && !text.isEmpty() && text.size() <= LastingLimit()) {
    m_Lasting.emplace_back(from, text.size());
    m_nLastingChars += text.size();
    while (m_nLastingChars > LastingLimit()) {
      if (!m_Front.empty()) {
        // The oldest lasting line at the front stops lasting: it goes at the next cut.
        const auto [length, breaks] = m_Front.front();
        m_nForgotten += length;
        m_nFrontChars -= length;
        m_nFrontBreaks -= breaks;
        m_nLastingChars -= length;
        m_Front.pop_front();
      } else {
        m_nLastingChars -= m_Lasting.front().second;
        m_Lasting.pop_front();
      }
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
    m_pView->LogFrontDropped({}, lines);
}

void CStatusLog::ForgetLasting() {
  m_Front.clear();
  m_nForgotten = m_nFrontChars = m_nFrontBreaks = 0;
  m_Lasting.clear();
  m_nLastingChars = 0;
}

void CStatusLog::KeepWithinLimit() {
  const qsizetype size = m_strStatusLog.size();
  if (size <= m_nHoldLimit)
    return;
  // Down to three quarters (with the lasting lines of what goes kept): first what stopped
  // lasting at the front, then the oldest lines after the lasting ones there, cut after the
  // next line end; only a last line longer than what is kept is cut inside (never inside a line
  // end pair: its "\n" would have been found). The lasting lines at the front stay where they
  // are, so a view has only the cut to make, whatever they hold.
  const qsizetype frontEnd = m_nForgotten + m_nFrontChars;
  const qsizetype need = size - m_nHoldLimit * 3 / 4 - m_nForgotten;
  qsizetype cut = frontEnd;
  if (need > 0) {
    const qsizetype want = std::min(size, frontEnd + need);
    const qsizetype lineEnd = m_strStatusLog.indexOf(QLatin1Char('\n'), want - 1);
    cut = lineEnd >= 0 && lineEnd + 1 < size ? lineEnd + 1 : want;
  }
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
  if (cut <= frontEnd && m_nForgotten == 0)
    return;
  IStatusLogView::FrontDrop drop;
  drop.forgotten = m_strStatusLog.left(m_nForgotten);
  drop.frontChars = m_nFrontChars;
  drop.frontBreaks = m_nFrontBreaks;
  drop.dropped = m_strStatusLog.mid(frontEnd, cut - frontEnd);
  drop.kept = kept;
  m_strStatusLog.replace(frontEnd, cut - frontEnd, kept);
  m_strStatusLog.remove(0, m_nForgotten);
  for (size_t i = 0; i < moved; ++i) {
    const qsizetype length = m_Lasting[i].second;
    const qsizetype breaks = ShownBreaks(QStringView(drop.dropped).mid(m_Lasting[i].first - frontEnd, length));
    m_Front.emplace_back(length, breaks);
    m_nFrontChars += length;
    m_nFrontBreaks += breaks;
  }
  m_Lasting.erase(m_Lasting.begin(), m_Lasting.begin() + static_cast<std::ptrdiff_t>(moved));
  const qsizetype shift = kept.size() - (cut - frontEnd) - m_nForgotten;
  for (auto& lasting : m_Lasting)
    lasting.first += shift;
  m_nForgotten = 0;
  qint64 lines = drop.forgotten.count(QLatin1Char('\n')) + drop.dropped.count(QLatin1Char('\n')) -
                 kept.count(QLatin1Char('\n'));
  if (!drop.dropped.isEmpty() && !drop.dropped.endsWith(QLatin1Char('\n')))
    ++lines;  // a line cut in two counts as gone
  m_nDroppedLines += lines;
  if (m_pView)
    m_pView->LogFrontDropped(drop, m_nDroppedLines);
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
