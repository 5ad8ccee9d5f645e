// The process-wide alignment offset and the aligned block allocation.
#include "aligned_block.h"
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
    if (a < 0 || b < 0) {
        throw std::bad_alloc();
    }
    // Both factors are at most INT_MAX here, so the product fits in long long.
    long long const product = a * b;
    if (product > std::numeric_limits<int>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<int>(product);
}

RawAlignedBlock allocate_aligned_block(long long count)
{
    constexpr long long kMaxDoubles =
        static_cast<long long>(std::numeric_limits<std::size_t>::max() / sizeof(double) / 2);
    if (count < 0 || count > kMaxDoubles - kSpareDoubles) {
        throw std::bad_alloc();
    }
    double* const raw = new double[static_cast<std::size_t>(count + kSpareDoubles)];
    return RawAlignedBlock{raw, next_aligned_adr(raw)};
}

}  // namespace orvmatrix
