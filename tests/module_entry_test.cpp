// The module entry routine: exported with C linkage, succeeds for every
// reason the loader passes.
#include "matrix/matrix.h"
#include "matrix/module_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleEntry, ReturnsTrueForEveryReason)
{
    OrvEntryReason const reasons[] = {ORV_PROCESS_ATTACH, ORV_THREAD_ATTACH, ORV_THREAD_DETACH, ORV_PROCESS_DETACH};
    int handle = 0;
    for (OrvEntryReason reason : reasons) {
        EXPECT_NE(DllMain(&handle, reason, nullptr), 0) << "reason " << reason;
    }
    // Nothing was set up or torn down: the alignment offset keeps its value.
    EXPECT_EQ(orvmatrix_get_mkl_misalignment(), 0);
}

}  // namespace
