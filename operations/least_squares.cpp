// Minimum-norm least squares by complete orthogonal factorization with
// column pivoting (DGELSY), A factorized in its own block.
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::AlignedBlock;
using orvmatrix::copy_doubles;

namespace {

// Copies `rows` doubles of each of `cols` columns between column-major
// arrays of different leading dimensions.
void CopyColumns(double* to, int ldTo, double const* from, int ldFrom, int rows, int cols)
{
    for (int j = 0; j < cols; ++j) {
        copy_doubles(to + static_cast<long long>(j) * ldTo, from + static_cast<long long>(j) * ldFrom, rows);
    }
}

}  // namespace

bool MinNormLeastSquares(OrvMatrix& A, OrvMatrix& B, int* jpvt, double rcond, int& rank, OrvMatrix& X)
{
    // DGELSY takes the right-hand sides (m rows) and returns the solutions
    // (n rows) in one array, so its columns hold the larger of the two.
    //
    // With no right-hand side at all DGELSY would return before factorizing
    // and leave jpvt as the caller set it, which the 0-based conversion below
    // would then push out of range.  One zero right-hand side of our own
    // keeps the factorization, the rank and the pivots what any B gives.
    OrvMatrix rhs;
    int const m = A.GetRowDim();
    int const n = A.GetColDim();
    int const nrhs = B.GetColDim();
    int const rhsColumns = nrhs > 0 ? nrhs : 1;
    int const lda = m;
    int const ldb = n < m ? m : n;
    rhs.Dimension(ldb, rhsColumns, -1, -1);
    if (nrhs == 0) {
        rhs.SetZero();
    }
    CopyColumns(rhs.GetElements(), ldb, B.GetElements(), B.GetRowDim(), m, nrhs);

    int info = 0;
    double optimalSize = 0.0;
    int const query = -1;
    dgelsy_(&m, &n, &rhsColumns, A.GetElements(), &lda, rhs.GetElements(), &ldb, jpvt, &rcond, &rank, &optimalSize,
            &query, &info);
    if (info != 0) {
        return false;
    }
    int const lwork = static_cast<int>(optimalSize);
    {
        AlignedBlock workspace(lwork);
        dgelsy_(&m, &n, &rhsColumns, A.GetElements(), &lda, rhs.GetElements(), &ldb, jpvt, &rcond, &rank,
                workspace.data(), &lwork, &info);
    }
    if (info != 0) {
        return false;
    }
    // X may be A or B: both are done with once the routine has returned and
    // B's columns sit in the work matrix.
    X.Dimension(n, nrhs, -1, -1);
    CopyColumns(X.GetElements(), n, rhs.GetElements(), ldb, n, nrhs);
    for (int i = 0; i < n; ++i) {
        --jpvt[i];
    }
    return true;
}
