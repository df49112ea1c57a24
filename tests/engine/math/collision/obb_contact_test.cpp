#include "engine/math/collision/obb_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/collision/obb_samples.h"

namespace {

constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0f;
constexpr float kRoot2 = 1.41421356f;

::testing::AssertionResult sameRecord(const KxContactInfo& actual, const KxContactInfo& expected, float tolerance)
{
    auto result = recordNear(actual, {expected.point, expected.normal, expected.depth, expected.hit}, tolerance);
    if (result && actual.travelled != expected.travelled) {
        return ::testing::AssertionFailure() << "second value " << actual.travelled;
    }
    return result;
}

// A box that is a pure translation answers as the axis-aligned test against
// [c − extent, c + extent], records and parameters included.
TEST(OBBContact, TranslatedBoxAnswersAsTheAxisAlignedBox)
{
    RandomShapes shapes(3);
    const KxVector3 centre{1.5f, -0.5f, 2.0f}, extent{1.0f, 2.0f, 0.5f};
    const KxOBB box = makeOBB(centre, extent);
    const KxAABB aabb{centre - extent, centre + extent};
    constexpr float kTol = 2e-5f;
    for (int n = 0; n < 300; ++n) {
        KxContactInfo got, want, got2, want2;
        float gotParam = 0, wantParam = 0;

        const KxCapsule capsule = shapes.capsule();
        EXPECT_EQ(KxCollision::contactOBBCapsule(box, capsule, &got, &got2),
                  KxCollision::contactAABBCapsule(aabb, capsule, &want, &want2));
        EXPECT_TRUE(sameRecord(got, want, kTol) && sameRecord(got2, want2, kTol)) << "capsule " << n;

        const KxLineSegment segment = shapes.segment();
        EXPECT_EQ(KxCollision::contactOBBSegment(box, segment, &got, &gotParam),
                  KxCollision::contactAABBSegment(aabb, segment, &want, &wantParam));
        EXPECT_TRUE(sameRecord(got, want, kTol)) << "segment " << n;
        EXPECT_NEAR(gotParam, wantParam, kTol) << "segment " << n;

        const KxLine line = shapes.line();
        EXPECT_EQ(KxCollision::contactOBBLine(box, line, &got, &gotParam),
                  KxCollision::contactAABBLine(aabb, line, &want, &wantParam));
        EXPECT_TRUE(sameRecord(got, want, kTol)) << "line " << n;
        EXPECT_NEAR(gotParam, wantParam, 1e-4f) << "line " << n;

        const KxRay ray = shapes.ray();
        EXPECT_EQ(KxCollision::contactOBBRay(box, ray, &got, &gotParam),
                  KxCollision::contactAABBRay(aabb, ray, &want, &wantParam));
        EXPECT_TRUE(sameRecord(got, want, kTol)) << "ray " << n;
        EXPECT_NEAR(gotParam, wantParam, 1e-4f) << "ray " << n;

        const KxSphere sphere = shapes.sphere();
        EXPECT_EQ(KxCollision::contactOBBSphere(box, sphere, &got, &got2),
                  KxCollision::contactSphereAABB(sphere, aabb, &want2, &want));
        EXPECT_TRUE(sameRecord(got, want, kTol) && sameRecord(got2, want2, kTol)) << "sphere " << n;

        const KxVector3 point = shapes.point();
        EXPECT_EQ(KxCollision::contactOBBPoint(box, point, &got), KxCollision::contactAABBPoint(aabb, point, &want));
        EXPECT_TRUE(sameRecord(got, want, kTol)) << "point " << n;
    }
}

TEST(OBBContact, RotatedBoxReportsWorldPointsAndNormals)
{
    // Turned 45° about z: the +x corner edge lies at x = √2.
    const KxOBB box = makeOBB(axisRotation(2, kQuarterPi), {0, 0, 0}, {1, 1, 1});
    KxContactInfo boxInfo, otherInfo;

    // A capsule across the corner edge, 0.5858 from it, radius 0.5.
    EXPECT_FALSE(KxCollision::contactOBBCapsule(box, {{2, -1, 0.3f}, {2, 1, 0.3f}, 0.5f}, &boxInfo, &otherInfo));
    EXPECT_TRUE(recordNear(boxInfo, {{kRoot2, 0, 0.3f}, {1, 0, 0}, 2 - kRoot2 - 0.5f, false}));
    EXPECT_TRUE(recordNear(otherInfo, {{1.5f, 0, 0.3f}, {-1, 0, 0}, 2 - kRoot2 - 0.5f, false}));

    // A sphere centre inside, nearest the top face: that face's normal, the
    // depth below it minus the radius.
    EXPECT_TRUE(KxCollision::contactOBBSphere(box, {0.1f, 0, 0.8f, 0.5f}, &boxInfo, &otherInfo));
    EXPECT_TRUE(recordNear(boxInfo, {{0.1f, 0, 1}, {0, 0, 1}, -0.7f, true}));
    EXPECT_TRUE(recordNear(otherInfo, {{0.1f, 0, 0.3f}, {0, 0, -1}, -0.7f, true}));

    // A segment passing the corner edge; position is along the segment.
    float position = -1;
    EXPECT_FALSE(KxCollision::contactOBBSegment(box, {{3, -2, 0}, {3, 2, 0}}, &boxInfo, &position));
    EXPECT_TRUE(recordNear(boxInfo, {{kRoot2, 0, 0}, {1, 0, 0}, 3 - kRoot2, false}));
    EXPECT_NEAR(position, 2.0f, 1e-5f);

    // A point beyond a face of the turned box.
    EXPECT_FALSE(KxCollision::contactOBBPoint(box, {2, 2, 0}, &boxInfo));
    EXPECT_TRUE(recordNear(
        boxInfo, {{0.5f * kRoot2, 0.5f * kRoot2, 0}, {0.5f * kRoot2, 0.5f * kRoot2, 0}, 2 * kRoot2 - 1, false}));
}

// Axes of length 2 and extent 1: a world cube of half size 2. Box-space
// distances come back unscaled, normals unit length; the line is
// renormalised in box space, the ray is not.
TEST(OBBContact, ScaledBoxMeasuresInBoxUnits)
{
    const KxOBB box = makeScaledOBB(2.0f, {0, 0, 0}, {1, 1, 1});
    KxContactInfo boxInfo, sphereInfo;
    // World centre 5 → box space 2.5: 2.5 − 1 − radius 1 = 0.5.
    EXPECT_FALSE(KxCollision::contactOBBSphere(box, {5, 0, 0, 1}, &boxInfo, &sphereInfo));
    EXPECT_TRUE(recordNear(boxInfo, {{2, 0, 0}, {1, 0, 0}, 0.5f, false}));
    EXPECT_TRUE(recordNear(sphereInfo, {{3, 0, 0}, {-1, 0, 0}, 0.5f, false}));

    float t = 0;
    EXPECT_TRUE(KxCollision::contactOBBLine(box, {{-10, 0, 0}, {1, 0, 0}}, &boxInfo, &t));
    EXPECT_NEAR(t, 4.0f, 1e-5f); // box-space from −5, unit direction
    EXPECT_TRUE(recordNear(boxInfo, {{-2, 0, 0}, {-1, 0, 0}, 0, true}));
    EXPECT_TRUE(KxCollision::contactOBBRay(box, {{-10, 0, 0}, {1, 0, 0}}, &boxInfo, &t));
    EXPECT_NEAR(t, 8.0f, 1e-5f); // box-space direction of length 0.5
    EXPECT_TRUE(recordNear(boxInfo, {{-2, 0, 0}, {-1, 0, 0}, 0, true}));
}

// A singular matrix: the identity stands in for the inverse, and records
// come back through the singular matrix; a normal it crushes stays unnormalised.
TEST(OBBContact, SingularBoxUsesTheIdentityInverse)
{
    KxOBB box = makeOBB({5, 5, 5}, {1, 1, 1});
    box.coord.setRow(0, {0, 0, 0, 0});
    box.coord.setRow(1, {0, 0, 0, 0});
    box.coord.setRow(2, {0, 0, 0, 0});
    KxContactInfo info;
    EXPECT_TRUE(KxCollision::contactOBBPoint(box, {0.5f, 0, 0}, &info)); // tested at the origin
    EXPECT_TRUE(recordNear(info, {{5, 5, 5}, {0, 0, 0}, -0.5f, true}));
    EXPECT_FALSE(KxCollision::contactOBBPoint(box, {5, 5, 5}, &info));

    // Only the x axis kept: the z face normal maps to zero.
    KxOBB flat = makeOBB({0, 0, 0}, {1, 1, 1});
    flat.coord.setRow(2, {0, 0, 0, 0});
    EXPECT_TRUE(KxCollision::contactOBBPoint(flat, {0, 0, 0.9f}, &info));
    EXPECT_EQ(info.normal.x, 0.0f);
    EXPECT_EQ(info.normal.z, 0.0f);
}

TEST(OBBContact, ZeroLineDirectionGivesFiniteResults)
{
    const KxOBB box = makeOBB(axisRotation(1, 0.4f), {0, 0, 0}, {1, 1, 1});
    const KxVector3 origins[] = {{0.2f, 0, 0}, {3, 0, 0}};
    for (const KxVector3& from : origins) {
        KxContactInfo info;
        float t = -1;
        KxCollision::contactOBBLine(box, {from, {0, 0, 0}}, &info, &t);
        EXPECT_TRUE(finiteVector(info.point) && finiteVector(info.normal) && std::isfinite(info.depth));
        EXPECT_TRUE(std::isfinite(t));
        KxCollision::contactOBBRay(box, {from, {0, 0, 0}}, &info, &t);
        EXPECT_TRUE(finiteVector(info.point) && finiteVector(info.normal) && std::isfinite(t));
    }
}

TEST(OBBContact, NullOutputsAreSkipped)
{
    const KxOBB box = makeOBB(axisRotation(0, 0.3f), {1, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(KxCollision::contactOBBCapsule(box, {{1, 0, 0}, {3, 0, 0}, 0.2f}, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::contactOBBLine(box, {{1, 0, 0}, {0, 1, 0}}, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::contactOBBSegment(box, {{1, 0, 0}, {3, 0, 0}}, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::contactOBBRay(box, {{-3, 0, 0}, {1, 0, 0}}, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::contactOBBSphere(box, {2, 0, 0, 0.5f}, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::contactOBBPoint(box, {1, 0, 0}, nullptr));
}

} // namespace
