// General LU solves, dense (DGESV) and band (DGBSV), on private copies.
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::PivotArray;
using orvmatrix::RoutineArray;

bool Solve(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X)
{
    int const n = A.GetRowDim();
    int const nrhs = B.GetColDim();
    int const lda = n;
    int const ldb = B.GetRowDim();

    RoutineArray a(A, true);
    PivotArray pivots(n);
    RoutineArray b(B, true);

    int info = 0;
    dgesv_(&n, &nrhs, a.data(), &lda, pivots.data(), b.data(), &ldb, &info);
    if (info != 0) {
        return false;
    }
    // Rows of B beyond N pass through the routine unchanged and reach X so.
    orvmatrix::deliver_result(X, B.GetRowDim(), B.GetColDim(), b.data());
    return true;
}

bool Solve(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X)
{
    int const n = A.GetRowDim();
    int const kl = A.GetLowerBandWidth();
    int const ku = A.GetUpperBandWidth();
    int const nrhs = B.GetColDim();
    int const ldab = orvmatrix::band_leading_dimension(kl, ku);
    int const ldb = B.GetRowDim();

    // The band layout is DGBSV's own, fill-in rows included; the block is at
    // least N columns of LDAB even when A's storage is smaller.
    RoutineArray ab(A, true, orvmatrix::larger_count(static_cast<long long>(n) * ldab, A.GetStorageSize()));
    PivotArray pivots(n);
    RoutineArray b(B, true);

    int info = 0;
    dgbsv_(&n, &kl, &ku, &nrhs, ab.data(), &ldab, pivots.data(), b.data(), &ldb, &info);
    if (info != 0) {
        return false;
    }
    orvmatrix::deliver_result(X, B.GetRowDim(), B.GetColDim(), b.data());
    return true;
}
