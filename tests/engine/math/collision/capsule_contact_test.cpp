#include "engine/math/collision/capsule_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/sphere_plane_contact.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

// Along x from 0 to 4, radius 1.
const KxCapsule kCapsule{{0, 0, 0}, {4, 0, 0}, 1};

TEST(ContactCapsuleCapsule, ClosestAxisPointsGiveTheNormal)
{
    struct Case {
        const char* what;
        KxCapsule b;
        bool result;
        ExpectedRecord a, bRecord;
    };
    const Case cases[] = {
        {"apart",
         {{2, 5, -1}, {2, 5, 1}, 2},
         false,
         {{2, 1, 0}, {0, 1, 0}, 2, false},
         {{2, 3, 0}, {0, -1, 0}, 2, false}},
        {"touching exactly",
         {{2, 3, -1}, {2, 3, 1}, 2},
         true,
         {{2, 1, 0}, {0, 1, 0}, 0, true},
         {{2, 1, 0}, {0, -1, 0}, 0, true}},
        // Crossing axes: X runs along A's axis, so Y made normal to it.
        {"crossing axes",
         {{2, 0, -1}, {2, 0, 1}, 0.5f},
         true,
         {{2, 1, 0}, {0, 1, 0}, -1.5f, true},
         {{2, -0.5f, 0}, {0, -1, 0}, -1.5f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo a, b;
        EXPECT_EQ(KxCollision::contactCapsuleCapsule(kCapsule, c.b, &a, &b), c.result) << c.what;
        EXPECT_TRUE(recordNear(a, c.a)) << c.what;
        EXPECT_TRUE(recordNear(b, c.bRecord)) << c.what;
        EXPECT_TRUE(recordsMirror(a, b)) << c.what;
    }
}

TEST(ContactCapsuleCapsule, CrossingAxesOffXFallBackToX)
{
    const KxCapsule a{{0, 0, 0}, {0, 4, 0}, 1};
    const KxCapsule b{{-1, 2, 0}, {1, 2, 0}, 1};
    KxContactInfo infoA, infoB;
    EXPECT_TRUE(KxCollision::contactCapsuleCapsule(a, b, &infoA, &infoB));
    EXPECT_TRUE(recordNear(infoA, {{1, 2, 0}, {1, 0, 0}, -2, true}));
}

// A capsule whose axis is a point is the sphere at p0, and each record still
// describes its own shape.
TEST(ContactCapsuleCapsule, DegenerateCapsulesAreSpheres)
{
    const KxCapsule point{{2, 3, 0}, {2, 3, 0}, 0.5f};
    KxContactInfo a, b, sphereA, sphereB;
    EXPECT_FALSE(KxCollision::contactCapsuleCapsule(point, kCapsule, &a, &b));
    EXPECT_TRUE(recordNear(a, {{2, 2.5f, 0}, {0, -1, 0}, 1.5f, false}));
    EXPECT_TRUE(recordNear(b, {{2, 1, 0}, {0, 1, 0}, 1.5f, false}));
    EXPECT_FALSE(KxCollision::contactCapsuleCapsule(kCapsule, point, &b, &a));
    EXPECT_TRUE(recordNear(b, {{2, 1, 0}, {0, 1, 0}, 1.5f, false}));
    EXPECT_TRUE(KxCollision::contactCapsuleCapsule(point, {{2, 3.5f, 0}, {2, 3.5f, 0}, 1}, &a, &b));
    KxCollision::contactSphereSphere({2, 3, 0, 0.5f}, {2, 3.5f, 0, 1}, &sphereA, &sphereB);
    EXPECT_TRUE(recordNear(a, {sphereA.point, sphereA.normal, sphereA.depth, true}, 0.0f));
    EXPECT_TRUE(recordNear(b, {sphereB.point, sphereB.normal, sphereB.depth, true}, 0.0f));
}

TEST(ContactCapsuleThin, WriteTheCapsuleRecordAndTheOtherShapesParameter)
{
    KxContactInfo info;
    float param = NAN;
    info.set({}, {}, 0.0f, 9.0f, true); // stale: the flag and second value are written
    EXPECT_FALSE(KxCollision::contactCapsuleLine(kCapsule, {{2, 3, -5}, {0, 0, 1}}, &info, &param));
    EXPECT_FLOAT_EQ(param, 5.0f);
    EXPECT_TRUE(recordNear(info, {{2, 1, 0}, {0, 1, 0}, 2, false}));
    EXPECT_EQ(info.travelled, 0.0f);

    // Passing 0.5 over the axis; the parameter is a length from the segment's p0.
    EXPECT_TRUE(KxCollision::contactCapsuleSegment(kCapsule, {{2, -3, 0.5f}, {2, 3, 0.5f}}, &info, &param));
    EXPECT_FLOAT_EQ(param, 3.0f);
    EXPECT_TRUE(recordNear(info, {{2, 0, 1}, {0, 0, 1}, -0.5f, true}));

    // Through the axis: the fallback normal, Y made normal to the axis along X.
    EXPECT_TRUE(KxCollision::contactCapsuleRay(kCapsule, {{2, 3, 0}, {0, -1, 0}}, &info, &param));
    EXPECT_FLOAT_EQ(param, 3.0f);
    EXPECT_TRUE(recordNear(info, {{2, 1, 0}, {0, 1, 0}, -1, true}));

    // Touching exactly is a hit.
    EXPECT_TRUE(KxCollision::contactCapsuleLine(kCapsule, {{-5, 1, 0}, {1, 0, 0}}, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::contactCapsuleRay(kCapsule, {{2, 1, -5}, {0, 0, 1}}, nullptr, nullptr));
}

TEST(ContactCapsuleThin, DegenerateCapsuleIsAnsweredByTheSphereTest)
{
    const KxCapsule point{{1, 2, 3}, {1, 2, 3}, 0.5f};
    const KxSphere sphere{1, 2, 3, 0.5f};
    const KxLine line{{0, 0, 0}, {0, 0, 1}};
    const KxLineSegment segment{{0, 0, 0}, {0, 0, 4}};
    const KxRay ray{{0, 0, 0}, {0, 0, 1}};
    KxContactInfo capsuleInfo, sphereInfo;
    float capsuleParam = NAN, sphereParam = NAN;
    auto expectSame = [&](bool capsuleResult, bool sphereResult, const char* what) {
        EXPECT_EQ(capsuleResult, sphereResult) << what;
        EXPECT_EQ(capsuleParam, sphereParam) << what;
        EXPECT_TRUE(
            recordNear(capsuleInfo, {sphereInfo.point, sphereInfo.normal, sphereInfo.depth, sphereInfo.hit}, 0.0f))
            << what;
    };
    expectSame(KxCollision::contactCapsuleLine(point, line, &capsuleInfo, &capsuleParam),
               KxCollision::contactSphereLine(sphere, line, &sphereInfo, &sphereParam), "line");
    expectSame(KxCollision::contactCapsuleSegment(point, segment, &capsuleInfo, &capsuleParam),
               KxCollision::contactSphereSegment(sphere, segment, &sphereInfo, &sphereParam), "segment");
    expectSame(KxCollision::contactCapsuleRay(point, ray, &capsuleInfo, &capsuleParam),
               KxCollision::contactSphereRay(sphere, ray, &sphereInfo, &sphereParam), "ray");
    capsuleParam = sphereParam = 0.0f;
    expectSame(KxCollision::contactCapsulePoint(point, {1, 2, 5}, &capsuleInfo),
               KxCollision::contactSpherePoint(sphere, {1, 2, 5}, &sphereInfo), "point");
}

TEST(ContactCapsuleSphere, NormalFromTheAxisAndZeroOnTheAxis)
{
    struct Case {
        const char* what;
        KxSphere sphere;
        bool result;
        ExpectedRecord capsule, sphereRecord;
    };
    const Case cases[] = {
        {"beside", {2, 0, 4, 1}, false, {{2, 0, 1}, {0, 0, 1}, 2, false}, {{2, 0, 3}, {0, 0, -1}, 2, false}},
        {"touching", {2, 0, 3, 2}, true, {{2, 0, 1}, {0, 0, 1}, 0, true}, {{2, 0, 1}, {0, 0, -1}, 0, true}},
        {"centre on the axis",
         {1, 0, 0, 0.5f},
         true,
         {{1, 0, 0}, {0, 0, 0}, -1.5f, true},
         {{1, 0, 0}, {0, 0, 0}, -1.5f, true}},
        {"on the axis line just past an end",
         {4.02f, 0, 0, 0.5f},
         true,
         {{4, 0, 0}, {0, 0, 0}, -1.48f, true},
         {{4.02f, 0, 0}, {0, 0, 0}, -1.48f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo capsule, sphere;
        EXPECT_EQ(KxCollision::contactCapsuleSphere(kCapsule, c.sphere, &capsule, &sphere), c.result) << c.what;
        EXPECT_TRUE(recordNear(capsule, c.capsule)) << c.what;
        EXPECT_TRUE(recordNear(sphere, c.sphereRecord)) << c.what;
        EXPECT_TRUE(recordsMirror(capsule, sphere)) << c.what;
    }
}

TEST(ContactCapsulePoint, PointsNearTheAxisTakeTheFallbackNormal)
{
    KxContactInfo info;
    // 0.01 off the axis towards z: the normal comes from the fixed axes, not the offset.
    EXPECT_TRUE(KxCollision::contactCapsulePoint(kCapsule, {2, 0, 0.01f}, &info));
    EXPECT_TRUE(recordNear(info, {{2, 1, 0}, {0, 1, 0}, -0.99f, true}));
    EXPECT_TRUE(KxCollision::contactCapsulePoint(kCapsule, {2, 0, 1}, &info));
    EXPECT_TRUE(recordNear(info, {{2, 0, 1}, {0, 0, 1}, 0, true}));
    EXPECT_FALSE(KxCollision::contactCapsulePoint(kCapsule, {-2, 0, 0}, &info));
    EXPECT_TRUE(recordNear(info, {{-1, 0, 0}, {-1, 0, 0}, 1, false}));
}

TEST(ContactCapsulePlane, AxisAgainstThePlaneMinusTheRadius)
{
    struct Case {
        const char* what;
        KxCapsule capsule;
        bool result;
        ExpectedRecord capsuleRecord, plane;
    };
    // The plane z = 0, normal +z.
    const Case cases[] = {
        {"above",
         {{0, 0, 3}, {0, 0, 5}, 1},
         false,
         {{0, 0, 2}, {0, 0, -1}, 2, false},
         {{0, 0, 0}, {0, 0, 1}, 2, false}},
        {"just touching is no hit",
         {{0, 0, 1}, {2, 0, 4}, 1},
         false,
         {{0, 0, 0}, {0, 0, -1}, 0, false},
         {{0, 0, 0}, {0, 0, 1}, 0, false}},
        {"reaching in",
         {{0, 0, 0.5f}, {0, 0, 5}, 1},
         true,
         {{0, 0, -0.5f}, {0, 0, -1}, -0.5f, true},
         {{0, 0, 0}, {0, 0, 1}, -0.5f, true}},
        // Crossing: pushed out the shorter way, away from the end nearer the plane.
        {"crossing, p0 nearer",
         {{0, 0, -1}, {0, 0, 3}, 1},
         true,
         {{0, 0, -2}, {0, 0, -1}, -2, true},
         {{0, 0, 0}, {0, 0, 1}, -2, true}},
        {"lying in the plane",
         {{0, 0, 0}, {4, 0, 0}, 1},
         true,
         {{0, 0, -1}, {0, 0, -1}, -1, true},
         {{0, 0, 0}, {0, 0, 1}, -1, true}},
        {"degenerate: the sphere test",
         {{0, 0, 3}, {0, 0, 3}, 1},
         false,
         {{0, 0, 2}, {0, 0, -1}, 2, false},
         {{0, 0, 0}, {0, 0, 1}, 2, false}},
    };
    for (const Case& c : cases) {
        KxContactInfo capsule, plane;
        EXPECT_EQ(KxCollision::contactCapsulePlane(c.capsule, {0, 0, 1, 0}, &capsule, &plane), c.result) << c.what;
        EXPECT_TRUE(recordNear(capsule, c.capsuleRecord)) << c.what;
        EXPECT_TRUE(recordNear(plane, c.plane)) << c.what;
        EXPECT_TRUE(recordsMirror(capsule, plane)) << c.what;
    }
}

} // namespace
