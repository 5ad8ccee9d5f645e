// Triangular band solves U X = B and U^T X = B: residuals, the copy flag,
// zero pivots, aliasing, the two-call Cholesky solve and allocation failures.
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

constexpr double kMarker = -99.0;

// A well-conditioned upper triangular band matrix.
Dense RandomUpperBand(int n, int kd, std::uint32_t seed)
{
    return BandPart(RandomSpd(n, kd, seed), 0, kd);
}

struct Triangular {
    Dense u;
    Dense b;
    OrvMatrixBanded U;
    OrvMatrix B, X;

    Triangular(int n, int kd, int nrhs, std::uint32_t seed) : u(RandomUpperBand(n, kd, seed)), b(RandomDense(n, nrhs, seed + 1))
    {
        // The cells of the layout above row 0 hold a marker.
        FillBand(U, u, 0, kd, kMarker);
        Fill(B, b);
        Fill(X, RandomDense(2, 2, seed + 2));
    }

    Dense Op(bool transpose) const { return transpose ? Transpose(u) : u; }
};

TEST(TriangularBand, RandomSystemsInEveryMode)
{
    struct Case {
        int n, kd, nrhs;
    };
    for (int copyInputs : {1, 0, 2, -1}) {
        for (bool transpose : {false, true}) {
            for (Case c : {Case{1, 0, 1}, Case{8, 2, 3}, Case{300, 7, 2}, Case{60, 59, 1}}) {
                SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " transpose " << transpose
                                                  << " n " << c.n << " kd " << c.kd);
                Triangular t(c.n, c.kd, c.nrhs, 3000 + c.n);
                RecordState const u0 = StateOf(t.U), b0 = StateOf(t.B);

                ASSERT_EQ(solveUpperTriangularBandSystem(t.U, transpose, t.B, t.X, copyInputs), 0);
                ASSERT_EQ(t.X.GetRowDim(), c.n);
                ASSERT_EQ(t.X.GetColDim(), c.nrhs);
                EXPECT_LT(ScaledResidual(t.Op(transpose), ToDense(t.X), t.b), 30.0);
                EXPECT_EQ(StateOf(t.U), u0);
                if (copyInputs == 1) {
                    EXPECT_EQ(StateOf(t.B), b0);
                } else {
                    EXPECT_EQ(t.B.GetElements(), b0.elements);
                    EXPECT_TRUE(SameBits(Snapshot(t.B), Snapshot(t.X)));
                }
            }
        }
    }
}

TEST(TriangularBand, OrderZeroIsAnIllegalLeadingDimension)
{
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        OrvMatrixBanded U;
        OrvMatrix B, X;
        U.Dimension(0, 0, 0, 1);
        B.Dimension(0, 1, -1, -1);
        Fill(X, RandomDense(2, 2, 3100));
        RecordState const x0 = StateOf(X);

        EXPECT_EQ(solveUpperTriangularBandSystem(U, false, B, X, copyInputs), -10);
        EXPECT_EQ(StateOf(X), x0);
    }
}

TEST(TriangularBand, NoRightHandSides)
{
    Triangular t(5, 2, 0, 3200);
    ASSERT_EQ(solveUpperTriangularBandSystem(t.U, true, t.B, t.X, 1), 0);
    EXPECT_EQ(t.X.GetRowDim(), 5);
    EXPECT_EQ(t.X.GetColDim(), 0);
}

// B with more rows than U's order: B's own row count is the leading
// dimension, the first N rows of each column are solved and the rows beyond
// N reach X as B held them, as in the other solves.  A B with fewer rows
// than N is refused (LDB, argument 10) before anything is read or written.
TEST(TriangularBand, RowsOfBBeyondTheOrderPassThrough)
{
    int const n = 6, kd = 2, nrhs = 3, extra = 2;
    for (int copyInputs : {1, 0}) {
        for (bool transpose : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " transpose " << transpose);
            Triangular t(n, kd, nrhs, 3250);
            Dense const tall = RandomDense(n + extra, nrhs, 3251);
            Fill(t.B, tall);

            ASSERT_EQ(solveUpperTriangularBandSystem(t.U, transpose, t.B, t.X, copyInputs), 0);
            ASSERT_EQ(t.X.GetRowDim(), n + extra);
            ASSERT_EQ(t.X.GetColDim(), nrhs);
            Dense const x = ToDense(t.X);
            EXPECT_LT(ScaledResidual(t.Op(transpose), Block(x, n, nrhs), Block(tall, n, nrhs)), 30.0);
            for (int j = 0; j < nrhs; ++j) {
                for (int i = n; i < n + extra; ++i) {
                    EXPECT_EQ(x(i, j), tall(i, j)) << i << "," << j;
                }
            }
        }
    }
}

TEST(TriangularBand, FewerRowsInBThanTheOrderAreRefused)
{
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        Triangular t(6, 2, 2, 3260);
        Fill(t.B, RandomDense(4, 2, 3261));
        RecordState const b0 = StateOf(t.B), x0 = StateOf(t.X);

        EXPECT_EQ(solveUpperTriangularBandSystem(t.U, false, t.B, t.X, copyInputs), -10);
        EXPECT_EQ(StateOf(t.B), b0);
        EXPECT_EQ(StateOf(t.X), x0);
    }
}

TEST(TriangularBand, ZeroOnTheDiagonalLeavesEverythingAlone)
{
    for (int copyInputs : {1, 0}) {
        for (bool transpose : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " transpose " << transpose);
            Triangular t(7, 2, 2, 3300);
            t.u(4, 4) = 0.0;
            FillBand(t.U, t.u, 0, 2);
            RecordState const u0 = StateOf(t.U), b0 = StateOf(t.B), x0 = StateOf(t.X);

            EXPECT_EQ(solveUpperTriangularBandSystem(t.U, transpose, t.B, t.X, copyInputs), 5);
            EXPECT_EQ(StateOf(t.U), u0);
            EXPECT_EQ(StateOf(t.B), b0);
            EXPECT_EQ(StateOf(t.X), x0);
        }
    }
}

// X the same object as B: with copies the routine works on B's copy; in
// place it works in the very block that X's Dimension gives up, and the
// solution must still arrive (the sanitizer build checks that nothing is
// read from the released block).
TEST(TriangularBand, XTheSameObjectAsB)
{
    for (int copyInputs : {1, 0, 2}) {
        SCOPED_TRACE(copyInputs);
        Triangular t(20, 3, 2, 3400);
        RecordState const u0 = StateOf(t.U);

        ASSERT_EQ(solveUpperTriangularBandSystem(t.U, false, t.B, t.B, copyInputs), 0);
        ASSERT_EQ(t.B.GetRowDim(), 20);
        ASSERT_EQ(t.B.GetColDim(), 2);
        EXPECT_LT(ScaledResidual(t.u, ToDense(t.B), t.b), 30.0);
        EXPECT_EQ(StateOf(t.U), u0);
    }
}

TEST(TriangularBand, TwoCallsWithTheBandCholeskyFactorSolveTheSystem)
{
    int const n = 40, kd = 4;
    Dense const a = RandomSpd(n, kd, 3500);
    Dense const b = RandomDense(n, 3, 3501);
    OrvMatrixBanded A;
    OrvMatrix B, Y, X;
    FillUpperBand(A, a, kd);
    Fill(B, b);

    ASSERT_TRUE(spdBandMatrixCholeskyFactorization(A, 1));
    ASSERT_EQ(solveUpperTriangularBandSystem(A, true, B, Y, 1), 0);
    ASSERT_EQ(solveUpperTriangularBandSystem(A, false, Y, X, 1), 0);
    EXPECT_LT(ScaledResidual(a, ToDense(X), b), 30.0);
}

// Allocation failures: copying takes the band block, the right-hand-side
// block and X's new block; in place only X's block (and, with X = B, the
// copy of the solution kept while B's block is replaced).
template <int CopyInputs, bool XIsB>
struct TriangularFixture {
    Triangular t{6, 2, 2, 3600};
    RecordState u0, b0, x0;
    int info = -1000;

    TriangularFixture()
    {
        u0 = StateOf(t.U);
        b0 = StateOf(t.B);
        x0 = StateOf(t.X);
    }
    OrvMatrix& Output() { return XIsB ? t.B : t.X; }
};

template <int CopyInputs, bool XIsB>
long long RunAllocationFailures()
{
    using Fixture = TriangularFixture<CopyInputs, XIsB>;
    return fault::ForEachAllocationFailure<Fixture>(
        [](Fixture& f) { f.info = solveUpperTriangularBandSystem(f.t.U, false, f.t.B, f.Output(), CopyInputs); },
        [](Fixture& f, bool threw) {
            OrvMatrix& out = f.Output();
            EXPECT_EQ(StateOf(f.t.U), f.u0);
            if (!threw) {
                ASSERT_EQ(f.info, 0);
                EXPECT_LT(ScaledResidual(f.t.u, ToDense(out), f.t.b), 30.0);
            } else if (CopyInputs == 1) {
                EXPECT_TRUE(StateOf(out) == (XIsB ? f.b0 : f.x0) || HasNoBlock(out));
                EXPECT_TRUE(StateOf(f.t.B) == f.b0 || (XIsB && HasNoBlock(out)));
            } else {
                EXPECT_TRUE(HasNoBlock(out) || ScaledResidual(f.t.u, ToDense(out), f.t.b) < 30.0);
            }
        });
}

TEST(TriangularBand, AllocationFailuresPropagateWithoutLeaks)
{
    FAULT_REQUIRE_COUNTING();
    EXPECT_EQ((RunAllocationFailures<1, false>()), 3);
    EXPECT_EQ((RunAllocationFailures<1, true>()), 3);
    EXPECT_EQ((RunAllocationFailures<0, false>()), 1);
    EXPECT_EQ((RunAllocationFailures<0, true>()), 2);
}

}  // namespace
