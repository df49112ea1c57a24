#include "engine/math/collision/obb_overlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/obb_samples.h"

namespace {

// With unit axes each box-space member answers as the world-space measure:
// the closest distance (from the contact tests, which report it in world
// units then) against the radius, away from the touching band.
TEST(OBBOverlap, UnitAxesAgreeWithWorldDistances)
{
    RandomShapes shapes(21);
    int hits = 0, misses = 0;
    for (int n = 0; n < 400; ++n) {
        const KxOBB box = shapes.obb();

        const KxSphere sphere = shapes.sphere();
        KxVector3 nearest;
        const float centreDist = std::sqrt(KxCollision::closestPointOBB(box, sphere.getPos(), &nearest));
        if (std::fabs(centreDist - sphere.r) > 1e-3f) {
            const bool inside = centreDist <= sphere.r;
            EXPECT_EQ(KxCollision::testOBBSphere(box, sphere), inside) << n;
            inside ? ++hits : ++misses;
        }

        const KxVector3 point = shapes.point();
        const float pointDist = std::sqrt(KxCollision::closestPointOBB(box, point, &nearest));
        if (pointDist > 1e-3f || pointDist == 0.0f) {
            EXPECT_EQ(KxCollision::testOBBPoint(box, point), pointDist == 0.0f) << n;
        }

        const KxCapsule capsule = shapes.capsule();
        KxContactInfo info;
        KxCollision::contactOBBSegment(box, {capsule.p0, capsule.p1}, &info, nullptr);
        const float axisDist = std::fmax(info.depth, 0.0f);
        if (std::fabs(axisDist - capsule.r) > 1e-3f) {
            EXPECT_EQ(KxCollision::testOBBCapsule(box, capsule), axisDist <= capsule.r) << n;
            EXPECT_EQ(KxCollision::testCapsuleOBB(capsule, box), axisDist <= capsule.r) << n;
        }

        const KxLineSegment segment = shapes.segment();
        const bool segmentHit = KxCollision::contactOBBSegment(box, segment, &info, nullptr);
        if (std::fabs(info.depth) > 1e-3f) {
            EXPECT_EQ(KxCollision::testOBBSegment(box, segment), segmentHit) << n;
        }
        const KxLine line = shapes.line();
        const bool lineHit = KxCollision::contactOBBLine(box, line, &info, nullptr);
        // A line or ray that meets the box is answered where it enters: distance 0.
        if (info.depth > 1e-3f || info.depth < 1e-6f) {
            EXPECT_EQ(KxCollision::testOBBLine(box, line), lineHit) << n;
        }
        const KxRay ray = shapes.ray();
        const bool rayHit = KxCollision::contactOBBRay(box, ray, &info, nullptr);
        if (info.depth > 1e-3f || info.depth < 1e-6f) {
            EXPECT_EQ(KxCollision::testOBBRay(box, ray), rayHit) << n;
        }

        const KxOBB other = shapes.obb();
        EXPECT_EQ(KxCollision::testOBBOBB(box, other), KxCollision::contactOBBOBB(box, other, nullptr, nullptr));
        EXPECT_EQ(KxCollision::testOBBOBB(box, other), KxCollision::testOBBOBB(other, box));
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

// Axes of length 2 and extent 1 cover a world cube of half size 2; radii
// enter box space scaled by 1/2.
TEST(OBBOverlap, ScaledBoxScalesRadii)
{
    const KxOBB box = makeScaledOBB(2.0f, {0, 0, 0}, {1, 1, 1});
    // Box-space distance 1.25 − 1 against radius 0.5.
    EXPECT_TRUE(KxCollision::testOBBSphere(box, {2.5f, 0, 0, 1}));
    EXPECT_FALSE(KxCollision::testOBBSphere(box, {3.1f, 0, 0, 1}));
    EXPECT_TRUE(KxCollision::testOBBCapsule(box, {{2.5f, -5, 0}, {2.5f, 5, 0}, 1}));
    EXPECT_FALSE(KxCollision::testOBBCapsule(box, {{3.1f, -5, 0}, {3.1f, 5, 0}, 1}));
    EXPECT_TRUE(KxCollision::testOBBPoint(box, {2, 2, -2}));
    EXPECT_FALSE(KxCollision::testOBBPoint(box, {2.01f, 0, 0}));
    EXPECT_TRUE(KxCollision::testOBBLine(box, {{-9, 1.9f, 0}, {1, 0, 0}}));
    EXPECT_FALSE(KxCollision::testOBBRay(box, {{3, 1.9f, 0}, {1, 0, 0}}));
    EXPECT_TRUE(KxCollision::testOBBSegment(box, {{3, 3, 3}, {1.9f, 1.9f, 1.9f}}));
}

// The cylinder's radius enters box space unscaled: radius 1 at world
// distance 3.5 along row 0 (box space 1.75) reaches the box, although its
// surface stays 0.5 from the world cube.
TEST(OBBOverlap, ScaledBoxKeepsTheCylinderRadius)
{
    const KxOBB box = makeScaledOBB(2.0f, {0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(KxCollision::testCylinderOBB({{3.5f, -5, 0}, {3.5f, 5, 0}, 1}, box));
    EXPECT_FALSE(KxCollision::testCylinderOBB({{4.1f, -5, 0}, {4.1f, 5, 0}, 1}, box));
    // Unit axes, turned: the corner edge at x = √2.
    const KxOBB turned = makeOBB(axisRotation(2, 0.785398163f), {0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(KxCollision::testCylinderOBB({{2.4f, 0, -5}, {2.4f, 0, 5}, 1}, turned));
    EXPECT_FALSE(KxCollision::testCylinderOBB({{2.45f, 0, -5}, {2.45f, 0, 5}, 1}, turned));
}

TEST(OBBOverlap, DegenerateCapsuleFromEitherSlot)
{
    // Unit axes: the sphere test and the box-space point test agree.
    const KxOBB box = makeOBB(axisRotation(1, 0.5f), {1, 0, 0}, {1, 0.5f, 2});
    RandomShapes shapes(4);
    for (int n = 0; n < 200; ++n) {
        const KxVector3 p = shapes.point();
        const KxCapsule capsule{p, p, shapes.uniform(0.1f, 1.5f)};
        EXPECT_EQ(KxCollision::testCapsuleOBB(capsule, box), KxCollision::testOBBCapsule(box, capsule));
        EXPECT_EQ(KxCollision::testCapsuleOBB(capsule, box),
                  KxCollision::testSphereOBB({p.x, p.y, p.z, capsule.r}, box));
    }
}

TEST(OBBOverlap, AllZeroMatrixTestsAtTheOrigin)
{
    KxOBB box{};
    for (int r = 0; r < 4; ++r)
        box.coord.setRow(r, {0, 0, 0, 0});
    box.extent = {1, 1, 1};
    EXPECT_TRUE(KxCollision::testOBBPoint(box, {0.9f, -0.9f, 0}));
    EXPECT_FALSE(KxCollision::testOBBPoint(box, {1.1f, 0, 0}));
    EXPECT_TRUE(KxCollision::testOBBSphere(box, {1.5f, 0, 0, 0.6f}));
    EXPECT_TRUE(KxCollision::testOBBSegment(box, {{-3, 0, 0}, {3, 0, 0}}));
    EXPECT_FALSE(KxCollision::testOBBLine(box, {{0, 2, 0}, {1, 0, 0}}));
}

TEST(OBBOverlap, PlaneIsTwoSidedAndTouchingCounts)
{
    // Reach 2 along y, exactly.
    const KxOBB upright = makeOBB({0, 3, 0}, {1, 2, 1});
    EXPECT_TRUE(KxCollision::testOBBPlane(upright, {0, 1, 0, -5})); // touching from above
    EXPECT_TRUE(KxCollision::testOBBPlane(upright, {0, -1, 0, 1})); // touching from below
    EXPECT_FALSE(KxCollision::testOBBPlane(upright, {0, 1, 0, -5.01f}));
    EXPECT_FALSE(KxCollision::testOBBPlane(upright, {0, -1, 0, 0.99f}));

    // Turned: the reach is that of the highest corner.
    const KxOBB box = makeOBB(axisRotation(2, 0.6f), {0, 3, 0}, {1, 2, 1});
    float reach = 0;
    for (int c = 0; c < 8; ++c) {
        const KxVector3 local{c & 1 ? 1.0f : -1.0f, c & 2 ? 2.0f : -2.0f, c & 4 ? 1.0f : -1.0f};
        reach = std::fmax(reach, box.coord.transformPoint(local).y - 3);
    }
    const struct {
        const char* what;
        KxPlane plane;
        bool overlap;
    } cases[] = {
        {"cutting", {0, 1, 0, -3}, true},
        {"just under the top", {0, 1, 0, -(3 + reach - 0.01f)}, true},
        {"just over the bottom", {0, -1, 0, 3 - reach + 0.01f}, true},
        {"wholly below the plane", {0, 1, 0, -(3 + reach + 0.01f)}, false},
        {"wholly above, normal flipped", {0, -1, 0, 3 - reach - 0.01f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KxCollision::testOBBPlane(box, c.plane), c.overlap) << c.what;
}

TEST(OBBOverlap, AxisAlignedBoxAgainstOrientedBoxInBothOrders)
{
    const KxAABB aabb{{0, 0, 0}, {2, 2, 2}};
    const KxOBB turned = makeOBB(axisRotation(2, 0.785398f), {3.3f, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(KxCollision::testAABBOBB(aabb, turned)); // corner at x = 3.3 − 1.414
    EXPECT_TRUE(KxCollision::testOBBAABB(turned, aabb));
    const KxOBB apart = makeOBB(axisRotation(2, 0.785398f), {3.5f, 1, 1}, {1, 1, 1});
    EXPECT_FALSE(KxCollision::testAABBOBB(aabb, apart));
    EXPECT_FALSE(KxCollision::testOBBAABB(apart, aabb));
}

} // namespace
