// The program's own icon, the one its desktop entry names (dist/qxms.svg), drawn for the window:
// the toolkit here has no SVG reader.
#pragma once

#include <QIcon>

// The icon at the sizes a window manager and a task bar ask for.
QIcon ProgramIcon();
