// The module entry routine.
//
// The library keeps the entry point that a Windows loader calls on process
// and thread attach and detach.  It does nothing and reports success; on
// other systems nobody calls it, but it is exported under its plain name so
// that a host that looks for it finds it.
#ifndef ORVMATRIX_MATRIX_MODULE_ENTRY_H
#define ORVMATRIX_MATRIX_MODULE_ENTRY_H

#include "orvmatrix_export.h"

extern "C" {

typedef void* OrvModuleHandle;   // the loader's instance handle
typedef unsigned int OrvEntryReason;  // a 32-bit code, one of those below
typedef int OrvEntryResult;      // non-zero is success

enum : OrvEntryReason {
    ORV_PROCESS_DETACH = 0,
    ORV_PROCESS_ATTACH = 1,
    ORV_THREAD_ATTACH = 2,
    ORV_THREAD_DETACH = 3
};

ORVMATRIX_API OrvEntryResult DllMain(OrvModuleHandle instance, OrvEntryReason reason, void* reserved);

}

#endif
