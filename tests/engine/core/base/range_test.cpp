#include "engine/core/base/range.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(KxRange, StartIsTheSmallerAndLengthTheDistance)
{
    struct Case {
        int32_t a, b, start, length;
    };
    const Case cases[] = {
        {5, 2, 2, 3},
        {2, 5, 2, 3},
        {-4, 3, -4, 7},
        {7, 7, 7, 0},
        {INT32_MIN, INT32_MAX, INT32_MIN, -1}, // the distance wraps to 32 bits
    };
    for (const Case& c : cases) {
        const KxRange range(c.a, c.b);
        EXPECT_EQ(range.start, c.start) << c.a << "," << c.b;
        EXPECT_EQ(range.length, c.length) << c.a << "," << c.b;
    }
    EXPECT_EQ(KxRange(), KxRange(0, 0));
}

} // namespace
