// What the benchmarks share: reproducible random data, matrices filled from
// it, and raw copies of element blocks.
#ifndef ORVMATRIX_BENCH_BENCH_SUPPORT_H
#define ORVMATRIX_BENCH_BENCH_SUPPORT_H

#include "matrix/matrix.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace bench_support {

// Uniform values in [-1, 1] from a fixed seed, so that every run times the
// same data.
class Uniform {
public:
    explicit Uniform(unsigned seed) : gen_(seed), dist_(-1.0, 1.0) {}
    double operator()() { return dist_(gen_); }

private:
    std::mt19937 gen_;
    std::uniform_real_distribution<double> dist_;
};

inline std::vector<double> RandomValues(long long count, unsigned seed)
{
    Uniform r(seed);
    std::vector<double> v(static_cast<std::size_t>(count));
    for (double& x : v) {
        x = r();
    }
    return v;
}

// m as a dense rows x cols matrix holding `values`, column by column.
inline void FillMatrix(OrvMatrix& m, int rows, int cols, std::vector<double> const& values)
{
    m.Dimension(rows, cols, -1, -1);
    std::memcpy(m.GetElements(), values.data(), values.size() * sizeof(double));
}

inline void FillRandom(OrvMatrix& m, int rows, int cols, unsigned seed)
{
    FillMatrix(m, rows, cols, RandomValues(static_cast<long long>(rows) * cols, seed));
}

// The element block of `from` into that of `to`, which has the same size.
inline void CopyBlock(OrvGenericMatrix const& from, OrvGenericMatrix& to)
{
    std::memcpy(to.GetElements(), from.GetElements(), static_cast<std::size_t>(from.GetStorageSize()) * sizeof(double));
}

// A private copy of the element block, as a caller without the library
// would make it.
inline std::vector<double> Copy(OrvGenericMatrix const& m)
{
    return std::vector<double>(m.GetElements(), m.GetElements() + m.GetStorageSize());
}

// The benchmark's k-th argument.
inline int Arg(benchmark::State const& state, int k)
{
    return static_cast<int>(state.range(k));
}

// The madd/s counter: `madds` multiply-adds in every iteration.
inline void CountMadds(benchmark::State& state, double madds)
{
    state.counters["madd/s"] = benchmark::Counter(madds, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace bench_support

#endif
