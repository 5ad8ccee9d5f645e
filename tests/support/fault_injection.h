// Fault injection for allocation failures.
//
// The test binary replaces the global array operator new[] / delete[], which
// the library uses for every element block, work block and pivot array.  A
// test can count the arrays alive and make the n-th array allocation from now
// on throw std::bad_alloc.  Requests above 1 GiB always throw.
#ifndef ORVMATRIX_TESTS_SUPPORT_FAULT_INJECTION_H
#define ORVMATRIX_TESTS_SUPPORT_FAULT_INJECTION_H

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace fault {

// Arrays allocated with new[] and not yet released.
long long LiveArrays();

// Array allocations made since the program started.
long long ArrayAllocations();

// Array requests above 1 GiB refused since the program started.  No test
// needs one: each is a size guard that let an absurd size through, refused
// with std::bad_alloc so that the test fails cleanly instead of taking the
// machine's memory.
long long OversizedRequests();

// The byte count asked for by the latest array allocation, and the start of
// the latest array released with delete[].
std::size_t LastArraySize();
void const* LastReleasedArray();

// Whether the replacement sees the library's array allocations.  Under
// valgrind it does not: valgrind takes over the operator new[] that the
// library calls, so nothing is counted and no failure can be injected.
// Tests that rely on either start with FAULT_REQUIRE_COUNTING() or check the
// counts with the two macros below.
bool Counting();

#define FAULT_REQUIRE_COUNTING()                                                            \
    do {                                                                                    \
        if (!::fault::Counting()) {                                                         \
            GTEST_SKIP() << "array allocations are not seen here (running under valgrind?)"; \
        }                                                                                   \
    } while (false)

// While alive, the n-th array allocation (counting from 1) throws.
class FailNthAllocation {
public:
    explicit FailNthAllocation(long long n);
    ~FailNthAllocation();
    FailNthAllocation(FailNthAllocation const&) = delete;
    FailNthAllocation& operator=(FailNthAllocation const&) = delete;

    bool Fired() const;
};

// Checks of the counts, made only where they are kept.
#define EXPECT_LIVE_ARRAYS(expected)                                 \
    do {                                                             \
        if (::fault::Counting()) {                                   \
            EXPECT_EQ(::fault::LiveArrays(), (expected));            \
        }                                                            \
    } while (false)
#define EXPECT_ARRAY_ALLOCATIONS(expected)                           \
    do {                                                             \
        if (::fault::Counting()) {                                   \
            EXPECT_EQ(::fault::ArrayAllocations(), (expected));      \
        }                                                            \
    } while (false)

// Runs `op(fixture)` on a fresh Fixture with the 1st, 2nd, ... array
// allocation failing, until a run completes without failure.  After each run
// `check(fixture, threw)` sees the state, and every array taken by the run is
// expected back once the fixture is gone.  Returns the number of allocations
// the successful run made.
template <class Fixture, class Op, class Check>
long long ForEachAllocationFailure(Op op, Check check)
{
    for (long long n = 1;; ++n) {
        long long const liveBefore = LiveArrays();
        bool threw = false;
        {
            Fixture fixture;
            {
                FailNthAllocation failure(n);
                try {
                    op(fixture);
                } catch (std::bad_alloc const&) {
                    threw = true;
                }
                EXPECT_EQ(threw, failure.Fired()) << "allocation " << n;
            }
            check(fixture, threw);
        }
        EXPECT_EQ(LiveArrays(), liveBefore) << "arrays leaked with allocation " << n << " failing";
        if (!threw) {
            return n - 1;
        }
        if (n > 1000 || ::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "no run completed";
            return -1;
        }
    }
}

}  // namespace fault

#endif
