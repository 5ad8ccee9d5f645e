// The direct solvers and factorizations against what a caller would write
// without the library, on the same data and backend:
//
//   Copy     the library working on copies, against copying the inputs into
//            std::vector and calling the routine (for the factorizations
//            also writing the result back on success, as the library does);
//   InPlace  the library working in the caller's blocks, against the bare
//            routine call on the same kind of aligned blocks.
//
// Where the routine overwrites what the next iteration needs (the in-place
// modes, and the factorizations, which write back into A in both modes),
// every iteration first restores its inputs by block copies, the same in the
// library's and the direct variant; the *Restore benchmarks time that copy
// alone so that it can be taken out of a ratio.
//
// Dense problems of order 8, 100 and 1000; band problems of order 100000 with
// half-bandwidths 2 and 50; one right-hand side.
#include "matrix/matrix.h"
#include "operations/fortran_routines.h"
#include "operations/operations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

namespace lapack = orvmatrix::fortran;

// ---------------------------------------------------------------------------
// Problems, built once per size and kept for every benchmark of that size.

class Uniform {
public:
    explicit Uniform(unsigned seed) : gen_(seed), dist_(-1.0, 1.0) {}
    double operator()() { return dist_(gen_); }

private:
    std::mt19937 gen_;
    std::uniform_real_distribution<double> dist_;
};

void CopyBlock(OrvGenericMatrix const& from, OrvGenericMatrix& to)
{
    std::memcpy(to.GetElements(), from.GetElements(), static_cast<std::size_t>(from.GetStorageSize()) * sizeof(double));
}

void Rhs(OrvMatrix& B, int n, unsigned seed)
{
    Uniform r(seed);
    B.Dimension(n, 1, -1, -1);
    for (int i = 0; i < n; ++i) {
        B.GetElements()[i] = r();
    }
}

struct DenseProblem {
    OrvMatrix general;  // well-conditioned, dominant diagonal
    OrvMatrix spd;      // symmetric positive definite, both triangles
    OrvMatrix factor;   // its upper Cholesky factor
    OrvMatrix rhs;

    explicit DenseProblem(int n)
    {
        Uniform r(static_cast<unsigned>(n));
        general.Dimension(n, n, -1, -1);
        spd.Dimension(n, n, -1, -1);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                general(i, j) = r() + (i == j ? n + 1.0 : 0.0);
            }
            for (int i = 0; i <= j; ++i) {
                double const v = i == j ? n + 1.0 + std::fabs(r()) : r();
                spd(i, j) = v;
                spd(j, i) = v;
            }
        }
        factor = spd;
        spdMatrixCholeskyFactorization(factor, 0);
        Rhs(rhs, n, 7u);
    }
};

struct BandProblem {
    OrvMatrixBanded general;  // kl = ku = half-bandwidth, dominant diagonal
    OrvMatrixBanded spd;      // upper band storage, lower width 0
    OrvMatrixBanded factor;   // its upper band Cholesky factor
    OrvMatrix rhs;

    BandProblem(int n, int hb)
    {
        Uniform r(static_cast<unsigned>(n + hb));
        general.Dimension(n, n, hb, hb);
        general.SetZero();
        spd.Dimension(n, n, 0, hb);
        spd.SetZero();
        for (int j = 0; j < n; ++j) {
            for (int i = (j - hb > 0 ? j - hb : 0); i <= j + hb && i < n; ++i) {
                general(i, j) = r() + (i == j ? 2.0 * hb + 2.0 : 0.0);
            }
            for (int i = (j - hb > 0 ? j - hb : 0); i <= j; ++i) {
                spd(i, j) = i == j ? 2.0 * hb + 2.0 + std::fabs(r()) : r();
            }
        }
        factor = spd;
        spdBandMatrixCholeskyFactorization(factor, 0);
        Rhs(rhs, n, 11u);
    }
};

DenseProblem& Dense(int n)
{
    static std::map<int, std::unique_ptr<DenseProblem>> cache;
    std::unique_ptr<DenseProblem>& p = cache[n];
    if (!p) {
        p = std::make_unique<DenseProblem>(n);
    }
    return *p;
}

BandProblem& Band(int n, int hb)
{
    static std::map<std::pair<int, int>, std::unique_ptr<BandProblem>> cache;
    std::unique_ptr<BandProblem>& p = cache[{n, hb}];
    if (!p) {
        p = std::make_unique<BandProblem>(n, hb);
    }
    return *p;
}

std::vector<double> Copy(OrvGenericMatrix const& m)
{
    return std::vector<double>(m.GetElements(), m.GetElements() + m.GetStorageSize());
}

// A working matrix of the same shape as `m`, into which `m` is restored.
template <class M>
void Shape(M& work, M const& m)
{
    work.Dimension(m.GetRowDim(), m.GetColDim(), m.GetLowerBandWidth(), m.GetUpperBandWidth());
    CopyBlock(m, work);
}

// ---------------------------------------------------------------------------
// General LU solves (copies only).

void BM_Solve_Dense_Library(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    OrvMatrix X;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Solve(p.general, p.rhs, X));
    }
}

void BM_Solve_Dense_Direct(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    int const n = p.general.GetRowDim(), nrhs = 1;
    for (auto _ : state) {
        std::vector<double> a = Copy(p.general);
        std::vector<double> x = Copy(p.rhs);
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 0;
        dgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), x.data(), &n, &info);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_Solve_Band_Library(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OrvMatrix X;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Solve(p.general, p.rhs, X));
    }
}

void BM_Solve_Band_Direct(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int const n = p.general.GetRowDim(), kl = p.general.GetLowerBandWidth(), ku = p.general.GetUpperBandWidth();
    int const ldab = 2 * kl + ku + 1, nrhs = 1;
    for (auto _ : state) {
        std::vector<double> ab = Copy(p.general);
        std::vector<double> x = Copy(p.rhs);
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        int info = 0;
        dgbsv_(&n, &kl, &ku, &nrhs, ab.data(), &ldab, ipiv.data(), x.data(), &n, &info);
        benchmark::DoNotOptimize(x.data());
    }
}

// ---------------------------------------------------------------------------
// Positive definite solves.

void BM_SolveSP_Copy_Library(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    OrvMatrix X;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SolveSP(p.spd, p.rhs, X, 1));
    }
}

void BM_SolveSP_Copy_Direct(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    int const n = p.spd.GetColDim(), nrhs = 1;
    for (auto _ : state) {
        std::vector<double> a = Copy(p.spd);
        std::vector<double> x = Copy(p.rhs);
        int info = 0;
        lapack::dposv('U', &n, &nrhs, a.data(), &n, x.data(), &n, &info);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_SolveSP_InPlace_Library(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    OrvMatrix A, B, X;
    Shape(A, p.spd);
    Shape(B, p.rhs);
    for (auto _ : state) {
        CopyBlock(p.spd, A);
        CopyBlock(p.rhs, B);
        benchmark::DoNotOptimize(SolveSP(A, B, X, 0));
    }
}

void BM_SolveSP_InPlace_Direct(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    OrvMatrix A, B;
    Shape(A, p.spd);
    Shape(B, p.rhs);
    int const n = p.spd.GetColDim(), nrhs = 1;
    for (auto _ : state) {
        CopyBlock(p.spd, A);
        CopyBlock(p.rhs, B);
        int info = 0;
        lapack::dposv('U', &n, &nrhs, A.GetElements(), &n, B.GetElements(), &n, &info);
        benchmark::DoNotOptimize(info);
    }
}

void BM_SolveSP_InPlace_Restore(benchmark::State& state)
{
    DenseProblem& p = Dense(static_cast<int>(state.range(0)));
    OrvMatrix A, B;
    Shape(A, p.spd);
    Shape(B, p.rhs);
    for (auto _ : state) {
        CopyBlock(p.spd, A);
        CopyBlock(p.rhs, B);
        benchmark::DoNotOptimize(A.GetElements());
        benchmark::DoNotOptimize(B.GetElements());
        benchmark::ClobberMemory();
    }
}

void BM_SolveBSP_Copy_Library(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OrvMatrix X;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SolveBSP(p.spd, p.rhs, X, 1));
    }
}

void BM_SolveBSP_Copy_Direct(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int const n = p.spd.GetColDim(), kd = p.spd.GetUpperBandWidth(), ldab = kd + 1, nrhs = 1;
    for (auto _ : state) {
        std::vector<double> ab = Copy(p.spd);
        std::vector<double> x = Copy(p.rhs);
        int info = 0;
        lapack::dpbsv('U', &n, &kd, &nrhs, ab.data(), &ldab, x.data(), &n, &info);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_SolveBSP_InPlace_Library(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OrvMatrixBanded A;
    OrvMatrix B, X;
    Shape(A, p.spd);
    Shape(B, p.rhs);
    for (auto _ : state) {
        CopyBlock(p.spd, A);
        CopyBlock(p.rhs, B);
        benchmark::DoNotOptimize(SolveBSP(A, B, X, 0));
    }
}

void BM_SolveBSP_InPlace_Direct(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OrvMatrixBanded A;
    OrvMatrix B;
    Shape(A, p.spd);
    Shape(B, p.rhs);
    int const n = p.spd.GetColDim(), kd = p.spd.GetUpperBandWidth(), ldab = kd + 1, nrhs = 1;
    for (auto _ : state) {
        CopyBlock(p.spd, A);
        CopyBlock(p.rhs, B);
        int info = 0;
        lapack::dpbsv('U', &n, &kd, &nrhs, A.GetElements(), &ldab, B.GetElements(), &n, &info);
        benchmark::DoNotOptimize(info);
    }
}

void BM_SolveBSP_InPlace_Restore(benchmark::State& state)
{
    BandProblem& p = Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OrvMatrixBanded A;
    OrvMatrix B;
    Shape(A, p.spd);
    Shape(B, p.rhs);
    for (auto _ : state) {
        CopyBlock(p.spd, A);
        CopyBlock(p.rhs, B);
        benchmark::DoNotOptimize(A.GetElements());
        benchmark::DoNotOptimize(B.GetElements());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Factorizations and the inverse: A is restored before every call, since
// both modes leave the result in it.

template <class M>
void RestoreOnly(benchmark::State& state, M const& source)
{
    M A;
    Shape(A, source);
    for (auto _ : state) {
        CopyBlock(source, A);
        benchmark::DoNotOptimize(A.GetElements());
        benchmark::ClobberMemory();
    }
}

template <class M, class Call>
void LibraryOnRestored(benchmark::State& state, M const& source, Call call)
{
    M A;
    Shape(A, source);
    for (auto _ : state) {
        CopyBlock(source, A);
        benchmark::DoNotOptimize(call(A));
    }
}

// The caller's own copy mode: a private copy, the routine, and the copy back
// when it succeeded.
template <class M, class Routine>
void DirectCopyOnRestored(benchmark::State& state, M const& source, Routine routine)
{
    M A;
    Shape(A, source);
    for (auto _ : state) {
        CopyBlock(source, A);
        std::vector<double> work = Copy(A);
        if (routine(work.data()) == 0) {
            std::memcpy(A.GetElements(), work.data(), work.size() * sizeof(double));
        }
        benchmark::DoNotOptimize(A.GetElements());
    }
}

template <class M, class Routine>
void DirectInPlaceOnRestored(benchmark::State& state, M const& source, Routine routine)
{
    M A;
    Shape(A, source);
    for (auto _ : state) {
        CopyBlock(source, A);
        benchmark::DoNotOptimize(routine(A.GetElements()));
    }
}

auto Dpbtrf(OrvMatrixBanded const& m)
{
    return [n = m.GetColDim(), kd = m.GetUpperBandWidth()](double* ab) {
        int const ldab = kd + 1;
        int info = 0;
        lapack::dpbtrf('U', &n, &kd, ab, &ldab, &info);
        return info;
    };
}

auto Dpotrf(OrvMatrix const& m)
{
    return [n = m.GetColDim()](double* a) {
        int info = 0;
        lapack::dpotrf('U', &n, a, &n, &info);
        return info;
    };
}

auto Dpotri(OrvMatrix const& m)
{
    return [n = m.GetColDim()](double* a) {
        int info = 0;
        lapack::dpotri('U', &n, a, &n, &info);
        return info;
    };
}

// DPOTRI followed by the mirror of the upper triangle into the lower one on
// the raw block, the whole job of the library's inverse written by hand.
auto DpotriMirrored(OrvMatrix const& m)
{
    return [n = m.GetColDim()](double* a) {
        int info = 0;
        lapack::dpotri('U', &n, a, &n, &info);
        if (info == 0) {
            for (int i = 1; i < n; ++i) {
                for (int j = 0; j < i; ++j) {
                    a[i + static_cast<std::size_t>(j) * n] = a[j + static_cast<std::size_t>(i) * n];
                }
            }
        }
        return info;
    };
}

BandProblem& BandOf(benchmark::State const& state)
{
    return Band(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

DenseProblem& DenseOf(benchmark::State const& state)
{
    return Dense(static_cast<int>(state.range(0)));
}

void BM_BandCholesky_Copy_Library(benchmark::State& state)
{
    LibraryOnRestored(state, BandOf(state).spd,
                      [](OrvMatrixBanded& A) { return spdBandMatrixCholeskyFactorization(A, 1); });
}
void BM_BandCholesky_Copy_Direct(benchmark::State& state)
{
    DirectCopyOnRestored(state, BandOf(state).spd, Dpbtrf(BandOf(state).spd));
}
void BM_BandCholesky_InPlace_Library(benchmark::State& state)
{
    LibraryOnRestored(state, BandOf(state).spd,
                      [](OrvMatrixBanded& A) { return spdBandMatrixCholeskyFactorization(A, 0); });
}
void BM_BandCholesky_InPlace_Direct(benchmark::State& state)
{
    DirectInPlaceOnRestored(state, BandOf(state).spd, Dpbtrf(BandOf(state).spd));
}
void BM_BandCholesky_Restore(benchmark::State& state)
{
    RestoreOnly(state, BandOf(state).spd);
}

void BM_Cholesky_Copy_Library(benchmark::State& state)
{
    LibraryOnRestored(state, DenseOf(state).spd, [](OrvMatrix& A) { return spdMatrixCholeskyFactorization(A, 1); });
}
void BM_Cholesky_Copy_Direct(benchmark::State& state)
{
    DirectCopyOnRestored(state, DenseOf(state).spd, Dpotrf(DenseOf(state).spd));
}
void BM_Cholesky_InPlace_Library(benchmark::State& state)
{
    LibraryOnRestored(state, DenseOf(state).spd, [](OrvMatrix& A) { return spdMatrixCholeskyFactorization(A, 0); });
}
void BM_Cholesky_InPlace_Direct(benchmark::State& state)
{
    DirectInPlaceOnRestored(state, DenseOf(state).spd, Dpotrf(DenseOf(state).spd));
}
void BM_Cholesky_Restore(benchmark::State& state)
{
    RestoreOnly(state, DenseOf(state).spd);
}

void BM_Inverse_Copy_Library(benchmark::State& state)
{
    LibraryOnRestored(state, DenseOf(state).factor, [](OrvMatrix& A) { return symmPositiveDefiniteInverse(A, 1); });
}
void BM_Inverse_Copy_Direct(benchmark::State& state)
{
    DirectCopyOnRestored(state, DenseOf(state).factor, DpotriMirrored(DenseOf(state).factor));
}
void BM_Inverse_InPlace_Library(benchmark::State& state)
{
    LibraryOnRestored(state, DenseOf(state).factor, [](OrvMatrix& A) { return symmPositiveDefiniteInverse(A, 0); });
}
void BM_Inverse_InPlace_Direct(benchmark::State& state)
{
    DirectInPlaceOnRestored(state, DenseOf(state).factor, Dpotri(DenseOf(state).factor));
}
void BM_Inverse_InPlace_DirectMirrored(benchmark::State& state)
{
    DirectInPlaceOnRestored(state, DenseOf(state).factor, DpotriMirrored(DenseOf(state).factor));
}
void BM_Inverse_Restore(benchmark::State& state)
{
    RestoreOnly(state, DenseOf(state).factor);
}

// ---------------------------------------------------------------------------
// Triangular band solve with the band Cholesky factor.

void BM_TriangularBand_Copy_Library(benchmark::State& state)
{
    BandProblem& p = BandOf(state);
    OrvMatrix X;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveUpperTriangularBandSystem(p.factor, true, p.rhs, X, 1));
    }
}

void BM_TriangularBand_Copy_Direct(benchmark::State& state)
{
    BandProblem& p = BandOf(state);
    int const n = p.factor.GetRowDim(), kd = p.factor.GetUpperBandWidth(), ldab = kd + 1, nrhs = 1;
    for (auto _ : state) {
        std::vector<double> ab = Copy(p.factor);
        std::vector<double> x = Copy(p.rhs);
        int info = 0;
        lapack::dtbtrs('U', 'T', 'N', &n, &kd, &nrhs, ab.data(), &ldab, x.data(), &n, &info);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_TriangularBand_InPlace_Library(benchmark::State& state)
{
    BandProblem& p = BandOf(state);
    OrvMatrix B, X;
    Shape(B, p.rhs);
    for (auto _ : state) {
        CopyBlock(p.rhs, B);
        benchmark::DoNotOptimize(solveUpperTriangularBandSystem(p.factor, true, B, X, 0));
    }
}

void BM_TriangularBand_InPlace_Direct(benchmark::State& state)
{
    BandProblem& p = BandOf(state);
    OrvMatrix B;
    Shape(B, p.rhs);
    int const n = p.factor.GetRowDim(), kd = p.factor.GetUpperBandWidth(), ldab = kd + 1, nrhs = 1;
    for (auto _ : state) {
        CopyBlock(p.rhs, B);
        int info = 0;
        lapack::dtbtrs('U', 'T', 'N', &n, &kd, &nrhs, p.factor.GetElements(), &ldab, B.GetElements(), &n, &info);
        benchmark::DoNotOptimize(info);
    }
}

void BM_TriangularBand_InPlace_Restore(benchmark::State& state)
{
    RestoreOnly(state, BandOf(state).rhs);
}

// ---------------------------------------------------------------------------

void DenseSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(8)->Arg(100)->Arg(1000);
}

void BandSizes(benchmark::internal::Benchmark* b)
{
    b->Args({100000, 2})->Args({100000, 50})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Solve_Dense_Library)->Apply(DenseSizes);
BENCHMARK(BM_Solve_Dense_Direct)->Apply(DenseSizes);
BENCHMARK(BM_SolveSP_Copy_Library)->Apply(DenseSizes);
BENCHMARK(BM_SolveSP_Copy_Direct)->Apply(DenseSizes);
BENCHMARK(BM_SolveSP_InPlace_Library)->Apply(DenseSizes);
BENCHMARK(BM_SolveSP_InPlace_Direct)->Apply(DenseSizes);
BENCHMARK(BM_SolveSP_InPlace_Restore)->Apply(DenseSizes);
BENCHMARK(BM_Cholesky_Copy_Library)->Apply(DenseSizes);
BENCHMARK(BM_Cholesky_Copy_Direct)->Apply(DenseSizes);
BENCHMARK(BM_Cholesky_InPlace_Library)->Apply(DenseSizes);
BENCHMARK(BM_Cholesky_InPlace_Direct)->Apply(DenseSizes);
BENCHMARK(BM_Cholesky_Restore)->Apply(DenseSizes);
BENCHMARK(BM_Inverse_Copy_Library)->Apply(DenseSizes);
BENCHMARK(BM_Inverse_Copy_Direct)->Apply(DenseSizes);
BENCHMARK(BM_Inverse_InPlace_Library)->Apply(DenseSizes);
BENCHMARK(BM_Inverse_InPlace_Direct)->Apply(DenseSizes);
BENCHMARK(BM_Inverse_InPlace_DirectMirrored)->Apply(DenseSizes);
BENCHMARK(BM_Inverse_Restore)->Apply(DenseSizes);

BENCHMARK(BM_Solve_Band_Library)->Apply(BandSizes);
BENCHMARK(BM_Solve_Band_Direct)->Apply(BandSizes);
BENCHMARK(BM_SolveBSP_Copy_Library)->Apply(BandSizes);
BENCHMARK(BM_SolveBSP_Copy_Direct)->Apply(BandSizes);
BENCHMARK(BM_SolveBSP_InPlace_Library)->Apply(BandSizes);
BENCHMARK(BM_SolveBSP_InPlace_Direct)->Apply(BandSizes);
BENCHMARK(BM_SolveBSP_InPlace_Restore)->Apply(BandSizes);
BENCHMARK(BM_BandCholesky_Copy_Library)->Apply(BandSizes);
BENCHMARK(BM_BandCholesky_Copy_Direct)->Apply(BandSizes);
BENCHMARK(BM_BandCholesky_InPlace_Library)->Apply(BandSizes);
BENCHMARK(BM_BandCholesky_InPlace_Direct)->Apply(BandSizes);
BENCHMARK(BM_BandCholesky_Restore)->Apply(BandSizes);
BENCHMARK(BM_TriangularBand_Copy_Library)->Apply(BandSizes);
BENCHMARK(BM_TriangularBand_Copy_Direct)->Apply(BandSizes);
BENCHMARK(BM_TriangularBand_InPlace_Library)->Apply(BandSizes);
BENCHMARK(BM_TriangularBand_InPlace_Direct)->Apply(BandSizes);
BENCHMARK(BM_TriangularBand_InPlace_Restore)->Apply(BandSizes);

}  // namespace
