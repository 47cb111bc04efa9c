/*
 * Moves projects and single files between this program and the project server. The two commands
 * collect their data in a modal dialog, pass it to a modal console and then report one status
 * line. The single-file operations build a tool run instead, and Run checks the server address
 * before RunExternalProcess starts the child process. Their outcome comes back through a callback,
 * which is used up by the first of several possible endings.
 */
#include "app/project/projecttransfer.h"

#include "app/project/sproject.h"
#include "platform/appglobals.h"
#include "platform/childprocess.h"
#include "platform/httphead.h"
#include "platform/stagingfolder.h"
#include "ui/commandrouter.h"
#include "ui/dialogcallconsole.h"
#include "ui/serverdialogs.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

CProjectTransfer::CProjectTransfer(QWidget* window, std::function<const CSProject*()> project, Report report)
    : m_pWindow(window), m_Project(std::move(project)), m_Report(std::move(report)) {}

// RunExternalProcess makes each child process a direct child of this object, so this search finds
// the runs without a separate list.
CProjectTransfer::~CProjectTransfer() {
  // Tools still running are ended, not left writing files.
  for (QProcess* child : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
    qxms::EndChildLater(child, true);
}

void CProjectTransfer::RegisterCommands(CCommandMap& map) {
  map.OnCommand(ID_UPLOAD_SYSTEM_PROJECT, [this] { OnUploadSystemProject(); });
  map.OnCommand(ID_DOWNLOAD_SYSTEM_PROJECT, [this] { OnDownloadSystemProject(); });
}

void CProjectTransfer::OnUploadSystemProject() {
  CGetIDDlg dialog(m_pWindow);
  dialog.m_bUpload = true;
  // Both the callback and the record it gives may be missing; the dialog then starts with a null
  // project and an empty name.
  const CSProject* project = m_Project ? m_Project() : nullptr;
  dialog.SetProject(project, project ? project->m_strName : QString());
  if (dialog.DoModal() == qxms::IDOK)
    RunConsole(dialog);
}

void CProjectTransfer::OnDownloadSystemProject() {
  CGetIDDlg dialog(m_pWindow);
  dialog.m_bUpload = false;  // no server list is fetched: both list texts stay empty
  if (dialog.DoModal() == qxms::IDOK)
    RunConsole(dialog);
}

void CProjectTransfer::RunConsole(const CGetIDDlg& dialog) {
  CDialogCallConsole console(m_pWindow);
  console.m_bUpload = dialog.m_bUpload;
  console.m_strUser = dialog.m_strLogin;
  console.m_strPassword = dialog.m_strPassword;
  console.m_strServerProject = dialog.m_strProjectName;
  console.m_strLocalFolder = dialog.m_strLocation;
  console.m_strLocalPrefix = dialog.m_strLocation + dialog.m_strProjectName;
  const bool done = console.DoModal() == qxms::IDOK;
  if (!m_Report)
    return;
  const QString command = dialog.m_bUpload ? QStringLiteral("Upload System Project") : QStringLiteral("Download System Project");
  QString line = QStringLiteral("%1 \"%2\" ").arg(command, dialog.m_strProjectName);
  if (done) {
    line += dialog.m_bUpload ? QStringLiteral("done.") : QStringLiteral("done: its files are in %1.").arg(dialog.m_strLocation);
  } else {
    // The console's last line says why.
    QString why;
    // The search runs backwards past blank lines: "start\nrefused\r\n\n" gives "refused", the trim
    // taking off the carriage return. A log without text leaves the reason empty.
    const QList<QByteArray> lines = console.m_Log.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend() && why.isEmpty(); ++it)
      why = QString::fromLatin1(it->trimmed());
    line += why.isEmpty() ? QStringLiteral("failed.") : QStringLiteral("failed: %1").arg(why);
  }
  if (console.m_bLogSaved)
    line += QStringLiteral(" The console's output is in %1.").arg(console.m_strLogPath);
  m_Report(line + QStringLiteral("\r\n"));
}

void CProjectTransfer::UploadFile(const QString& first, const QString& second, const QString& third,
                                  const QString& fourth, const QString& fifth, Done done) {
  Run(qxms::UploadRun(g_strAppFolder, qxms::ProjectServer().address, first, second, third, fourth, fifth),
      std::move(done));
}

void CProjectTransfer::DownloadFile(const QString& fileId, const QString& output, const QString& user,
                                    const QString& password, const QString& projectName, Done done) {
  // The answer goes to a folder beside the output, with curl's view of it: it replaces the output
  // only when it is a whole, plain 200 answer, so a refused one leaves the old file as it was.
  auto staging = std::make_shared<qxms::CStagingFolder>(QFileInfo(output).absolutePath());
  // Even this early failure is answered from the event loop, so the caller's code after
  // DownloadFile runs before its callback does.
  if (!staging->IsValid()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  const QString staged = staging->Stage(output);
  const QString answerFile = staging->Path() + QStringLiteral("/answer");
  // The callback shares ownership of the staging folder, which keeps it alive while the tool
  // writes into it and until the answer has been judged.
  Run(qxms::DownloadRun(g_strAppFolder, qxms::ProjectServer().address, fileId, staged, user, password, projectName, 0,
                        answerFile),
      [staging, staged, answerFile, done = std::move(done)](bool ok) {
        const QFileInfo file(staged);
        // The order of the tests counts: MoveIn comes last, so the old output is touched only
        // after the tool succeeded, the staged file exists and the answer report raised no
        // objection.
        done(ok && file.isFile() &&
             qxms::ReadAnswerReport(answerFile).NotAFile(file.size()).isEmpty() && staging->MoveIn());
      });
}

void CProjectTransfer::Run(const qxms::ToolRun& run, Done done) {
  if (!qxms::ServerAddressProblem(qxms::ProjectServer().address).isEmpty()) {
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  RunExternalProcess(run, m_nTimeLimitSeconds, [done = std::move(done)](unsigned result) { done(result == 0); });
}

void CProjectTransfer::RunExternalProcess(const qxms::ToolRun& run, int seconds, Finished finished) {
  auto* child = new QProcess(this);
  // The end, a failed start and the time limit may race: the first one reports.
  auto report = std::make_shared<Finished>(std::move(finished));
  const auto end = [child, report](unsigned result, bool kill) {
    // Emptying the shared callback before calling it makes a second ending harmless: the kill at
    // the time limit can itself raise finished, which then finds nothing to call.
    Finished f = std::exchange(*report, nullptr);
    if (!f)
      return;
    qxms::EndChildLater(child, kill);
    f(result);
  };
  // QProcess keeps unread output in memory, so a talkative tool would make it grow for the whole
  // run.
  connect(child, &QProcess::readyRead, child, [child] { child->readAll(); });  // nothing is shown or kept
  connect(child, &QProcess::finished, this, [end](int exitCode, QProcess::ExitStatus status) {
    end(status == QProcess::NormalExit && exitCode == 0 ? 0 : kFailed, false);
  });
  // Only a failed start is handled here, because finished is not emitted for it. After a crash
  // finished does come, with CrashExit as its status.
  connect(child, &QProcess::errorOccurred, this, [end](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
      end(kFailed, false);
  });
  int error = 0;
  if (!qxms::StartToolRun(*child, run, &error)) {
    qxms::EndChildLater(child);
    QTimer::singleShot(0, this, [report, error] {
      if (Finished f = std::exchange(*report, nullptr))
        f(static_cast<unsigned>(error));
    });
    return;
  }
  // The product is formed in 64 bits and then clamped: 1800 seconds give 1,800,000 ms, a negative
  // limit becomes 0, and more than INT_MAX ms is cut to it.
  const int limitMs = static_cast<int>(std::clamp<qint64>(qint64{seconds} * 1000, 0, INT_MAX));
  // With the child as context, the timer's call is dropped once the child is destroyed.
  QTimer::singleShot(limitMs, child, [end] { end(kFailed, true); });  // past the limit: killed
}
