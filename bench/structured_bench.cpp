// The structured solvers against the general solvers they replace, and the
// bordered-band solver's exact product kernel against DGEMM.
//
//   BorderedBand/n:/m:/kd:   SolveBSP_Cyclic on an n x n system, border m,
//                            band half-bandwidth kd
//   DenseSpd/n:/m:/kd:       SolveSP on the same matrix held densely
//   SchurProduct/n:/m:       the Schur update S -= A12^T Y (upper triangle), K = n - m
//   SchurDgemm/n:/m:         DGEMM on the same operands, the whole m x m
//   RhsProducts/n:/m:/nrhs:  the two right-hand-side updates of the solver
//   RhsDgemm/n:/m:/nrhs:     the same two products by DGEMM
//   Kronecker/p:/m:          Solve_Kronecker, one p-column block of B
//   KroneckerFormed/p:/m:    SolveBSP on the formed (A1 (x) A2), one column
//
// Every run solves one right-hand side unless its name says otherwise.  The
// dense solve's time does not depend on the structure of the matrix, so it
// is measured for every border at n = 2000 and once at n = 8000.
#include "bench/bench_support.h"
#include "matrix/matrix.h"
#include "operations/fortran_routines.h"
#include "operations/operations.h"
#include "operations/subtract_matrix_product.h"

#include <benchmark/benchmark.h>

namespace {

using namespace bench_support;

// Keeps a solve's result, and stops the benchmark when the solve failed.
void CheckSolved(benchmark::State& state, bool ok)
{
    benchmark::DoNotOptimize(ok);
    if (!ok) {
        state.SkipWithError("solve failed");
    }
}

// A symmetric, diagonally dominant bordered matrix: band block of order
// n - m with kd super-diagonals, dense border of m rows and columns.  The
// coupling block A12 is scaled by 1 / p so that the border rows stay
// dominant too.
void FillBordered(OrvMatrix& a, int n, int m, int kd)
{
    int const p = n - m;
    Uniform r(7);
    a.DimensionSquare(n, -1, -1);
    a.SetZero();
    for (int j = 0; j < n; ++j) {
        int const first = j < p ? (j - kd > 0 ? j - kd : 0) : 0;
        for (int i = first; i < j; ++i) {
            double const scale = (i < p && j >= p) ? 1.0 / p : 1.0;
            a(i, j) = a(j, i) = scale * r();
        }
        a(j, j) = 2.0 * kd + m + 2.0;
    }
}

// `solve(A, B, X)` on the bordered system n/m/kd with one right-hand side.
template <class Solve>
void SolveBordered(benchmark::State& state, Solve solve)
{
    int const n = Arg(state, 0);
    OrvMatrix A;
    FillBordered(A, n, Arg(state, 1), Arg(state, 2));
    OrvMatrix B;
    FillRandom(B, n, 1, 3);
    OrvMatrix X;
    for (auto _ : state) {
        CheckSolved(state, solve(A, B, X));
    }
}

void BorderedBand(benchmark::State& state)
{
    int const bandSize = Arg(state, 0) - Arg(state, 1);
    int const bandwidth = 2 * Arg(state, 2);
    SolveBordered(state, [bandSize, bandwidth](OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X) {
        return SolveBSP_Cyclic(A, B, bandSize, bandwidth, X);
    });
}

void DenseSpd(benchmark::State& state)
{
    SolveBordered(state, [](OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X) { return SolveSP(A, B, X, 1); });
}

void BorderArgs(benchmark::internal::Benchmark* b)
{
    for (int n : {2000, 8000}) {
        for (int m : {2, 20, 200}) {
            for (int kd : {2, 20}) {
                b->Args({n, m, kd});
            }
        }
    }
}

BENCHMARK(BorderedBand)->ArgNames({"n", "m", "kd"})->Apply(BorderArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseSpd)
    ->ArgNames({"n", "m", "kd"})
    ->Args({2000, 2, 2})->Args({2000, 2, 20})->Args({2000, 20, 2})->Args({2000, 20, 20})
    ->Args({2000, 200, 2})->Args({2000, 200, 20})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DenseSpd)->ArgNames({"n", "m", "kd"})->Args({8000, 2, 2})->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------------------
// The product kernel against DGEMM, on the shapes the solver gives it.

struct SchurOperands {
    OrvMatrix A12;
    OrvMatrix Y;
    OrvMatrix S;

    SchurOperands(int p, int m)
    {
        FillRandom(A12, p, m, 11);
        FillRandom(Y, p, m, 12);
        FillRandom(S, m, m, 13);
    }
};

void SchurProduct(benchmark::State& state)
{
    int const n = Arg(state, 0);
    int const m = Arg(state, 1);
    SchurOperands ops(n - m, m);
    for (auto _ : state) {
        orvmatrix::subtractMatrixProduct(ops.S, ops.A12, ops.Y, 1, 1);
        benchmark::ClobberMemory();
    }
    CountMadds(state, 0.5 * m * (m + 1.0) * (n - m));
}

void SchurDgemm(benchmark::State& state)
{
    int const m = Arg(state, 1);
    int const p = Arg(state, 0) - m;
    SchurOperands ops(p, m);
    double const minusOne = -1.0;
    double const one = 1.0;
    for (auto _ : state) {
        orvmatrix::fortran::dgemm("T", "N", &m, &m, &p, &minusOne, ops.A12.GetElements(), &p, ops.Y.GetElements(),
                                  &p, &one, ops.S.GetElements(), &m);
        benchmark::ClobberMemory();
    }
    CountMadds(state, 1.0 * m * m * p);
}

void ProductArgs(benchmark::internal::Benchmark* b)
{
    for (int n : {2000, 8000}) {
        for (int m : {2, 20, 200}) {
            b->Args({n, m});
        }
    }
}

BENCHMARK(SchurProduct)->ArgNames({"n", "m"})->Apply(ProductArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(SchurDgemm)->ArgNames({"n", "m"})->Apply(ProductArgs)->Unit(benchmark::kMicrosecond);

// B2 -= A12^T Z (K = p) and B1 -= A12 X2 (K = m).
struct RhsOperands {
    OrvMatrix A12;
    OrvMatrix Z;
    OrvMatrix B1;
    OrvMatrix B2;

    RhsOperands(int p, int m, int nrhs)
    {
        FillRandom(A12, p, m, 21);
        FillRandom(Z, p, nrhs, 22);
        FillRandom(B1, p, nrhs, 23);
        FillRandom(B2, m, nrhs, 24);
    }
};

void RhsProducts(benchmark::State& state)
{
    int const n = Arg(state, 0);
    int const m = Arg(state, 1);
    int const nrhs = Arg(state, 2);
    RhsOperands ops(n - m, m, nrhs);
    for (auto _ : state) {
        orvmatrix::subtractMatrixProduct(ops.B2, ops.A12, ops.Z, 0, 1);
        orvmatrix::subtractMatrixProduct(ops.B1, ops.A12, ops.B2, 0, 0);
        benchmark::ClobberMemory();
    }
    CountMadds(state, 2.0 * (n - m) * m * nrhs);
}

void RhsDgemm(benchmark::State& state)
{
    int const m = Arg(state, 1);
    int const nrhs = Arg(state, 2);
    int const p = Arg(state, 0) - m;
    RhsOperands ops(p, m, nrhs);
    double const minusOne = -1.0;
    double const one = 1.0;
    for (auto _ : state) {
        orvmatrix::fortran::dgemm("T", "N", &m, &nrhs, &p, &minusOne, ops.A12.GetElements(), &p,
                                  ops.Z.GetElements(), &p, &one, ops.B2.GetElements(), &m);
        orvmatrix::fortran::dgemm("N", "N", &p, &nrhs, &m, &minusOne, ops.A12.GetElements(), &p,
                                  ops.B2.GetElements(), &m, &one, ops.B1.GetElements(), &p);
        benchmark::ClobberMemory();
    }
    CountMadds(state, 2.0 * p * m * nrhs);
}

BENCHMARK(RhsProducts)->ArgNames({"n", "m", "nrhs"})->Args({8000, 20, 16})->Args({8000, 200, 16})->Unit(benchmark::kMicrosecond);
BENCHMARK(RhsDgemm)->ArgNames({"n", "m", "nrhs"})->Args({8000, 20, 16})->Args({8000, 200, 16})->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Kronecker systems, kd1 = kd2 = 2.

constexpr int kKroneckerHalfBandwidth = 2;

void FillSpdBand(OrvMatrixBanded& a, int n, int kd, unsigned seed)
{
    Uniform r(seed);
    a.Dimension(n, n, 0, kd);
    a.SetZero();
    for (int j = 0; j < n; ++j) {
        for (int i = (j - kd > 0 ? j - kd : 0); i < j; ++i) {
            a(i, j) = r();
        }
        a(j, j) = 2.0 * kd + 2.0;
    }
}

// A1 of order p = range(0) and A2 of order m = range(1).
struct KroneckerFactors {
    int p;
    int m;
    OrvMatrixBanded A1;
    OrvMatrixBanded A2;

    explicit KroneckerFactors(benchmark::State const& state) : p(Arg(state, 0)), m(Arg(state, 1))
    {
        FillSpdBand(A1, p, kKroneckerHalfBandwidth, 31);
        FillSpdBand(A2, m, kKroneckerHalfBandwidth, 32);
    }
};

void Kronecker(benchmark::State& state)
{
    KroneckerFactors f(state);
    OrvMatrix B0;
    FillRandom(B0, f.m, f.p, 33);
    OrvMatrix B;
    for (auto _ : state) {
        state.PauseTiming();
        B = B0;
        state.ResumeTiming();
        CheckSolved(state, Solve_Kronecker(f.A1, f.A2, B, true));
    }
}

// (A1 (x) A2)(i1 m + i2, j1 m + j2) = A1(i1, j1) A2(i2, j2): a band matrix of
// half-bandwidth kd1 m + kd2, kept here in upper band storage.
void FillKroneckerProduct(OrvMatrixBanded& k, OrvMatrixBanded& a1, OrvMatrixBanded& a2)
{
    int const p = a1.GetRowDim();
    int const m = a2.GetRowDim();
    int const kd1 = a1.GetUpperBandWidth();
    int const kd2 = a2.GetUpperBandWidth();
    k.Dimension(p * m, p * m, 0, kd1 * m + kd2);
    k.SetZero();
    for (int j1 = 0; j1 < p; ++j1) {
        for (int i1 = (j1 - kd1 > 0 ? j1 - kd1 : 0); i1 <= j1; ++i1) {
            for (int j2 = 0; j2 < m; ++j2) {
                int const i2First = i1 == j1 ? (j2 - kd2 > 0 ? j2 - kd2 : 0) : 0;
                int const i2Last = i1 == j1 ? j2 : m - 1;
                for (int i2 = i2First; i2 <= i2Last; ++i2) {
                    if (i2 - j2 <= kd2 && j2 - i2 <= kd2) {
                        double const v1 = a1(i1, j1);
                        double const v2 = i2 <= j2 ? a2(i2, j2) : a2(j2, i2);
                        k(i1 * m + i2, j1 * m + j2) = v1 * v2;
                    }
                }
            }
        }
    }
}

void KroneckerFormed(benchmark::State& state)
{
    KroneckerFactors f(state);
    OrvMatrixBanded K;
    FillKroneckerProduct(K, f.A1, f.A2);
    OrvMatrix b;
    FillRandom(b, f.p * f.m, 1, 33);
    OrvMatrix X;
    for (auto _ : state) {
        CheckSolved(state, SolveBSP(K, b, X, 1));
    }
}

BENCHMARK(Kronecker)->ArgNames({"p", "m"})->Args({100, 100})->Args({300, 300})->Unit(benchmark::kMillisecond);
BENCHMARK(KroneckerFormed)->ArgNames({"p", "m"})->Args({100, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(KroneckerFormed)->ArgNames({"p", "m"})->Args({300, 300})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
