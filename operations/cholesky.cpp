// Cholesky factorizations A = U^T U (DPBTRF, DPOTRF) and the inverse from the
// factor (DPOTRI), all in A itself.
//
// Only copyInputs == 1 works on a private copy, which goes back into A when
// the routine succeeds, so a failure leaves A as it was.  Any other value, 2
// and -1 included, lets the routine work in A's own block.
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::RoutineArray;

namespace {

bool copies(int copyInputs)
{
    return copyInputs == 1;
}

// DPOTRI leaves the inverse in the upper triangle only.  The lower one is
// written through A's own element access, so a matrix flagged symmetric maps
// both references onto one stored element and keeps its raw other triangle.
void mirror_upper_into_lower(OrvMatrix& A, int n)
{
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            double const& upper = A(j, i);
            double& lower = A(i, j);
            lower = upper;
        }
    }
}

}  // namespace

bool spdBandMatrixCholeskyFactorization(OrvMatrixBanded& A, int copyInputs)
{
    int const n = A.GetColDim();
    int const kd = A.GetUpperBandWidth();
    int const ldab = kd + 1;

    RoutineArray ab(A, copies(copyInputs), static_cast<long long>(ldab) * n);
    int info = 0;
    orvmatrix::fortran::dpbtrf('U', &n, &kd, ab.data(), &ldab, &info);
    if (info == 0) {
        ab.write_back(A);
    }
    return info == 0;
}

int spdMatrixCholeskyFactorization(OrvMatrix& A, int copyInputs)
{
    int const n = A.GetColDim();
    int const lda = n;

    RoutineArray a(A, copies(copyInputs), static_cast<long long>(n) * n);
    int info = 0;
    orvmatrix::fortran::dpotrf('U', &n, a.data(), &lda, &info);
    if (info == 0) {
        a.write_back(A);
    }
    return info;
}

int symmPositiveDefiniteInverse(OrvMatrix& A, int copyInputs)
{
    int const n = A.GetColDim();
    int const lda = n;

    RoutineArray a(A, copies(copyInputs), static_cast<long long>(n) * n);
    int info = 0;
    orvmatrix::fortran::dpotri('U', &n, a.data(), &lda, &info);
    if (info == 0) {
        a.write_back(A);
        mirror_upper_into_lower(A, n);
    }
    return info;
}
