// The BLAS and LAPACK routines the library calls, by their Fortran names.
//
// Internal header; not installed.  This is the only place that spells a
// Fortran prototype.
//
// Fortran passes every argument by address.  For each CHARACTER argument a
// gfortran-built library also takes a hidden length, passed by value after the
// last ordinary argument, in the order of the character arguments.  Its type
// is size_t (gfortran 8 and later).  Leaving a length out lets the routine
// read garbage from the stack, so the prototypes spell them and the inline
// wrappers below are the only callers: they append a length of 1 for every
// one-letter argument.
#ifndef ORVMATRIX_OPERATIONS_FORTRAN_ROUTINES_H
#define ORVMATRIX_OPERATIONS_FORTRAN_ROUTINES_H

#include <cstddef>

using fortran_charlen = std::size_t;

extern "C" {

void dgemm_(char const* transa, char const* transb, int const* m, int const* n, int const* k,
            double const* alpha, double const* a, int const* lda, double const* b, int const* ldb,
            double const* beta, double* c, int const* ldc, fortran_charlen transa_len,
            fortran_charlen transb_len);

void dgesv_(int const* n, int const* nrhs, double* a, int const* lda, int* ipiv, double* b,
            int const* ldb, int* info);

void dgbsv_(int const* n, int const* kl, int const* ku, int const* nrhs, double* ab,
            int const* ldab, int* ipiv, double* b, int const* ldb, int* info);

void dposv_(char const* uplo, int const* n, int const* nrhs, double* a, int const* lda, double* b,
            int const* ldb, int* info, fortran_charlen uplo_len);

void dpbsv_(char const* uplo, int const* n, int const* kd, int const* nrhs, double* ab,
            int const* ldab, double* b, int const* ldb, int* info, fortran_charlen uplo_len);

void dpbtrf_(char const* uplo, int const* n, int const* kd, double* ab, int const* ldab, int* info,
             fortran_charlen uplo_len);

void dpbtrs_(char const* uplo, int const* n, int const* kd, int const* nrhs, double const* ab,
             int const* ldab, double* b, int const* ldb, int* info, fortran_charlen uplo_len);

void dpotrf_(char const* uplo, int const* n, double* a, int const* lda, int* info,
             fortran_charlen uplo_len);

void dpotri_(char const* uplo, int const* n, double* a, int const* lda, int* info,
             fortran_charlen uplo_len);

void dtbtrs_(char const* uplo, char const* trans, char const* diag, int const* n, int const* kd,
             int const* nrhs, double const* ab, int const* ldab, double* b, int const* ldb,
             int* info, fortran_charlen uplo_len, fortran_charlen trans_len,
             fortran_charlen diag_len);

void dspev_(char const* jobz, char const* uplo, int const* n, double* ap, double* w, double* z,
            int const* ldz, double* work, int* info, fortran_charlen jobz_len,
            fortran_charlen uplo_len);

void dsyev_(char const* jobz, char const* uplo, int const* n, double* a, int const* lda, double* w,
            double* work, int const* lwork, int* info, fortran_charlen jobz_len,
            fortran_charlen uplo_len);

void dgelsy_(int const* m, int const* n, int const* nrhs, double* a, int const* lda, double* b,
             int const* ldb, int* jpvt, double const* rcond, int* rank, double* work,
             int const* lwork, int* info);

void dgels_(char const* trans, int const* m, int const* n, int const* nrhs, double* a,
            int const* lda, double* b, int const* ldb, double* work, int const* lwork, int* info,
            fortran_charlen trans_len);

// LAPACK's error handler, replaced by the library (xerbla.cpp) so that an
// illegal argument comes back as a negative INFO with the process going on.
void xerbla_(char const* srname, int const* info, fortran_charlen srname_len);

}  // extern "C"

namespace orvmatrix {
namespace fortran {

// Wrappers that add the hidden lengths.  The one-letter arguments are taken by
// value, except for the two routines that the library also forwards for its
// callers (dgemm, dgels), which take the caller's own character pointers.
// Everything else is forwarded by address, unchanged.

inline void dgemm(char const* transa, char const* transb, int const* m, int const* n, int const* k,
                  double const* alpha, double const* a, int const* lda, double const* b,
                  int const* ldb, double const* beta, double* c, int const* ldc)
{
    dgemm_(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);
}

inline void dposv(char uplo, int const* n, int const* nrhs, double* a, int const* lda, double* b,
                  int const* ldb, int* info)
{
    dposv_(&uplo, n, nrhs, a, lda, b, ldb, info, 1);
}

inline void dpbsv(char uplo, int const* n, int const* kd, int const* nrhs, double* ab,
                  int const* ldab, double* b, int const* ldb, int* info)
{
    dpbsv_(&uplo, n, kd, nrhs, ab, ldab, b, ldb, info, 1);
}

inline void dpbtrf(char uplo, int const* n, int const* kd, double* ab, int const* ldab, int* info)
{
    dpbtrf_(&uplo, n, kd, ab, ldab, info, 1);
}

inline void dpbtrs(char uplo, int const* n, int const* kd, int const* nrhs, double const* ab,
                   int const* ldab, double* b, int const* ldb, int* info)
{
    dpbtrs_(&uplo, n, kd, nrhs, ab, ldab, b, ldb, info, 1);
}

inline void dpotrf(char uplo, int const* n, double* a, int const* lda, int* info)
{
    dpotrf_(&uplo, n, a, lda, info, 1);
}

inline void dpotri(char uplo, int const* n, double* a, int const* lda, int* info)
{
    dpotri_(&uplo, n, a, lda, info, 1);
}

inline void dtbtrs(char uplo, char trans, char diag, int const* n, int const* kd, int const* nrhs,
                   double const* ab, int const* ldab, double* b, int const* ldb, int* info)
{
    dtbtrs_(&uplo, &trans, &diag, n, kd, nrhs, ab, ldab, b, ldb, info, 1, 1, 1);
}

inline void dspev(char jobz, char uplo, int const* n, double* ap, double* w, double* z,
                  int const* ldz, double* work, int* info)
{
    dspev_(&jobz, &uplo, n, ap, w, z, ldz, work, info, 1, 1);
}

inline void dsyev(char jobz, char uplo, int const* n, double* a, int const* lda, double* w,
                  double* work, int const* lwork, int* info)
{
    dsyev_(&jobz, &uplo, n, a, lda, w, work, lwork, info, 1, 1);
}

inline void dgels(char const* trans, int const* m, int const* n, int const* nrhs, double* a,
                  int const* lda, double* b, int const* ldb, double* work, int const* lwork,
                  int* info)
{
    dgels_(trans, m, n, nrhs, a, lda, b, ldb, work, lwork, info, 1);
}

}  // namespace fortran
}  // namespace orvmatrix

#endif
