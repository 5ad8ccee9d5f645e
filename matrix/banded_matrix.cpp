// Band matrices in LAPACK's general band storage.
#include "matrix.h"

OrvMatrixBanded::OrvMatrixBanded() = default;
OrvMatrixBanded::~OrvMatrixBanded() = default;

double& OrvMatrixBanded::operator()(int i, int j)
{
    MapSymmetric(i, j);
    int const kl = lowerBandWidth;
    int const ku = upperBandWidth;
    return elements[(kl + ku + i - j) + j * (2 * kl + ku + 1)];
}

double OrvMatrixBanded::operator()(int i, int j) const
{
    MapSymmetric(i, j);
    int const kl = lowerBandWidth;
    int const ku = upperBandWidth;
    return elements[(kl + ku + i - j) + j * (2 * kl + ku + 1)];
}

void OrvMatrixBanded::Dimension(int rows, int cols, int lower, int upper)
{
    // The column height is computed wide so that absurd widths fail as an
    // unrepresentable size instead of overflowing.
    long long const columnHeight = 2LL * lower + upper + 1;
    ReplaceBlock(cols, columnHeight);
    rowDim = rows;
    colDim = cols;
    banded = true;
    lowerBandWidth = lower;
    upperBandWidth = upper;
}

void OrvMatrixBanded::DimensionSquare(int n, int lower, int upper)
{
    Dimension(n, n, lower, upper);
}
