// The pool of our own for work beside the window whose size a file sets, or which may wait on
// what it reads. Never the toolkit's shared pool: its raster painter splits large fills over those
// threads (a worker held there holds the window's paint), and the application waits for it as it
// ends. This one is never destroyed and never waited for, so the end never waits for a worker.
#pragma once

class QThreadPool;

namespace qxms {

QThreadPool& FileWorkPool();

}  // namespace qxms
