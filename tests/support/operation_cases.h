// One call of every public operation, in each of its copy modes and with its
// outputs aliased to its inputs where that is allowed, as a table of cases.
//
// A case builds its inputs from a seed alone, in matrices it allocates during
// the call (so their blocks follow the alignment offset in force then), makes
// one call and hands back everything the call produced.  Two runs of a case
// with the same seed must agree bit for bit whatever else the process does
// meanwhile: on another thread, or with another alignment offset.
//
// The inputs are large enough to go through the blocked kernels and the
// shared work buffers of an optimised BLAS, and the whole table still runs
// in a fraction of a second.
#ifndef ORVMATRIX_TESTS_SUPPORT_OPERATION_CASES_H
#define ORVMATRIX_TESTS_SUPPORT_OPERATION_CASES_H

#include <gtest/gtest.h>

#include <vector>

namespace operation_cases {

// Everything an operation call produced: its status(es) and every output
// value, in a fixed order.  Statuses, integers and dimensions are held as
// doubles too.  The first value is the call's status as LAPACK reports one,
// 0 for success (a bool result true, or a call without a result).
struct Outcome {
    std::vector<double> values;
};

struct Case {
    char const* name;
    Outcome (*run)(unsigned seed);
};

std::vector<Case> const& AllCases();

// Bit-for-bit equality (0.0 and -0.0 differ, NaNs compare by their bits),
// with the first difference spelled out when there is one.
::testing::AssertionResult BitIdentical(Outcome const& a, Outcome const& b);

}  // namespace operation_cases

#endif
