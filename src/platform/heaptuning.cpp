#include "platform/heaptuning.h"

// Any C library header says which C library this is (glibc defines __GLIBC__ in every one): the
// test below needs it first, or the build without precompiled headers leaves the tuning out.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qxms {

namespace {
// Free memory at the heap's top kept before any goes back, and the size from which a block gets
// a mapping of its own (freed at once). Set explicitly, glibc no longer raises either by itself.
constexpr int kKeptTopBytes = 32 * 1024 * 1024;
constexpr int kOwnMappingFrom = 4 * 1024 * 1024;
}  // namespace

void KeepFreedHeap() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
#endif
}

}  // namespace qxms
