// Running out of memory: Dimension, the assignments and the conversions with
// every allocation failing in turn, and sizes that cannot be represented.
#include "matrix/matrix.h"
#include "support/fault_injection.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <vector>

using namespace testing_support;

namespace {

// After a failed Dimension the matrix holds no block and is 0 x 0; widths and
// flags are those it had.  Everything that may still be done with it is
// safe and sees an empty matrix.
void ExpectEmptyAfterFailure(OrvGenericMatrix& m, RecordState const& before)
{
    EXPECT_EQ(m.GetElements(), nullptr);
    EXPECT_EQ(RecordProbe::Buffer(m), nullptr);
    EXPECT_EQ(m.GetStorageSize(), 0);
    EXPECT_EQ(m.GetRowDim(), 0);
    EXPECT_EQ(m.GetColDim(), 0);
    EXPECT_EQ(m.GetLowerBandWidth(), before.lower);
    EXPECT_EQ(m.GetUpperBandWidth(), before.upper);
    EXPECT_EQ(RecordProbe::FlagByte(m), before.flags);

    m.SetZero();
    m.SetIdentity();
    if (auto* dense = dynamic_cast<OrvMatrix*>(&m)) {
        *dense *= 2.0;
        OrvMatrix copy;
        copy = *dense;
        EXPECT_EQ(copy.GetStorageSize(), 0);
    }
    RecordState const empty = StateOf(m);
    EXPECT_TRUE(empty.values.empty());
    m.DimensionSquare(2, 0, 0);
    EXPECT_EQ(m.GetRowDim(), 2);
    EXPECT_NE(m.GetElements(), nullptr);
}

std::unique_ptr<OrvGenericMatrix> MakeMatrix(char kind)
{
    switch (kind) {
        case 'd': return std::unique_ptr<OrvGenericMatrix>(new OrvMatrix);
        case 'b': return std::unique_ptr<OrvGenericMatrix>(new OrvMatrixBanded);
        default: return std::unique_ptr<OrvGenericMatrix>(new OrvMatrixPacked);
    }
}

// Sizes whose storage, or storage plus the 8 spare doubles, is no int: they
// fail like exhausted memory before anything is allocated.  Should a guard
// let one through, the test allocator refuses the request (up to 32 GiB
// here) and counts it, so the test fails without taking the memory.
TEST(MatrixFault, UnrepresentableSizesThrowBadAlloc)
{
    struct Case {
        char const* name;
        char kind;  // 'd' dense, 'b' band, 'p' packed
        int rows, cols, kl, ku;
    };
    Case const cases[] = {
        {"rows x cols beyond int", 'd', 65536, 65536, -1, -1},
        {"rows x cols just beyond int", 'd', INT_MAX, 2, -1, -1},
        {"rows x cols far beyond int", 'd', INT_MAX, INT_MAX, -1, -1},
        {"count + 8 beyond int", 'd', 1, INT_MAX - 7, -1, -1},
        {"negative count", 'd', 2, -3, -1, -1},
        {"band cols x height beyond int", 'b', 3, 1 << 20, 1 << 10, 0},
        {"band height beyond int", 'b', 3, 3, INT_MAX, INT_MAX},
        {"band both beyond int", 'b', INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {"band count + 8 beyond int", 'b', 4, INT_MAX, 0, 0},
        {"band negative height", 'b', 4, 4, -1, -1},
        {"packed order 65536", 'p', 65536, 65536, -1, -1},
        {"packed order INT_MAX", 'p', INT_MAX, INT_MAX, -1, -1},
    };
    long long const live = fault::LiveArrays();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        long long const oversized = fault::OversizedRequests();
        auto m = MakeMatrix(c.kind);
        m->DimensionSquare(3, 1, 1);
        SetFlags(*m, true, true, false);
        RecordState const before = StateOf(*m);
        long long const made = fault::ArrayAllocations();
        EXPECT_THROW(m->Dimension(c.rows, c.cols, c.kl, c.ku), std::bad_alloc);
        EXPECT_ARRAY_ALLOCATIONS(made);
        EXPECT_EQ(fault::OversizedRequests(), oversized);
        ExpectEmptyAfterFailure(*m, before);
    }
    EXPECT_LIVE_ARRAYS(live);
}

TEST(MatrixFault, UnrepresentableConversionLeavesTargetUnchanged)
{
    OrvMatrixBanded source;  // 65536 x 65536 with one diagonal: small in band form
    source.DimensionSquare(65536, 0, 0);
    source.SetZero();
    OrvMatrix target;
    target.Dimension(2, 2, -1, -1);
    NumberElements(target, 1.0);
    RecordState const targetBefore = StateOf(target);
    RecordState const sourceBefore = StateOf(source);
    long long const oversized = fault::OversizedRequests();
    EXPECT_THROW(target = source, std::bad_alloc);
    EXPECT_EQ(fault::OversizedRequests(), oversized) << "the size guard let 65536 x 65536 through";
    EXPECT_EQ(StateOf(target), targetBefore);
    EXPECT_EQ(StateOf(source), sourceBefore);
}

// Dimension with the 1st, 2nd, ... allocation failing, for each class.
template <class M>
struct DimensionFixture {
    M m;
    RecordState before;
    DimensionFixture()
    {
        m.DimensionSquare(3, 1, 1);
        SetFlags(m, true, false, true);
        NumberElements(m, 1.0);
        before = StateOf(m);
    }
};

template <class M>
void RunDimensionFaults(int rows, int cols, int kl, int ku)
{
    long long const allocations = fault::ForEachAllocationFailure<DimensionFixture<M>>(
        [&](DimensionFixture<M>& f) { f.m.Dimension(rows, cols, kl, ku); },
        [&](DimensionFixture<M>& f, bool threw) {
            if (threw) {
                ExpectEmptyAfterFailure(f.m, f.before);
            } else {
                EXPECT_EQ(f.m.GetRowDim(), rows);
                EXPECT_EQ(f.m.GetColDim(), cols);
                EXPECT_NE(f.m.GetElements(), nullptr);
            }
        });
    EXPECT_EQ(allocations, 1);
}

TEST(MatrixFault, FailedDimensionLeavesNoBlock)
{
    FAULT_REQUIRE_COUNTING();
    RunDimensionFaults<OrvMatrix>(4, 5, -1, -1);
    RunDimensionFaults<OrvMatrixBanded>(5, 5, 1, 2);
    RunDimensionFaults<OrvMatrixPacked>(4, 4, -1, -1);
}

// Every kind of assignment with the 1st, 2nd, ... allocation failing: on
// failure no matrix changes at all (the target keeps even its block); on
// success only the target changes.
struct AssignFixture {
    OrvMatrix dense;
    OrvMatrix denseSource;
    OrvMatrixBanded band;
    OrvMatrixBanded bandSource;
    OrvMatrixPacked packedSource;
    OrvMatrix empty;

    AssignFixture()
    {
        dense.Dimension(3, 3, 0, 1);
        SetFlags(dense, true, false, true);
        denseSource.Dimension(2, 4, -1, -1);
        band.DimensionSquare(3, 0, 0);
        bandSource.Dimension(5, 3, 1, 1);
        SetFlags(bandSource, false, true, false);
        SetFlags(packedSource, true, false, true);
        packedSource.DimensionSquare(4, -1, -1);
        double base = 1.0;
        for (OrvGenericMatrix* m : All()) {
            NumberElements(*m, base);
            base += 100.0;
            before.push_back(StateOf(*m));
        }
    }
    std::vector<OrvGenericMatrix*> All() { return {&dense, &denseSource, &band, &bandSource, &packedSource, &empty}; }

    std::vector<RecordState> before;  // of every matrix above, in order
};

TEST(MatrixFault, FailedAssignmentChangesNothing)
{
    FAULT_REQUIRE_COUNTING();
    struct Case {
        char const* name;
        std::function<void(AssignFixture&)> op;
        std::function<OrvGenericMatrix&(AssignFixture&)> target;
        std::function<OrvGenericMatrix&(AssignFixture&)> source;
    };
    auto dense = [](AssignFixture& f) -> OrvGenericMatrix& { return f.dense; };
    auto band = [](AssignFixture& f) -> OrvGenericMatrix& { return f.band; };
    Case const cases[] = {
        {"deep copy", [](AssignFixture& f) { f.dense = f.denseSource; }, dense,
         [](AssignFixture& f) -> OrvGenericMatrix& { return f.denseSource; }},
        {"self-assignment",
         [](AssignFixture& f) {
             OrvMatrix const& alias = f.dense;
             f.dense = alias;
         },
         dense, dense},
        {"from an empty matrix", [](AssignFixture& f) { f.dense = f.empty; }, dense,
         [](AssignFixture& f) -> OrvGenericMatrix& { return f.empty; }},
        {"base assignment of band matrices",
         [](AssignFixture& f) {
             OrvGenericMatrix& target = f.band;
             target = f.bandSource;
         },
         band, [](AssignFixture& f) -> OrvGenericMatrix& { return f.bandSource; }},
        {"band conversion", [](AssignFixture& f) { f.dense = f.bandSource; }, dense,
         [](AssignFixture& f) -> OrvGenericMatrix& { return f.bandSource; }},
        {"packed conversion", [](AssignFixture& f) { f.dense = f.packedSource; }, dense,
         [](AssignFixture& f) -> OrvGenericMatrix& { return f.packedSource; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        long long const allocations = fault::ForEachAllocationFailure<AssignFixture>(
            c.op, [&](AssignFixture& f, bool threw) {
                std::vector<OrvGenericMatrix*> const all = f.All();
                OrvGenericMatrix const* target = &c.target(f);
                OrvGenericMatrix const& source = c.source(f);
                for (std::size_t k = 0; k < all.size(); ++k) {
                    RecordState const now = StateOf(*all[k]);
                    if (all[k] == target && !threw) {
                        EXPECT_NE(now.buffer, f.before[k].buffer);
                        EXPECT_EQ(now.rows, source.GetRowDim());
                        EXPECT_EQ(now.cols, source.GetColDim());
                        EXPECT_EQ(now.flags, RecordProbe::FlagByte(source));
                    } else {
                        // The block too: a failed assignment keeps the
                        // target's own.
                        EXPECT_EQ(now, f.before[k]) << "matrix " << k;
                    }
                }
            });
        EXPECT_EQ(allocations, 1);
    }
}

}  // namespace
