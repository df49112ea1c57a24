#include "engine/math/sin_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

TEST(SinTable, HoldsTheSinesOfAFullTurn)
{
    for (uint32_t i = 0; i < kSinTableSize; ++i) {
        const double expected = std::sin(2.0 * 3.14159265358979323846 * i / 4096.0);
        ASSERT_NEAR(sinTable[i], expected, 1e-6) << "entry " << i;
    }
    EXPECT_EQ(sinTable[0], 0.0f);
    EXPECT_EQ(sinTable[1024], 1.0f);
    EXPECT_EQ(sinTable[3072], -1.0f);
}

TEST(SinTable, LookupRoundsToTheNearestEntryWithoutWrapping)
{
    struct Case {
        float angle;
        uint32_t index;
    };
    const Case cases[] = {
        {0.0f, 0},
        {kPi / 2.0f, 1024},
        {-kPi / 2.0f, 3072},
        {kPi, 2048},
        {2.0f * kPi, 0},
        {0.6f / 651.898621f, 1},     // 0.6 of a step rounds up
        {0.4f / 651.898621f, 0},     // 0.4 rounds down
        {-1.4f / 651.898621f, 4095}, // negative angles wrap by the bit pattern
        {100.0f * kPi + kPi / 2.0f, 1024},
        {-1000.0f * kPi - kPi / 2.0f, 3072},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sinTableIndex(c.angle), c.index) << c.angle;

    EXPECT_EQ(sinTableSin(kPi / 2.0f), 1.0f);
    EXPECT_EQ(sinTableSin(-kPi / 2.0f), -1.0f);
    EXPECT_EQ(sinTableCos(0.0f), 1.0f);               // entry 1024
    EXPECT_EQ(sinTableCos(kPi), -1.0f);               // entry 3072
    EXPECT_EQ(sinTableCos(-kPi / 2.0f), sinTable[0]); // 3072 + 1024 wraps to 0
}

TEST(SinTable, LookupStaysCloseToTheSineOverManyTurns)
{
    // Half a table step of error at most: 2π/4096/2 ≈ 7.7e-4.
    for (float angle = -200.0f; angle < 200.0f; angle += 0.37f) {
        ASSERT_NEAR(sinTableSin(angle), std::sin(double(angle)), 8e-4) << angle;
        ASSERT_NEAR(sinTableCos(angle), std::cos(double(angle)), 8e-4) << angle;
    }
}

} // namespace
