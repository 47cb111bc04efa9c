// The pictures of a page are decoded beside the window: a test that looks at a page's pixels
// waits for them first, as a snapshot does.
#pragma once

#include "project/estexture.h"

#include <QCoreApplication>
#include <QEventLoop>

// Turns the event loop until the store has no decode queued or under way: each decode's end is
// an event the loop takes in, so this waits for events, never for a time.
inline void WaitForPictures(ESTextureCache& cache) {
  while (cache.DecodesPending())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
