// C := C - op(A) B with every sum formed in k order, no fused multiply-add.
//
// The exactness rule forbids the usual ways of making a product fast inside
// one sum (splitting it, reordering it, fusing multiply and add), so the
// speed comes from computing many sums side by side instead: a 4 x 4 block of
// outputs is carried in 16 accumulators, each of which still sees its own
// products one after the other in k order.  For one k the block needs four
// values of op(A) and four of B; both are packed beforehand so that they load
// as pairs without shuffling (op(A)'s values twice each, B's columns side by
// side).  The k range is cut into chunks so that the packed rows and the
// chunk of B stay in cache; between chunks a partial sum is parked in memory
// as the double it is, which changes nothing.  This file is compiled with
// -ffp-contract=off, like the whole library, so the compiler cannot fuse a
// multiply with its add.
//
// The fast path reads the element arrays directly, which is the element
// access itself only for plain dense matrices whose symmetric mapping cannot
// move any index the product uses.  Anything else (a derived class, a
// symmetric flag that would map an access) takes the plain loop through the
// virtual element access.
#include "operations/subtract_matrix_product.h"

#include <algorithm>
#include <typeinfo>

namespace {

using Index = long long;

constexpr int kRowsPerPanel = 4;      // MR: rows of one accumulator block
constexpr int kColumnsPerBlock = 4;   // NR: columns of one accumulator block
constexpr int kRowsPerBlock = 64;     // rows sharing one pass over a chunk of B
constexpr int kDepthPerChunk = 256;   // k values per chunk
constexpr int kColumnsPerGroup = 256; // columns whose sums are held at once

// A column-major array with its leading dimension.
struct ConstArray {
    double const* data;
    Index ld;
};

struct Product {
    int rows;  // C's rows
    int cols;  // C's columns
    int depth; // K
    bool upperOnly;
    bool transposeA;
    ConstArray a;
    ConstArray b;
    double* c;
    Index ldc;
};

// The flag predicates are not const-qualified; reading a flag changes
// nothing, so the cast is only to reach them.
bool SymmetricFlag(OrvMatrix const& m)
{
    return const_cast<OrvMatrix&>(m).SymmetricQ();
}

bool UsesLowerFlag(OrvMatrix const& m)
{
    return const_cast<OrvMatrix&>(m).UsesLowerQ();
}

// True when every access the product makes to m reaches element
// i + j * rowDim of its block: m is exactly an OrvMatrix, and its symmetric
// mapping is off or, when only positions with j >= i are reached, maps from
// the lower triangle.
bool DenseRuleHolds(OrvMatrix const& m, bool onlyUpperPositions)
{
    if (typeid(m) != typeid(OrvMatrix)) {
        return false;
    }
    return !SymmetricFlag(m) || (onlyUpperPositions && !UsesLowerFlag(m));
}

// The product as written, through the virtual element access.
void PlainLoop(OrvMatrix& C, OrvMatrix const& A, OrvMatrix const& B, bool upperOnly, bool transposeA)
{
    int const rows = C.GetRowDim();
    int const cols = C.GetColDim();
    int const depth = transposeA ? A.GetRowDim() : A.GetColDim();
    for (int i = 0; i < rows; ++i) {
        for (int j = upperOnly ? i : 0; j < cols; ++j) {
            double s = 0.0;
            for (int k = 0; k < depth; ++k) {
                double const a = transposeA ? A(k, i) : A(i, k);
                s = s + a * B(k, j);
            }
            double& c = C(i, j);
            c = c - s;
        }
    }
}

// Packs rows [first, first + count) of op(A), k in [k0, k0 + depth), into
// panels of kRowsPerPanel rows: panel p holds, for each k, its rows' values
// next to each other, each value twice so that a pair of equal lanes loads
// in one go.  Rows past `count` are padded with 0.0; their sums are computed
// and thrown away.
void PackRows(Product const& pr, int first, int count, int k0, int depth, double* packed)
{
    int const panels = (count + kRowsPerPanel - 1) / kRowsPerPanel;
    for (int p = 0; p < panels; ++p) {
        double* panel = packed + static_cast<Index>(p) * depth * kRowsPerPanel * 2;
        for (int r = 0; r < kRowsPerPanel; ++r) {
            int const local = p * kRowsPerPanel + r;
            Index const i = first + local;
            for (int k = 0; k < depth; ++k) {
                double value = 0.0;
                if (local < count) {
                    Index const kk = k0 + k;
                    value = pr.transposeA ? pr.a.data[kk + i * pr.a.ld] : pr.a.data[i + kk * pr.a.ld];
                }
                double* slot = panel + (static_cast<Index>(k) * kRowsPerPanel + r) * 2;
                slot[0] = value;
                slot[1] = value;
            }
        }
    }
}

// Packs columns [0, width) of a chunk of B (k in [0, depth)) with the
// columns of one k next to each other, padded with 0.0 to kColumnsPerBlock.
void PackColumns(double const* b, Index ldb, int depth, int width, double* packed)
{
    for (int j = 0; j < kColumnsPerBlock; ++j) {
        for (int k = 0; k < depth; ++k) {
            packed[static_cast<Index>(k) * kColumnsPerBlock + j] = j < width ? b[k + j * ldb] : 0.0;
        }
    }
}

// Adds one chunk of k to a block of kRowsPerPanel x Columns partial sums
// held at s (leading dimension lds).  Each accumulator takes its products in
// k order, one rounded product per addition.
#if defined(__GNUC__)
// A lane of a vector is one accumulator, so the vector operations are the
// scalar ones side by side: a pair holds the sums of one row for two
// neighbouring columns.  Spelled out because the vectorizer would otherwise
// pair consecutive k of one sum and shuffle them apart.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(double const* p)
{
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <int Columns>
void AccumulateBlock(double const* panel, int depth, double const* b, double* s, Index lds)
{
    constexpr int kPairs = (Columns + 1) / 2;
    Pair acc[kRowsPerPanel][kPairs];
    for (int r = 0; r < kRowsPerPanel; ++r) {
        for (int q = 0; q < kPairs; ++q) {
            int const j = 2 * q;
            double const second = j + 1 < Columns ? s[(j + 1) * lds + r] : 0.0;
            acc[r][q] = Pair{s[j * lds + r], second};
        }
    }
    for (int k = 0; k < depth; ++k) {
        Pair bk[kPairs];
        for (int q = 0; q < kPairs; ++q) {
            bk[q] = LoadPair(b + static_cast<Index>(k) * kColumnsPerBlock + 2 * q);
        }
        for (int r = 0; r < kRowsPerPanel; ++r) {
            Pair const a = LoadPair(panel + (static_cast<Index>(k) * kRowsPerPanel + r) * 2);
            for (int q = 0; q < kPairs; ++q) {
                Pair const product = a * bk[q];
                acc[r][q] = acc[r][q] + product;
            }
        }
    }
    for (int r = 0; r < kRowsPerPanel; ++r) {
        for (int q = 0; q < kPairs; ++q) {
            int const j = 2 * q;
            s[j * lds + r] = acc[r][q][0];
            if (j + 1 < Columns) {
                s[(j + 1) * lds + r] = acc[r][q][1];
            }
        }
    }
}
#else
template <int Columns>
void AccumulateBlock(double const* panel, int depth, double const* b, double* s, Index lds)
{
    double acc[kRowsPerPanel][Columns];
    for (int r = 0; r < kRowsPerPanel; ++r) {
        for (int j = 0; j < Columns; ++j) {
            acc[r][j] = s[j * lds + r];
        }
    }
    for (int k = 0; k < depth; ++k) {
        for (int r = 0; r < kRowsPerPanel; ++r) {
            double const a = panel[(static_cast<Index>(k) * kRowsPerPanel + r) * 2];
            for (int j = 0; j < Columns; ++j) {
                double const product = a * b[static_cast<Index>(k) * kColumnsPerBlock + j];
                acc[r][j] = acc[r][j] + product;
            }
        }
    }
    for (int r = 0; r < kRowsPerPanel; ++r) {
        for (int j = 0; j < Columns; ++j) {
            s[j * lds + r] = acc[r][j];
        }
    }
}
#endif

void AccumulateColumns(int columns, double const* panel, int depth, double const* b, double* s, Index lds)
{
    switch (columns) {
    case 4:
        AccumulateBlock<4>(panel, depth, b, s, lds);
        break;
    case 3:
        AccumulateBlock<3>(panel, depth, b, s, lds);
        break;
    case 2:
        AccumulateBlock<2>(panel, depth, b, s, lds);
        break;
    default:
        AccumulateBlock<1>(panel, depth, b, s, lds);
        break;
    }
}

static_assert(kColumnsPerBlock == 4, "AccumulateColumns dispatches widths 1 to 4");

// Sums for rows [first, first + count) and columns [firstColumn, endColumn)
// into s (leading dimension lds, column firstColumn at s), chunk by chunk of
// k.  s holds 0.0 on entry.
void SumBlock(Product const& pr, int first, int count, int firstColumn, int endColumn, double* packed, double* s,
              Index lds)
{
    int const panels = (count + kRowsPerPanel - 1) / kRowsPerPanel;
    double columns[kDepthPerChunk * kColumnsPerBlock];
    for (int k0 = 0; k0 < pr.depth; k0 += kDepthPerChunk) {
        int const depth = std::min(kDepthPerChunk, pr.depth - k0);
        PackRows(pr, first, count, k0, depth, packed);
        for (int j0 = firstColumn; j0 < endColumn; j0 += kColumnsPerBlock) {
            int const width = std::min(kColumnsPerBlock, endColumn - j0);
            PackColumns(pr.b.data + k0 + static_cast<Index>(j0) * pr.b.ld, pr.b.ld, depth, width, columns);
            for (int p = 0; p < panels; ++p) {
                // With upperOnly a panel whose first row lies below the
                // block's last column has no sum in it that is used; the
                // panels after it neither.
                if (pr.upperOnly && first + p * kRowsPerPanel > j0 + width - 1) {
                    break;
                }
                double const* panel = packed + static_cast<Index>(p) * depth * kRowsPerPanel * 2;
                double* block = s + static_cast<Index>(j0 - firstColumn) * lds + p * kRowsPerPanel;
                AccumulateColumns(width, panel, depth, columns, block, lds);
            }
        }
    }
}

// C(i, j) := C(i, j) - s(i, j) for the block's rows and the group's columns.
void SubtractSums(Product const& pr, int first, int count, int firstColumn, int endColumn, double const* s,
                  Index lds)
{
    for (int local = 0; local < count; ++local) {
        int const i = first + local;
        for (int j = std::max(firstColumn, pr.upperOnly ? i : 0); j < endColumn; ++j) {
            double& c = pr.c[i + j * pr.ldc];
            c = c - s[local + static_cast<Index>(j - firstColumn) * lds];
        }
    }
}

void FastProduct(Product const& pr)
{
    if (pr.rows <= 0 || pr.cols <= 0) {
        return;
    }
    int const blockRows = std::min(kRowsPerBlock, pr.rows);
    Index const lds = (blockRows + kRowsPerPanel - 1) / kRowsPerPanel * kRowsPerPanel;
    int const chunk = std::max(0, std::min(kDepthPerChunk, pr.depth));
    int const group = std::min(kColumnsPerGroup, pr.cols);
    // Work space in matrices of the library's own, so that it comes from the
    // same aligned blocks as every other work block.
    OrvMatrix packedRows;
    packedRows.Dimension(static_cast<int>(lds), 2 * chunk, -1, -1);
    OrvMatrix partialSums;
    partialSums.Dimension(static_cast<int>(lds), group, -1, -1);
    double* const packed = packedRows.GetElements();
    double* const sums = partialSums.GetElements();

    for (int first = 0; first < pr.rows; first += kRowsPerBlock) {
        int const count = std::min(kRowsPerBlock, pr.rows - first);
        // With upperOnly, rows from `first` on have no column j < first.
        for (int j0 = pr.upperOnly ? first : 0; j0 < pr.cols; j0 += kColumnsPerGroup) {
            int const end = std::min(pr.cols, j0 + kColumnsPerGroup);
            std::fill(sums, sums + lds * (end - j0), 0.0);
            SumBlock(pr, first, count, j0, end, packed, sums, lds);
            SubtractSums(pr, first, count, j0, end, sums, lds);
        }
    }
}

}  // namespace

namespace orvmatrix {

void subtractMatrixProduct(OrvMatrix& C, OrvMatrix const& A, OrvMatrix const& B, int upperOnly, int transposeA)
{
    bool const upper = upperOnly != 0;
    bool const transpose = transposeA != 0;
    if (!DenseRuleHolds(C, upper) || !DenseRuleHolds(A, false) || !DenseRuleHolds(B, false)) {
        PlainLoop(C, A, B, upper, transpose);
        return;
    }
    Product const pr{C.GetRowDim(),
                     C.GetColDim(),
                     transpose ? A.GetRowDim() : A.GetColDim(),
                     upper,
                     transpose,
                     ConstArray{A.GetElements(), A.GetRowDim()},
                     ConstArray{B.GetElements(), B.GetRowDim()},
                     C.GetElements(),
                     C.GetRowDim()};
    FastProduct(pr);
}

}  // namespace orvmatrix
