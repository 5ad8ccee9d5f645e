// The process-wide alignment offset and the aligned block allocation.
#include "aligned_block.h"
#include "huge_page_advice.h"
#include "matrix.h"

#include <cstdint>
#include <limits>
#include <new>

namespace {

// Bytes added to the 32-byte boundary of every block allocated from now on.
// Unsynchronised by design: it is set before matrices are used from several
// threads.
int mklMisalignment = 0;

constexpr std::uintptr_t kBoundary = 32;
constexpr long long kSpareDoubles = 8;

}  // namespace

int orvmatrix_get_mkl_misalignment()
{
    return mklMisalignment;
}

void orvmatrix_set_mkl_misalignment(int offset)
{
    mklMisalignment = offset;
}

double* next_aligned_adr(double* p)
{
    auto const address = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t const boundary = (address + (kBoundary - 1)) & ~(kBoundary - 1);
    // The offset counts bytes and may be any int the caller chose; wrap-around
    // arithmetic on the address keeps a negative offset well defined.
    return reinterpret_cast<double*>(boundary + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(mklMisalignment)));
}

namespace orvmatrix {

int checked_storage_size(long long a, long long b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    // With the other factor non-zero, a factor beyond the int range already
    // puts the product beyond it; within the range the product fits in
    // long long.  (A band's column height may exceed an int.)
    constexpr long long kIntMax = std::numeric_limits<int>::max();
    if (a > kIntMax || a < -kIntMax || b > kIntMax || b < -kIntMax) {
        throw std::bad_alloc();
    }
    long long const product = a * b;
    if (product < 0 || product > kIntMax) {
        throw std::bad_alloc();
    }
    return static_cast<int>(product);
}

RawAlignedBlock allocate_aligned_block(long long count)
{
    // count + 8 must be an int, and its byte count a size_t.
    constexpr long long kIntMax = std::numeric_limits<int>::max();
    constexpr unsigned long long kSizeMaxDoubles = std::numeric_limits<std::size_t>::max() / sizeof(double);
    constexpr long long kMaxArray =
        kSizeMaxDoubles < static_cast<unsigned long long>(kIntMax) ? static_cast<long long>(kSizeMaxDoubles) : kIntMax;
    if (count < 0 || count > kMaxArray - kSpareDoubles) {
        throw std::bad_alloc();
    }
    auto const doubles = static_cast<std::size_t>(count + kSpareDoubles);
    double* const raw = new double[doubles];
    advise_huge_pages(raw, doubles * sizeof(double));
    return RawAlignedBlock{raw, next_aligned_adr(raw)};
}

}  // namespace orvmatrix
