/*
 * Transfers a project to or from a server by running one command-line tool after another and
 * showing their output in a console that is also logged. OnInitDialog queues the runs and calls
 * RunNext; the redirector starts a run, feeds its output to the console, and calls RunNext again
 * when the run ends. Downloads land in a staging folder, a worker thread checks them, and they
 * move into the project together after the checks pass. Every finished transfer goes through
 * OnTransferDone or OnTransferFailed, which stop the worker before dropping the staging folder and
 * save the log before ending the dialog.
 */
#include "ui/dialogcallconsole.h"

#include "core/filecipher.h"
#include "core/imagepack.h"
#include "core/jsonfile.h"
#include "platform/appglobals.h"
#include "platform/childprocess.h"
#include "platform/filereader.h"
#include "platform/filewriter.h"
#include "platform/httphead.h"
#include "platform/text8.h"
#include "ui/templatecontrols.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <new>

using qxms::IDCANCEL;
using qxms::IDOK;

namespace {

// The classic system error codes a failed start reports.
constexpr unsigned kExecFormatError = 8;
constexpr int kHttpNotFound = 404;
constexpr char kImagePackId[] = "_prj.png";
constexpr char kLibraryId[] = "_prj.lib";
constexpr char kCancelledLine[] = "The download was cancelled. The local project is left as it was.";

// The project file and the controllers' panel files: JSON.
bool IsPanelFile(const QString& fileId) { return fileId.endsWith(QLatin1String(".qcp")); }

QByteArray Eight(const QString& text) {
  const std::string bytes = qxms::ToEightBit(text);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Turns a piece of output into one replacement: the document from edit.from to its end becomes
// edit.text. A carriage return without a line feed starts the current line over, as progress
// displays do. With "10%" already shown on a line starting at 0, the piece "\r20%" gives from 0
// and text "20%", so the line is overwritten.
ConsoleEdit ConvertConsoleOutput(const QByteArray& piece, int textLength, int lineStart) {
  ConsoleEdit edit;
  edit.from = textLength;
  int outLine = 0;  // where the current line of the converted text begins
  bool lineFeed = false;
  for (qsizetype i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '\n') {
      edit.text += QLatin1Char('\n');
      outLine = static_cast<int>(edit.text.size());
      lineFeed = true;
    } else if (c == '\r') {
      if (i + 1 < piece.size() && piece[i + 1] == '\n')
        continue;  // the line feed makes the line break
      if (lineFeed) {
        // The current line began within this piece, so the converted text is cut back to it:
        // "a\nb\rc" becomes "a\nc".
        edit.text.truncate(outLine);
      } else {
        edit.text.clear();
        edit.from = lineStart;  // rewrite the console's last line
      }
    } else {
      // Each byte becomes one character, which keeps the positions countable. The cast keeps bytes
      // above 127 from turning negative where char is signed.
      edit.text += QChar(static_cast<uchar>(c));
    }
  }
  // This is the position in the document once the edit is made; the caller passes it back in with
  // the next piece.
  edit.lineStart = edit.from + outLine;
  return edit;
}

// ---- CRedirector ----

CRedirector::CRedirector(QObject* parent) : QObject(parent) {}

CRedirector::~CRedirector() {
  // With no owner, nothing in the closing can call back into a dialog that is itself being
  // destroyed.
  m_pOwner = nullptr;
  Close(kSilent);
}

bool CRedirector::Open(const qxms::ToolRun& run) {
  // The error mark belongs to a single run, so it is cleared before the next one starts.
  m_bError = 0;
  Close(kSilent);
  auto* child = new QProcess;
  connect(child, &QProcess::readyRead, this, &CRedirector::ReadOutput);
  connect(child, &QProcess::finished, this, &CRedirector::OnFinished);
  connect(child, &QProcess::errorOccurred, this, &CRedirector::OnError);
  // The pointer is set before the start, because the slots connected above work through m_pChild.
  m_pChild = child;
  int error = 0;
  if (!qxms::StartToolRun(*child, run, &error)) {
    m_pChild = nullptr;
    delete child;
    WriteStdError(QString::asprintf("Redirect console error: %x\r\n", static_cast<unsigned>(error)).toLatin1());
    return false;
  }
  return true;
}

void CRedirector::ReadOutput() {
  if (!m_pChild)
    return;
  const QByteArray piece = m_pChild->readAll();
  if (!piece.isEmpty())
    WriteStdOut(piece);
}

void CRedirector::OnFinished(int exitCode, QProcess::ExitStatus status) {
  // This must come before Close: the last output may hold "Error", which sets m_bError and turns a
  // zero exit code into a failure.
  ReadOutput();  // what the child wrote last
  Close(status == QProcess::NormalExit && exitCode == 0 ? kEnded : kFailed);
}

void CRedirector::OnError(QProcess::ProcessError error) {
  if (error != QProcess::FailedToStart)
    return;  // a crash also ends with finished
  WriteStdError(QString::asprintf("Redirect console error: %x\r\n", kExecFormatError).toLatin1());
  // A child that never started sends no finished signal, so the run has to be closed here or the
  // queue would stall.
  Close(kFailed);
}

void CRedirector::Close(int code) {
  if (QProcess* child = m_pChild) {
    // The pointer is dropped before anything else happens, so a call that comes back in here finds
    // no child to end twice.
    m_pChild = nullptr;
    qxms::EndChildLater(child);  // may be inside the child's own signal: never deleted here
  }
  // Telling the owner comes last, because RunNext may call Open on this same object at once or end
  // the dialog. A run counts as successful when it ended with kEnded and its output raised no
  // error mark; kSilent tells the owner nothing.
  if (m_pOwner && code < kSilent)
    m_pOwner->RunNext(code == kEnded && !m_bError);
}

void CRedirector::WriteStdOut(const QByteArray& text) {
  if (m_pOwner)
    m_pOwner->WriteLog(text);
}

void CRedirector::WriteStdError(const QByteArray& text) {
  if (m_pOwner)
    m_pOwner->WriteLog(text);
}

// ---- CEditRedirector ----

void CEditRedirector::WriteStdOut(const QByteArray& text) {
  // The log takes the bytes as they came, carriage returns included; the conversion below is for
  // the display alone.
  if (m_pOwner)
    m_pOwner->WriteLog(text);
  if (!m_pEdit)
    return;
  // The search is case-sensitive, so "error" in small letters does not mark the run as failed.
  if (text.contains("Error")) {
    m_bError = 1;
    QFile errors(g_strAppFolder + QLatin1String(CDialogCallConsole::kErrorLogFile));
    if (qxms::OpenRegularFile(errors, QIODevice::ReadWrite)) {
      // The file is opened for reading and writing, which keeps its old contents; moving to the
      // end makes this an append.
      errors.seek(errors.size());
      errors.write(text);
    }
  }
  QTextDocument* document = m_pEdit->document();
  // characterCount also counts the final paragraph end, so an empty document gives 1 and a length
  // of 0.
  const int length = document->characterCount() - 1;
  const ConsoleEdit edit = ConvertConsoleOutput(text, length, std::min(m_nLineStart, length));
  QTextCursor cursor(document);
  // A cursor of its own replaces everything from edit.from to the end and leaves the user's
  // selection cursor in the widget alone. When edit.from equals the length, this is a plain
  // append.
  cursor.setPosition(edit.from);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.insertText(edit.text);
  m_nLineStart = edit.lineStart;
  m_pEdit->verticalScrollBar()->setValue(m_pEdit->verticalScrollBar()->maximum());
}

void CEditRedirector::WriteStdError(const QByteArray& text) {
  // The word "Error" in this prefix also goes through the search in WriteStdOut, so writing to
  // this channel marks the run as failed and adds the line to the error file.
  WriteStdOut("\r\nError message: ");
  WriteStdOut(text);
}

// ---- CDialogCallConsole ----

CDialogCallConsole::CDialogCallConsole(QWidget* parent) : CDialog(IDD, parent) {
  setWindowTitle(QStringLiteral("Access to Tessaly Server"));
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(8);
  SetTemplate(400, 300, font);
  auto* edit = new QPlainTextEdit;
  edit->setReadOnly(true);
  // Without this the edit would keep undo steps for all the output it ever showed.
  edit->setUndoRedoEnabled(false);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setFont(font);
  AddControl(IDC_CONSOLE_EDIT, edit, 0, 0, 400, 280);
  connect(tmpl::Button(*this, IDC_CANCEL_TRANSFER, QStringLiteral("Cancel"), 175, 283, 50),
          &QPushButton::clicked, this, [this] { OnCancelTransfer(); });
}

CDialogCallConsole::~CDialogCallConsole() {
  // The worker must be joined first: it uses m_stopCheck, and destroying a std::thread that is
  // still joinable ends the program.
  StopChecking();
  SaveLog();
  m_redirector.m_pOwner = nullptr;
  m_redirector.Close(CRedirector::kSilent);
}

void CDialogCallConsole::WriteLog(const QByteArray& text) {
  if (m_bLogOpen)
    m_Log += text;
}

bool CDialogCallConsole::SaveLog() {
  if (!m_bLogOpen)
    return m_bLogSaved;
  // Closing the log first has two effects: a later call returns the stored result without writing
  // again, and the failure line below appears in the console without being added to m_Log.
  m_bLogOpen = false;
  QString error;
  m_bLogSaved = qxms::WriteFileWhole(m_strLogPath, m_Log, &error);
  if (!m_bLogSaved)
    ConsoleLine(QStringLiteral("The console log \"%1\" cannot be written (%2); the old one is kept.").arg(m_strLogPath, error));
  return m_bLogSaved;
}

void CDialogCallConsole::ConsoleLine(const QString& text) {
  // The dialog's own messages take the same way as the tools' output, so they reach both the
  // console and the log.
  m_redirector.WriteStdOut(Eight(text) + "\r\n");
}

// Names of controllers and of the project become parts of local paths, so they are checked here
// before a file name is built from them.
bool CDialogCallConsole::CheckName(const QString& name) {
  if (qxms::IsPlainFileName(name))
    return true;
  ConsoleLine(QStringLiteral("Skipped \"%1\": not a file name.").arg(name));
  return false;
}

void CDialogCallConsole::AddUpload(const QString& file, const QString& extra) {
  m_arrCommands.push_back(qxms::UploadRun(g_strAppFolder, m_strAddress, file, m_strUser, m_strPassword,
                                          m_strServerProject, extra));
}

// Queues one download. A command and its Download record are added together, so in a download both
// lists share their indexes; RunNext and SkipMissingFile depend on that to find the record of the
// run that just ended. The output path is not written by the run, which fetches to the staged
// path.
void CDialogCallConsole::AddDownload(const QString& fileId, const QString& output) {
  const QString staged = m_pStaging->Stage(output);
  const QString answer = staged + QStringLiteral(".answer");
  m_arrCommands.push_back(qxms::DownloadRun(g_strAppFolder, m_strAddress, fileId, staged, m_strUser, m_strPassword,
                                            m_strServerProject, DownloadLimit(fileId), answer));
  m_arrDownloads.push_back({fileId, output, answer});
}

qint64 CDialogCallConsole::DownloadLimit(const QString& fileId) const {
  // A positive m_nMaxFileBytes replaces the limits by kind. The same limit goes to the download
  // run and to the later check in FileProblem.
  if (m_nMaxFileBytes > 0)
    return m_nMaxFileBytes;
  return IsPanelFile(fileId) ? qxms::kMaxDocumentFileBytes : qxms::kMaxBinaryFileBytes;
}

bool CDialogCallConsole::SkipMissingFile() {
  // The project file (the first download) is the one file the server must hold.
  if (m_bUpload || m_bCancelled || m_nNextCommand < 2 || m_nNextCommand > static_cast<int>(m_arrDownloads.size()))
    return false;
  // m_nNextCommand already points past the run that ended: after the second run it is 2, and the
  // record is at index 1.
  const Download& d = m_arrDownloads[static_cast<size_t>(m_nNextCommand - 1)];
  // Only "not found" is forgiven; another status, or no answer at all, still fails the transfer.
  if (qxms::LastHttpStatus(d.answerFile) != kHttpNotFound)
    return false;
  // Unstaging leaves the file without a staged path, so FinishDownload does not check it.
  m_pStaging->Unstage(d.destination);
  ConsoleLine(QStringLiteral("\"%1\" is not on the server: skipped, the local copy is left as it was.").arg(d.fileId));
  return true;
}

// Returns an empty text when the answer can be taken, else the reason it cannot. The kind of
// answer is judged first, then whether the staged file has the size the answer calls for; a file
// that is not there counts as 0 bytes.
QString CDialogCallConsole::AnswerProblem(const Download& d) const {
  const qxms::HttpAnswerHead head = qxms::ReadAnswerReport(d.answerFile);
  const QString unplain = head.Unplain();
  if (!unplain.isEmpty())
    return unplain;
  // An answer that ended where the connection closed may be cut anywhere, even where the
  // content looks whole (between two image-pack entries).
  const QFileInfo staged(m_pStaging->StagedPath(d.destination));
  const QString unwhole = head.Unwhole(staged.isFile() ? staged.size() : 0);
  return unwhole.isEmpty() ? unwhole : QStringLiteral("it may be cut short: %1").arg(unwhole);
}

void CDialogCallConsole::DownloadFailed(const QString& fileId, const QString& why) {
  ConsoleLine(QStringLiteral("The download of \"%1\" failed: %2. The local project is left as it was.").arg(fileId, why));
}

QString CDialogCallConsole::ReadProjectJson(const QString& path, Json::Value& root) {
  QByteArray bytes;
  switch (qxms::ReadWholeFile(path, qxms::kMaxDocumentFileBytes, bytes)) {
  case qxms::WholeFileRead::CannotRead:
    return QStringLiteral("nothing arrived");
  case qxms::WholeFileRead::TooLarge:
    // Dropping the last character lets the ready-made text stand inside the callers' sentences,
    // which add their own punctuation.
    return qxms::FileTooLargeText(QFileInfo(path).fileName(), qxms::kMaxDocumentFileBytes).chopped(1);
  case qxms::WholeFileRead::NotRegular:
    return qxms::FileNotRegularText(QFileInfo(path).fileName()).chopped(1);
  case qxms::WholeFileRead::Read:
    break;
  }
  QString why;
  switch (ReadJsonText(bytes.toStdString(), root, &why)) {
  case JsonRead::Read:
    break;
  case JsonRead::Refused:
    return JsonFileRefusedText(QFileInfo(path).fileName(), why).chopped(1);
  case JsonRead::Malformed:
    return QStringLiteral("it is not whole JSON");
  }
  return {};
}

QString CDialogCallConsole::JsonProblem(const QString& path) {
  Json::Value root;
  return ReadProjectJson(path, root);
}

// Returns an empty text for a file that passes. It runs on the worker thread, so it works from the
// FileCheck and the stop flag and must not touch widgets or the dialog's changing members.
QString CDialogCallConsole::FileProblem(const FileCheck& check, const std::atomic<bool>& stop) {
  const QFileInfo info(check.path);
  if (!info.isFile())
    return QStringLiteral("nothing arrived");
  // The size is compared before reading, so an oversized file is refused without being loaded.
  if (info.size() > check.limit)
    return QStringLiteral("it is larger than %1 bytes").arg(check.limit);
  if (IsPanelFile(check.fileId))
    return JsonProblem(check.path);
  QByteArray bytes;
  if (qxms::ReadWholeFile(check.path, check.limit, bytes) != qxms::WholeFileRead::Read)
    return QStringLiteral("it cannot be read back");
  if (check.fileId == QLatin1String(kImagePackId)) {
    // The stop flag goes along so that a long image check can end early when the dialog closes.
    const QString problem = ImagePackProblem(bytes, &stop);
    return problem.isEmpty() ? problem : QStringLiteral("the image pack is not whole (%1)").arg(problem);
  }
  // An enciphered file must decipher whole; a plain one of another kind cannot be checked.
  auto length = static_cast<uint64_t>(bytes.size());
  // The result is read in three ways: 0 refuses the file, 1 means that bytes now holds length
  // deciphered bytes, and anything else leaves the file to be taken as plain, at its full size.
  const int deciphered = CFileCipher().DecryptMemory(bytes, length);
  if (deciphered == 0)
    return QStringLiteral("the enciphered file is not whole");
  // The project's library is JSON, plain or enciphered.
  Json::Value root;
  // The parsed value is thrown away; what counts is that the text parses.
  if (check.fileId == QLatin1String(kLibraryId) &&
      !ParseJson(std::string(bytes.constData(), deciphered == 1 ? static_cast<size_t>(length) : bytes.size()), root))
    return QStringLiteral("it is not whole JSON");
  return {};
}

void CDialogCallConsole::FinishDownload() {
  // The list is built before the thread starts and holds its own copies of names, paths and
  // limits, so the worker never reads m_arrDownloads or m_pStaging.
  std::vector<FileCheck> checks;
  for (const Download& d : m_arrDownloads) {
    const QString staged = m_pStaging->StagedPath(d.destination);
    if (!staged.isEmpty())  // else skipped: not on the server
      checks.push_back({d.fileId, staged, DownloadLimit(d.fileId)});
  }
  ConsoleLine(QStringLiteral("Checking the downloaded files..."));
  // Parsing and decoding take seconds for a large project: a worker does it while the window
  // goes on, and its verdict comes back through the event loop.
  m_bChecking = true;
  // StopChecking leaves this flag set, so it must be cleared before the worker starts or each file
  // would be reported as stopped.
  m_stopCheck = false;
  m_checker = std::thread([this, checks = std::move(checks)] {
    QString fileId, problem;
    for (const FileCheck& check : checks) {
      try {
        problem = m_stopCheck ? QStringLiteral("stopped") : FileProblem(check, m_stopCheck);
      } catch (const std::bad_alloc&) {
        // A file the check cannot have the memory for is not taken; the program goes on.
        problem = QStringLiteral("it could not be checked: out of memory");
      }
      // The first problem ends the checks, because one bad file is enough to refuse the whole
      // download.
      if (!problem.isEmpty()) {
        fileId = check.fileId;
        break;
      }
    }
    // The call is queued to run on the dialog's thread. Called directly, OnFilesChecked would
    // touch widgets from the worker and make the worker join itself.
    QMetaObject::invokeMethod(
        this, [this, fileId, problem] { OnFilesChecked(fileId, problem); }, Qt::QueuedConnection);
  });
}

void CDialogCallConsole::OnFilesChecked(const QString& fileId, const QString& problem) {
  if (!m_bChecking)
    return;  // the dialog ended meanwhile
  StopChecking();
  if (!problem.isEmpty()) {
    DownloadFailed(fileId, problem);
    OnTransferFailed();
    return;
  }
  QString failed;
  // The fetched files go to their final places here, after all of them passed, so a failed check
  // leaves the project's files untouched.
  if (!m_pStaging->MoveIn(&failed)) {
    ConsoleLine(QStringLiteral("The downloaded files cannot be moved in (\"%1\" cannot be replaced). The local project is "
                               "left as it was.").arg(failed));
    OnTransferFailed();
    return;
  }
  OnTransferDone();
}

void CDialogCallConsole::StopChecking() {
  // The order matters: clearing m_bChecking makes a verdict already queued count for nothing, the
  // flag tells the worker to quit, and the join waits until it has. After that the staged files
  // may be removed. With no worker running this does no harm.
  m_bChecking = false;
  m_stopCheck = true;
  if (m_checker.joinable())
    m_checker.join();
}

// Adds the controllers listed in a project file to out, which is not cleared first. A missing file
// or a missing list counts as success with nothing added; false means that the file is there but
// cannot be read. Entries without a name or an id are passed over.
bool CDialogCallConsole::ReadControllers(const QString& path, std::vector<Controller>& out, QString* problem) {
  if (!QFileInfo::exists(path))
    return true;  // no project file: no controllers
  Json::Value root;
  const QString why = ReadProjectJson(path, root);
  if (!why.isEmpty()) {
    if (problem)
      *problem = why;
    return false;
  }
  const Json::Value* list = root.isObject() ? JsonGet(root, "controllers", Json::arrayValue) : nullptr;
  if (!list)
    return true;
  for (const Json::Value& entry : *list) {
    std::string name, id;
    if (!entry.isObject() || !JsonGetString(entry, "name", name) || !JsonGetString(entry, "id", id))
      continue;
    int isRem = 0;
    JsonGetInt(entry, "is_rem", isRem);
    out.push_back({QString::fromStdString(name), QString::fromStdString(id), isRem});
  }
  return true;
}

bool CDialogCallConsole::OnInitDialog() {
  CDialog::OnInitDialog();
  // The log is kept in memory and written whole at the end, so an old log is replaced only by a
  // whole new one.
  m_strLogPath = g_strProjectResFolder + QLatin1String(kLogFile);
  m_Log.clear();
  m_bLogOpen = true;
  m_bLogSaved = false;
  // The owner is set before the first ConsoleLine, because without it no text reaches the log.
  m_redirector.m_pOwner = this;
  auto* edit = Item<QPlainTextEdit>(IDC_CONSOLE_EDIT);
  edit->clear();
  m_redirector.m_pEdit = edit;
  m_redirector.m_nLineStart = 0;
  m_arrCommands.clear();
  m_nNextCommand = 0;
  m_strAddress = qxms::ProjectServer().address;

  const QString problem = qxms::ServerAddressProblem(m_strAddress);
  if (!problem.isEmpty()) {
    ConsoleLine(problem);
    // This ends the dialog before its loop begins; DoModal notices and returns the result without
    // showing the window.
    OnTransferFailed();
    return true;
  }

  if (m_bUpload) {
    setWindowTitle(QStringLiteral("Upload to Tessaly Server"));
    AddUpload(m_strLocalFolder + g_strProjectName);
    for (const char* suffix : {"_prj.qcp", "_prj.lib", "_prj.png", "_prj.drv"})
      AddUpload(m_strLocalPrefix + QLatin1String(suffix));
    std::vector<Controller> controllers;
    QString problem;
    if (!ReadControllers(m_strLocalPrefix + QStringLiteral("_prj.qcp"), controllers, &problem)) {
      ConsoleLine(QStringLiteral("The project file %1_prj.qcp cannot be read (%2): nothing is sent.")
                      .arg(m_strLocalPrefix, problem));
      return true;  // nothing runs; Cancel ends the dialog
    }
    for (const Controller& c : controllers) {
      // A controller with isRem 2 is not sent. One below 1 is sent with its id as the extra
      // argument, and one with 1 is sent with an empty extra.
      if (c.isRem == 2 || !CheckName(c.name))
        continue;
      AddUpload(m_strLocalPrefix + c.name + QStringLiteral(".qcp"), c.isRem < 1 ? c.id : QString());
    }
  } else {
    setWindowTitle(QStringLiteral("Download from Tessaly Server"));
    // The project's name also names local files.
    if (!CheckName(m_strServerProject)) {
      OnTransferFailed();
      return true;
    }
    m_pStaging = std::make_unique<qxms::CStagingFolder>(m_strLocalFolder);
    m_arrDownloads.clear();
    if (!m_pStaging->IsValid()) {
      ConsoleLine(QStringLiteral("No download folder can be made in %1: nothing is fetched.").arg(m_strLocalFolder));
      OnTransferFailed();
      return true;
    }
    // At first the project file is the only download queued, since the names of the controllers'
    // files are not known before it has arrived. RunNext adds the others.
    AddDownload(QStringLiteral("_prj.qcp"), m_strLocalPrefix + QStringLiteral("_prj.qcp"));
  }
  // With m_nNextCommand at 0 there is no earlier run to judge, so this simply starts the first
  // command.
  RunNext(true);
  return true;
}

// Moves the queue on, at the start and after each run. It first judges the run that just ended,
// then stops on a failure or a cancel, then either finishes or starts the next command. During a
// download m_nNextCommand - 1 is the index of the run that ended.
void CDialogCallConsole::RunNext(bool previousSucceeded) {
  const Download* last = !m_bUpload && m_nNextCommand > 0 && m_nNextCommand <= static_cast<int>(m_arrDownloads.size())
                             ? &m_arrDownloads[static_cast<size_t>(m_nNextCommand - 1)]
                             : nullptr;
  // A file the server does not have turns the failed run into a success, so the queue goes on with
  // the next one.
  if (!previousSucceeded && SkipMissingFile()) {
    previousSucceeded = true;
  } else if (previousSucceeded && last && !m_bCancelled) {
    // The tool ends well on any status below 400: only a whole, plain 200 answer is a file.
    const QString refused = AnswerProblem(*last);
    if (!refused.isEmpty()) {
      DownloadFailed(last->fileId, refused);
      OnTransferFailed();
      return;
    }
  }
  if (m_arrCommands.empty() || !previousSucceeded || m_bCancelled) {
    if (!m_bUpload && m_bCancelled) {
      ConsoleLine(QString::fromLatin1(kCancelledLine));
    } else if (last) {
      // The status or the head when one came (curl fails at 400 and above), else curl's line says why.
      const qxms::HttpAnswerHead head = qxms::ReadAnswerReport(last->answerFile);
      // With status 0 and no fault no answer arrived, so there is nothing to quote and the general
      // reason below is used.
      const QString said = head.status != 0 || !head.fault.isEmpty() ? head.Unplain() : QString();
      DownloadFailed(last->fileId, said.isEmpty() ? QStringLiteral("the transfer stopped short or was refused") : said);
    }
    OnTransferFailed();
    return;
  }
  if (m_nNextCommand >= static_cast<int>(m_arrCommands.size())) {
    // A download reaches the end of its queue twice. With m_nNextCommand at 1 only the project
    // file is there and the rest is queued below; since at least four more files are added, the
    // second time the count is above 1 and the checks begin.
    if (m_bUpload || m_nNextCommand != 1) {
      if (m_bUpload)
        OnTransferDone();
      else
        FinishDownload();
      return;
    }
    // The project file is here (in the staging folder): it must parse before the rest follows.
    const QString project = m_pStaging->StagedPath(m_strLocalPrefix + QStringLiteral("_prj.qcp"));
    const QString problem = JsonProblem(project);
    if (!problem.isEmpty()) {
      DownloadFailed(QStringLiteral("_prj.qcp"), problem);
      OnTransferFailed();
      return;
    }
    // Adding records can move m_arrDownloads in memory, so last must not be used from here on.
    AddDownload(m_strServerProject + QStringLiteral(".qsp"), m_strLocalFolder + m_strServerProject + QStringLiteral(".qsp"));
    for (const char* suffix : {kLibraryId, kImagePackId, "_prj.drv"})
      AddDownload(QLatin1String(suffix), m_strLocalPrefix + QLatin1String(suffix));
    std::vector<Controller> controllers;
    // The return value is not needed: the same file was parsed by JsonProblem just above.
    ReadControllers(project, controllers);
    for (const Controller& c : controllers)
      if (CheckName(c.name))
        AddDownload(c.name + QStringLiteral(".qcp"), m_strLocalPrefix + c.name + QStringLiteral(".qcp"));
  }
  const qxms::ToolRun& run = m_arrCommands[static_cast<size_t>(m_nNextCommand)];
  if (run.program.isEmpty()) {
    OnTransferFailed();
    return;
  }
  // The count goes up before the start, because the end of the run calls RunNext, which looks for
  // its record at m_nNextCommand - 1.
  ++m_nNextCommand;
  if (!m_redirector.Open(run))
    OnTransferFailed();
}

void CDialogCallConsole::OnCancelTransfer() {
  // A running tool is not interrupted: the flag waits until the run ends and RunNext sees it. With
  // no tool running, as during the checks or after an unreadable project file, the dialog has to
  // be ended here.
  m_bCancelled = true;
  if (!m_redirector.IsRunning()) {
    if (m_bChecking)
      ConsoleLine(QString::fromLatin1(kCancelledLine));
    OnTransferFailed();  // nothing runs that would end the dialog
  }
}

void CDialogCallConsole::OnTransferDone() {
  StopChecking();
  m_pStaging.reset();  // what was fetched has moved in, or goes with the folder
  SaveLog();
  EndDialog(IDOK);
}

void CDialogCallConsole::OnTransferFailed() {
  // The worker reads the staged files, so it must have stopped before the folder goes. In an
  // upload there is no folder and the reset does nothing.
  StopChecking();
  m_pStaging.reset();
  SaveLog();
  EndDialog(IDCANCEL);
}

void CDialogCallConsole::OnCancel() {
  // Unlike the Cancel button's OnCancelTransfer, this does not wait for the running tool. The
  // owner is taken away while the child is closed, so no RunNext can start another command, and is
  // put back so that later console lines find the log again.
  m_redirector.m_pOwner = nullptr;
  m_redirector.Close(CRedirector::kSilent);
  m_redirector.m_pOwner = this;
  StopChecking();
  m_pStaging.reset();
  SaveLog();
  CDialog::OnCancel();
}
