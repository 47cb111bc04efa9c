// The developer tools' folder and file work runs beside the window: the turns until its end is
// taken in (its files written, its lines in the log, the cursor back). `frame`: whatever gives
// the window's developer tools.
#pragma once

#include "app/devtools/devtools.h"

#include <QTest>

template <class Frame>
bool WaitForFolderWork(Frame& frame) {
  return QTest::qWaitFor([&] { return !frame.DevTools().FolderWorkUnderway(); }, 60000);
}
