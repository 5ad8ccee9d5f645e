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

// a - b, element by element; the shapes are the same.
inline Dense Subtract(Dense a, Dense const& b)
{
    for (std::size_t k = 0; k < a.a.size(); ++k) {
        a.a[k] -= b.a[k];
    }
    return a;
}

// Rows [0, rows) of columns [firstCol, firstCol + cols) of d.
inline Dense Block(Dense const& d, int rows, int cols, int firstCol = 0)
{
    Dense b(rows, cols);
    for (int j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i) {
            b(i, j) = d(i, firstCol + j);
        }
    }
    return b;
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
    Dense const r = Subtract(Multiply(A, X), B);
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

// A symmetric matrix as the routines that read one triangle see it: its
// upper triangle, and `marker` in the strict lower triangle, which would
// spoil the result if it were read.
inline void FillUpperWithMarker(OrvMatrix& m, Dense const& symmetric, double marker)
{
    Dense raw = symmetric;
    for (int j = 0; j < raw.cols; ++j) {
        for (int i = j + 1; i < raw.rows; ++i) {
            raw(i, j) = marker;
        }
    }
    Fill(m, raw);
}

// The raw element block, for bit-for-bit comparisons.
inline std::vector<double> Snapshot(OrvGenericMatrix const& m)
{
    double const* e = m.GetElements();
    return e == nullptr ? std::vector<double>() : std::vector<double>(e, e + m.GetStorageSize());
}

// ---------------------------------------------------------------------------
// Band matrices, factors and whole-record snapshots.

// A small matrix written row by row, as in a textbook.
inline Dense FromRows(std::vector<std::vector<double>> const& rows)
{
    Dense d(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (int i = 0; i < d.rows; ++i) {
        for (int j = 0; j < d.cols; ++j) {
            d(i, j) = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        }
    }
    return d;
}

inline Dense Identity(int n)
{
    Dense d(n, n);
    for (int i = 0; i < n; ++i) {
        d(i, i) = 1.0;
    }
    return d;
}

// The part of `a` within kl sub- and ku super-diagonals; zero elsewhere.
inline Dense BandPart(Dense const& a, int kl, int ku)
{
    Dense b(a.rows, a.cols);
    for (int j = 0; j < a.cols; ++j) {
        for (int i = 0; i < a.rows; ++i) {
            if (i - j <= kl && j - i <= ku) {
                b(i, j) = a(i, j);
            }
        }
    }
    return b;
}

// A well-conditioned general band matrix (dominant diagonal).
inline Dense RandomBand(int n, int kl, int ku, std::uint32_t seed)
{
    return BandPart(RandomWellConditioned(n, seed), kl, ku);
}

// The raw position of element (i, j) in a band block with kl sub- and ku
// super-diagonals: LAPACK's general band storage, 2 kl + ku + 1 rows.
inline std::size_t BandIndex(int i, int j, int kl, int ku)
{
    return static_cast<std::size_t>(kl + ku + i - j) + static_cast<std::size_t>(j) * (2 * kl + ku + 1);
}

// Copies the band of `d` into `m`, dimensioned n x n with widths kl, ku; the
// rest of the block (the room for fill-in, the cells outside the matrix) is
// set to `padding`.
inline void FillBand(OrvMatrixBanded& m, Dense const& d, int kl, int ku, double padding = 0.0)
{
    m.Dimension(d.rows, d.cols, kl, ku);
    for (int k = 0; k < m.GetStorageSize(); ++k) {
        m.GetElements()[k] = padding;
    }
    for (int j = 0; j < d.cols; ++j) {
        for (int i = (j - ku > 0 ? j - ku : 0); i <= j + kl && i < d.rows; ++i) {
            m.GetElements()[BandIndex(i, j, kl, ku)] = d(i, j);
        }
    }
}

// The band held by `m` (read from its raw block) as a dense matrix.
inline Dense BandToDense(OrvMatrixBanded const& m)
{
    int const kl = m.GetLowerBandWidth();
    int const ku = m.GetUpperBandWidth();
    Dense d(m.GetRowDim(), m.GetColDim());
    for (int j = 0; j < d.cols; ++j) {
        for (int i = (j - ku > 0 ? j - ku : 0); i <= j + kl && i < d.rows; ++i) {
            d(i, j) = m.GetElements()[BandIndex(i, j, kl, ku)];
        }
    }
    return d;
}

// The upper triangle of `a`, diagonal included; zero below.
inline Dense UpperTriangle(Dense const& a)
{
    return BandPart(a, 0, a.cols);
}

// ||P - A||_1 / (||A||_1 n eps): how far a product of factors P lies from
// the matrix A it should reproduce; below 30 as for solves.
inline double ScaledDifference(Dense const& P, Dense const& A)
{
    Dense const r = Subtract(P, A);
    double const denom = Norm1(A) * (A.cols > 0 ? A.cols : 1) * Epsilon();
    return denom > 0.0 ? Norm1(r) / denom : Norm1(r);
}

// ||U^T U - A||_1 / (||A||_1 n eps): how well an upper Cholesky factor U
// reproduces A; below 30 as for solves.
inline double FactorDifference(Dense const& U, Dense const& A)
{
    return ScaledDifference(Multiply(Transpose(U), U), A);
}

// Bit-for-bit equality of two element copies (0.0 and -0.0 differ, NaNs
// compare by their bits).
inline bool SameBits(std::vector<double> const& a, std::vector<double> const& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The state a failed Dimension leaves: no block at all.
inline bool HasNoBlock(OrvGenericMatrix const& m)
{
    return m.GetElements() == nullptr && m.GetStorageSize() == 0;
}

}  // namespace testing_support

#endif
