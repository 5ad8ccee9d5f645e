// Symmetric positive definite solves from the upper triangle (DPOSV) or the
// upper band storage (DPBSV).  Any non-zero copyInputs works on copies.
//
// Working in place with X the same object as B, the solution lies in the
// block that X's Dimension releases; deliver_result saves it first, so X
// (that is B) still receives it.
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::RoutineArray;

bool SolveSP(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
{
    bool const copy = copyInputs != 0;
    int const n = A.GetColDim();
    int const nrhs = B.GetColDim();
    int const lda = n;
    int const ldb = B.GetRowDim();

    RoutineArray a(A, copy, orvmatrix::larger_count(static_cast<long long>(n) * n, A.GetStorageSize()));
    RoutineArray b(B, copy, static_cast<long long>(B.GetRowDim()) * B.GetColDim());

    int info = 0;
    orvmatrix::fortran::dposv('U', &n, &nrhs, a.data(), &lda, b.data(), &ldb, &info);
    if (info != 0) {
        return false;
    }
    orvmatrix::deliver_result(X, B.GetRowDim(), B.GetColDim(), b.data());
    return true;
}

bool SolveBSP(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs)
{
    bool const copy = copyInputs != 0;
    int const n = A.GetColDim();
    int const kd = A.GetUpperBandWidth();
    int const nrhs = B.GetColDim();
    int const ldab = orvmatrix::band_leading_dimension(0, kd);
    int const ldb = B.GetRowDim();

    RoutineArray ab(A, copy, orvmatrix::larger_count(static_cast<long long>(ldab) * n, A.GetStorageSize()));
    RoutineArray b(B, copy, static_cast<long long>(B.GetRowDim()) * B.GetColDim());

    int info = 0;
    orvmatrix::fortran::dpbsv('U', &n, &kd, &nrhs, ab.data(), &ldab, b.data(), &ldb, &info);
    if (info != 0) {
        return false;
    }
    orvmatrix::deliver_result(X, B.GetRowDim(), B.GetColDim(), b.data());
    return true;
}
