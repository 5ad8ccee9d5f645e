// The Kronecker-structured solver: A2 X_r A1 = B_r block by block.
#include "matrix/matrix.h"
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testing_support;

namespace {

// A symmetric positive definite band matrix in upper band storage, with its
// dense reference.
struct SpdBand {
    // The dense reference is what residuals are measured against; band is the storage handed to
    // the solver and, in place, overwritten by its factor.
    Dense dense;
    OrvMatrixBanded band;

    // The band width goes to RandomSpd so the dense matrix fits in kd superdiagonals, and
    // FillUpperBand then copies just that band.
    SpdBand(int n, int kd, std::uint32_t seed) : dense(RandomSpd(n, kd, seed))
    {
        FillUpperBand(band, dense, kd);
    }
};

// ||A2 X A1 - B||_1 / (||A2||_1 ||X||_1 ||A1||_1 max(p, m) eps).
double KroneckerResidual(Dense const& a2, Dense const& x, Dense const& a1, Dense const& b)
{
    // For one block X is m x p, A2 is m x m and A1 is p x p, so r has B's m x p shape.
    Dense const r = Subtract(Multiply(Multiply(a2, x), a1), b);
    int const n = a1.rows > a2.rows ? a1.rows : a2.rows;
    double const denom = Norm1(a2) * Norm1(x) * Norm1(a1) * n * Epsilon();
    // If any norm is zero the denominator is zero, so the unscaled residual is returned; an exact
    // zero still passes the bound of 30.
    return denom > 0.0 ? Norm1(r) / denom : Norm1(r);
}

// A2 times each column of `solved` reproduces the matching column of `before`
// (rows [0, m) of columns [first, first + count)).
double TrailingResidual(Dense const& a2, Dense const& solved, Dense const& before, int first, int count)
{
    int const m = a2.rows;
    // Only the first m rows of each block are compared, so extra rows of B below the system stay
    // out of the residual.
    return ScaledResidual(a2, Block(solved, m, count, first), Block(before, m, count, first));
}

}  // namespace

// A1 = 4 and A2 = 16, so each element becomes b / (16 * 4) = b / 64; all these numbers are powers
// of two, so the divisions are exact in any order and EXPECT_EQ can be used.
TEST(Kronecker, OneByOneDividesByBothElements)
{
    OrvMatrixBanded A1;
    A1.Dimension(1, 1, 0, 0);
    A1(0, 0) = 4.0;
    OrvMatrixBanded A2;
    A2.Dimension(1, 1, 0, 0);
    A2(0, 0) = 16.0;
    Dense const b = RandomDense(1, 5, 1);
    OrvMatrix B;
    Fill(B, b);
    ASSERT_TRUE(Solve_Kronecker(A1, A2, B, true));
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(B(0, j), b(0, j) / 64.0) << j;
    }
}

// Blocks are solved, trailing columns and extra rows end as the copy mode
// says, and A1 and A2 are kept or hold their factors.
TEST(Kronecker, RandomSystemsInBothModes)
{
    // p and m are the orders of A1 and A2, blocks the whole p-column blocks of B, trailing the
    // columns after them and extraRows the rows of B below m.
    struct Case {
        int p;
        int m;
        int kd1;
        int kd2;
        int blocks;
        int trailing;
        int extraRows;
    };
    // The first case gives B 4 + 2 = 6 rows and 2 * 3 + 1 = 7 columns; the case {7, 2, 2, 1, 0, 3,
    // 1} has no whole block at all.
    Case const cases[] = {
        {3, 4, 1, 2, 2, 1, 2}, {5, 5, 0, 4, 1, 0, 0}, {1, 1, 0, 0, 3, 0, 0}, {7, 2, 2, 1, 0, 3, 1},
        {4, 6, 5, 0, 3, 2, 0}, {20, 13, 3, 2, 4, 7, 3},
    };
    // Pre-incremented for each matrix, so every matrix differs but each run repeats the same
    // values.
    std::uint32_t seed = 10;
    for (bool copy : {true, false}) {
        for (Case const& c : cases) {
            SpdBand a1(c.p, c.kd1, ++seed);
            SpdBand a2(c.m, c.kd2, ++seed);
            int const cols = c.blocks * c.p + c.trailing;
            Dense const before = RandomDense(c.m + c.extraRows, cols, ++seed);
            OrvMatrix B;
            Fill(B, before);
            // Bit snapshots, so copying mode can be checked to leave A1 and A2 exactly as they
            // were.
            std::vector<double> const a1Bits = Snapshot(a1.band);
            std::vector<double> const a2Bits = Snapshot(a2.band);

            ASSERT_TRUE(Solve_Kronecker(a1.band, a2.band, B, copy)) << c.p << " " << c.m << " copy " << copy;
            ASSERT_EQ(B.GetRowDim(), c.m + c.extraRows);
            ASSERT_EQ(B.GetColDim(), cols);
            Dense const after = ToDense(B);
            for (int r = 0; r < c.blocks; ++r) {
                EXPECT_LT(KroneckerResidual(a2.dense, Block(after, c.m, c.p, r * c.p), a1.dense,
                                            Block(before, c.m, c.p, r * c.p)),
                          30.0)
                    << c.p << " " << c.m << " block " << r << " copy " << copy;
            }
            // Rows below m must come back unchanged in both modes.
            for (int j = 0; j < cols; ++j) {
                for (int i = c.m; i < c.m + c.extraRows; ++i) {
                    EXPECT_EQ(after(i, j), before(i, j)) << "extra row " << i;
                }
            }
            int const firstTrailing = c.blocks * c.p;
            // Copying leaves the trailing columns and both factors bit for bit as they were.
            if (copy) {
                for (int j = firstTrailing; j < cols; ++j) {
                    for (int i = 0; i < c.m; ++i) {
                        EXPECT_EQ(after(i, j), before(i, j)) << "trailing column " << j;
                    }
                }
                EXPECT_TRUE(SameBits(Snapshot(a1.band), a1Bits));
                EXPECT_TRUE(SameBits(Snapshot(a2.band), a2Bits));
            } else {
                // In place, the trailing columns hold A2^-1 B only, and A1 and A2 hold their
                // Cholesky factors.
                if (c.trailing > 0) {
                    EXPECT_LT(TrailingResidual(a2.dense, after, before, firstTrailing, c.trailing), 30.0);
                }
                EXPECT_LT(FactorDifference(BandToDense(a1.band), a1.dense), 30.0);
                EXPECT_LT(FactorDifference(BandToDense(a2.band), a2.dense), 30.0);
            }
        }
    }
}

TEST(Kronecker, SameMatrixForBothFactorsWhenCopying)
{
    SpdBand a(4, 1, 31);
    Dense const before = RandomDense(4, 8, 32);
    OrvMatrix B;
    Fill(B, before);
    // The same band object is passed as both A1 and A2, which copying mode must handle; B's 8
    // columns make two blocks of 4.
    ASSERT_TRUE(Solve_Kronecker(a.band, a.band, B, true));
    Dense const after = ToDense(B);
    for (int r = 0; r < 2; ++r) {
        EXPECT_LT(KroneckerResidual(a.dense, Block(after, 4, 4, r * 4), a.dense, Block(before, 4, 4, r * 4)), 30.0);
    }
}

// Which solve fails decides what the caller's matrices hold.
TEST(Kronecker, FailedSolves)
{
    struct Case {
        char const* name;
        bool spoilA1;
        bool spoilA2;
        bool copy;
        int cols;
    };
    Case const cases[] = {
        {"A2 not positive definite, copying", false, true, true, 7},
        {"A2 not positive definite, in place", false, true, false, 7},
        {"A1 not positive definite, copying", true, false, true, 7},
        {"A1 not positive definite, in place", true, false, false, 7},
        {"A1 not positive definite, no whole block", true, false, true, 2},
        {"A1 not positive definite, no whole block, in place", true, false, false, 2},
    };
    // With p = 3, 7 columns are two blocks plus one trailing column, and 2 columns are less than
    // one block.
    int const p = 3;
    int const m = 4;
    for (Case const& c : cases) {
        Dense d1 = RandomSpd(p, 1, 41);
        Dense d2 = RandomSpd(m, 2, 42);
        if (c.spoilA1) {
            // A negative diagonal element makes the matrix not positive definite.
            d1(p - 1, p - 1) = -1.0;
        }
        if (c.spoilA2) {
            d2(1, 1) = -1.0;
        }
        OrvMatrixBanded A1;
        FillUpperBand(A1, d1, 1);
        OrvMatrixBanded A2;
        FillUpperBand(A2, d2, 2);
        Dense const before = RandomDense(m, c.cols, 43);
        OrvMatrix B;
        Fill(B, before);
        std::vector<double> const a1Bits = Snapshot(A1);
        std::vector<double> const a2Bits = Snapshot(A2);
        std::vector<double> const bBits = Snapshot(B);

        EXPECT_FALSE(Solve_Kronecker(A1, A2, B, c.copy)) << c.name;
        EXPECT_EQ(B.GetRowDim(), m) << c.name;
        EXPECT_EQ(B.GetColDim(), c.cols) << c.name;
        // Copying must leave all three of the caller's matrices bit for bit as they were,
        // whichever factor failed.
        if (c.copy) {
            EXPECT_TRUE(SameBits(Snapshot(A1), a1Bits)) << c.name;
            EXPECT_TRUE(SameBits(Snapshot(A2), a2Bits)) << c.name;
            EXPECT_TRUE(SameBits(Snapshot(B), bBits)) << c.name;
        } else if (c.spoilA2) {
            EXPECT_TRUE(SameBits(Snapshot(A1), a1Bits)) << c.name;
            EXPECT_TRUE(SameBits(Snapshot(B), bBits)) << c.name;
        } else {
            // The first solve ran in B's block and A2's.
            EXPECT_LT(TrailingResidual(d2, ToDense(B), before, 0, c.cols), 30.0) << c.name;
            // A2 holds its factor, since its solve succeeded.
            EXPECT_LT(FactorDifference(BandToDense(A2), d2), 30.0) << c.name;
        }
    }
}

// With fewer columns than one block nothing is transposed, but A1 is still
// factorized; copying leaves B alone, in place B holds A2^-1 B.
TEST(Kronecker, NoWholeBlock)
{
    SpdBand a1(5, 1, 51);
    SpdBand a2(3, 1, 52);
    // p = 5 but B has only 4 columns, so there is no whole block.
    Dense const before = RandomDense(3, 4, 53);
    for (bool copy : {true, false}) {
        OrvMatrix B;
        Fill(B, before);
        ASSERT_TRUE(Solve_Kronecker(a1.band, a2.band, B, copy)) << copy;
        if (copy) {
            EXPECT_TRUE(SameBits(Snapshot(B), before.a));
        } else {
            EXPECT_LT(TrailingResidual(a2.dense, ToDense(B), before, 0, 4), 30.0);
        }
    }
}

TEST(Kronecker, FirstFactorWithoutRowsIsRefusedUntouched)
{
    // A1 of order 0 must be refused with no allocation and B and A2 left bit for bit as they were,
    // in both modes.
    OrvMatrixBanded A1;
    A1.Dimension(0, 0, 0, 1);
    SpdBand a2(3, 1, 61);
    Dense const before = RandomDense(3, 4, 62);
    for (bool copy : {true, false}) {
        OrvMatrix B;
        Fill(B, before);
        std::vector<double> const a2Bits = Snapshot(a2.band);
        long long const allocationsBefore = fault::ArrayAllocations();
        EXPECT_FALSE(Solve_Kronecker(A1, a2.band, B, copy));
        EXPECT_EQ(fault::ArrayAllocations(), allocationsBefore);
        EXPECT_TRUE(SameBits(Snapshot(B), before.a));
        EXPECT_TRUE(SameBits(Snapshot(a2.band), a2Bits));
    }
}

namespace {

// B is 5 x 7 against m = 4 and p = 3: one extra row, two blocks and one trailing column.
struct KroneckerFixture {
    SpdBand a1{3, 1, 71};
    SpdBand a2{4, 2, 72};
    Dense before = RandomDense(5, 7, 73);
    OrvMatrix B;
    bool ok = false;

    KroneckerFixture() { Fill(B, before); }
};

}  // namespace

TEST(Kronecker, EveryAllocationFailingInTurn)
{
    for (bool copy : {true, false}) {
        fault::ForEachAllocationFailure<KroneckerFixture>(
            [copy](KroneckerFixture& f) { f.ok = Solve_Kronecker(f.a1.band, f.a2.band, f.B, copy); },
            [copy](KroneckerFixture& f, bool threw) {
                // A run that threw nothing must have solved successfully.
                if (!threw) {
                    EXPECT_TRUE(f.ok);
                    return;
                }
                Dense const now = ToDense(f.B);
                if (copy) {
                    EXPECT_TRUE(SameBits(now.a, f.before.a));
                    // Built from the same seeds, so its bands give the unchanged contents to
                    // compare the possibly modified ones against.
                    KroneckerFixture const fresh;
                    EXPECT_TRUE(SameBits(Snapshot(f.a1.band), Snapshot(fresh.a1.band)));
                    EXPECT_TRUE(SameBits(Snapshot(f.a2.band), Snapshot(fresh.a2.band)));
                } else if (!SameBits(now.a, f.before.a)) {
                    // The first solve had run in B's block.
                    EXPECT_LT(TrailingResidual(f.a2.dense, now, f.before, 0, 7), 30.0);
                }
            });
    }
}
