// The developer tools' folder and file work runs beside the window: the turns until its end is
// taken in (its files written, its lines in the log, the cursor back).
#pragma once

#include "app/devtools/devtools.h"
#include "common/testwindow.h"

#include <QTest>

inline bool WaitForFolderWork(CTestWindow& frame) {
  return QTest::qWaitFor([&] { return !frame.DevTools().FolderWorkUnderway(); }, 60000);
}
