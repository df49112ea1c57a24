#include "engine/math/collision/box_box_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

const KxAABB kBox{{0, 0, 0}, {10, 10, 10}};
constexpr float kR2 = 0.70710678f; // 1/√2
constexpr float kR3 = 0.57735027f; // 1/√3

struct Case {
    const char* what;
    KxAABB a, b;
    bool result;
    KxVector3 pointA, pointB, normal;
    float distance;
};

TEST(ContactAABBAABB, WorkedCasesGiveTheirPointsNormalsAndDistances)
{
    const Case cases[] = {
        {"B's corner inside A", kBox, {{8, 2, 3}, {12, 4, 5}}, true, {10, 2, 3}, {8, 2, 3}, {1, 0, 0}, -2},
        {"B's corner tested before A's", kBox, {{9, 0, 5}, {12, 5, 11}}, true, {10, 0, 5}, {9, 0, 5}, {1, 0, 0}, -1},
        {"equal x and y: y wins", kBox, {{9, 9, 2}, {12, 12, 4}}, true, {9, 10, 2}, {9, 9, 2}, {0, 1, 0}, -1},
        {"B inside A: the minimum side wins", kBox, {{1, 2, 3}, {9, 8, 7}}, true, {1, 8, 0}, {1, 8, 7}, {0, 0, -1}, -7},
        {"touching faces", kBox, {{10, 2, 3}, {12, 4, 5}}, true, {10, 2, 3}, {10, 2, 3}, {1, 0, 0}, 0},
        {"face apart, B's corner", kBox, {{2, 3, 12}, {4, 5, 14}}, false, {2, 3, 10}, {2, 3, 12}, {0, 0, 1}, 2},
        {"face apart, A's corner", kBox, {{-5, -5, 12}, {15, 15, 14}}, false, {0, 10, 10}, {0, 10, 12}, {0, 0, 1}, 2},
        {"face apart, crossing bar", kBox, {{-5, 4, 12}, {15, 6, 14}}, false, {0, 4, 10}, {0, 4, 12}, {0, 0, 1}, 2},
        {"edges along y", kBox, {{12, 2, 12}, {14, 4, 14}}, false, {10, 2, 10}, {12, 2, 12}, {kR2, 0, kR2}, 2.8284271f},
        {"corners", kBox, {{12, 12, 12}, {14, 14, 14}}, false, {10, 10, 10}, {12, 12, 12}, {kR3, kR3, kR3}, 3.4641016f},
        {"flat boxes: both edges short",
         {{0, 0, 5}, {10, 10, 5}},
         {{12, 12, 5}, {14, 14, 5}},
         false,
         {10, 10, 5},
         {12, 12, 5},
         {kR2, kR2, 0},
         2.8284271f},
        {"A flat: A's edge short",
         {{0, 0, 5}, {10, 10, 5}},
         {{12, 12, 3}, {14, 14, 8}},
         false,
         {10, 10, 5},
         {12, 12, 5},
         {kR2, kR2, 0},
         2.8284271f},
        {"B flat: B's edge short",
         {{0, 0, 3}, {10, 10, 8}},
         {{12, 12, 5}, {14, 14, 5}},
         false,
         {10, 10, 5},
         {12, 12, 5},
         {kR2, kR2, 0},
         2.8284271f},
    };
    for (const Case& c : cases) {
        KxContactInfo a, b;
        EXPECT_EQ(KxCollision::contactAABBAABB(c.a, c.b, &a, &b, true, true), c.result) << c.what;
        EXPECT_TRUE(recordNear(a, {c.pointA, c.normal, c.distance, c.result})) << c.what;
        EXPECT_TRUE(recordNear(b, {c.pointB, -c.normal, c.distance, c.result})) << c.what;
        EXPECT_TRUE(recordsMirror(a, b)) << c.what;
        EXPECT_EQ(a.travelled, 0.0f) << c.what;
    }
}

// No corner of either contact face lies inside the other box: the points are
// the centre of the overlap on A's face and its image on B's.
TEST(ContactAABBAABB, OverlapWithoutAnInsideCornerGivesTheOverlapCentre)
{
    struct Through {
        const char* what;
        KxAABB b;
        KxVector3 pointA, pointB, normal;
        float distance;
    };
    const Through cases[] = {
        {"bar across the top", {{-5, 4, 8}, {15, 6, 12}}, {5, 5, 10}, {5, 5, 8}, {0, 0, 1}, -2},
        {"slab through the side", {{-5, -5, 2}, {15, 15, 3}}, {5, 5, 0}, {5, 5, 3}, {0, 0, -1}, -3},
    };
    for (const Through& c : cases) {
        KxContactInfo a, b;
        a.set({99, 99, 99}, {0, 0, 0}, 99.0f, 0.0f, false);
        EXPECT_TRUE(KxCollision::contactAABBAABB(kBox, c.b, &a, &b, true, true)) << c.what;
        EXPECT_TRUE(recordNear(a, {c.pointA, c.normal, c.distance, true})) << c.what;
        EXPECT_TRUE(recordNear(b, {c.pointB, -c.normal, c.distance, true})) << c.what;
    }
}

TEST(ContactAABBAABB, SeparationSwitchClearLeavesDisjointBoxesUnmeasured)
{
    KxContactInfo a, b;
    a.set({1, 2, 3}, {0, 1, 0}, 7.0f, 8.0f, true);
    b = a;
    EXPECT_FALSE(KxCollision::contactAABBAABB(kBox, {{12, 12, 12}, {14, 14, 14}}, &a, &b, true, false));
    for (const KxContactInfo* info : {&a, &b}) {
        EXPECT_TRUE(recordNear(*info, {{1, 2, 3}, {0, 1, 0}, 7.0f, true}));
        EXPECT_EQ(info->travelled, 8.0f);
    }
    // Overlapping boxes are answered all the same.
    EXPECT_TRUE(KxCollision::contactAABBAABB(kBox, {{8, 2, 3}, {12, 4, 5}}, &a, &b, true, false));
    EXPECT_EQ(a.depth, -2.0f);
}

TEST(ContactAABBAABB, PointsSwitchClearWritesZeroPointsAndKeepsTheRest)
{
    const KxAABB others[] = {
        {{8, 2, 3}, {12, 4, 5}}, {{2, 3, 12}, {4, 5, 14}}, {{12, 2, 12}, {14, 4, 14}}, {{12, 12, 12}, {14, 14, 14}}};
    for (const KxAABB& other : others) {
        KxContactInfo withPoints, a, b;
        const bool result = KxCollision::contactAABBAABB(kBox, other, &withPoints, nullptr, true, true);
        a.set({9, 9, 9}, {}, 0.0f, 0.0f, false);
        b = a;
        EXPECT_EQ(KxCollision::contactAABBAABB(kBox, other, &a, &b, false, true), result);
        EXPECT_TRUE(recordNear(a, {{0, 0, 0}, withPoints.normal, withPoints.depth, result}));
        EXPECT_TRUE(recordNear(b, {{0, 0, 0}, -withPoints.normal, withPoints.depth, result}));
    }
}

// Faces apart and crossing, far from the origin, where the edge pairs'
// absolute tolerance often misses by rounding: the points still lie in the
// overlap of both faces, pB = pA + n·gap.
TEST(ContactAABBAABB, CrossingFacesGivePointsInBothFacesAtAnyScale)
{
    RandomShapes random(99u);
    for (const float scale : {1.0f, 1000.0f, 100000.0f}) {
        for (int i = 0; i < 200; ++i) {
            const float o = random.uniform(0, 1) * scale;
            const KxAABB a{{o, o, o}, {o + scale * 0.7f, o + scale * 0.9f, o + scale * 0.8f}};
            const float y0 = a.minpos.y + random.uniform(0.1f, 0.8f) * scale * 0.9f;
            const KxAABB b{{a.minpos.x - random.uniform(0, 1) * scale, y0, a.maxpos.z + random.uniform(0.01f, 0.5f)},
                           {a.maxpos.x + random.uniform(0, 1) * scale, y0, a.maxpos.z + scale}};
            KxContactInfo infoA, infoB;
            EXPECT_FALSE(KxCollision::contactAABBAABB(a, b, &infoA, &infoB, true, true));
            const float slack = scale * 1e-6f;
            EXPECT_EQ(infoA.depth, b.minpos.z - a.maxpos.z);
            EXPECT_EQ(infoA.point.z, a.maxpos.z);
            EXPECT_GE(infoA.point.x, a.minpos.x - slack);
            EXPECT_LE(infoA.point.x, a.maxpos.x + slack);
            EXPECT_NEAR(infoA.point.y, y0, slack);
            EXPECT_TRUE(vectorNear(infoB.point, infoA.point + infoA.normal * infoA.depth, slack));
        }
    }
}

} // namespace
