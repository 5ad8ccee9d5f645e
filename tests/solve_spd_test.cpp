// Symmetric positive definite solves, dense and band: residuals, the copy
// modes, what working in place leaves in A and B, failures, aliasing and
// allocation failures.
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// What differs between the two solvers: the class of A, how A is laid out,
// and where the factor stands afterwards.
struct DenseSpd {
    using Matrix = OrvMatrix;
    // The upper triangle, with a marker in the strict lower one.
    static void FillA(OrvMatrix& A, Dense const& spd, int) { FillUpperWithMarker(A, spd, -99.0); }
    static Dense Factor(OrvMatrix const& A) { return UpperTriangle(ToDense(A)); }
    static bool Call(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
    {
        return SolveSP(A, B, X, copyInputs);
    }
};

struct BandSpd {
    using Matrix = OrvMatrixBanded;
    static void FillA(OrvMatrixBanded& A, Dense const& spd, int kd) { FillBand(A, BandPart(spd, 0, kd), 0, kd, 5.0); }
    static Dense Factor(OrvMatrixBanded const& A) { return BandToDense(A); }
    static bool Call(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
    {
        return SolveBSP(A, B, X, copyInputs);
    }
};

template <class Family>
class SpdSolve : public ::testing::Test {
};
using Families = ::testing::Types<DenseSpd, BandSpd>;
TYPED_TEST_SUITE(SpdSolve, Families, );

// One system of order n with half-bandwidth kd (ignored by the dense family).
template <class Family>
struct System {
    int kd;
    Dense a;  // the symmetric matrix the routine sees
    Dense b;
    typename Family::Matrix A;
    OrvMatrix B, X;

    System(int n, int kd_, int nrhs, std::uint32_t seed)
        : kd(kd_), a(RandomSpd(n, kd_, seed)), b(RandomDense(n, nrhs, seed + 1))
    {
        Family::FillA(A, a, kd);
        Fill(B, b);
        Fill(X, RandomDense(2, 3, seed + 2));
    }
};

TYPED_TEST(SpdSolve, EveryNonZeroFlagSolvesOnCopies)
{
    struct Case {
        int n, kd, nrhs;
    };
    for (int copyInputs : {1, 2, -1}) {
        for (Case c : {Case{1, 0, 1}, Case{6, 2, 3}, Case{40, 5, 1}, Case{300, 12, 2}}) {
            SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " n " << c.n << " kd " << c.kd);
            System<TypeParam> s(c.n, c.kd, c.nrhs, 500 + c.n);
            RecordState const a0 = StateOf(s.A), b0 = StateOf(s.B);

            ASSERT_TRUE(TypeParam::Call(s.A, s.B, s.X, copyInputs));
            ASSERT_EQ(s.X.GetRowDim(), c.n);
            ASSERT_EQ(s.X.GetColDim(), c.nrhs);
            EXPECT_LT(ScaledResidual(s.a, ToDense(s.X), s.b), 30.0);
            EXPECT_EQ(StateOf(s.A), a0);
            EXPECT_EQ(StateOf(s.B), b0);
        }
    }
}

TYPED_TEST(SpdSolve, InPlaceLeavesTheFactorInAAndTheSolutionInB)
{
    System<TypeParam> s(50, 4, 2, 600);
    RecordState const a0 = StateOf(s.A);

    ASSERT_TRUE(TypeParam::Call(s.A, s.B, s.X, 0));
    Dense const u = TypeParam::Factor(s.A);
    EXPECT_LT(FactorDifference(u, s.a), 30.0);
    EXPECT_LT(ScaledResidual(s.a, ToDense(s.B), s.b), 30.0);
    EXPECT_TRUE(SameBits(Snapshot(s.X), Snapshot(s.B)));
    EXPECT_EQ(s.A.GetElements(), a0.elements);
    // Whatever lies outside the triangle or band that the routine works in
    // keeps its value.
    std::vector<double> const after = Snapshot(s.A);
    for (std::size_t k = 0; k < after.size(); ++k) {
        if (a0.values[k] == -99.0 || a0.values[k] == 5.0) {
            EXPECT_EQ(after[k], a0.values[k]) << k;
        }
    }
}

TYPED_TEST(SpdSolve, NotPositiveDefiniteFails)
{
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        System<TypeParam> s(8, 3, 2, 700);
        s.a(5, 5) = 0.0;
        TypeParam::FillA(s.A, s.a, s.kd);
        RecordState const a0 = StateOf(s.A), b0 = StateOf(s.B), x0 = StateOf(s.X);

        EXPECT_FALSE(TypeParam::Call(s.A, s.B, s.X, copyInputs));
        EXPECT_EQ(StateOf(s.B), b0);
        EXPECT_EQ(StateOf(s.X), x0);
        if (copyInputs != 0) {
            EXPECT_EQ(StateOf(s.A), a0);
        }
    }
}

TYPED_TEST(SpdSolve, NoRightHandSidesStillFactorize)
{
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        System<TypeParam> s(9, 2, 0, 800);

        ASSERT_TRUE(TypeParam::Call(s.A, s.B, s.X, copyInputs));
        EXPECT_EQ(s.X.GetRowDim(), 9);
        EXPECT_EQ(s.X.GetColDim(), 0);
        if (copyInputs == 0) {
            Dense const u = TypeParam::Factor(s.A);
            EXPECT_LT(FactorDifference(u, s.a), 30.0);
        }
    }
}

TYPED_TEST(SpdSolve, RowsOfBBeyondTheOrderPassThrough)
{
    System<TypeParam> s(3, 1, 2, 900);
    Dense const tall = RandomDense(5, 2, 901);
    Fill(s.B, tall);

    ASSERT_TRUE(TypeParam::Call(s.A, s.B, s.X, 1));
    ASSERT_EQ(s.X.GetRowDim(), 5);
    ASSERT_EQ(s.X.GetColDim(), 2);
    Dense const x = ToDense(s.X);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(x(3, j), tall(3, j));
        EXPECT_EQ(x(4, j), tall(4, j));
    }
    EXPECT_LT(ScaledResidual(s.a, Block(x, 3, 2), Block(tall, 3, 2)), 30.0);
}

TYPED_TEST(SpdSolve, CopyingWithXTheSameObjectAsB)
{
    System<TypeParam> s(12, 3, 2, 1000);
    RecordState const a0 = StateOf(s.A);

    ASSERT_TRUE(TypeParam::Call(s.A, s.B, s.B, 1));
    EXPECT_LT(ScaledResidual(s.a, ToDense(s.B), s.b), 30.0);
    EXPECT_EQ(StateOf(s.A), a0);
}

// In place with X the same object as B, the solution is computed in the
// block that X's Dimension gives up; it must still arrive in B, and nothing
// may be read from the released block (the sanitizer build checks that).
TYPED_TEST(SpdSolve, InPlaceWithXTheSameObjectAsB)
{
    System<TypeParam> s(12, 3, 2, 1100);

    ASSERT_TRUE(TypeParam::Call(s.A, s.B, s.B, 0));
    ASSERT_EQ(s.B.GetRowDim(), 12);
    ASSERT_EQ(s.B.GetColDim(), 2);
    EXPECT_LT(ScaledResidual(s.a, ToDense(s.B), s.b), 30.0);
    Dense const u = TypeParam::Factor(s.A);
    EXPECT_LT(FactorDifference(u, s.a), 30.0);
}

TEST(SolveSP, XMayBeAInEitherMode)
{
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        System<DenseSpd> s(10, 9, 3, 1200);

        ASSERT_TRUE(SolveSP(s.A, s.B, s.A, copyInputs));
        ASSERT_EQ(s.A.GetRowDim(), 10);
        ASSERT_EQ(s.A.GetColDim(), 3);
        EXPECT_LT(ScaledResidual(s.a, ToDense(s.A), s.b), 30.0);
    }
}

TEST(SolveSP, OrderZeroFails)
{
    OrvMatrix A, B, X;
    A.Dimension(0, 0, -1, -1);
    Fill(B, RandomDense(2, 1, 1300));
    Fill(X, RandomDense(1, 1, 1301));
    RecordState const x0 = StateOf(X);

    EXPECT_FALSE(SolveSP(A, B, X, 1));
    EXPECT_EQ(StateOf(X), x0);
}

TEST(SolveBSP, OrderZeroCopiesB)
{
    OrvMatrixBanded A;
    OrvMatrix B, X;
    A.Dimension(0, 0, 0, 2);
    Fill(B, RandomDense(2, 3, 1400));

    ASSERT_TRUE(SolveBSP(A, B, X, 1));
    EXPECT_EQ(X.GetRowDim(), 2);
    EXPECT_EQ(X.GetColDim(), 3);
    EXPECT_TRUE(SameBits(Snapshot(X), Snapshot(B)));
}

TEST(SolveBSP, DiagonalMatrixDividesRowByRow)
{
    Dense const a = FromRows({{4, 0, 0}, {0, 0.25, 0}, {0, 0, 3}});
    Dense const b = RandomDense(3, 2, 1500);
    OrvMatrixBanded A;
    OrvMatrix B, X;
    FillUpperBand(A, a, 0);
    Fill(B, b);

    ASSERT_TRUE(SolveBSP(A, B, X, 1));
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(X(i, j), b(i, j) / a(i, i));
        }
    }
}

// The flags name the lower triangle, but the routine reads the raw upper one:
// with only the lower triangle filled (strict upper zero) the solve is that
// of the diagonal.
TEST(SolveSP, FlagsDoNotChooseTheTriangle)
{
    Dense const spd = RandomSpd(4, 3, 1600);
    Dense const b = RandomDense(4, 1, 1601);
    Dense const lower = BandPart(spd, 3, 0);
    OrvMatrix A, B, X;
    Fill(A, lower);
    A.SetSymmetric(true);
    A.SetUsesLower();
    Fill(B, b);

    ASSERT_TRUE(SolveSP(A, B, X, 1));
    EXPECT_LT(ScaledResidual(BandPart(spd, 0, 0), ToDense(X), b), 30.0);
}

// Allocation failures: with copies A and B stay as they were; in place the
// routine has run before X's Dimension, so A and B already hold the factor
// and the solution when that fails.
template <class Family, int CopyInputs, bool XIsB>
struct SpdFixture {
    System<Family> s{7, 2, 2, 1700};
    RecordState a0, b0, x0;
    bool ok = false;

    SpdFixture()
    {
        a0 = StateOf(s.A);
        b0 = StateOf(s.B);
        x0 = StateOf(s.X);
    }
    OrvMatrix& Output() { return XIsB ? s.B : s.X; }
};

template <class Family, int CopyInputs, bool XIsB>
long long RunAllocationFailures()
{
    using Fixture = SpdFixture<Family, CopyInputs, XIsB>;
    return fault::ForEachAllocationFailure<Fixture>(
        [](Fixture& f) { f.ok = Family::Call(f.s.A, f.s.B, f.Output(), CopyInputs); },
        [](Fixture& f, bool threw) {
            OrvMatrix& out = f.Output();
            if (!threw) {
                ASSERT_TRUE(f.ok);
                EXPECT_LT(ScaledResidual(f.s.a, ToDense(out), f.s.b), 30.0);
            } else if (CopyInputs != 0) {
                EXPECT_EQ(StateOf(f.s.A), f.a0);
                EXPECT_TRUE(StateOf(f.s.B) == f.b0 || (XIsB && HasNoBlock(out)));
                EXPECT_TRUE(StateOf(out) == (XIsB ? f.b0 : f.x0) || HasNoBlock(out));
            } else if (XIsB) {
                // Either keeping the solution aside or X's Dimension failed.
                EXPECT_TRUE(HasNoBlock(out) || ScaledResidual(f.s.a, ToDense(out), f.s.b) < 30.0);
            } else {
                EXPECT_TRUE(HasNoBlock(out));
                EXPECT_LT(ScaledResidual(f.s.a, ToDense(f.s.B), f.s.b), 30.0);
            }
        });
}

TYPED_TEST(SpdSolve, AllocationFailuresPropagateWithoutLeaks)
{
    FAULT_REQUIRE_COUNTING();
    // Copying: the A block, the B block and X's new block.
    EXPECT_EQ((RunAllocationFailures<TypeParam, 1, false>()), 3);
    EXPECT_EQ((RunAllocationFailures<TypeParam, 1, true>()), 3);
    // In place: only X's new block, and with X = B the copy of the solution
    // kept while B's block is replaced.
    EXPECT_EQ((RunAllocationFailures<TypeParam, 0, false>()), 1);
    EXPECT_EQ((RunAllocationFailures<TypeParam, 0, true>()), 2);
}

}  // namespace
