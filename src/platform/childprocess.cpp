#include "platform/childprocess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cerrno>

namespace qxms {

bool StartToolRun(QProcess& process, const ToolRun& run, int* errorCode) {
  const QFileInfo program(run.program);
  const int error = !program.exists() ? ENOENT : (!program.isFile() || !program.isExecutable()) ? EACCES : 0;
  if (errorCode)
    *errorCode = error;
  if (error)
    return false;
  process.setProcessChannelMode(QProcess::MergedChannels);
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
