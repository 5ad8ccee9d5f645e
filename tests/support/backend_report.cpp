// Names, at the start of every run of the test binary, the BLAS and LAPACK
// implementation the process really loaded, so that a log shows which one a
// run tested (Debian's alternatives can point the generic library names at
// any installed implementation).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The shared object that defines `symbol` for this process, as the dynamic
// linker resolves it for every library (the global lookup order).
std::string ObjectDefining(char const* symbol)
{
    void* const address = dlsym(RTLD_DEFAULT, symbol);
    if (address == nullptr) {
        return "(not found)";
    }
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "(unknown object)";
    }
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) != nullptr ? std::string(resolved) : std::string(info.dli_fname);
}

template <class Function>
Function* OptionalSymbol(char const* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

char const* ParallelModelName(int model)
{
    switch (model) {
    case 0:
        return "sequential";
    case 1:
        return "pthreads";
    case 2:
        return "OpenMP";
    default:
        return "unknown";
    }
}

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
