// A top-level window's first expose, prepared before the window is mapped.
#pragma once

class QWidget;

namespace qxms {

// Left to the toolkit, a window's first expose makes its backing store, touches every page of
// it for the first time (about 4 MB at 1280 x 800) and runs each widget's first paint, which
// loads its fonts and style pictures, all in one turn of the loop. Called while `window` shows
// but before it is mapped (from its show event), this makes the backing store at the window's
// size, lays the window out and touches the buffer's pages: the first expose then finds a buffer
// of its own size, which the toolkit keeps and paints the widgets into, once.
void PrepareFirstExpose(QWidget* window);

}  // namespace qxms
