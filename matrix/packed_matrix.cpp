// Packed storage of one triangle, column by column, as LAPACK's packed
// routines take it.
#include "matrix.h"

OrvMatrixPacked::OrvMatrixPacked() = default;
OrvMatrixPacked::~OrvMatrixPacked() = default;

int OrvMatrixPacked::PackedIndex(int i, int j) const
{
    // The column offsets are formed wide: j(2n - j - 1) and j(j + 1) exceed
    // an int for orders whose packed size still fits in one.
    long long const row = i;
    long long const column = j;
    if (usesLower) {
        // Lower triangle, column j holds rows j .. n-1.
        return static_cast<int>(row + column * (2LL * rowDim - column - 1) / 2);
    }
    // Upper triangle, column j holds rows 0 .. j.
    return static_cast<int>(row + column * (column + 1) / 2);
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
