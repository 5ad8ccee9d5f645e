// Dense matrices: access, copies, conversions into dense form and scaling.
#include "aligned_block.h"
#include "matrix.h"

#include <algorithm>
#include <cstring>

using orvmatrix::AlignedBlock;
using orvmatrix::RawAlignedBlock;

OrvMatrix::OrvMatrix() = default;
OrvMatrix::~OrvMatrix() = default;

double& OrvMatrix::operator()(int i, int j)
{
    return *DenseAddress(i, j);
}

double OrvMatrix::operator()(int i, int j) const
{
    return *DenseAddress(i, j);
}

OrvMatrix& OrvMatrix::operator=(OrvMatrix const& source)
{
    OrvGenericMatrix::operator=(source);
    return *this;
}

void OrvMatrix::BeginDenseConversion(OrvGenericMatrix const& source)
{
    int const count = orvmatrix::checked_storage_size(source.GetRowDim(), source.GetColDim());
    AlignedBlock block(count);
    if (count > 0) {
        std::memset(block.data(), 0, static_cast<std::size_t>(count) * sizeof(double));
    }
    // Nothing below can fail: the target changes only once the block exists.
    CopyRecordFrom(source);
    storageSize = count;
    RawAlignedBlock const raw = block.release();
    AdoptBlock(raw.raw, raw.aligned);
}

OrvMatrix& OrvMatrix::operator=(OrvMatrixBanded const& source)
{
    BeginDenseConversion(source);
    // Widths are summed in 64 bits: a band matrix without columns accepts
    // any widths, INT_MAX included.
    long long const kl = lowerBandWidth;
    long long const ku = upperBandWidth;
    // Row by row over the band clipped to the matrix; the fill-in room of the
    // band layout is not part of it.  Both accesses go through the virtual
    // element access, so any source class is read by its own rule.
    for (int i = 0; i < rowDim; ++i) {
        long long const first = std::max(i - kl, 0LL);
        long long const last = std::min(i + ku, colDim - 1LL);
        for (long long j = first; j <= last; ++j) {
            int const column = static_cast<int>(j);
            double& target = (*this)(i, column);
            target = source(i, column);
        }
    }
    return *this;
}

OrvMatrix& OrvMatrix::operator=(OrvMatrixPacked const& source)
{
    BeginDenseConversion(source);
    // The stored triangle is chosen by usesLower alone.  Column indices are
    // clipped to the matrix so that a non-square source stays inside the
    // block.
    for (int i = 0; i < rowDim; ++i) {
        int const first = usesLower ? 0 : i;
        int const last = usesLower ? (i < colDim - 1 ? i : colDim - 1) : colDim - 1;
        for (int j = first; j <= last; ++j) {
            double& target = (*this)(i, j);
            target = source(i, j);
        }
    }
    return *this;
}

namespace {

void ScaleRun(double* first, int count, double factor)
{
    for (int k = 0; k < count; ++k) {
        first[k] *= factor;
    }
}

}  // namespace

OrvMatrix& OrvMatrix::operator*=(double factor)
{
    if (!banded && !symmetric && !triangular) {
        ScaleRun(elements, storageSize, factor);
        return *this;
    }
    // The band and triangle branches treat the matrix as square with leading
    // dimension rowDim; columns beyond colDim are skipped so that a
    // non-square matrix is never touched outside its block.
    int const n = rowDim;
    int const columns = colDim < n ? colDim : n;
    for (int c = 0; c < columns; ++c) {
        // Row range [first, end) of column c, in 64 bits so that band widths
        // up to INT_MAX (or below zero) cannot overflow; a range that is not
        // empty lies within [0, n).
        long long first;
        long long end;
        if (banded) {
            first = std::max(c - static_cast<long long>(upperBandWidth), 0LL);
            end = std::min(c + static_cast<long long>(lowerBandWidth) + 1, static_cast<long long>(n));
        } else if (usesLower) {
            first = c;
            end = n;
        } else {
            first = 0;
            end = c + 1;
        }
        if (end > first) {
            ScaleRun(elements + first + static_cast<long long>(c) * n, static_cast<int>(end - first), factor);
        }
    }
    return *this;
}
