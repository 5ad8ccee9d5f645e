// Symmetric eigenproblems: packed (EigenValuesS) and full storage
// (spdmEigenproblem).
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Stands in the strict lower triangle, which the functions must not read.
constexpr double kMarker = 1000.0;

Dense RandomSymmetric(int n, std::uint32_t seed)
{
    Dense r = RandomDense(n, n, seed);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            r(j, i) = r(i, j);
        }
    }
    return r;
}

// A random symmetric matrix `a` of order n, held in A as the functions must
// see it (upper triangle, marker below), and A's block before any call.
struct SymmetricInput {
    Dense a;
    OrvMatrix A;
    std::vector<double> before;

    SymmetricInput(int n, std::uint32_t seed) : a(RandomSymmetric(n, seed))
    {
        FillUpperWithMarker(A, a, kMarker);
        before = Snapshot(A);
    }
};

// Independent checks of an eigen decomposition A V = V diag(lambda):
// residual and orthogonality scaled as in LAPACK's own tests (below 30 is
// good), and whether the eigenvalues ascend.
struct EigenQuality {
    double residual;
    double orthogonality;
    bool ascending;
};

EigenQuality Check(Dense const& a, std::vector<double> const& lambda, Dense const& v)
{
    int const n = a.rows;
    Dense r = Multiply(a, v);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            r(i, j) -= v(i, j) * lambda[static_cast<std::size_t>(j)];
        }
    }
    Dense o = Multiply(Transpose(v), v);
    for (int i = 0; i < n; ++i) {
        o(i, i) -= 1.0;
    }
    bool ascending = true;
    for (int j = 1; j < n; ++j) {
        ascending = ascending && lambda[static_cast<std::size_t>(j - 1)] <= lambda[static_cast<std::size_t>(j)];
    }
    double const scale = n * Epsilon();
    return {Norm1(r) / (scale * Norm1(a)), Norm1(o) / scale, ascending};
}

void ExpectGood(Dense const& a, std::vector<double> const& lambda, Dense const& v)
{
    EigenQuality const q = Check(a, lambda, v);
    EXPECT_LT(q.residual, 30.0);
    EXPECT_LT(q.orthogonality, 30.0);
    EXPECT_TRUE(q.ascending);
}

// Checks eigenvalues without eigenvectors: their sum is the trace and the
// sum of their squares the squared Frobenius norm.
void ExpectSpectrum(Dense const& a, std::vector<double> const& lambda)
{
    double trace = 0.0, frobenius2 = 0.0, sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < a.rows; ++i) {
        trace += a(i, i);
        sum += lambda[static_cast<std::size_t>(i)];
        sum2 += lambda[static_cast<std::size_t>(i)] * lambda[static_cast<std::size_t>(i)];
    }
    for (double const x : a.a) {
        frobenius2 += x * x;
    }
    double const tol = 30.0 * a.rows * Epsilon() * Norm1(a);
    EXPECT_NEAR(sum, trace, tol);
    EXPECT_NEAR(sum2, frobenius2, tol * Norm1(a));
    for (std::size_t j = 1; j < lambda.size(); ++j) {
        EXPECT_LE(lambda[j - 1], lambda[j]);
    }
}

// [[2, 1], [1, 2]] has the eigenvalues 1 and 3, with the eigenvectors
// (1, -1) and (1, 1) over sqrt(2), each up to its sign.
void ExpectTwoByTwo(double lambda0, double lambda1, Dense const& v)
{
    EXPECT_NEAR(lambda0, 1.0, 8 * Epsilon());
    EXPECT_NEAR(lambda1, 3.0, 8 * Epsilon());
    double const h = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(std::fabs(v(0, 0)), h, 8 * Epsilon());
    EXPECT_NEAR(v(1, 0), -v(0, 0), 8 * Epsilon());
    EXPECT_NEAR(std::fabs(v(0, 1)), h, 8 * Epsilon());
    EXPECT_NEAR(v(1, 1), v(0, 1), 8 * Epsilon());
}

// An absent eigenvector output, as a caller of the reference form passes
// it: a reference whose address is null.  Forming it is exactly what such a
// caller does, so the undefined-behaviour sanitizer is off for this one
// function (GCC does not honour the narrower "null").
__attribute__((no_sanitize("undefined"))) OrvMatrix& AbsentMatrix()
{
    OrvMatrix* volatile none = nullptr;
    return *none;
}

}  // namespace

TEST(EigenValuesS, RandomSymmetricWithVectors)
{
    for (int const n : {3, 10, 41}) {
        SymmetricInput s(n, 200 + n);
        std::vector<double> w(static_cast<std::size_t>(n));
        OrvMatrix Z;
        ASSERT_TRUE(EigenValuesS(s.A, w.data(), Z, 1)) << n;
        ASSERT_EQ(Z.GetRowDim(), n);
        ASSERT_EQ(Z.GetColDim(), n);
        ExpectGood(s.a, w, ToDense(Z));
        EXPECT_EQ(Snapshot(s.A), s.before);
    }
}

TEST(SpdmEigenproblem, RandomSymmetric)
{
    for (int const n : {3, 10, 41}) {
        SymmetricInput s(n, 300 + n);
        OrvMatrix W;
        OrvMatrix V;
        W.Dimension(n, 1, -1, -1);
        V.Dimension(n, n, -1, -1);
        ASSERT_EQ(spdmEigenproblem(s.A, W, V, 1), 0) << n;
        ExpectGood(s.a, Snapshot(W), ToDense(V));
        EXPECT_EQ(Snapshot(s.A), s.before);
    }
}

TEST(EigenValuesS, OrderOneAndTwo)
{
    OrvMatrix one;
    one.Dimension(1, 1, -1, -1);
    one.GetElements()[0] = -4.5;
    double w1 = 0.0;
    OrvMatrix Z1;
    ASSERT_TRUE(EigenValuesS(one, &w1, Z1, 1));
    EXPECT_EQ(w1, -4.5);
    EXPECT_EQ(Snapshot(Z1), std::vector<double>{1.0});

    // [[2, 1], [1, 2]] with a stray value below the diagonal.
    OrvMatrix two;
    two.Dimension(2, 2, -1, -1);
    double* const e = two.GetElements();
    e[0] = 2.0;
    e[1] = 99.0;
    e[2] = 1.0;
    e[3] = 2.0;
    double w2[2] = {0.0, 0.0};
    OrvMatrix Z2;
    ASSERT_TRUE(EigenValuesS(two, w2, Z2, 1));
    ExpectTwoByTwo(w2[0], w2[1], ToDense(Z2));
}

TEST(SpdmEigenproblem, OrderOneAndTwo)
{
    OrvMatrix one;
    one.Dimension(1, 1, -1, -1);
    one.GetElements()[0] = 7.0;
    OrvMatrix W1, V1;
    W1.Dimension(1, 1, -1, -1);
    V1.Dimension(1, 1, -1, -1);
    ASSERT_EQ(spdmEigenproblem(one, W1, V1, 1), 0);
    EXPECT_EQ(W1.GetElements()[0], 7.0);
    EXPECT_EQ(V1.GetElements()[0], 1.0);

    OrvMatrix two;
    two.Dimension(2, 2, -1, -1);
    double* const e = two.GetElements();
    e[0] = 2.0;
    e[1] = -55.0;
    e[2] = 1.0;
    e[3] = 2.0;
    OrvMatrix W2, V2;
    W2.Dimension(1, 2, -1, -1);
    V2.Dimension(2, 2, -1, -1);
    ASSERT_EQ(spdmEigenproblem(two, W2, V2, 1), 0);
    ExpectTwoByTwo(W2.GetElements()[0], W2.GetElements()[1], ToDense(V2));
}

// Packing inside A's block overwrites only its first n(n+1)/2 doubles; any
// non-zero copyInputs leaves A alone.
TEST(EigenValuesS, PacksInPlaceOnlyWithZero)
{
    for (int const copyInputs : {0, 2, -1}) {
        SymmetricInput s(3, 401);
        double w[3];
        ASSERT_TRUE(EigenValuesS(s.A, w, nullptr, copyInputs));
        ExpectSpectrum(s.a, std::vector<double>(w, w + 3));
        std::vector<double> const after = Snapshot(s.A);
        EXPECT_EQ(s.A.GetRowDim(), 3);
        EXPECT_EQ(s.A.GetColDim(), 3);
        if (copyInputs != 0) {
            EXPECT_EQ(after, s.before);
            continue;
        }
        for (std::size_t k = 6; k < 9; ++k) {
            EXPECT_EQ(after[k], s.before[k]) << k;
        }
        EXPECT_NE(std::vector<double>(after.begin(), after.begin() + 6),
                  std::vector<double>(s.before.begin(), s.before.begin() + 6));
    }
}

// Without Z only the workspace (and the packed copy, when copying) is
// allocated: DSPEV runs with JOBZ "N".  Both the reference with a null
// address and the pointer form select it.  (Under valgrind, whose own
// operator new[] takes over, arrays are not counted.)
TEST(EigenValuesS, AbsentEigenvectors)
{
    long long const probe = fault::ArrayAllocations();
    ::operator delete[](::operator new[](sizeof(double)));  // a call, never elided
    bool const counting = fault::ArrayAllocations() != probe;
    for (int const copyInputs : {0, 1}) {
        for (bool const byReference : {true, false}) {
            SymmetricInput s(12, 501);
            std::vector<double> w(12);
            long long const before = fault::ArrayAllocations();
            bool const ok = byReference ? EigenValuesS(s.A, w.data(), AbsentMatrix(), copyInputs)
                                        : EigenValuesS(s.A, w.data(), nullptr, copyInputs);
            ASSERT_TRUE(ok);
            if (counting) {
                EXPECT_EQ(fault::ArrayAllocations() - before, copyInputs == 0 ? 1 : 2);
            }
            ExpectSpectrum(s.a, w);
        }
    }
}

// Z may be A itself: Z's Dimension comes after DSPEV is done with A.
TEST(EigenValuesS, EigenvectorsIntoA)
{
    for (int const copyInputs : {0, 1}) {
        SymmetricInput s(9, 601);
        std::vector<double> w(9);
        ASSERT_TRUE(EigenValuesS(s.A, w.data(), s.A, copyInputs));
        ASSERT_EQ(s.A.GetRowDim(), 9);
        ExpectGood(s.a, w, ToDense(s.A));
    }
}

// Every copyInputs but 1 works in A's block, which ends up holding the
// eigenvectors; V may then be A itself.
TEST(SpdmEigenproblem, InPlace)
{
    for (int const copyInputs : {0, 2, -1}) {
        SymmetricInput s(8, 701);
        OrvMatrix W, V;
        W.Dimension(8, 1, -1, -1);
        V.Dimension(8, 8, -1, -1);
        ASSERT_EQ(spdmEigenproblem(s.A, W, V, copyInputs), 0);
        ExpectGood(s.a, Snapshot(W), ToDense(V));
        EXPECT_EQ(Snapshot(s.A), Snapshot(V));
    }
    SymmetricInput s(8, 701);
    OrvMatrix W;
    W.Dimension(8, 1, -1, -1);
    ASSERT_EQ(spdmEigenproblem(s.A, W, s.A, 0), 0);
    ExpectGood(s.a, Snapshot(W), ToDense(s.A));
}

// W and V sizes for the tests of caller-sized outputs.
struct OutputSizes {
    int wRows, wCols, vRows, vCols;
};

// The n eigenvalues and n x n eigenvectors of the symmetric input of order n
// from `seed`, with outputs of full size: what smaller outputs are cut from.
struct FullEigenOutputs {
    std::vector<double> values;
    std::vector<double> vectors;

    FullEigenOutputs(int n, unsigned seed)
    {
        SymmetricInput s(n, seed);
        OrvMatrix W, V;
        W.Dimension(n, 1, -1, -1);
        V.Dimension(n, n, -1, -1);
        EXPECT_EQ(spdmEigenproblem(s.A, W, V, 1), 0);
        values = Snapshot(W);
        vectors = Snapshot(V);
    }
};

// W and V are filled by their own storage sizes, never re-dimensioned, and
// never from beyond the n eigenvalues and n x n eigenvectors.
TEST(SpdmEigenproblem, OutputsSizedByCaller)
{
    int const n = 6;
    SymmetricInput s(n, 801);
    FullEigenOutputs const full(n, 801);
    std::vector<double> const& values = full.values;
    std::vector<double> const& vectors = full.vectors;
    // Undimensioned, smaller than n, larger than n.
    for (OutputSizes const z :
         {OutputSizes{0, 0, n, n}, OutputSizes{n, 1, 0, 0}, OutputSizes{1, 2, n, 2}, OutputSizes{n + 3, 1, n, n + 2}}) {
        OrvMatrix W, V;
        W.Dimension(z.wRows, z.wCols, -1, -1);
        V.Dimension(z.vRows, z.vCols, -1, -1);
        for (OrvMatrix* m : {&W, &V}) {
            for (int k = 0; k < m->GetStorageSize(); ++k) {
                m->GetElements()[k] = -7.0;
            }
        }
        ASSERT_EQ(spdmEigenproblem(s.A, W, V, 1), 0);
        EXPECT_EQ(W.GetRowDim(), z.wRows);
        EXPECT_EQ(V.GetColDim(), z.vCols);
        std::vector<double> const w = Snapshot(W), v = Snapshot(V);
        for (std::size_t k = 0; k < w.size(); ++k) {
            EXPECT_EQ(w[k], k < values.size() ? values[k] : -7.0) << k;
        }
        for (std::size_t k = 0; k < v.size(); ++k) {
            EXPECT_EQ(v[k], k < vectors.size() ? vectors[k] : -7.0) << k;
        }
    }
}

// Outputs much smaller than n: each receives only its own storage size,
// the leading eigenvalues and eigenvector columns.  The shortfall exceeds
// the 8 spare doubles of a block, so the sanitizer build sees any copy of n
// eigenvalues or n x n eigenvector doubles into them.
TEST(SpdmEigenproblem, OutputsFarSmallerThanTheOrder)
{
    int const n = 12;
    FullEigenOutputs const full(n, 811);
    std::vector<double> const& values = full.values;
    std::vector<double> const& vectors = full.vectors;
    for (OutputSizes const z :
         {OutputSizes{1, 1, n, n}, OutputSizes{n, 1, 1, 1}, OutputSizes{1, 1, n, 1}, OutputSizes{0, 0, 2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "W " << z.wRows << " x " << z.wCols << ", V " << z.vRows << " x "
                                          << z.vCols);
        for (int const copyInputs : {1, 0}) {
            SymmetricInput input(n, 811);
            OrvMatrix W, V;
            W.Dimension(z.wRows, z.wCols, -1, -1);
            V.Dimension(z.vRows, z.vCols, -1, -1);
            ASSERT_EQ(spdmEigenproblem(input.A, W, V, copyInputs), 0);
            EXPECT_EQ(W.GetRowDim(), z.wRows);
            EXPECT_EQ(V.GetRowDim(), z.vRows);
            EXPECT_EQ(Snapshot(W), std::vector<double>(values.begin(), values.begin() + W.GetStorageSize()));
            EXPECT_EQ(Snapshot(V), std::vector<double>(vectors.begin(), vectors.begin() + V.GetStorageSize()));
        }
    }
}

// Order 0 reaches LAPACK with leading dimension 0: DSPEV refuses LDZ
// (argument 7), DSYEV refuses LDA (argument 5); nothing is written.
TEST(Eigenproblems, OrderZero)
{
    OrvMatrix A;
    A.Dimension(0, 0, -1, -1);
    OrvMatrix Z;
    Z.Dimension(2, 2, -1, -1);
    Z.SetZero();
    double w = 5.0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(EigenValuesS(A, &w, Z, 1));
    std::string const message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("DSPEV parameter number 7"), std::string::npos) << message;
    EXPECT_EQ(w, 5.0);
    EXPECT_EQ(Z.GetRowDim(), 2);
    EXPECT_EQ(Snapshot(Z), std::vector<double>(4, 0.0));
    EXPECT_FALSE(EigenValuesS(A, &w, nullptr, 0));

    OrvMatrix W, V;
    W.Dimension(1, 1, -1, -1);
    V.Dimension(1, 1, -1, -1);
    W.GetElements()[0] = 3.0;
    V.GetElements()[0] = 4.0;
    for (int const copyInputs : {0, 1}) {
        EXPECT_EQ(spdmEigenproblem(A, W, V, copyInputs), -5);
        EXPECT_EQ(W.GetElements()[0], 3.0);
        EXPECT_EQ(V.GetElements()[0], 4.0);
    }
}

namespace {

struct EigenFixture {
    SymmetricInput s{7, 901};
    OrvMatrix Z;
    OrvMatrix W;
    OrvMatrix V;
    std::vector<double> w = std::vector<double>(7, 0.0);

    EigenFixture()
    {
        for (OrvMatrix* m : {&Z, &W, &V}) {
            m->Dimension(2, 3, -1, -1);
            m->SetZero();
        }
    }
};

bool Untouched(OrvMatrix const& m)
{
    return m.GetRowDim() == 2 && m.GetColDim() == 3 && Snapshot(m) == std::vector<double>(6, 0.0);
}

}  // namespace

TEST(EigenFaults, EigenValuesS)
{
    fault::ForEachAllocationFailure<EigenFixture>(
        [](EigenFixture& f) { EigenValuesS(f.s.A, f.w.data(), f.Z, 1); },
        [](EigenFixture& f, bool threw) {
            EXPECT_EQ(Snapshot(f.s.A), f.s.before);
            if (!threw) {
                ExpectGood(f.s.a, f.w, ToDense(f.Z));
                return;
            }
            // Either Z was never reached, or its Dimension was what failed.
            EXPECT_TRUE(Untouched(f.Z) || f.Z.GetStorageSize() == 0);
        });
}

TEST(EigenFaults, SpdmEigenproblem)
{
    fault::ForEachAllocationFailure<EigenFixture>(
        [](EigenFixture& f) { spdmEigenproblem(f.s.A, f.W, f.V, 1); },
        [](EigenFixture& f, bool threw) {
            EXPECT_EQ(Snapshot(f.s.A), f.s.before);
            if (threw) {
                EXPECT_TRUE(Untouched(f.W));
                EXPECT_TRUE(Untouched(f.V));
            }
        });
}
