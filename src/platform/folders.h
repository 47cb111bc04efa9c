// Where the program keeps its files.
#pragma once

#include <QString>

namespace qxms {

// The program folder, always ending in '/': QXMS_HOME when set; else the executable's folder
// when res/ lies beside it and it is writable; else the per-user data folder.
QString ProgramFolder();
// Where an install puts res/, from the executable's folder (the install rules in
// CMakeLists.txt put the program in bin/ and res/ in share/qxms/res).
inline constexpr char kInstalledResources[] = "../share/qxms/res";

// The folder of read-only run-time data (res/): the program folder's res/ when it holds the
// shipped settings (a whole copy), else res/ beside the executable, else the installed share
// folder (kInstalledResources from the executable, then the system's data folders), else the
// program folder's res/.
QString ResourceFolder();
// Forgets the cached answer (tests change QXMS_HOME).
void ResetFolders();

// The user's configuration folder, ending in '/', where the toolkit's own state is kept:
// $XDG_CONFIG_HOME, else ~/.config (the folder QSettings' user scope uses); the folder given to
// SetUserConfigFolder instead when one is (tests keep it in their temporary folder).
QString UserConfigFolder();
void SetUserConfigFolder(const QString& folder);

}  // namespace qxms
