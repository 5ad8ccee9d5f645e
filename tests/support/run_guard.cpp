// Makes the test binary's exit status trustworthy: a process that ends before
// GoogleTest finished its run fails, whatever status it ends with.  A LAPACK
// error handler (Fortran STOP, or a plain exit(0)) or a stray exit() in a test
// would otherwise end a half-done run with status 0.
//
// The check runs from an atexit handler registered during static
// initialisation, so it runs after main() has returned or exit() was called,
// and before the handlers that the runtime registered earlier (LeakSanitizer's
// leak check among them), which can still turn a finished run into a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> runFinished{false};

class RunEndMarker : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(::testing::UnitTest const&) override { runFinished = true; }
};

// Listing the tests (test discovery) is a complete run without any test
// program events.
bool OnlyListingTests()
{
    return GTEST_FLAG_GET(list_tests);
}

pid_t const guardedProcess = getpid();

// A death test's child process is meant to end inside its test, with the
// status the test expects.  The "fast" style forks the child (another process
// id), the "threadsafe" style starts the binary again with a flag naming the
// test.
bool InDeathTestChild()
{
    if (getpid() != guardedProcess) {
        return true;
    }
#if GTEST_HAS_DEATH_TEST
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
#else
    return false;
#endif
}

void FailUnlessRunFinished()
{
    if (runFinished || OnlyListingTests() || InDeathTestChild()) {
        return;
    }
    std::fflush(stdout);
    std::fputs("[ guard    ] the process is exiting before the test run finished: failing it\n", stderr);
    _exit(1);
}

bool InstallRunGuard()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunEndMarker);
    return std::atexit(FailUnlessRunFinished) == 0;
}

bool const runGuardInstalled = InstallRunGuard();

}  // namespace
