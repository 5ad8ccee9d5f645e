// What a fresh block costs to fill, by size, with and without huge-page
// advice: the measurement behind the size from which the library advises.
//
//   BM_FreshBlockFill_Plain/MiB:     new[] of that size, filled by memcpy, delete[]
//   BM_FreshBlockFill_Advised/MiB:   the same, with its whole huge pages advised
//                                    (whatever the size) before the fill
//   BM_HeldBlockFill/MiB:            memcpy into a block held across calls
//
// page_faults counts the minor page faults per fill.
//
// Below 32 MiB the heap recycles a released block for the next one of its
// size, so the fill costs what it costs in a held block and the advice gains
// nothing.  From 32 MiB on every block is mapped afresh and each 4 KiB page
// faults on first touch; the advice takes most of that away.  Times in
// microseconds.
#include "matrix/huge_page_advice.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

std::size_t BytesOf(benchmark::State const& state)
{
    return static_cast<std::size_t>(state.range(0)) << 20;
}

// Huge pages over the whole pages of [start, start + bytes), below the
// library's threshold too.
void AdviseWholeHugePages(void* start, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    orvmatrix::PageRange const interior = orvmatrix::huge_page_interior(start, bytes);
    if (interior.length != 0) {
        madvise(interior.start, interior.length, MADV_HUGEPAGE);
    }
#else
    (void)start;
    (void)bytes;
#endif
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The page_faults counter: minor faults per iteration since `before`.
void CountFaults(benchmark::State& state, long before)
{
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(MinorFaults() - before), benchmark::Counter::kAvgIterations);
}

template <bool kAdvise>
void FreshBlockFill(benchmark::State& state)
{
    std::size_t const bytes = BytesOf(state);
    std::vector<double> const source(bytes / sizeof(double), 1.0);
    long const faults = MinorFaults();
    for (auto _ : state) {
        auto* const block = new double[source.size()];
        if (kAdvise) {
            AdviseWholeHugePages(block, bytes);
        }
        std::memcpy(block, source.data(), bytes);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        delete[] block;
    }
    CountFaults(state, faults);
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(bytes));
}

void HeldBlockFill(benchmark::State& state)
{
    std::size_t const bytes = BytesOf(state);
    std::vector<double> const source(bytes / sizeof(double), 1.0);
    std::vector<double> block(source.size());
    long const faults = MinorFaults();
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), bytes);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    CountFaults(state, faults);
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(bytes));
}

void BlockSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"MiB"})->Unit(benchmark::kMicrosecond);
    for (int mib : {1, 4, 16, 31, 33, 72}) {
        b->Arg(mib);
    }
}

}  // namespace

BENCHMARK(FreshBlockFill<false>)->Name("BM_FreshBlockFill_Plain")->Apply(BlockSizes);
BENCHMARK(FreshBlockFill<true>)->Name("BM_FreshBlockFill_Advised")->Apply(BlockSizes);
BENCHMARK(HeldBlockFill)->Name("BM_HeldBlockFill")->Apply(BlockSizes);
