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

class BackendReport : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (char const* symbol : {"dgesv_", "dgemm_", "xerbla_"}) {
            std::printf("[ backend  ] %-8s from %s\n", symbol, ObjectDefining(symbol).c_str());
        }
        void* const config = dlsym(RTLD_DEFAULT, "openblas_get_config");
        if (config != nullptr) {
            auto const get_config = reinterpret_cast<char const* (*)()>(config);
            std::printf("[ backend  ] OpenBLAS %s\n", get_config());
        }
        std::fflush(stdout);
    }
};

::testing::Environment* const backendReport = ::testing::AddGlobalTestEnvironment(new BackendReport);

}  // namespace
