// The matrix record: construction, sizing, zeroing, identity, swap and deep
// copies shared by every class.
#include "aligned_block.h"
#include "matrix.h"

#include <cstring>

using orvmatrix::AlignedBlock;
using orvmatrix::RawAlignedBlock;

OrvGenericMatrix::OrvGenericMatrix()
    : rowDim(0),
      colDim(0),
      lowerBandWidth(-1),
      upperBandWidth(-1),
      elements(nullptr),
      buffer(nullptr),
      storageSize(0),
      symmetric(false),
      triangular(false),
      banded(false),
      usesLower(false)
{
}

OrvGenericMatrix::~OrvGenericMatrix()
{
    delete[] buffer;
}

// The base class keeps a definition of each pure access, the dense rule; it is
// reached only by a call qualified with the base's name.
double& OrvGenericMatrix::operator()(int i, int j)
{
    return *DenseAddress(i, j);
}

double OrvGenericMatrix::operator()(int i, int j) const
{
    return *DenseAddress(i, j);
}

void OrvGenericMatrix::ReplaceBlock(long long a, long long b)
{
    delete[] buffer;
    buffer = nullptr;
    elements = nullptr;
    storageSize = 0;
    // From here a size that does not fit or a failed allocation leaves an
    // empty 0 x 0 matrix without a block, so its destructor, SetZero,
    // SetIdentity, scaling, a later Dimension and assignments to or from it
    // stay safe.  Widths and flags stay as they were.
    rowDim = 0;
    colDim = 0;
    int const count = orvmatrix::checked_storage_size(a, b);
    RawAlignedBlock const block = orvmatrix::allocate_aligned_block(count);
    buffer = block.raw;
    elements = block.aligned;
    storageSize = count;
}

void OrvGenericMatrix::AdoptBlock(double* raw, double* aligned)
{
    delete[] buffer;
    buffer = raw;
    elements = aligned;
}

void OrvGenericMatrix::Dimension(int rows, int cols, int lower, int upper)
{
    ReplaceBlock(rows, cols);
    RecordDimensions(rows, cols, lower, upper);
}

void OrvGenericMatrix::RecordDimensions(int rows, int cols, int lower, int upper)
{
    rowDim = rows;
    colDim = cols;
    if (rows != cols) {
        symmetric = false;
        triangular = false;
    }
    if (lower >= 0 && upper >= 0) {
        banded = true;
        lowerBandWidth = lower;
        upperBandWidth = upper;
    }
}

void OrvGenericMatrix::DimensionSquare(int n, int lower, int upper)
{
    Dimension(n, n, lower, upper);
}

void OrvGenericMatrix::SetZero()
{
    if (storageSize > 0) {
        std::memset(elements, 0, static_cast<std::size_t>(storageSize) * sizeof(double));
    }
}

void OrvGenericMatrix::SetIdentity()
{
    SetZero();
    int const n = rowDim < colDim ? rowDim : colDim;
    for (int i = 0; i < n; ++i) {
        (*this)(i, i) = 1.0;
    }
}

void OrvGenericMatrix::Swap(OrvGenericMatrix& other)
{
    OrvGenericMatrix& a = *this;
    auto swapInt = [](int& x, int& y) {
        int const t = x;
        x = y;
        y = t;
    };
    auto swapPtr = [](double*& x, double*& y) {
        double* const t = x;
        x = y;
        y = t;
    };
    swapInt(a.rowDim, other.rowDim);
    swapInt(a.colDim, other.colDim);
    swapInt(a.lowerBandWidth, other.lowerBandWidth);
    swapInt(a.upperBandWidth, other.upperBandWidth);
    swapPtr(a.elements, other.elements);
    swapPtr(a.buffer, other.buffer);
    swapInt(a.storageSize, other.storageSize);
    // Bit-fields cannot be bound to references; exchange them by value.
    bool const s = a.symmetric, t = a.triangular, b = a.banded, l = a.usesLower;
    a.symmetric = other.symmetric;
    a.triangular = other.triangular;
    a.banded = other.banded;
    a.usesLower = other.usesLower;
    other.symmetric = s;
    other.triangular = t;
    other.banded = b;
    other.usesLower = l;
}

void OrvGenericMatrix::CopyRecordFrom(OrvGenericMatrix const& source)
{
    rowDim = source.rowDim;
    colDim = source.colDim;
    lowerBandWidth = source.lowerBandWidth;
    upperBandWidth = source.upperBandWidth;
    symmetric = source.symmetric;
    triangular = source.triangular;
    banded = source.banded;
    usesLower = source.usesLower;
}

namespace {

// A new block holding a copy of the source's elements in use.
AlignedBlock CopyOfElements(double const* elements, int storageSize)
{
    AlignedBlock copy(storageSize);
    if (storageSize > 0) {
        std::memcpy(copy.data(), elements, static_cast<std::size_t>(storageSize) * sizeof(double));
    }
    return copy;
}

}  // namespace

OrvGenericMatrix::OrvGenericMatrix(OrvGenericMatrix const& source) : OrvGenericMatrix()
{
    OrvGenericMatrix::operator=(source);
}

OrvGenericMatrix& OrvGenericMatrix::operator=(OrvGenericMatrix const& source)
{
    // The copy is complete before the old block goes, so self-assignment and
    // a failed allocation both leave the target intact.
    AlignedBlock copy = CopyOfElements(source.elements, source.storageSize);
    CopyRecordFrom(source);
    storageSize = source.storageSize;
    RawAlignedBlock const block = copy.release();
    AdoptBlock(block.raw, block.aligned);
    return *this;
}
