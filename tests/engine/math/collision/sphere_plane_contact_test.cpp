#include "engine/math/collision/sphere_plane_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/contact_expect.h"

namespace {

TEST(ContactSphereSphere, NormalFromAToBAndCloseCentresFallBackToX)
{
    struct Case {
        const char* what;
        KxSphere a, b;
        bool result;
        ExpectedRecord recordA, recordB;
    };
    const Case cases[] = {
        {"apart",
         {0, 0, 0, 1},
         {0, 4, 0, 2},
         false,
         {{0, 1, 0}, {0, 1, 0}, 1, false},
         {{0, 2, 0}, {0, -1, 0}, 1, false}},
        {"exactly touching",
         {0, 0, 0, 1},
         {0, 3, 0, 2},
         true,
         {{0, 1, 0}, {0, 1, 0}, 0, true},
         {{0, 1, 0}, {0, -1, 0}, 0, true}},
        {"same centre",
         {1, 2, 3, 1},
         {1, 2, 3, 2},
         true,
         {{2, 2, 3}, {1, 0, 0}, -3, true},
         {{-1, 2, 3}, {-1, 0, 0}, -3, true}},
        {"centres 0.03 apart",
         {0, 0, 0, 1},
         {0, 0.03f, 0, 2},
         true,
         {{1, 0, 0}, {1, 0, 0}, -2.97f, true},
         {{-2, 0.03f, 0}, {-1, 0, 0}, -2.97f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo a, b;
        EXPECT_EQ(KxCollision::contactSphereSphere(c.a, c.b, &a, &b), c.result) << c.what;
        EXPECT_TRUE(recordNear(a, c.recordA)) << c.what;
        EXPECT_TRUE(recordNear(b, c.recordB)) << c.what;
        EXPECT_TRUE(recordsMirror(a, b)) << c.what;
    }
}

// Below the fallback distance the distance stays the centres' own: a sphere
// smaller than the fallback reach is not reported as penetrating a point
// outside it.
TEST(ContactSpherePoint, DistanceAgreesWithTheHitForTinySpheres)
{
    KxContactInfo info;
    EXPECT_FALSE(KxCollision::contactSpherePoint({0, 0, 0, 0.01f}, {0.02f, 0, 0}, &info));
    EXPECT_TRUE(recordNear(info, {{0.01f, 0, 0}, {1, 0, 0}, 0.01f, false}));
    EXPECT_TRUE(KxCollision::contactSpherePoint({0, 0, 0, 2}, {0, 0, 5}, nullptr) == false);
    EXPECT_TRUE(KxCollision::contactSpherePoint({0, 0, 0, 2}, {0, 0, 1}, &info));
    EXPECT_TRUE(recordNear(info, {{0, 0, 2}, {0, 0, 1}, -1, true}));
}

TEST(ContactSphereAABB, UsesThePointContactOfTheCentre)
{
    const KxAABB box{{0, 0, 0}, {10, 10, 10}};
    struct Case {
        const char* what;
        KxSphere sphere;
        bool result;
        ExpectedRecord sphereRecord, boxRecord;
    };
    const Case cases[] = {
        {"apart", {13, 5, 5, 1}, false, {{12, 5, 5}, {-1, 0, 0}, 2, false}, {{10, 5, 5}, {1, 0, 0}, 2, false}},
        {"touching", {12, 5, 5, 2}, true, {{10, 5, 5}, {-1, 0, 0}, 0, true}, {{10, 5, 5}, {1, 0, 0}, 0, true}},
        {"centre inside", {5, 5, 9, 2}, true, {{5, 5, 7}, {0, 0, -1}, -3, true}, {{5, 5, 10}, {0, 0, 1}, -3, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo sphere, boxInfo;
        EXPECT_EQ(KxCollision::contactSphereAABB(c.sphere, box, &sphere, &boxInfo), c.result) << c.what;
        EXPECT_TRUE(recordNear(sphere, c.sphereRecord)) << c.what;
        EXPECT_TRUE(recordNear(boxInfo, c.boxRecord)) << c.what;
        EXPECT_TRUE(recordsMirror(sphere, boxInfo)) << c.what;
    }
}

TEST(ContactSphereThin, NearestPointGivesTheNormalAndEveryFieldIsWritten)
{
    const KxSphere sphere{0, 0, 0, 1};
    KxContactInfo info;
    float param = NAN;
    // A stale record: the flag and the second value are written, not kept.
    info.set({}, {}, 0.0f, 9.0f, true);
    EXPECT_FALSE(KxCollision::contactSphereLine(sphere, {{-3, 2, 0}, {1, 0, 0}}, &info, &param));
    EXPECT_FLOAT_EQ(param, 3.0f);
    EXPECT_TRUE(recordNear(info, {{0, 1, 0}, {0, 1, 0}, 1, false}));
    EXPECT_EQ(info.travelled, 0.0f);

    // Touching exactly is a hit; a segment reports a length from p0.
    EXPECT_TRUE(KxCollision::contactSphereSegment(sphere, {{-2, 1, 0}, {2, 1, 0}}, &info, &param));
    EXPECT_FLOAT_EQ(param, 2.0f);
    EXPECT_TRUE(recordNear(info, {{0, 1, 0}, {0, 1, 0}, 0, true}));

    // A ray's parameter is clamped at its origin.
    EXPECT_FALSE(KxCollision::contactSphereRay(sphere, {{0, 0, 3}, {0, 0, 1}}, &info, &param));
    EXPECT_EQ(param, 0.0f);
    EXPECT_TRUE(recordNear(info, {{0, 0, 1}, {0, 0, 1}, 2, false}));
}

// The centre on the shape gives no direction: the fixed normal (1, 0, 0).
TEST(ContactSphereThin, CentreOnTheShapeTakesTheFallbackNormal)
{
    const KxSphere sphere{1, 2, 3, 0.5f};
    const ExpectedRecord expected{{1.5f, 2, 3}, {1, 0, 0}, -0.5f, true};
    KxContactInfo info;
    EXPECT_TRUE(KxCollision::contactSphereLine(sphere, {{1, 2, 0}, {0, 0, 1}}, &info, nullptr));
    EXPECT_TRUE(recordNear(info, expected)) << "line";
    EXPECT_TRUE(KxCollision::contactSphereSegment(sphere, {{1, 0, 3}, {1, 4, 3}}, &info, nullptr));
    EXPECT_TRUE(recordNear(info, expected)) << "segment";
    EXPECT_TRUE(KxCollision::contactSphereRay(sphere, {{1, 2, 3}, {0, 1, 0}}, &info, nullptr));
    EXPECT_TRUE(recordNear(info, expected)) << "ray";
    float position = NAN;
    EXPECT_TRUE(KxCollision::contactSphereSegment(sphere, {{1, 2, 3}, {1, 2, 3}}, &info, &position));
    EXPECT_TRUE(recordNear(info, expected)) << "zero-length segment";
    EXPECT_EQ(position, 0.0f);
}

TEST(ContactSpherePlane, MeasuresFromTheCentresSideAndTouchingIsNoHit)
{
    struct Case {
        const char* what;
        KxSphere sphere;
        bool result;
        ExpectedRecord sphereRecord, planeRecord;
    };
    // The plane y = 1.
    const Case cases[] = {
        {"in front", {2, 4, 0, 1}, false, {{2, 3, 0}, {0, -1, 0}, 2, false}, {{2, 1, 0}, {0, 1, 0}, 2, false}},
        {"exactly touching", {2, 2, 0, 1}, false, {{2, 1, 0}, {0, -1, 0}, 0, false}, {{2, 1, 0}, {0, 1, 0}, 0, false}},
        {"cutting from behind",
         {2, 0.5f, 0, 1},
         true,
         {{2, 1.5f, 0}, {0, 1, 0}, -0.5f, true},
         {{2, 1, 0}, {0, -1, 0}, -0.5f, true}},
        {"centre on the plane: behind",
         {2, 1, 0, 1},
         true,
         {{2, 2, 0}, {0, 1, 0}, -1, true},
         {{2, 1, 0}, {0, -1, 0}, -1, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo sphere, plane, sphereXZ, planeXZ;
        EXPECT_EQ(KxCollision::contactSpherePlane(c.sphere, {0, 1, 0, -1}, &sphere, &plane), c.result) << c.what;
        EXPECT_TRUE(recordNear(sphere, c.sphereRecord)) << c.what;
        EXPECT_TRUE(recordNear(plane, c.planeRecord)) << c.what;
        EXPECT_TRUE(recordsMirror(sphere, plane)) << c.what;
        EXPECT_EQ(KxCollision::contactSpherePlaneXZ(c.sphere, {-1}, &sphereXZ, &planeXZ), c.result) << c.what;
        EXPECT_TRUE(recordNear(sphereXZ, c.sphereRecord, 0.0f)) << c.what;
        EXPECT_TRUE(recordNear(planeXZ, c.planeRecord, 0.0f)) << c.what;
        EXPECT_TRUE(recordsMirror(sphereXZ, planeXZ)) << c.what;
    }
}

TEST(ContactPlanePoint, ProjectsThePointAndFacesItsSide)
{
    struct Case {
        const char* what;
        KxVector3 point;
        ExpectedRecord record;
    };
    // The plane z = 2.
    const Case cases[] = {
        {"0.0005 in front", {1, 1, 2.0005f}, {{1, 1, 2}, {0, 0, 1}, 0.0005f, true}},
        {"0.5 behind", {1, 1, 1.5f}, {{1, 1, 2}, {0, 0, -1}, 0.5f, false}},
        {"on it", {3, 4, 2}, {{3, 4, 2}, {0, 0, -1}, 0, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        EXPECT_EQ(KxCollision::contactPlanePoint({0, 0, 1, -2}, c.point, &info), c.record.hit) << c.what;
        EXPECT_TRUE(recordNear(info, c.record, 1e-6f)) << c.what;
    }
    KxContactInfo info;
    EXPECT_FALSE(KxCollision::contactPlaneXZPoint({-1}, {4, 3, 5}, &info));
    EXPECT_TRUE(recordNear(info, {{4, 1, 5}, {0, 1, 0}, 2, false}));
    EXPECT_TRUE(KxCollision::contactPlaneXZPoint({-1}, {4, 1, 5}, nullptr));
}

TEST(ContactRayPlane, CrossingsAndMisses)
{
    struct Case {
        const char* what;
        KxRay ray;
        bool result;
        float t;
        KxVector3 point;
        float distance;
    };
    // The plane z = 2, normal +z.
    const Case cases[] = {
        {"pointing away", {{1, 1, 5}, {0, 0, 1}}, false, 0, {1, 1, 2}, 3},
        {"crossing at t = 3", {{1, 1, 5}, {0, 0, -1}}, true, 3, {1, 1, 2}, 0},
        {"lying in the plane", {{1, 1, 2}, {1, 0, 0}}, true, 0, {1, 1, 2}, 0},
        {"parallel above", {{1, 1, 3}, {1, 0, 0}}, false, 0, {1, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float t = NAN;
        EXPECT_EQ(KxCollision::contactRayPlane(c.ray, {0, 0, 1, -2}, &t, &info), c.result) << c.what;
        EXPECT_FLOAT_EQ(t, c.t) << c.what;
        // The plane's normal as stored; the flag follows the result.
        EXPECT_TRUE(recordNear(info, {c.point, {0, 0, 1}, c.distance, c.result})) << c.what;
        EXPECT_FLOAT_EQ(info.travelled, c.t) << c.what;
    }
}

} // namespace
