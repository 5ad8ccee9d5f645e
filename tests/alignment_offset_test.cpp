// The alignment offset moves every block by up to 32 bytes from its 32-byte
// boundary.  Results must not depend on it: every operation case run with
// its blocks at offsets 8, 24 and 32 gives bit for bit what it gives at 0.
#include "support/operation_cases.h"
#include "support/record_probe.h"

#include <gtest/gtest.h>

namespace {

using operation_cases::Case;
using operation_cases::Outcome;
using testing_support::OffsetGuard;

TEST(AlignmentOffset, EveryOperationGivesTheSameBitsAtEveryOffset)
{
    unsigned const seed = 2024;
    for (Case const& c : operation_cases::AllCases()) {
        SCOPED_TRACE(c.name);
        Outcome const atZero = c.run(seed);
        for (int const offset : {8, 24, 32}) {
            OffsetGuard const guard(offset);
            EXPECT_TRUE(operation_cases::BitIdentical(atZero, c.run(seed))) << "offset " << offset;
        }
    }
}

}  // namespace
