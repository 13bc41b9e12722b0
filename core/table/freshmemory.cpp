#include "core/table/freshmemory.h"

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace FreshMemory {

void populate(const void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX)
    // Linux 5.14 and later; an older kernel answers EINVAL, which is harmless.
    constexpr int populateWrite = 23; // MADV_POPULATE_WRITE
    constexpr std::uintptr_t hugeRegion = 16 << 20;
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Less than a few pages is not worth a system call.
    if (!data || page == 0 || bytes < qsizetype(16 * page))
        return;
    const auto from = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto to = (std::uintptr_t(data) + std::uintptr_t(bytes)) & ~(page - 1);
    if (to <= from)
        return;
    // The rows of a large table in huge pages: the kernel clears a few
    // hundred of them instead of tens of thousands of pages, and walks
    // fewer page tables while the rows are filled and searched. Smaller
    // regions (the text blocks) stay in the heap's own pages.
    if (to - from >= hugeRegion)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    madvise(reinterpret_cast<void *>(from), to - from, populateWrite);
#else
    Q_UNUSED(data)
    Q_UNUSED(bytes)
#endif
}

} // namespace FreshMemory
