#include "app/statuslog.h"

#include "core/texthelpers.h"
#include "platform/clock.h"
#include "platform/filewriter.h"

#include <algorithm>

QString CStatusLog::FormatTimeStamp() {
  const QString time = qxms::Clock().LocalNow().toString(QStringLiteral("HH:mm:ss"));
  // The blanks come from a run of 10: short times get at most 10, long ones none.
  const qsizetype blanks = std::clamp<qsizetype>(12 - time.size(), 0, 10);
  return time + QString(blanks, QLatin1Char(' '));
}

void CStatusLog::SetView(IStatusLogView* view) {
  m_pView = view;
  m_bViewShowsLog = false;
}

void CStatusLog::AddStatusLine(const QString& text) {
  const qsizetype from = m_strStatusLog.size();
  m_strStatusLog += text;
  if (!m_pView)
    return;
  if (m_bViewShowsLog)
    m_pView->AppendLogText(m_strStatusLog, from);
  else
    m_pView->SetLogText(m_strStatusLog);
  m_bViewShowsLog = true;
}

void CStatusLog::AddStatusLineTimed(const QString& text) {
  AddStatusLine(FormatTimeStamp() + text);
}

void CStatusLog::ClearStatusLog() {
  m_strStatusLog.clear();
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
