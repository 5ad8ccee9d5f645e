// Eigenvalues and eigenvectors of symmetric matrices from the upper triangle
// of the element block: packed (DSPEV) or full storage (DSYEV).
#include "fortran_routines.h"
#include "operations.h"
#include "work_blocks.h"

using orvmatrix::AlignedBlock;
using orvmatrix::RoutineArray;

namespace {

// Writes the upper triangle of the n x n block `a`, column by column, to
// `packed`.  `packed` may be `a` itself: position j(j+1)/2 + i never lies
// beyond index i + j*n, and each double is read before its index is written.
void PackUpperTriangle(double const* a, int n, double* packed)
{
    long long k = 0;
    for (int j = 0; j < n; ++j) {
        double const* column = a + static_cast<long long>(j) * n;
        for (int i = 0; i <= j; ++i) {
            packed[k++] = column[i];
        }
    }
}

long long PackedCount(int n)
{
    return n > 0 ? static_cast<long long>(n) * (n + 1) / 2 : 0;
}

// Hides a pointer's value from the optimizer.  The exported form receives an
// absent output as a reference whose address is null; a compiler may assume
// that no reference has a null address and delete the test, but it cannot
// assume anything about a value read back from a volatile object.
template <class T>
T* OpaqueAddress(T* p)
{
    T* volatile held = p;
    return held;
}

}  // namespace

bool EigenValuesS(OrvMatrix const& A, double* w, OrvMatrix& Z, int copyInputs)
{
    return EigenValuesS(A, w, OpaqueAddress(&Z), copyInputs);
}

bool EigenValuesS(OrvMatrix const& A, double* w, OrvMatrix* Z, int copyInputs)
{
    bool const copy = copyInputs != 0;
    bool const vectors = Z != nullptr;
    int const n = A.GetColDim();
    int const ldz = n;

    AlignedBlock packedBlock = copy ? AlignedBlock(PackedCount(n)) : AlignedBlock();
    double* const packed = copy ? packedBlock.data() : A.GetElements();
    PackUpperTriangle(A.GetElements(), n, packed);

    AlignedBlock eigenvectors = vectors ? AlignedBlock(static_cast<long long>(n) * n) : AlignedBlock();
    AlignedBlock work(orvmatrix::larger_count(3LL * n, 0));

    int info = 0;
    orvmatrix::fortran::dspev(vectors ? 'V' : 'N', 'U', &n, packed, w, eigenvectors.data(), &ldz, work.data(),
                              &info);
    if (info != 0) {
        return false;
    }
    // Z may be A: its Dimension runs only now that DSPEV is done with A.
    if (vectors) {
        orvmatrix::deliver_result(*Z, n, n, eigenvectors.data());
    }
    return true;
}

int spdmEigenproblem(OrvMatrix const& A, OrvMatrix& W, OrvMatrix& V, int copyInputs)
{
    bool const copy = copyInputs == 1;
    int const n = A.GetColDim();
    int const lda = n;
    // The smallest workspace DSYEV accepts; order 0 leaves LWORK at -1, but
    // LDA 0 is refused before LWORK is looked at.
    int const lwork = 3 * n - 1;
    long long const square = static_cast<long long>(n) * n;

    RoutineArray a(A, copy, orvmatrix::larger_count(square, A.GetStorageSize()));
    AlignedBlock values(orvmatrix::larger_count(n, 0));
    AlignedBlock work(orvmatrix::larger_count(lwork, 0));

    int info = 0;
    orvmatrix::fortran::dsyev('V', 'U', &n, a.data(), &lda, values.data(), work.data(), &lwork, &info);
    if (info != 0) {
        return info;
    }
    // W and V are filled by their own sizes, but never beyond the n
    // eigenvalues and the n x n eigenvector array that exist.
    long long const valueCount = W.GetStorageSize() < n ? W.GetStorageSize() : n;
    long long const vectorCount = V.GetStorageSize() < square ? V.GetStorageSize() : square;
    orvmatrix::copy_doubles(W.GetElements(), values.data(), valueCount);
    // In place with V being A the eigenvectors are already where they go.
    if (V.GetElements() != a.data()) {
        orvmatrix::copy_doubles(V.GetElements(), a.data(), vectorCount);
    }
    return info;
}
