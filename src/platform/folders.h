// Where the program keeps its files.
#pragma once

#include <QString>

namespace qxms {

// The program folder, always ending in '/': QXMS_HOME when set; else the executable's folder
// when res/ lies beside it and it is writable; else the per-user data folder.
QString ProgramFolder();
// The folder of read-only run-time data (res/): the program folder's res/ when present,
// else the installed share folder.
QString ResourceFolder();
// Forgets the cached answer (tests change QXMS_HOME).
void ResetFolders();

}  // namespace qxms
