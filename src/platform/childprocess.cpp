#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace qxms {

bool StartToolRun(QProcess& process, const ToolRun& run, int* errorCode) {
  const QFileInfo program(run.program);
  const int error = !program.exists() ? ENOENT : (!program.isFile() || !program.isExecutable()) ? EACCES : 0;
  if (errorCode)
    *errorCode = error;
  if (error)
    return false;
  if (run.outputFile.isEmpty()) {
    process.setProcessChannelMode(QProcess::MergedChannels);
  } else {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(run.outputFile);
    process.setReadChannel(QProcess::StandardError);  // what readyRead and readAll give
  }
#ifdef Q_OS_UNIX
  if (run.fileSizeLimit > 0) {
    // In the child between fork and exec: only async-signal-safe calls. A write past the limit
    // then fails with EFBIG (the signal ignored) and the tool reports a write error.
    const auto limit = static_cast<rlim_t>(run.fileSizeLimit);
    process.setChildProcessModifier([limit] {
      const struct rlimit bound = {limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &bound);
      ::signal(SIGXFSZ, SIG_IGN);
    });
  }
#endif
  process.start(run.program, run.arguments);
  process.write(run.input);
  process.closeWriteChannel();
  return true;
}

void EndChildLater(QProcess* process, bool killNow) {
  if (!process)
    return;
  QObject::disconnect(process, nullptr, nullptr, nullptr);
  // Kept alive by the application: a child still running when the program ends is killed by
  // the process object's own destructor then.
  process->setParent(QCoreApplication::instance());
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QTimer::singleShot(kChildKillDelayMs, process, [process] { process->kill(); });
  process->closeWriteChannel();
  if (killNow)
    process->kill();
  else
    process->terminate();
}

}  // namespace qxms
