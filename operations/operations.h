// Linear-algebra operations on orvmatrix matrices, through BLAS and LAPACK.
//
// Conventions shared by every function here:
//  - Results are bool (true when every LAPACK call reported INFO 0) or the
//    LAPACK INFO itself (0 success, negative an illegal argument, positive a
//    numerical failure).
//  - Result matrices are re-dimensioned through their virtual Dimension with
//    band widths -1, so they keep their band widths and banded flag, and keep
//    symmetric and triangular when the result is square.
//  - copyInputs selects work on private copies (inputs untouched) or in the
//    callers' own element blocks (overwritten, const inputs included).  Which
//    values select copying differs per function and is stated at each one.
//  - Running out of memory arrives as std::bad_alloc with every work block
//    released.
#ifndef ORVMATRIX_OPERATIONS_OPERATIONS_H
#define ORVMATRIX_OPERATIONS_OPERATIONS_H

#include "../matrix/matrix.h"

// ---------------------------------------------------------------------------
// General LU solves: A X = B on private copies of A and B (DGESV / DGBSV).
// X becomes B's rows x B's columns; on false X is unchanged.

ORVMATRIX_API bool Solve(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X);
ORVMATRIX_API bool Solve(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X);

// ---------------------------------------------------------------------------
// Symmetric positive definite solves from the upper triangle (DPOSV) or the
// upper band with lower width 0 (DPBSV).  Any non-zero copyInputs copies.

ORVMATRIX_API bool SolveSP(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs);
ORVMATRIX_API bool SolveBSP(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs);

// ---------------------------------------------------------------------------
// Cholesky factorizations A = U^T U and the inverse from U, in A itself.
// Only copyInputs == 1 works on a copy (written back on success).

ORVMATRIX_API bool spdBandMatrixCholeskyFactorization(OrvMatrixBanded& A, int copyInputs);
ORVMATRIX_API int spdMatrixCholeskyFactorization(OrvMatrix& A, int copyInputs);
ORVMATRIX_API int symmPositiveDefiniteInverse(OrvMatrix& A, int copyInputs);

// ---------------------------------------------------------------------------
// U X = B (transpose false) or U^T X = B (transpose true) for an upper
// triangular band U (DTBTRS).  Only copyInputs == 1 works on copies.

ORVMATRIX_API int solveUpperTriangularBandSystem(OrvMatrixBanded const& U, bool transpose,
                                                 OrvMatrix const& B, OrvMatrix& X, int copyInputs);

// ---------------------------------------------------------------------------
// Structured solvers.

// A X = B for a symmetric A whose leading bandSize x bandSize block is a
// positive definite band (bandwidth / 2 super-diagonals) and whose remaining
// rows and columns are dense, by block elimination through the Schur
// complement.  A and B are only read.
ORVMATRIX_API bool SolveBSP_Cyclic(OrvMatrix const& A, OrvMatrix const& B, int bandSize, int bandwidth,
                                   OrvMatrix& X);

// A2 X_r A1 = B_r for every block of A1's order columns of B, with two
// positive definite band matrices; the solutions replace the blocks of B.
ORVMATRIX_API bool Solve_Kronecker(OrvMatrixBanded const& A1, OrvMatrixBanded const& A2, OrvMatrix& B,
                                   bool copyInputs);

// ---------------------------------------------------------------------------
// Products and pass-throughs.

// C := alpha op(A) op(B) + beta C.  C is re-dimensioned when beta == 0.
ORVMATRIX_API void ProductEx(double alpha, OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB,
                             double beta, OrvMatrix& C);
// C := op(A) op(B).
ORVMATRIX_API void Product(OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB, OrvMatrix& C);

// DGEMM and DGELS with their own argument lists, forwarded unchanged.
ORVMATRIX_API void orv_dgemm(char const* transa, char const* transb, int const& m, int const& n, int const& k,
                             double const& alpha, double const* a, int const& lda, double const* b,
                             int const& ldb, double const& beta, double* c, int const& ldc);
ORVMATRIX_API void orv_dgels(char const* trans, int const& m, int const& n, int const& nrhs, double* a,
                             int const& lda, double* b, int const& ldb, double* work, int const& lwork,
                             int& info);

// ---------------------------------------------------------------------------
// Symmetric eigenproblems from the upper triangle of A's block.

// Eigenvalues into w (n doubles), eigenvectors into Z when Z is present.
// Any non-zero copyInputs packs into a private block.
ORVMATRIX_API bool EigenValuesS(OrvMatrix const& A, double* w, OrvMatrix& Z, int copyInputs);
// The same with the eigenvector output as a pointer; null means none.
ORVMATRIX_API bool EigenValuesS(OrvMatrix const& A, double* w, OrvMatrix* Z, int copyInputs);

// Eigenvalues into W and eigenvectors into V, both sized by the caller.
// Only copyInputs == 1 works on a copy.  Returns DSYEV's INFO.
ORVMATRIX_API int spdmEigenproblem(OrvMatrix const& A, OrvMatrix& W, OrvMatrix& V, int copyInputs);

// ---------------------------------------------------------------------------
// Minimum-norm least squares with column pivoting (DGELSY), A factorized in
// place; jpvt comes back 0-based.

ORVMATRIX_API bool MinNormLeastSquares(OrvMatrix& A, OrvMatrix& B, int* jpvt, double rcond, int& rank,
                                       OrvMatrix& X);

#endif
