// U X = B or U^T X = B for an upper triangular band U (DTBTRS).
//
// Only copyInputs == 1 works on copies of U and B; any other value lets the
// routine solve in B's own block (U's is only read either way).
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::RoutineArray;

int solveUpperTriangularBandSystem(OrvMatrixBanded const& U, bool transpose, OrvMatrix const& B, OrvMatrix& X,
                                   int copyInputs)
{
    bool const copy = copyInputs == 1;
    char const trans = transpose ? 'T' : 'N';
    int const n = U.GetRowDim();
    int const kd = U.GetUpperBandWidth();
    int const ldab = kd + 1;
    int const nrhs = B.GetColDim();
    int const ldb = n;

    RoutineArray ab(U, copy, static_cast<long long>(ldab) * n);
    RoutineArray b(B, copy, static_cast<long long>(n) * nrhs);

    int info = 0;
    orvmatrix::fortran::dtbtrs('U', trans, 'N', &n, &kd, &nrhs, ab.data(), &ldab, b.data(), &ldb, &info);
    if (info == 0) {
        // In place with X the same object as B the solution lies in the block
        // that X's Dimension releases; deliver_result saves it first.
        orvmatrix::deliver_result(X, n, nrhs, b.data());
    }
    return info;
}
