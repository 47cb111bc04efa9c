// How the process's heap gives memory back.
#pragma once

namespace qxms {

// Freed heap memory stays with the process for its next use, up to a bound, instead of going
// back to the system at once. Choosing a configuration or showing a panel again builds and frees
// megabytes of small objects each time; given back, each such turn first touches its pages anew,
// one fault a page, which on a virtual machine costs as much as the turn's own work. Call once at
// start-up, before other threads run.
void KeepFreedHeap();

}  // namespace qxms
