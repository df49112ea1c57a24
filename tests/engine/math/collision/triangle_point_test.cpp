#include "engine/math/collision/triangle_point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/contact_expect.h"

namespace {

// Counter-clockwise seen from +z: face normal (0, 0, 1).
const KxTriangle kUnit{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
constexpr float kR2 = 0.70710678f;

TEST(ContactTrianglePoint, FaceEdgeAndVertexRegions)
{
    struct Case {
        const char* what;
        KxVector3 point;
        ExpectedRecord record; // hit is also the result
    };
    const Case cases[] = {
        {"0.0005 above the face: the point itself",
         {0.25f, 0.25f, 0.0005f},
         {{0.25f, 0.25f, 0.0005f}, {0, 0, 1}, 0, true}},
        {"0.0009 above the face", {0.25f, 0.25f, 0.0009f}, {{0.25f, 0.25f, 0.0009f}, {0, 0, 1}, 0, true}},
        {"0.0011 above the face", {0.25f, 0.25f, 0.0011f}, {{0.25f, 0.25f, 0}, {0, 0, 1}, 0.0011f, false}},
        {"2 below the face", {0.25f, 0.25f, -2}, {{0.25f, 0.25f, 0}, {0, 0, -1}, 2, false}},
        {"beyond edge p0-p1, squared 0.0005", {0.5f, -0.02236068f, 0}, {{0.5f, 0, 0}, {0, 0, 1}, 0, true}},
        {"beyond edge p0-p1 by 0.03", {0.5f, -0.03f, 0}, {{0.5f, 0, 0}, {0, 0, 1}, 0, true}},
        {"beyond edge p1-p2", {1, 1, 0}, {{0.5f, 0.5f, 0}, {kR2, kR2, 0}, kR2, false}},
        {"beyond edge p2-p0, above", {-1, 0.5f, 1}, {{0, 0.5f, 0}, {-kR2, 0, kR2}, 1.4142136f, false}},
        {"beyond vertex p0", {-1, -1, 0}, {{0, 0, 0}, {-kR2, -kR2, 0}, 1.4142136f, false}},
        {"beyond vertex p1", {2, -1, 0}, {{1, 0, 0}, {kR2, -kR2, 0}, 1.4142136f, false}},
        {"touching vertex p2", {0, 1.02f, 0}, {{0, 1, 0}, {0, 0, 1}, 0, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        EXPECT_EQ(KxCollision::contactTrianglePoint(kUnit, c.point, &info), c.record.hit) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        EXPECT_EQ(KxCollision::contactTrianglePoint(kUnit, c.point, nullptr), c.record.hit) << c.what;
    }
}

// At an obtuse corner the signs of the weights name the vertex over a wider
// region than the vertex's own: there the nearest point lies inside an edge.
TEST(ContactTrianglePoint, ObtuseCornerRegionMeasuresBothEdges)
{
    const KxTriangle obtuse{{0, 0, 0}, {10, 0, 0}, {-10, 1, 0}};
    KxContactInfo info;
    EXPECT_FALSE(KxCollision::contactTrianglePoint(obtuse, {5, -5, 0}, &info));
    EXPECT_TRUE(recordNear(info, {{5, 0, 0}, {0, -1, 0}, 5, false}));
}

TEST(ContactTrianglePoint, DegenerateTriangleIsItsEdges)
{
    const KxTriangle line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    KxContactInfo info;
    EXPECT_FALSE(KxCollision::contactTrianglePoint(line, {1.5f, 2, 0}, &info));
    EXPECT_TRUE(recordNear(info, {{1.5f, 0, 0}, {0, 1, 0}, 2, false}));
    const KxTriangle point{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_FALSE(KxCollision::contactTrianglePoint(point, {1, 1, 4}, &info));
    EXPECT_TRUE(recordNear(info, {{1, 1, 1}, {0, 0, 1}, 3, false}));
}

TEST(TestTrianglePoint, InsideTestWithOptionalPlaneCheck)
{
    struct Case {
        const char* what;
        KxVector3 point;
        bool checkPlane;
        bool result;
    };
    const Case cases[] = {
        {"far off the plane, unchecked", {0.25f, 0.25f, 50}, false, true},
        {"0.002 off the plane, checked", {0.25f, 0.25f, 0.002f}, true, false},
        {"0.0009 off the plane, checked", {0.25f, 0.25f, 0.0009f}, true, true},
        {"0.001 outside an edge", {0.5f, -0.001f, 0}, true, true},
        {"0.1 outside an edge", {0.5f, -0.1f, 0}, true, false},
        {"beyond the hypotenuse", {0.6f, 0.6f, 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::testTrianglePoint(kUnit, c.point, c.checkPlane, 0.001f), c.result) << c.what;
    }
}

TEST(TriangleSphereAndCapsule, OverlapWithinTheTouchTolerance)
{
    // Centre 1.0004 above the face: d² − r² ≈ 0.0008.
    EXPECT_TRUE(KxCollision::testTriangleSphere(kUnit, {0.25f, 0.25f, 1.0004f, 1}));
    EXPECT_FALSE(KxCollision::testTriangleSphere(kUnit, {0.25f, 0.25f, 1.01f, 1}));
    EXPECT_TRUE(KxCollision::testTriangleCapsule(kUnit, {{0.2f, 0.2f, 3}, {0.2f, 0.2f, 1.5f}, 1.5f}));
    EXPECT_FALSE(KxCollision::testTriangleCapsule(kUnit, {{0.2f, 0.2f, 3}, {0.2f, 0.2f, 1.6f}, 1.5f}));
    // A capsule whose axis is shorter than √0.001 is the sphere at p0: its p1,
    // 0.58 from the triangle, does not count.
    EXPECT_FALSE(KxCollision::testTriangleCapsule(kUnit, {{1.6f, 0, 0}, {1.58f, 0, 0}, 0.59f}));
    EXPECT_TRUE(KxCollision::testTriangleCapsule(kUnit, {{1.58f, 0, 0}, {1.6f, 0, 0}, 0.59f}));
}

TEST(ContactTriangleSphere, DistanceFromTheCentreMinusTheRadius)
{
    struct Case {
        const char* what;
        KxSphere sphere;
        bool result;
        ExpectedRecord triangle, sphereRecord;
    };
    const Case cases[] = {
        {"within the touch tolerance",
         {0.25f, 0.25f, 1.0004f, 1},
         true,
         {{0.25f, 0.25f, 0}, {0, 0, 1}, 0.0004f, true},
         {{0.25f, 0.25f, 0.0004f}, {0, 0, -1}, 0.0004f, true}},
        {"beside an edge",
         {0.5f, -3, 0, 1},
         false,
         {{0.5f, 0, 0}, {0, -1, 0}, 2, false},
         {{0.5f, -2, 0}, {0, 1, 0}, 2, false}},
        {"centre in the triangle",
         {0.25f, 0.25f, 0, 0.5f},
         true,
         {{0.25f, 0.25f, 0}, {0, 0, 1}, -0.5f, true},
         {{0.25f, 0.25f, -0.5f}, {0, 0, -1}, -0.5f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo triangle, sphere;
        EXPECT_EQ(KxCollision::contactTriangleSphere(kUnit, c.sphere, &triangle, &sphere), c.result) << c.what;
        EXPECT_TRUE(recordNear(triangle, c.triangle, 2e-5f)) << c.what;
        EXPECT_TRUE(recordNear(sphere, c.sphereRecord, 2e-5f)) << c.what;
        EXPECT_TRUE(recordsMirror(triangle, sphere)) << c.what;
    }
}

} // namespace
