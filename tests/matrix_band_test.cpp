// Band and packed storage, SetIdentity and Swap.
#include "matrix/matrix.h"
#include "support/fault_injection.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

using namespace testing_support;

namespace {

TEST(MatrixBand, AccessByIndexIncludingFillInRoom)
{
    struct Case {
        int n, kl, ku;
        bool symmetric, usesLower;
        int i, j, index;
    };
    Case const cases[] = {
        // KL = 1, KU = 1: column height 4, fill-in row at 0, 4, 8, 12.
        {4, 1, 1, false, false, 0, 0, 2},
        {4, 1, 1, false, false, 1, 0, 3},
        {4, 1, 1, false, false, 0, 1, 5},
        {4, 1, 1, false, false, 1, 1, 6},
        {4, 1, 1, false, false, 2, 1, 7},
        {4, 1, 1, false, false, 3, 3, 14},
        {4, 1, 1, false, false, 0, 2, 8},  // fill-in room
        // KL = 1, KU = 2: column height 5.
        {4, 1, 2, false, false, 0, 0, 3},
        {4, 1, 2, false, false, 0, 2, 11},
        {4, 1, 2, false, false, 3, 3, 18},
        // Symmetric, upper band storage: both sides of the diagonal share one
        // double.
        {4, 0, 2, true, false, 2, 0, 6},
        {4, 0, 2, true, false, 0, 2, 6},
        {4, 0, 2, true, false, 3, 3, 11},
        // Symmetric, lower band storage (KU = 0): (i, j) with i < j maps to
        // (j, i), row KL + i - j of column j.
        {4, 2, 0, true, true, 0, 2, 4},
        {4, 2, 0, true, true, 2, 0, 4},
        {4, 2, 0, true, true, 1, 1, 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "KL " << c.kl << " KU " << c.ku << " symmetric " << c.symmetric
                                        << " lower " << c.usesLower << " (" << c.i << "," << c.j << ")");
        OrvMatrixBanded m;
        SetFlags(m, c.symmetric, false, c.usesLower);
        m.DimensionSquare(c.n, c.kl, c.ku);
        NumberElements(m);
        OrvMatrixBanded const& cm = m;
        EXPECT_EQ(IndexOf(m, c.i, c.j), c.index);
        EXPECT_EQ(cm(c.i, c.j), c.index);
    }
}

// Every position the band layout offers, the band proper and its fill-in
// room, has a place of its own inside the block.
TEST(MatrixBand, BandAndFillInPositionsAreDistinctPlacesOfTheBlock)
{
    struct Case {
        int rows, cols, kl, ku;
    };
    Case const cases[] = {{5, 5, 2, 1}, {5, 3, 1, 1}, {3, 5, 1, 2}, {4, 4, 0, 2}, {6, 6, 0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " KL " << c.kl << " KU " << c.ku);
        OrvMatrixBanded m;
        m.Dimension(c.rows, c.cols, c.kl, c.ku);
        int const ldab = 2 * c.kl + c.ku + 1;
        ASSERT_EQ(m.GetStorageSize(), c.cols * ldab);
        std::set<std::ptrdiff_t> places;
        for (int j = 0; j < c.cols; ++j) {
            for (int i = j - c.kl - c.ku; i <= j + c.kl; ++i) {
                std::ptrdiff_t const k = IndexOf(m, i, j);
                EXPECT_GE(k, 0);
                EXPECT_LT(k, m.GetStorageSize());
                // Row KL + KU + i - j of column j.
                EXPECT_EQ(k, (c.kl + c.ku + i - j) + static_cast<std::ptrdiff_t>(j) * ldab);
                places.insert(k);
            }
        }
        EXPECT_EQ(places.size(), static_cast<std::size_t>(m.GetStorageSize()));
    }
}

TEST(MatrixBand, DimensionAlwaysRecordsWidthsAndKeepsFlags)
{
    struct Case {
        char const* name;
        unsigned flagsBefore;
        int rows, cols, kl, ku;
        int storage;
    };
    Case const cases[] = {
        {"4x4 widths 1,1", 0, 4, 4, 1, 1, 16},
        {"4x4 widths 1,2", 0, 4, 4, 1, 2, 20},
        {"symmetric upper band", kSymmetricBit, 4, 4, 0, 2, 12},
        {"not square keeps symmetric and triangular", kSymmetricBit | kTriangularBit | kUsesLowerBit, 5, 3, 0, 2,
         9},
        {"no columns", 0, 3, 0, 1, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OrvMatrixBanded m;
        m.Dimension(7, 7, 3, 3);  // earlier widths are replaced
        SetFlags(m, c.flagsBefore);
        m.Dimension(c.rows, c.cols, c.kl, c.ku);
        EXPECT_EQ(m.GetRowDim(), c.rows);
        EXPECT_EQ(m.GetColDim(), c.cols);
        EXPECT_EQ(m.GetLowerBandWidth(), c.kl);
        EXPECT_EQ(m.GetUpperBandWidth(), c.ku);
        EXPECT_EQ(m.GetStorageSize(), c.storage);
        EXPECT_EQ(RecordProbe::FlagByte(m), c.flagsBefore | kBandedBit);
    }
}

TEST(MatrixBand, SameSizesStillGiveANewBlock)
{
    FAULT_REQUIRE_COUNTING();
    OrvMatrixBanded m;
    m.DimensionSquare(4, 1, 1);
    long long const live = fault::LiveArrays();
    long long const made = fault::ArrayAllocations();
    m.DimensionSquare(4, 1, 1);
    EXPECT_ARRAY_ALLOCATIONS(made + 1);
    EXPECT_LIVE_ARRAYS(live);
}

// Packed storage: the stored triangle column by column, counted here by
// walking it, against the element access.
TEST(MatrixBand, PackedAccessWalksTheStoredTriangleColumnByColumn)
{
    for (int n : {1, 3, 5}) {
        for (bool lower : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " lower " << lower);
            OrvMatrixPacked m;
            SetFlags(m, true, false, lower);
            m.DimensionSquare(n, -1, -1);
            ASSERT_EQ(m.GetStorageSize(), n * (n + 1) / 2);
            NumberElements(m);
            OrvMatrixPacked const& cm = m;
            int k = 0;
            for (int j = 0; j < n; ++j) {
                int const first = lower ? j : 0;
                int const last = lower ? n - 1 : j;
                for (int i = first; i <= last; ++i, ++k) {
                    EXPECT_EQ(IndexOf(m, i, j), k);
                    EXPECT_EQ(cm(i, j), k);
                    EXPECT_EQ(cm(j, i), k);  // the mirror maps onto it
                }
            }
            EXPECT_EQ(k, m.GetStorageSize());
        }
    }
}

// SetIdentity zeroes every double in use, then writes the diagonal through
// the element access; the expected places are found by the storage rule.
TEST(MatrixBand, SetIdentityOnDenseBandAndNonSquare)
{
    struct Case {
        char const* name;
        bool band;
        int rows, cols, kl, ku;
        bool symmetric, usesLower;
    };
    Case const cases[] = {
        {"dense 3x5", false, 3, 5, -1, -1, false, false},
        {"dense 5x3", false, 5, 3, -1, -1, false, false},
        {"dense symmetric", false, 4, 4, -1, -1, true, false},
        {"dense symmetric lower", false, 4, 4, -1, -1, true, true},
        {"band symmetric 0,2", true, 4, 4, 0, 2, true, false},
        {"band 5x5 with fill-in", true, 5, 5, 1, 2, false, false},
        {"band 5x3", true, 5, 3, 1, 1, false, false},
        {"band 3x5", true, 3, 5, 2, 1, false, false},
        {"never dimensioned", false, 0, 0, -1, -1, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OrvMatrix dense;
        OrvMatrixBanded band;
        OrvGenericMatrix& m = c.band ? static_cast<OrvGenericMatrix&>(band) : dense;
        if (c.rows > 0) {
            m.Dimension(c.rows, c.cols, c.kl, c.ku);
        }
        SetFlags(m, c.symmetric, false, c.usesLower);
        for (int k = 0; k < m.GetStorageSize(); ++k) {
            m.GetElements()[k] = -9.0;
        }
        RecordState const before = StateOf(m);
        m.SetIdentity();
        int const n = c.rows < c.cols ? c.rows : c.cols;
        std::vector<double> expected(static_cast<std::size_t>(m.GetStorageSize()), 0.0);
        for (int i = 0; i < n; ++i) {
            // Dense: row i of column i.  Band: row KL + KU of column i.
            int const place = c.band ? (c.kl + c.ku) + i * (2 * c.kl + c.ku + 1) : i + i * c.rows;
            expected[static_cast<std::size_t>(place)] = 1.0;
        }
        RecordState after = StateOf(m);
        EXPECT_EQ(after.values, expected);
        after.values = before.values;
        EXPECT_EQ(after, before);  // record untouched
    }
}

TEST(MatrixBand, SwapHandsBlocksAndRecordsBothWays)
{
    long long const live = fault::LiveArrays();
    {
        auto a = std::make_unique<OrvMatrix>();
        a->Dimension(2, 3, -1, -1);
        NumberElements(*a);
        auto b = std::make_unique<OrvMatrix>();
        b->Dimension(4, 4, 1, 2);
        SetFlags(*b, true, true, true);
        for (int k = 0; k < 16; ++k) {
            b->GetElements()[k] = 100 + k;
        }
        RecordState const stateA = StateOf(*a);
        RecordState const stateB = StateOf(*b);
        long long const made = fault::ArrayAllocations();

        a->Swap(*b);
        EXPECT_EQ(StateOf(*a), stateB);
        EXPECT_EQ(StateOf(*b), stateA);
        EXPECT_ARRAY_ALLOCATIONS(made);
        EXPECT_LIVE_ARRAYS(live + 2);

        // Destroying one releases the block it now holds; the other's
        // elements stay intact.
        b.reset();
        EXPECT_LIVE_ARRAYS(live + 1);
        EXPECT_EQ(StateOf(*a), stateB);

        // A Dimension releases only the block held now (the sanitizer and
        // valgrind runs would see a second release).
        a->Dimension(1, 1, -1, -1);
        EXPECT_LIVE_ARRAYS(live + 1);
    }
    EXPECT_LIVE_ARRAYS(live);
}

TEST(MatrixBand, SwapWithItselfChangesNothing)
{
    OrvMatrixBanded m;
    m.Dimension(5, 3, 1, 1);
    SetFlags(m, true, false, true);
    NumberElements(m);
    RecordState const before = StateOf(m);
    m.Swap(m);
    EXPECT_EQ(StateOf(m), before);
}

TEST(MatrixBand, SwapBetweenClassesKeepsEachObjectsClass)
{
    long long const live = fault::LiveArrays();
    {
        OrvMatrix dense;
        dense.Dimension(3, 3, -1, -1);
        OrvMatrixBanded band;
        band.Dimension(4, 4, 1, 1);
        NumberElements(dense);
        NumberElements(band);
        RecordState const stateDense = StateOf(dense);
        RecordState const stateBand = StateOf(band);
        dense.Swap(band);
        EXPECT_EQ(StateOf(dense), stateBand);
        EXPECT_EQ(StateOf(band), stateDense);
        EXPECT_EQ(DynamicClass(dense), typeid(OrvMatrix));
        EXPECT_EQ(DynamicClass(band), typeid(OrvMatrixBanded));
        // Such matrices are only dimensioned again, swapped back or
        // destroyed.
        band.Swap(dense);
        EXPECT_EQ(StateOf(dense), stateDense);
        EXPECT_EQ(StateOf(band), stateBand);
        // Each reads by its own rule again: dense (1, 2) at index 1 + 2 * 3,
        // band (1, 2) at row 1 + 1 + 1 - 2 of column 2, index 1 + 2 * 4.
        EXPECT_EQ(IndexOf(Opaque(dense), 1, 2), 7);
        EXPECT_EQ(IndexOf(Opaque(band), 1, 2), 9);
    }
    EXPECT_LIVE_ARRAYS(live);
}

}  // namespace
