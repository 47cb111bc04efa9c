// The program-wide texts every part reads: the program's folders, the current project's name
// and folders, the command line, and where posted messages for the main window go.
// Folder texts always end in '/'.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

namespace qxms {
class IMessagePoster;
}

extern QString g_strAppFolder;          // the program folder
extern QString g_strResFolder;          // g_strAppFolder + "res/": the default image folder
extern QString g_strSwitchersFolder;    // g_strAppFolder + "Switchers/"
extern QString g_strPresetsFolder;      // g_strAppFolder + "Presets/"; nothing reads it
extern QString g_strProjectName;        // the current project's file name, empty at start
extern QString g_strProjectFolder;      // the current project's folder
extern QString g_strProjectResFolder;   // project folder + name less its extension + "_res/"
extern QString g_strPackFolder;         // the stem of the image pack path
// The process arguments, program path first (empty until the application starts).
extern QStringList g_strCommandLine;
// The main window's message target from its creation to its destruction (null otherwise);
// worker threads load it and post through it.
extern std::atomic<qxms::IMessagePoster*> g_hMainWnd;

// Forms the folder texts from the program folder (with or without a trailing '/') and resets
// the project texts to their start values.
void InitFolderGlobals(const QString& programFolder);
// A picture the program ships: in the default image folder, else in the installed run-time data
// (an installed program's folder has no res/ of its own).
QString ShippedFilePath(const QString& name);
