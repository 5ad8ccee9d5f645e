// Every operation that can fail releases what it took: the arrays alive
// after a call that returns false or a non-zero INFO are those alive before
// it (work blocks, pivot arrays, workspaces and temporaries all gone, no
// output re-dimensioned).
#include "operations/operations.h"
#include "support/fault_injection.h"
#include "support/numeric.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Whether a call failed, and how many arrays it left alive that it did not
// find.
struct Outcome {
    // Set from the call's own result: each case turns a false return or a non-zero INFO into true,
    // so the loop can require true for every case alike.
    bool failed;
    // Live arrays after the call minus those before it; a positive value means arrays left behind,
    // a negative one means the call released arrays it did not take, and the test accepts only 0.
    long long leaked;
};

// The count is taken right around the call, so arrays built by a case before Measure (A, B, X,
// band matrices) and destroyed after it do not show; only what the call itself leaves alive does.
template <class Call>
Outcome Measure(Call call)
{
    long long const before = fault::LiveArrays();
    bool const failed = call();
    return {failed, fault::LiveArrays() - before};
}

// -I is symmetric with a negative diagonal, so any Cholesky-based routine fails at its first
// diagonal element; off-diagonal entries stay as Dense(n, n) made them.
Dense NegativeIdentity(int n)
{
    Dense d(n, n);
    for (int i = 0; i < n; ++i) {
        d(i, i) = -1.0;
    }
    return d;
}

// Gives m the requested shape by filling it with a seeded random matrix; the fixed seed 17 makes
// every run see the same values.
OrvMatrix& Dimensioned(OrvMatrix& m, int rows, int cols)
{
    Fill(m, RandomDense(rows, cols, 17));
    return m;
}

Outcome DenseSolveSingular()
{
    OrvMatrix A, B, X;
    Fill(A, Dense(4, 4));
    Dimensioned(B, 4, 2);
    // Solve returns true on success, so the negation turns it into the Outcome's failed flag; B is
    // a valid 4 x 2 right side, so only the all-zero A can make the call fail.
    return Measure([&] { return !Solve(A, B, X); });
}

Outcome DenseSolveOrderZero()
{
    OrvMatrix A, B, X;
    // A is 0 x 0 and B 0 x 1, so the order-0 system must be reported as a failure and must leave
    // no array behind.
    A.Dimension(0, 0, -1, -1);
    B.Dimension(0, 1, -1, -1);
    return Measure([&] { return !Solve(A, B, X); });
}

Outcome BandSolveSingular()
{
    OrvMatrixBanded A;
    // The zero 5 x 5 matrix stored with band widths 1 and 1, so the band solve meets a singular
    // matrix.
    FillBand(A, Dense(5, 5), 1, 1);
    OrvMatrix B, X;
    Dimensioned(B, 5, 2);
    return Measure([&] { return !Solve(A, B, X); });
}

Outcome BandSolveShortB()
{
    OrvMatrixBanded A;
    // A is well conditioned, so the only fault is that B has 3 rows for an order-5 system.
    FillBand(A, RandomWellConditioned(5, 18), 1, 1);
    OrvMatrix B, X;
    Dimensioned(B, 3, 2);
    return Measure([&] { return !Solve(A, B, X); });
}

// Returns a factory, not an Outcome, so each copy mode becomes its own case; the matrices are made
// inside the lambda, fresh for each run.
std::function<Outcome()> SolveSPNotPositive(int copyInputs)
{
    return [copyInputs] {
        OrvMatrix A, B, X;
        Fill(A, NegativeIdentity(4));
        Dimensioned(B, 4, 2);
        return Measure([&] { return !SolveSP(A, B, X, copyInputs); });
    };
}

std::function<Outcome()> SolveBSPNotPositive(int copyInputs)
{
    return [copyInputs] {
        OrvMatrixBanded A;
        FillUpperBand(A, NegativeIdentity(5), 1);
        OrvMatrix B, X;
        Dimensioned(B, 5, 2);
        return Measure([&] { return !SolveBSP(A, B, X, copyInputs); });
    };
}

std::function<Outcome()> CholeskyNotPositive(int copyInputs)
{
    return [copyInputs] {
        OrvMatrix A;
        Fill(A, NegativeIdentity(4));
        // This routine returns an INFO code, so failure is any non-zero value rather than false.
        return Measure([&] { return spdMatrixCholeskyFactorization(A, copyInputs) != 0; });
    };
}

std::function<Outcome()> BandCholeskyNotPositive(int copyInputs)
{
    return [copyInputs] {
        OrvMatrixBanded A;
        FillUpperBand(A, NegativeIdentity(5), 2);
        return Measure([&] { return !spdBandMatrixCholeskyFactorization(A, copyInputs); });
    };
}

std::function<Outcome()> InverseOfSingularFactor(int copyInputs)
{
    return [copyInputs] {
        OrvMatrix A;
        // The 3 x 3 zero matrix, so the routine must return a non-zero INFO.
        Fill(A, Dense(3, 3));
        return Measure([&] { return symmPositiveDefiniteInverse(A, copyInputs) != 0; });
    };
}

std::function<Outcome()> TriangularZeroDiagonal(int copyInputs)
{
    return [copyInputs] {
        OrvMatrixBanded U;
        // Built from the zero matrix with one superdiagonal, so every diagonal element of U is
        // zero.
        FillUpperBand(U, Dense(4, 4), 1);
        OrvMatrix B, X;
        Dimensioned(B, 4, 2);
        return Measure([&] { return solveUpperTriangularBandSystem(U, false, B, X, copyInputs) != 0; });
    };
}

std::function<Outcome()> TriangularOrderZero(int copyInputs)
{
    return [copyInputs] {
        OrvMatrixBanded U;
        // U has order 0 and B has no rows, so the system holds nothing to solve and must still be
        // reported as a failure.
        U.Dimension(0, 0, 0, 1);
        OrvMatrix B, X;
        B.Dimension(0, 1, -1, -1);
        return Measure([&] { return solveUpperTriangularBandSystem(U, true, B, X, copyInputs) != 0; });
    };
}

// A11 = -I fails the band factorization after every temporary is built.
Outcome BorderedBandNotPositive()
{
    OrvMatrix A, B, X;
    Fill(A, NegativeIdentity(6));
    // B has 6 rows to match A, so only A's content can make the call fail.
    Dimensioned(B, 6, 2);
    return Measure([&] { return !SolveBSP_Cyclic(A, B, 4, 2, X); });
}

Outcome BorderedBandOutOfLimits()
{
    OrvMatrix A, B, X;
    Fill(A, RandomSpd(4, 3, 19));
    Dimensioned(B, 4, 2);
    // A is only 4 x 4, so a band block of 5 cannot fit and the call must refuse it.
    return Measure([&] { return !SolveBSP_Cyclic(A, B, 5, 2, X); });
}

// The first band solve (A2) or the second (A1, after Y and Z exist) fails.
std::function<Outcome()> KroneckerNotPositive(bool firstFails, bool copyInputs)
{
    return [firstFails, copyInputs] {
        int const p = 3, m = 4;
        OrvMatrixBanded A1, A2;
        // firstFails makes A2 (order m = 4) the -I factor, otherwise A1 (order p = 3); the other
        // gets a random SPD band, and B is 4 x 6, two whole blocks of p columns.
        FillUpperBand(A1, firstFails ? RandomSpd(p, 1, 20) : NegativeIdentity(p), 1);
        FillUpperBand(A2, firstFails ? NegativeIdentity(m) : RandomSpd(m, 1, 21), 1);
        OrvMatrix B;
        Dimensioned(B, m, 2 * p);
        return Measure([&] { return !Solve_Kronecker(A1, A2, B, copyInputs); });
    };
}

std::function<Outcome()> PackedEigenOrderZero(bool withVectors, int copyInputs)
{
    return [withVectors, copyInputs] {
        OrvMatrix A, Z;
        A.Dimension(0, 0, -1, -1);
        double w = 0.0;
        // With values only, nullptr is passed for the eigenvectors; w gives the call a place to
        // write though order 0 holds no eigenvalue.
        return Measure([&] { return !EigenValuesS(A, &w, withVectors ? &Z : nullptr, copyInputs); });
    };
}

std::function<Outcome()> FullEigenOrderZero(int copyInputs)
{
    return [copyInputs] {
        OrvMatrix A, W, V;
        A.Dimension(0, 0, -1, -1);
        W.Dimension(1, 1, -1, -1);
        V.Dimension(1, 1, -1, -1);
        // A of order 0 must make the routine return a non-zero INFO while W and V already hold
        // arrays of their own.
        return Measure([&] { return spdmEigenproblem(A, W, V, copyInputs) != 0; });
    };
}

Outcome LeastSquaresNoRows()
{
    OrvMatrix A, B, X;
    A.Dimension(0, 3, -1, -1);
    B.Dimension(0, 2, -1, -1);
    // jpvt has one entry per column of A, all 0; A has no rows, so the call must report failure.
    std::vector<int> jpvt(3, 0);
    int rank = 0;
    return Measure([&] { return !MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X); });
}

// Pairs a label, shown by SCOPED_TRACE when an expectation fails, with a factory that builds its
// own inputs and measures one call.
struct FailureCase {
    std::string name;
    std::function<Outcome()> run;
};

}  // namespace

TEST(FailurePaths, EveryFailureReleasesWhatItTook)
{
    FAULT_REQUIRE_COUNTING();
    // Plain functions and the lambdas returned by the factories both convert to
    // std::function<Outcome()>, so both kinds of case share one array.
    FailureCase const cases[] = {
        {"Solve dense, singular", DenseSolveSingular},
        {"Solve dense, order 0", DenseSolveOrderZero},
        {"Solve band, singular", BandSolveSingular},
        {"Solve band, B shorter than the order", BandSolveShortB},
        {"SolveSP, not positive definite, copying", SolveSPNotPositive(1)},
        {"SolveSP, not positive definite, in place", SolveSPNotPositive(0)},
        {"SolveBSP, not positive definite, copying", SolveBSPNotPositive(1)},
        {"SolveBSP, not positive definite, in place", SolveBSPNotPositive(0)},
        {"spdMatrixCholeskyFactorization, copying", CholeskyNotPositive(1)},
        {"spdMatrixCholeskyFactorization, in place", CholeskyNotPositive(0)},
        {"spdBandMatrixCholeskyFactorization, copying", BandCholeskyNotPositive(1)},
        {"spdBandMatrixCholeskyFactorization, in place", BandCholeskyNotPositive(2)},
        {"symmPositiveDefiniteInverse, singular, copying", InverseOfSingularFactor(1)},
        {"symmPositiveDefiniteInverse, singular, in place", InverseOfSingularFactor(0)},
        {"solveUpperTriangularBandSystem, zero diagonal, copying", TriangularZeroDiagonal(1)},
        {"solveUpperTriangularBandSystem, zero diagonal, in place", TriangularZeroDiagonal(0)},
        {"solveUpperTriangularBandSystem, order 0, copying", TriangularOrderZero(1)},
        {"solveUpperTriangularBandSystem, order 0, in place", TriangularOrderZero(-1)},
        {"SolveBSP_Cyclic, band block not positive definite", BorderedBandNotPositive},
        {"SolveBSP_Cyclic, band block larger than A", BorderedBandOutOfLimits},
        {"Solve_Kronecker, A2 fails, copying", KroneckerNotPositive(true, true)},
        {"Solve_Kronecker, A1 fails, copying", KroneckerNotPositive(false, true)},
        {"Solve_Kronecker, A1 fails, in place", KroneckerNotPositive(false, false)},
        {"EigenValuesS, order 0, vectors, copying", PackedEigenOrderZero(true, 1)},
        {"EigenValuesS, order 0, values only, in place", PackedEigenOrderZero(false, 0)},
        {"spdmEigenproblem, order 0, copying", FullEigenOrderZero(1)},
        {"spdmEigenproblem, order 0, in place", FullEigenOrderZero(0)},
        {"MinNormLeastSquares, A without rows", LeastSquaresNoRows},
    };
    // Illegal arguments make the LAPACK error handler print; keep it out of
    // the test log.
    ::testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT keeps the loop going, so one failing case does not hide the rest.
    for (FailureCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome const o = c.run();
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.leaked, 0);
    }
    ::testing::internal::GetCapturedStderr();
}
