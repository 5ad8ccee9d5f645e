// Linear-algebra operations on orvmatrix matrices, through BLAS and LAPACK.
//
// Conventions shared by every function here:
//  - Sizes come from the matrix records (rows x columns = GetRowDim() x
//    GetColDim()).  Dense blocks go to the routines column-major with leading
//    dimension GetRowDim(), band blocks in OrvMatrixBanded's layout.  Nothing
//    checks sizes, widths or aliasing: each function's preconditions are the
//    caller's to meet.
//  - The routines read raw element blocks and ignore the symmetric,
//    triangular and uses-lower flags.  A symmetric input must have its UPPER
//    triangle (upper band) filled in the block, whatever its flags say;
//    filling a matrix flagged symmetric with SetUsesLower() through
//    operator() fills only the lower one.  SolveBSP_Cyclic,
//    Solve_Kronecker and symmPositiveDefiniteInverse, which use element
//    access, say so.
//  - Results are bool (true when every LAPACK call reported INFO 0) or the
//    LAPACK INFO itself (0 success, -i argument i refused, positive a
//    numerical failure told at each function).  A refused argument, typically
//    a leading dimension of 0 from a matrix with no rows, is an ordinary
//    failure: the LAPACK error handler prints one line on stderr and the
//    process goes on.
//  - "Re-dimensioned": on success only, the output gets a new block through
//    its virtual Dimension(rows, cols, -1, -1); on failure it is untouched.
//    Widths -1 keep its band widths and banded flag, and a square result
//    keeps symmetric and triangular, which then steer its element access and
//    scaling: pass outputs without flags.  "Caller-sized" outputs are never
//    re-dimensioned.
//  - copyInputs: copying works on private copies and leaves the inputs
//    untouched; otherwise the routine works in the callers' own blocks and
//    overwrites them, inputs declared const included.  Which values copy:
//      any non-zero value:  SolveSP, SolveBSP, EigenValuesS;
//      exactly 1 only:      spdBandMatrixCholeskyFactorization,
//                           spdMatrixCholeskyFactorization,
//                           symmPositiveDefiniteInverse,
//                           solveUpperTriangularBandSystem, spdmEigenproblem
//                           (2 and -1 work in place, like 0);
//      a bool:              Solve_Kronecker.
//  - Running out of memory arrives as std::bad_alloc with every work block
//    released.
//  - Threads: the library starts no threads and takes no locks.  Calls on
//    distinct objects are independent; inputs that a call only reads may be
//    shared, while whatever it writes (outputs, inputs worked in place) is
//    its own for the call.  The library sets no BLAS thread count: the host
//    owns it (OPENBLAS_NUM_THREADS and the like), and the BLAS may use
//    threads of its own inside one call.
#ifndef ORVMATRIX_OPERATIONS_OPERATIONS_H
#define ORVMATRIX_OPERATIONS_OPERATIONS_H

#include "../matrix/matrix.h"

// ---------------------------------------------------------------------------
// General LU solves A X = B, A square of order N = its row count: dense
// (DGESV) or band with any lower and upper widths (DGBSV).  Always on private
// copies: A and B are only read.
//  - B: at least N rows, any number of columns.  On true X is re-dimensioned
//    to B's rows x B's columns and holds A^-1 B, rows beyond N carried over
//    from B.  X may be B, and in the dense form A.
//  - False for a singular A or a refused argument (B with fewer than N rows;
//    the dense form of order 0).

ORVMATRIX_API bool Solve(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X);
ORVMATRIX_API bool Solve(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X);

// ---------------------------------------------------------------------------
// Symmetric positive definite solves A X = B through A = U^T U.
//  - SolveSP: dense square A of order N; only its upper triangle is read
//    (DPOSV).
//  - SolveBSP: band A of order N = its column count, dimensioned with lower
//    width 0 and upper width KD >= 0 and its upper band filled: LAPACK's
//    symmetric band storage (DPBSV).
//  - B: at least N rows, any number of columns.  On true X is re-dimensioned
//    to B's rows x B's columns and holds A^-1 B, rows beyond N carried over
//    from B.  X may be B, and for SolveSP A, in either mode.
//  - False when A is not positive definite, or for a refused argument
//    (SolveSP of order 0).
//  - copyInputs: any non-zero value works on copies; A and B are untouched.
//    0 works in place: on true A's upper triangle (band) holds U, the strict
//    lower triangle unchanged, and B holds the solution that X receives; on
//    false B is unchanged and A holds whatever the factorization reached.
//    In place A and B must be distinct objects.

ORVMATRIX_API bool SolveSP(OrvMatrix const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs);
ORVMATRIX_API bool SolveBSP(OrvMatrixBanded const& A, OrvMatrix const& B, OrvMatrix& X, int copyInputs);

// ---------------------------------------------------------------------------
// Cholesky factorization A = U^T U and the inverse from U, in A itself; A is
// never re-dimensioned.
//
// copyInputs: exactly 1 runs the routine on a private copy that is written
// back into A only on success, so a failure leaves A as it was.  Any other
// value, 0, 2 and -1 included, works in A's own block, where a failure leaves
// whatever the routine had written.

// A: band of order N = its column count, dimensioned with lower width 0 and
// upper width KD >= 0, its upper band filled (DPBTRF).  On true the band holds
// U in the same storage.  False when A is not positive definite (or an
// argument was refused).  Order 0 gives true.
ORVMATRIX_API bool spdBandMatrixCholeskyFactorization(OrvMatrixBanded& A, int copyInputs);
// A: dense square of order N; only its upper triangle is read (DPOTRF).  On
// INFO 0 the upper triangle holds U and the strict lower triangle keeps its
// old values (with copyInputs 1 as well), so A is U only once that triangle
// is cleared.  Returns INFO: > 0 the order of the leading minor that is not
// positive definite; order 0 gives -4.
ORVMATRIX_API int spdMatrixCholeskyFactorization(OrvMatrix& A, int copyInputs);
// Inverse of U^T U from the factor U (DPOTRI).  A must hold the factor as
// spdMatrixCholeskyFactorization leaves it, not the matrix: given the matrix
// itself it returns 0 and a wrong result.  On INFO 0 DPOTRI leaves the
// inverse in the upper triangle and the lower one is mirrored through A's
// element access: unflagged, both raw triangles hold the inverse; flagged
// symmetric with the upper triangle stored, element access yields it (raw
// lower untouched); flagged symmetric with SetUsesLower(), it stands only in
// the raw upper triangle and element access does not show it.  Returns INFO:
// i > 0 when U(i-1, i-1) is zero; order 0 gives -4.
// spdMatrixCholeskyFactorization(A, c) == 0 followed by this call on the same
// A replaces a positive definite A by its inverse.
ORVMATRIX_API int symmPositiveDefiniteInverse(OrvMatrix& A, int copyInputs);

// ---------------------------------------------------------------------------
// U X = B (transpose false) or U^T X = B (transpose true) for an upper
// triangular band U of order N = its row count, dimensioned with lower width 0
// and upper width KD >= 0; its diagonal is used, not taken as 1 (DTBTRS).
//  - B: at least N rows, any number of columns; U is only read.  On INFO 0
//    X is re-dimensioned to B's rows x B's columns and holds the solution,
//    rows beyond N carried over from B.  X may be B.  A B with fewer than N
//    rows is refused with -10.
//  - copyInputs: exactly 1 works on copies; any other value, 0, 2 and -1
//    included, solves in B's own block, which then holds the solution too.
//  - Returns INFO: i > 0 when U(i-1, i-1) is exactly zero (X and B untouched);
//    order 0 gives -10 when B has no rows either.
// A factor from spdBandMatrixCholeskyFactorization solves A X = B in two
// calls: transpose true on B, then transpose false on that result.

ORVMATRIX_API int solveUpperTriangularBandSystem(OrvMatrixBanded const& U, bool transpose,
                                                 OrvMatrix const& B, OrvMatrix& X, int copyInputs);

// ---------------------------------------------------------------------------
// Structured solvers.

// A X = B for a symmetric A of order n = A's row count whose leading
// p x p block A11 (p = bandSize) is a positive definite band and whose last
// n - p rows and columns (the border) are dense, as in a cyclic band matrix.
// Solved by block elimination through the Schur complement
// S = A22 - A12^T A11^-1 A12, which may be positive or negative definite: the
// sign of its first diagonal element decides.
//  - bandwidth: the band's full width, both sides together; A11 keeps
//    bandwidth / 2 super-diagonals, rounded down (4 and 5 both keep 2, 0 and 1
//    the diagonal alone).  Elements of A11 farther out count as 0.
//  - A and B are read through their element access only, and of A only the
//    positions with row <= column: a full A, or one flagged symmetric that
//    stores either triangle, gives the same result.  Neither is written; X
//    may be A or B.
//  - B: n rows, any number of columns.  On true X is re-dimensioned to
//    n x B's columns and written through its element access.
//  - False, X untouched: bandSize outside 1 .. n-1, bandwidth < 0, B without
//    exactly n rows, an X flagged symmetric while B is square (pass X
//    unflagged), A11 not positive definite within its band, or S not
//    definite.
ORVMATRIX_API bool SolveBSP_Cyclic(OrvMatrix const& A, OrvMatrix const& B, int bandSize, int bandwidth,
                                   OrvMatrix& X);

// A2 X_r A1 = B_r, that is (A1 (x) A2) vec(X_r) = vec(B_r), for every block B_r
// of p columns of B, p = A1's order; each X_r replaces its B_r.  A1 (p x p)
// and A2 (m x m) are square, symmetric positive definite, dimensioned with
// lower width 0 and the upper band filled, as SolveBSP takes them.
//  - B: at least m rows (rows beyond m are left alone) and c columns, giving
//    q = c / p blocks; the last c - q p columns belong to no block.  Results
//    are written through B's element access: B must not be flagged symmetric.
//  - copyInputs true: A1 and A2 untouched (they may be one object); B changes
//    only on success, its trailing columns never.
//  - copyInputs false: A2 and A1 are overwritten by their factors U although
//    const, so they must be distinct objects; the trailing columns end as
//    A2^-1 times their old values, and a false result may leave B as A2^-1 B.
//  - False when either band solve fails (a matrix not positive definite) or
//    A1 has no rows.
ORVMATRIX_API bool Solve_Kronecker(OrvMatrixBanded const& A1, OrvMatrixBanded const& A2, OrvMatrix& B,
                                   bool copyInputs);

// ---------------------------------------------------------------------------
// Products and pass-throughs.

// C := alpha op(A) op(B) + beta C by one DGEMM, op(M) = M or M^T; op(A) is
// m x k and op(B) must be k x n.  A and B are taken as the full arrays they
// store: flags are ignored, so a matrix flagged symmetric is multiplied as
// its raw block, not as the matrix its element access shows.
//  - beta == 0 (-0.0 too): C is re-dimensioned to m x n and its old values
//    are never read.  Any other beta (NaN included): C keeps its size and
//    block, must have at least m rows and n columns, and only its leading
//    m x n part changes.
//  - An empty inner dimension, k == 0 (A under transA, or B without transB,
//    has no rows), gives C := beta C, zeros when beta is 0.
//  - C may be A or B.  Nothing is returned or reported.
ORVMATRIX_API void ProductEx(double alpha, OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB,
                             double beta, OrvMatrix& C);
// C := op(A) op(B): ProductEx with alpha 1 and beta 0, so C is always
// re-dimensioned to m x n.
ORVMATRIX_API void Product(OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB, OrvMatrix& C);

// The BLAS DGEMM and the LAPACK DGELS with their own argument lists
// (column-major arrays, one-letter strings such as "N" or "T"), forwarded
// unchanged: nothing is checked, copied or aligned.  orv_dgels returns
// DGELS's INFO through `info`; lwork == -1 asks for the optimal workspace
// size in work[0].
ORVMATRIX_API void orv_dgemm(char const* transa, char const* transb, int const& m, int const& n, int const& k,
                             double const& alpha, double const* a, int const& lda, double const* b,
                             int const& ldb, double const& beta, double* c, int const& ldc);
ORVMATRIX_API void orv_dgels(char const* trans, int const& m, int const& n, int const& nrhs, double* a,
                             int const& lda, double* b, int const& ldb, double* work, int const& lwork,
                             int& info);

// ---------------------------------------------------------------------------
// Symmetric eigenproblems.  A is square, n = its column count, and only the
// upper triangle of its block is read.  Nothing tests definiteness.
// Eigenvalues come in ascending order; column j of the eigenvectors belongs
// to eigenvalue j and has unit length.

// Eigenvalues, and eigenvectors on request, from A packed (DSPEV).
//  - w: the caller's array of at least n doubles, written by the routine
//    itself (after a convergence failure it may hold partial values).
//  - Z: on true re-dimensioned to n x n, holding the eigenvectors; Z may be
//    A.  The reference form always computes them; to ask for none, call the
//    pointer form with a null pointer.
//  - copyInputs: any non-zero value packs into a private block, A untouched.
//    0 packs inside A's block, whose first n(n+1)/2 doubles end holding
//    LAPACK's work values, on failure too (A keeps its dimensions).
//  - False on a convergence failure or for n == 0; Z is then untouched.
ORVMATRIX_API bool EigenValuesS(OrvMatrix const& A, double* w, OrvMatrix& Z, int copyInputs);
ORVMATRIX_API bool EigenValuesS(OrvMatrix const& A, double* w, OrvMatrix* Z, int copyInputs);

// Eigenvalues and eigenvectors from A's full block (DSYEV); A need not be
// positive definite.
//  - W and V are caller-sized and never re-dimensioned: give W n elements
//    (n x 1 or 1 x n) and V n x n before the call.  On INFO 0 W receives its
//    storage size of eigenvalues and V its storage size of the eigenvector
//    array, at most n and n x n: an undimensioned W or V receives nothing, a
//    smaller one only the leading part (the smallest eigenvalues; for V of
//    n rows, the first columns).
//  - W is a matrix of its own, neither V nor, in place, A.  V may be A.
//  - copyInputs: exactly 1 works on a copy, A untouched.  Any other value, 0,
//    2 and -1 included, works in A's block, which ends holding the
//    eigenvectors (LAPACK's work values after a convergence failure).
//  - Returns DSYEV's INFO: > 0 no convergence, W and V untouched; n == 0
//    gives -5.
ORVMATRIX_API int spdmEigenproblem(OrvMatrix const& A, OrvMatrix& W, OrvMatrix& V, int copyInputs);

// ---------------------------------------------------------------------------
// Minimum-norm least squares (DGELSY, complete orthogonal factorization with
// column pivoting): for each column b of B, the x of least norm among those
// minimizing ||A x - b||, for an m x n A of any rank.
//  - A: on true overwritten by its factorization; it is never copied.
//  - B: only read; at least m rows (rows beyond m are ignored), nrhs columns.
//  - jpvt: the caller's array of at least n ints.  In: 0 leaves column i free
//    to be pivoted, non-zero fixes it in front, among the leading columns.
//    Out, on true: a 0-based permutation, entry i the column of A in position
//    i, every entry within 0 .. n-1.
//  - rcond: DGELSY's threshold.  rank receives the effective rank: the order
//    of the largest leading triangular block of the pivoted factorization
//    whose estimated condition number stays below 1 / rcond.  A
//    rank-deficient A is no failure.
//  - X: on true re-dimensioned to n x nrhs, holding the solutions.  X may be
//    A or B.
//  - With B of no columns the factorization still runs (on a zero
//    right-hand side of the library's own), so rank, jpvt and A come back as
//    for any B; X becomes n x 0.
//  - False only for a refused argument (m == 0, for instance); A, jpvt, rank
//    and X are then untouched.

ORVMATRIX_API bool MinNormLeastSquares(OrvMatrix& A, OrvMatrix& B, int* jpvt, double rcond, int& rank,
                                       OrvMatrix& X);

#endif
