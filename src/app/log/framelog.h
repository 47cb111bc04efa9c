// The program's status log as the window keeps it: the log's lines (CStatusLog), the frame in
// which the Status pane and the status bar's message line paint together, the message line
// that shows the newest entry, and the detail switch for the units' traffic. Every part of the
// program writes here, on the window's thread; a worker posts its line. It answers the Status
// pane's two buttons (IStatusCommands). The window owns it; it reaches the window only through
// IFrameLogHost.
#pragma once

#include "app/log/logframe.h"
#include "app/log/statuslog.h"
#include "app/log/statusview.h"

#include <QString>
#include <cstdint>
#include <functional>

class CMessagePane;
class QObject;

// What the log asks of the window.
class IFrameLogHost {
public:
  virtual ~IFrameLogHost() = default;
  // The field being typed in the Properties pane is judged whole (the Status pane's buttons,
  // as every command, take it first).
  virtual void TakeTypedField() = 0;
};

class CFrameLog : public IStatusCommands {
public:
  // `window`: the object whose thread writes the log; a posted line goes with it.
  CFrameLog(IFrameLogHost& host, QObject& window);
  ~CFrameLog() override;
  CFrameLog(const CFrameLog&) = delete;
  CFrameLog& operator=(const CFrameLog&) = delete;

  QString FormatTimeStamp() { return CStatusLog::FormatTimeStamp(); }
  void AddStatusLine(const QString& text);
  void AddLastingStatusLine(const QString& text);
  void WriteSourceLine(LineSource kind, uint32_t sender, const std::function<QString()>& label, const char* noun,
                       const std::function<QString()>& line);
  void AddStatusLineTimed(const QString& text);
  // Any thread: a worker's log line, appended with a time stamp on the window's thread.
  void PostStatusLine(const QString& line);
  // The status bar's message pane shows the line just logged.
  void ShowNewestStatusLine(const QString& text);

  // --- the Status pane's buttons
  void ClearStatusLog() override;
  // Into "status.txt" in the program's folder.
  bool SaveStatusLog() override;
  void TakeTypedField() override { m_host.TakeTypedField(); }

  // The Status pane's view, on its first showing (null: none): it shows every line logged so
  // far and its buttons reach this log.
  void AttachStatusView(CStatusView* view);
  // The status bar's message pane (null: none), made with the bars from LogFrame().
  void SetMessagePane(CMessagePane* pane) { m_pMessagePane = pane; }
  CMessagePane* MessagePane() const { return m_pMessagePane; }
  // One frame for the Status pane and the message pane: both show a frame's lines in one paint.
  CLogFrame& LogFrame() { return m_LogFrame; }

  // Above 0 the units' traffic is logged in detail.
  int m_bDetailLog = 0;
  CStatusLog m_StatusLog;

private:
  IFrameLogHost& m_host;
  QObject& m_window;
  CLogFrame m_LogFrame;
  CMessagePane* m_pMessagePane = nullptr;  // a child of the status bar
};
