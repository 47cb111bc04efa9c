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
// glibc's own largest size of the blocks it keeps apart (64 * sizeof(size_t) / 4).
constexpr int kApartUpTo = 64 * static_cast<int>(sizeof(size_t)) / 4;
}  // namespace

void KeepFreedHeap() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
#endif
}

void SettleFreedHeap() {
#if defined(__GLIBC__)
  // Setting the size folds the blocks kept apart first; the size stays glibc's own.
  mallopt(M_MXFAST, kApartUpTo);
#endif
}

}  // namespace qxms
