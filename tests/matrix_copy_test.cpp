// Copies, conversions into dense form and scaling.
#include "matrix/matrix.h"
#include "support/fault_injection.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// Distinct, exactly representable values for the positions of small
// matrices.
double ValueAt(int i, int j)
{
    return 1.0 + i + 10.0 * j;
}

double Raw(OrvGenericMatrix const& m, int i, int j)
{
    return m.GetElements()[i + j * m.GetRowDim()];
}

void FillDense(OrvMatrix& m)
{
    for (int j = 0; j < m.GetColDim(); ++j) {
        for (int i = 0; i < m.GetRowDim(); ++i) {
            m.GetElements()[i + j * m.GetRowDim()] = ValueAt(i, j);
        }
    }
}

// Record of `copy` equals that of `source`, in a block of its own.
void ExpectDeepCopy(OrvGenericMatrix const& copy, OrvGenericMatrix const& source)
{
    RecordState c = StateOf(copy);
    RecordState const s = StateOf(source);
    EXPECT_NE(c.elements, nullptr);
    EXPECT_NE(c.buffer, s.buffer);
    c.elements = s.elements;
    c.buffer = s.buffer;
    EXPECT_EQ(c, s);
}

// A dense matrix that logs the positions its conversions write, in order.
class LoggingMatrix : public OrvMatrix {
public:
    using OrvMatrix::operator();
    using OrvMatrix::operator=;
    double& operator()(int i, int j) override
    {
        writes.emplace_back(i, j);
        return OrvMatrix::operator()(i, j);
    }
    std::vector<std::pair<int, int>> writes;
};

// Converts `source` into `target`, which holds a block of its own, and checks
// what every conversion does alike: the target is returned with a new block
// in place of its old one, the source is left alone, and the target takes the
// given shape and widths, a dense block of that shape and the source's flags.
template <class Source>
void ExpectConversion(LoggingMatrix& target, Source const& source, int rows, int cols, int kl, int ku)
{
    RecordState const sourceBefore = StateOf(source);
    long long const live = fault::LiveArrays();
    OrvMatrix& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_LIVE_ARRAYS(live);
    EXPECT_EQ(StateOf(source), sourceBefore);

    EXPECT_EQ(target.GetRowDim(), rows);
    EXPECT_EQ(target.GetColDim(), cols);
    EXPECT_EQ(target.GetLowerBandWidth(), kl);
    EXPECT_EQ(target.GetUpperBandWidth(), ku);
    EXPECT_EQ(target.GetStorageSize(), rows * cols);
    EXPECT_EQ(RecordProbe::FlagByte(target), RecordProbe::FlagByte(source));
}

TEST(MatrixCopy, DenseAssignmentCopiesRecordAndElements)
{
    struct Case {
        char const* name;
        int rows, cols, kl, ku;  // rows < 0: the source is never dimensioned
        unsigned flags;
    };
    Case const cases[] = {
        {"3x4 plain", 3, 4, -1, -1, 0},
        {"4x4 band, symmetric lower", 4, 4, 1, 2, kSymmetricBit | kUsesLowerBit},
        {"triangular", 3, 3, -1, -1, kTriangularBit},
        {"no rows", 0, 5, -1, -1, 0},
        {"never dimensioned", -1, 0, -1, -1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        long long const live = fault::LiveArrays();
        {
            OrvMatrix source;
            if (c.rows >= 0) {
                source.Dimension(c.rows, c.cols, c.kl, c.ku);
                FillDense(source);
            }
            SetFlags(source, c.flags);
            OrvMatrix target;
            target.Dimension(4, 4, 0, 0);
            SetFlags(target, true, true, true);
            RecordState const sourceBefore = StateOf(source);
            long long const liveBefore = fault::LiveArrays();
            long long const made = fault::ArrayAllocations();

            OrvMatrix& result = (target = source);

            EXPECT_EQ(&result, &target);
            ExpectDeepCopy(target, source);
            EXPECT_EQ(StateOf(source), sourceBefore);
            // One new block, the old one released.
            EXPECT_ARRAY_ALLOCATIONS(made + 1);
            EXPECT_LIVE_ARRAYS(liveBefore);
            if (source.GetStorageSize() > 0) {
                source(0, 0) = -1.0;
                EXPECT_EQ(target(0, 0), ValueAt(0, 0));
            }
        }
        EXPECT_LIVE_ARRAYS(live);
    }
}

TEST(MatrixCopy, SelfAssignmentKeepsEverythingInANewBlock)
{
    OrvMatrix m;
    m.Dimension(3, 3, 1, 0);
    SetFlags(m, true, false, true);
    FillDense(m);
    RecordState const before = StateOf(m);
    long long const live = fault::LiveArrays();
    OrvMatrix const& alias = m;
    m = alias;
    RecordState after = StateOf(m);
    EXPECT_NE(after.elements, before.elements);
    EXPECT_LIVE_ARRAYS(live);
    after.elements = before.elements;
    after.buffer = before.buffer;
    EXPECT_EQ(after, before);
}

// The base assignment copies any class into a matrix of the same class;
// reached through references to the base, and as the band class's own copy
// assignment.
TEST(MatrixCopy, BaseAssignmentCopiesEveryClass)
{
    OrvMatrixBanded bandSource;
    bandSource.Dimension(5, 3, 1, 1);
    SetFlags(bandSource, true, false, false);
    OrvMatrixPacked packedSource;
    SetFlags(packedSource, true, false, true);
    packedSource.DimensionSquare(4, -1, -1);
    OrvMatrix denseSource;
    denseSource.Dimension(2, 3, -1, -1);
    for (OrvGenericMatrix* m : std::vector<OrvGenericMatrix*>{&bandSource, &packedSource, &denseSource}) {
        for (int k = 0; k < m->GetStorageSize(); ++k) {
            m->GetElements()[k] = 0.5 * k;
        }
    }

    OrvMatrixBanded band;
    band.DimensionSquare(2, 0, 0);
    OrvMatrixPacked packed;
    OrvMatrix dense;
    std::pair<OrvGenericMatrix*, OrvGenericMatrix*> const pairs[] = {
        {&band, &bandSource}, {&packed, &packedSource}, {&dense, &denseSource}};
    long long const live = fault::LiveArrays();
    for (auto const& p : pairs) {
        OrvGenericMatrix& target = *p.first;
        target = *p.second;
        ExpectDeepCopy(target, *p.second);
    }
    // The base assignment copies the record, never the class.
    EXPECT_EQ(DynamicClass(band), typeid(OrvMatrixBanded));
    EXPECT_EQ(DynamicClass(packed), typeid(OrvMatrixPacked));
    EXPECT_EQ(DynamicClass(dense), typeid(OrvMatrix));
    EXPECT_EQ(IndexOf(Opaque(band), 1, 1), 6);  // row kl + ku of column 1, height 4
    EXPECT_LIVE_ARRAYS(live + 2);  // packed and dense had none

    OrvMatrixBanded second;
    second = bandSource;
    ExpectDeepCopy(second, bandSource);
}

struct BandCase {
    char const* name;
    int rows, cols, kl, ku;
    bool symmetric, usesLower, triangular;
};

void PrintTo(BandCase const& c, std::ostream* os)
{
    *os << c.name;
}

class BandConversion : public testing::TestWithParam<BandCase> {};

TEST_P(BandConversion, CopiesTheBandAndZeroesTheRest)
{
    BandCase const c = GetParam();
    OrvMatrixBanded source;
    source.Dimension(c.rows, c.cols, c.kl, c.ku);
    SetFlags(source, c.symmetric, c.triangular, c.usesLower);
    auto stored = [&](int i, int j) { return !c.symmetric || (c.usesLower ? i >= j : i <= j); };
    auto inBand = [&](int i, int j) { return -c.ku <= i - j && i - j <= c.kl; };
    // Everything outside the band proper (fill-in room, places outside the
    // matrix) holds a value that must not reach the result.
    for (int k = 0; k < source.GetStorageSize(); ++k) {
        source.GetElements()[k] = -7.0;
    }
    for (int j = 0; j < c.cols; ++j) {
        for (int i = 0; i < c.rows; ++i) {
            if (inBand(i, j) && stored(i, j)) {
                source(i, j) = ValueAt(i, j);
            }
        }
    }

    LoggingMatrix target;
    target.Dimension(2, 2, -1, -1);
    ExpectConversion(target, source, c.rows, c.cols, c.kl, c.ku);
    EXPECT_TRUE(RecordProbe::Banded(target));

    // Visited row by row: the band clipped to the matrix, nothing else.
    std::vector<std::pair<int, int>> visits;
    for (int i = 0; i < c.rows; ++i) {
        for (int j = 0; j < c.cols; ++j) {
            if (inBand(i, j)) {
                visits.emplace_back(i, j);
            }
        }
    }
    EXPECT_EQ(target.writes, visits);

    // A symmetric source fills only its stored triangle, from both sides of
    // the band.
    for (int j = 0; j < c.cols; ++j) {
        for (int i = 0; i < c.rows; ++i) {
            bool const filled = stored(i, j) && (inBand(i, j) || (c.symmetric && inBand(j, i)));
            EXPECT_EQ(Raw(target, i, j), filled ? ValueAt(i, j) : 0.0) << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MatrixCopy, BandConversion,
    testing::Values(BandCase{"square_widths_1_2", 5, 5, 1, 2, false, false, false},
                    BandCase{"tall_5x3", 5, 3, 1, 1, false, false, false},
                    BandCase{"wide_3x5", 3, 5, 1, 1, false, false, true},
                    BandCase{"symmetric_upper_0_1", 4, 4, 0, 1, true, false, false},
                    BandCase{"symmetric_lower_1_0", 4, 4, 1, 0, true, true, false},
                    BandCase{"symmetric_upper_1_1", 4, 4, 1, 1, true, false, false},
                    BandCase{"empty", 0, 0, 0, 0, false, false, false}),
    [](testing::TestParamInfo<BandCase> const& info) { return std::string(info.param.name); });

TEST(MatrixCopy, SymmetricBandConvertsToSymmetricDense)
{
    OrvMatrixBanded band;
    band.SetSymmetric(true);
    band.DimensionSquare(4, 0, 1);
    band.SetZero();
    band(0, 1) = 3.0;
    OrvMatrix dense;
    dense = band;
    EXPECT_TRUE(dense.SymmetricQ());
    EXPECT_EQ(Raw(dense, 1, 0), 0.0);
    EXPECT_EQ(dense(1, 0), 3.0);
}

// Packed conversion: the triangle chosen by usesLower alone.
TEST(MatrixCopy, PackedConversionFillsTheStoredTriangle)
{
    struct Case {
        int n;
        bool usesLower, symmetric, triangular;
        int kl, ku;
    };
    Case const cases[] = {
        {3, true, false, false, -1, -1}, {3, true, true, false, -1, -1}, {3, true, false, true, -1, -1},
        {3, false, false, false, -1, -1}, {3, false, true, false, -1, -1}, {3, false, false, true, -1, -1},
        {4, true, true, false, 1, 1},     {1, false, false, false, -1, -1}, {0, false, false, false, -1, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " lower " << c.usesLower << " symmetric " << c.symmetric
                                        << " triangular " << c.triangular);
        OrvMatrixPacked source;
        SetFlags(source, c.symmetric, c.triangular, c.usesLower);
        source.DimensionSquare(c.n, c.kl, c.ku);
        auto stored = [&](int i, int j) { return c.usesLower ? i >= j : i <= j; };
        // LAPACK packed order: the stored triangle column by column.
        int k = 0;
        for (int j = 0; j < c.n; ++j) {
            for (int i = 0; i < c.n; ++i) {
                if (stored(i, j)) {
                    source.GetElements()[k++] = ValueAt(i, j);
                }
            }
        }

        LoggingMatrix target;
        target.Dimension(5, 5, -1, -1);
        ExpectConversion(target, source, c.n, c.n, c.kl, c.ku);
        std::vector<std::pair<int, int>> visits;
        for (int i = 0; i < c.n; ++i) {
            for (int j = 0; j < c.n; ++j) {
                if (stored(i, j)) {
                    visits.emplace_back(i, j);
                }
                EXPECT_EQ(Raw(target, i, j), stored(i, j) ? ValueAt(i, j) : 0.0) << i << "," << j;
            }
        }
        EXPECT_EQ(target.writes, visits);
    }
}

// Scaling: the flags choose the elements; the rest keep their values.
TEST(MatrixScaling, FlagsChooseTheScaledElements)
{
    enum Part { kAll, kBand, kLower, kUpper };
    struct Case {
        char const* name;
        int rows, cols, kl, ku;
        bool symmetric, triangular, usesLower;
        Part part;
        int scaled;
    };
    Case const cases[] = {
        {"2x3 without flags", 2, 3, -1, -1, false, false, false, kAll, 6},
        {"band 1,0", 4, 4, 1, 0, false, false, false, kBand, 7},
        {"band wins over symmetric", 4, 4, 0, 1, true, true, true, kBand, 7},
        {"symmetric lower", 4, 4, -1, -1, true, false, true, kLower, 10},
        {"symmetric upper", 4, 4, -1, -1, true, false, false, kUpper, 10},
        {"triangular lower", 4, 4, -1, -1, false, true, true, kLower, 10},
        {"triangular upper", 4, 4, -1, -1, false, true, false, kUpper, 10},
        {"usesLower alone scales all", 3, 3, -1, -1, false, false, true, kAll, 9},
        // Not square: the columns present up to the row count.
        {"tall symmetric lower", 4, 2, -1, -1, true, false, true, kLower, 7},
        {"wide triangular upper", 2, 4, -1, -1, false, true, false, kUpper, 3},
        {"tall band 1,1", 5, 3, 1, 1, false, false, false, kBand, 8},
    };
    double const factor = -0.5;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OrvMatrix m;
        m.Dimension(c.rows, c.cols, c.kl, c.ku);
        SetFlags(m, c.symmetric, c.triangular, c.usesLower);
        FillDense(m);
        int const columns = c.rows < c.cols ? c.rows : c.cols;
        auto scaledAt = [&](int i, int j) {
            switch (c.part) {
                case kAll: return true;
                case kBand: return j < columns && -c.ku <= i - j && i - j <= c.kl;
                case kLower: return j < columns && i >= j;
                case kUpper: return j < columns && i <= j;
            }
            return false;
        };
        OrvMatrix& result = (m *= factor);
        EXPECT_EQ(&result, &m);
        int count = 0;
        for (int j = 0; j < c.cols; ++j) {
            for (int i = 0; i < c.rows; ++i) {
                bool const scaled = scaledAt(i, j);
                count += scaled ? 1 : 0;
                EXPECT_EQ(Raw(m, i, j), scaled ? factor * ValueAt(i, j) : ValueAt(i, j)) << i << "," << j;
            }
        }
        EXPECT_EQ(count, c.scaled);
    }
}

// The band and the banded bit that a conversion carries in stay with the
// dense matrix through a Dimension with widths -1, and choose the band
// branch.
TEST(MatrixScaling, CarriedBandSelectsBandBranch)
{
    OrvMatrixBanded band;
    band.DimensionSquare(5, 1, 2);
    band.SetZero();
    OrvMatrix m;
    m = band;
    m.Dimension(5, 5, -1, -1);
    FillDense(m);
    m *= 2.0;
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            bool const inBand = -2 <= i - j && i - j <= 1;
            EXPECT_EQ(Raw(m, i, j), (inBand ? 2.0 : 1.0) * ValueAt(i, j)) << i << "," << j;
        }
    }
}

TEST(MatrixScaling, ZeroFactorMultipliesLikeAnyOther)
{
    double const inf = std::numeric_limits<double>::infinity();
    OrvMatrix m;
    m.Dimension(4, 4, -1, -1);
    SetFlags(m, true, false, true);
    FillDense(m);
    m.GetElements()[2 + 0 * 4] = inf;                                         // lower, scaled
    m.GetElements()[3 + 1 * 4] = std::numeric_limits<double>::quiet_NaN();  // lower, scaled
    m.GetElements()[0 + 2 * 4] = -inf;                                        // upper, kept
    m *= 0.0;
    EXPECT_TRUE(std::isnan(Raw(m, 2, 0)));
    EXPECT_TRUE(std::isnan(Raw(m, 3, 1)));
    EXPECT_EQ(Raw(m, 0, 2), -inf);
    EXPECT_EQ(Raw(m, 1, 0), 0.0);
    EXPECT_EQ(Raw(m, 0, 1), ValueAt(0, 1));
}

TEST(MatrixScaling, ChainsAndLeavesAnEmptyMatrixAlone)
{
    OrvMatrix m;
    RecordState const empty = StateOf(m);
    m *= 2.0;
    EXPECT_EQ(StateOf(m), empty);

    m.Dimension(2, 2, -1, -1);
    FillDense(m);
    (m *= 2.0) *= 3.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Raw(m, i, j), 6.0 * ValueAt(i, j));
        }
    }
}

}  // namespace
