// Minimum-norm least squares with column pivoting.
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// M^-1 R by Gaussian elimination with partial pivoting, for the small, well
// conditioned systems that the references below form.
Dense SolveNaive(Dense m, Dense r)
{
    int const n = m.rows;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int i = c + 1; i < n; ++i) {
            p = std::fabs(m(i, c)) > std::fabs(m(p, c)) ? i : p;
        }
        for (int j = 0; j < n; ++j) {
            std::swap(m(c, j), m(p, j));
        }
        for (int j = 0; j < r.cols; ++j) {
            std::swap(r(c, j), r(p, j));
        }
        for (int i = c + 1; i < n; ++i) {
            double const f = m(i, c) / m(c, c);
            for (int j = c; j < n; ++j) {
                m(i, j) -= f * m(c, j);
            }
            for (int j = 0; j < r.cols; ++j) {
                r(i, j) -= f * r(c, j);
            }
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int j = 0; j < r.cols; ++j) {
            double s = r(i, j);
            for (int k = i + 1; k < n; ++k) {
                s -= m(i, k) * r(k, j);
            }
            r(i, j) = s / m(i, i);
        }
    }
    return r;
}

// ||A^T (B - A X)||_1, scaled by the sizes of its terms: small exactly when
// X satisfies the normal equations, i.e. is a least-squares solution.
double NormalEquationResidual(Dense const& a, Dense const& x, Dense const& b)
{
    Dense const at = Transpose(a);
    Dense const r = Multiply(at, Subtract(b, Multiply(a, x)));
    double const scale = Norm1(at) * (Norm1(a) * Norm1(x) + Norm1(b)) * std::max(a.rows, a.cols) * Epsilon();
    return Norm1(r) / scale;
}

double RelativeDifference(Dense const& x, Dense const& reference)
{
    return Norm1(Subtract(x, reference)) / Norm1(reference);
}

bool IsPermutation(std::vector<int> p)
{
    std::sort(p.begin(), p.end());
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}

struct Shape {
    int m, n, nrhs;
    int extraRows;  // rows of B beyond m, set to NaN: never read
};

std::ostream& operator<<(std::ostream& os, Shape const& s)
{
    return os << s.m << "x" << s.n << ", " << s.nrhs << " rhs, " << s.extraRows << " extra rows";
}

class FullRank : public ::testing::TestWithParam<Shape> {};

}  // namespace

TEST_P(FullRank, SolutionAgreesWithIndependentChecks)
{
    Shape const s = GetParam();
    Dense const a = RandomDense(s.m, s.n, 1000 + s.m);
    Dense b = RandomDense(s.m + s.extraRows, s.nrhs, 2000 + s.n);
    for (int j = 0; j < s.nrhs; ++j) {
        for (int i = s.m; i < b.rows; ++i) {
            b(i, j) = std::numeric_limits<double>::quiet_NaN();
        }
    }
    OrvMatrix A, B, X;
    Fill(A, a);
    Fill(B, b);
    std::vector<double> const bBefore = Snapshot(B);
    std::vector<int> jpvt(static_cast<std::size_t>(s.n), 0);
    int rank = -1;

    ASSERT_TRUE(MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X));
    EXPECT_EQ(rank, std::min(s.m, s.n));
    ASSERT_EQ(X.GetRowDim(), s.n);
    ASSERT_EQ(X.GetColDim(), s.nrhs);
    EXPECT_TRUE(IsPermutation(jpvt));
    EXPECT_TRUE(SameBits(Snapshot(B), bBefore));

    Dense const x = ToDense(X);
    Dense const rhs = Block(b, s.m, b.cols);  // the rows the problem sees
    if (s.m >= s.n) {
        EXPECT_LT(NormalEquationResidual(a, x, rhs), 30.0);
    }
    if (s.m <= s.n) {
        EXPECT_LT(ScaledResidual(a, x, rhs), 30.0);
    }
    if (s.m < s.n) {
        // The least-norm solution lies in A's row space: A^T (A A^T)^-1 B.
        Dense const at = Transpose(a);
        Dense const minimal = Multiply(at, SolveNaive(Multiply(a, at), rhs));
        EXPECT_LT(RelativeDifference(x, minimal), 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FullRank,
                         ::testing::Values(Shape{12, 4, 3, 0}, Shape{30, 7, 2, 2}, Shape{5, 5, 2, 0},
                                           Shape{3, 8, 2, 0}, Shape{4, 9, 3, 1}));

// Two equal columns: rank n - 1, and the least-norm solution shares their
// weight equally.  Reference: the full-rank problem without the repeated
// column, its coefficient then split in two.
TEST(MinNormLeastSquares, RankDeficient)
{
    int const m = 10, n = 4, nrhs = 2;
    Dense a = RandomDense(m, n, 3001);
    for (int i = 0; i < m; ++i) {
        a(i, 2) = a(i, 0);
    }
    Dense const b = RandomDense(m, nrhs, 3002);
    OrvMatrix A, B, X;
    Fill(A, a);
    Fill(B, b);
    std::vector<int> jpvt(n, 0);
    int rank = -1;
    ASSERT_TRUE(MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X));
    EXPECT_EQ(rank, n - 1);

    Dense reduced(m, 3);
    for (int i = 0; i < m; ++i) {
        reduced(i, 0) = a(i, 0);
        reduced(i, 1) = a(i, 1);
        reduced(i, 2) = a(i, 3);
    }
    Dense const rt = Transpose(reduced);
    Dense const y = SolveNaive(Multiply(rt, reduced), Multiply(rt, b));
    Dense expected(n, nrhs);
    for (int j = 0; j < nrhs; ++j) {
        expected(0, j) = expected(2, j) = y(0, j) / 2.0;
        expected(1, j) = y(1, j);
        expected(3, j) = y(2, j);
    }
    EXPECT_LT(RelativeDifference(ToDense(X), expected), 1e-12);
}

// A non-zero entry fixes its column in front of the free ones.
TEST(MinNormLeastSquares, FixedColumnLeads)
{
    int const m = 9, n = 5;
    for (int const fixed : {0, 3, 4}) {
        OrvMatrix A, B, X;
        Fill(A, RandomDense(m, n, 4001));
        Fill(B, RandomDense(m, 1, 4002));
        std::vector<int> jpvt(n, 0);
        jpvt[static_cast<std::size_t>(fixed)] = 1;
        int rank = -1;
        ASSERT_TRUE(MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X));
        EXPECT_EQ(jpvt[0], fixed);
        EXPECT_TRUE(IsPermutation(jpvt));
    }
}

// X the same object as B or as A: the same solution as into a distinct X.
TEST(MinNormLeastSquares, SolutionIntoAnInput)
{
    int const m = 11, n = 4, nrhs = 3;
    Dense const a = RandomDense(m, n, 5001);
    Dense const b = RandomDense(m, nrhs, 5002);
    auto run = [&](int target) {  // 0: distinct X, 1: into B, 2: into A
        OrvMatrix A, B, X;
        Fill(A, a);
        Fill(B, b);
        std::vector<int> jpvt(n, 0);
        int rank = -1;
        OrvMatrix& out = target == 0 ? X : target == 1 ? B : A;
        EXPECT_TRUE(MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, out));
        EXPECT_TRUE(IsPermutation(jpvt));
        EXPECT_EQ(out.GetRowDim(), n);
        EXPECT_EQ(out.GetColDim(), nrhs);
        return Snapshot(out);
    };
    std::vector<double> const distinct = run(0);
    EXPECT_EQ(run(1), distinct);
    EXPECT_EQ(run(2), distinct);
}

// No right-hand sides: A is still factorized, so rank, pivots and the
// factor in A are what any B gives (checked against a call with one right-
// hand side), the pivots a 0-based permutation whatever jpvt held on entry
// beyond the fixed-column marks; X becomes n x 0.
TEST(MinNormLeastSquares, NoRightHandSides)
{
    struct Case {
        char const* name;
        int m, n;
        bool repeatColumn;  // column 2 equal to column 0: rank n - 1
        int fixed;          // a column fixed in front, or -1
    };
    Case const cases[] = {
        {"tall full rank", 7, 4, false, -1},
        {"tall rank deficient", 7, 4, true, -1},
        {"wide", 3, 6, false, -1},
        {"square with a fixed column", 5, 5, false, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Dense a = RandomDense(c.m, c.n, 6101);
        if (c.repeatColumn) {
            for (int i = 0; i < c.m; ++i) {
                a(i, 2) = a(i, 0);
            }
        }
        std::vector<int> entry(static_cast<std::size_t>(c.n), 0);
        if (c.fixed >= 0) {
            entry[static_cast<std::size_t>(c.fixed)] = 1;
        }

        OrvMatrix A, B, X;
        Fill(A, a);
        B.Dimension(c.m, 0, -1, -1);
        Fill(X, RandomDense(2, 2, 6102));
        std::vector<int> jpvt = entry;
        int rank = -1;
        ASSERT_TRUE(MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X));
        EXPECT_EQ(X.GetRowDim(), c.n);
        EXPECT_EQ(X.GetColDim(), 0);
        EXPECT_TRUE(IsPermutation(jpvt));
        EXPECT_EQ(rank, c.repeatColumn ? c.n - 1 : std::min(c.m, c.n));
        if (c.fixed >= 0) {
            EXPECT_EQ(jpvt[0], c.fixed);
        }

        OrvMatrix withB, oneB, oneX;
        Fill(withB, a);
        Fill(oneB, RandomDense(c.m, 1, 6103));
        std::vector<int> jpvtWithB = entry;
        int rankWithB = -2;
        ASSERT_TRUE(MinNormLeastSquares(withB, oneB, jpvtWithB.data(), 1e-10, rankWithB, oneX));
        EXPECT_EQ(jpvt, jpvtWithB);
        EXPECT_EQ(rank, rankWithB);
        EXPECT_TRUE(SameBits(Snapshot(A), Snapshot(withB)));
    }
}

// m = 0 reaches DGELSY with LDA 0 (argument 5): false, nothing changed.
TEST(MinNormLeastSquares, ANoRows)
{
    OrvMatrix A, B, X;
    A.Dimension(0, 3, -1, -1);
    B.Dimension(0, 2, -1, -1);
    Fill(X, RandomDense(2, 2, 6001));
    std::vector<double> const x = Snapshot(X);
    std::vector<int> jpvt = {7, 0, 9};
    int rank = 42;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X));
    std::string const message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("DGELSY parameter number 5"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(X), x);
    EXPECT_EQ(X.GetRowDim(), 2);
    EXPECT_EQ(jpvt, (std::vector<int>{7, 0, 9}));
    EXPECT_EQ(rank, 42);
}

namespace {

struct LeastSquaresFixture {
    Dense a = RandomDense(10, 4, 7001);
    Dense b = RandomDense(10, 2, 7002);
    OrvMatrix A, B, X;
    std::vector<int> jpvt = std::vector<int>(4, 0);
    int rank = -1;

    LeastSquaresFixture()
    {
        Fill(A, a);
        Fill(B, b);
        Fill(X, Dense(3, 3));
    }
};

}  // namespace

// Allocations: the work matrix, the workspace, X's block.  Before the
// solving call nothing of the caller's changes; when X's block fails, A is
// factorized, rank set and the pivots still 1-based.
TEST(LeastSquaresFaults, EveryAllocation)
{
    fault::ForEachAllocationFailure<LeastSquaresFixture>(
        [](LeastSquaresFixture& f) { MinNormLeastSquares(f.A, f.B, f.jpvt.data(), 1e-10, f.rank, f.X); },
        [](LeastSquaresFixture& f, bool threw) {
            EXPECT_EQ(ToDense(f.B).a, f.b.a);
            if (!threw) {
                EXPECT_LT(NormalEquationResidual(f.a, ToDense(f.X), f.b), 30.0);
                return;
            }
            if (f.X.GetStorageSize() == 0) {
                EXPECT_EQ(f.rank, 4);
                std::vector<int> zeroBased = f.jpvt;
                for (int& p : zeroBased) {
                    --p;
                }
                EXPECT_TRUE(IsPermutation(zeroBased));
                return;
            }
            EXPECT_EQ(ToDense(f.X).a, Dense(3, 3).a);
            EXPECT_EQ(ToDense(f.A).a, f.a.a);
            EXPECT_EQ(f.jpvt, std::vector<int>(4, 0));
            EXPECT_EQ(f.rank, -1);
        });
}
