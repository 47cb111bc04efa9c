// The control-system project's transfer with the maker's file server: the commands that
// upload it (329) and download one (330) through the server dialog and the console, and the
// main window's single-file operations UploadFile, DownloadFile and RunExternalProcess.
//
// Nothing here waits: a tool's end arrives through the event loop and its result through a
// completion call, so the window and the canvas timers go on meanwhile.
#pragma once

#include "platform/projectserver.h"

#include <QObject>
#include <QString>
#include <functional>

class CCommandMap;
class CGetIDDlg;
class CSProject;
class QWidget;

class CProjectTransfer : public QObject {
  Q_OBJECT
public:
  enum : int { ID_UPLOAD_SYSTEM_PROJECT = 329, ID_DOWNLOAD_SYSTEM_PROJECT = 330 };
  static constexpr int kTimeLimitSeconds = 1800;
  // RunExternalProcess's results besides 0 (success) and the start's system error code.
  static constexpr unsigned kFailed = 1;

  using Report = std::function<void(const QString&)>;
  // `window` parents the dialogs; `project` gives the current project record; `report` takes
  // the status line that says how a transfer of the commands ended.
  CProjectTransfer(QWidget* window, std::function<const CSProject*()> project, Report report = {});
  ~CProjectTransfer() override;

  // The commands 329 and 330.
  void RegisterCommands(CCommandMap& map);
  void OnUploadSystemProject();
  void OnDownloadSystemProject();

  using Done = std::function<void(bool)>;
  using Finished = std::function<void(unsigned)>;
  // The upload tool with -u "first" second third "fourth" "fifth" and the upload address; the
  // third text is the password and goes on the tool's input. `done` gets true when the tool
  // ran to its end with exit code 0 within the time limit.
  void UploadFile(const QString& first, const QString& second, const QString& third, const QString& fourth,
                  const QString& fifth, Done done);
  // curl fetching `fileId` of the server project into `output`; `done` gets false also when
  // the answer is no whole, plain 200 answer (another status, a content coding, no end that
  // can be known, or short of it), and `output` is then left as it was.
  void DownloadFile(const QString& fileId, const QString& output, const QString& user, const QString& password,
                    const QString& projectName, Done done);
  // Starts the run; `finished` gets 0 when it ended with exit code 0 within `seconds`, 1 for a
  // time-out (the child is killed), a crash or another exit code, or the system error code
  // when it could not start. Always called later, from the event loop.
  void RunExternalProcess(const qxms::ToolRun& run, int seconds, Finished finished);

  int m_nTimeLimitSeconds = kTimeLimitSeconds;  // tests shorten it

private:
  // The console carries out what the server dialog collected. It ends by itself, often before
  // a person can read it: how it ended goes to the status log.
  void RunConsole(const CGetIDDlg& dialog);
  void Run(const qxms::ToolRun& run, Done done);

  QWidget* m_pWindow;
  std::function<const CSProject*()> m_Project;
  Report m_Report;
};
