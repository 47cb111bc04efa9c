// The heap a piece of work uses. Where glibc's malloc serves the program (the build without the
// address sanitizer) this program's malloc and free pass each call on to glibc's and count the
// block on the way; in the sanitizer's build its allocator hooks count every thread's blocks.
#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

struct HeapUse {
  qint64 kept = 0;  // left allocated when the work ended
  qint64 peak = 0;  // the most held at once
};

// This thread's blocks while `work` runs, each at the size of the chunk glibc gives it (header
// and rounding included); none in the sanitizer build.
std::optional<HeapUse> ThreadHeapUse(const std::function<void()>& work);

// Every thread's blocks while `work` runs, at their usable size (at the size asked in the
// sanitizer's build): the most held at once above where the heap stood.
std::optional<qint64> AllThreadsHeapPeak(const std::function<void()>& work);
// The same, with what was left allocated when `work` ended.
std::optional<HeapUse> AllThreadsHeapUse(const std::function<void()>& work);
