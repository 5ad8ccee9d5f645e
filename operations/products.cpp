// General products through DGEMM, and DGEMM and DGELS offered to callers.
//
// The operands go to DGEMM in the callers' own blocks with their row counts
// as leading dimensions; transposes are only the TRANSA / TRANSB letters.
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::AlignedBlock;

namespace {

// One DGEMM call's arguments apart from C, taken from the operands' records.
struct GemmOperands {
    char const* transA;
    char const* transB;
    int m;
    int n;
    int k;
    int lda;
    int ldb;
    double const* a;
    double const* b;
};

GemmOperands ReadOperands(OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB)
{
    GemmOperands g;
    g.transA = transA ? "T" : "N";
    g.transB = transB ? "T" : "N";
    g.m = transA ? A.GetColDim() : A.GetRowDim();
    g.k = transA ? A.GetRowDim() : A.GetColDim();
    g.n = transB ? B.GetRowDim() : B.GetColDim();
    g.lda = A.GetRowDim();
    g.ldb = B.GetRowDim();
    g.a = A.GetElements();
    g.b = B.GetElements();
    return g;
}

// What DGEMM defines for an empty inner dimension: the leading m x n part
// of C becomes beta C, or zeros when beta is zero (C is not read then).
// Done here because an operand whose rows are that empty dimension has
// leading dimension 0, which DGEMM refuses before it would do this itself.
void ScaleLeadingPart(int m, int n, double beta, double* c, int ldc)
{
    if (m <= 0 || n <= 0 || ldc < m) {
        return;
    }
    for (int j = 0; j < n; ++j) {
        double* const column = c + static_cast<long long>(j) * ldc;
        for (int i = 0; i < m; ++i) {
            column[i] = beta == 0.0 ? 0.0 : beta * column[i];
        }
    }
}

void CallGemm(GemmOperands const& g, double alpha, double beta, double* c, int ldc)
{
    if (g.k == 0) {
        ScaleLeadingPart(g.m, g.n, beta, c, ldc);
        return;
    }
    orvmatrix::fortran::dgemm(g.transA, g.transB, &g.m, &g.n, &g.k, &alpha, g.a, &g.lda, g.b, &g.ldb,
                              &beta, c, &ldc);
}

// C is also an operand.  DGEMM must neither write the array it reads nor
// read a block that C's Dimension has already released, so the product is
// formed in a work block while C's block still holds the operand, and only
// then goes into C.  C ends up as the direct path would leave it.
void ProductIntoOperand(GemmOperands const& g, double alpha, double beta, OrvMatrix& C)
{
    if (beta == 0.0) {
        AlignedBlock product(static_cast<long long>(g.m) * g.n);
        CallGemm(g, alpha, beta, product.data(), g.m);
        orvmatrix::deliver_result(C, g.m, g.n, product.data());
        return;
    }
    // Accumulating: the work block starts as C's values, which beta scales.
    long long const count = C.GetStorageSize();
    AlignedBlock product(count);
    orvmatrix::copy_doubles(product.data(), C.GetElements(), count);
    CallGemm(g, alpha, beta, product.data(), C.GetRowDim());
    orvmatrix::copy_doubles(C.GetElements(), product.data(), count);
}

}  // namespace

void ProductEx(double alpha, OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB, double beta,
               OrvMatrix& C)
{
    GemmOperands const g = ReadOperands(A, B, transA, transB);
    if (&C == &A || &C == &B) {
        ProductIntoOperand(g, alpha, beta, C);
        return;
    }
    // -0.0 compares equal to 0.0 and a NaN does not: only a true zero beta
    // lets DGEMM ignore C, so only then may C's block be replaced unset.
    if (beta == 0.0) {
        C.Dimension(g.m, g.n, -1, -1);
    }
    CallGemm(g, alpha, beta, C.GetElements(), C.GetRowDim());
}

void Product(OrvMatrix const& A, OrvMatrix const& B, bool transA, bool transB, OrvMatrix& C)
{
    ProductEx(1.0, A, B, transA, transB, 0.0, C);
}

void orv_dgemm(char const* transa, char const* transb, int const& m, int const& n, int const& k,
               double const& alpha, double const* a, int const& lda, double const* b, int const& ldb,
               double const& beta, double* c, int const& ldc)
{
    orvmatrix::fortran::dgemm(transa, transb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc);
}

void orv_dgels(char const* trans, int const& m, int const& n, int const& nrhs, double* a, int const& lda,
               double* b, int const& ldb, double* work, int const& lwork, int& info)
{
    // The wrapper adds TRANS's hidden length, which a gfortran-built LAPACK
    // reads from the stack whether or not the caller passed it.
    orvmatrix::fortran::dgels(trans, &m, &n, &nrhs, a, &lda, b, &ldb, work, &lwork, &info);
}
