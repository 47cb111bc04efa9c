// How the process's heap gives memory back.
#pragma once

namespace qxms {

// Freed heap memory stays with the process for its next use, up to a bound, instead of going
// back to the system at once. Choosing a configuration or showing a panel again builds and frees
// megabytes of small objects each time; given back, each such turn first touches its pages anew,
// one fault a page, which on a virtual machine costs as much as the turn's own work. Call once at
// start-up, before other threads run.
void KeepFreedHeap();

// Folds the small blocks freed since the last time into the heap's free lists. glibc keeps them
// apart and folds all of them at the next large free: a page of 20,000 objects taken apart over
// turns left its last free 20 to 25 ms of folding. Called after each piece of such work, each
// piece folds its own.
void SettleFreedHeap();

// Makes `bytes` of free heap present ahead, at a turn with room: a turn that builds a large panel
// or a scan's switcher takes megabytes of new heap, and on a virtual machine each first touch of
// a page costs a fault as dear as the turn's own work. The memory stays free (KeepFreedHeap
// keeps it), for the next allocations of this thread's heap; it is made in one call per page
// range, not a fault a page.
void MakeHeapAhead(unsigned bytes);

}  // namespace qxms
