// C := C - op(A) B for the bordered-band solver, with exact sums.
//
// Internal header; not installed, and the routine is not exported.
#ifndef ORVMATRIX_OPERATIONS_SUBTRACT_MATRIX_PRODUCT_H
#define ORVMATRIX_OPERATIONS_SUBTRACT_MATRIX_PRODUCT_H

#include "matrix/matrix.h"

namespace orvmatrix {

// For i in [0, C's rows) and j in [0, C's columns), only j >= i when
// upperOnly is non-zero:
//
//     s = 0.0;  s = s + op(A)(i, 0) * B(0, j);  ...;  s = s + op(A)(i, K-1) * B(K-1, j)
//     C(i, j) = C(i, j) - s
//
// op(A) is A with K = A's columns, or with transposeA non-zero A's transpose
// with K = A's rows.  Every product is rounded before it is added and every
// sum is formed in k order in one double, so the result is bit for bit that
// of the plain triple loop.  B's dimensions are not read; C must be another
// object than A and B.  May throw std::bad_alloc (work space).
void subtractMatrixProduct(OrvMatrix& C, OrvMatrix const& A, OrvMatrix const& B, int upperOnly, int transposeA);

}  // namespace orvmatrix

#endif
