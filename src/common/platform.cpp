#include "common/platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#include <windows.h>
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define LEXMORA_TUNE_GLIBC_HEAP 1
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

void set_taskbar_identity()
{
#ifdef Q_OS_WIN
    (void)SetCurrentProcessExplicitAppUserModelID(L"myappid");
#endif
}

void prepare_heap()
{
#ifdef LEXMORA_TUNE_GLIBC_HEAP
    constexpr std::size_t kStep = std::size_t(64) << 20;
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    constexpr std::uintptr_t kChunkHead = 2 * sizeof(std::size_t); // before a block
    constexpr std::uintptr_t kMinChunk = 4 * sizeof(std::size_t);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // glibc's largest
    mallopt(M_TOP_PAD, static_cast<int>(kStep));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kStep));
    // One block from the top grows the heap by a whole step; given back, it
    // stays there as free space, and the heap's free top begins where the
    // block began.
    constexpr std::size_t kProbe = std::size_t(1) << 20;
    void *block = std::malloc(kProbe);
    if (!block)
        return;
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(block) - kChunkHead;
    std::free(block);
    // The heap begins wherever the system put it. Up to its first 2 MiB
    // boundary no huge page fits, and blocks there would cost a fault per
    // 4 KiB: that stretch goes to one block that is never touched (and so
    // costs nothing), and the blocks after it start on the boundary. The
    // block above wrote the header of the free top behind it: a 2 MiB page
    // holding that header has a small page already and is left to the
    // untouched block too.
    const std::uintptr_t written =
        top + ((kProbe + sizeof(std::size_t) + 15) & ~std::uintptr_t(15)) + kChunkHead;
    std::uintptr_t aligned = (top + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned - top < kMinChunk)
        aligned += kHugePage;
    if (written > aligned)
        aligned += kHugePage;
    const auto heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t to = heap_end & ~(kHugePage - 1);
    bool headed = false;
    if (aligned + kHugePage <= to) {
        // Marked first: the block writes the free top's header on the
        // boundary, and a page touched before the marking would keep that
        // 2 MiB in small pages.
        (void)madvise(reinterpret_cast<void *>(aligned), to - aligned, MADV_HUGEPAGE);
        // A block of n bytes takes a chunk of n + one size word, in steps
        // of 16: this one ends on the boundary.
        void *const head = std::malloc(aligned - top - sizeof(std::size_t));
        headed = reinterpret_cast<std::uintptr_t>(head) == top + kChunkHead;
        if (head && !headed)
            std::free(head); // not from the top after all
    }
    if (!headed) {
        // The whole heap is marked from the huge page that holds the top's
        // start (where that page begins before the heap, the advice still
        // reaches all of the heap and only reports the gap).
        const std::uintptr_t from = top & ~(kHugePage - 1);
        if (to > from)
            (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    }
#endif
}

void prepare_thread_heap()
{
#ifdef LEXMORA_TUNE_GLIBC_HEAP
    // A thread's first allocation gives it an arena of its own: a 64 MiB
    // mapping aligned to its size, whose pages are fresh. Marked for huge
    // pages, it costs a fault per 2 MiB instead of per 4 KiB. The main
    // heap, which prepare_heap() has marked, is left alone; so is an arena
    // that glibc hands on from a thread that has ended (marked again, no harm).
    constexpr std::uintptr_t kArena = std::uintptr_t(64) << 20;
    void *block = std::malloc(64);
    if (!block)
        return;
    // The chunk's size field, just before the block, flags a block of an
    // arena other than the main heap (glibc's NON_MAIN_ARENA bit).
    const volatile std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t size_field = *reinterpret_cast<const std::size_t *>(at - sizeof(std::size_t));
    std::free(block);
    if ((size_field & 0x4) == 0)
        return;
    void *const arena = reinterpret_cast<void *>(at & ~(kArena - 1));
    (void)madvise(arena, kArena, MADV_HUGEPAGE);
    // The arena's first pages are in use already, so faults would fill the
    // rest of its first 2 MiB page by page: made one huge page now instead.
    // Kernels before 6.1 refuse this, which costs only those faults.
    constexpr int kCollapse = 25; // MADV_COLLAPSE
    (void)madvise(arena, std::size_t(2) << 20, kCollapse);
#endif
}

} // namespace platform
