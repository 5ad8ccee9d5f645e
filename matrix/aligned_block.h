// Aligned element blocks: the one way the library obtains doubles.
//
// Internal header; not installed.
//
// A block of `count` doubles is a heap array of count + 8 doubles used from
// next_aligned_adr() of its start.  The 8 spare doubles (64 bytes) take the
// move to the 32-byte boundary (at most 31 bytes) plus the alignment offset
// (at most 32 bytes).  The array goes back with delete[] on its raw start.
// A block of 32 MiB or more is also offered transparent huge pages
// (huge_page_advice.h), which changes nothing of the above.
#ifndef ORVMATRIX_MATRIX_ALIGNED_BLOCK_H
#define ORVMATRIX_MATRIX_ALIGNED_BLOCK_H

#include <cstddef>

namespace orvmatrix {

struct RawAlignedBlock {
    double* raw;      // start of the array, released with delete[]
    double* aligned;  // first double in use
};

// Allocates a block of `count` doubles, uninitialised.  A negative count, or
// one for which count + 8 exceeds an int, throws std::bad_alloc like
// exhausted memory.
RawAlignedBlock allocate_aligned_block(long long count);

// The int product a * b, or std::bad_alloc when it is negative or does not
// fit in an int; no factors make it overflow.  Used for every storage size
// computed from dimensions.
int checked_storage_size(long long a, long long b);

// Owns one aligned block for the duration of a scope.
class AlignedBlock {
public:
    AlignedBlock() = default;
    explicit AlignedBlock(long long count) : block_(allocate_aligned_block(count)) {}
    ~AlignedBlock() { delete[] block_.raw; }

    AlignedBlock(AlignedBlock const&) = delete;
    AlignedBlock& operator=(AlignedBlock const&) = delete;
    AlignedBlock(AlignedBlock&& other) noexcept : block_(other.release()) {}
    AlignedBlock& operator=(AlignedBlock&& other) noexcept
    {
        if (this != &other) {
            delete[] block_.raw;
            block_ = other.release();
        }
        return *this;
    }

    double* data() const { return block_.aligned; }

    // Gives up ownership; the caller releases `raw` later.
    RawAlignedBlock release()
    {
        RawAlignedBlock const b = block_;
        block_ = RawAlignedBlock{nullptr, nullptr};
        return b;
    }

private:
    RawAlignedBlock block_{nullptr, nullptr};
};

}  // namespace orvmatrix

#endif
