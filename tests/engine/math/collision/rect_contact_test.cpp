#include "engine/math/collision/rect_contact.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/math/collision/sphere_plane_contact.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

// In the plane y = 0: U along x (length 4), V along z (length 2).
const KxCollisionRect kRect{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}, {0, 1, 0}, 4, 2, {1, 0, 0}, {0, 0, 1}};
constexpr float kR = 0.70710678f;

struct SegmentCase {
    const char* what;
    KxLineSegment segment;
    bool result;
    float position;
    ExpectedRecord record;
};

void expectSegmentCases(std::initializer_list<SegmentCase> cases)
{
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo info;
        float position = -1.0f;
        EXPECT_EQ(KxCollision::contactSegmentRect(c.segment, kRect, &position, &info), c.result);
        EXPECT_NEAR(position, c.position, 1e-5f);
        EXPECT_TRUE(recordNear(info, c.record));
    }
}

TEST(SegmentRectContact, ThePlaneOverTheFaceAndTheEdgesBesideIt)
{
    expectSegmentCases({
        // Over the face: the plane contact (the lower end's signed distance).
        {"piercing the face", {{1, -1, 1}, {1, 1, 1}}, true, 1, {{1, 0, 1}, {0, 1, 0}, -1, true}},
        // A crossing on the bound a = 0 is inside.
        {"crossing on edge c0-c1", {{0, -1, 1}, {0, 1, 1}}, true, 1, {{0, 0, 1}, {0, 1, 0}, -1, true}},
        // Region 1 (a < 0): the edge c0-c1, the normal towards the segment.
        {"above, beside edge c0-c1",
         {{-1, 1, 1}, {-1, 2, 1}},
         false,
         0,
         {{0, 0, 1}, {-kR, kR, 0}, std::sqrt(2.0f), false}},
        // Region 8 (b > lengthV): the edge c1-c3.
        {"crossing beyond edge c1-c3", {{2, -1, 3}, {2, 1, 3}}, false, 1, {{2, 0, 2}, {0, 0, 1}, 1, false}},
        // Region 10: the corner c3, its two edges measured.
        {"above, beyond corner c3",
         {{5, 1, 3}, {5, 2, 3}},
         false,
         0,
         {{4, 0, 2}, {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f)}, std::sqrt(3.0f), false}},
    });
}

TEST(SegmentRectContact, RegionCodesAndTheCornerTie)
{
    // Level at height 1, from region 5 (beyond corner c0) along x past edge
    // c0-c2: √2 from edge c0-c1 (at c0) and √2 from edge c0-c2 along its
    // length. The tie goes to the second edge, c0-c2.
    KxContactInfo info;
    float position = -1.0f;
    EXPECT_FALSE(KxCollision::contactSegmentRect({{-1, 1, -1}, {3, 1, -1}}, kRect, &position, &info));
    EXPECT_NEAR(info.depth, std::sqrt(2.0f), 1e-5f);
    EXPECT_TRUE(vectorNear(info.normal, {0, kR, -kR}));
    EXPECT_EQ(info.point.z, 0.0f);
    EXPECT_EQ(info.point.y, 0.0f);
    // Edge c0-c1 would give the corner c0 itself; on edge c0-c2 the point
    // faces the segment's point straight on.
    EXPECT_GT(info.point.x, 0.5f);
    EXPECT_NEAR(info.point.x, position - 1, 1e-5f);

    // One reference point in each region: the edge or corner the record lands on.
    struct Case {
        const char* what;
        KxVector3 above; // the segment rises from here
        KxVector3 feature;
    };
    const Case cases[] = {
        {"1: a < 0", {-1, 0, 1}, {0, 0, 1}},      {"2: a > lengthU", {5, 0, 1}, {4, 0, 1}},
        {"4: b < 0", {2, 0, -1}, {2, 0, 0}},      {"8: b > lengthV", {2, 0, 3}, {2, 0, 2}},
        {"5: corner c0", {-1, 0, -1}, {0, 0, 0}}, {"6: corner c2", {5, 0, -1}, {4, 0, 0}},
        {"9: corner c1", {-1, 0, 3}, {0, 0, 2}},  {"10: corner c3", {5, 0, 3}, {4, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KxLineSegment s{c.above + KxVector3{0, 1, 0}, c.above + KxVector3{0, 2, 0}};
        EXPECT_FALSE(KxCollision::contactSegmentRect(s, kRect, &position, &info));
        EXPECT_TRUE(vectorNear(info.point, c.feature));
    }
}

TEST(SegmentRectContact, SegmentsLyingInThePlaneAreMeasuredAgainstTheEdges)
{
    expectSegmentCases({
        // p0 over the face: the plane contact at p0.
        {"starting over the face", {{1, 0, 1}, {6, 0, 1}}, true, 0, {{1, 0, 1}, {0, 1, 0}, 0, true}},
        // Coming in over an edge: a touch at distance 0 (raw zero normal).
        {"entering over edges", {{-1, 0, 1}, {6, 0, 1}}, true, 5, {{4, 0, 1}, {0, 0, 0}, 0, true}},
        {"short of edge c0-c1", {{-3, 0, 1}, {-1, 0, 1}}, false, 2, {{0, 0, 1}, {-1, 0, 0}, 1, false}},
    });
}

TEST(SegmentRectXZContact, HorizontalRectangle)
{
    // x and z from −1 to 1 at height 2.
    const KxCollisionRectXZ rect{{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}, 2};
    struct Case {
        const char* what;
        KxLineSegment segment;
        bool result;
        float position;
        ExpectedRecord record;
    };
    const Case cases[] = {
        // Pushed out through the plane past the nearer end, p1 (1 above).
        {"vertical through it", {{0, 0, 0}, {0, 3, 0}}, true, 2, {{0, 2, 0}, {0, -1, 0}, -1, true}},
        {"above, beyond x1",
         {{3, 3, 0}, {3, 4, 0}},
         false,
         0,
         {{1, 2, 0}, {2 / std::sqrt(5.0f), 1 / std::sqrt(5.0f), 0}, std::sqrt(5.0f), false}},
        {"above, beyond corner (x0, z0)",
         {{-2, 3, -2}, {-2, 4, -2}},
         false,
         0,
         {{-1, 2, -1}, {-1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f)}, std::sqrt(3.0f), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo info;
        float position = -1.0f;
        EXPECT_EQ(KxCollision::contactSegmentRectXZ(c.segment, rect, &position, &info), c.result);
        EXPECT_NEAR(position, c.position, 1e-5f);
        EXPECT_TRUE(recordNear(info, c.record));
    }
}

TEST(SphereRectContact, RegionCodesAndFeatureRecords)
{
    struct Case {
        const char* what;
        KxSphere sphere;
        bool result;
        uint32_t region;
        ExpectedRecord record;
    };
    const float corner = std::sqrt(0.75f);
    const Case cases[] = {
        {"beside edge c0-c1", {-0.5f, 0.5f, 1, 1}, true, 1, {{-kR, kR, 1}, {-kR, kR, 0}, kR - 1, true}},
        {"beyond corner c0",
         {-0.5f, 0.5f, -0.5f, 1},
         true,
         5,
         {KxVector3{-0.5f, 0.5f, -0.5f} * (1 / corner), KxVector3{-0.5f, 0.5f, -0.5f} * (1 / corner), corner - 1,
          true}},
        {"beyond corner c3",
         {4.5f, 0.5f, 2.5f, 1},
         true,
         10,
         {KxVector3{4, 0, 2} + KxVector3{0.5f, 0.5f, 0.5f} * (1 / corner), KxVector3{0.5f, 0.5f, 0.5f} * (1 / corner),
          corner - 1, true}},
        // Reaches the plane but not the corner.
        {"far beyond corner c2", {7, 0.5f, -3, 1}, false, 6, {{}, {}, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo info;
        uint32_t region = 99;
        EXPECT_EQ(KxCollision::contactSphereRectangle(c.sphere, kRect, &info, &region), c.result);
        EXPECT_EQ(region, c.region);
        if (c.result) {
            EXPECT_TRUE(recordNear(info, c.record));
        }
    }

    // Over the face: the sphere-plane record itself.
    const KxSphere over{2, 0.5f, 1, 1};
    KxContactInfo info, plane;
    uint32_t region = 99;
    EXPECT_TRUE(KxCollision::contactSphereRectangle(over, kRect, &info, &region));
    EXPECT_EQ(region, 0u);
    KxCollision::contactSpherePlane(over, {0, 1, 0, 0}, &plane, nullptr);
    EXPECT_TRUE(recordNear(info, {plane.point, plane.normal, plane.depth, plane.hit}, 0.0f));

    // Not reaching the plane: false, region untouched.
    region = 99;
    EXPECT_FALSE(KxCollision::contactSphereRectangle({2, 3, 1, 1}, kRect, &info, &region));
    EXPECT_EQ(region, 99u);
}

} // namespace
