// General LU solves, dense and band: residuals, the untouched inputs, X on
// failure, aliasing and allocation failures.
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// This overload and the band one below let the typed tests call FillA(A, a) without knowing A's
// class; the dense one stores all of a.
void FillA(OrvMatrix& A, Dense const& a)
{
    Fill(A, a);
}

// Band fixtures use one sub- and two super-diagonals; the fill-in room holds
// a marker that the solve must neither need nor change.
void FillA(OrvMatrixBanded& A, Dense const& a)
{
    // Only the band part of a with one sub- and two super-diagonals is stored, so a band A stands
    // for BandPart(a, 1, 2) and not for a itself.
    FillBand(A, BandPart(a, 1, 2), 1, 2, 7.5);
}

// The matrix A really stands for, picked by overload on A's class alone; residuals in the typed
// tests must be measured against this, not against a.
Dense Reference(OrvMatrix const&, Dense const& a)
{
    return a;
}

Dense Reference(OrvMatrixBanded const&, Dense const& a)
{
    return BandPart(a, 1, 2);
}

// Solves A X = B with A holding `a`: X has B's shape and a small residual,
// and neither A nor B changes.
template <class AType>
void ExpectSolved(AType const& A, Dense const& a, Dense const& b)
{
    // X starts as a default-constructed matrix, so its shape comes from the solve alone.
    OrvMatrix B, X;
    Fill(B, b);
    RecordState const a0 = StateOf(A), b0 = StateOf(B);

    ASSERT_TRUE(Solve(A, B, X));
    ASSERT_EQ(X.GetRowDim(), b.rows);
    ASSERT_EQ(X.GetColDim(), b.cols);
    EXPECT_LT(ScaledResidual(a, ToDense(X), b), 30.0);
    EXPECT_EQ(StateOf(A), a0);
    EXPECT_EQ(StateOf(B), b0);
}

// 4x + 3y = 10 and 6x + 3y = 12; subtracting gives 2x = 2, so x = 1 and y = 2, exact enough for a
// 1e-15 tolerance.
TEST(SolveDense, SmallExactSystem)
{
    OrvMatrix A, B, X;
    Fill(A, FromRows({{4, 3}, {6, 3}}));
    Fill(B, FromRows({{10}, {12}}));
    RecordState const a0 = StateOf(A), b0 = StateOf(B);

    ASSERT_TRUE(Solve(A, B, X));
    ASSERT_EQ(X.GetRowDim(), 2);
    ASSERT_EQ(X.GetColDim(), 1);
    EXPECT_NEAR(X(0, 0), 1.0, 1e-15);
    EXPECT_NEAR(X(1, 0), 2.0, 1e-15);
    EXPECT_EQ(StateOf(A), a0);
    EXPECT_EQ(StateOf(B), b0);
}

TEST(SolveDense, RandomSystemsHaveSmallResiduals)
{
    struct Case {
        int n, nrhs;
    };
    // Seeds depend on n, so each case draws a different matrix; n = 1 and n = 300 cover the
    // smallest and a large order.
    for (Case c : {Case{1, 1}, Case{5, 3}, Case{37, 1}, Case{300, 4}}) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " nrhs " << c.nrhs);
        Dense const a = RandomWellConditioned(c.n, 100 + c.n);
        OrvMatrix A;
        Fill(A, a);
        ExpectSolved(A, a, RandomDense(c.n, c.nrhs, 200 + c.n));
    }
}

TEST(SolveBand, RandomSystemsHaveSmallResiduals)
{
    struct Case {
        int n, kl, ku, nrhs;
    };
    // kl = 0 gives an upper-band-only matrix and ku = 0 a lower-band-only one.
    for (Case c : {Case{1, 0, 0, 1}, Case{10, 1, 1, 2}, Case{50, 3, 7, 1}, Case{300, 5, 2, 3}, Case{200, 0, 4, 1},
                   Case{120, 6, 0, 2}}) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " kl " << c.kl << " ku " << c.ku << " nrhs " << c.nrhs);
        Dense const a = RandomBand(c.n, c.kl, c.ku, 300 + c.n);
        OrvMatrixBanded A;
        FillBand(A, a, c.kl, c.ku, 7.5);
        ExpectSolved(A, a, RandomDense(c.n, c.nrhs, 400 + c.n));
    }
}

template <class AType>
class SolveBothOverloads : public ::testing::Test {
};
using AType = ::testing::Types<OrvMatrix, OrvMatrixBanded>;
TYPED_TEST_SUITE(SolveBothOverloads, AType, );

TYPED_TEST(SolveBothOverloads, SingularMatrixFailsAndLeavesEverythingAlone)
{
    Dense a = RandomWellConditioned(5, 7);
    for (int i = 0; i < 5; ++i) {
        // The zero column lies inside the kept band too, so the band overload's A is just as
        // singular.
        a(i, 2) = 0.0;  // a zero column: U(2, 2) is exactly zero
    }
    TypeParam A;
    OrvMatrix B, X;
    FillA(A, a);
    Fill(B, RandomDense(5, 2, 8));
    Fill(X, RandomDense(2, 3, 9));
    RecordState const a0 = StateOf(A), b0 = StateOf(B), x0 = StateOf(X);

    EXPECT_FALSE(Solve(A, B, X));
    EXPECT_EQ(StateOf(A), a0);
    EXPECT_EQ(StateOf(B), b0);
    EXPECT_EQ(StateOf(X), x0);
}

// B has 3 rows for an order-4 A: the solve refuses, and X must not have been re-dimensioned first.
TYPED_TEST(SolveBothOverloads, BWithFewerRowsThanTheOrderFails)
{
    TypeParam A;
    OrvMatrix B, X;
    FillA(A, RandomWellConditioned(4, 1));
    Fill(B, RandomDense(3, 1, 2));
    Fill(X, RandomDense(1, 1, 3));
    RecordState const x0 = StateOf(X);

    EXPECT_FALSE(Solve(A, B, X));
    EXPECT_EQ(StateOf(X), x0);
}

TYPED_TEST(SolveBothOverloads, XMayBeB)
{
    Dense const a = RandomWellConditioned(6, 21);
    Dense const b = RandomDense(6, 2, 22);
    TypeParam A;
    OrvMatrix B;
    FillA(A, a);
    Fill(B, b);

    ASSERT_TRUE(Solve(A, B, B));
    ASSERT_EQ(B.GetRowDim(), 6);
    ASSERT_EQ(B.GetColDim(), 2);
    EXPECT_LT(ScaledResidual(Reference(A, a), ToDense(B), b), 30.0);
}

// With no columns in B the solve still succeeds; X takes B's 3 x 0 shape and holds no storage.
TYPED_TEST(SolveBothOverloads, NoRightHandSidesGiveAnEmptyX)
{
    TypeParam A;
    OrvMatrix B, X;
    FillA(A, RandomWellConditioned(3, 31));
    B.Dimension(3, 0, -1, -1);
    Fill(X, RandomDense(2, 2, 32));

    ASSERT_TRUE(Solve(A, B, X));
    EXPECT_EQ(X.GetRowDim(), 3);
    EXPECT_EQ(X.GetColDim(), 0);
    EXPECT_EQ(X.GetStorageSize(), 0);
}

TEST(SolveDense, XMayBeA)
{
    Dense const a = RandomWellConditioned(7, 41);
    Dense const b = RandomDense(7, 3, 42);
    OrvMatrix A, B;
    Fill(A, a);
    Fill(B, b);

    // A is overwritten with the 7 x 3 solution, so A's values must be fully consumed before X is
    // dimensioned.
    ASSERT_TRUE(Solve(A, B, A));
    ASSERT_EQ(A.GetRowDim(), 7);
    ASSERT_EQ(A.GetColDim(), 3);
    EXPECT_LT(ScaledResidual(a, ToDense(A), b), 30.0);
}

// Order zero is a failure, not an empty success, and X is left alone.
TEST(SolveDense, OrderZeroFails)
{
    OrvMatrix A, B, X;
    A.Dimension(0, 0, -1, -1);
    B.Dimension(0, 1, -1, -1);
    Fill(X, RandomDense(2, 2, 51));
    RecordState const x0 = StateOf(X);

    EXPECT_FALSE(Solve(A, B, X));
    EXPECT_EQ(StateOf(X), x0);
}

TEST(SolveDense, RowsOfBBeyondTheOrderPassThrough)
{
    OrvMatrix A, B, X;
    Fill(A, FromRows({{4, 3}, {6, 3}}));
    Fill(B, FromRows({{10}, {12}, {-3.25}}));

    // The third row of B has no equation; X copies it unchanged, so it is compared exactly rather
    // than within a tolerance.
    ASSERT_TRUE(Solve(A, B, X));
    ASSERT_EQ(X.GetRowDim(), 3);
    ASSERT_EQ(X.GetColDim(), 1);
    EXPECT_NEAR(X(0, 0), 1.0, 1e-15);
    EXPECT_NEAR(X(1, 0), 2.0, 1e-15);
    EXPECT_EQ(X(2, 0), -3.25);
}

TEST(SolveDense, XKeepsItsWidthsAndKeepsSymmetricOnlyWhenSquare)
{
    OrvMatrix A, X;
    Fill(A, RandomWellConditioned(2, 61));
    struct Case {
        int nrhs;
        bool symmetricAfter;
    };
    for (Case c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(c.nrhs);
        OrvMatrix B;
        Fill(B, RandomDense(2, c.nrhs, 62));
        // X is reused across cases, so each one resets it to 3 x 3 with widths 1 and symmetric
        // set; a 2 x 2 result stays symmetric, a 2 x 1 one does not.
        X.Dimension(3, 3, 1, 1);
        X.SetSymmetric(true);

        ASSERT_TRUE(Solve(A, B, X));
        EXPECT_EQ(X.GetLowerBandWidth(), 1);
        EXPECT_EQ(X.GetUpperBandWidth(), 1);
        EXPECT_EQ(X.SymmetricQ(), c.symmetricAfter);
    }
}

TEST(SolveBand, TridiagonalAgreesWithTheDenseSolve)
{
    Dense const a = FromRows({{4, -1, 0, 0}, {2, 5, 1, 0}, {0, -3, 6, 2}, {0, 0, 1, 3}});
    Dense const b = FromRows({{1, 0}, {2, 1}, {3, -1}, {4, 2}});
    OrvMatrixBanded Aband;
    OrvMatrix Adense, B, Xband, Xdense;
    FillBand(Aband, a, 1, 1);
    // kl = ku = 1 on order 4: 16 stored values, 4 per column, which include the room for fill-in
    // beyond the three diagonals.
    ASSERT_EQ(Aband.GetStorageSize(), 16);
    Fill(Adense, a);
    Fill(B, b);

    ASSERT_TRUE(Solve(Aband, B, Xband));
    ASSERT_TRUE(Solve(Adense, B, Xdense));
    ASSERT_EQ(Xband.GetRowDim(), 4);
    ASSERT_EQ(Xband.GetColDim(), 2);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 4; ++i) {
            // The tolerance grows with the size of each element, so large and small solutions are
            // held to the same relative accuracy.
            EXPECT_NEAR(Xband(i, j), Xdense(i, j), 1e-14 * (1.0 + std::fabs(Xdense(i, j))));
        }
    }
}

TEST(SolveBand, DiagonalMatrixDividesRowByRow)
{
    Dense const a = FromRows({{2, 0, 0}, {0, -4, 0}, {0, 0, 0.5}});
    Dense const b = RandomDense(3, 2, 71);
    OrvMatrixBanded A;
    OrvMatrix B, X;
    FillBand(A, a, 0, 0);
    Fill(B, b);

    ASSERT_TRUE(Solve(A, B, X));
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            // Each row is divided by its own diagonal entry, e.g. row 1 by -4, row 2 by 0.5.
            EXPECT_DOUBLE_EQ(X(i, j), b(i, j) / a(i, i));
        }
    }
}

// Every array allocation of a call failing in turn: the exception reaches the
// caller, nothing leaks, A and B stay as they were, and X is either untouched
// or, when its own Dimension failed, without a block.
template <class AType>
struct LuFixture {
    Dense a = RandomWellConditioned(6, 81);
    Dense b = RandomDense(6, 2, 82);
    AType A;
    OrvMatrix B, X;
    RecordState a0, b0, x0;
    // Holds Solve's return value, so the check step can tell a false result from a thrown one.
    bool ok = false;

    LuFixture()
    {
        FillA(A, a);
        Fill(B, b);
        Fill(X, RandomDense(2, 2, 83));
        a0 = StateOf(A);
        b0 = StateOf(B);
        x0 = StateOf(X);
    }
};

TYPED_TEST(SolveBothOverloads, AllocationFailuresPropagateWithoutLeaks)
{
    FAULT_REQUIRE_COUNTING();
    using Fixture = LuFixture<TypeParam>;
    // The fixture is built afresh for each failing allocation; threw reports whether the exception
    // reached the caller, and the count returned is the allocations made by one call.
    long long const allocations = fault::ForEachAllocationFailure<Fixture>(
        [](Fixture& f) { f.ok = Solve(f.A, f.B, f.X); },
        [](Fixture& f, bool threw) {
            EXPECT_EQ(StateOf(f.A), f.a0);
            EXPECT_EQ(StateOf(f.B), f.b0);
            if (threw) {
                // Untouched when an earlier allocation failed; without a block when X's own
                // Dimension was the one that failed.
                EXPECT_TRUE(StateOf(f.X) == f.x0 || HasNoBlock(f.X));
            } else {
                ASSERT_TRUE(f.ok);
                // A and the reference differ for the band overload, so Reference chooses by A's
                // class.
                EXPECT_LT(ScaledResidual(Reference(f.A, f.a), ToDense(f.X), f.b), 30.0);
            }
        });
    // The A block, the pivots, the B block and X's new block.
    EXPECT_EQ(allocations, 4);
}

}  // namespace
