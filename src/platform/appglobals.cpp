/*
 * Holds the shared folder and project texts, derives the folders from one program folder, and
 * finds shipped pictures.
 */
#include "platform/appglobals.h"

#include "platform/folders.h"

#include <QFileInfo>

QString g_strAppFolder;
QString g_strResFolder;
QString g_strSwitchersFolder;
QString g_strPresetsFolder;
QString g_strProjectName;
QString g_strProjectFolder;
QString g_strProjectResFolder;
QString g_strPackFolder;
QStringList g_strCommandLine;
std::atomic<qxms::IMessagePoster*> g_hMainWnd{nullptr};

void InitFolderGlobals(const QString& programFolder) {
  g_strAppFolder = programFolder;
  // An empty folder gets no slash, which leaves relative paths such as "res/".
  if (!g_strAppFolder.isEmpty() && !g_strAppFolder.endsWith('/'))
    g_strAppFolder += '/';
  g_strResFolder = g_strAppFolder + QStringLiteral("res/");
  g_strSwitchersFolder = g_strAppFolder + QStringLiteral("Switchers/");
  g_strPresetsFolder = g_strAppFolder + QStringLiteral("Presets/");
  g_strProjectName.clear();
  // Until a project sets its own, the project folders are the program's.
  g_strProjectFolder = g_strAppFolder;
  g_strProjectResFolder = g_strResFolder;
  g_strPackFolder = g_strProjectResFolder;
}

QString ShippedFilePath(const QString& name) {
  const QString own = g_strResFolder + name;
  if (QFileInfo::exists(own))
    return own;
  // Returned without a check, so the file may not exist.
  return qxms::ResourceFolder() + name;
}
