// The LAPACK and BLAS error handler.
//
// Reference LAPACK's own XERBLA stops the program (with exit status 0).  The
// library's operations report an illegal argument as an ordinary failure, so
// this handler, which the library exports, takes its place: it reports the
// routine and the argument on standard error, as the routine libraries do,
// and returns, leaving the negative INFO with the caller.
#include "fortran_routines.h"

#include <cstdio>

#include "matrix/orvmatrix_export.h"

extern "C" ORVMATRIX_API void xerbla_(char const* srname, int const* info, fortran_charlen srname_len)
{
    // The routine name is a blank-padded Fortran string without terminator;
    // C callers (OpenBLAS's own interfaces) pass a terminated one and count
    // the terminator in the length.  Read no further than either allows.
    std::size_t length = 0;
    while (length < srname_len && srname[length] != '\0') {
        ++length;
    }
    while (length > 0 && srname[length - 1] == ' ') {
        --length;
    }
    std::fprintf(stderr, " ** On entry to %.*s parameter number %d had an illegal value\n",
                 static_cast<int>(length), srname, *info);
}
