#include "demos.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// OpenBLAS starts a thread per core unless told otherwise; small problems
// like these run best on one.  A caller who set OPENBLAS_NUM_THREADS keeps
// that choice, and a BLAS without the call is left as it is.
void UseOneBlasThreadUnlessChosen()
{
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr) {
        return;
    }
    if (void* const set = dlsym(RTLD_DEFAULT, "openblas_set_num_threads")) {
        reinterpret_cast<void (*)(int)>(set)(1);
    }
}

// Which BLAS/LAPACK the process loaded, and with how many threads.
void PrintBackend()
{
    Dl_info info{};
    void* const dgesv = dlsym(RTLD_DEFAULT, "dgesv_");
    std::printf("LAPACK: %s\n", dgesv != nullptr && dladdr(dgesv, &info) != 0 ? info.dli_fname : "(not found)");
    void* const config = dlsym(RTLD_DEFAULT, "openblas_get_config");
    void* const threads = dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
    if (config != nullptr && threads != nullptr) {
        std::printf("BLAS: %s, %d thread(s)\n", reinterpret_cast<char const* (*)()>(config)(),
                    reinterpret_cast<int (*)()>(threads)());
    } else {
        std::puts("BLAS threads: not reported by this BLAS");
    }
}

}  // namespace

int main()
{
    UseOneBlasThreadUnlessChosen();
    PrintBackend();
    RunStorageDemo();
    RunStructuredDemo();
    RunFitDemo();
    std::puts("done");
    return 0;
}
