// U X = B or U^T X = B for an upper triangular band U (DTBTRS).
//
// Only copyInputs == 1 works on copies of U and B; any other value lets the
// routine solve in B's own block (U's is only read either way).
//
// B goes to the routine with its own row count as leading dimension, as in
// the other solves.  For a B of exactly N rows that is N; a B with more rows
// keeps its rows beyond N untouched by the routine, and they reach X so,
// while one with fewer rows is refused through INFO instead of being read
// past its block.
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
    int const ldab = orvmatrix::band_leading_dimension(0, kd);
    int const nrhs = B.GetColDim();
    int const ldb = B.GetRowDim();

    RoutineArray ab(U, copy, static_cast<long long>(ldab) * n);
    RoutineArray b(B, copy);

    int info = 0;
    orvmatrix::fortran::dtbtrs('U', trans, 'N', &n, &kd, &nrhs, ab.data(), &ldab, b.data(), &ldb, &info);
    if (info == 0) {
        // In place with X the same object as B the solution lies in the block
        // that X's Dimension releases; deliver_result saves it first.
        orvmatrix::deliver_result(X, ldb, nrhs, b.data());
    }
    return info;
}
