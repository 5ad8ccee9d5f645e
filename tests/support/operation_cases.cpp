#include "support/operation_cases.h"

#include "matrix/matrix.h"
#include "operations/operations.h"
#include "support/numeric.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <sstream>

namespace operation_cases {

namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------
// Recording what a call produced.

// A call's status as LAPACK reports one: 0 for success.
double StatusOf(bool ok)
{
    return ok ? 0.0 : 1.0;
}

double StatusOf(int info)
{
    return info;
}

// A matrix's record and whole element block: a call that wrote where it
// should not, or changed a matrix's shape, shows up too.
void RecordMatrix(std::vector<double>& values, OrvGenericMatrix const& m)
{
    values.push_back(m.GetRowDim());
    values.push_back(m.GetColDim());
    values.push_back(m.GetLowerBandWidth());
    values.push_back(m.GetUpperBandWidth());
    values.push_back(m.GetStorageSize());
    if (m.GetElements() != nullptr) {
        values.insert(values.end(), m.GetElements(), m.GetElements() + m.GetStorageSize());
    }
}

// The status, then the other scalar results, then the matrices.  The room
// for all of them is taken at once: outcomes run to megabytes.
Outcome Recorded(double status, std::vector<double> const& scalars,
                 std::initializer_list<OrvGenericMatrix const*> matrices)
{
    std::size_t count = 1 + scalars.size();
    for (OrvGenericMatrix const* m : matrices) {
        count += 5 + static_cast<std::size_t>(m->GetStorageSize());
    }
    Outcome o;
    o.values.reserve(count);
    o.values.push_back(status);
    o.values.insert(o.values.end(), scalars.begin(), scalars.end());
    for (OrvGenericMatrix const* m : matrices) {
        RecordMatrix(o.values, *m);
    }
    return o;
}

Outcome Recorded(double status, std::initializer_list<OrvGenericMatrix const*> matrices)
{
    return Recorded(status, {}, matrices);
}

// ---------------------------------------------------------------------------
// Inputs.  Every input of a case draws from its own stream of the case's
// seed.

std::uint32_t Stream(unsigned seed, unsigned input)
{
    return static_cast<std::uint32_t>(seed * 16u + input);
}

// A matrix whose raw block serves as a plain array (eigenvalues, workspace),
// so that it is placed like every other block.
void DimensionArray(OrvMatrix& m, int count)
{
    m.Dimension(count, 1, -1, -1);
    m.SetZero();
}

// The band of a random matrix of order n, written straight into band
// storage: the dense form of the larger orders would not fit in memory.
// Values off the diagonal are uniform in [-1, 1]; the diagonal adds
// `dominance` to one of them, and every cell outside the band is 0.
void FillRandomBand(OrvMatrixBanded& m, int n, int kl, int ku, double dominance, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    m.Dimension(n, n, kl, ku);
    m.SetZero();
    for (int j = 0; j < n; ++j) {
        for (int i = (j - ku > 0 ? j - ku : 0); i <= j + kl && i < n; ++i) {
            double const value = dist(gen);
            m.GetElements()[BandIndex(i, j, kl, ku)] = i == j ? dominance + std::fabs(value) : value;
        }
    }
}

// A well-conditioned general band matrix for the LU solves.
void FillGeneralBand(OrvMatrixBanded& m, int n, int kl, int ku, std::uint32_t seed)
{
    FillRandomBand(m, n, kl, ku, kl + ku + 2.0, seed);
}

// The upper band of a symmetric positive definite matrix with kd
// super-diagonals (each row of the whole matrix has 2 kd off the diagonal),
// which also serves as a well-conditioned upper triangular band.
void FillSpdUpperBand(OrvMatrixBanded& m, int n, int kd, std::uint32_t seed)
{
    FillRandomBand(m, n, 0, kd, 2.0 * kd + 2.0, seed);
}

// A symmetric positive definite dense matrix, both triangles stored.
void FillSpd(OrvMatrix& m, int n, std::uint32_t seed)
{
    Fill(m, RandomSpd(n, n - 1, seed));
}

// Where a call's result goes: its own matrix or one of its inputs.
enum Target { kDistinct, kIntoA, kIntoB };

template <Target target>
OrvMatrix& Output(OrvMatrix& A, OrvMatrix& B, OrvMatrix& X)
{
    return target == kIntoA ? A : target == kIntoB ? B : X;
}

// ---------------------------------------------------------------------------
// Sizes: large enough for the blocked and threaded kernels, small enough for
// the whole table to take a fraction of a second.

constexpr int kDenseOrder = 200;
constexpr int kRightHandSides = 12;

constexpr int kBandOrder = 4000;
constexpr int kBandLower = 10;
constexpr int kBandUpper = 16;

constexpr int kSpdBandOrder = 5000;
constexpr int kSpdBandWidth = 30;

constexpr int kBorderedOrder = 400;
constexpr int kBorderedBandBlock = 320;
constexpr int kBorderedHalfBandwidth = 16;

constexpr int kKroneckerFirstOrder = 60;    // A1, the order of one block of B
constexpr int kKroneckerFirstWidth = 4;
constexpr int kKroneckerSecondOrder = 250;  // A2, the rows of B
constexpr int kKroneckerSecondWidth = 8;
constexpr int kKroneckerBlocks = 3;

constexpr int kLeastSquaresRows = 300;
constexpr int kLeastSquaresCols = 120;
constexpr int kLeastSquaresRhs = 4;

constexpr int kEigenOrder = 150;

// ---------------------------------------------------------------------------
// LU solves.

template <Target target>
Outcome DenseLuSolve(unsigned seed)
{
    OrvMatrix A, B, X;
    Fill(A, RandomWellConditioned(kDenseOrder, Stream(seed, 0)));
    Fill(B, RandomDense(kDenseOrder, kRightHandSides, Stream(seed, 1)));
    auto const status = Solve(A, B, Output<target>(A, B, X));
    return Recorded(StatusOf(status), {&A, &B, &X});
}

template <Target target>
Outcome BandLuSolve(unsigned seed)
{
    OrvMatrixBanded A;
    FillGeneralBand(A, kBandOrder, kBandLower, kBandUpper, Stream(seed, 0));
    OrvMatrix B, X;
    Fill(B, RandomDense(kBandOrder, 3, Stream(seed, 1)));
    auto const status = Solve(A, B, target == kIntoB ? B : X);
    return Recorded(StatusOf(status), {&A, &B, &X});
}

// ---------------------------------------------------------------------------
// Symmetric positive definite solves.

template <int copyInputs, Target target>
Outcome DenseSpdSolve(unsigned seed)
{
    OrvMatrix A, B, X;
    FillSpd(A, kDenseOrder + 40, Stream(seed, 0));
    Fill(B, RandomDense(kDenseOrder + 40, kRightHandSides, Stream(seed, 1)));
    auto const status = SolveSP(A, B, Output<target>(A, B, X), copyInputs);
    return Recorded(StatusOf(status), {&A, &B, &X});
}

template <int copyInputs, Target target>
Outcome BandSpdSolve(unsigned seed)
{
    OrvMatrixBanded A;
    FillSpdUpperBand(A, kSpdBandOrder, kSpdBandWidth, Stream(seed, 0));
    OrvMatrix B, X;
    Fill(B, RandomDense(kSpdBandOrder, 3, Stream(seed, 1)));
    auto const status = SolveBSP(A, B, target == kIntoB ? B : X, copyInputs);
    return Recorded(StatusOf(status), {&A, &B, &X});
}

// ---------------------------------------------------------------------------
// Cholesky factorizations and the inverse.

template <int copyInputs, int order, int kd>
Outcome BandCholesky(unsigned seed)
{
    OrvMatrixBanded A;
    FillSpdUpperBand(A, order, kd, Stream(seed, 0));
    auto const status = spdBandMatrixCholeskyFactorization(A, copyInputs);
    return Recorded(StatusOf(status), {&A});
}

template <int copyInputs>
Outcome DenseCholesky(unsigned seed)
{
    OrvMatrix A;
    FillSpd(A, kDenseOrder + 50, Stream(seed, 0));
    auto const status = spdMatrixCholeskyFactorization(A, copyInputs);
    return Recorded(StatusOf(status), {&A});
}

// The upper triangle of a positive definite matrix with a dominant diagonal
// is a well-conditioned factor to invert from.
template <int copyInputs>
Outcome Inverse(unsigned seed)
{
    OrvMatrix A;
    FillSpd(A, kDenseOrder, Stream(seed, 0));
    auto const status = symmPositiveDefiniteInverse(A, copyInputs);
    return Recorded(StatusOf(status), {&A});
}

template <bool transpose, int copyInputs, Target target>
Outcome TriangularBandSolve(unsigned seed)
{
    OrvMatrixBanded U;
    FillSpdUpperBand(U, kBandOrder, 24, Stream(seed, 0));
    OrvMatrix B, X;
    Fill(B, RandomDense(kBandOrder, 4, Stream(seed, 1)));
    auto const status = solveUpperTriangularBandSystem(U, transpose, B, target == kIntoB ? B : X, copyInputs);
    return Recorded(StatusOf(status), {&U, &B, &X});
}

// ---------------------------------------------------------------------------
// Structured solvers.

// A positive definite matrix with a dominant diagonal: its leading band
// block and the Schur complement of that block stay positive definite.
template <Target target>
Outcome BorderedBandSolve(unsigned seed)
{
    OrvMatrix A, B, X;
    FillSpd(A, kBorderedOrder, Stream(seed, 0));
    Fill(B, RandomDense(kBorderedOrder, 3, Stream(seed, 1)));
    auto const status = SolveBSP_Cyclic(A, B, kBorderedBandBlock, 2 * kBorderedHalfBandwidth, Output<target>(A, B, X));
    return Recorded(StatusOf(status), {&A, &B, &X});
}

template <bool copyInputs>
Outcome KroneckerSolve(unsigned seed)
{
    OrvMatrixBanded A1, A2;
    FillSpdUpperBand(A1, kKroneckerFirstOrder, kKroneckerFirstWidth, Stream(seed, 0));
    FillSpdUpperBand(A2, kKroneckerSecondOrder, kKroneckerSecondWidth, Stream(seed, 1));
    OrvMatrix B;
    Fill(B, RandomDense(kKroneckerSecondOrder, kKroneckerBlocks * kKroneckerFirstOrder, Stream(seed, 2)));
    auto const status = Solve_Kronecker(A1, A2, B, copyInputs);
    return Recorded(StatusOf(status), {&A1, &A2, &B});
}

// ---------------------------------------------------------------------------
// Products.  The shapes are rectangular unless the result goes into an
// operand, which then must hold the result's shape.

template <bool transA, bool transB, int betaTimesTwo>
Outcome ProductExDistinct(unsigned seed)
{
    int const m = 220, n = 180, k = 160;
    OrvMatrix A, B, C;
    Fill(A, transA ? RandomDense(k, m, Stream(seed, 0)) : RandomDense(m, k, Stream(seed, 0)));
    Fill(B, transB ? RandomDense(n, k, Stream(seed, 1)) : RandomDense(k, n, Stream(seed, 1)));
    Fill(C, RandomDense(m, n, Stream(seed, 2)));
    ProductEx(1.5, A, B, transA, transB, betaTimesTwo / 2.0, C);
    return Recorded(0.0, {&A, &B, &C});
}

template <Target target, bool transA, bool transB, int betaTimesTwo>
Outcome ProductExIntoOperand(unsigned seed)
{
    OrvMatrix A, B, unused;
    Fill(A, RandomDense(kDenseOrder, kDenseOrder, Stream(seed, 0)));
    Fill(B, RandomDense(kDenseOrder, kDenseOrder, Stream(seed, 1)));
    ProductEx(-0.75, A, B, transA, transB, betaTimesTwo / 2.0, Output<target>(A, B, unused));
    return Recorded(0.0, {&A, &B});
}

Outcome ProductDistinct(unsigned seed)
{
    OrvMatrix A, B, C;
    Fill(A, RandomDense(kDenseOrder, 150, Stream(seed, 0)));
    Fill(B, RandomDense(150, 180, Stream(seed, 1)));
    Product(A, B, false, false, C);
    return Recorded(0.0, {&A, &B, &C});
}

// A := A^T A.
Outcome ProductOfItselfIntoItself(unsigned seed)
{
    OrvMatrix A;
    Fill(A, RandomDense(250, 170, Stream(seed, 0)));
    Product(A, A, true, false, A);
    return Recorded(0.0, {&A});
}

Outcome DgemmPassThrough(unsigned seed)
{
    int const m = 190, n = 210, k = 170;
    OrvMatrix A, B, C;
    Fill(A, RandomDense(k, m, Stream(seed, 0)));
    Fill(B, RandomDense(k, n, Stream(seed, 1)));
    Fill(C, RandomDense(m, n, Stream(seed, 2)));
    orv_dgemm("T", "N", m, n, k, 0.5, A.GetElements(), k, B.GetElements(), k, 2.0, C.GetElements(), m);
    return Recorded(0.0, {&A, &B, &C});
}

// A workspace query, then the solve with the optimal workspace.
Outcome DgelsPassThrough(unsigned seed)
{
    int const m = kLeastSquaresRows, n = kLeastSquaresCols, nrhs = kLeastSquaresRhs;
    OrvMatrix A, B, work;
    Fill(A, RandomDense(m, n, Stream(seed, 0)));
    Fill(B, RandomDense(m, nrhs, Stream(seed, 1)));
    double optimal = 0.0;
    int queryInfo = 0;
    orv_dgels("N", m, n, nrhs, A.GetElements(), m, B.GetElements(), m, &optimal, -1, queryInfo);
    int const lwork = static_cast<int>(optimal);
    DimensionArray(work, lwork);
    int info = 0;
    orv_dgels("N", m, n, nrhs, A.GetElements(), m, B.GetElements(), m, work.GetElements(), lwork, info);
    return Recorded(StatusOf(queryInfo != 0 ? queryInfo : info), {optimal}, {&A, &B});
}

// ---------------------------------------------------------------------------
// Symmetric eigenproblems.

enum Vectors { kNone, kIntoZ, kIntoInput };

template <int copyInputs, Vectors vectors, bool byPointer>
Outcome PackedEigen(unsigned seed)
{
    OrvMatrix A, w, Z;
    FillSpd(A, kEigenOrder, Stream(seed, 0));
    DimensionArray(w, kEigenOrder);
    bool ok = false;
    if (vectors == kNone) {
        ok = EigenValuesS(A, w.GetElements(), static_cast<OrvMatrix*>(nullptr), copyInputs);
    } else {
        OrvMatrix& target = vectors == kIntoInput ? A : Z;
        ok = byPointer ? EigenValuesS(A, w.GetElements(), &target, copyInputs)
                       : EigenValuesS(A, w.GetElements(), target, copyInputs);
    }
    return Recorded(StatusOf(ok), {&A, &w, &Z});
}

template <int copyInputs, Vectors vectors>
Outcome FullEigen(unsigned seed)
{
    OrvMatrix A, W, V;
    FillSpd(A, kEigenOrder, Stream(seed, 0));
    DimensionArray(W, kEigenOrder);
    V.Dimension(kEigenOrder, kEigenOrder, -1, -1);
    V.SetZero();
    auto const status = spdmEigenproblem(A, W, vectors == kIntoInput ? A : V, copyInputs);
    return Recorded(StatusOf(status), {&A, &W, &V});
}

// ---------------------------------------------------------------------------
// Least squares.

template <Target target>
Outcome MinNormSolve(unsigned seed)
{
    int const n = kLeastSquaresCols;
    OrvMatrix A, B, X;
    Fill(A, RandomDense(kLeastSquaresRows, n, Stream(seed, 0)));
    Fill(B, RandomDense(kLeastSquaresRows, kLeastSquaresRhs, Stream(seed, 1)));
    std::vector<int> jpvt(static_cast<std::size_t>(n), 0);
    int rank = -1;
    bool const ok = MinNormLeastSquares(A, B, jpvt.data(), 1e-10, rank, Output<target>(A, B, X));
    std::vector<double> scalars{static_cast<double>(rank)};
    scalars.insert(scalars.end(), jpvt.begin(), jpvt.end());
    return Recorded(StatusOf(ok), scalars, {&A, &B, &X});
}

// ---------------------------------------------------------------------------

std::vector<Case> MakeCases()
{
    return {
        {"Solve dense", DenseLuSolve<kDistinct>},
        {"Solve dense, X is B", DenseLuSolve<kIntoB>},
        {"Solve dense, X is A", DenseLuSolve<kIntoA>},
        {"Solve band", BandLuSolve<kDistinct>},
        {"Solve band, X is B", BandLuSolve<kIntoB>},

        {"SolveSP copying", DenseSpdSolve<1, kDistinct>},
        {"SolveSP copying, X is A", DenseSpdSolve<1, kIntoA>},
        {"SolveSP in place", DenseSpdSolve<0, kDistinct>},
        {"SolveSP in place, X is B", DenseSpdSolve<0, kIntoB>},
        {"SolveSP in place, X is A", DenseSpdSolve<0, kIntoA>},
        {"SolveBSP copying", BandSpdSolve<1, kDistinct>},
        {"SolveBSP copying, X is B", BandSpdSolve<1, kIntoB>},
        {"SolveBSP in place", BandSpdSolve<0, kDistinct>},
        {"SolveBSP in place, X is B", BandSpdSolve<0, kIntoB>},

        {"band Cholesky copying, order 20000, kd 2", BandCholesky<1, 20000, 2>},
        {"band Cholesky in place, order 20000, kd 2", BandCholesky<0, 20000, 2>},
        {"band Cholesky copying, order 3000, kd 50", BandCholesky<1, 3000, 50>},
        {"band Cholesky in place, order 3000, kd 50", BandCholesky<0, 3000, 50>},
        {"dense Cholesky copying", DenseCholesky<1>},
        {"dense Cholesky in place", DenseCholesky<0>},
        {"inverse from the factor copying", Inverse<1>},
        {"inverse from the factor in place", Inverse<0>},

        {"triangular band U X = B copying", TriangularBandSolve<false, 1, kDistinct>},
        {"triangular band U^T X = B copying", TriangularBandSolve<true, 1, kDistinct>},
        {"triangular band U X = B in place", TriangularBandSolve<false, 0, kDistinct>},
        {"triangular band U^T X = B in place, X is B", TriangularBandSolve<true, 0, kIntoB>},

        {"SolveBSP_Cyclic", BorderedBandSolve<kDistinct>},
        {"SolveBSP_Cyclic, X is B", BorderedBandSolve<kIntoB>},
        {"SolveBSP_Cyclic, X is A", BorderedBandSolve<kIntoA>},
        {"Solve_Kronecker copying", KroneckerSolve<true>},
        {"Solve_Kronecker in place", KroneckerSolve<false>},

        {"ProductEx A B^T, beta -1/2", ProductExDistinct<false, true, -1>},
        {"ProductEx A^T B, beta 0", ProductExDistinct<true, false, 0>},
        {"ProductEx A^T B, C is A, beta 1/2", ProductExIntoOperand<kIntoA, true, false, 1>},
        {"ProductEx A B^T, C is B, beta 0", ProductExIntoOperand<kIntoB, false, true, 0>},
        {"Product A B", ProductDistinct},
        {"Product A^T A into A", ProductOfItselfIntoItself},
        {"orv_dgemm", DgemmPassThrough},
        {"orv_dgels", DgelsPassThrough},

        {"EigenValuesS copying, vectors into Z", PackedEigen<1, kIntoZ, false>},
        {"EigenValuesS in place, vectors into Z by pointer", PackedEigen<0, kIntoZ, true>},
        {"EigenValuesS copying, no vectors (null pointer)", PackedEigen<1, kNone, true>},
        {"EigenValuesS in place, no vectors (null pointer)", PackedEigen<0, kNone, true>},
        {"EigenValuesS copying, vectors into A", PackedEigen<1, kIntoInput, false>},
        {"spdmEigenproblem copying", FullEigen<1, kIntoZ>},
        {"spdmEigenproblem in place", FullEigen<0, kIntoZ>},
        {"spdmEigenproblem in place, V is A", FullEigen<0, kIntoInput>},

        {"MinNormLeastSquares", MinNormSolve<kDistinct>},
        {"MinNormLeastSquares, X is B", MinNormSolve<kIntoB>},
        {"MinNormLeastSquares, X is A", MinNormSolve<kIntoA>},
    };
}

std::uint64_t Bits(double x)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

std::vector<Case> const& AllCases()
{
    static std::vector<Case> const cases = MakeCases();
    return cases;
}

::testing::AssertionResult BitIdentical(Outcome const& a, Outcome const& b)
{
    if (a.values.size() != b.values.size()) {
        return ::testing::AssertionFailure()
               << "outcomes hold " << a.values.size() << " and " << b.values.size() << " values";
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t k = a.values.size(); k-- > 0;) {
        if (Bits(a.values[k]) != Bits(b.values[k])) {
            ++differing;
            first = k;
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream message;
    message.precision(17);
    message << differing << " of " << a.values.size() << " values differ, the first at " << first << ": "
            << a.values[first] << " (bits " << std::hex << Bits(a.values[first]) << ") against " << std::dec
            << b.values[first] << " (bits " << std::hex << Bits(b.values[first]) << ")";
    return ::testing::AssertionFailure() << message.str();
}

}  // namespace operation_cases
