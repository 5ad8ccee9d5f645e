// Products through DGEMM and the DGEMM / DGELS pass-throughs.
#include "operations/fortran_routines.h"
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

using namespace testing_support;

namespace {

Dense Op(Dense const& x, bool trans)
{
    return trans ? Transpose(x) : x;
}

// The reference alpha op(A) op(B) + beta C0 by plain loops (C0 ignored when
// beta is 0).
Dense ReferenceProduct(double alpha, Dense const& opA, Dense const& opB, double beta, Dense const& oldC)
{
    Dense r = Multiply(opA, opB);
    for (int j = 0; j < r.cols; ++j) {
        for (int i = 0; i < r.rows; ++i) {
            r(i, j) = alpha * r(i, j) + (beta == 0.0 ? 0.0 : beta * oldC(i, j));
        }
    }
    return r;
}

// ||C - (alpha op(A) op(B) + beta C0)||_1 over the leading m x n part of C,
// with C0 the leading m x n part of the old C (ignored when beta is 0),
// scaled by the size of the terms that formed it; below 30 means the
// product is accurate to rounding.
double ProductError(Dense const& c, double alpha, Dense const& opA, Dense const& opB, double beta, Dense const& oldC)
{
    int const m = opA.rows;
    int const n = opB.cols;
    Dense const old = beta == 0.0 ? Dense(m, n) : Block(oldC, m, n);
    Dense const d = Subtract(Block(c, m, n), ReferenceProduct(alpha, opA, opB, beta, old));
    double const terms = std::fabs(alpha) * Norm1(opA) * Norm1(opB) + std::fabs(beta) * Norm1(old);
    return Norm1(d) / (terms * (opA.cols + 1) * Epsilon());
}

// C holds alpha op(A) op(B): its shape and its values.
void ExpectProduct(OrvMatrix const& C, double alpha, Dense const& opA, Dense const& opB)
{
    ASSERT_EQ(C.GetRowDim(), opA.rows);
    ASSERT_EQ(C.GetColDim(), opB.cols);
    EXPECT_LT(ProductError(ToDense(C), alpha, opA, opB, 0.0, Dense()), 30.0);
}

// Everything of C outside its leading m x n part still holds the old C.
void ExpectOutsideLeadingPartKept(Dense const& c, Dense const& old, int m, int n)
{
    for (int j = 0; j < c.cols; ++j) {
        for (int i = 0; i < c.rows; ++i) {
            if (i >= m || j >= n) {
                EXPECT_EQ(c(i, j), old(i, j)) << i << "," << j;
            }
        }
    }
}

struct TransposeCase {
    bool transA;
    bool transB;
};

std::ostream& operator<<(std::ostream& os, TransposeCase const& c)
{
    return os << "transA " << c.transA << ", transB " << c.transB;
}

class ProductTransposes : public ::testing::TestWithParam<TransposeCase> {};

}  // namespace

// A is 2 x 3 or 3 x 2 and B 3 x 4 or 4 x 3 so that op(A) op(B) is always
// 2 x 4 with k = 3; then a larger random shape with alpha != 1.
TEST_P(ProductTransposes, MatchesNaiveProduct)
{
    TransposeCase const tc = GetParam();
    struct Shape {
        int m, n, k;
        double alpha;
    };
    for (Shape const s : {Shape{2, 4, 3, 1.0}, Shape{17, 9, 23, -1.75}}) {
        Dense const a = tc.transA ? RandomDense(s.k, s.m, 11) : RandomDense(s.m, s.k, 11);
        Dense const b = tc.transB ? RandomDense(s.n, s.k, 12) : RandomDense(s.k, s.n, 12);
        OrvMatrix A;
        Fill(A, a);
        OrvMatrix B;
        Fill(B, b);
        OrvMatrix C;
        Fill(C, RandomDense(5, 6, 13));
        ProductEx(s.alpha, A, B, tc.transA, tc.transB, 0.0, C);

        ExpectProduct(C, s.alpha, Op(a, tc.transA), Op(b, tc.transB));
        EXPECT_EQ(ToDense(A).a, a.a);
        EXPECT_EQ(ToDense(B).a, b.a);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFour, ProductTransposes,
                         ::testing::Values(TransposeCase{false, false}, TransposeCase{false, true},
                                           TransposeCase{true, false}, TransposeCase{true, true}));

// A non-zero beta works on the leading m x n part of a larger C, with C's
// rows as leading dimension, and leaves everything else alone.
TEST(Product, NonZeroBetaAccumulatesIntoLeadingPart)
{
    for (double const beta : {1.0, -0.5}) {
        Dense const a = RandomDense(3, 2, 21);  // transposed: op(A) is 2 x 3
        Dense const b = RandomDense(3, 4, 22);
        Dense const old = RandomDense(5, 6, 23);
        OrvMatrix A;
        Fill(A, a);
        OrvMatrix B;
        Fill(B, b);
        OrvMatrix C;
        Fill(C, old);
        double const* const block = C.GetElements();

        ProductEx(2.5, A, B, true, false, beta, C);

        ASSERT_EQ(C.GetRowDim(), 5);
        ASSERT_EQ(C.GetColDim(), 6);
        EXPECT_EQ(C.GetElements(), block);
        Dense const c = ToDense(C);
        EXPECT_LT(ProductError(c, 2.5, Transpose(a), b, beta, old), 30.0);
        ExpectOutsideLeadingPartKept(c, old, 2, 4);
    }
}

// Only a beta equal to zero re-dimensions C: -0.0 does, a NaN does not.
TEST(Product, BetaComparedWithZero)
{
    Dense const a = RandomDense(2, 3, 31);
    Dense const b = RandomDense(3, 4, 32);
    Dense const old = RandomDense(5, 6, 33);
    OrvMatrix A;
    Fill(A, a);
    OrvMatrix B;
    Fill(B, b);

    OrvMatrix minusZero;
    Fill(minusZero, old);
    ProductEx(1.0, A, B, false, false, -0.0, minusZero);
    OrvMatrix zero;
    Fill(zero, old);
    ProductEx(1.0, A, B, false, false, 0.0, zero);
    ASSERT_EQ(minusZero.GetRowDim(), 2);
    ASSERT_EQ(minusZero.GetColDim(), 4);
    EXPECT_EQ(Snapshot(minusZero), Snapshot(zero));

    OrvMatrix nan;
    Fill(nan, old);
    double const* const block = nan.GetElements();
    ProductEx(1.0, A, B, false, false, std::numeric_limits<double>::quiet_NaN(), nan);
    EXPECT_EQ(nan.GetRowDim(), 5);
    EXPECT_EQ(nan.GetColDim(), 6);
    EXPECT_EQ(nan.GetElements(), block);
    ExpectOutsideLeadingPartKept(ToDense(nan), old, 2, 4);
}

// With beta 0 C is re-dimensioned with band widths -1: widths stay, and the
// symmetric flag goes only when the result is not square.
TEST(Product, ResultKeepsFlagsAndWidths)
{
    Dense const a = RandomDense(3, 3, 41);
    OrvMatrix A;
    Fill(A, a);

    OrvMatrix square;
    square.Dimension(4, 4, 1, 2);
    square.SetSymmetric(true);
    Product(A, A, true, false, square);
    EXPECT_TRUE(square.SymmetricQ());
    EXPECT_EQ(square.GetLowerBandWidth(), 1);
    EXPECT_EQ(square.GetUpperBandWidth(), 2);
    EXPECT_EQ(square.GetRowDim(), 3);

    OrvMatrix B;
    Fill(B, RandomDense(3, 5, 42));
    OrvMatrix wide;
    wide.Dimension(4, 4, 0, 3);
    wide.SetSymmetric(true);
    wide.SetTriangular(true);
    Product(A, B, false, false, wide);
    EXPECT_FALSE(wide.SymmetricQ());
    EXPECT_FALSE(wide.TriangularQ());
    EXPECT_EQ(wide.GetLowerBandWidth(), 0);
    EXPECT_EQ(wide.GetUpperBandWidth(), 3);
}

TEST(Product, SameAsProductExWithOneAndZero)
{
    OrvMatrix A;
    Fill(A, RandomDense(6, 4, 51));
    OrvMatrix B;
    Fill(B, RandomDense(5, 4, 52));
    OrvMatrix viaProduct;
    OrvMatrix viaProductEx;
    Product(A, B, false, true, viaProduct);
    ProductEx(1.0, A, B, false, true, 0.0, viaProductEx);
    ASSERT_EQ(viaProduct.GetRowDim(), 6);
    ASSERT_EQ(viaProduct.GetColDim(), 5);
    EXPECT_EQ(Snapshot(viaProduct), Snapshot(viaProductEx));
}

// DGEMM refuses LDA 0; C has already become 0 x n and nothing else happens.
TEST(Product, ANoRows)
{
    OrvMatrix A;
    A.Dimension(0, 3, -1, -1);
    OrvMatrix B;
    Fill(B, RandomDense(3, 4, 61));
    std::vector<double> const b = Snapshot(B);
    OrvMatrix C;
    Fill(C, RandomDense(2, 2, 62));
    Product(A, B, false, false, C);
    EXPECT_EQ(C.GetRowDim(), 0);
    EXPECT_EQ(C.GetColDim(), 4);
    EXPECT_EQ(C.GetStorageSize(), 0);
    EXPECT_EQ(Snapshot(B), b);
}

namespace {

struct AliasCase {
    bool cIsA;  // otherwise C is B
    bool transA;
    bool transB;
    double beta;
};

std::ostream& operator<<(std::ostream& os, AliasCase const& c)
{
    return os << (c.cIsA ? "C is A" : "C is B") << ", transA " << c.transA << ", transB " << c.transB
              << ", beta " << c.beta;
}

class ProductIntoOperand : public ::testing::TestWithParam<AliasCase> {};

}  // namespace

// C the same object as A or B: the result is the product of the operands as
// they were, and C's record is what a distinct C with the same record gets.
TEST_P(ProductIntoOperand, AsWithDistinctResult)
{
    AliasCase const ac = GetParam();
    int const n = 7;
    Dense const a = RandomDense(n, n, 71);
    Dense const b = RandomDense(n, n, 72);
    double const alpha = 1.5;

    auto prepare = [](OrvMatrix& m, Dense const& d) {
        m.Dimension(d.rows, d.cols, 2, 1);
        m.SetSymmetric(true);
        Fill(m, d);
    };
    OrvMatrix A;
    OrvMatrix B;
    prepare(A, a);
    prepare(B, b);
    OrvMatrix distinct;
    prepare(distinct, ac.cIsA ? a : b);
    OrvMatrix& C = ac.cIsA ? A : B;

    ProductEx(alpha, A, B, ac.transA, ac.transB, ac.beta, C);

    OrvMatrix A0;
    Fill(A0, a);
    OrvMatrix B0;
    Fill(B0, b);
    ProductEx(alpha, A0, B0, ac.transA, ac.transB, ac.beta, distinct);
    EXPECT_EQ(RecordOf(C), RecordOf(distinct));

    Dense const old = ac.cIsA ? a : b;
    EXPECT_LT(ProductError(ToDense(C), alpha, Op(a, ac.transA), Op(b, ac.transB), ac.beta, old), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProductIntoOperand,
                         ::testing::Values(AliasCase{true, false, false, 0.0}, AliasCase{false, false, false, 0.0},
                                           AliasCase{true, true, false, 0.0}, AliasCase{false, false, true, 0.0},
                                           AliasCase{true, false, true, 0.5}, AliasCase{false, true, false, -1.0},
                                           AliasCase{true, true, true, 1.0}));

// C the same object as an operand that has more rows than the product,
// accumulating: C keeps its shape, its own row count is the leading
// dimension of the result, and its rows beyond m keep their values.
TEST(Product, AccumulateIntoTallerOperand)
{
    struct Case {
        char const* name;
        bool cIsA;  // otherwise C is B
        bool transA;
        int aRows, aCols, bRows, bCols;
    };
    Case const cases[] = {
        {"C is B, A 2 x 3, B 3 x 4", false, false, 2, 3, 3, 4},
        {"C is A, A^T with A 5 x 2, B 5 x 2", true, true, 5, 2, 5, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Dense const a = RandomDense(c.aRows, c.aCols, 86);
        Dense const b = RandomDense(c.bRows, c.bCols, 87);
        OrvMatrix A;
        Fill(A, a);
        OrvMatrix B;
        Fill(B, b);
        OrvMatrix& C = c.cIsA ? A : B;
        Dense const old = c.cIsA ? a : b;
        Dense const opA = Op(a, c.transA);

        ProductEx(0.75, A, B, c.transA, false, -2.0, C);

        ASSERT_EQ(C.GetRowDim(), old.rows);
        ASSERT_EQ(C.GetColDim(), old.cols);
        Dense const result = ToDense(C);
        EXPECT_LT(ProductError(result, 0.75, opA, b, -2.0, old), 30.0);
        ExpectOutsideLeadingPartKept(result, old, opA.rows, b.cols);
    }
}

// An empty inner dimension because the operand whose rows it counts has no
// rows (DGEMM would refuse that operand's leading dimension 0): C's leading
// m x n part becomes beta C, zeros when beta is 0, and nothing else changes.
TEST(Product, EmptyInnerDimensionScalesC)
{
    struct Case {
        char const* name;
        int aRows, aCols;
        bool transA;
        int bRows, bCols;
        bool transB;
        char output;  // 'C' a distinct matrix, 'A' or 'B' the operand itself
        double beta;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Case const cases[] = {
        {"A^T, A 0 x 3", 0, 3, true, 0, 4, false, 'C', 0.0},
        {"A^T, A 0 x 3, beta 2.5", 0, 3, true, 0, 4, false, 'C', 2.5},
        {"B 0 x 4", 3, 0, false, 0, 4, false, 'C', 0.0},
        {"B 0 x 4, beta -1", 3, 0, false, 0, 4, false, 'C', -1.0},
        {"A^T and B^T, A 0 x 3, B 4 x 0", 0, 3, true, 4, 0, true, 'C', 0.0},
        {"A^T, C is A", 0, 3, true, 0, 4, false, 'A', 0.0},
        {"B 0 x 4, C is B", 3, 0, false, 0, 4, false, 'B', 0.0},
        {"beta NaN", 0, 3, true, 0, 4, false, 'C', nan},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OrvMatrix A;
        A.Dimension(c.aRows, c.aCols, -1, -1);
        OrvMatrix B;
        B.Dimension(c.bRows, c.bCols, -1, -1);
        OrvMatrix distinct;
        Dense const old = RandomDense(5, 6, 88);
        Fill(distinct, old);
        OrvMatrix& C = c.output == 'A' ? A : c.output == 'B' ? B : distinct;
        int const m = c.transA ? c.aCols : c.aRows;
        int const n = c.transB ? c.bRows : c.bCols;
        {
            // A freed block of the product's size full of NaN, which a fresh
            // block of that size is likely to reuse: unset elements show.
            Dense nans(m, n);
            std::fill(nans.a.begin(), nans.a.end(), nan);
            OrvMatrix poison;
            Fill(poison, nans);
        }

        ProductEx(1.5, A, B, c.transA, c.transB, c.beta, C);

        Dense const result = ToDense(C);
        if (c.beta == 0.0) {
            ASSERT_EQ(C.GetRowDim(), m);
            ASSERT_EQ(C.GetColDim(), n);
            EXPECT_EQ(result.a, Dense(m, n).a);
            continue;
        }
        ASSERT_EQ(C.GetRowDim(), 5);
        ASSERT_EQ(C.GetColDim(), 6);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < m; ++i) {
                double const expected = c.beta * old(i, j);
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(result(i, j))) << i << "," << j;
                } else {
                    EXPECT_EQ(result(i, j), expected) << i << "," << j;
                }
            }
        }
        ExpectOutsideLeadingPartKept(result, old, m, n);
    }
}

// A non-square operand as C with beta 0: C takes the product's shape.
TEST(Product, IntoNonSquareOperand)
{
    Dense const a = RandomDense(3, 2, 81);
    Dense const b = RandomDense(3, 4, 82);
    OrvMatrix A;
    Fill(A, a);
    OrvMatrix B;
    Fill(B, b);
    Product(A, B, true, false, B);
    ExpectProduct(B, 1.0, Transpose(a), b);
}

// C being both operands: A := A^T A.
TEST(Product, SquareOfItself)
{
    Dense const a = RandomDense(5, 3, 85);
    OrvMatrix A;
    Fill(A, a);
    Product(A, A, true, false, A);
    ExpectProduct(A, 1.0, Transpose(a), a);
}

// The pass-throughs hand their arguments to the routines as they are; the
// same call made directly gives bit-for-bit the same result.
TEST(PassThrough, DgemmAsDirectCall)
{
    int const m = 4, n = 3, k = 5, lda = 6, ldb = 5, ldc = 7;
    double const alpha = 0.75, beta = -2.0;
    // Every array has spare rows beyond its leading dimension's use: A is
    // m x k in 6 rows, B (transposed) n x k in 5 rows, C m x n in 7 rows.
    Dense const a = RandomDense(lda, k, 91);
    std::vector<double> const bArray = RandomDense(ldb, k, 92).a;
    Dense const c0 = RandomDense(ldc, n, 93);
    std::vector<double> viaLibrary = c0.a;
    std::vector<double> direct = c0.a;
    orv_dgemm("N", "T", m, n, k, alpha, a.a.data(), lda, bArray.data(), ldb, beta, viaLibrary.data(), ldc);
    orvmatrix::fortran::dgemm("N", "T", &m, &n, &k, &alpha, a.a.data(), &lda, bArray.data(), &ldb, &beta,
                              direct.data(), &ldc);
    EXPECT_EQ(viaLibrary, direct);
    EXPECT_NE(viaLibrary, c0.a);
}

TEST(PassThrough, DgelsAsDirectCall)
{
    int const m = 9, n = 4, nrhs = 2, lda = 9, ldb = 10;
    Dense const a = RandomDense(lda, n, 101);
    Dense const b = RandomDense(ldb, nrhs, 102);

    // Workspace query, then the solve, through both routes.
    int const query = -1;
    double libSize = 0.0, directSize = 0.0;
    int libInfo = 1, directInfo = 1;
    std::vector<double> aLib = a.a, aDirect = a.a, bLib = b.a, bDirect = b.a;
    orv_dgels("N", m, n, nrhs, aLib.data(), lda, bLib.data(), ldb, &libSize, query, libInfo);
    orvmatrix::fortran::dgels("N", &m, &n, &nrhs, aDirect.data(), &lda, bDirect.data(), &ldb, &directSize,
                              &query, &directInfo);
    EXPECT_EQ(libInfo, 0);
    EXPECT_EQ(directInfo, 0);
    EXPECT_EQ(libSize, directSize);

    int const lwork = static_cast<int>(libSize);
    std::vector<double> libWork(static_cast<std::size_t>(lwork));
    std::vector<double> directWork(static_cast<std::size_t>(lwork));
    orv_dgels("N", m, n, nrhs, aLib.data(), lda, bLib.data(), ldb, libWork.data(), lwork, libInfo);
    orvmatrix::fortran::dgels("N", &m, &n, &nrhs, aDirect.data(), &lda, bDirect.data(), &ldb, directWork.data(),
                              &lwork, &directInfo);
    EXPECT_EQ(libInfo, 0);
    EXPECT_EQ(directInfo, 0);
    EXPECT_EQ(aLib, aDirect);
    EXPECT_EQ(bLib, bDirect);

    // An illegal argument comes back through INFO (TRANS is argument 1).
    orv_dgels("X", m, n, nrhs, aLib.data(), lda, bLib.data(), ldb, libWork.data(), lwork, libInfo);
    EXPECT_EQ(libInfo, -1);
}

namespace {

struct ProductFixture {
    Dense a = RandomDense(4, 4, 111);
    Dense b = RandomDense(4, 3, 112);
    Dense old = RandomDense(5, 6, 113);
    OrvMatrix A;
    OrvMatrix B;
    OrvMatrix C;

    ProductFixture()
    {
        Fill(A, a);
        Fill(B, b);
        Fill(C, old);
    }
};

}  // namespace

// C's new block is the only allocation of a plain product: when it fails,
// C is left without a block and the operands are untouched.
TEST(ProductFaults, ResultBlockFails)
{
    fault::ForEachAllocationFailure<ProductFixture>(
        [](ProductFixture& f) { Product(f.A, f.B, false, false, f.C); },
        [](ProductFixture& f, bool threw) {
            EXPECT_EQ(ToDense(f.A).a, f.a.a);
            EXPECT_EQ(ToDense(f.B).a, f.b.a);
            if (threw) {
                EXPECT_EQ(f.C.GetStorageSize(), 0);
                return;
            }
            ExpectProduct(f.C, 1.0, f.a, f.b);
        });
}

// C being A: the work block fails first (A intact), then A's Dimension
// (A without a block); accumulating needs only the work block.
TEST(ProductFaults, IntoOperand)
{
    for (double const beta : {0.0, 2.0}) {
        fault::ForEachAllocationFailure<ProductFixture>(
            [beta](ProductFixture& f) { ProductEx(1.0, f.A, f.B, false, false, beta, f.A); },
            [beta](ProductFixture& f, bool threw) {
                EXPECT_EQ(ToDense(f.B).a, f.b.a);
                if (threw) {
                    if (f.A.GetStorageSize() != 0) {
                        EXPECT_EQ(ToDense(f.A).a, f.a.a);
                    } else {
                        EXPECT_EQ(beta, 0.0) << "only a re-dimension may leave A without a block";
                    }
                    return;
                }
                ASSERT_EQ(f.A.GetColDim(), beta == 0.0 ? 3 : 4);
                EXPECT_LT(ProductError(ToDense(f.A), 1.0, f.a, f.b, beta, f.a), 30.0);
            });
    }
}
