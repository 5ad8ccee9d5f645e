// Independent numerical references for the tests: naive products, norms and
// scaled residuals computed with plain loops over std::vector, never through
// the library or LAPACK.
#ifndef ORVMATRIX_TESTS_SUPPORT_NUMERIC_H
#define ORVMATRIX_TESTS_SUPPORT_NUMERIC_H

#include "matrix/matrix.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace testing_support {

// A plain column-major matrix used as the reference representation.
struct Dense {
    int rows = 0;
    int cols = 0;
    std::vector<double> a;

    Dense() = default;
    Dense(int r, int c) : rows(r), cols(c), a(static_cast<std::size_t>(r) * c, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * rows]; }
    double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * rows]; }
};

inline double Epsilon()
{
    return std::numeric_limits<double>::epsilon();
}

// Uniform values in [-1, 1] from a fixed seed, so failures reproduce.
inline Dense RandomDense(int rows, int cols, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Dense d(rows, cols);
    for (double& x : d.a) {
        x = dist(gen);
    }
    return d;
}

// A well-conditioned general matrix: random with a dominant diagonal.
inline Dense RandomWellConditioned(int n, std::uint32_t seed)
{
    Dense d = RandomDense(n, n, seed);
    for (int i = 0; i < n; ++i) {
        d(i, i) += n + 1.0;
    }
    return d;
}

// A symmetric positive definite matrix with half-bandwidth kd (kd >= n - 1
// gives a full matrix): symmetric random band plus a dominant diagonal.
inline Dense RandomSpd(int n, int kd, std::uint32_t seed)
{
    Dense r = RandomDense(n, n, seed);
    Dense s(n, n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) {
            if (j - i <= kd) {
                s(i, j) = s(j, i) = r(i, j);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        s(i, i) = 2.0 * (kd < n ? kd : n) + 2.0 + std::fabs(r(i, i));
    }
    return s;
}

inline Dense Multiply(Dense const& a, Dense const& b)
{
    Dense c(a.rows, b.cols);
    for (int j = 0; j < b.cols; ++j) {
        for (int k = 0; k < a.cols; ++k) {
            double const bkj = b(k, j);
            for (int i = 0; i < a.rows; ++i) {
                c(i, j) += a(i, k) * bkj;
            }
        }
    }
    return c;
}

inline Dense Transpose(Dense const& a)
{
    Dense t(a.cols, a.rows);
    for (int j = 0; j < a.cols; ++j) {
        for (int i = 0; i < a.rows; ++i) {
            t(j, i) = a(i, j);
        }
    }
    return t;
}

// The 1-norm: the largest column sum of absolute values.
inline double Norm1(Dense const& a)
{
    double best = 0.0;
    for (int j = 0; j < a.cols; ++j) {
        double s = 0.0;
        for (int i = 0; i < a.rows; ++i) {
            s += std::fabs(a(i, j));
        }
        best = s > best ? s : best;
    }
    return best;
}

// ||A X - B||_1 / (||A||_1 ||X||_1 n eps), LAPACK's scaled residual; values
// below 30 mean a backward stable solve.
inline double ScaledResidual(Dense const& A, Dense const& X, Dense const& B)
{
    Dense r = Multiply(A, X);
    for (std::size_t k = 0; k < r.a.size(); ++k) {
        r.a[k] -= B.a[k];
    }
    double const denom = Norm1(A) * Norm1(X) * (A.cols > 0 ? A.cols : 1) * Epsilon();
    return denom > 0.0 ? Norm1(r) / denom : Norm1(r);
}

// Copies between the reference and the library's dense matrix.
inline void Fill(OrvMatrix& m, Dense const& d)
{
    m.Dimension(d.rows, d.cols, -1, -1);
    for (int j = 0; j < d.cols; ++j) {
        for (int i = 0; i < d.rows; ++i) {
            m.GetElements()[i + j * d.rows] = d(i, j);
        }
    }
}

inline Dense ToDense(OrvMatrix const& m)
{
    Dense d(m.GetRowDim(), m.GetColDim());
    for (int j = 0; j < d.cols; ++j) {
        for (int i = 0; i < d.rows; ++i) {
            d(i, j) = m.GetElements()[i + j * d.rows];
        }
    }
    return d;
}

// The upper band (kd super-diagonals) of a symmetric matrix in a band matrix
// with lower width 0, LAPACK's upper band storage.
inline void FillUpperBand(OrvMatrixBanded& m, Dense const& d, int kd)
{
    m.Dimension(d.rows, d.cols, 0, kd);
    m.SetZero();
    for (int j = 0; j < d.cols; ++j) {
        for (int i = (j - kd > 0 ? j - kd : 0); i <= j; ++i) {
            m(i, j) = d(i, j);
        }
    }
}

// The raw element block, for bit-for-bit comparisons.
inline std::vector<double> Snapshot(OrvGenericMatrix const& m)
{
    double const* e = m.GetElements();
    return e == nullptr ? std::vector<double>() : std::vector<double>(e, e + m.GetStorageSize());
}

// Bit-for-bit equality of two snapshots: tells 0.0 from -0.0 and matches a
// NaN with the same NaN.
inline bool SameBits(std::vector<double> const& a, std::vector<double> const& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace testing_support

#endif
