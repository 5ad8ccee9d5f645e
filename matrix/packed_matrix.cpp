// Packed storage of one triangle, column by column, as LAPACK's packed
// routines take it.
#include "matrix.h"

OrvMatrixPacked::OrvMatrixPacked() = default;
OrvMatrixPacked::~OrvMatrixPacked() = default;

int OrvMatrixPacked::PackedIndex(int i, int j) const
{
    if (usesLower) {
        // Lower triangle, column j holds rows j .. n-1.
        return i + j * (2 * rowDim - j - 1) / 2;
    }
    // Upper triangle, column j holds rows 0 .. j.
    return i + j * (j + 1) / 2;
}

double& OrvMatrixPacked::operator()(int i, int j)
{
    MapSymmetric(i, j);
    return elements[PackedIndex(i, j)];
}

double OrvMatrixPacked::operator()(int i, int j) const
{
    MapSymmetric(i, j);
    return elements[PackedIndex(i, j)];
}

void OrvMatrixPacked::Dimension(int rows, int cols, int lower, int upper)
{
    // n(n+1)/2 doubles for the order n = rows, halving the even factor so
    // that ReplaceBlock checks the exact count.
    long long const n = rows;
    if (n % 2 == 0) {
        ReplaceBlock(n / 2, n + 1);
    } else {
        ReplaceBlock(n, (n + 1) / 2);
    }
    RecordDimensions(rows, cols, lower, upper);
}

void OrvMatrixPacked::DimensionSquare(int n, int lower, int upper)
{
    Dimension(n, n, lower, upper);
}
