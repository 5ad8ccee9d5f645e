// Products, symmetric eigenproblems and least squares through the library
// against the same routine called directly on the same data and backend.
//
// Each pair does the same preparation per iteration: where the routine
// overwrites its input, both the library call (copying or restoring) and the
// direct call (restoring) pay for a fresh input.  The ratio library / direct
// of a pair's times shows the library's own cost.
#include "bench/bench_support.h"
#include "operations/fortran_routines.h"
#include "operations/operations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace bench_support;

std::vector<double> Square(int n, unsigned seed)
{
    return RandomValues(static_cast<long long>(n) * n, seed);
}

std::vector<double> RandomSymmetric(int n, unsigned seed)
{
    std::vector<double> a = Square(n, seed);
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

// Times `call`, which returns the block it wrote: that block is kept, and
// memory counts as read after every call.
template <class Call>
void TimeCalls(benchmark::State& state, Call call)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// C := A B with a fresh C each call, against DGEMM into a C that exists.

void BM_Product_Library(benchmark::State& state)
{
    int const n = Arg(state, 0);
    OrvMatrix A, B, C;
    FillRandom(A, n, n, 1);
    FillRandom(B, n, n, 2);
    TimeCalls(state, [&] {
        Product(A, B, false, true, C);
        return C.GetElements();
    });
}

void BM_Product_Direct(benchmark::State& state)
{
    int const n = Arg(state, 0);
    Aligned a(Square(n, 1)), b(Square(n, 2)), c(static_cast<long long>(n) * n);
    double const one = 1.0, zero = 0.0;
    TimeCalls(state, [&] {
        orvmatrix::fortran::dgemm("N", "T", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n);
        return c.data();
    });
}

// C := A^T B + 0.5 C in C's own block.
void BM_ProductExAccumulate_Library(benchmark::State& state)
{
    int const n = Arg(state, 0);
    OrvMatrix A, B, C;
    FillRandom(A, n, n, 3);
    FillRandom(B, n, n, 4);
    FillRandom(C, n, n, 5);
    TimeCalls(state, [&] {
        ProductEx(1.0, A, B, true, false, 0.5, C);
        return C.GetElements();
    });
}

void BM_ProductExAccumulate_Direct(benchmark::State& state)
{
    int const n = Arg(state, 0);
    Aligned a(Square(n, 3)), b(Square(n, 4)), c(Square(n, 5));
    double const one = 1.0, half = 0.5;
    TimeCalls(state, [&] {
        orvmatrix::fortran::dgemm("T", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &half, c.data(), &n);
        return c.data();
    });
}

void BM_OrvDgemm_Library(benchmark::State& state)
{
    int const n = Arg(state, 0);
    Aligned a(Square(n, 6)), b(Square(n, 7)), c(static_cast<long long>(n) * n);
    TimeCalls(state, [&] {
        orv_dgemm("N", "N", n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n);
        return c.data();
    });
}

void BM_OrvDgemm_Direct(benchmark::State& state)
{
    int const n = Arg(state, 0);
    Aligned a(Square(n, 6)), b(Square(n, 7)), c(static_cast<long long>(n) * n);
    double const one = 1.0, zero = 0.0;
    TimeCalls(state, [&] {
        orvmatrix::fortran::dgemm("N", "N", &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n);
        return c.data();
    });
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
    DgelsData d(Arg(state, 0));
    int info = 0;
    TimeCalls(state, [&] {
        d.Restore();
        orv_dgels("N", d.m, d.n, d.nrhs, d.a.data(), d.m, d.b.data(), d.m, d.work.data(), d.lwork, info);
        return d.b.data();
    });
}

void BM_OrvDgels_Direct(benchmark::State& state)
{
    DgelsData d(Arg(state, 0));
    int info = 0;
    TimeCalls(state, [&] {
        d.Restore();
        orvmatrix::fortran::dgels("N", &d.m, &d.n, &d.nrhs, d.a.data(), &d.m, d.b.data(), &d.m, d.work.data(),
                                  &d.lwork, &info);
        return d.b.data();
    });
}

// ---------------------------------------------------------------------------
// Eigenvalues and eigenvectors.  The library works on a copy of A; the
// direct call packs or copies A into a buffer of its own each time.

void BM_EigenValuesS_Library(benchmark::State& state)
{
    int const n = Arg(state, 0);
    OrvMatrix A, Z;
    FillMatrix(A, n, n, RandomSymmetric(n, 10));
    std::vector<double> w(static_cast<std::size_t>(n));
    TimeCalls(state, [&] {
        EigenValuesS(A, w.data(), Z, 1);
        return Z.GetElements();
    });
}

void BM_EigenValuesS_Direct(benchmark::State& state)
{
    int const n = Arg(state, 0);
    Aligned a(RandomSymmetric(n, 10));
    Aligned packed(static_cast<long long>(n) * (n + 1) / 2);
    std::vector<double> w(static_cast<std::size_t>(n));
    Aligned z(static_cast<long long>(n) * n);
    Aligned work(3LL * n);
    int info = 0;
    TimeCalls(state, [&] {
        std::size_t k = 0;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i <= j; ++i) {
                packed.data()[k++] = a.data()[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n];
            }
        }
        orvmatrix::fortran::dspev('V', 'U', &n, packed.data(), w.data(), z.data(), &n, work.data(), &info);
        return z.data();
    });
}

void BM_SpdmEigenproblem_Library(benchmark::State& state)
{
    int const n = Arg(state, 0);
    OrvMatrix A, W, V;
    FillMatrix(A, n, n, RandomSymmetric(n, 11));
    W.Dimension(n, 1, -1, -1);
    V.Dimension(n, n, -1, -1);
    TimeCalls(state, [&] {
        spdmEigenproblem(A, W, V, 1);
        return V.GetElements();
    });
}

void BM_SpdmEigenproblem_Direct(benchmark::State& state)
{
    int const n = Arg(state, 0);
    std::vector<double> const a0 = RandomSymmetric(n, 11);
    Aligned a(a0);
    Aligned w(n);
    int const lwork = 3 * n - 1;
    Aligned work(lwork);
    int info = 0;
    TimeCalls(state, [&] {
        a.Restore(a0);
        orvmatrix::fortran::dsyev('V', 'U', &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
        return a.data();
    });
}

// ---------------------------------------------------------------------------
// Least squares, m x n with n = range(0) and m = 4n.  A is factorized in
// place, so both sides restore it before each call; the direct call reuses
// a workspace sized once by a query.

constexpr int kRightHandSides = 4;

void BM_MinNormLeastSquares_Library(benchmark::State& state)
{
    int const n = Arg(state, 0);
    int const m = 4 * n;
    std::vector<double> const a0 = RandomValues(static_cast<long long>(m) * n, 12);
    OrvMatrix A, B, X;
    FillMatrix(A, m, n, a0);
    FillRandom(B, m, kRightHandSides, 13);
    std::vector<int> jpvt(static_cast<std::size_t>(n));
    int rank = 0;
    TimeCalls(state, [&] {
        std::memcpy(A.GetElements(), a0.data(), a0.size() * sizeof(double));
        std::fill(jpvt.begin(), jpvt.end(), 0);
        MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, X);
        return X.GetElements();
    });
}

void BM_MinNormLeastSquares_Direct(benchmark::State& state)
{
    int const n = Arg(state, 0);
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
    TimeCalls(state, [&] {
        a.Restore(a0);
        b.Restore(b0);
        std::fill(jpvt.begin(), jpvt.end(), 0);
        dgelsy_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, jpvt.data(), &rcond, &rank, work.data(), &lwork,
                &info);
        return b.data();
    });
}

void ProductSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n"})->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
}

void EigenSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n"})->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}

// n for the 4n x n problems.
void LeastSquaresSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n"})->Arg(125)->Arg(500);
}

}  // namespace

BENCHMARK(BM_Product_Library)->Apply(ProductSizes);
BENCHMARK(BM_Product_Direct)->Apply(ProductSizes);
BENCHMARK(BM_ProductExAccumulate_Library)->Apply(ProductSizes);
BENCHMARK(BM_ProductExAccumulate_Direct)->Apply(ProductSizes);
BENCHMARK(BM_OrvDgemm_Library)->Apply(ProductSizes);
BENCHMARK(BM_OrvDgemm_Direct)->Apply(ProductSizes);
BENCHMARK(BM_OrvDgels_Library)->Apply(LeastSquaresSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrvDgels_Direct)->Apply(LeastSquaresSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenValuesS_Library)->Apply(EigenSizes);
BENCHMARK(BM_EigenValuesS_Direct)->Apply(EigenSizes);
BENCHMARK(BM_SpdmEigenproblem_Library)->Apply(EigenSizes);
BENCHMARK(BM_SpdmEigenproblem_Direct)->Apply(EigenSizes);
BENCHMARK(BM_MinNormLeastSquares_Library)->Apply(LeastSquaresSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinNormLeastSquares_Direct)->Apply(LeastSquaresSizes)->Unit(benchmark::kMillisecond);
