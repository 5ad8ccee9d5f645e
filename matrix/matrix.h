// Dense, band and packed double-precision matrices.
//
// Every matrix is one record: its sizes, its band widths, the element block it
// owns and four flags that change how indices are read.  Element blocks are
// column-major and start on a 32-byte boundary plus a process-wide offset, so
// they can go straight to BLAS and LAPACK.  Indices count from 0.
//
// Usual use: construct (0 x 0, widths -1, no block), Dimension, fill every
// element that will be read (new blocks are not initialised: SetZero or
// SetIdentity first when only some are written), then hand the matrix to the
// functions of operations/operations.h.  Matrices cannot be copy-constructed;
// copy one by assignment.
//
// Nothing here checks its arguments: sizes, widths and indices are the
// caller's to keep valid.  The only failure is running out of memory, which
// arrives as std::bad_alloc.
//
// Threads: nothing takes a lock.  A matrix may be read from several threads at
// once; whatever changes it (Dimension, SetZero, SetIdentity, the flag
// setters, writes through operator() or GetElements(), assignment, Swap)
// needs it to itself.  Distinct matrices are independent, given that the
// alignment offset is set before matrices are used from several threads.
#ifndef ORVMATRIX_MATRIX_MATRIX_H
#define ORVMATRIX_MATRIX_MATRIX_H

#include "orvmatrix_export.h"

class OrvMatrixBanded;
class OrvMatrixPacked;

// Abstract base of every matrix class; it holds the whole record.
class ORVMATRIX_API OrvGenericMatrix {
public:
    OrvGenericMatrix();
    virtual ~OrvGenericMatrix();

    // Element access: the stored element for (row i, column j), counted from 0,
    // after the symmetric mapping.  No bounds check: dense matrices take
    // 0 <= i < rows and 0 <= j < cols; band matrices see OrvMatrixBanded.
    virtual double& operator()(int i, int j) = 0;
    virtual double operator()(int i, int j) const = 0;

    // Replaces the element block by a new, uninitialised one of rows x cols
    // doubles, even when the sizes are unchanged; the old contents are gone.
    // Pass widths -1 for a plain dense matrix: both widths >= 0 record a band
    // and set the banded flag (a dense matrix so flagged is still stored
    // whole, but operator*= then scales only that band), while a negative
    // width keeps the widths and flag the matrix had.  rows != cols clears
    // the symmetric and triangular flags; uses-lower is kept.  When the block
    // cannot be had (std::bad_alloc, also for a size beyond an int) the old
    // block is gone and the matrix is left 0 x 0 without a block.
    // DimensionSquare(n, lower, upper) is Dimension(n, n, lower, upper).
    virtual void Dimension(int rows, int cols, int lower, int upper);
    virtual void DimensionSquare(int n, int lower, int upper);

    // Zeroes every double in use, then writes 1.0 at (i, i) through the
    // element access for i < min(rows, cols).
    virtual void SetIdentity();

    // Zeroes every double in use.
    void SetZero();

    // Exchanges the whole record, the element block with its ownership
    // included.  Classes stay with their objects.
    void Swap(OrvGenericMatrix& other);

    // Deep copy of record and elements into a new block of the target's own;
    // self-assignment is safe.  The two matrices are expected to be of one
    // class: the target reads the copied block by its own access rule.
    OrvGenericMatrix& operator=(OrvGenericMatrix const& source);

    int GetRowDim() const { return rowDim; }
    int GetColDim() const { return colDim; }
    int GetLowerBandWidth() const { return lowerBandWidth; }
    int GetUpperBandWidth() const { return upperBandWidth; }
    // The GetStorageSize() doubles in use, column-major; null before the
    // first Dimension.  Writable even through a const matrix: the operations
    // hand it to LAPACK.
    double* GetElements() const { return elements; }
    int GetStorageSize() const { return storageSize; }

    // Flags, the caller's to keep true of the contents.  symmetric: element
    // access maps (i, j) and (j, i) onto one stored element, in the upper
    // triangle unless SetUsesLower() chose the lower one.  triangular: only
    // one triangle is meaningful; only OrvMatrix::operator*= reads it.  The
    // operations of operations.h ignore all of them and read raw blocks.
    void SetSymmetric(bool on) { symmetric = on; }
    bool SymmetricQ() { return symmetric; }
    void SetTriangular(bool on) { triangular = on; }
    bool TriangularQ() { return triangular; }
    void SetUsesLower() { usesLower = true; }
    void SetUsesUpper() { usesLower = false; }
    bool UsesLowerQ() { return usesLower; }

protected:
    // Maps (i, j) into the stored triangle when the matrix is symmetric.
    void MapSymmetric(int& i, int& j) const
    {
        if (symmetric && (usesLower ? i < j : j < i)) {
            int const t = i;
            i = j;
            j = t;
        }
    }

    // The dense rule: after the mapping, element (i, j) at i + j * rowDim.
    double* DenseAddress(int i, int j) const
    {
        MapSymmetric(i, j);
        return elements + (i + j * rowDim);
    }

    // Releases the current block and takes a new one of a * b doubles.  On
    // failure (no memory, or a size that is negative or exceeds an int) the
    // matrix holds no block at all and is 0 x 0 with storage size 0; widths
    // and flags keep their values.  The caller records the dimensions.
    void ReplaceBlock(long long a, long long b);

    // Hands a freshly allocated block to the matrix, releasing the old one.
    void AdoptBlock(double* raw, double* aligned);

    // Records new dimensions: rows != cols clears symmetric and triangular;
    // two widths >= 0 are stored and set banded, otherwise both widths and
    // banded stay as they were.
    void RecordDimensions(int rows, int cols, int lower, int upper);

    // Takes dimensions, band widths and the four flags from `source`; the
    // block and the storage size are left alone.
    void CopyRecordFrom(OrvGenericMatrix const& source);

    int rowDim;
    int colDim;
    int lowerBandWidth;
    int upperBandWidth;
    double* elements;
    double* buffer;
    int storageSize;
    bool symmetric : 1;
    bool triangular : 1;
    bool banded : 1;
    bool usesLower : 1;

private:
    OrvGenericMatrix(OrvGenericMatrix const& source);
};

// Dense column-major matrix; element (i, j) at i + j * rows.
class ORVMATRIX_API OrvMatrix : public OrvGenericMatrix {
public:
    OrvMatrix();
    ~OrvMatrix() override;

    double& operator()(int i, int j) override;
    double operator()(int i, int j) const override;

    // Deep copy.  Like the two conversions below, it takes the source's
    // sizes, band widths and flags into a new block of the target's own.
    OrvMatrix& operator=(OrvMatrix const& source);
    // Dense form of a band matrix: the band is copied, everything else is 0.
    // The result keeps the band widths and banded flag, so operator*= then
    // scales only the band.
    OrvMatrix& operator=(OrvMatrixBanded const& source);
    // Dense form of a packed matrix: the stored triangle is copied (lower when
    // the source uses the lower one), the other triangle is 0.
    OrvMatrix& operator=(OrvMatrixPacked const& source);

    // Scales the meaningful part, in place: the band when banded (whatever
    // the other flags), else everything when neither symmetric nor
    // triangular, else the stored triangle with the diagonal.  Elements
    // outside that part keep their values.  The band and triangle cases take
    // the matrix as square.
    OrvMatrix& operator*=(double factor);

private:
    // Takes the record of `source` with a zeroed dense block of its shape.
    void BeginDenseConversion(OrvGenericMatrix const& source);
};

// Band matrix in LAPACK's general band storage.  With KL sub- and KU
// super-diagonals every column holds LDAB = 2*KL + KU + 1 doubles:
//
//     row 0 .. KL-1         room for the LU factor's extra super-diagonals
//     row KL .. KL+KU-1     super-diagonals KU .. 1
//     row KL+KU             the diagonal
//     row KL+KU+1 .. LDAB-1 sub-diagonals 1 .. KL
//
// so element (i, j) sits at (KL + KU + i - j) + j * LDAB.  Both widths must be
// >= 0.  Elements outside the band are zero and have no place: access only
// -KU <= i - j <= KL (the fill-in rows are reached at KU < j - i <= KL + KU).
//
// With KL = 0 this is LAPACK's upper band storage for symmetric and
// triangular matrices, the form that SolveBSP, the band Cholesky
// factorization, the triangular band solve and Solve_Kronecker take: fill the
// diagonal and the KU super-diagonals.  Flagged symmetric (upper stored), the
// element access then also serves (j, i).
class ORVMATRIX_API OrvMatrixBanded : public OrvGenericMatrix {
public:
    OrvMatrixBanded();
    ~OrvMatrixBanded() override;

    double& operator()(int i, int j) override;
    double operator()(int i, int j) const override;

    // cols * (2*lower + upper + 1) doubles, uninitialised; rows does not enter
    // the size.  Always records both widths and sets banded; keeps every
    // other flag, even when rows != cols.
    void Dimension(int rows, int cols, int lower, int upper) override;
    void DimensionSquare(int n, int lower, int upper) override;

    using OrvGenericMatrix::operator=;
};

// Symmetric or triangular matrix in LAPACK's packed storage: one triangle,
// column by column, n(n+1)/2 doubles.  The stored triangle is the lower one
// when the matrix uses the lower triangle, else the upper one.
class ORVMATRIX_API OrvMatrixPacked : public OrvGenericMatrix {
public:
    OrvMatrixPacked();
    ~OrvMatrixPacked() override;

    double& operator()(int i, int j) override;
    double operator()(int i, int j) const override;

    // n(n+1)/2 doubles for n = rows; widths and flags as for a dense matrix.
    void Dimension(int rows, int cols, int lower, int upper) override;
    void DimensionSquare(int n, int lower, int upper) override;

    using OrvGenericMatrix::operator=;

private:
    int PackedIndex(int i, int j) const;
};

// Process-wide offset, in bytes, added to the 32-byte boundary at which every
// element block and work block starts; 0 at load.  It applies to blocks
// allocated after it is set; existing matrices do not move.  Keep it within
// 0 to 32, the spare room of every block, and use a multiple of 8: any other
// value misaligns every double.  It is a plain, unsynchronised int: set it
// before matrices are used from several threads.
ORVMATRIX_API int orvmatrix_get_mkl_misalignment();
ORVMATRIX_API void orvmatrix_set_mkl_misalignment(int offset);

// The first 32-byte boundary at or after p, plus the current offset in bytes.
ORVMATRIX_API double* next_aligned_adr(double* p);

#endif
