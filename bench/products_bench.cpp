// Products, symmetric eigenproblems and least squares through the library
// against the same routine called directly on the same data and backend.
//
// Each pair does the same preparation per iteration: where the routine
// overwrites its input, both the library call (copying or restoring) and the
// direct call (restoring) pay for a fresh input.  The ratio library / direct
// of a pair's times shows the library's own cost.
#include "operations/fortran_routines.h"
#include "operations/operations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<double> RandomValues(long long count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(count));
    for (double& x : v) {
        x = dist(gen);
    }
    return v;
}

void FillMatrix(OrvMatrix& m, int rows, int cols, std::vector<double> const& values)
{
    m.Dimension(rows, cols, -1, -1);
    std::memcpy(m.GetElements(), values.data(), values.size() * sizeof(double));
}

std::vector<double> RandomSymmetric(int n, unsigned seed)
{
    std::vector<double> a = RandomValues(static_cast<long long>(n) * n, seed);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            a[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * n] =
                a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n];
        }
    }
    return a;
}

// Storage for the direct calls, aligned as the library aligns its blocks so
// that both sides hand the routines equally aligned arrays.
class Aligned {
public:
    explicit Aligned(long long count) { block_.Dimension(static_cast<int>(count), 1, -1, -1); }
    explicit Aligned(std::vector<double> const& values) : Aligned(static_cast<long long>(values.size()))
    {
        Restore(values);
    }
    double* data() { return block_.GetElements(); }
    void Restore(std::vector<double> const& values)
    {
        std::memcpy(block_.GetElements(), values.data(), values.size() * sizeof(double));
    }

private:
    OrvMatrix block_;
};

// ---------------------------------------------------------------------------
// C := A B with a fresh C each call, against DGEMM into a C that exists.

void BM_Product_Library(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    OrvMatrix A, B, C;
    FillMatrix(A, n, n, RandomValues(static_cast<long long>(n) * n, 1));
    FillMatrix(B, n, n, RandomValues(static_cast<long long>(n) * n, 2));
    for (auto _ : state) {
        Product(A, B, false, true, C);
        benchmark::DoNotOptimize(C.GetElements());
        benchmark::ClobberMemory();
    }
}

void BM_Product_Direct(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Aligned a(RandomValues(static_cast<long long>(n) * n, 1));
    Aligned b(RandomValues(static_cast<long long>(n) * n, 2));
    Aligned c(static_cast<long long>(n) * n);
    double const one = 1.0, zero = 0.0;
    for (auto _ : state) {
        orvmatrix::fortran::dgemm("N", "T", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}

// C := A^T B + 0.5 C in C's own block.
void BM_ProductExAccumulate_Library(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    OrvMatrix A, B, C;
    FillMatrix(A, n, n, RandomValues(static_cast<long long>(n) * n, 3));
    FillMatrix(B, n, n, RandomValues(static_cast<long long>(n) * n, 4));
    FillMatrix(C, n, n, RandomValues(static_cast<long long>(n) * n, 5));
    for (auto _ : state) {
        ProductEx(1.0, A, B, true, false, 0.5, C);
        benchmark::DoNotOptimize(C.GetElements());
        benchmark::ClobberMemory();
    }
}

void BM_ProductExAccumulate_Direct(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Aligned a(RandomValues(static_cast<long long>(n) * n, 3));
    Aligned b(RandomValues(static_cast<long long>(n) * n, 4));
    Aligned c(RandomValues(static_cast<long long>(n) * n, 5));
    double const one = 1.0, half = 0.5;
    for (auto _ : state) {
        orvmatrix::fortran::dgemm("T", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &half, c.data(), &n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}

void BM_OrvDgemm_Library(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Aligned a(RandomValues(static_cast<long long>(n) * n, 6));
    Aligned b(RandomValues(static_cast<long long>(n) * n, 7));
    Aligned c(static_cast<long long>(n) * n);
    for (auto _ : state) {
        orv_dgemm("N", "N", n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}

void BM_OrvDgemm_Direct(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Aligned a(RandomValues(static_cast<long long>(n) * n, 6));
    Aligned b(RandomValues(static_cast<long long>(n) * n, 7));
    Aligned c(static_cast<long long>(n) * n);
    double const one = 1.0, zero = 0.0;
    for (auto _ : state) {
        orvmatrix::fortran::dgemm("N", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// DGELS on an m x n problem (m = 4n) through the pass-through and directly;
// A and B are restored before each call on both sides.

struct DgelsData {
    int m, n, nrhs, lwork;
    std::vector<double> a0, b0;
    Aligned a, b, work;

    explicit DgelsData(int cols)
        : m(4 * cols),
          n(cols),
          nrhs(1),
          lwork(QueryWork(m, n, nrhs)),
          a0(RandomValues(static_cast<long long>(m) * n, 8)),
          b0(RandomValues(m, 9)),
          a(a0),
          b(b0),
          work(lwork)
    {
    }

    static int QueryWork(int m, int n, int nrhs)
    {
        int const query = -1;
        double size = 0.0;
        int info = 0;
        std::vector<double> a(static_cast<std::size_t>(m) * n), b(static_cast<std::size_t>(m) * nrhs);
        orvmatrix::fortran::dgels("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, &size, &query, &info);
        return static_cast<int>(size);
    }

    void Restore()
    {
        a.Restore(a0);
        b.Restore(b0);
    }
};

void BM_OrvDgels_Library(benchmark::State& state)
{
    DgelsData d(static_cast<int>(state.range(0)));
    int info = 0;
    for (auto _ : state) {
        d.Restore();
        orv_dgels("N", d.m, d.n, d.nrhs, d.a.data(), d.m, d.b.data(), d.m, d.work.data(), d.lwork, info);
        benchmark::DoNotOptimize(d.b.data());
        benchmark::ClobberMemory();
    }
}

void BM_OrvDgels_Direct(benchmark::State& state)
{
    DgelsData d(static_cast<int>(state.range(0)));
    int info = 0;
    for (auto _ : state) {
        d.Restore();
        orvmatrix::fortran::dgels("N", &d.m, &d.n, &d.nrhs, d.a.data(), &d.m, d.b.data(), &d.m, d.work.data(),
                                  &d.lwork, &info);
        benchmark::DoNotOptimize(d.b.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Eigenvalues and eigenvectors.  The library works on a copy of A; the
// direct call packs or copies A into a buffer of its own each time.

void BM_EigenValuesS_Library(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    OrvMatrix A, Z;
    FillMatrix(A, n, n, RandomSymmetric(n, 10));
    std::vector<double> w(static_cast<std::size_t>(n));
    for (auto _ : state) {
        EigenValuesS(A, w.data(), Z, 1);
        benchmark::DoNotOptimize(Z.GetElements());
        benchmark::ClobberMemory();
    }
}

void BM_EigenValuesS_Direct(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    Aligned a(RandomSymmetric(n, 10));
    Aligned packed(static_cast<long long>(n) * (n + 1) / 2);
    std::vector<double> w(static_cast<std::size_t>(n));
    Aligned z(static_cast<long long>(n) * n);
    Aligned work(3LL * n);
    int info = 0;
    for (auto _ : state) {
        std::size_t k = 0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i <= j; ++i) {
                packed.data()[k++] = a.data()[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n];
            }
        }
        orvmatrix::fortran::dspev('V', 'U', &n, packed.data(), w.data(), z.data(), &n, work.data(), &info);
        benchmark::DoNotOptimize(z.data());
        benchmark::ClobberMemory();
    }
}

void BM_SpdmEigenproblem_Library(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    OrvMatrix A, W, V;
    FillMatrix(A, n, n, RandomSymmetric(n, 11));
    W.Dimension(n, 1, -1, -1);
    V.Dimension(n, n, -1, -1);
    for (auto _ : state) {
        spdmEigenproblem(A, W, V, 1);
        benchmark::DoNotOptimize(V.GetElements());
        benchmark::ClobberMemory();
    }
}

void BM_SpdmEigenproblem_Direct(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    std::vector<double> const a0 = RandomSymmetric(n, 11);
    Aligned a(a0);
    Aligned w(n);
    int const lwork = 3 * n - 1;
    Aligned work(lwork);
    int info = 0;
    for (auto _ : state) {
        a.Restore(a0);
        orvmatrix::fortran::dsyev('V', 'U', &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Least squares, m x n with n = range(0) and m = 4n.  A is factorized in
// place, so both sides restore it before each call; the direct call reuses
// a workspace sized once by a query.

constexpr int kRightHandSides = 4;

void BM_MinNormLeastSquares_Library(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    int const m = 4 * n;
    std::vector<double> const a0 = RandomValues(static_cast<long long>(m) * n, 12);
    OrvMatrix A, B, X;
    FillMatrix(A, m, n, a0);
    FillMatrix(B, m, kRightHandSides, RandomValues(static_cast<long long>(m) * kRightHandSides, 13));
    std::vector<int> jpvt(static_cast<std::size_t>(n));
    int rank = 0;
    for (auto _ : state) {
        std::memcpy(A.GetElements(), a0.data(), a0.size() * sizeof(double));
        std::fill(jpvt.begin(), jpvt.end(), 0);
        MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X);
        benchmark::DoNotOptimize(X.GetElements());
        benchmark::ClobberMemory();
    }
}

void BM_MinNormLeastSquares_Direct(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    int const m = 4 * n;
    int const nrhs = kRightHandSides;
    std::vector<double> const a0 = RandomValues(static_cast<long long>(m) * n, 12);
    std::vector<double> const b0 = RandomValues(static_cast<long long>(m) * nrhs, 13);
    Aligned a(a0), b(b0);
    std::vector<int> jpvt(static_cast<std::size_t>(n));
    double const rcond = 1e-10;
    int rank = 0, info = 0;
    double size = 0.0;
    int const query = -1;
    dgelsy_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, jpvt.data(), &rcond, &rank, &size, &query, &info);
    int const lwork = static_cast<int>(size);
    Aligned work(lwork);
    for (auto _ : state) {
        a.Restore(a0);
        b.Restore(b0);
        std::fill(jpvt.begin(), jpvt.end(), 0);
        dgelsy_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, jpvt.data(), &rcond, &rank, work.data(), &lwork,
                &info);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Product_Library)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Product_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductExAccumulate_Library)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductExAccumulate_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrvDgemm_Library)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrvDgemm_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrvDgels_Library)->Arg(125)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrvDgels_Direct)->Arg(125)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenValuesS_Library)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenValuesS_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpdmEigenproblem_Library)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpdmEigenproblem_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinNormLeastSquares_Library)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinNormLeastSquares_Direct)->Arg(125)->Arg(500)->Unit(benchmark::kMillisecond);
