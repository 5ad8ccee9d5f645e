#include "matrix/matrix.h"

#include <gtest/gtest.h>

TEST(Smoke, NewMatrixIsEmpty)
{
    OrvMatrix m;
    EXPECT_EQ(m.GetRowDim(), 0);
}
