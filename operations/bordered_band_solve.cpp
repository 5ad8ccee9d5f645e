// Symmetric systems with a positive definite band block and a dense border,
// solved by block elimination through the Schur complement.
//
//     [ A11   A12 ] [ X1 ]   [ B1 ]      A11: p x p band, kd super-diagonals
//     [ A12^T A22 ] [ X2 ] = [ B2 ]      A22: m x m, m = n - p
//
//     S  = A22 - A12^T A11^-1 A12        (upper triangle only)
//     C2 = B2  - A12^T A11^-1 B1
//     S X2 = C2                          (S or -S positive definite)
//     X1 = A11^-1 (B1 - A12 X2)
//
// A11 is factorized once (DPBTRF) and its factor serves the three band
// solves (DPBTRS); the border system goes to DPOSV.  Everything lives in
// seven temporaries, so A and B are only read and X is written only once
// every routine has succeeded.
#include "fortran_routines.h"
#include "operations.h"
#include "subtract_matrix_product.h"
#include "work_blocks.h"

#include <algorithm>

namespace {

// The shape of one call.
struct Split {
    int n;     // order of A
    int p;     // order of the band block
    int m;     // order of the border
    int kd;    // super-diagonals kept in the band block
    int nrhs;  // right-hand sides
};

// Input whose blocks the temporaries cannot hold, or whose results would be
// written through a symmetric mapping, is refused before anything is built.
bool WithinLimits(int n, OrvMatrix const& B, int bandSize, int bandwidth, OrvMatrix& X)
{
    int const rows = B.GetRowDim();
    bool const symmetricOutput = X.SymmetricQ() && rows == B.GetColDim();
    return bandSize >= 0 && bandSize <= n && bandwidth >= 0 && rows == n && !symmetricOutput;
}

// The temporaries are exactly OrvMatrix and OrvMatrixBanded objects, and the
// two with a symmetric flag (T and S, upper triangle stored) are reached only
// at positions with j >= i, which the mapping leaves alone.  Their element
// access therefore comes down to the storage rule, applied here without the
// virtual call.
using orvmatrix::dense_element;

double& UpperBand(OrvMatrixBanded& t, int i, int j)
{
    int const kd = t.GetUpperBandWidth();
    return t.GetElements()[(kd + i - j) + static_cast<long long>(j) * (kd + 1)];
}

// The seven temporaries, built in the order declared and released in the
// reverse order on every way out.
struct Temporaries {
    OrvMatrixBanded T;  // A11's band, then its factor U
    OrvMatrix A12;      // the border block
    OrvMatrix S;        // A22, then the Schur complement, then its factor
    OrvMatrix B1;       // B1, then B1 - A12 X2, then X1
    OrvMatrix B2;       // B2, then C2, then X2
    OrvMatrix Y;        // A11^-1 A12
    OrvMatrix Z;        // A11^-1 B1

    explicit Temporaries(Split const& s)
    {
        T.SetSymmetric(true);
        T.SetUsesUpper();
        T.Dimension(s.p, s.p, 0, s.kd);
        T.SetZero();
        DimensionZeroed(A12, s.p, s.m);
        S.SetSymmetric(true);
        S.SetUsesUpper();
        DimensionZeroed(S, s.m, s.m);
        DimensionZeroed(B1, s.p, s.nrhs);
        DimensionZeroed(B2, s.m, s.nrhs);
        Y.Dimension(s.p, s.m, -1, -1);
        Z.Dimension(s.p, s.nrhs, -1, -1);
    }

private:
    static void DimensionZeroed(OrvMatrix& t, int rows, int cols)
    {
        t.Dimension(rows, cols, -1, -1);
        t.SetZero();
    }
};

// Reads A's upper triangle and B, row by row, through their own element
// access (a caller may pass a derived class).
void FillFromInputs(Temporaries& t, Split const& s, OrvMatrix const& A, OrvMatrix const& B)
{
    for (int i = 0; i < s.p; ++i) {
        int const last = static_cast<int>(std::min<long long>(static_cast<long long>(i) + s.kd, s.p - 1));
        for (int j = i; j <= last; ++j) {
            UpperBand(t.T, i, j) = A(i, j);
        }
    }
    for (int i = 0; i < s.p; ++i) {
        for (int j = 0; j < s.m; ++j) {
            dense_element(t.A12, i, j) = A(i, s.p + j);
        }
    }
    for (int i = 0; i < s.m; ++i) {
        for (int j = i; j < s.m; ++j) {
            dense_element(t.S, i, j) = A(s.p + i, s.p + j);
        }
    }
    for (int i = 0; i < s.p; ++i) {
        for (int j = 0; j < s.nrhs; ++j) {
            dense_element(t.B1, i, j) = B(i, j);
        }
    }
    for (int i = 0; i < s.m; ++i) {
        for (int j = 0; j < s.nrhs; ++j) {
            dense_element(t.B2, i, j) = B(s.p + i, j);
        }
    }
}

// DPOSV takes only positive definite matrices; a negative definite Schur
// complement is solved as -S X2 = -C2.  The first diagonal element alone
// decides, by a strict comparison: 0.0, -0.0 and NaN negate nothing.
void ApplySignRule(Temporaries& t, Split const& s)
{
    if (s.m < 1 || !(dense_element(t.S, 0, 0) < 0.0)) {
        return;
    }
    for (int i = 0; i < s.m; ++i) {
        for (int j = i; j < s.m; ++j) {
            double& e = dense_element(t.S, i, j);
            e = -e;
        }
        for (int j = 0; j < s.nrhs; ++j) {
            double& e = dense_element(t.B2, i, j);
            e = -e;
        }
    }
}

// Solves in place with the band factor held in T; rhs has p rows.
void BandSolve(Temporaries& t, Split const& s, OrvMatrix& rhs, int& info)
{
    int const ldab = s.kd + 1;
    int const nrhs = rhs.GetColDim();
    int const ldb = s.p;
    orvmatrix::fortran::dpbtrs('U', &s.p, &s.kd, &nrhs, t.T.GetElements(), &ldab, rhs.GetElements(), &ldb, &info);
}

// Runs the elimination; false as soon as a routine reports a non-zero INFO
// (one INFO serves every call).
// On true B1 holds X1 and B2 holds X2.
bool Eliminate(Temporaries& t, Split const& s)
{
    int const ldab = s.kd + 1;
    int info = 0;
    orvmatrix::fortran::dpbtrf('U', &s.p, &s.kd, t.T.GetElements(), &ldab, &info);
    if (info != 0) {
        return false;
    }
    orvmatrix::copy_doubles(t.Y.GetElements(), t.A12.GetElements(), t.A12.GetStorageSize());
    BandSolve(t, s, t.Y, info);
    if (info != 0) {
        return false;
    }
    orvmatrix::subtractMatrixProduct(t.S, t.A12, t.Y, 1, 1);
    orvmatrix::copy_doubles(t.Z.GetElements(), t.B1.GetElements(), t.B1.GetStorageSize());
    BandSolve(t, s, t.Z, info);
    if (info != 0) {
        return false;
    }
    orvmatrix::subtractMatrixProduct(t.B2, t.A12, t.Z, 0, 1);
    ApplySignRule(t, s);
    int const lda = s.m;
    orvmatrix::fortran::dposv('U', &s.m, &s.nrhs, t.S.GetElements(), &lda, t.B2.GetElements(), &lda, &info);
    if (info != 0) {
        return false;
    }
    orvmatrix::subtractMatrixProduct(t.B1, t.A12, t.B2, 0, 0);
    BandSolve(t, s, t.B1, info);
    return info == 0;
}

// X1 and X2 into X, column by column, through X's own element access.
void DeliverSolution(Temporaries& t, Split const& s, OrvMatrix const& B, OrvMatrix& X)
{
    int const rows = B.GetRowDim();
    int const cols = B.GetColDim();
    X.Dimension(rows, cols, -1, -1);
    for (int j = 0; j < s.nrhs; ++j) {
        for (int i = 0; i < s.p; ++i) {
            X(i, j) = dense_element(t.B1, i, j);
        }
        for (int i = 0; i < s.m; ++i) {
            X(s.p + i, j) = dense_element(t.B2, i, j);
        }
    }
}

}  // namespace

bool SolveBSP_Cyclic(OrvMatrix const& A, OrvMatrix const& B, int bandSize, int bandwidth, OrvMatrix& X)
{
    int const n = A.GetRowDim();
    if (!WithinLimits(n, B, bandSize, bandwidth, X)) {
        return false;
    }
    Split const s{n, bandSize, n - bandSize, bandwidth / 2, B.GetColDim()};
    Temporaries t(s);
    FillFromInputs(t, s, A, B);
    if (!Eliminate(t, s)) {
        return false;
    }
    DeliverSolution(t, s, B, X);
    return true;
}
