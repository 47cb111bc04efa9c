#include "app/log/framelog.h"

#include "app/log/messagepane.h"
#include "platform/appglobals.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

CFrameLog::CFrameLog(IFrameLogHost& host, QObject& window) : m_host(host), m_window(window) {}

CFrameLog::~CFrameLog() = default;

void CFrameLog::AddStatusLine(const QString& text) {
  // Workers post what they have to log; only the window's thread writes the log.
  Q_ASSERT_X(QThread::currentThread() == m_window.thread(), "AddStatusLine", "not on the UI thread");
  m_StatusLog.AddStatusLine(text);
  ShowNewestStatusLine(text);
}

void CFrameLog::AddLastingStatusLine(const QString& text) {
  Q_ASSERT_X(QThread::currentThread() == m_window.thread(), "AddLastingStatusLine", "not on the UI thread");
  m_StatusLog.AddLastingStatusLine(text);
  ShowNewestStatusLine(text);
}

void CFrameLog::WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label,
                                const char* noun, const std::function<QString()>& line) {
  Q_ASSERT_X(QThread::currentThread() == m_window.thread(), "WriteSourceLine", "not on the UI thread");
  const QString written = m_StatusLog.WriteSourceLine(kind, sender, label, noun, line);
  if (!written.isNull())
    ShowNewestStatusLine(written);
}

void CFrameLog::AddStatusLineTimed(const QString& text) { ShowNewestStatusLine(m_StatusLog.AddStatusLineTimed(text)); }

void CFrameLog::PostStatusLine(const QString& line) {
  // Dropped with the window when it goes first.
  QMetaObject::invokeMethod(&m_window, [this, line] { AddStatusLineTimed(line); }, Qt::QueuedConnection);
}

void CFrameLog::ShowNewestStatusLine(const QString& text) {
  if (!m_pMessagePane)
    return;
  // Lines written together (a scan's clash lines) show their last one, an entry of more
  // lines (a unit's text) all of them on one line.
  m_pMessagePane->ShowStatusText(CStatusLog::NewestEntry(text).left(CMessagePane::kLongestText).toString());
}

void CFrameLog::ClearStatusLog() { m_StatusLog.ClearStatusLog(); }

bool CFrameLog::SaveStatusLog() {
  return m_StatusLog.SaveStatusLog(g_strAppFolder + QString::fromLatin1(CStatusLog::kFileName));
}

void CFrameLog::AttachStatusView(CStatusView* view) {
  if (view)
    view->SetMainFrame(this);
  m_StatusLog.SetView(view);  // shows every line logged so far
}
