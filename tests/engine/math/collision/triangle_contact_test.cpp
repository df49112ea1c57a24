#include "engine/math/collision/triangle_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/triangle_point.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

// In the plane z = 0, normal +z.
const KxTriangle kTriangle{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
constexpr float kR = 0.70710678f;

TEST(TriangleCapsuleContact, AxisContactMinusTheRadius)
{
    struct Case {
        const char* what;
        KxCapsule capsule;
        ExpectedRecord triangle;
        ExpectedRecord surface; // the capsule's record: its point towards the triangle
    };
    const Case cases[] = {
        // The axis exactly r above the face: distance 0, no hit (strict).
        {"resting on the face",
         {{1, 1, 0.5f}, {2, 1, 0.5f}, 0.5f},
         {{1, 1, 0}, {0, 0, 1}, 0, false},
         {{1, 1, 0}, {0, 0, -1}, 0, false}},
        {"sunk 0.2 into the face",
         {{1, 1, 0.3f}, {2, 1, 0.3f}, 0.5f},
         {{1, 1, 0}, {0, 0, 1}, -0.2f, true},
         {{1, 1, -0.2f}, {0, 0, -1}, -0.2f, true}},
        // Standing beside edge t0-t1, its axis 0.25 away.
        {"beside an edge",
         {{2, -0.25f, 0}, {2, -0.25f, 3}, 0.5f},
         {{2, 0, 0}, {0, -1, 0}, -0.25f, true},
         {{2, 0.25f, 0}, {0, 1, 0}, -0.25f, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo triangleInfo, capsuleInfo;
        EXPECT_EQ(KxCollision::contactTriangleCapsule(kTriangle, c.capsule, &triangleInfo, &capsuleInfo),
                  c.triangle.hit);
        EXPECT_TRUE(recordNear(triangleInfo, c.triangle));
        EXPECT_TRUE(recordNear(capsuleInfo, c.surface));
        EXPECT_TRUE(recordsMirror(triangleInfo, capsuleInfo));
    }

    // An axis shorter than √0.001 is the sphere at p0.
    const KxCapsule shortCapsule{{1, 1, 0.3f}, {1, 1, 0.32f}, 0.5f};
    KxContactInfo triangleInfo, capsuleInfo, sphereTriangle, sphereInfo;
    const bool hit = KxCollision::contactTriangleCapsule(kTriangle, shortCapsule, &triangleInfo, &capsuleInfo);
    EXPECT_EQ(hit, KxCollision::contactTriangleSphere(kTriangle, {1, 1, 0.3f, 0.5f}, &sphereTriangle, &sphereInfo));
    EXPECT_TRUE(recordNear(triangleInfo,
                           {sphereTriangle.point, sphereTriangle.normal, sphereTriangle.depth, sphereTriangle.hit}));
    EXPECT_TRUE(recordNear(capsuleInfo, {sphereInfo.point, sphereInfo.normal, sphereInfo.depth, sphereInfo.hit}));
}

TEST(TriangleSegmentContactEntry, PassesTheCoreThroughWithoutTheEdgeMode)
{
    // Exactly through edge t0-t1: without the edge mode the way out is past
    // that edge at depth 0, not the edge's outward direction.
    KxContactInfo info;
    float position = -1.0f;
    EXPECT_TRUE(KxCollision::contactTriangleSegment(kTriangle, {{2, 0, -1}, {2, 0, 1}}, &info, &position));
    EXPECT_EQ(position, 1.0f);
    EXPECT_EQ(info.depth, 0.0f);
    EXPECT_TRUE(vectorNear(info.normal, {0, 0, 0}));

    EXPECT_FALSE(KxCollision::contactTriangleSegment(kTriangle, {{1, 1, 2}, {1, 1, 3}}, &info, &position));
    EXPECT_TRUE(recordNear(info, {{1, 1, 0}, {0, 0, 1}, 2, false}));
    EXPECT_EQ(position, 0.0f);
}

struct LineCase {
    const char* what;
    KxVector3 from;
    KxVector3 dir;
    bool result;
    float param;
    ExpectedRecord record;
};

TEST(TriangleLineContact, FaceEdgeVertexAndParallelLines)
{
    const LineCase cases[] = {
        // Weights (0.35, 0.325, 0.325): out past edge t0-t2, 1.3 away.
        {"through the middle", {1.3f, 1.3f, 5}, {0, 0, -1}, true, 5, {{0, 1.3f, 0}, {-1, 0, 0}, -1.3f, true}},
        {"0.5 outside edge t0-t1", {2, -0.5f, 5}, {0, 0, -1}, false, 5, {{2, -0.5f, 0}, {0, 1, 0}, 0.5f, false}},
        {"beyond vertex t0", {-1, -1, 5}, {0, 0, -1}, false, 5, {{-1, -1, 0}, {kR, kR, 0}, std::sqrt(2.0f), false}},
        // Parallel: the triangle's point nearest the origin.
        {"parallel above the face", {1, 1, 2}, {1, 0, 0}, false, 0, {{1, 1, 0}, {0, 0, 1}, 2, false}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo info;
        float param = -1.0f;
        EXPECT_EQ(KxCollision::contactTriangleLine(kTriangle, {c.from, c.dir}, &info, &param), c.result);
        EXPECT_FLOAT_EQ(param, c.param);
        EXPECT_TRUE(recordNear(info, c.record));
        // Without a record the parameter is still written.
        param = -1.0f;
        EXPECT_EQ(KxCollision::contactTriangleLine(kTriangle, {c.from, c.dir}, nullptr, &param), c.result);
        EXPECT_FLOAT_EQ(param, c.param);
    }
}

TEST(TriangleRayContact, BacksOutAlongItselfWhenThatIsShorter)
{
    const LineCase cases[] = {
        // The nearest way sideways (edge t0-t2) is 0.3 away, back along the ray 0.1.
        {"0.1 past the plane, edge 0.3 away",
         {0.3f, 1.3f, 0.1f},
         {0, 0, -1},
         true,
         0.1f,
         {{0.3f, 1.3f, 0}, {0, 0, -1}, -0.1f, true}},
        {"0.1 past the plane, edge 0.05 away",
         {0.05f, 1.3f, 0.1f},
         {0, 0, -1},
         true,
         0.1f,
         {{0, 1.3f, 0}, {-1, 0, 0}, -0.05f, true}},
        {"pointing away", {1, 1, 1}, {0, 0, 1}, false, 0, {{1, 1, 0}, {0, 0, 1}, 1, false}},
        {"0.5 outside edge t0-t1", {2, -0.5f, 5}, {0, 0, -1}, false, 5, {{2, -0.5f, 0}, {0, 1, 0}, 0.5f, false}},
        // Beyond vertex t0 with the vertex behind the origin: the origin is
        // the ray's nearest point.
        {"beyond vertex t0, vertex behind",
         {-1, -1, 0.1f},
         {-0.6f, 0, -0.8f},
         false,
         0.125f,
         {{-1, -1, 0.1f},
          {1 / std::sqrt(2.01f), 1 / std::sqrt(2.01f), -0.1f / std::sqrt(2.01f)},
          std::sqrt(2.01f),
          false}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo info;
        float param = -1.0f;
        EXPECT_EQ(KxCollision::contactTriangleRay(kTriangle, {c.from, c.dir}, &info, &param), c.result);
        EXPECT_FLOAT_EQ(param, c.param);
        EXPECT_TRUE(recordNear(info, c.record));
    }
}

} // namespace
