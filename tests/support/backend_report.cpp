// Names, at the start of every run of the test binary, the BLAS and LAPACK
// implementation the process really loaded, so that a log shows which one a
// run tested (Debian's alternatives can point the generic library names at
// any installed implementation).
#include "support/backend_probe.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using backend_probe::ObjectDefining;
using backend_probe::OptionalSymbol;
using backend_probe::ParallelModelName;

// OpenBLAS's build configuration, its threading model and the number of
// threads it will use, as the loaded library itself reports them.
void ReportOpenBlas()
{
    auto* const getConfig = OptionalSymbol<char const*()>("openblas_get_config");
    if (getConfig == nullptr) {
        return;
    }
    std::printf("[ backend  ] OpenBLAS %s\n", getConfig());
    auto* const getParallel = OptionalSymbol<int()>("openblas_get_parallel");
    auto* const getNumThreads = OptionalSymbol<int()>("openblas_get_num_threads");
    if (getParallel != nullptr && getNumThreads != nullptr) {
        int const model = getParallel();
        std::printf("[ backend  ] OpenBLAS parallel %d (%s), threads %d\n", model, ParallelModelName(model),
                    getNumThreads());
    }
}

class BackendReport : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (char const* symbol : {"dgesv_", "dgemm_", "xerbla_"}) {
            std::printf("[ backend  ] %-8s from %s\n", symbol, ObjectDefining(symbol).c_str());
        }
        ReportOpenBlas();
        std::fflush(stdout);
    }
};

::testing::Environment* const backendReport = ::testing::AddGlobalTestEnvironment(new BackendReport);

}  // namespace
