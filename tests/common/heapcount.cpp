/*
 * Measures the heap used while a callback runs, by switching counting on around it and keeping a
 * running total and its highest value. One of two implementations is compiled: allocator hooks
 * under the address sanitizer, or replacements for the C allocation functions that forward to
 * glibc. The replacements feed a per-thread tally and a process-wide atomic one, each behind its
 * own flag. Totals start at zero for each measurement, so they are relative to the heap at that
 * moment.
 */
#include "common/heapcount.h"
#include "common/testpictures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QXMS_SANITIZER_HEAP 1
#endif
#endif
#if !defined(QXMS_SANITIZER_HEAP) && defined(__SANITIZE_ADDRESS__)
#define QXMS_SANITIZER_HEAP 1
#endif

#ifdef QXMS_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>

namespace {
// The sanitizer's allocator serves every block: its hooks count every thread's, at the size asked.
std::atomic<bool> g_bCounting{false};
std::atomic<qint64> g_nLive{0}, g_nPeak{0};
void CountMalloc(const volatile void*, size_t size) {
  if (!g_bCounting.load(std::memory_order_relaxed))
    return;
  const qint64 live = g_nLive.fetch_add(static_cast<qint64>(size)) + static_cast<qint64>(size);
  qint64 peak = g_nPeak.load();
  // A failed exchange reloads the peak, so the loop ends once this total is stored or another
  // thread has recorded one at least as high.
  while (live > peak && !g_nPeak.compare_exchange_weak(peak, live)) {
  }
}
void CountFree(const volatile void* pointer) {
  if (pointer && g_bCounting.load(std::memory_order_relaxed))
    g_nLive.fetch_sub(static_cast<qint64>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}
}  // namespace

// The work still runs here, so its effects are the same; only the figure is absent.
std::optional<HeapUse> ThreadHeapUse(const std::function<void()>& work) {
  work();
  return std::nullopt;
}

std::optional<HeapUse> AllThreadsHeapUse(const std::function<void()>& work) {
  // The hooks are installed once and stay in place; outside a measurement the flag makes them
  // return at once.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
  if (!installed) {
    work();
    return std::nullopt;
  }
  g_nLive = 0;
  g_nPeak = 0;
  g_bCounting = true;
  work();
  g_bCounting = false;
  return HeapUse{g_nLive.load(), g_nPeak.load()};
}

#else

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Every thread's blocks, at their usable size.
std::atomic<bool> g_bCounting{false};
std::atomic<qint64> g_nLive{0}, g_nPeak{0};
// This thread's blocks, at their chunk size.
thread_local bool t_bCounting = false;
thread_local HeapUse t_Use;

qint64 Chunk(void* block) {
  // glibc keeps the chunk size in the word before the block, with flags in its low three bits. On
  // a 64-bit system malloc(100) typically gets a 112-byte chunk: a stored 113 masks to 112, while
  // the usable size is 104.
  return static_cast<qint64>(static_cast<const size_t*>(block)[-1] & ~size_t{7});
}

void Counted(void* block) {
  if (!block)
    return;
  if (t_bCounting) {
    t_Use.kept += Chunk(block);
    t_Use.peak = std::max(t_Use.peak, t_Use.kept);
  }
  if (g_bCounting.load(std::memory_order_relaxed)) {
    const auto size = static_cast<qint64>(malloc_usable_size(block));
    const qint64 live = g_nLive.fetch_add(size) + size;
    qint64 peak = g_nPeak.load();
    while (live > peak && !g_nPeak.compare_exchange_weak(peak, live)) {
    }
  }
}

void Uncounted(void* block) {
  if (!block)
    return;
  // Freeing a block allocated before the measurement also subtracts, so the kept figure can go
  // below zero.
  if (t_bCounting)
    t_Use.kept -= Chunk(block);
  if (g_bCounting.load(std::memory_order_relaxed))
    g_nLive.fetch_sub(static_cast<qint64>(malloc_usable_size(block)));
}

}  // namespace

// The program's own definitions come before the C library's: every caller reaches these.
extern "C" {
void* malloc(size_t n) noexcept {
  void* block = __libc_malloc(n);
  Counted(block);
  return block;
}
void free(void* block) noexcept {
  // Must come before the release, as the size is read from the block's own header.
  Uncounted(block);
  __libc_free(block);
}
void* calloc(size_t n, size_t size) noexcept {
  void* block = __libc_calloc(n, size);
  Counted(block);
  return block;
}
void* realloc(void* old, size_t n) noexcept {
  // Goes through the replacement malloc, which does the counting, so the block is counted once.
  if (!old)
    return malloc(n);
  if (n == 0) {
    free(old);
    return nullptr;
  }
  // Both sizes are taken now because the old block may be gone after the call, but they are
  // subtracted only once it has succeeded.
  const qint64 chunk = Chunk(old);
  const auto usable = static_cast<qint64>(malloc_usable_size(old));
  void* block = __libc_realloc(old, n);
  if (!block)
    return nullptr;  // the old block stands
  if (t_bCounting)
    t_Use.kept -= chunk;
  if (g_bCounting.load(std::memory_order_relaxed))
    g_nLive.fetch_sub(usable);
  Counted(block);
  return block;
}
void* memalign(size_t alignment, size_t n) noexcept {
  void* block = __libc_memalign(alignment, n);
  Counted(block);
  return block;
}
void* aligned_alloc(size_t alignment, size_t n) noexcept { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  // Counted inside memalign, so it is not counted again here; on failure the caller's pointer is
  // left untouched.
  void* block = memalign(alignment, n);
  if (!block)
    return ENOMEM;
  *out = block;
  return 0;
}
}

std::optional<HeapUse> ThreadHeapUse(const std::function<void()>& work) {
  t_Use = {};
  t_bCounting = true;
  work();
  t_bCounting = false;
  return t_Use;
}

std::optional<HeapUse> AllThreadsHeapUse(const std::function<void()>& work) {
  // These counters are shared by the whole process, so two such measurements must not overlap.
  g_nLive = 0;
  g_nPeak = 0;
  g_bCounting = true;
  work();
  g_bCounting = false;
  return HeapUse{g_nLive.load(), g_nPeak.load()};
}

#endif

std::optional<qint64> AllThreadsHeapPeak(const std::function<void()>& work) {
  const std::optional<HeapUse> use = AllThreadsHeapUse(work);
  // An empty result means nothing was measured, which differs from a measured peak of 0.
  return use ? std::optional<qint64>(use->peak) : std::nullopt;
}

std::optional<qint64> testpictures::PeakHeap(const std::function<void()>& work) {
  return AllThreadsHeapPeak(work);
}
