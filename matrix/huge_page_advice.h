// Transparent huge pages for large blocks.
//
// Internal header; not installed.
//
// glibc's heap serves a block of 32 MiB or more from freshly mapped memory
// on every allocation and unmaps it on release, so each of its 4 KiB pages
// faults when first touched, and filling such a block costs many times the
// copy itself.  Where the kernel offers transparent huge pages, asking for
// them on the block's 2 MiB-aligned interior takes one fault per 2 MiB.
//
// Smaller blocks are left alone: the heap recycles them (the size from
// which it maps blocks follows the sizes released, up to 32 MiB), so their
// pages are already resident after the first use, and advice given on
// recycled heap memory would outlive the block and let the kernel back later
// small allocations with whole 2 MiB pages.  Advice on a mapped block ends
// with its mapping.
//
// The advice is a hint: where the kernel has no huge pages, has them switched
// off, or refuses, the block keeps small pages and nothing else changes.
#ifndef ORVMATRIX_MATRIX_HUGE_PAGE_ADVICE_H
#define ORVMATRIX_MATRIX_HUGE_PAGE_ADVICE_H

#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvmatrix {

// The shape of madvise(2).
using AdviseFunction = int (*)(void* address, std::size_t length, int advice);

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Blocks of at least this many bytes are advised: the size from which the
// heap always maps blocks afresh (see above and bench/block_bench.cpp).
constexpr std::size_t kHugePageAdviceMinBytes = std::size_t{32} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool kHugePageAdviceAvailable = true;
constexpr int kHugePageAdvice = MADV_HUGEPAGE;
#else
constexpr bool kHugePageAdviceAvailable = false;
constexpr int kHugePageAdvice = 0;
#endif

struct PageRange {
    void* start;
    std::size_t length;  // 0 when the range is empty
};

// The whole huge pages inside [start, start + bytes).
inline PageRange huge_page_interior(void* start, std::size_t bytes) noexcept
{
    auto const first = reinterpret_cast<std::uintptr_t>(start);
    std::uintptr_t const begin = (first + (kHugePageBytes - 1)) & ~(kHugePageBytes - 1);
    std::uintptr_t const end = (first + bytes) & ~(kHugePageBytes - 1);
    if (end <= begin) {
        return PageRange{nullptr, 0};
    }
    return PageRange{reinterpret_cast<void*>(begin), static_cast<std::size_t>(end - begin)};
}

// Asks `advise` for huge pages on the interior of a block of `bytes` bytes at
// `start`, when the block is large enough.  Returns whether the advice was
// given and accepted.  A refusal is no error: errno is left as it was, so the
// caller sees no trace of it.
inline bool advise_huge_pages(void* start, std::size_t bytes, AdviseFunction advise) noexcept
{
    if (!kHugePageAdviceAvailable || bytes < kHugePageAdviceMinBytes) {
        return false;
    }
    PageRange const interior = huge_page_interior(start, bytes);
    if (interior.length == 0) {
        return false;
    }
    int const savedErrno = errno;
    bool const accepted = advise(interior.start, interior.length, kHugePageAdvice) == 0;
    errno = savedErrno;
    return accepted;
}

// The same with the system's madvise, where there is one.
inline bool advise_huge_pages(void* start, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return advise_huge_pages(start, bytes, &::madvise);
#else
    (void)start;
    (void)bytes;
    return false;
#endif
}

}  // namespace orvmatrix

#endif
