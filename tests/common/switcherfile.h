// A switcher configuration file in the test's home folder, as the IP System pane lists them.
#pragma once

#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <cstring>

// Writes `json` as Switchers/<name>.swt of the home folder.
inline bool WriteSwitcherFile(const TempHome& home, const QString& name, const char* json) {
  if (!QDir().mkpath(home.Path() + "Switchers"))
    return false;
  QFile file(home.Path() + "Switchers/" + name + ".swt");
  return file.open(QIODevice::WriteOnly) && file.write(json) == static_cast<qint64>(std::strlen(json));
}
