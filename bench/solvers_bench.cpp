// The direct solvers and factorizations against what a caller would write
// without the library, on the same data and backend:
//
//   Copy     the library working on copies (_Library), against the routine
//            on copies of the inputs (for the factorizations also writing
//            the result back on success, as the library does), made either
//            into fresh std::vectors every call (_DirectFresh) or into
//            buffers allocated once, before the timing (_DirectHeld).  The
//            held buffers are the real limit for a wrapper that must take
//            fresh blocks every call;
//   InPlace  the library working in the caller's blocks, against the bare
//            routine call on the same kind of aligned blocks (_Direct).
//
// Where the routine overwrites what the next iteration needs (the in-place
// modes, and the factorizations, which write back into A in both modes),
// every iteration first restores its inputs by block copies, the same in the
// library's and the direct variants; the _Restore rows time that copy alone,
// and the ratio table at the end takes it out of both sides.
//
// Dense problems of order n = 8, 100 and 1000, and 3000 for the solvers;
// band problems of order n = 100000 with half-bandwidth kd = 2 and 50 (the
// band LU with kl = ku = kd); one right-hand side.  Times in microseconds.
//
// Each solver and factorization is timed in the same set of ways; the
// templates at the end register those timings for each of them.
#include "bench/bench_support.h"
#include "matrix/matrix.h"
#include "operations/fortran_routines.h"
#include "operations/operations.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bench_support;
namespace lapack = orvmatrix::fortran;

// ---------------------------------------------------------------------------
// Problems, built once per size and kept for every benchmark of that size.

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
        FillRandom(rhs, n, 1, 7u);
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
        FillRandom(rhs, n, 1, 11u);
    }
};

// The problem of order range(0).
DenseProblem& DenseOf(benchmark::State const& state)
{
    static std::map<int, std::unique_ptr<DenseProblem>> cache;
    std::unique_ptr<DenseProblem>& p = cache[Arg(state, 0)];
    if (!p) {
        p = std::make_unique<DenseProblem>(Arg(state, 0));
    }
    return *p;
}

// The problem of order range(0) with half-bandwidth range(1).
BandProblem& BandOf(benchmark::State const& state)
{
    static std::map<std::pair<int, int>, std::unique_ptr<BandProblem>> cache;
    std::unique_ptr<BandProblem>& p = cache[{Arg(state, 0), Arg(state, 1)}];
    if (!p) {
        p = std::make_unique<BandProblem>(Arg(state, 0), Arg(state, 1));
    }
    return *p;
}

// ---------------------------------------------------------------------------
// How a call is timed.

// A working matrix of the same shape as `m`, into which `m` is restored.
template <class M>
void Shape(M& work, M const& m)
{
    work.Dimension(m.GetRowDim(), m.GetColDim(), m.GetLowerBandWidth(), m.GetUpperBandWidth());
    CopyBlock(m, work);
}

// The library on the caller's matrices, which it leaves alone, writing X.
template <class Call>
void LibraryOnInputs(benchmark::State& state, Call call)
{
    OrvMatrix X;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(X));
    }
}

// The caller's own copy mode for a solve: fresh private copies of A and B,
// and a fresh routine (with its own pivots) on them.
template <class MA, class MakeRoutine>
void DirectOnFreshCopies(benchmark::State& state, MA const& a, OrvMatrix const& b, MakeRoutine makeRoutine)
{
    for (auto _ : state) {
        std::vector<double> ab = Copy(a);
        std::vector<double> x = Copy(b);
        makeRoutine()(ab.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
}

// `call` on a working matrix restored from `source` before every call.
template <class M, class Call>
void OnRestored(benchmark::State& state, M const& source, Call call)
{
    M A;
    Shape(A, source);
    for (auto _ : state) {
        CopyBlock(source, A);
        benchmark::DoNotOptimize(call(A));
    }
}

// `call` on working matrices A and B restored from `a` and `b` before every
// call.
template <class MA, class Call>
void OnRestored(benchmark::State& state, MA const& a, OrvMatrix const& b, Call call)
{
    MA A;
    OrvMatrix B;
    Shape(A, a);
    Shape(B, b);
    for (auto _ : state) {
        CopyBlock(a, A);
        CopyBlock(b, B);
        benchmark::DoNotOptimize(call(A, B));
    }
}

// The restoring alone, for one matrix and for two.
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

template <class MA>
void RestoreOnly(benchmark::State& state, MA const& a, OrvMatrix const& b)
{
    MA A;
    OrvMatrix B;
    Shape(A, a);
    Shape(B, b);
    for (auto _ : state) {
        CopyBlock(a, A);
        CopyBlock(b, B);
        benchmark::DoNotOptimize(A.GetElements());
        benchmark::DoNotOptimize(B.GetElements());
        benchmark::ClobberMemory();
    }
}

// The caller's own copy mode for a factorization: a fresh private copy, the
// routine, and the copy back when it succeeded.
template <class M, class Routine>
void DirectFreshCopyOnRestored(benchmark::State& state, M const& source, Routine routine)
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

// The same with the private copy in a buffer held across calls.
template <class M, class Routine>
void DirectHeldCopyOnRestored(benchmark::State& state, M const& source, Routine routine)
{
    M A;
    M work;
    Shape(A, source);
    Shape(work, source);
    for (auto _ : state) {
        CopyBlock(source, A);
        CopyBlock(A, work);
        if (routine(work.GetElements()) == 0) {
            CopyBlock(work, A);
        }
        benchmark::DoNotOptimize(A.GetElements());
    }
}

// The bare routine in a working matrix restored before every call.
template <class M, class Routine>
void DirectInPlace(benchmark::State& state, M const& source, Routine routine)
{
    OnRestored(state, source, [&routine](M& A) { return routine(A.GetElements()); });
}

// ---------------------------------------------------------------------------
// The routines a caller would call instead, on raw arrays, for one
// right-hand side; each returns INFO.  A routine that pivots holds its pivot
// array, allocated when the routine is made.

auto Dgesv(OrvMatrix const& m)
{
    int const n = m.GetRowDim();
    return [n, ipiv = std::vector<int>(static_cast<std::size_t>(n))](double* a, double* x) mutable {
        int const nrhs = 1;
        int info = 0;
        dgesv_(&n, &nrhs, a, &n, ipiv.data(), x, &n, &info);
        return info;
    };
}

auto Dgbsv(OrvMatrixBanded const& m)
{
    int const n = m.GetRowDim();
    return [n, kl = m.GetLowerBandWidth(), ku = m.GetUpperBandWidth(),
            ipiv = std::vector<int>(static_cast<std::size_t>(n))](double* ab, double* x) mutable {
        int const ldab = 2 * kl + ku + 1, nrhs = 1;
        int info = 0;
        dgbsv_(&n, &kl, &ku, &nrhs, ab, &ldab, ipiv.data(), x, &n, &info);
        return info;
    };
}

auto Dposv(OrvMatrix const& m)
{
    return [n = m.GetColDim()](double* a, double* x) {
        int const nrhs = 1;
        int info = 0;
        lapack::dposv('U', &n, &nrhs, a, &n, x, &n, &info);
        return info;
    };
}

auto Dpbsv(OrvMatrixBanded const& m)
{
    return [n = m.GetColDim(), kd = m.GetUpperBandWidth()](double* ab, double* x) {
        int const ldab = kd + 1, nrhs = 1;
        int info = 0;
        lapack::dpbsv('U', &n, &kd, &nrhs, ab, &ldab, x, &n, &info);
        return info;
    };
}

// U^T X = B with the upper band factor U.
auto Dtbtrs(OrvMatrixBanded const& m)
{
    return [n = m.GetRowDim(), kd = m.GetUpperBandWidth()](double const* ab, double* x) {
        int const ldab = kd + 1, nrhs = 1;
        int info = 0;
        lapack::dtbtrs('U', 'T', 'N', &n, &kd, &nrhs, ab, &ldab, x, &n, &info);
        return info;
    };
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

// ---------------------------------------------------------------------------
// The solvers: where the problem's A and B live, the library call (with its
// copy flag) and the routine.  kWritesA: whether working in place overwrites
// A, which must then be restored before every call too.

struct DenseLu {
    static OrvMatrix const& A(benchmark::State const& s) { return DenseOf(s).general; }
    static OrvMatrix const& B(benchmark::State const& s) { return DenseOf(s).rhs; }
    static bool Library(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X, int) { return Solve(A, B, X); }
    static auto Direct(OrvMatrix const& A) { return Dgesv(A); }
};

struct BandLu {
    static OrvMatrixBanded const& A(benchmark::State const& s) { return BandOf(s).general; }
    static OrvMatrix const& B(benchmark::State const& s) { return BandOf(s).rhs; }
    static bool Library(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int) { return Solve(A, B, X); }
    static auto Direct(OrvMatrixBanded const& A) { return Dgbsv(A); }
};

struct DenseSpd {
    static constexpr bool kWritesA = true;
    static OrvMatrix const& A(benchmark::State const& s) { return DenseOf(s).spd; }
    static OrvMatrix const& B(benchmark::State const& s) { return DenseOf(s).rhs; }
    static bool Library(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
    {
        return SolveSP(A, B, X, copyInputs);
    }
    static auto Direct(OrvMatrix const& A) { return Dposv(A); }
};

struct BandSpd {
    static constexpr bool kWritesA = true;
    static OrvMatrixBanded const& A(benchmark::State const& s) { return BandOf(s).spd; }
    static OrvMatrix const& B(benchmark::State const& s) { return BandOf(s).rhs; }
    static bool Library(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
    {
        return SolveBSP(A, B, X, copyInputs);
    }
    static auto Direct(OrvMatrixBanded const& A) { return Dpbsv(A); }
};

// The band Cholesky factor's transpose: the first of the two triangular
// solves after a band Cholesky factorization.
struct TriangularBand {
    static constexpr bool kWritesA = false;
    static OrvMatrixBanded const& A(benchmark::State const& s) { return BandOf(s).factor; }
    static OrvMatrix const& B(benchmark::State const& s) { return BandOf(s).rhs; }
    static int Library(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
    {
        return solveUpperTriangularBandSystem(A, true, B, X, copyInputs);
    }
    static auto Direct(OrvMatrixBanded const& A) { return Dtbtrs(A); }
};

// The factorizations and the inverse: the matrix they work in, the library
// call and the routines for the two modes.  Both modes leave the result in
// A, which is therefore restored before every call.

struct Cholesky {
    static OrvMatrix const& Source(benchmark::State const& s) { return DenseOf(s).spd; }
    static int Library(OrvMatrix& A, int copyInputs) { return spdMatrixCholeskyFactorization(A, copyInputs); }
    static auto CopyDirect(OrvMatrix const& A) { return Dpotrf(A); }
    static auto InPlaceDirect(OrvMatrix const& A) { return Dpotrf(A); }
};

struct BandCholesky {
    static OrvMatrixBanded const& Source(benchmark::State const& s) { return BandOf(s).spd; }
    static bool Library(OrvMatrixBanded& A, int copyInputs) { return spdBandMatrixCholeskyFactorization(A, copyInputs); }
    static auto CopyDirect(OrvMatrixBanded const& A) { return Dpbtrf(A); }
    static auto InPlaceDirect(OrvMatrixBanded const& A) { return Dpbtrf(A); }
};

// From the Cholesky factor.  The copy mode is compared with the whole job
// (DPOTRI and the mirror), the in-place mode with the bare DPOTRI; a third
// in-place timing below adds the mirror.
struct Inverse {
    static OrvMatrix const& Source(benchmark::State const& s) { return DenseOf(s).factor; }
    static int Library(OrvMatrix& A, int copyInputs) { return symmPositiveDefiniteInverse(A, copyInputs); }
    static auto CopyDirect(OrvMatrix const& A) { return DpotriMirrored(A); }
    static auto InPlaceDirect(OrvMatrix const& A) { return Dpotri(A); }
};

// ---------------------------------------------------------------------------
// Registration: every timing of a solver or factorization, under the names
// <name>_<mode>_<variant>.

using Sizes = void (*)(benchmark::internal::Benchmark*);

void DenseSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n"})->Arg(8)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
}

// The solvers also at an order whose blocks exceed what the heap recycles.
void DenseSolverSizes(benchmark::internal::Benchmark* b)
{
    DenseSizes(b);
    b->Arg(3000);
}

void BandSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n", "kd"})->Args({100000, 2})->Args({100000, 50})->Unit(benchmark::kMicrosecond);
}

// The band LU with kl = ku.
void BandLuSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n", "kl=ku"})->Args({100000, 2})->Args({100000, 50})->Unit(benchmark::kMicrosecond);
}

template <class Fn>
void Register(std::string const& name, Sizes sizes, Fn fn)
{
    benchmark::RegisterBenchmark(name.c_str(), fn)->Apply(sizes);
}

// The library working on copies, against the routine on private copies,
// fresh or held.
template <class F>
void RegisterOnCopies(std::string const& name, Sizes sizes)
{
    Register(name + "_Library", sizes, [](benchmark::State& state) {
        auto const& a = F::A(state);
        OrvMatrix const& b = F::B(state);
        LibraryOnInputs(state, [&a, &b](OrvMatrix& X) { return F::Library(a, b, X, 1); });
    });
    Register(name + "_DirectFresh", sizes, [](benchmark::State& state) {
        auto const& a = F::A(state);
        DirectOnFreshCopies(state, a, F::B(state), [&a] { return F::Direct(a); });
    });
    Register(name + "_DirectHeld", sizes, [](benchmark::State& state) {
        OnRestored(state, F::A(state), F::B(state), [routine = F::Direct(F::A(state))](auto& A, OrvMatrix& B) mutable {
            return routine(A.GetElements(), B.GetElements());
        });
    });
}

// `call(A, B)` in place: on B restored before every call, and on A restored
// too when the routine overwrites it (else on the problem's own A).
template <class F, class Call>
void InPlace(benchmark::State& state, Call call)
{
    if constexpr (F::kWritesA) {
        OnRestored(state, F::A(state), F::B(state), call);
    } else {
        auto const& a = F::A(state);
        OnRestored(state, F::B(state), [&a, &call](OrvMatrix& B) { return call(a, B); });
    }
}

// Both modes of a solver, and the restoring that working in place needs.
template <class F>
void RegisterBothModes(std::string const& name, Sizes sizes)
{
    RegisterOnCopies<F>(name + "_Copy", sizes);
    Register(name + "_InPlace_Library", sizes, [](benchmark::State& state) {
        OrvMatrix X;
        InPlace<F>(state, [&X](auto const& A, OrvMatrix& B) { return F::Library(A, B, X, 0); });
    });
    Register(name + "_InPlace_Direct", sizes, [](benchmark::State& state) {
        InPlace<F>(state, [routine = F::Direct(F::A(state))](auto const& A, OrvMatrix& B) mutable {
            return routine(A.GetElements(), B.GetElements());
        });
    });
    Register(name + "_InPlace_Restore", sizes, [](benchmark::State& state) {
        if constexpr (F::kWritesA) {
            RestoreOnly(state, F::A(state), F::B(state));
        } else {
            RestoreOnly(state, F::B(state));
        }
    });
}

// Both modes of a factorization, and the restoring alone.
template <class F>
void RegisterFactorization(std::string const& name, Sizes sizes)
{
    Register(name + "_Copy_Library", sizes, [](benchmark::State& state) {
        OnRestored(state, F::Source(state), [](auto& A) { return F::Library(A, 1); });
    });
    Register(name + "_Copy_DirectFresh", sizes, [](benchmark::State& state) {
        DirectFreshCopyOnRestored(state, F::Source(state), F::CopyDirect(F::Source(state)));
    });
    Register(name + "_Copy_DirectHeld", sizes, [](benchmark::State& state) {
        DirectHeldCopyOnRestored(state, F::Source(state), F::CopyDirect(F::Source(state)));
    });
    Register(name + "_InPlace_Library", sizes, [](benchmark::State& state) {
        OnRestored(state, F::Source(state), [](auto& A) { return F::Library(A, 0); });
    });
    Register(name + "_InPlace_Direct", sizes, [](benchmark::State& state) {
        DirectInPlace(state, F::Source(state), F::InPlaceDirect(F::Source(state)));
    });
    Register(name + "_Restore", sizes, [](benchmark::State& state) { RestoreOnly(state, F::Source(state)); });
}

bool RegisterAll()
{
    RegisterOnCopies<DenseLu>("BM_Solve_Dense", DenseSolverSizes);
    RegisterBothModes<DenseSpd>("BM_SolveSP", DenseSolverSizes);
    RegisterFactorization<Cholesky>("BM_Cholesky", DenseSizes);
    RegisterFactorization<Inverse>("BM_Inverse", DenseSizes);
    Register("BM_Inverse_InPlace_DirectMirrored", DenseSizes, [](benchmark::State& state) {
        DirectInPlace(state, Inverse::Source(state), DpotriMirrored(Inverse::Source(state)));
    });

    RegisterOnCopies<BandLu>("BM_Solve_Band", BandLuSizes);
    RegisterBothModes<BandSpd>("BM_SolveBSP", BandSizes);
    RegisterFactorization<BandCholesky>("BM_BandCholesky", BandSizes);
    RegisterBothModes<TriangularBand>("BM_TriangularBand", BandSizes);
    return true;
}

[[maybe_unused]] bool const registered = RegisterAll();

}  // namespace
