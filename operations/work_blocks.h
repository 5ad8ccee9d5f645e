// The shared steps of the operations: work blocks, pivot arrays, copy-in and
// delivery of a result into a re-dimensioned matrix.
//
// Internal header; not installed.
//
// Every operation follows one pattern: read the record, take its work blocks
// (copying the inputs that the routine would overwrite, unless it works in
// the callers' blocks), call the routine, test INFO, and on success
// re-dimension the output with band widths -1 and copy the result into it.
// Blocks are owned by the objects below, so every way out, an exception
// included, releases them.
#ifndef ORVMATRIX_OPERATIONS_WORK_BLOCKS_H
#define ORVMATRIX_OPERATIONS_WORK_BLOCKS_H

#include "matrix/aligned_block.h"
#include "matrix/matrix.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

namespace orvmatrix {

inline void copy_doubles(double* to, double const* from, long long count)
{
    if (count > 0) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(double));
    }
}

// Element (i, j) of a dense matrix by the dense storage rule, for temporaries
// known to be plain OrvMatrix objects whose symmetric mapping (if flagged)
// cannot move the positions used: the element access without the virtual
// call.
inline double& dense_element(OrvMatrix& m, int i, int j)
{
    return m.GetElements()[i + static_cast<long long>(j) * m.GetRowDim()];
}

// The count of a work block sized by the larger of two counts.  Never below
// zero: absurd arguments (a negative band width) then reach the routine,
// which refuses them through INFO, instead of failing the allocation.
inline long long larger_count(long long a, long long b)
{
    long long const m = a > b ? a : b;
    return m > 0 ? m : 0;
}

// The leading dimension 2 kl + ku + 1 of a band block (kl = 0 gives the
// upper band storage's kd + 1), summed in 64 bits.  Only a band matrix
// without columns can carry widths whose height is no int; the height then
// saturates, the routine receives the widths as they are and its own
// argument checks decide, and no int arithmetic here overflows.
inline int band_leading_dimension(int kl, int ku)
{
    long long const height = 2LL * kl + ku + 1;
    if (height > INT_MAX) {
        return INT_MAX;
    }
    return height < INT_MIN ? INT_MIN : static_cast<int>(height);
}

// The array a routine works in: either a private work block of `count`
// doubles holding a copy of the matrix's storageSize doubles, or, when not
// copying, the matrix's own elements (written although the matrix is const).
//
// The block never holds fewer doubles than the matrix's storageSize, so the
// copy in (and back) stays inside it even when a caller's record disagrees
// with the count the routine's arguments give.
class RoutineArray {
public:
    RoutineArray(OrvGenericMatrix const& m, bool copy, long long count)
        : block_(copy ? AlignedBlock(larger_count(count, m.GetStorageSize())) : AlignedBlock()),
          data_(copy ? block_.data() : m.GetElements())
    {
        if (copy) {
            copy_doubles(data_, m.GetElements(), m.GetStorageSize());
        }
    }
    RoutineArray(OrvGenericMatrix const& m, bool copy) : RoutineArray(m, copy, m.GetStorageSize()) {}

    double* data() const { return data_; }

    // For the operations whose one matrix is also their result: after the
    // routine has succeeded, the private copy's storageSize doubles go back
    // into `m`, the matrix they were copied from.  Working in place, the
    // result already lies in m's block and nothing is copied.
    void write_back(OrvGenericMatrix const& m) const
    {
        if (data_ != m.GetElements()) {
            copy_doubles(m.GetElements(), data_, m.GetStorageSize());
        }
    }

private:
    AlignedBlock block_;
    double* data_;
};

// A plain int array for a routine's pivot output: no spare room, no
// alignment, not initialised.
class PivotArray {
public:
    explicit PivotArray(int n) : pivots_(new int[static_cast<std::size_t>(n < 0 ? 0 : n)]) {}
    int* data() const { return pivots_.get(); }

private:
    std::unique_ptr<int[]> pivots_;
};

// Re-dimensions `output` to rows x cols with band widths -1 and copies its new
// storageSize doubles from `result`.
//
// When `result` lies in the very block that the output's Dimension releases
// (an in-place routine whose output is the input it worked in), the result is
// first saved to a work block so that nothing is read from released memory.
inline void deliver_result(OrvGenericMatrix& output, int rows, int cols, double const* result)
{
    if (result == nullptr || result != output.GetElements()) {
        output.Dimension(rows, cols, -1, -1);
        copy_doubles(output.GetElements(), result, output.GetStorageSize());
        return;
    }
    long long const count = output.GetStorageSize();
    AlignedBlock const saved(count);
    copy_doubles(saved.data(), result, count);
    output.Dimension(rows, cols, -1, -1);
    // The new shape is the old one whenever the caller's record fits the
    // routine's arguments; never read past what was saved.
    long long const fresh = output.GetStorageSize();
    copy_doubles(output.GetElements(), saved.data(), fresh < count ? fresh : count);
}

}  // namespace orvmatrix

#endif
