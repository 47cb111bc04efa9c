#include "platform/heaptuning.h"

// Any C library header says which C library this is (glibc defines __GLIBC__ in every one): the
// test below needs it first, or the build without precompiled headers leaves the tuning out.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

void MakeHeapAhead(unsigned bytes) {
#if defined(__GLIBC__)
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it
#endif
  // Pieces below the own-mapping size, taken together so that they lie at the heap's top and
  // join it again when freed.
  constexpr size_t kPiece = 1024 * 1024;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  std::vector<void*> pieces;
  pieces.reserve(bytes / kPiece + 1);
  for (size_t made = 0; made < bytes; made += kPiece) {
    void* p = std::malloc(kPiece);
    if (!p)
      break;
    pieces.push_back(p);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + kPiece) & ~(page - 1);
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
      for (uintptr_t at = from; at < to; at += page)
        *reinterpret_cast<volatile char*>(at) = 0;  // a kernel without it: a touch a page
  }
  for (void* p : pieces)
    std::free(p);
#else
  (void)bytes;
#endif
}

void SettleFreedHeap() {
#if defined(__GLIBC__)
  // Setting the size folds the blocks kept apart first; the size stays glibc's own.
  mallopt(M_MXFAST, kApartUpTo);
#endif
}

}  // namespace qxms
