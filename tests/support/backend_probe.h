// What the process really loaded as its BLAS and LAPACK, asked of the
// dynamic linker and of OpenBLAS itself.  Shared by the test binary's backend
// report and the benchmark program's context.
#ifndef ORVMATRIX_TESTS_SUPPORT_BACKEND_PROBE_H
#define ORVMATRIX_TESTS_SUPPORT_BACKEND_PROBE_H

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace backend_probe {

// The function `name` as the dynamic linker resolves it for the whole
// process (the global lookup order), or null where no loaded object defines
// it, as for OpenBLAS's own functions under reference BLAS.
template <class Function>
Function* OptionalSymbol(char const* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

// The shared object that defines `symbol` for this process.
inline std::string ObjectDefining(char const* symbol)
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

// openblas_get_parallel()'s answer in words.
inline char const* ParallelModelName(int model)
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

}  // namespace backend_probe

#endif
