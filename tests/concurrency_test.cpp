// Concurrent calls on distinct matrices are independent: every operation,
// run on several threads at once, gives bit for bit what it gives alone.
//
// Each thread runs the whole table of operation cases on inputs of its own
// seed, and every outcome is compared with the outcome for the same seed
// computed just before on one thread.  A BLAS built without locks around its
// shared work buffers mixes the calls' data up and still reports success, so
// only such a comparison sees it.
//
// ORVMATRIX_TEST_THREADS (default 8) sets the number of threads and
// ORVMATRIX_TEST_ROUNDS (default 1) the number of rounds, each with fresh
// seeds; slow runs (valgrind) set both small.
#include "support/operation_cases.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using operation_cases::AllCases;
using operation_cases::BitIdentical;
using operation_cases::Case;
using operation_cases::Outcome;

constexpr int kDefaultThreads = 8;
constexpr int kDefaultRounds = 1;

// A positive count from the environment, the fallback when unset; 0 for a
// value that is not a positive count, which the tests refuse.
int CountFromEnvironment(char const* name, int fallback)
{
    char const* const text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    long const value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value <= 4096 ? static_cast<int>(value) : 0;
}

// Holds every thread until all of them exist, so that their calls overlap
// from the first case on.
class StartGate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

struct Mismatch {
    std::size_t caseIndex;
    unsigned seed;
    std::string detail;
};

// Runs a case on a worker thread, where an exception must not escape: its
// message goes to `exception` instead.
Outcome RunCase(Case const& c, unsigned seed, std::string& exception)
{
    try {
        return c.run(seed);
    } catch (std::exception const& e) {
        exception = e.what();
    } catch (...) {
        exception = "an exception of unknown type";
    }
    return Outcome{};
}

// One thread's share of a round: every case on its own seed, starting at
// `firstCase` and wrapping around, each compared with the serial outcome.
void RunThread(std::vector<Outcome> const& expected, unsigned seed, std::size_t firstCase, StartGate& gate,
               std::vector<Mismatch>& mismatches)
{
    std::vector<Case> const& cases = AllCases();
    gate.Wait();
    for (std::size_t step = 0; step < cases.size(); ++step) {
        std::size_t const index = (firstCase + step) % cases.size();
        std::string exception;
        Outcome const outcome = RunCase(cases[index], seed, exception);
        if (!exception.empty()) {
            mismatches.push_back({index, seed, "threw " + exception});
            continue;
        }
        ::testing::AssertionResult const same = BitIdentical(expected[index], outcome);
        if (!same) {
            mismatches.push_back({index, seed, same.message()});
        }
    }
}

// Every round runs the threads twice over the same seeds: first with every
// thread on the first case, so the same routine runs on all of them at once,
// then with the threads spread over the table, so different routines meet.
constexpr int kPassesPerRound = 2;

std::size_t FirstCase(int pass, int thread, int threads, std::size_t caseCount)
{
    return pass == 0 ? 0 : static_cast<std::size_t>(thread) * caseCount / static_cast<std::size_t>(threads);
}

unsigned SeedOf(int round, int thread, int threads)
{
    return static_cast<unsigned>(1 + round * threads + thread);
}

// The outcomes of one round's seeds, computed one call at a time: a table
// for each thread.
std::vector<std::vector<Outcome>> SerialOutcomes(int round, int threads)
{
    std::vector<std::vector<Outcome>> expected(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        for (Case const& c : AllCases()) {
            expected[static_cast<std::size_t>(t)].push_back(c.run(SeedOf(round, t, threads)));
        }
    }
    return expected;
}

// Runs the threads of one pass at once; their mismatches are appended.
void ConcurrentPass(std::vector<std::vector<Outcome>> const& expected, int round, int pass,
                    std::vector<Mismatch>& mismatches)
{
    int const threads = static_cast<int>(expected.size());
    StartGate gate;
    std::vector<std::vector<Mismatch>> found(expected.size());
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        std::size_t const slot = static_cast<std::size_t>(t);
        workers.emplace_back(RunThread, std::cref(expected[slot]), SeedOf(round, t, threads),
                             FirstCase(pass, t, threads, AllCases().size()), std::ref(gate), std::ref(found[slot]));
    }
    gate.Open();
    for (std::thread& w : workers) {
        w.join();
    }
    for (std::vector<Mismatch> const& f : found) {
        mismatches.insert(mismatches.end(), f.begin(), f.end());
    }
}

// The mismatches counted by case, and the first few spelled out.
std::string Report(std::vector<Mismatch> const& mismatches)
{
    std::vector<Case> const& cases = AllCases();
    std::map<std::string, int> byCase;
    for (Mismatch const& m : mismatches) {
        ++byCase[cases[m.caseIndex].name];
    }
    std::ostringstream report;
    report << "differing outcomes by case:";
    for (auto const& entry : byCase) {
        report << "\n  " << entry.second << "  " << entry.first;
    }
    report << "\nthe first ones:";
    std::size_t const shown = mismatches.size() < 5 ? mismatches.size() : 5;
    for (std::size_t k = 0; k < shown; ++k) {
        report << "\n  " << cases[mismatches[k].caseIndex].name << ", seed " << mismatches[k].seed << ": "
               << mismatches[k].detail;
    }
    return report.str();
}

}  // namespace

// The control for the test below: on one thread a case repeats itself bit
// for bit, and its call succeeds (a failing call would compare nothing
// worth comparing).
TEST(Concurrency, EveryCaseSucceedsAndRepeatsAlone)
{
    for (Case const& c : AllCases()) {
        Outcome const first = c.run(7);
        Outcome const second = c.run(7);
        ASSERT_FALSE(first.values.empty()) << c.name;
        EXPECT_EQ(first.values[0], 0.0) << c.name << ": the call reported a failure";
        EXPECT_TRUE(BitIdentical(first, second)) << c.name;
    }
}

TEST(Concurrency, ThreadsGiveTheSerialResultsBitForBit)
{
    int const threads = CountFromEnvironment("ORVMATRIX_TEST_THREADS", kDefaultThreads);
    int const rounds = CountFromEnvironment("ORVMATRIX_TEST_ROUNDS", kDefaultRounds);
    ASSERT_GT(threads, 0) << "ORVMATRIX_TEST_THREADS is not a positive count";
    ASSERT_GT(rounds, 0) << "ORVMATRIX_TEST_ROUNDS is not a positive count";

    std::vector<Mismatch> mismatches;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<Outcome>> const expected = SerialOutcomes(round, threads);
        for (int pass = 0; pass < kPassesPerRound; ++pass) {
            ConcurrentPass(expected, round, pass, mismatches);
        }
    }

    std::size_t const cases = AllCases().size();
    std::size_t const calls = static_cast<std::size_t>(threads) * static_cast<std::size_t>(rounds) *
                              static_cast<std::size_t>(kPassesPerRound) * cases;
    std::printf("[ threads  ] %d threads x %d rounds x %d passes x %zu cases: %zu of %zu concurrent calls differ\n",
                threads, rounds, kPassesPerRound, cases, mismatches.size(), calls);
    std::fflush(stdout);
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << calls
                                    << " concurrent calls differ from the serial run of the same inputs\n"
                                    << Report(mismatches);
}
