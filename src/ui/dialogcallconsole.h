// The console that carries out a project transfer with the maker's file server: it builds the
// list of tool runs for an upload or a download of the project, runs them one after another,
// shows their output live with console semantics (a bare carriage return rewrites the line),
// keeps it in "_console.log" and ends by itself with OK when all ran, or with Cancel when one
// failed or the user cancelled.
//
// A download fetches every file into a temporary folder beside the project and moves them in
// only when all arrived whole: each a final 200 answer without a content coding that said where
// it ends and met that end (checked as each run ends), within its size limit, the panel files
// and the library parsing as JSON, the image pack's pictures decoding, an enciphered file
// deciphering. The content check runs on a worker thread. A transfer that fails
// half-way leaves the local project as it was, and the console names the file that failed. A
// file the server does not hold (other than the project file) is skipped and its local copy
// kept: a controller that was never uploaded is no reason to refuse the rest.
//
// The children run as QProcess objects on the UI thread's event loop: their output and their
// end arrive as signals, so no reader thread and no wait is needed.
#pragma once

#include "platform/projectserver.h"
#include "platform/stagingfolder.h"
#include "ui/dialog.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Json {
class Value;
}

class CDialogCallConsole;
class QPlainTextEdit;

// What one piece of output does to the console text: the text from `from` to the end is
// replaced by `text`, after which the last line begins at `lineStart`. Each byte becomes the
// character of the same code; a line feed starts a new line; a carriage return directly
// before a line feed is dropped; any other carriage return goes back to the start of the
// current line (of this piece, or, before any line feed of it, the console's last line).
struct ConsoleEdit {
  int from = 0;
  QString text;
  int lineStart = 0;
};
ConsoleEdit ConvertConsoleOutput(const QByteArray& piece, int textLength, int lineStart);

// Runs one child at a time and hands its output to the sinks.
class CRedirector : public QObject {
  Q_OBJECT
public:
  // The codes of Close: the child ended and its output was read; it was stopped or failed;
  // a close without notice.
  enum : int { kEnded = 0, kFailed = 1, kSilent = 3 };

  explicit CRedirector(QObject* parent = nullptr);
  ~CRedirector() override;  // closes without notice, ending a child that still runs

  // Clears the error flag, closes any earlier child without notice and starts this one; on
  // failure "Redirect console error: %x\r\n" goes to the error sink and the result is false.
  bool Open(const qxms::ToolRun& run);
  // Ends a running child (not waiting for it), then, below kSilent, tells the owner whether
  // the transfer succeeded: kEnded with a clear error flag.
  void Close(int code);
  bool IsRunning() const { return m_pChild != nullptr; }

  virtual void WriteStdOut(const QByteArray& text);
  virtual void WriteStdError(const QByteArray& text);

  int m_bError = 0;  // output held "Error"; the current transfer counts as failed
  CDialogCallConsole* m_pOwner = nullptr;

private:
  void ReadOutput();
  void OnFinished(int exitCode, QProcess::ExitStatus status);
  void OnError(QProcess::ProcessError error);

  QProcess* m_pChild = nullptr;
};

// The redirector whose sink is the console's edit control.
class CEditRedirector : public CRedirector {
  Q_OBJECT
public:
  using CRedirector::CRedirector;

  void WriteStdOut(const QByteArray& text) override;
  void WriteStdError(const QByteArray& text) override;

  QPlainTextEdit* m_pEdit = nullptr;
  int m_nLineStart = 0;  // where the control's last line begins
};

class CDialogCallConsole : public CDialog {
  Q_OBJECT
public:
  enum { IDD = 1242 };
  enum : int {
    IDC_CONSOLE_EDIT = 1060,
    IDC_CANCEL_TRANSFER = 1061,
    ID_TRANSFER_DONE = 1007,
    ID_TRANSFER_FAILED = 1008,
  };
  static constexpr char kLogFile[] = "_console.log";    // in the project's resource folder
  static constexpr char kErrorLogFile[] = "error_log.txt";  // in the program folder, never created

  explicit CDialogCallConsole(QWidget* parent = nullptr);
  ~CDialogCallConsole() override;

  // Appends a piece of output to the log, which is written whole when the dialog ends.
  void WriteLog(const QByteArray& text);
  // Writes the log whole over "_console.log" (once; later calls answer the first result); on
  // failure the old file stays and the console says so.
  bool SaveLog();
  // Starts the next run, or ends the dialog when none is left or the previous one failed.
  void RunNext(bool previousSucceeded);
  void OnCancelTransfer();  // 1061
  void OnTransferDone();    // 1007
  void OnTransferFailed();  // 1008
  // Esc and the close box: ends the dialog with Cancel and ends a running child.
  void OnCancel() override;

  QString m_strLogPath;
  QByteArray m_Log;
  bool m_bLogOpen = false;
  bool m_bLogSaved = false;
  bool m_bUpload = true;
  bool m_bCancelled = false;
  CEditRedirector m_redirector;
  std::vector<qxms::ToolRun> m_arrCommands;
  int m_nNextCommand = 0;
  QString m_strUser, m_strPassword, m_strServerProject, m_strLocalFolder, m_strLocalPrefix;
  qint64 m_nMaxFileBytes = 0;  // above 0: the size limit of every downloaded file (tests)

protected:
  bool OnInitDialog() override;

private:
  void AddUpload(const QString& file, const QString& extra = QString());
  // A download into the staging folder; `output` is where the file goes when all arrived.
  void AddDownload(const QString& fileId, const QString& output);
  // The largest file a download may bring: what the reader of its kind takes.
  qint64 DownloadLimit(const QString& fileId) const;
  // After a failed run: true when the server answered "not found" for a file it may lack; the
  // file is then dropped from the download with a console line.
  bool SkipMissingFile();
  // A controller of a project file: an entry with a string "name" and "id".
  struct Controller {
    QString name, id;
    int isRem;
  };
  // The controllers a project file lists (none without the file); false when it cannot be
  // read or parsed, with why in *problem.
  bool ReadControllers(const QString& path, std::vector<Controller>& out, QString* problem = nullptr);
  // After the last download: every fetched file is checked on a worker (OnFilesChecked gets
  // the verdict), then all move in. A file that fails leaves the project untouched and is
  // named in the console.
  void FinishDownload();
  void OnFilesChecked(const QString& fileId, const QString& problem);
  // Ends a running check and waits for its worker (it stops between files and pictures).
  void StopChecking();
  // The console line of a failed download: which file and why; the project is left as it was.
  void DownloadFailed(const QString& fileId, const QString& why);
  // Why a fetched file that claims JSON is not taken: "" when it parses (into `root`).
  static QString ReadProjectJson(const QString& path, Json::Value& root);
  static QString JsonProblem(const QString& path);
  // One fetched file to check: its id, staged path and size limit.
  struct FileCheck {
    QString fileId, path;
    qint64 limit;
  };
  // Why a fetched file is not taken: "" when it is within its limit and, where its kind is
  // known, its content is whole (the panel
  // files and the library parse as JSON, the image pack's entries fill it and their pictures
  // decode, an enciphered file deciphers). Runs on the checking worker.
  static QString FileProblem(const FileCheck& check, const std::atomic<bool>& stop);
  // A console line about a name that cannot be a local file; false for such a name.
  bool CheckName(const QString& name);
  void ConsoleLine(const QString& text);

  QString m_strAddress;  // the server address in force when the dialog started
  // Download mode: the staging folder and, per command, the file id it fetches.
  struct Download {
    QString fileId, destination, answerFile;
  };
  // Why the answer a download run got is no file ("" when it is one): a whole, plain 200 answer.
  QString AnswerProblem(const Download& d) const;
  std::unique_ptr<qxms::CStagingFolder> m_pStaging;
  std::vector<Download> m_arrDownloads;
  std::thread m_checker;  // the final check of the fetched files
  std::atomic<bool> m_stopCheck{false};
  bool m_bChecking = false;  // a check runs and its verdict is awaited
};
