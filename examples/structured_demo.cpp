#include "demos.h"

#include <orvmatrix/operations/operations.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

double const kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Periodic cubic spline through y_i = f(x_i), x_i = i h, i = 0 .. n-1, with
// period n h.  Its second derivatives M_i solve the cyclic system
//
//     M_(i-1) + 4 M_i + M_(i+1) = 6 (y_(i+1) - 2 y_i + y_(i-1)) / h^2
//
// with indices taken modulo n.  The wrap-around couplings sit in the last
// row and column, so the matrix is a tridiagonal block of order n - 1 with a
// border of one: a bordered band system.

double Periodic(double x)
{
    return std::sin(2.0 * kPi * x) + 0.5 * std::cos(4.0 * kPi * x);
}

// The spline between knots i and i + 1 at x_i + t h.
double SplineAt(OrvMatrix const& y, OrvMatrix const& M, int n, double h, int i, double t)
{
    int const next = (i + 1) % n;
    double const a = 1.0 - t;
    double const curvature = (a * a * a - a) * M(i, 0) + (t * t * t - t) * M(next, 0);
    return a * y(i, 0) + t * y(next, 0) + curvature * h * h / 6.0;
}

void PeriodicSpline()
{
    int const n = 32;
    double const h = 1.0 / n;
    OrvMatrix A;
    A.DimensionSquare(n, -1, -1);
    A.SetZero();
    OrvMatrix y;
    y.Dimension(n, 1, -1, -1);
    for (int i = 0; i < n; ++i) {
        A(i, i) = 4.0;
        A(i, (i + 1) % n) = 1.0;
        A((i + 1) % n, i) = 1.0;
        y(i, 0) = Periodic(i * h);
    }
    OrvMatrix rhs;
    rhs.Dimension(n, 1, -1, -1);
    for (int i = 0; i < n; ++i) {
        rhs(i, 0) = 6.0 * (y((i + 1) % n, 0) - 2.0 * y(i, 0) + y((i + n - 1) % n, 0)) / (h * h);
    }

    OrvMatrix M;
    // Band block of order n - 1, one super-diagonal (bandwidth 2 or 3).
    if (!SolveBSP_Cyclic(A, rhs, n - 1, 2, M)) {
        std::puts("periodic spline: solve failed");
        return;
    }
    double residual = 0.0;
    for (int i = 0; i < n; ++i) {
        double r = -rhs(i, 0);
        for (int j = 0; j < n; ++j) {
            r += A(i, j) * M(j, 0);
        }
        residual = std::fmax(residual, std::fabs(r));
    }
    double error = 0.0;
    for (int i = 0; i < n; ++i) {
        error = std::fmax(error, std::fabs(SplineAt(y, M, n, h, i, 0.5) - Periodic((i + 0.5) * h)));
    }
    std::printf("periodic spline, %d knots: max residual %.2e, max error at mid-points %.2e\n", n, residual, error);
}

// ---------------------------------------------------------------------------
// Tensor-product smoothing of noisy samples F on a grid of m rows (y) and p
// columns (x): the smooth surface U minimises
//
//     |U - F|^2 + lambda |D_y U|^2 + lambda |U D_x^T|^2 + lambda^2 |D_y U D_x^T|^2
//
// with D the second-difference operator, which gives A2 U A1 = F with
// A = I + lambda D^T D (pentadiagonal, positive definite) on each axis.

// I + lambda D^T D of order n in upper band storage (two super-diagonals).
void SmoothingMatrix(OrvMatrixBanded& a, int n, double lambda)
{
    a.Dimension(n, n, 0, 2);
    a.SetZero();
    for (int r = 0; r + 2 < n; ++r) {
        double const d[3] = {1.0, -2.0, 1.0};
        for (int s = 0; s < 3; ++s) {
            for (int t = s; t < 3; ++t) {
                a(r + s, r + t) += lambda * d[s] * d[t];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        a(i, i) += 1.0;
    }
}

// Element (i, j) of the symmetric band matrix that stores its upper band.
double SymmetricBand(OrvMatrixBanded const& a, int i, int j)
{
    int const lo = i < j ? i : j;
    int const hi = i < j ? j : i;
    return hi - lo > a.GetUpperBandWidth() ? 0.0 : a(lo, hi);
}

double Surface(double x, double y)
{
    return std::sin(kPi * x) * std::cos(kPi * y) + x * y;
}

void TensorSmoothing()
{
    int const m = 40;  // grid rows
    int const p = 50;  // grid columns
    double const lambda = 2.0;
    OrvMatrixBanded A1;
    SmoothingMatrix(A1, p, lambda);
    OrvMatrixBanded A2;
    SmoothingMatrix(A2, m, lambda);

    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0.0, 0.05);
    OrvMatrix F;
    F.Dimension(m, p, -1, -1);
    for (int j = 0; j < p; ++j) {
        for (int i = 0; i < m; ++i) {
            F(i, j) = Surface(j / (p - 1.0), i / (m - 1.0)) + noise(gen);
        }
    }
    OrvMatrix U;
    U = F;
    if (!Solve_Kronecker(A1, A2, U, true)) {
        std::puts("tensor smoothing: solve failed");
        return;
    }

    // A2 U A1 - F, and the distance of data and fit from the clean surface.
    double residual = 0.0;
    double noisy = 0.0;
    double fitted = 0.0;
    for (int j = 0; j < p; ++j) {
        for (int i = 0; i < m; ++i) {
            double v = 0.0;
            for (int k = 0; k < p; ++k) {
                double w = 0.0;
                for (int l = 0; l < m; ++l) {
                    w += SymmetricBand(A2, i, l) * U(l, k);
                }
                v += w * SymmetricBand(A1, k, j);
            }
            residual = std::fmax(residual, std::fabs(v - F(i, j)));
            double const clean = Surface(j / (p - 1.0), i / (m - 1.0));
            noisy += (F(i, j) - clean) * (F(i, j) - clean);
            fitted += (U(i, j) - clean) * (U(i, j) - clean);
        }
    }
    std::printf("tensor smoothing, %d x %d grid: max residual %.2e, rms error %.4f -> %.4f\n", m, p, residual,
                std::sqrt(noisy / (m * p)), std::sqrt(fitted / (m * p)));
}

}  // namespace

void RunStructuredDemo()
{
    PeriodicSpline();
    TensorSmoothing();
}
