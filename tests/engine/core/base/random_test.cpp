#include "engine/core/base/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(KxRandom, SequenceFromEachSeed)
{
    struct Case {
        int32_t seed;
        uint32_t first[4];
    };
    const Case cases[] = {
        {4357, {0xBC0F4C1C, 0xB8B3E92F, 0xE676C24A, 0x4B78A701}},
        {0, {0x3910EE3A, 0x25E6E2EF, 0xEA8E25B1, 0x4661189D}},
        {-1, {0x023599DC, 0x9191EE9C, 0x456F0DAB, 0x2D66AD5B}},
    };
    for (const Case& c : cases) {
        KxRandom random(c.seed);
        for (uint32_t expected : c.first)
            EXPECT_EQ(random.rand(), expected) << "seed " << c.seed;
    }
}

TEST(KxRandom, DefaultConstructionAndReseedingEqualSeed4357)
{
    KxRandom byDefault;
    KxRandom seeded(4357);
    KxRandom reseeded(99);
    for (int i = 0; i < 10; ++i)
        reseeded.rand();
    reseeded.seed(4357);
    for (int i = 0; i < 100; ++i) {
        const uint32_t expected = seeded.rand();
        EXPECT_EQ(byDefault.rand(), expected);
        EXPECT_EQ(reseeded.rand(), expected);
    }
}

TEST(KxRandom, RandfScalesTheNextWordBy2ToTheMinus32)
{
    KxRandom a(7);
    KxRandom b(7);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t word = a.rand();
        const float f = b.randf();
        EXPECT_EQ(f, static_cast<float>(word) * 0x1p-32f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        if (word & 0x80000000u)
            EXPECT_GE(f, 0.5f);
        else
            EXPECT_LE(f, 0.5f);
    }
}

TEST(KxRandom, UnitVectorFollowsItsTwoDraws)
{
    KxRandom random;
    KxRandom draws;
    double sumY = 0.0;
    constexpr int kCount = 4000;
    for (int i = 0; i < kCount; ++i) {
        const KxVector3 v = random.randUnitVector();
        const float u1 = draws.randf();
        const float u2 = draws.randf();
        const float y = 2.0f * u1 - 1.0f;
        const float r = std::sqrt(1.0f - y * y);
        const float angle = u2 * 2.0f * 3.14159265358979323846f;
        EXPECT_EQ(v.y, y);
        EXPECT_FLOAT_EQ(v.x, std::cos(angle) * r);
        EXPECT_FLOAT_EQ(v.z, std::sin(angle) * r);
        EXPECT_NEAR(v.length(), 1.0f, 1e-5f);
        EXPECT_EQ(v.w, 0.0f);
        sumY += v.y;
    }
    // Uniform on the sphere: y is uniform in [-1, 1].
    EXPECT_NEAR(sumY / kCount, 0.0, 0.05);
}

} // namespace
