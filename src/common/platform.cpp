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
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // glibc's largest
    mallopt(M_TOP_PAD, static_cast<int>(kStep));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kStep));
    // One block from the top grows the heap by a whole step; given back, it
    // stays there as free space. It is marked from the huge page that holds
    // the block's start (the few blocks before it there are marked too, which
    // does them no harm; where that page begins before the heap, the advice
    // still reaches all of the heap and only reports the gap).
    void *block = std::malloc(1 << 20);
    if (!block)
        return;
    const auto from = reinterpret_cast<std::uintptr_t>(block) & ~(kHugePage - 1);
    std::free(block);
    const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
    if (to > from)
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
}

} // namespace platform
