#include "engine/math/collision/box_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/triangle_box_contact.h"
#include "tests/engine/math/math_expect.h"

namespace {

constexpr float kTol = 1e-4f;

// Unit box lifted to y ∈ [4, 6].
const KxAABB kBox{{-1, 4, -1}, {1, 6, 1}};

TEST(BoxSweep, BoxOntoPlane)
{
    const float h = std::sqrt(0.5f);
    const struct {
        const char* name;
        KxPlane plane;
        KxVector3 move;
        bool hit;
        float travelled;
        KxVector3 normal; // the box's, into the plane
    } cases[] = {
        {"straight down onto the floor", {0, 1, 0, 0}, {0, -10, 0}, true, 4.0f, {0, -1, 0}},
        {"down and sideways", {0, 1, 0, 0}, {3, -4, 0}, true, 5.0f, {0, -1, 0}},
        {"onto a tilted plane", {h, h, 0, 0}, {0, -10, 0}, true, (5.0f * h - 2.0f * h) / h, {-h, -h, 0}},
        {"stopping short", {0, 1, 0, 0}, {0, -3, 0}, false, 0, {}},
        {"moving away", {0, 1, 0, 0}, {0, 3, 0}, false, 0, {}},
        {"parallel to the plane", {0, 1, 0, 0}, {5, 0, 0}, false, 0, {}},
        {"from below onto the ceiling", {0, -1, 0, 8}, {0, 5, 0}, true, 2.0f, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KxContactInfo a, b;
        float travelled = -1.0f;
        const bool hit = KxCollision::sweepAABBPlane(kBox, c.plane, c.move, &travelled, &a, &b);
        ASSERT_EQ(hit, c.hit);
        if (!hit) {
            continue;
        }
        EXPECT_NEAR(travelled, c.travelled, kTol);
        EXPECT_NEAR(a.travelled, c.travelled, kTol);
        EXPECT_TRUE(vectorNear(a.normal, c.normal, kTol));
        EXPECT_TRUE(vectorNear(b.normal, -c.normal, kTol));
        EXPECT_EQ(b.travelled, 0.0f);
        EXPECT_EQ(a.depth, 0.0f);
        EXPECT_TRUE(a.hit && b.hit);
        // The point comes from the box moved to 0.001 short of the plane.
        EXPECT_NEAR(c.plane.calcDistance(a.point), 0.0f, 2e-3f);
    }
}

TEST(BoxSweep, HorizontalPlaneIsThePlaneWithNormalY)
{
    KxContactInfo a1, b1, a2, b2;
    float s1 = -1.0f, s2 = -1.0f;
    ASSERT_TRUE(KxCollision::sweepAABBPlaneXZ(kBox, {-1.0f}, {1, -6, 0}, &s1, &a1, &b1));
    ASSERT_TRUE(KxCollision::sweepAABBPlane(kBox, {0, 1, 0, -1.0f}, {1, -6, 0}, &s2, &a2, &b2));
    EXPECT_EQ(s1, s2);
    EXPECT_TRUE(vectorNear(a1.point, a2.point, 0.0f));
    EXPECT_TRUE(vectorNear(a1.normal, {0, -1, 0}, kTol));
}

TEST(BoxSweep, BoxCuttingThePlaneAnswersTheStaticContact)
{
    const KxPlane plane{0, 1, 0, -4.5f};
    KxContactInfo a, b, expectA, expectB;
    float travelled = -1.0f;
    ASSERT_TRUE(KxCollision::sweepAABBPlane(kBox, plane, {0, 7, 0}, &travelled, &a, &b));
    ASSERT_TRUE(KxCollision::contactAABBPlane(kBox, plane, &expectA, &expectB, false));
    EXPECT_EQ(travelled, 0.0f);
    EXPECT_TRUE(vectorNear(a.point, expectA.point, 0.0f));
    EXPECT_TRUE(vectorNear(a.normal, expectA.normal, 0.0f));
    EXPECT_EQ(a.depth, expectA.depth);
    EXPECT_TRUE(vectorNear(b.point, expectB.point, 0.0f));
}

const KxTriangle kFloorTriangle{{-3, 0, -3}, {3, 0, -3}, {0, 0, 4}};

// A triangle already cutting the box: the static test's records unchanged.
TEST(BoxSweep, TriangleTouchingAtStartKeepsStaticRecords)
{
    const KxTriangle cutting{{-3, 5, -3}, {3, 5, -3}, {0, 5, 4}};
    KxContactInfo a, b, expectTriangle, expectBox;
    float travelled = -1.0f;
    ASSERT_TRUE(KxCollision::sweepAABBTriangle(kBox, cutting, {0, -3, 0}, &travelled, &a, &b, 0.0001f, 0.001f));
    ASSERT_TRUE(KxCollision::contactTriangleAABB(cutting, kBox, &expectTriangle, &expectBox));
    EXPECT_EQ(travelled, 0.0f);
    for (const auto& [got, expected] : {std::pair{&a, &expectBox}, std::pair{&b, &expectTriangle}}) {
        EXPECT_TRUE(vectorNear(got->point, expected->point, 0.0f));
        EXPECT_TRUE(vectorNear(got->normal, expected->normal, 0.0f));
        EXPECT_EQ(got->depth, expected->depth);
        EXPECT_EQ(got->travelled, expected->travelled);
        EXPECT_EQ(got->hit, expected->hit);
    }
}

TEST(BoxSweep, BoxOntoTriangle)
{
    KxContactInfo a, b;
    float travelled = -1.0f;
    ASSERT_TRUE(KxCollision::sweepAABBTriangle(kBox, kFloorTriangle, {0, -8, 0}, &travelled, &a, &b, 0.0001f, 0.001f));
    // The cast runs on the shapes enlarged by the solver's margin, so it stops
    // that much early.
    EXPECT_NEAR(travelled, 4.0f, 0.1f);
    EXPECT_LE(travelled, 4.0f + kTol);
    EXPECT_NEAR(a.travelled, travelled, kTol);
    EXPECT_EQ(b.travelled, 0.0f);
    EXPECT_TRUE(a.hit && b.hit);
    EXPECT_FALSE(
        KxCollision::sweepAABBTriangle(kBox, kFloorTriangle, {0, -3, 0}, nullptr, nullptr, nullptr, 0.0001f, 0.001f));
    EXPECT_FALSE(
        KxCollision::sweepAABBTriangle(kBox, kFloorTriangle, {0, 0, 0}, nullptr, nullptr, nullptr, 0.0001f, 0.001f));
    EXPECT_FALSE(
        KxCollision::sweepAABBTriangle(kBox, kFloorTriangle, {9, -8, 0}, nullptr, nullptr, nullptr, 0.0001f, 0.001f));
}

} // namespace
