#include "engine/ai/path/ai_way_path_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/framework/resource_system.h"
#include "tests/engine/ai/path/way_trace_world.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using T = cAIPathTrace;
using ai_test::lNetwork;
using ai_test::WayWorld;

// A way trace over the L network.
struct WayTraceOnL {
    WayWorld world{lNetwork()};
    cAIWayPathTrace trace;

    WayTraceOnL() { trace.setService(&world.service, -1); }
    bool route(const KxVector3& start, const KxVector3& end)
    {
        if (!trace.setRoute(&start, &end, 0))
            return false;
        trace.runAll();
        return trace.getState() == T::STATE_FOUND;
    }
    std::vector<KxVector3> points() const
    {
        std::vector<KxVector3> out;
        for (uint32_t i = 0; i < trace.getPointNum(); ++i)
            out.push_back(trace.getPoint(i)->mPos);
        return out;
    }
};

void expectPoints(const std::vector<KxVector3>& got, const std::vector<KxVector3>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-4f);
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-4f);
        EXPECT_NEAR(got[i].z, expected[i].z, 1e-4f);
    }
}

TEST(WayPathTrace, PutsAPointOnEveryWayPointWithItsLinkWordAndRegion)
{
    struct Case {
        const char* name;
        bool sideShift;
        bool revisions;
        KxVector3 start, end;
        std::vector<KxVector3> points;
    };
    const Case cases[] = {
        {"plain",
         false,
         false,
         {1, 0, 1},
         {19, 0, 18},
         {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 10}, {20, 0, 20}, {19, 0, 18}}},
        // The first point moves onto the first segment next to the start,
        // the last route point onto the last segment next to the end.
        {"revisions",
         false,
         true,
         {1, 0, 1},
         {19, 0, 18},
         {{1, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 10}, {20, 0, 18}, {19, 0, 18}}},
        // A start before the first node clamps to it.
        {"revision clamps",
         false,
         true,
         {-2, 0, 0},
         {19, 0, 18},
         {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 10}, {20, 0, 18}, {19, 0, 18}}},
        // Shifted by 2 to the right of the way in.
        {"side shift",
         true,
         false,
         {1, 0, 1},
         {19, 0, 18},
         {{0, 0, -2}, {10, 0, -2}, {20, 0, -2}, {22, 0, 10}, {22, 0, 20}, {19, 0, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WayTraceOnL t;
        t.trace.mbStartRevision = c.revisions;
        t.trace.mbEndRevision = c.revisions;
        t.trace.mbWidthKeep = c.sideShift;
        t.trace.mSideShift = 2.0f;
        ASSERT_TRUE(t.route(c.start, c.end));
        expectPoints(t.points(), c.points);
        EXPECT_EQ(t.trace.mProgressIndex, 0u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(t.trace.getPoint(i)->mInfo, 0x500u + i) << i;
        EXPECT_EQ(t.trace.getPoint(4)->mInfo, 0u);
        EXPECT_EQ(t.trace.getPoint(2)->mpArea, t.world.service.mpNode[2].mpGeometry);
        EXPECT_EQ(t.trace.getPoint(1)->mpArea, nullptr);
        auto* node = static_cast<cAISvPathFinding::Node*>(t.trace.getPointNode(3));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->mID, 3u);
        EXPECT_EQ(t.trace.getPointNode(5), nullptr);
    }
}

TEST(WayPathTrace, ArrivesAtPointsByDistanceOrInsideTheirRegion)
{
    for (const bool inArea : {false, true}) {
        SCOPED_TRACE(inArea);
        WayTraceOnL t;
        t.trace.mbArriveInArea = inArea;
        ASSERT_TRUE(t.route({1, 0, 0}, {20, 0, 20}));
        KxVector3 out;
        t.trace.mProgressIndex = 2;
        // Three from way point 2, inside its region of radius 4.
        const KxVector3 near{17, 0, 0};
        ASSERT_EQ(t.trace.getNextPosition(&out, &near, 0.5f, false), T::NEXT_TARGET);
        EXPECT_EQ(t.trace.mProgressIndex, inArea ? 3u : 2u);
        EXPECT_EQ(out.x, 20.0f);
        EXPECT_EQ(out.z, 0.0f);
    }
}

TEST(WayPathTrace, FollowsThePointsToTheEnd)
{
    WayTraceOnL t;
    t.trace.mbStartRevision = 0;
    t.world.service.mEnableWorldOffset = true;
    t.world.service.mWorldOffset = {100, 0, 0};
    KxVector3 out;
    const KxVector3 start{101, 0, 0}, end{120, 0, 20};
    ASSERT_TRUE(t.trace.setRoute(&start, &end, 0));
    // Each call moves at most one point without skipping; targets are in
    // the world.
    ASSERT_EQ(t.trace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_TARGET);
    EXPECT_EQ(out.x, 100.0f);
    EXPECT_EQ(t.trace.mProgressIndex, 0u);
    const KxVector3 at0{100, 0, 0}, at1{110, 0, 0};
    ASSERT_EQ(t.trace.getNextPosition(&out, &at0, 0.5f, false), T::NEXT_TARGET);
    EXPECT_EQ(out.x, 100.0f); // the point just reached
    EXPECT_EQ(t.trace.mProgressIndex, 1u);
    ASSERT_EQ(t.trace.getNextPosition(&out, &at1, 0.5f, false), T::NEXT_TARGET);
    ASSERT_EQ(t.trace.getNextPosition(&out, &at1, 0.5f, false), T::NEXT_TARGET);
    EXPECT_EQ(out.x, 120.0f);
    EXPECT_EQ(t.trace.mProgressIndex, 2u);
    // A radius over the whole path arrives at once with skipping.
    EXPECT_EQ(t.trace.getNextPosition(&out, &at1, 100.0f, true), T::NEXT_ARRIVED);
    EXPECT_EQ(t.trace.getPointNum(), 0u);
    EXPECT_EQ(t.trace.getNextPosition(&out, &at1, 1.0f, true), T::NEXT_NONE);
}

TEST(WayPathTrace, ANewRouteSkipsTheWayPointAlreadyPassed)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        WayTraceOnL t;
        t.trace.mbStartRevision = 0;
        t.trace.mbKeepProgress = keep;
        KxVector3 out;
        const KxVector3 start{0, 0, 0}, end{20, 0, 20};
        ASSERT_TRUE(t.route(start, end));
        // Passed way point 1, heading for 2.
        t.trace.mProgressIndex = 2;
        const KxVector3 restart{11, 0, 0};
        ASSERT_TRUE(t.trace.setRoute(&restart, &end, 0));
        ASSERT_EQ(t.trace.getNextPosition(&out, &restart, 0.5f, false), T::NEXT_TARGET);
        // The new route begins at way point 1, already passed.
        EXPECT_EQ(t.trace.mProgressIndex, keep ? 1u : 0u);
        EXPECT_EQ(out.x, keep ? 20.0f : 10.0f);
    }
}

TEST(WayPathTrace, ProjectsOntoTheStaticCollisionBelow)
{
    auto resources = std::make_unique<sResource>();
    auto collision = std::make_unique<sCollision>();
    using static_mesh::MeshPair;
    // A floor of ten by ten at y = 0, facing up.
    MeshPair floor;
    floor.triangles = {{{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, 0}, {{{0, 0, 0}, {10, 0, 10}, {10, 0, 0}}, 0}};
    world_fixture::addBody(*collision, {{floor}}, world_fixture::kFourWide);
    cAIWayPathTrace trace;
    struct Case {
        KxVector3 from;
        bool hit;
        KxVector3 expected;
    };
    const Case cases[] = {
        {{5, 3, 5}, true, {5, 0, 5}},    // cast down to y = -3
        {{12, 3, 5}, false, {12, 3, 5}}, // beside the floor
        {{5, -3, 5}, false, {5, -3, 5}}, // below: the cast runs up to its back
        {{2, 0.5f, 7}, true, {2, 0, 7}},
    };
    for (const Case& c : cases) {
        KxVector3 out;
        EXPECT_EQ(trace.projectPosition(&c.from, &out), c.hit);
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-4f);
    }
    collision.reset();
    KxVector3 out;
    const KxVector3 p{5, 3, 5};
    EXPECT_FALSE(trace.projectPosition(&p, &out));
}

// ---- Curve pass ----

// A trace whose points are set by hand.
struct CurveTrace : cAIWayPathTrace {
    void set(const std::vector<KxVector3>& points)
    {
        clearPoints();
        for (uint32_t i = 0; i < points.size(); ++i) {
            TracePoint* p = appendPoint(points[i], 0x70 + i);
            p->mRouteIndex = i;
        }
    }
};

TEST(PathTraceCurve, CurvePassCases)
{
    struct Case {
        const char* name;
        std::vector<KxVector3> points;
        uint32_t samples;
        bool axisY;
        uint32_t expectedCount;
        // Checks on the new points.
        std::function<void(const CurveTrace&)> check;
    };
    auto pos = [](const CurveTrace& t, uint32_t i) { return t.getPoint(i)->mPos; };
    const Case cases[] = {
        {"two points stay", {{0, 0, 0}, {4, 0, 0}}, 4, true, 2, nullptr},
        {"collinear flat: samples on the line",
         {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}},
         4,
         true,
         9,
         [&](const CurveTrace& t) {
             float last = -1.0f;
             for (uint32_t i = 0; i < 9; ++i) {
                 EXPECT_EQ(pos(t, i).y, 0.0f);
                 EXPECT_EQ(pos(t, i).z, 0.0f);
                 EXPECT_GT(pos(t, i).x, last);
                 last = pos(t, i).x;
             }
             EXPECT_EQ(pos(t, 0).x, 0.0f); // the first sample is P0
             EXPECT_EQ(pos(t, 4).x, 4.0f);
             EXPECT_EQ(pos(t, 8).x, 8.0f); // the final copy
         }},
        {"every segment steep: inner points twice",
         {{0, 0, 0}, {1, 5, 0}, {2, 10, 0}},
         4,
         true,
         5,
         [&](const CurveTrace& t) {
             EXPECT_EQ(pos(t, 1).y, 5.0f);
             EXPECT_EQ(pos(t, 2).y, 5.0f);
             EXPECT_EQ(t.getPoint(2)->mInfo, 0x71u); // copies keep their word
             EXPECT_EQ(pos(t, 4).y, 10.0f);
         }},
        {"no y axis: heights rise linearly on a ramp",
         {{0, 0, 0}, {10, 1, 0}, {10, 2, 10}},
         4,
         false,
         9,
         [&](const CurveTrace& t) {
             for (uint32_t i = 0; i < 4; ++i)
                 EXPECT_NEAR(pos(t, i).y, 0.25f * float(i), 1e-5f);
             EXPECT_NEAR(pos(t, 6).y, 1.5f, 1e-5f);
             EXPECT_GT(pos(t, 6).z, 0.0f); // x and z follow the curve
             EXPECT_EQ(t.getPoint(1)->mInfo, 0u);
         }},
        {"no samples: only the final copy", {{0, 0, 0}, {4, 0, 0}, {8, 0, 1}}, 0, true, 1, nullptr},
        {"no samples: steep segments remain",
         {{0, 0, 0}, {0.5f, 6, 0}, {8, 6, 0}},
         0,
         true,
         3,
         [&](const CurveTrace& t) { EXPECT_EQ(pos(t, 1).y, 6.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurveTrace t;
        t.set(c.points);
        t.mNumberOfCurvePoint = c.samples;
        t.mEnableAxisY = c.axisY;
        t.makeCurve();
        ASSERT_EQ(t.getPointNum(), c.expectedCount);
        if (c.check)
            c.check(t);
    }
}

TEST(PathTraceCurve, PointNodesFollowTheirRouteIndexThroughMixedSegments)
{
    // Flat, then a climb steeper than the limit, then flat again.
    WayWorld world(
        ai_test::WayNetworkDesc{{{0, 0, 0}, {10, 0, 0}, {11, 8, 0}, {21, 8, 0}}, {{0, 1}, {1, 2}, {2, 3}}, {}, 40.0f});
    cAIWayPathTrace trace;
    trace.setService(&world.service, -1);
    trace.mEnableCurve = true;
    trace.mbStartRevision = 0;
    trace.mbEndRevision = 0;
    const KxVector3 start{0, 0, 0}, end{21, 8, 0};
    ASSERT_TRUE(trace.setRoute(&start, &end, 0));
    trace.runAll();
    ASSERT_EQ(trace.getState(), T::STATE_FOUND);
    // Points: 4 samples of 0-1, copies of 1 and 2, 4 samples of 2-3, 4
    // samples of 3-end (a point at the same place: all at 3), final copy.
    std::vector<int> ids;
    for (uint32_t i = 0; i < trace.getPointNum(); ++i) {
        auto* node = static_cast<cAISvPathFinding::Node*>(trace.getPointNode(i));
        ids.push_back(node ? node->mID : -1);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, -1}));
}

} // namespace
