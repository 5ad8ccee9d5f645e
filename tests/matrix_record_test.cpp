// The matrix record: construction, flags, dense sizing and access, the
// symmetric mapping, block alignment and deletion.
#include "matrix/matrix.h"
#include "support/fault_injection.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

using namespace testing_support;

namespace {

// Callers derive from the matrix classes, and none can be copy-constructed.
static_assert(!std::is_final<OrvMatrix>::value && !std::is_final<OrvMatrixBanded>::value &&
                  !std::is_final<OrvMatrixPacked>::value,
              "matrix classes are open to derivation");
static_assert(!std::is_copy_constructible<OrvMatrix>::value && !std::is_copy_constructible<OrvMatrixBanded>::value &&
                  !std::is_copy_constructible<OrvMatrixPacked>::value,
              "matrices are copied by assignment only");
static_assert(std::is_abstract<OrvGenericMatrix>::value, "the base is not instantiated alone");

std::vector<std::unique_ptr<OrvGenericMatrix>> OneOfEachClass()
{
    std::vector<std::unique_ptr<OrvGenericMatrix>> all;
    all.emplace_back(new OrvMatrix);
    all.emplace_back(new OrvMatrixBanded);
    all.emplace_back(new OrvMatrixPacked);
    return all;
}

TEST(MatrixRecord, NewMatrixOfEveryClassIsEmpty)
{
    long long const live = fault::LiveArrays();
    {
        auto all = OneOfEachClass();
        for (auto& m : all) {
            EXPECT_EQ(m->GetRowDim(), 0);
            EXPECT_EQ(m->GetColDim(), 0);
            EXPECT_EQ(m->GetLowerBandWidth(), -1);
            EXPECT_EQ(m->GetUpperBandWidth(), -1);
            EXPECT_EQ(m->GetElements(), nullptr);
            EXPECT_EQ(RecordProbe::Buffer(*m), nullptr);
            EXPECT_EQ(m->GetStorageSize(), 0);
            EXPECT_EQ(RecordProbe::FlagByte(*m), 0u);
            EXPECT_FALSE(m->SymmetricQ());
            EXPECT_FALSE(m->TriangularQ());
            EXPECT_FALSE(m->UsesLowerQ());
            m->SetZero();  // nothing to write
        }
        EXPECT_LIVE_ARRAYS(live);
    }
    EXPECT_LIVE_ARRAYS(live);
}

TEST(MatrixRecord, FlagsShareOneByteSymmetricLowest)
{
    struct Case {
        bool symmetric, triangular, usesLower, banded;
        unsigned byte;
    };
    Case const cases[] = {
        {true, false, false, false, kSymmetricBit},
        {false, true, false, false, kTriangularBit},
        {false, false, false, true, kBandedBit},
        {false, false, true, false, kUsesLowerBit},
        {true, true, true, true, kSymmetricBit | kTriangularBit | kBandedBit | kUsesLowerBit},
    };
    for (Case const& c : cases) {
        OrvMatrix m;
        if (c.banded) {
            m.Dimension(2, 2, 0, 0);
        }
        SetFlags(m, c.symmetric, c.triangular, c.usesLower);
        EXPECT_EQ(RecordProbe::FlagByte(m), c.byte);
        EXPECT_EQ(m.SymmetricQ(), c.symmetric);
        EXPECT_EQ(m.TriangularQ(), c.triangular);
        EXPECT_EQ(m.UsesLowerQ(), c.usesLower);
    }
}

TEST(MatrixRecord, FlagSettersToggleEachFlagAlone)
{
    OrvMatrix m;
    m.SetSymmetric(true);
    m.SetTriangular(true);
    m.SetUsesLower();
    m.SetSymmetric(false);
    EXPECT_EQ(RecordProbe::FlagByte(m), kTriangularBit | kUsesLowerBit);
    m.SetTriangular(false);
    m.SetUsesUpper();
    EXPECT_EQ(RecordProbe::FlagByte(m), 0u);
}

TEST(MatrixRecord, DenseAccessIsColumnMajor)
{
    OrvMatrix m;
    m.Dimension(3, 4, -1, -1);
    NumberElements(m);
    OrvMatrix const& c = m;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(IndexOf(m, i, j), i + 3 * j) << i << "," << j;
            EXPECT_EQ(c(i, j), i + 3 * j) << i << "," << j;
        }
    }
    EXPECT_EQ(IndexOf(m, 2, 3), 11);
    // The block is writable through a const matrix, as the operations need.
    c.GetElements()[11] = -1.0;
    EXPECT_EQ(c(2, 3), -1.0);
}

// Symmetric mapping in both triangles, for every class whose access applies
// it.  Each row gives the index reached by (i, j) in a 4 x 4 matrix.
TEST(MatrixRecord, SymmetricMappingLandsInStoredTriangle)
{
    struct Case {
        bool symmetric, usesLower;
        int i, j, index;
    };
    Case const cases[] = {
        {true, false, 2, 0, 8}, {true, false, 0, 2, 8}, {true, false, 1, 1, 5},
        {true, true, 2, 0, 2},  {true, true, 0, 2, 2},  {true, true, 1, 1, 5},
        {false, false, 2, 0, 2}, {false, false, 0, 2, 8}, {false, true, 0, 2, 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "symmetric " << c.symmetric << " lower " << c.usesLower << " (" << c.i
                                        << "," << c.j << ")");
        OrvMatrix m;
        m.Dimension(4, 4, -1, -1);
        NumberElements(m);
        SetFlags(m, c.symmetric, false, c.usesLower);
        OrvMatrix const& cm = m;
        EXPECT_EQ(IndexOf(m, c.i, c.j), c.index);
        EXPECT_EQ(cm(c.i, c.j), c.index);
        // The base's own definition follows the dense rule too.
        EXPECT_EQ(&m.OrvGenericMatrix::operator()(c.i, c.j) - m.GetElements(), c.index);
        EXPECT_EQ(cm.OrvGenericMatrix::operator()(c.i, c.j), c.index);
    }
}

TEST(MatrixRecord, SymmetricWriteIsReadFromBothSides)
{
    for (bool lower : {false, true}) {
        OrvMatrix m;
        m.Dimension(4, 4, -1, -1);
        SetFlags(m, true, false, lower);
        m(2, 0) = 7.5;
        EXPECT_EQ(m(0, 2), 7.5);
        EXPECT_EQ(m.GetElements()[lower ? 2 : 8], 7.5);
        // Flags are read at every access: without the flag each pair is
        // its own element again.
        m.SetSymmetric(false);
        EXPECT_EQ(IndexOf(m, 2, 0), 2);
        EXPECT_EQ(IndexOf(m, 0, 2), 8);
    }
}

// Dimension of a dense matrix: storage, widths, banded and the flags.  Each
// case runs its calls in order on a matrix that first gets `flags`.
TEST(MatrixRecord, DimensionRulesForWidthsAndFlags)
{
    struct Call {
        int rows, cols, lower, upper;
    };
    struct Case {
        char const* name;
        unsigned flagsBefore;  // symmetric, triangular, usesLower bits
        std::vector<Call> calls;
        int storage, lower, upper;
        unsigned flagsAfter;
    };
    Case const cases[] = {
        {"plain 3x4", 0, {{3, 4, -1, -1}}, 12, -1, -1, 0},
        {"widths kept through -1", 0, {{4, 4, 1, 2}, {4, 4, -1, -1}}, 16, 1, 2, kBandedBit},
        {"one negative width gives no band", 0, {{4, 4, 2, -1}}, 16, -1, -1, 0},
        {"one negative width keeps widths", 0, {{4, 4, 1, 2}, {4, 4, 2, -1}}, 16, 1, 2, kBandedBit},
        {"zero widths are a band", 0, {{4, 4, 0, 0}}, 16, 0, 0, kBandedBit},
        {"new widths replace old", 0, {{4, 4, 1, 2}, {4, 4, 3, 0}}, 16, 3, 0, kBandedBit},
        {"widths kept when not square", 0, {{4, 4, 1, 2}, {3, 5, -1, -1}}, 15, 1, 2, kBandedBit},
        {"not square clears symmetric and triangular", kSymmetricBit | kTriangularBit | kUsesLowerBit,
         {{3, 4, -1, -1}}, 12, -1, -1, kUsesLowerBit},
        {"square keeps every flag", kSymmetricBit | kTriangularBit | kUsesLowerBit, {{5, 5, -1, -1}}, 25, -1, -1,
         kSymmetricBit | kTriangularBit | kUsesLowerBit},
        {"no rows", 0, {{0, 5, -1, -1}}, 0, -1, -1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OrvMatrix m;
        SetFlags(m, c.flagsBefore);
        for (Call const& call : c.calls) {
            m.Dimension(call.rows, call.cols, call.lower, call.upper);
        }
        Call const& last = c.calls.back();
        EXPECT_EQ(m.GetRowDim(), last.rows);
        EXPECT_EQ(m.GetColDim(), last.cols);
        EXPECT_EQ(m.GetStorageSize(), c.storage);
        EXPECT_EQ(m.GetLowerBandWidth(), c.lower);
        EXPECT_EQ(m.GetUpperBandWidth(), c.upper);
        EXPECT_EQ(RecordProbe::FlagByte(m), c.flagsAfter);
        // Even an empty block has its 8 spare doubles behind it.
        EXPECT_NE(m.GetElements(), nullptr);
    }
}

TEST(MatrixRecord, EveryDimensionTakesANewBlockAndReleasesTheOld)
{
    FAULT_REQUIRE_COUNTING();
    OrvMatrix m;
    m.Dimension(3, 3, -1, -1);
    long long const live = fault::LiveArrays();
    long long const made = fault::ArrayAllocations();
    m.Dimension(3, 3, -1, -1);
    EXPECT_ARRAY_ALLOCATIONS(made + 1);
    EXPECT_LIVE_ARRAYS(live);
}

// DimensionSquare goes through the virtual Dimension, so a derived class (or
// the band class) gets its own rule.
template <class Base>
class RecordingDimension : public Base {
public:
    void Dimension(int rows, int cols, int lower, int upper) override
    {
        calls.push_back({rows, cols, lower, upper});
        Base::Dimension(rows, cols, lower, upper);
    }
    std::vector<std::vector<int>> calls;
};

TEST(MatrixRecord, DimensionSquareCallsVirtualDimension)
{
    RecordingDimension<OrvMatrix> dense;
    dense.DimensionSquare(3, -1, -1);
    RecordingDimension<OrvMatrixBanded> band;
    band.DimensionSquare(4, 1, 2);
    EXPECT_EQ(dense.calls, (std::vector<std::vector<int>>{{3, 3, -1, -1}}));
    EXPECT_EQ(dense.GetStorageSize(), 9);
    EXPECT_EQ(band.calls, (std::vector<std::vector<int>>{{4, 4, 1, 2}}));
    EXPECT_EQ(band.GetStorageSize(), 20);
}

TEST(MatrixRecord, SetZeroClearsEveryDoubleInUse)
{
    OrvMatrixBanded band;
    band.Dimension(4, 4, 1, 1);  // fill-in room and outside places included
    OrvMatrix dense;
    dense.Dimension(2, 3, -1, -1);
    for (OrvGenericMatrix* m : {static_cast<OrvGenericMatrix*>(&band), static_cast<OrvGenericMatrix*>(&dense)}) {
        for (int k = 0; k < m->GetStorageSize(); ++k) {
            m->GetElements()[k] = -3.0;
        }
        m->SetZero();
        EXPECT_EQ(std::vector<double>(m->GetElements(), m->GetElements() + m->GetStorageSize()),
                  std::vector<double>(static_cast<std::size_t>(m->GetStorageSize()), 0.0));
    }
}

// Where the aligned start of a block lies relative to its raw start.
void ExpectAligned(OrvGenericMatrix const& m, int offset)
{
    auto const start = reinterpret_cast<std::uintptr_t>(m.GetElements());
    auto const raw = reinterpret_cast<std::uintptr_t>(RecordProbe::Buffer(m));
    ASSERT_NE(raw, 0u);
    EXPECT_EQ((start - static_cast<std::uintptr_t>(offset)) % 32, 0u) << "offset " << offset;
    // At most 31 bytes to the boundary plus the offset, all in the 8 spare
    // doubles, so every double in use lies inside the array.
    EXPECT_GE(start - raw, static_cast<std::uintptr_t>(offset));
    EXPECT_LE(start - raw, static_cast<std::uintptr_t>(offset + 31));
}

TEST(MatrixRecord, EveryBlockStartsOnTheBoundaryPlusOffset)
{
    for (int offset : {0, 8, 32}) {
        SCOPED_TRACE(offset);
        OffsetGuard guard(offset);
        EXPECT_EQ(orvmatrix_get_mkl_misalignment(), offset);
        OrvMatrix dense;
        dense.Dimension(3, 4, -1, -1);
        OrvMatrix empty;
        empty.Dimension(0, 5, -1, -1);
        OrvMatrixBanded band;
        band.Dimension(5, 5, 1, 2);
        OrvMatrixPacked packed;
        packed.DimensionSquare(4, -1, -1);
        for (OrvGenericMatrix* m : std::vector<OrvGenericMatrix*>{&dense, &empty, &band, &packed}) {
            ExpectAligned(*m, offset);
        }
    }
    EXPECT_EQ(orvmatrix_get_mkl_misalignment(), 0);
}

// The offset in force when a block is taken places it for good.  Blocks
// taken after a change use the new offset, copies included, and every block
// goes back by its raw start whatever the offset has become meanwhile (the
// sanitizer build and valgrind see a release at any other address).
TEST(MatrixRecord, OffsetAppliesOnlyToLaterBlocks)
{
    long long const live = fault::LiveArrays();
    {
        OrvMatrix m;
        m.Dimension(4, 4, -1, -1);
        NumberElements(m);
        std::vector<double> const values = StateOf(m).values;
        OffsetGuard guard(8);
        OrvMatrix copy;
        copy = m;
        ExpectAligned(copy, 8);
        EXPECT_EQ(StateOf(copy).values, values);
        OrvMatrixBanded band;
        band.Dimension(3, 3, 1, 0);
        ExpectAligned(band, 8);
        m.Dimension(4, 4, -1, -1);  // releases the block taken under offset 0
        ExpectAligned(m, 8);
        EXPECT_LIVE_ARRAYS(live + 3);
    }  // the offset is back to 0 before the blocks taken under 8 go
    EXPECT_LIVE_ARRAYS(live);
}

TEST(MatrixRecord, NextAlignedAddressRoundsUpThenAddsOffset)
{
    struct Case {
        int offset;
        int shiftIn;   // bytes past a 32-byte boundary
        int shiftOut;  // bytes past that boundary of the result
    };
    Case const cases[] = {
        {0, 0, 0}, {0, 1, 32}, {0, 31, 32}, {0, 32, 32}, {8, 0, 8}, {8, 1, 40}, {32, 1, 64},
    };
    alignas(32) static unsigned char area[128];
    for (Case const& c : cases) {
        OffsetGuard guard(c.offset);
        double* const p = reinterpret_cast<double*>(area + c.shiftIn);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(next_aligned_adr(p)), area + c.shiftOut)
            << "offset " << c.offset << " shift " << c.shiftIn;
    }
}

TEST(MatrixRecord, DeletionThroughBasePointerReleasesTheBlock)
{
    FAULT_REQUIRE_COUNTING();
    long long const live = fault::LiveArrays();
    auto all = OneOfEachClass();
    for (auto& m : all) {
        m->DimensionSquare(3, 1, 1);
    }
    EXPECT_LIVE_ARRAYS(live + 3);
    all.clear();
    EXPECT_LIVE_ARRAYS(live);
}

// delete[] on an array of matrices runs each element's destructor, which
// must give back the block that element holds, whichever class it is.
template <class M>
void DeleteArrayOfDimensioned(long long live)
{
    M* const array = new M[3];
    for (int k = 0; k < 3; ++k) {
        array[k].DimensionSquare(k + 1, 0, 1);
    }
    EXPECT_LIVE_ARRAYS(live + 4);  // the array and three blocks
    delete[] array;
    EXPECT_LIVE_ARRAYS(live);
}

TEST(MatrixRecord, DeletingAnArrayReleasesEveryBlock)
{
    long long const live = fault::LiveArrays();
    DeleteArrayOfDimensioned<OrvMatrix>(live);
    DeleteArrayOfDimensioned<OrvMatrixBanded>(live);
    DeleteArrayOfDimensioned<OrvMatrixPacked>(live);
}

}  // namespace
