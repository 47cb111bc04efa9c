// The program's own icon, the one its desktop entry names (dist/qxms.svg), drawn for the window:
// the toolkit here has no SVG reader. The program's entry sets it once for every window it shows
// (the main window, the panes floating, the dialogs of every job), so it is src/app's.
#pragma once

#include <QIcon>

// The icon, drawn at any size asked; it lists for the window system the sizes a task bar and a
// window list show, and those are drawn beside the start from the first call.
QIcon ProgramIcon();
