#include "module_entry.h"

extern "C" OrvEntryResult DllMain(OrvModuleHandle /*instance*/, OrvEntryReason /*reason*/, void* /*reserved*/)
{
    // Nothing to set up or tear down: there are no global objects and the
    // alignment offset starts at 0 from load.
    return 1;
}
