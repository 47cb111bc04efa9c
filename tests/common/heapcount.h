// The heap a piece of work uses, counted where glibc's malloc serves the program (the build
// without the address sanitizer, whose own allocator serves every block in its build): this
// program's malloc and free pass each call on to glibc's and count the block on the way.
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

// Every thread's blocks while `work` runs, at their usable size: the most held at once above
// where the heap stood; none in the sanitizer build.
std::optional<qint64> AllThreadsHeapPeak(const std::function<void()>& work);
