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

void FailUnlessRunFinished()
{
    if (runFinished || OnlyListingTests()) {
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
