#include "engine/math/collision/overlap_capsule.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/overlap_box_sphere.h"

namespace {

// Axis along x from 0 to 4, radius 1.
const KxCapsule kCapsule{{0, 0, 0}, {4, 0, 0}, 1.0f};

TEST(CapsuleOverlap, TouchingAtTheRadiusCountsAsOverlapping)
{
    struct Case {
        const char* what;
        bool actual, expected;
    };
    const Case cases[] = {
        {"point on the side", KxCollision::testCapsulePoint(kCapsule, {2, 1, 0}), true},
        {"point beyond the side", KxCollision::testCapsulePoint(kCapsule, {2, 1.01f, 0}), false},
        {"point on the rounded end", KxCollision::testCapsulePoint(kCapsule, {5, 0, 0}), true},
        {"point past the rounded end", KxCollision::testCapsulePoint(kCapsule, {5.01f, 0, 0}), false},
        {"sphere touching", KxCollision::testCapsuleSphere(kCapsule, {2, 2, 0, 1}), true},
        {"sphere apart", KxCollision::testCapsuleSphere(kCapsule, {2, 2.01f, 0, 1}), false},
        {"capsule touching", KxCollision::testCapsuleCapsule(kCapsule, {{2, 2, -3}, {2, 2, 3}, 1}), true},
        {"capsule apart", KxCollision::testCapsuleCapsule(kCapsule, {{2, 2.01f, -3}, {2, 2.01f, 3}, 1}), false},
        {"box face touching", KxCollision::testCapsuleAABB(kCapsule, {{1, 1, -1}, {3, 2, 1}}), true},
        {"box apart", KxCollision::testCapsuleAABB(kCapsule, {{1, 1.01f, -1}, {3, 2, 1}}), false},
        {"box holding the capsule", KxCollision::testCapsuleAABB(kCapsule, {{-9, -9, -9}, {9, 9, 9}}), true},
        {"line touching", KxCollision::testCapsuleLine(kCapsule, {{2, -5, 1}, {0, 1, 0}}), true},
        {"line apart", KxCollision::testCapsuleLine(kCapsule, {{2, -5, 1.01f}, {0, 1, 0}}), false},
        {"segment touching", KxCollision::testCapsuleSegment(kCapsule, {{2, 1, -2}, {2, 1, 2}}), true},
        {"segment apart", KxCollision::testCapsuleSegment(kCapsule, {{6, 0, 0}, {8, 0, 0}}), false},
        {"ray towards", KxCollision::testCapsuleRay(kCapsule, {{2, -5, 0}, {0, 1, 0}}), true},
        {"ray away", KxCollision::testCapsuleRay(kCapsule, {{2, -5, 0}, {0, -1, 0}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(CapsuleOverlap, DegenerateCapsuleBehavesAsItsSphere)
{
    // p1 within √FLT_EPSILON of p0: the capsule is the sphere at p0.
    const KxCapsule dot{{1, 1, 1}, {1, 1, 1.0001f}, 0.5f};
    const KxSphere sphere{1, 1, 1, 0.5f};
    const KxAABB boxes[] = {{{1.4f, 0, 0}, {2, 2, 2}}, {{1.6f, 0, 0}, {2, 2, 2}}};
    for (const KxAABB& box : boxes) {
        EXPECT_EQ(KxCollision::testCapsuleAABB(dot, box), KxCollision::testAABBSphere(box, sphere));
    }
    const KxLine lines[] = {{{0, 1.4f, 1}, {1, 0, 0}}, {{0, 1.6f, 1}, {1, 0, 0}}};
    for (const KxLine& line : lines) {
        EXPECT_EQ(KxCollision::testCapsuleLine(dot, line), KxCollision::testSphereLine(line, sphere));
    }
    const KxLineSegment segments[] = {{{1.4f, 1, 1}, {3, 1, 1}}, {{1.6f, 1, 1}, {3, 1, 1}}};
    for (const KxLineSegment& segment : segments) {
        EXPECT_EQ(KxCollision::testCapsuleSegment(dot, segment), KxCollision::testSphereSegment(segment, sphere));
    }
    const KxRay rays[] = {{{1.4f, 1, 1}, {1, 0, 0}}, {{1.6f, 1, 1}, {1, 0, 0}}};
    for (const KxRay& ray : rays) {
        EXPECT_EQ(KxCollision::testCapsuleRay(dot, ray), KxCollision::testSphereRay(ray, sphere));
    }
    const KxVector3 points[] = {{1.5f, 1, 1}, {1.51f, 1, 1}};
    for (const KxVector3& point : points) {
        EXPECT_EQ(KxCollision::testCapsulePoint(dot, point), KxCollision::testSpherePoint(sphere, point));
    }
    EXPECT_TRUE(KxCollision::testCapsuleLine(dot, lines[0]));
    EXPECT_FALSE(KxCollision::testCapsuleLine(dot, lines[1]));
}

TEST(CapsuleOverlap, DegenerateCapsulesAgainstEachOther)
{
    const KxCapsule dotA{{0, 0, 0}, {0, 0, 0}, 1.0f};
    const KxCapsule dotB{{3, 0, 0}, {3, 0, 0}, 2.0f};
    const KxCapsule farB{{3.01f, 0, 0}, {3.01f, 0, 0}, 2.0f};
    EXPECT_TRUE(KxCollision::testCapsuleCapsule(dotA, dotB));
    EXPECT_FALSE(KxCollision::testCapsuleCapsule(dotA, farB));
    // A regular capsule against a dot, in both orders: the dot's p0 within
    // rA + rB of the axis.
    const KxCapsule regular{{-5, 3, 0}, {5, 3, 0}, 1.0f};
    EXPECT_TRUE(KxCollision::testCapsuleCapsule(regular, {{0, 1, 0}, {0, 1, 0}, 1.0f}));
    EXPECT_TRUE(KxCollision::testCapsuleCapsule({{0, 1, 0}, {0, 1, 0}, 1.0f}, regular));
    EXPECT_FALSE(KxCollision::testCapsuleCapsule(regular, {{0, 0.99f, 0}, {0, 0.99f, 0}, 1.0f}));
    EXPECT_FALSE(KxCollision::testCapsuleCapsule({{0, 0.99f, 0}, {0, 0.99f, 0}, 1.0f}, regular));
}

TEST(CapsulePlane, IsTwoSidedAndCrossingAlwaysOverlaps)
{
    const KxPlane ground{0, 1, 0, 0};
    const float s = 0.70710678f;
    struct Case {
        const char* what;
        KxCapsule capsule;
        bool overlaps;
    };
    const Case cases[] = {
        {"parallel 0.5 above", {{0, 0.5f, 0}, {4, 0.5f, 0}, 1}, true},
        {"parallel 0.5 below", {{0, -0.5f, 0}, {4, -0.5f, 0}, 1}, true},
        {"parallel 5 above", {{0, 5, 0}, {4, 5, 0}, 1}, false},
        {"parallel 5 below", {{0, -5, 0}, {4, -5, 0}, 1}, false},
        {"dot 0.5 above", {{0, 0.5f, 0}, {0, 0.5f, 0}, 1}, true},
        {"dot 5 below", {{0, -5, 0}, {0, -5, 0}, 1}, false},
        {"p0 nearer, exactly r above", {{0, 1, 0}, {0, 5, 0}, 1}, true},
        {"p0 nearer, exactly r below", {{0, -1, 0}, {0, -5, 0}, 1}, true},
        {"p1 nearer, exactly r above", {{0, 5, 0}, {0, 1, 0}, 1}, true},
        {"p1 nearer, just out of reach", {{0, 5, 0}, {0, 1.01f, 0}, 1}, false},
        {"crossing with radius 0", {{0, -1, 0}, {3 * s, 3 * s - 1, 0}, 0}, true},
        {"slanted, nearer end out of reach", {{0, 2, 0}, {3, 5, 0}, 1.5f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::testCapsulePlane(c.capsule, ground), c.overlaps) << c.what;
    }
}

} // namespace
