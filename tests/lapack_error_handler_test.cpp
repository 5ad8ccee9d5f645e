// The library's LAPACK error handler is the one in force: an illegal argument
// comes back as a failure with the process going on, and the report is the
// library's one line on standard error.
#include "operations/operations.h"
#include "support/numeric.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

using namespace testing_support;

TEST(LapackErrorHandler, OrderZeroDenseSolveFailsAndTheProcessGoesOn)
{
    OrvMatrix A, B, X;
    A.Dimension(0, 0, -1, -1);
    B.Dimension(0, 1, -1, -1);
    Fill(X, RandomDense(2, 2, 1));
    RecordState const x0 = StateOf(X);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool const solved = Solve(A, B, X);
    std::string const err = ::testing::internal::GetCapturedStderr();
    std::string const out = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(solved);
    EXPECT_EQ(StateOf(X), x0);
    // DGESV rejects LDA = 0, its fourth argument.  The implementations' own
    // handlers either end the process (reference) or print to standard
    // output (OpenBLAS); neither happened.
    EXPECT_EQ(err, " ** On entry to DGESV parameter number 4 had an illegal value\n");
    EXPECT_EQ(out, "");
}

TEST(LapackErrorHandler, TheLibraryDefinesTheHandlerInForce)
{
    void* const handler = dlsym(RTLD_DEFAULT, "xerbla_");
    ASSERT_NE(handler, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(handler, &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    EXPECT_NE(std::string(info.dli_fname).find("liborvmatrix"), std::string::npos) << info.dli_fname;
}

}  // namespace
