// The bordered-band solver and its product kernel.
#include "matrix/matrix.h"
#include "operations/operations.h"
#include "operations/subtract_matrix_product.h"
#include "support/fault_injection.h"
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace testing_support;

namespace {

// A dense matrix filled from the reference at construction (matrices cannot
// be copied, so they are built in place).
class Filled : public OrvMatrix {
public:
    explicit Filled(Dense const& d) { Fill(*this, d); }
};

// A matrix and its record, to show that a call left it alone.
struct Record {
    int rows;
    int cols;
    std::vector<double> bits;

    explicit Record(OrvMatrix const& m) : rows(m.GetRowDim()), cols(m.GetColDim()), bits(Snapshot(m)) {}
    bool Matches(OrvMatrix const& m) const
    {
        return m.GetRowDim() == rows && m.GetColDim() == cols && SameBits(Snapshot(m), bits);
    }
};

// A symmetric n x n system whose leading p x p block is a band with kd
// super-diagonals and whose border is dense.  The whole matrix is diagonally
// dominant; with sign -1 the border block A22 is negative definite instead,
// which makes the Schur complement negative definite.
Dense BorderedMatrix(int n, int p, int kd, int sign, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Dense a(n, n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            bool const inBandBlock = j < p;
            if (!inBandBlock || j - i <= kd) {
                a(i, j) = a(j, i) = dist(gen);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        double const dominant = 2.0 * kd + (n - p) + 2.0 + std::fabs(dist(gen));
        a(i, i) = (i >= p && sign < 0) ? -(p + dominant) : dominant;
    }
    return a;
}

// What the solver sees of A: the band of A11 and the border, mirrored.
Dense SolverView(Dense const& a, int p, int kd)
{
    Dense v = a;
    for (int j = 0; j < a.cols; ++j) {
        for (int i = 0; i < a.rows; ++i) {
            if (i < p && j < p && std::abs(i - j) > kd) {
                v(i, j) = 0.0;
            } else if (i > j) {
                v(i, j) = a(j, i);
            }
        }
    }
    return v;
}

// A symmetric matrix that stores only its lower triangle, taken from `a`.
void FillLowerStored(OrvMatrix& m, Dense const& a)
{
    m.SetSymmetric(true);
    m.SetUsesLower();
    m.DimensionSquare(a.rows, -1, -1);
    m.SetZero();
    for (int j = 0; j < a.cols; ++j) {
        for (int i = j; i < a.rows; ++i) {
            m(i, j) = a(i, j);
        }
    }
}

// One call with an X that holds the 1 x 1 matrix (42) before it.
struct Solved {
    bool ok = false;
    OrvMatrix X;

    Solved(OrvMatrix const& A, OrvMatrix const& B, int bandSize, int bandwidth)
    {
        X.Dimension(1, 1, -1, -1);
        X(0, 0) = 42.0;
        ok = SolveBSP_Cyclic(A, B, bandSize, bandwidth, X);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Small exact cases.

TEST(BorderedBand, ThreeByThreeBorderedSystem)
{
    Filled const A(FromRows({{4, 1, 1}, {1, 4, 1}, {1, 1, 4}}));
    Filled const B(FromRows({{6}, {6}, {6}}));
    Record const a(A);
    Record const b(B);
    Solved const s(A, B, 2, 2);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.X.GetRowDim(), 3);
    ASSERT_EQ(s.X.GetColDim(), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.X(i, 0), 1.0, 8 * Epsilon());
    }
    EXPECT_TRUE(a.Matches(A));
    EXPECT_TRUE(b.Matches(B));
}

TEST(BorderedBand, NegativeDefiniteSchurComplementIsSolved)
{
    Filled const A(FromRows({{1, 0}, {0, -2}}));
    Filled const B(FromRows({{1}, {4}}));
    Solved const s(A, B, 1, 0);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.X(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(s.X(1, 0), -2.0);
}

// Schur complements that the sign rule cannot make positive definite: only
// S(0, 0) < 0.0 negates, so a zero of either sign or an indefinite S fails.
TEST(BorderedBand, SchurComplementsThatFail)
{
    struct Case {
        char const* name;
        Dense a;
    };
    double const negativeZero = -0.0;
    Case const cases[] = {
        {"S(0,0) = 0.0", FromRows({{1, 1}, {1, 1}})},
        {"S(0,0) = -0.0", FromRows({{1, 0}, {0, negativeZero}})},
        {"indefinite, S(0,0) > 0", FromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}})},
        {"indefinite, S(0,0) < 0", FromRows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}})},
    };
    for (Case const& c : cases) {
        Filled const A(c.a);
        Filled const B(Dense(c.a.rows, 2));
        Solved const s(A, B, 1, 0);
        EXPECT_FALSE(s.ok) << c.name;
        EXPECT_EQ(s.X.GetRowDim(), 1) << c.name;
        EXPECT_EQ(s.X(0, 0), 42.0) << c.name;
    }
}

TEST(BorderedBand, BandBlockNotPositiveDefiniteFails)
{
    Dense a = BorderedMatrix(6, 4, 1, 1, 11);
    a(2, 2) = -1.0;
    Filled const A(a);
    Filled const B(RandomDense(6, 2, 12));
    Solved const s(A, B, 4, 2);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.X(0, 0), 42.0);
}

// p = 0 and p = n reach LAPACK with a leading dimension of 0.
TEST(BorderedBand, EmptyBandBlockOrEmptyBorderFails)
{
    Filled const A(BorderedMatrix(5, 3, 1, 1, 21));
    Filled const B(RandomDense(5, 1, 22));
    for (int bandSize : {0, 5}) {
        Solved const s(A, B, bandSize, 2);
        EXPECT_FALSE(s.ok) << bandSize;
        EXPECT_EQ(s.X.GetRowDim(), 1) << bandSize;
        EXPECT_EQ(s.X(0, 0), 42.0) << bandSize;
    }
}

// Out-of-limit input is refused before any temporary exists.
TEST(BorderedBand, OutOfLimitInputIsRefusedUntouched)
{
    Filled const A(BorderedMatrix(5, 3, 1, 1, 31));
    Filled const B(RandomDense(5, 5, 32));
    Filled const shortB(RandomDense(4, 5, 33));
    Filled const tallB(RandomDense(6, 5, 34));
    struct Case {
        char const* name;
        OrvMatrix const* b;
        int bandSize;
        int bandwidth;
        bool symmetricX;
    };
    Case const cases[] = {
        {"bandSize < 0", &B, -1, 2, false},
        {"bandSize > n", &B, 6, 2, false},
        {"bandwidth < 0", &B, 3, -1, false},
        {"B with fewer rows", &shortB, 3, 2, false},
        {"B with more rows", &tallB, 3, 2, false},
        {"X symmetric, B square", &B, 3, 2, true},
    };
    for (Case const& c : cases) {
        OrvMatrix X;
        X.SetSymmetric(c.symmetricX);
        X.DimensionSquare(2, -1, -1);
        X.SetIdentity();
        Record const x(X);
        long long const allocationsBefore = fault::ArrayAllocations();
        EXPECT_FALSE(SolveBSP_Cyclic(A, *c.b, c.bandSize, c.bandwidth, X)) << c.name;
        EXPECT_EQ(fault::ArrayAllocations(), allocationsBefore) << c.name;
        EXPECT_TRUE(x.Matches(X)) << c.name;
    }
}

// A symmetric X with a B that is not square loses its flag in Dimension, so
// its writes are plain: that input is fine.
TEST(BorderedBand, SymmetricXWithNonSquareBIsSolved)
{
    Dense const a = BorderedMatrix(5, 3, 1, 1, 41);
    Dense const b = RandomDense(5, 2, 42);
    Filled const A(a);
    OrvMatrix X;
    X.SetSymmetric(true);
    ASSERT_TRUE(SolveBSP_Cyclic(A, Filled(b), 3, 2, X));
    EXPECT_FALSE(X.SymmetricQ());
    EXPECT_LT(ScaledResidual(SolverView(a, 3, 1), ToDense(X), b), 30.0);
}

TEST(BorderedBand, NoRightHandSides)
{
    struct Case {
        char const* name;
        Dense a;
        bool ok;
    };
    Dense notPositive = BorderedMatrix(6, 4, 1, 1, 51);
    notPositive(0, 0) = -3.0;
    Case const cases[] = {
        {"definite", BorderedMatrix(6, 4, 1, 1, 52), true},
        {"negative definite S", BorderedMatrix(6, 4, 1, -1, 53), true},
        {"A11 not positive definite", notPositive, false},
        {"S indefinite", FromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), false},
    };
    for (Case const& c : cases) {
        int const n = c.a.rows;
        int const p = n == 3 ? 1 : 4;
        Solved const s(Filled(c.a), Filled(Dense(n, 0)), p, 2);
        EXPECT_EQ(s.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(s.X.GetRowDim(), n) << c.name;
            EXPECT_EQ(s.X.GetColDim(), 0) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// What of A is read.

TEST(BorderedBand, EvenAndOddBandwidthGiveTheSameHalfBandwidth)
{
    Dense const a = BorderedMatrix(9, 7, 3, 1, 61);
    Filled const A(a);
    Filled const B(RandomDense(9, 2, 62));
    for (int kd : {0, 1, 2}) {
        Solved const even(A, B, 7, 2 * kd);
        Solved const odd(A, B, 7, 2 * kd + 1);
        ASSERT_TRUE(even.ok && odd.ok) << kd;
        EXPECT_TRUE(SameBits(Snapshot(even.X), Snapshot(odd.X))) << kd;
        EXPECT_LT(ScaledResidual(SolverView(a, 7, kd), ToDense(even.X), ToDense(B)), 30.0) << kd;
    }
}

// The strict lower triangle and A11's elements beyond the band are not read.
TEST(BorderedBand, LowerTriangleAndOutOfBandElementsAreIgnored)
{
    int const n = 10;
    int const p = 7;
    int const kd = 2;
    Dense const a = BorderedMatrix(n, p, kd, 1, 71);
    Dense noisy = a;
    Dense const noise = RandomDense(n, n, 72);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            bool const outOfBand = i < p && j < p && j - i > kd;
            if (i > j || outOfBand) {
                noisy(i, j) = 100.0 * noise(i, j);
            }
        }
    }
    Filled const B(RandomDense(n, 3, 73));
    Solved const clean(Filled(a), B, p, 2 * kd + 1);
    Solved const dirty(Filled(noisy), B, p, 2 * kd + 1);
    ASSERT_TRUE(clean.ok && dirty.ok);
    EXPECT_TRUE(SameBits(Snapshot(clean.X), Snapshot(dirty.X)));
}

TEST(BorderedBand, SymmetricAStoringOnlyItsLowerTriangle)
{
    int const n = 8;
    Dense const a = BorderedMatrix(n, 5, 1, 1, 81);
    OrvMatrix lower;
    FillLowerStored(lower, a);
    Filled const B(RandomDense(n, 2, 82));
    Solved const full(Filled(a), B, 5, 2);
    Solved const stored(lower, B, 5, 2);
    ASSERT_TRUE(full.ok && stored.ok);
    EXPECT_TRUE(SameBits(Snapshot(full.X), Snapshot(stored.X)));
}

// kd >= p: the whole upper triangle of A11 is used.
TEST(BorderedBand, HalfBandwidthBeyondTheBandBlock)
{
    Dense const a = BorderedMatrix(9, 6, 5, 1, 91);
    Dense const b = RandomDense(9, 2, 92);
    for (int bandwidth : {10, 11, 40}) {
        Solved const s(Filled(a), Filled(b), 6, bandwidth);
        ASSERT_TRUE(s.ok) << bandwidth;
        EXPECT_LT(ScaledResidual(a, ToDense(s.X), b), 30.0) << bandwidth;
    }
}

TEST(BorderedBand, OutputSameObjectAsAOrB)
{
    Dense const a = BorderedMatrix(7, 4, 1, 1, 101);
    Dense const b = RandomDense(7, 3, 102);
    Solved const reference(Filled(a), Filled(b), 4, 3);
    ASSERT_TRUE(reference.ok);

    Filled A(a);
    ASSERT_TRUE(SolveBSP_Cyclic(A, Filled(b), 4, 3, A));
    EXPECT_EQ(A.GetRowDim(), 7);
    EXPECT_EQ(A.GetColDim(), 3);
    EXPECT_TRUE(SameBits(Snapshot(A), Snapshot(reference.X)));

    Filled B(b);
    ASSERT_TRUE(SolveBSP_Cyclic(Filled(a), B, 4, 3, B));
    EXPECT_TRUE(SameBits(Snapshot(B), Snapshot(reference.X)));
}

// ---------------------------------------------------------------------------
// Random systems against the full matrix.

TEST(BorderedBand, RandomSystemsHaveSmallResiduals)
{
    struct Case {
        int n;
        int p;
        int kd;
        int nrhs;
        int sign;
    };
    Case const cases[] = {
        {12, 9, 1, 1, 1},    {40, 37, 2, 3, 1},   {60, 30, 5, 4, -1},
        {200, 150, 10, 2, 1}, {300, 100, 3, 7, -1}, {600, 320, 2, 5, 1},
    };
    std::uint32_t seed = 200;
    for (Case const& c : cases) {
        Dense const a = BorderedMatrix(c.n, c.p, c.kd, c.sign, ++seed);
        Dense const b = RandomDense(c.n, c.nrhs, ++seed);
        Filled const A(a);
        Filled const B(b);
        Solved const s(A, B, c.p, 2 * c.kd);
        ASSERT_TRUE(s.ok) << c.n << " " << c.p;
        ASSERT_EQ(s.X.GetRowDim(), c.n);
        ASSERT_EQ(s.X.GetColDim(), c.nrhs);
        EXPECT_LT(ScaledResidual(a, ToDense(s.X), b), 30.0) << c.n << " " << c.p;
    }
}

// ---------------------------------------------------------------------------
// Running out of memory.

namespace {

struct CyclicFixture {
    OrvMatrix A;
    OrvMatrix B;
    OrvMatrix X;
    bool ok = false;

    CyclicFixture()
    {
        Fill(A, BorderedMatrix(9, 6, 1, 1, 301));
        Fill(B, RandomDense(9, 2, 302));
        X.DimensionSquare(2, -1, -1);
        X.SetIdentity();
    }
};

}  // namespace

TEST(BorderedBand, EveryAllocationFailingInTurn)
{
    CyclicFixture const clean;
    Record const a(clean.A);
    Record const b(clean.B);
    Record const x(clean.X);
    // X's Dimension is the last allocation of a call; failing there leaves X
    // without a block, every earlier failure leaves X as it was.
    long long allocations = 0;
    {
        CyclicFixture f;
        long long const before = fault::ArrayAllocations();
        ASSERT_TRUE(SolveBSP_Cyclic(f.A, f.B, 6, 2, f.X));
        allocations = fault::ArrayAllocations() - before;
    }
    long long run = 0;
    long long const made = fault::ForEachAllocationFailure<CyclicFixture>(
        [](CyclicFixture& f) { f.ok = SolveBSP_Cyclic(f.A, f.B, 6, 2, f.X); },
        [&](CyclicFixture& f, bool threw) {
            ++run;
            EXPECT_TRUE(a.Matches(f.A)) << run;
            EXPECT_TRUE(b.Matches(f.B)) << run;
            if (!threw) {
                EXPECT_TRUE(f.ok);
            } else if (run == allocations) {
                EXPECT_EQ(f.X.GetElements(), nullptr);
                EXPECT_EQ(f.X.GetStorageSize(), 0);
            } else {
                EXPECT_TRUE(x.Matches(f.X)) << run;
            }
        });
    EXPECT_EQ(made, allocations);
}

// ---------------------------------------------------------------------------
// The product kernel against the plain loop, bit for bit.

namespace {

// Values spread over many binades, so that any change in the order of a sum
// or a fused multiply-add shows in the last bits.
Dense WideRangeDense(int rows, int cols, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    Dense d(rows, cols);
    for (double& x : d.a) {
        x = std::ldexp(mantissa(gen), exponent(gen));
    }
    return d;
}

// The product as the kernel's contract writes it.
Dense PlainSubtract(Dense c, Dense const& a, Dense const& b, bool upperOnly, bool transposeA)
{
    int const depth = transposeA ? a.rows : a.cols;
    for (int i = 0; i < c.rows; ++i) {
        for (int j = upperOnly ? i : 0; j < c.cols; ++j) {
            double s = 0.0;
            for (int k = 0; k < depth; ++k) {
                s = s + (transposeA ? a(k, i) : a(i, k)) * b(k, j);
            }
            c(i, j) = c(i, j) - s;
        }
    }
    return c;
}

std::vector<double> Bits(Dense const& d)
{
    return d.a;
}

}  // namespace

TEST(SubtractMatrixProduct, MatchesThePlainLoopBitForBit)
{
    struct Case {
        int rows;
        int cols;
        int depth;
        bool upperOnly;
        bool transposeA;
    };
    // Sizes around the kernel's 4 x 4 blocks, 64-row blocks, 256-column
    // groups and 256-deep chunks; K = 0; upperOnly with more rows than
    // columns.
    Case const cases[] = {
        {1, 1, 1, false, false},    {1, 1, 1, true, true},       {3, 5, 0, false, true},
        {5, 3, 0, true, false},     {7, 5, 9, true, true},       {7, 5, 9, true, false},
        {9, 9, 300, true, true},    {70, 70, 40, true, true},    {70, 70, 40, false, false},
        {67, 261, 513, false, true}, {130, 3, 257, false, false}, {5, 300, 2, true, false},
        {131, 129, 65, true, false}, {66, 270, 257, true, true},
    };
    std::uint32_t seed = 400;
    for (Case const& c : cases) {
        // One spare row in A and B checks the leading dimensions.
        Dense const a = c.transposeA ? WideRangeDense(c.depth, c.rows + 1, ++seed)
                                     : WideRangeDense(c.rows + 1, c.depth, ++seed);
        Dense const b = WideRangeDense(c.depth + 1, c.cols, ++seed);
        Dense const c0 = WideRangeDense(c.rows, c.cols, ++seed);
        OrvMatrix A, B, C;
        Fill(A, a);
        Fill(B, b);
        Fill(C, c0);
        orvmatrix::subtractMatrixProduct(C, A, B, c.upperOnly ? 1 : 0, c.transposeA ? 2 : 0);
        Dense const expected = PlainSubtract(c0, a, b, c.upperOnly, c.transposeA);
        EXPECT_TRUE(SameBits(Snapshot(C), Bits(expected)))
            << c.rows << "x" << c.cols << " K=" << c.depth << " upper=" << c.upperOnly << " T=" << c.transposeA;
    }
}

// Every sum starts from +0.0: a product of -0.0 added to it gives +0.0, so
// C = -0.0 stays -0.0.  A sum started from its first product would give
// -0.0 - (-0.0) = +0.0.
TEST(SubtractMatrixProduct, SumsStartFromPositiveZero)
{
    Dense a(6, 3);
    Dense b(3, 5);
    Dense c(6, 5);
    for (double& x : b.a) {
        x = -1.0;
    }
    for (double& x : c.a) {
        x = -0.0;
    }
    OrvMatrix A, B, C;
    Fill(A, a);
    Fill(B, b);
    Fill(C, c);
    orvmatrix::subtractMatrixProduct(C, A, B, 0, 0);
    EXPECT_TRUE(SameBits(Snapshot(C), Bits(c)));
    EXPECT_TRUE(SameBits(Snapshot(C), Bits(PlainSubtract(c, a, b, false, false))));
}

namespace {

// A caller's class with an element access of its own: every value doubled.
class DoublingMatrix : public OrvMatrix {
public:
    double operator()(int i, int j) const override { return 2.0 * OrvMatrix::operator()(i, j); }
    double& operator()(int i, int j) override { return OrvMatrix::operator()(i, j); }
};

}  // namespace

// Operands the dense rule does not describe are read through their own
// element access.
TEST(SubtractMatrixProduct, ReadsOtherOperandsThroughTheirElementAccess)
{
    Dense const a = WideRangeDense(5, 6, 501);
    Dense const b = WideRangeDense(6, 4, 502);
    Dense const c0 = WideRangeDense(5, 4, 503);

    DoublingMatrix doubled;
    Fill(doubled, a);
    Dense twice = a;
    for (double& x : twice.a) {
        x *= 2.0;
    }
    OrvMatrix B, C;
    Fill(B, b);
    Fill(C, c0);
    orvmatrix::subtractMatrixProduct(C, doubled, B, 0, 0);
    EXPECT_TRUE(SameBits(Snapshot(C), Bits(PlainSubtract(c0, twice, b, false, false))));

    // A symmetric B that stores its lower triangle only.
    Dense const full = RandomSpd(6, 5, 504);
    OrvMatrix lower;
    FillLowerStored(lower, full);
    Dense const a2 = WideRangeDense(6, 5, 505);
    Dense const c2 = WideRangeDense(5, 6, 506);
    OrvMatrix A2, C2;
    Fill(A2, a2);
    Fill(C2, c2);
    orvmatrix::subtractMatrixProduct(C2, A2, lower, 1, 1);
    EXPECT_TRUE(SameBits(Snapshot(C2), Bits(PlainSubtract(c2, a2, full, true, true))));
}
