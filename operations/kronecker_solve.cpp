// Kronecker-structured systems (A1 (x) A2) vec(X_r) = vec(B_r), that is
// A2 X_r A1 = B_r for every block B_r of p = order(A1) columns of B, solved
// without forming the Kronecker product:
//
//     Y   = A2^-1 B                    one band solve over all columns
//     Z_r = (Y_r)^T                    block transpose, p x m per block
//     W   = A1^-1 Z                    one band solve over all blocks
//     B_r := (W_r)^T = A2^-1 B_r A1^-1 (A1, A2 symmetric)
#include "operations.h"
#include "work_blocks.h"

namespace {

// Y and Z are plain dense matrices without flags, so their element access is
// the dense rule, applied without the virtual call.
using orvmatrix::dense_element;

// Z(j, r m + i) := Y(i, r p + j): block r of Z is the transpose of rows
// [0, m) of block r of Y.
void TransposeBlocksInto(OrvMatrix& Z, OrvMatrix& Y, int p, int m, int q)
{
    for (int r = 0; r < q; ++r) {
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < p; ++j) {
                double const& source = dense_element(Y, i, r * p + j);
                dense_element(Z, j, r * m + i) = source;
            }
        }
    }
}

// B(j, r p + i) := W(i, r m + j), written through B's own element access.
void TransposeBlocksBack(OrvMatrix& B, OrvMatrix& W, int p, int m, int q)
{
    for (int r = 0; r < q; ++r) {
        for (int i = 0; i < p; ++i) {
            for (int j = 0; j < m; ++j) {
                double const& source = dense_element(W, i, r * m + j);
                B(j, r * p + i) = source;
            }
        }
    }
}

}  // namespace

bool Solve_Kronecker(OrvMatrixBanded const& A1, OrvMatrixBanded const& A2, OrvMatrix& B, bool copyInputs)
{
    int const p = A1.GetRowDim();
    if (p <= 0) {
        return false;  // no block of p columns to solve for
    }
    int const m = A2.GetRowDim();
    int const q = B.GetColDim() / p;
    int const copy = copyInputs ? 1 : 0;

    OrvMatrix Y;
    if (!SolveBSP(A2, B, Y, copy)) {
        return false;
    }
    OrvMatrix Z;
    Z.Dimension(p, q * m, -1, -1);
    TransposeBlocksInto(Z, Y, p, m, q);
    if (!SolveBSP(A1, Z, Y, copy)) {
        return false;
    }
    TransposeBlocksBack(B, Y, p, m, q);
    return true;
}
