#include "engine/math/collision/overlap_box_sphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/math_expect.h"

namespace {

const KxAABB kBox{{0, 0, 0}, {2, 2, 2}};
const float kR = 0.70710678f;

TEST(SlabAABBLine, TouchingAtACornerOrAlongAFaceOverlaps)
{
    struct Case {
        const char* what;
        KxLine line;
        bool overlaps;
        float entry;
    };
    const Case cases[] = {
        {"through", {{-3, 1, 1}, {1, 0, 0}}, true, 3.0f},
        {"entering behind from", {{3, 1, 1}, {1, 0, 0}}, true, -3.0f},
        {"through a corner only", {{2, 2, 2}, {kR, -kR, 0}}, true, 0.0f},
        {"along a face", {{-1, 2, 1}, {1, 0, 0}}, true, 1.0f},
        {"past a corner", {{2.01f, 2, 2}, {kR, -kR, 0}}, false, 0.0f},
        {"parallel outside the slab", {{-1, 3, 1}, {1, 0, 0}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        float entry = NAN;
        EXPECT_EQ(KxCollision::slabAABBLine(kBox, c.line, &entry), c.overlaps) << c.what;
        EXPECT_EQ(KxCollision::testAABBLine(kBox, c.line), c.overlaps) << c.what;
        if (c.overlaps) {
            EXPECT_NEAR(entry, c.entry, 1e-5f) << c.what;
        }
    }
}

TEST(SlabAABBLine, ComponentBelowTheParallelLimitImposesNothingInsideItsSlab)
{
    // From deep below the box the line drifts 4.5 in x before it reaches the
    // box's height; with a component under 0.001 the x slab is not consulted.
    for (const float dx : {0.0009f, 0.0011f}) {
        const KxLine line{{1.99f, 1, -5000}, KxVector3{dx, 0, 1}.getNormalized()};
        EXPECT_EQ(KxCollision::testAABBLine(kBox, line), dx < 0.001f) << dx;
    }
}

TEST(SlabAABBRay, StartsInsideWithANegativeEntryAndMissesWhenPointingAway)
{
    struct Case {
        const char* what;
        KxRay ray;
        bool overlaps;
        float entry;
    };
    const Case cases[] = {
        {"towards", {{-3, 1, 1}, {1, 0, 0}}, true, 3.0f},
        {"from inside", {{1, 1, 1}, {1, 0, 0}}, true, -1.0f},
        {"pointing away", {{3, 1, 1}, {1, 0, 0}}, false, 0.0f},
        {"slanted past", {{-1, 5.5f, 1}, {kR, -kR, 0}}, false, 0.0f},
        {"slanted in", {{-1, 2.5f, 1}, {kR, -kR, 0}}, true, 1.0f / kR},
    };
    for (const Case& c : cases) {
        float entry = NAN;
        EXPECT_EQ(KxCollision::slabAABBRay(kBox, c.ray, &entry), c.overlaps) << c.what;
        EXPECT_EQ(KxCollision::testAABBRay(kBox, c.ray), c.overlaps) << c.what;
        if (c.overlaps) {
            EXPECT_NEAR(entry, c.entry, 1e-5f) << c.what;
        }
    }
}

TEST(SlabAABBSegment, ClipsToTheSegmentLengthAndTreatsAShortSegmentAsAPoint)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        bool overlaps;
        float entry;
    };
    const Case cases[] = {
        {"through", {{-1, 1, 1}, {3, 1, 1}}, true, 1.0f},
        {"from inside", {{1, 1, 1}, {5, 1, 1}}, true, -1.0f},
        {"ending exactly on a face", {{-2, 1, 1}, {0, 1, 1}}, true, 2.0f},
        {"ending just before it", {{-2, 1, 1}, {-0.001f, 1, 1}}, false, 0.0f},
        {"starting past the box", {{3, 1, 1}, {5, 1, 1}}, false, 0.0f},
        {"short, inside", {{1, 1, 1}, {1.0001f, 1, 1}}, true, 0.0f},
        {"short, on a corner", {{2, 2, 2}, {2, 2, 2}}, true, 0.0f},
        {"short, outside", {{3, 1, 1}, {3.0001f, 1, 1}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        float entry = NAN;
        EXPECT_EQ(KxCollision::slabAABBSegment(kBox, c.segment, &entry), c.overlaps) << c.what;
        EXPECT_EQ(KxCollision::testAABBSegment(kBox, c.segment), c.overlaps) << c.what;
        if (c.overlaps) {
            EXPECT_NEAR(entry, c.entry, 1e-5f) << c.what;
        }
    }
}

TEST(TestAABBPlane, TouchingOverlapsOnEitherSide)
{
    struct Case {
        KxPlane plane;
        bool overlaps;
    };
    const Case cases[] = {
        {{1, 0, 0, -1}, true},  // through the middle
        {{1, 0, 0, -2}, true},  // touching the x = 2 face
        {{-1, 0, 0, 2}, true},  // the same plane facing the other way
        {{1, 0, 0, -3}, false}, // beyond the box
        {{-1, 0, 0, 3}, false},
        {{kR, kR, 0, -4 * kR}, true}, // touching the (2, 2) edge
        {{kR, kR, 0, -4.01f * kR}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::testAABBPlane(kBox, c.plane), c.overlaps)
            << c.plane.x << ", " << c.plane.y << ", " << c.plane.d;
    }
}

TEST(SphereTests, TouchingCountsAsOverlapping)
{
    struct Case {
        const char* what;
        bool actual, expected;
    };
    const KxSphere unit{0, 0, 0, 1};
    const Case cases[] = {
        {"spheres touching", KxCollision::testSphereSphere(unit, {2, 0, 0, 1}), true},
        {"spheres apart", KxCollision::testSphereSphere(unit, {2.01f, 0, 0, 1}), false},
        {"point on the surface", KxCollision::testSpherePoint(unit, {0, 1, 0}), true},
        {"point outside", KxCollision::testSpherePoint(unit, {0, 1.01f, 0}), false},
        {"box face touching", KxCollision::testAABBSphere(kBox, {3, 1, 1, 1}), true},
        {"box corner out of reach", KxCollision::testAABBSphere(kBox, {2.6f, 2.6f, 2.6f, 1}), false},
        {"box around the sphere", KxCollision::testAABBSphere(kBox, {1, 1, 1, 0.1f}), true},
        {"line touching", KxCollision::testSphereLine({{-5, 1, 0}, {1, 0, 0}}, unit), true},
        {"line apart", KxCollision::testSphereLine({{-5, 1.01f, 0}, {1, 0, 0}}, unit), false},
        {"segment end touching", KxCollision::testSphereSegment({{1, 0, 0}, {3, 0, 0}}, unit), true},
        {"segment short of it", KxCollision::testSphereSegment({{1.01f, 0, 0}, {3, 0, 0}}, unit), false},
        {"ray towards", KxCollision::testSphereRay({{5, 0, 0}, {-1, 0, 0}}, unit), true},
        {"ray away", KxCollision::testSphereRay({{5, 0, 0}, {1, 0, 0}}, unit), false},
        {"ray origin touching", KxCollision::testSphereRay({{1, 0, 0}, {1, 0, 0}}, unit), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(TestSphereOBB, MeasuresInBoxSpace)
{
    // Rotated 45° about z, centred at (10, 0, 0): the corner (±1, ±1) of the
    // local square lies √2 from the centre along world x and y.
    KxMatrix44 coord = axisRotation(2, 0.78539816f);
    coord.setRow(3, {10, 0, 0, 1});
    const KxOBB box{coord, {1, 1, 1}};
    const float corner = std::sqrt(2.0f);
    struct Case {
        KxSphere sphere;
        bool overlaps;
    };
    const Case cases[] = {
        {{10, 0, 0, 0.1f}, true},
        {{10 + corner + 0.5f, 0, 0, 0.49f}, false}, // beyond the corner
        {{10 + corner + 0.5f, 0, 0, 0.51f}, true},
        {{10 + 2 * kR, 2 * kR, 0, 0.99f}, false}, // 1 out from the middle of a face
        {{10 + 2 * kR, 2 * kR, 0, 1.01f}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::testSphereOBB(c.sphere, box), c.overlaps)
            << c.sphere.x << ", " << c.sphere.y << " r " << c.sphere.r;
    }
    // Axes of length 2 halve box space: the radius is halved with it, so the
    // box reaching x = 2 is still measured exactly.
    KxMatrix44 scaled;
    for (int i = 0; i < 3; ++i)
        scaled.m[i][i] = 2.0f;
    const KxOBB big{scaled, {1, 1, 1}};
    EXPECT_TRUE(KxCollision::testSphereOBB({2.9f, 0, 0, 1}, big));
    EXPECT_FALSE(KxCollision::testSphereOBB({3.1f, 0, 0, 1}, big));
}

} // namespace
