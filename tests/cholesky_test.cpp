// Cholesky factorizations (band and dense) and the inverse from the factor:
// factor and inverse checks, the copy flag, failures and the symmetrising
// step through the element access.
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// Stands where the routines must not read or write: the strict lower
// triangle of a dense matrix, the cells of a band layout outside the matrix.
constexpr double kMarker = -99.0;

TEST(BandCholesky, FactorReproducesTheMatrixInEveryMode)
{
    struct Case {
        int n, kd;
    };
    for (int copyInputs : {1, 0, 2, -1}) {
        for (Case c : {Case{1, 0}, Case{7, 2}, Case{300, 5}, Case{50, 49}}) {
            SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " n " << c.n << " kd " << c.kd);
            Dense const a = RandomSpd(c.n, c.kd, 2000 + c.n);
            OrvMatrixBanded A;
            // The cells above row 0 of the matrix hold a marker.
            FillBand(A, BandPart(a, 0, c.kd), 0, c.kd, kMarker);
            RecordState const a0 = StateOf(A);

            ASSERT_TRUE(spdBandMatrixCholeskyFactorization(A, copyInputs));
            EXPECT_EQ(A.GetElements(), a0.elements);
            EXPECT_LT(FactorDifference(BandToDense(A), a), 30.0);
            std::vector<double> const after = Snapshot(A);
            for (std::size_t k = 0; k < after.size(); ++k) {
                if (a0.values[k] == kMarker) {
                    EXPECT_EQ(after[k], kMarker) << k;
                }
            }
        }
    }
}

TEST(DenseCholesky, FactorReproducesTheMatrixAndKeepsTheLowerTriangle)
{
    for (int copyInputs : {1, 0, 2, -1}) {
        for (int n : {1, 5, 120}) {
            SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " n " << n);
            Dense const a = RandomSpd(n, n, 2100 + n);
            OrvMatrix A;
            Fill(A, a);  // the lower half of the input stays
            RecordState const a0 = StateOf(A);

            ASSERT_EQ(spdMatrixCholeskyFactorization(A, copyInputs), 0);
            EXPECT_EQ(A.GetElements(), a0.elements);
            Dense const after = ToDense(A);
            EXPECT_LT(FactorDifference(UpperTriangle(after), a), 30.0);
            for (int j = 0; j < n; ++j) {
                for (int i = j + 1; i < n; ++i) {
                    EXPECT_EQ(after(i, j), a(i, j));
                }
            }
        }
    }
}

// A zero at (3, 3) of an otherwise dominant matrix: the leading minor of
// order 4 is the first that is not positive definite.
Dense NotPositiveDefinite(int n, int kd, std::uint32_t seed)
{
    Dense a = RandomSpd(n, kd, seed);
    a(3, 3) = 0.0;
    return a;
}

TEST(BandCholesky, NotPositiveDefinite)
{
    Dense const a = NotPositiveDefinite(9, 2, 2200);
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        OrvMatrixBanded A;
        FillBand(A, BandPart(a, 0, 2), 0, 2);
        RecordState const a0 = StateOf(A);

        EXPECT_FALSE(spdBandMatrixCholeskyFactorization(A, copyInputs));
        if (copyInputs == 1) {
            EXPECT_EQ(StateOf(A), a0);
        }
    }
}

TEST(DenseCholesky, NotPositiveDefiniteGivesTheFailingMinor)
{
    Dense const a = NotPositiveDefinite(9, 8, 2300);
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        OrvMatrix A;
        FillUpperWithMarker(A, a, kMarker);
        RecordState const a0 = StateOf(A);

        EXPECT_EQ(spdMatrixCholeskyFactorization(A, copyInputs), 4);
        if (copyInputs == 1) {
            EXPECT_EQ(StateOf(A), a0);
        }
    }
}

TEST(CholeskyFamily, OrderZero)
{
    for (int copyInputs : {1, 0}) {
        SCOPED_TRACE(copyInputs);
        for (int kd : {0, 3}) {
            OrvMatrixBanded band;
            band.Dimension(0, 0, 0, kd);
            EXPECT_TRUE(spdBandMatrixCholeskyFactorization(band, copyInputs));
        }
        OrvMatrix A;
        A.Dimension(0, 0, -1, -1);
        RecordState const a0 = StateOf(A);
        EXPECT_EQ(spdMatrixCholeskyFactorization(A, copyInputs), -4);
        EXPECT_EQ(symmPositiveDefiniteInverse(A, copyInputs), -4);
        EXPECT_EQ(StateOf(A), a0);
    }
}

TEST(Inverse, FactorThenInverseGivesTheInverseInBothTriangles)
{
    for (int copyInputs : {1, 0, 2}) {
        for (int n : {2, 9, 150}) {
            SCOPED_TRACE(::testing::Message() << "copyInputs " << copyInputs << " n " << n);
            Dense const a = RandomSpd(n, n, 2400 + n);
            OrvMatrix A;
            FillUpperWithMarker(A, a, kMarker);

            ASSERT_EQ(spdMatrixCholeskyFactorization(A, copyInputs), 0);
            ASSERT_EQ(symmPositiveDefiniteInverse(A, copyInputs), 0);
            Dense const inv = ToDense(A);
            EXPECT_LT(ScaledResidual(a, inv, Identity(n)), 30.0);
            EXPECT_TRUE(SameBits(inv.a, Transpose(inv).a));
        }
    }
}

TEST(Inverse, OneByOne)
{
    OrvMatrix A;
    Fill(A, FromRows({{3.0}}));
    ASSERT_EQ(symmPositiveDefiniteInverse(A, 1), 0);
    EXPECT_DOUBLE_EQ(A(0, 0), 1.0 / 9.0);
}

// The symmetrising step writes through A's element access: with A flagged
// symmetric both references name one stored element, so the raw triangle
// that is not stored keeps what it held.
TEST(Inverse, SymmetricFlagsKeepTheRawOtherTriangle)
{
    int const n = 6;
    Dense const a = RandomSpd(n, n, 2500);
    for (bool usesLower : {false, true}) {
        SCOPED_TRACE(usesLower);
        OrvMatrix A;
        FillUpperWithMarker(A, a, kMarker);
        ASSERT_EQ(spdMatrixCholeskyFactorization(A, 1), 0);
        A.SetSymmetric(true);
        if (usesLower) {
            A.SetUsesLower();
        }

        ASSERT_EQ(symmPositiveDefiniteInverse(A, 1), 0);
        Dense const raw = ToDense(A);
        Dense viaAccess(n, n);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                viaAccess(i, j) = A(i, j);
                if (i > j) {
                    EXPECT_EQ(raw(i, j), kMarker);
                }
            }
        }
        // The raw upper triangle holds the inverse's either way.
        Dense mirrored = UpperTriangle(raw);
        for (int j = 0; j < n; ++j) {
            for (int i = j + 1; i < n; ++i) {
                mirrored(i, j) = raw(j, i);
            }
        }
        EXPECT_LT(ScaledResidual(a, mirrored, Identity(n)), 30.0);
        if (usesLower) {
            // Element access reads the stored lower triangle, the marker.
            EXPECT_EQ(viaAccess(0, 1), kMarker);
        } else {
            EXPECT_TRUE(SameBits(viaAccess.a, mirrored.a));
        }
    }
}

// A caller's own dense class: the symmetrising step reaches it through its
// element access, two references per mirrored element, and the result equals
// that of a plain dense matrix.
class CountingMatrix : public OrvMatrix {
public:
    using OrvMatrix::operator();
    double& operator()(int i, int j) override
    {
        ++calls;
        return OrvMatrix::operator()(i, j);
    }
    int calls = 0;
};

TEST(Inverse, DerivedClassIsMirroredThroughItsElementAccess)
{
    int const n = 7;
    Dense const a = RandomSpd(n, n, 2600);
    OrvMatrix plain;
    CountingMatrix derived;
    for (OrvMatrix* A : {&plain, static_cast<OrvMatrix*>(&derived)}) {
        FillUpperWithMarker(*A, a, kMarker);
        ASSERT_EQ(spdMatrixCholeskyFactorization(*A, 1), 0);
    }
    derived.calls = 0;
    ASSERT_EQ(symmPositiveDefiniteInverse(plain, 1), 0);
    ASSERT_EQ(symmPositiveDefiniteInverse(derived, 1), 0);
    EXPECT_EQ(derived.calls, n * (n - 1));
    EXPECT_TRUE(SameBits(Snapshot(derived), Snapshot(plain)));
}

TEST(Inverse, ZeroOnTheFactorsDiagonal)
{
    Dense u = UpperTriangle(RandomSpd(5, 5, 2600));
    u(2, 2) = 0.0;
    OrvMatrix A;
    FillUpperWithMarker(A, u, kMarker);
    RecordState const a0 = StateOf(A);

    int const info = symmPositiveDefiniteInverse(A, 1);
    EXPECT_EQ(info, 3);
    EXPECT_EQ(StateOf(A), a0);
}

// Allocation failures: only the copy mode takes a block, and its failure
// leaves A as it was; in place nothing is allocated at all.
template <int CopyInputs>
struct CholeskyFixture {
    Dense a = RandomSpd(6, 2, 2700);
    OrvMatrixBanded band;
    OrvMatrix dense;
    RecordState band0, dense0;
    int result = -1000;

    CholeskyFixture()
    {
        FillBand(band, BandPart(a, 0, 2), 0, 2);
        FillUpperWithMarker(dense, a, kMarker);
        band0 = StateOf(band);
        dense0 = StateOf(dense);
    }
};

template <int CopyInputs, class Op, class Check>
long long Failures(Op op, Check checkSuccess)
{
    using Fixture = CholeskyFixture<CopyInputs>;
    return fault::ForEachAllocationFailure<Fixture>(op, [checkSuccess](Fixture& f, bool threw) {
        if (threw) {
            EXPECT_EQ(StateOf(f.band), f.band0);
            EXPECT_EQ(StateOf(f.dense), f.dense0);
        } else {
            checkSuccess(f);
        }
    });
}

template <int CopyInputs>
void ExpectAllocationFailuresHandled(long long expected)
{
    using Fixture = CholeskyFixture<CopyInputs>;
    EXPECT_EQ(Failures<CopyInputs>(
                  [](Fixture& f) { f.result = spdBandMatrixCholeskyFactorization(f.band, CopyInputs) ? 0 : 1; },
                  [](Fixture& f) {
                      EXPECT_EQ(f.result, 0);
                      EXPECT_LT(FactorDifference(BandToDense(f.band), f.a), 30.0);
                  }),
              expected);
    EXPECT_EQ(Failures<CopyInputs>([](Fixture& f) { f.result = spdMatrixCholeskyFactorization(f.dense, CopyInputs); },
                                   [](Fixture& f) {
                                       EXPECT_EQ(f.result, 0);
                                       EXPECT_LT(FactorDifference(UpperTriangle(ToDense(f.dense)), f.a), 30.0);
                                   }),
              expected);
    EXPECT_EQ(Failures<CopyInputs>(
                  [](Fixture& f) {
                      f.result = symmPositiveDefiniteInverse(f.dense, CopyInputs);
                  },
                  [](Fixture& f) { EXPECT_EQ(f.result, 0); }),
              expected);
}

TEST(CholeskyFamily, AllocationFailuresPropagateWithoutLeaks)
{
    FAULT_REQUIRE_COUNTING();
    ExpectAllocationFailuresHandled<1>(1);
    ExpectAllocationFailuresHandled<0>(0);
}

}  // namespace
