// Cholesky factorizations A = U^T U (DPBTRF, DPOTRF) and the inverse from the
// factor (DPOTRI), all in A itself.
//
// Only copyInputs == 1 works on a private copy, which goes back into A when
// the routine succeeds, so a failure leaves A as it was.  Any other value, 2
// and -1 included, lets the routine work in A's own block.
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

#include <typeinfo>

using orvmatrix::RoutineArray;

namespace {

// The mirroring step for a matrix known to be exactly an OrvMatrix, with the
// dense access rule spelled out instead of a virtual call per element.  The
// result is the same element for element: flagged symmetric, both
// references name the one stored element and nothing moves; otherwise every
// strict lower element takes its upper mirror.  Reads (upper) and writes
// (lower) never overlap, so the order of the moves does not matter.
void mirror_dense(OrvMatrix& A, int n)
{
    if (A.SymmetricQ()) {
        return;
    }
    double* const e = A.GetElements();
    long long const ld = A.GetRowDim();
    for (int j = 0; j < n; ++j) {
        for (int i = j + 1; i < n; ++i) {
            e[i + j * ld] = e[j + i * ld];
        }
    }
}

// DPOTRI leaves the inverse in the upper triangle only.  The lower one is
// written through A's own element access, so a matrix flagged symmetric maps
// both references onto one stored element and keeps its raw other triangle.
void mirror_upper_into_lower(OrvMatrix& A, int n)
{
    if (typeid(A) == typeid(OrvMatrix)) {
        mirror_dense(A, n);
        return;
    }
    // A class of the caller's own: its access rule decides where each
    // element lives.
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            double const& upper = A(j, i);
            double& lower = A(i, j);
            lower = upper;
        }
    }
}

// The shared shape of the family: the routine works on a private copy of A
// (copyInputs exactly 1) or in A's own block, and a copy goes back into A
// only when the routine reports success.  Returns INFO.
template <class Routine>
int RunInA(OrvGenericMatrix& A, int copyInputs, long long count, Routine routine)
{
    RoutineArray block(A, copyInputs == 1, count);
    int info = 0;
    routine(block.data(), &info);
    if (info == 0) {
        block.write_back(A);
    }
    return info;
}

}  // namespace

bool spdBandMatrixCholeskyFactorization(OrvMatrixBanded& A, int copyInputs)
{
    int const n = A.GetColDim();
    int const kd = A.GetUpperBandWidth();
    int const ldab = orvmatrix::band_leading_dimension(0, kd);
    return RunInA(A, copyInputs, static_cast<long long>(ldab) * n, [&](double* ab, int* info) {
               orvmatrix::fortran::dpbtrf('U', &n, &kd, ab, &ldab, info);
           }) == 0;
}

int spdMatrixCholeskyFactorization(OrvMatrix& A, int copyInputs)
{
    int const n = A.GetColDim();
    int const lda = n;
    return RunInA(A, copyInputs, static_cast<long long>(n) * n,
                  [&](double* a, int* info) { orvmatrix::fortran::dpotrf('U', &n, a, &lda, info); });
}

int symmPositiveDefiniteInverse(OrvMatrix& A, int copyInputs)
{
    int const n = A.GetColDim();
    int const lda = n;
    int const info = RunInA(A, copyInputs, static_cast<long long>(n) * n,
                            [&](double* a, int* info) { orvmatrix::fortran::dpotri('U', &n, a, &lda, info); });
    if (info == 0) {
        mirror_upper_into_lower(A, n);
    }
    return info;
}
