#include "demos.h"

#include <orvmatrix/matrix/matrix.h>
#include <orvmatrix/operations/operations.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Fits c0 + c1 x + c2 x^2 to samples of 1 - 2x + 0.5x^2 with a small
// deterministic disturbance, by minimum-norm least squares.
void FitQuadratic()
{
    int const samples = 11;
    int const terms = 3;
    OrvMatrix A;  // the Vandermonde matrix, one row per sample
    OrvMatrix y;
    A.Dimension(samples, terms, -1, -1);
    y.Dimension(samples, 1, -1, -1);
    for (int i = 0; i < samples; ++i) {
        double const x = i / 10.0;
        A(i, 0) = 1.0;
        A(i, 1) = x;
        A(i, 2) = x * x;
        y(i, 0) = 1.0 - 2.0 * x + 0.5 * x * x + 0.01 * std::sin(7.0 * i);
    }

    std::vector<int> pivots(terms, 0);  // every column free to move
    int rank = 0;
    OrvMatrix coefficients;
    // A is factorized in place; y is only read.
    if (!MinNormLeastSquares(A, y, pivots.data(), 1e-12, rank, coefficients)) {
        std::puts("least-squares fit failed");
        return;
    }
    std::printf("quadratic fit (rank %d): %.4f %+.4f x %+.4f x^2\n", rank, coefficients(0, 0), coefficients(1, 0),
                coefficients(2, 0));
}

// The eigenvalues of the 5 x 5 second-difference matrix (2 on the
// diagonal, -1 beside it) are 2 - 2 cos(k pi / 6), k = 1 .. 5.
void SecondDifferenceSpectrum()
{
    int const n = 5;
    OrvMatrix T;
    T.DimensionSquare(n, -1, -1);
    T.SetZero();
    for (int i = 0; i < n; ++i) {
        T(i, i) = 2.0;
        if (i + 1 < n) {
            T(i, i + 1) = -1.0;  // the upper triangle is the one read
        }
    }
    std::vector<double> eigenvalues(n);
    OrvMatrix eigenvectors;
    if (!EigenValuesS(T, eigenvalues.data(), eigenvectors, 1)) {
        std::puts("eigenvalue computation failed");
        return;
    }
    double const pi = std::acos(-1.0);
    std::puts("second-difference eigenvalues (computed, exact):");
    for (int k = 0; k < n; ++k) {
        std::printf("  %.6f  %.6f\n", eigenvalues[static_cast<std::size_t>(k)],
                    2.0 - 2.0 * std::cos((k + 1) * pi / (n + 1)));
    }
    PrintMatrix("their eigenvectors, one per column", eigenvectors);
}

}  // namespace

void RunFitDemo()
{
    FitQuadratic();
    SecondDifferenceSpectrum();
}
