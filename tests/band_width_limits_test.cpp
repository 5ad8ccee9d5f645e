// Band widths up to INT_MAX: a band matrix without columns takes any widths,
// and a dense matrix carries whatever widths it was given.  Conversion,
// scaling and the band solvers must not overflow in their sums of widths
// (the sanitizer build stops at the first signed overflow), and with valid
// widths they give what the widths describe.
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace testing_support;

namespace {

struct Widths {
    int kl, ku;
};

std::ostream& operator<<(std::ostream& os, Widths const& w)
{
    return os << "widths " << w.kl << ", " << w.ku;
}

Widths const kHugeWidths[] = {{INT_MAX, INT_MAX}, {INT_MAX, 0}, {0, INT_MAX}, {INT_MAX - 1, 1}};

}  // namespace

// Rows but no columns: the conversion visits every row and writes nothing.
TEST(BandWidthLimits, ConversionOfABandWithoutColumns)
{
    for (Widths const w : kHugeWidths) {
        SCOPED_TRACE(::testing::Message() << w);
        OrvMatrixBanded band;
        band.Dimension(5, 0, w.kl, w.ku);
        ASSERT_EQ(band.GetStorageSize(), 0);
        OrvMatrix dense;
        dense = band;
        EXPECT_EQ(dense.GetRowDim(), 5);
        EXPECT_EQ(dense.GetColDim(), 0);
        EXPECT_EQ(dense.GetLowerBandWidth(), w.kl);
        EXPECT_EQ(dense.GetUpperBandWidth(), w.ku);
        dense *= 2.0;
        EXPECT_EQ(dense.GetStorageSize(), 0);
    }
}

// A dense matrix whose widths reach past its edges: the band branch of the
// scaling covers exactly the elements with -ku <= i - j <= kl.
TEST(BandWidthLimits, ScalingWithWidthsBeyondTheMatrix)
{
    int const n = 4;
    for (Widths const w : kHugeWidths) {
        SCOPED_TRACE(::testing::Message() << w);
        Dense const d = RandomDense(n, n, 41);
        OrvMatrix m;
        m.Dimension(n, n, w.kl, w.ku);
        Fill(m, d);
        m *= 2.0;
        Dense const scaled = ToDense(m);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                bool const inBand = i - j <= static_cast<long long>(w.kl) && j - i <= static_cast<long long>(w.ku);
                EXPECT_EQ(scaled(i, j), inBand ? 2.0 * d(i, j) : d(i, j)) << i << "," << j;
            }
        }
    }
}

// Order 0 with huge widths: what LAPACK makes of such widths is its own
// business, but the library's leading dimensions must not overflow on the
// way, whatever becomes of the call, and nothing may be left allocated.
TEST(BandWidthLimits, SolversOnAnEmptyBand)
{
    ::testing::internal::CaptureStderr();
    for (Widths const w : kHugeWidths) {
        SCOPED_TRACE(::testing::Message() << w);
        OrvMatrixBanded general;
        general.Dimension(0, 0, w.kl, w.ku);
        OrvMatrixBanded upper;
        upper.Dimension(0, 0, 0, w.ku);
        OrvMatrix B, X;
        B.Dimension(0, 1, -1, -1);
        X.Dimension(0, 0, -1, -1);
        long long const live = fault::LiveArrays();

        Solve(general, B, X);
        for (int const copyInputs : {1, 0}) {
            SolveBSP(upper, B, X, copyInputs);
            spdBandMatrixCholeskyFactorization(upper, copyInputs);
            solveUpperTriangularBandSystem(upper, false, B, X, copyInputs);
        }
        Solve_Kronecker(upper, upper, B, true);

        EXPECT_LIVE_ARRAYS(live);
    }
    ::testing::internal::GetCapturedStderr();
}
