#include "platform/folders.h"

#include "platform/projectserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace qxms {
namespace {

std::mutex g_mutex;
QString g_programFolder;
QString g_userConfigFolder;

QString WithSlash(QString path) {
  if (!path.endsWith('/'))
    path += '/';
  return path;
}

QString ComputeProgramFolder() {
  const QByteArray home = qgetenv("QXMS_HOME");
  if (!home.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(home));
    return WithSlash(QString::fromLocal8Bit(home));
  }
  const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QDir::currentPath();
  QFileInfo exeInfo(exeDir);
  if (QFileInfo(exeDir + "/res").isDir() && exeInfo.isWritable())
    return WithSlash(exeDir);
  QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (data.isEmpty())
    data = QDir::homePath() + "/.qxms";
  QDir().mkpath(data);
  return WithSlash(data);
}

}  // namespace

QString ProgramFolder() {
  std::lock_guard lock(g_mutex);
  if (g_programFolder.isEmpty())
    g_programFolder = ComputeProgramFolder();
  return g_programFolder;
}

QString ResourceFolder() {
  // The program folder's res/ is the whole run-time data only when it holds the settings every
  // start reads (a portable folder, a test's home); one with only the pictures copied there (an
  // installed program's) adds to the shipped data, file by file, and does not replace it.
  const QString local = ProgramFolder() + "res/";
  if (QFileInfo(local + QLatin1String(kDefaultSettingsFile)).isFile())
    return local;
  if (QCoreApplication::instance()) {
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString beside = exeDir + "/res/";
    if (QFileInfo(beside).isDir())
      return beside;
    // An install (cmake --install, the Debian package): bin/qxms and share/qxms/res under one
    // prefix, wherever that prefix is.
    const QString installed = QDir::cleanPath(exeDir + "/" + QLatin1String(kInstalledResources));
    if (QFileInfo(installed).isDir())
      return WithSlash(installed);
  }
  const QString shared = QStandardPaths::locate(QStandardPaths::AppDataLocation, "res",
                                                QStandardPaths::LocateDirectory);
  return shared.isEmpty() ? local : WithSlash(shared);
}

void ResetFolders() {
  std::lock_guard lock(g_mutex);
  g_programFolder.clear();
}

QString UserConfigFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_userConfigFolder.isEmpty())
      return g_userConfigFolder;
  }
  return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void SetUserConfigFolder(const QString& folder) {
  std::lock_guard lock(g_mutex);
  g_userConfigFolder = folder.isEmpty() ? QString() : WithSlash(folder);
}

}  // namespace qxms
