#include "engine/physics/triangle_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/pair_contact.h"
#include "tests/engine/physics/shape_builders.h"

namespace {

using namespace nPhysics;
using namespace shape_builders;

// The floor triangle a (0, 0, 0), b (0, 0, 4), c (4, 0, 0), facing up.
const KxVector3 kA{0, 0, 0}, kB{0, 0, 4}, kC{4, 0, 0};
constexpr uint32_t kEdgeAB = 1u << REGION_EDGE_AB;

Shape floorTriangle(uint32_t flags)
{
    return triangle(kA, kB, kC, flags);
}

void expectNear(const KxVector4& got, const KxVector3& want, const char* what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(TriangleContact, RegionsOfTheFaceEdgesAndCorners)
{
    struct Case {
        KxVector3 p;
        uint32_t region;
    } const cases[] = {
        {{1, 5, 1}, REGION_FACE},         {{-1, 0, 2}, REGION_EDGE_AB}, {{2, 0, -1}, REGION_EDGE_AC},
        {{-1, 0, -1}, REGION_VERTEX_A},   {{3, 0, 3}, REGION_EDGE_BC},  {{-0.5f, 0, 5}, REGION_VERTEX_B},
        {{5, 0, -0.5f}, REGION_VERTEX_C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyTriangleRegion(c.p, kA, kB, kC), c.region) << c.p.x << " " << c.p.y << " " << c.p.z;
}

// Over the face, behind it, at a slanted edge with and without its flag,
// and steeply over an edge where no flag is asked.
TEST(TriangleContact, SphereHonoursEdgeFlagsAtASlant)
{
    struct Case {
        const char* name;
        KxVector3 centre;
        uint32_t flags;
        bool hit;
        KxVector3 row0, row1, normal;
        float distance;
    } const cases[] = {
        {"over the face", {1, 0.5f, 1}, 0, true, {1, -0.5f, 1}, {1, 0, 1}, {0, 1, 0}, -0.5f},
        {"behind the face", {1, -0.5f, 1}, 0, true, {1, -1.5f, 1}, {1, 0, 1}, {0, 1, 0}, -1.5f},
        {"above", {1, 2, 1}, 0, false, {}, {}, {}, 0},
        {"slanted edge, flag clear", {-0.5f, 0.3f, 2}, 0, false, {}, {}, {}, 0},
        {"slanted edge, flag set",
         {-0.5f, 0.3f, 2},
         kEdgeAB,
         true,
         {0, 0.3f - std::sqrt(0.75f), 2},
         {0, 0, 2},
         KxVector3(-0.5f, 0.3f, 0).getNormalized(),
         0.3f - std::sqrt(0.75f)},
        {"steep over the edge",
         {-0.1f, 0.9f, 2},
         0,
         true,
         {0, 0.9f - std::sqrt(0.99f), 2},
         {0, 0, 2},
         KxVector3(-0.1f, 0.9f, 0).getNormalized(),
         0.9f - std::sqrt(0.99f)},
    };
    for (const Case& k : cases) {
        ContactPoint c;
        ASSERT_EQ(collidePair(sphere(k.centre, 1), floorTriangle(k.flags), &c), k.hit) << k.name;
        if (!k.hit)
            continue;
        expectNear(c.mRows[0], k.row0, k.name);
        expectNear(c.mRows[1], k.row1, k.name);
        expectNear(c.mRows[2], k.normal, k.name);
        EXPECT_NEAR(c.getDistance(), k.distance, 1e-4f) << k.name;
    }
}

TEST(TriangleContact, CapsuleUsesItsAxisAgainstTheTriangle)
{
    ContactPoint c;
    ASSERT_TRUE(collidePair(capsule({0.5f, 0.5f, 1}, {2, 0.5f, 1}, 1), floorTriangle(0), &c)) << "lying";
    expectNear(c.mRows[0], {0.5f, -0.5f, 1}, "lying");
    expectNear(c.mRows[1], {0.5f, 0, 1}, "lying");
    EXPECT_NEAR(c.getDistance(), -0.5f, 1e-5f);

    ASSERT_TRUE(collidePair(capsule({1, -1, 1}, {1, 1, 1}, 1), floorTriangle(0), &c)) << "standing through";
    expectNear(c.mRows[1], {1, 0, 1}, "standing");
    expectNear(c.mRows[2], {0, 1, 0}, "standing");
    EXPECT_NEAR(c.getDistance(), -1.0f, 1e-5f);

    EXPECT_FALSE(collidePair(capsule({0.5f, 1.5f, 1}, {2, 1.5f, 1}, 1), floorTriangle(0), &c)) << "above";
    // Too short for an axis: the sphere at its first end.
    ASSERT_TRUE(collidePair(capsule({1, 0.5f, 1}, {1, 0.5005f, 1}, 1), floorTriangle(0), &c));
    EXPECT_NEAR(c.getDistance(), -0.5f, 1e-5f);
}

// Every branch of the segment test: coplanar by the ends' regions, crossing
// over the face or beside it, and staying on one side.
TEST(TriangleContact, SegmentBranches)
{
    const KxVector3 down{0, -1, 0}, up{0, 1, 0};
    const float half = std::sqrt(0.5f);
    struct Case {
        const char* name;
        KxVector3 p0, p1;
        uint32_t flags;
        bool hit;
        KxVector3 row0, row1, normal;
        float distance;
    } const cases[] = {
        {"coplanar, both over the face",
         {0.5f, 0, 0.5f},
         {1, 0, 1},
         0,
         true,
         {0.5f, 0, 0.5f},
         {0.5f, 0, 0.5f},
         down,
         0},
        {"coplanar, one over the face", {-2, 0, 1}, {1, 0, 1}, 0, true, {1, 0, 1}, {1, 0, 1}, down, 0},
        {"coplanar, beside one edge", {-2, 0, 1}, {-2, 0, 3}, 0, true, {-2, 0, 1}, {0, 0, 1}, {-1, 0, 0}, 2},
        {"coplanar, across two edges", {-1, 0, 2}, {3, 0, -1}, 0, true, {0, 0, 1.25f}, {0, 0, 1.25f}, down, 0},
        {"coplanar, past a corner",
         {-1, 0, -3},
         {-3, 0, -1},
         0,
         true,
         {-2, 0, -2},
         {0, 0, 0},
         {-half, 0, -half},
         std::sqrt(8.0f)},
        {"crossing the face", {1, -1, 1}, {1, 1, 1}, 0, true, {1, 0, 1}, {1, 0, 1}, up, 0},
        {"crossing beside an edge", {-1, -1, 2}, {-1, 1, 2}, 0, true, {-1, 0, 2}, {0, 0, 2}, {-1, 0, 0}, 1},
        {"over the face, nearer end", {1, 0.5f, 1}, {2, 0.2f, 1}, 0, true, {2, 0.2f, 1}, {2, 0, 1}, up, 0.2f},
        {"over the face, ends tie", {1, 0.5f, 1}, {2, 0.5005f, 1}, 0, true, {1, 0.5f, 1}, {1, 0, 1}, up, 0.5f},
        {"over a flagged edge",
         {-0.5f, 0.5f, 2},
         {-0.5f, 0.8f, 2},
         kEdgeAB,
         true,
         {-0.5f, 0.5f, 2},
         {0, 0, 2},
         {-half, half, 0},
         half},
        {"over an edge, flag clear", {-0.5f, 0.5f, 2}, {-0.5f, 0.8f, 2}, 0, false, {}, {}, {}, 0},
        {"over a corner", {-1, 0.5f, -1}, {-1, 0.8f, -1}, 0x7E, false, {}, {}, {}, 0},
        {"face end nearer than a clear edge end",
         {1, 0.3f, 1},
         {-1, 0.9f, 2},
         0,
         true,
         {1, 0.3f, 1},
         {1, 0, 1},
         up,
         0.3f},
        {"clear edge end nearer", {1, 0.9f, 1}, {-1, 0.1f, 2}, 0, false, {}, {}, {}, 0},
    };
    for (const Case& k : cases) {
        ContactPoint c;
        ASSERT_EQ(segmentTriangle(k.p0, k.p1, floorTriangle(k.flags), &c), k.hit) << k.name;
        if (!k.hit)
            continue;
        expectNear(c.mRows[0], k.row0, k.name);
        expectNear(c.mRows[1], k.row1, k.name);
        expectNear(c.mRows[2], k.normal, k.name);
        EXPECT_NEAR(c.getDistance(), k.distance, 1e-4f) << k.name;
    }
}

} // namespace
