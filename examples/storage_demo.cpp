#include "demos.h"

#include <cstdio>

void PrintMatrix(char const* title, OrvMatrix const& m)
{
    std::printf("%s (%d x %d)\n", title, m.GetRowDim(), m.GetColDim());
    for (int i = 0; i < m.GetRowDim(); ++i) {
        for (int j = 0; j < m.GetColDim(); ++j) {
            std::printf(" %9.4f", m(i, j));
        }
        std::printf("\n");
    }
}

void RunStorageDemo()
{
    // A tridiagonal band matrix: 2 on the diagonal, -1 beside it.
    OrvMatrixBanded band;
    band.DimensionSquare(5, 1, 1);
    band.SetZero();
    for (int i = 0; i < 5; ++i) {
        band(i, i) = 2.0;
        if (i + 1 < 5) {
            band(i, i + 1) = -1.0;
            band(i + 1, i) = -1.0;
        }
    }
    OrvMatrix dense;
    dense = band;
    PrintMatrix("tridiagonal band in dense form", dense);

    // A symmetric matrix that stores its upper triangle; the lower one is
    // served from it.
    OrvMatrix sym;
    sym.SetSymmetric(true);
    sym.DimensionSquare(3, -1, -1);
    sym.SetZero();
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i <= j; ++i) {
            sym(i, j) = 1.0 + i + 2.0 * j;
        }
    }
    PrintMatrix("symmetric, upper triangle stored", sym);

    OrvMatrix copy;
    copy = sym;
    copy *= 0.5;
    PrintMatrix("its copy scaled by 0.5 (stored triangle only)", copy);
}
