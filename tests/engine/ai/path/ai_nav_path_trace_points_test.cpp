#include <gtest/gtest.h>

#include "engine/math/collision/triangle_point.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/core/base/random.h"
#include "tests/engine/ai/path/nav_trace_world.h"

namespace {

using ai_test::NavWorld;
using ai_test::PlainMeshDesc;

// An L-shaped corridor of unit squares: east along z = 0, then north at x = 2.
PlainMeshDesc lCorridor()
{
    return ai_test::squares({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}});
}

// Three quads in a row whose middle link first names a zero-length edge of
// the first cell (or an edge it does not have).
PlainMeshDesc corridorWithBadPortal(int32_t edge)
{
    PlainMeshDesc p;
    p.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}, {3, 0, 0}, {3, 0, 1}};
    p.cells = {{0, 1, 2, 4, 3}, {1, 5, 6, 2}, {5, 7, 8, 6}};
    if (edge >= 0)
        p.extraLinks = {{0, 1, edge}};
    return p;
}

// Two triangles sharing the edge (1, 0, 0)-(1, 0, 1); that edge's first
// vertex carries the flag and tag given.
PlainMeshDesc flaggedPortal(uint8_t flag, uint16_t tag)
{
    PlainMeshDesc p;
    p.vertices = {{1, 0, 0}, {1, 0, 1}, {0, 0, 0.5f}, {2, 0, 0.5f}};
    p.cells = {{0, 1, 2}, {1, 0, 3}};
    p.vertexMarks = {{flag, tag}};
    return p;
}

// Flat, then a ramp rising 1 over 1.5, then flat again.
PlainMeshDesc ramp()
{
    PlainMeshDesc p;
    p.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2.5f, 1, 0}, {2.5f, 1, 1}, {3.5f, 1, 0}, {3.5f, 1, 1}};
    p.cells = {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}};
    return p;
}

struct Built {
    NavWorld world;
    cAINavPathTrace trace;

    explicit Built(const PlainMeshDesc& desc) : world(desc) { trace.mpService = &world.service; }
    bool run(KxVector3 start, KxVector3 end)
    {
        if (!trace.setRoute(&start, &end, 0))
            return false;
        trace.runAll();
        return trace.getState() == cAIPathTrace::STATE_FOUND;
    }
    std::vector<KxVector3> points() const
    {
        std::vector<KxVector3> out;
        for (uint32_t i = 0; i < trace.getPointNum(); ++i)
            out.push_back(trace.getPoint(i)->mPos);
        return out;
    }
};

TEST(NavTracePoints, StringPullingCases)
{
    struct Case {
        const char* name;
        PlainMeshDesc mesh;
        KxVector3 start;
        KxVector3 end;
        bool curve;
        float slope;
        float agentWidth;
        std::vector<KxVector3> points;
        std::vector<uint32_t> infos;
    };
    const Case cases[] = {
        {"one cell",
         ai_test::squares({{0, 0}}),
         {0.7f, 0, 0.2f},
         {0.9f, 0, 0.4f},
         false,
         60,
         0,
         {{0.7f, 0, 0.2f}, {0.9f, 0, 0.4f}},
         {0, 0}},
        {"straight corridor: every crossing",
         ai_test::squares({{0, 0}, {1, 0}, {2, 0}}),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 0.3f},
         false,
         60,
         0,
         {{0.7f, 0, 0.3f}, {1, 0, 0.3f}, {2, 0, 0.3f}, {2.7f, 0, 0.3f}},
         {0, 0, 0, 2}},
        {"straight corridor with curve: the ends",
         ai_test::squares({{0, 0}, {1, 0}, {2, 0}}),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 0.3f},
         true,
         60,
         0,
         {{0.7f, 0, 0.3f}, {2.7f, 0, 0.3f}},
         {0, 2}},
        {"L corridor: crossings up to the corner, then on",
         lCorridor(),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 2.3f},
         false,
         60,
         0,
         {{0.7f, 0, 0.3f},
          {1, 0, 0.3f + 0.7f * 0.3f / 1.8f},
          {2, 0, 0.3f + 0.7f * 1.3f / 1.8f},
          {2.5f, 0, 1},
          {2.5f + 0.2f / 1.3f, 0, 2},
          {2.7f, 0, 2.3f}},
         {0, 0, 0, 0, 0, 4}},
        {"L corridor with curve: the corner at a portal midpoint",
         lCorridor(),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 2.3f},
         true,
         60,
         0,
         {{0.7f, 0, 0.3f}, {2.5f, 0, 1}, {2.7f, 0, 2.3f}},
         // The curve pass gives the corner on the shared edge the cell whose
         // triangle takes it.
         {0, 3, 4}},
        {"zero-length portal dropped",
         corridorWithBadPortal(2),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 0.3f},
         false,
         60,
         0,
         {{0.7f, 0, 0.3f}, {2, 0, 0.3f}, {2.7f, 0, 0.3f}},
         {0, 0, 2}},
        {"portal edge past the corners dropped",
         corridorWithBadPortal(9),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 0.3f},
         false,
         60,
         0,
         {{0.7f, 0, 0.3f}, {2, 0, 0.3f}, {2.7f, 0, 0.3f}},
         {0, 0, 2}},
        {"good portal kept",
         corridorWithBadPortal(-1),
         {0.7f, 0, 0.3f},
         {2.7f, 0, 0.3f},
         false,
         60,
         0,
         {{0.7f, 0, 0.3f}, {1, 0, 0.3f}, {2, 0, 0.3f}, {2.7f, 0, 0.3f}},
         {0, 0, 0, 2}},
        {"width kept: crossing 0.2 from a flagged tag-0 end moves to 0.5",
         flaggedPortal(1, 0),
         {0.7f, 0, 0.25f},
         {1.3f, 0, 0.16f},
         false,
         60,
         0.5f,
         {{0.7f, 0, 0.25f}, {1, 0, 0.5f}, {1.3f, 0, 0.16f}},
         {0, 0, 1}},
        {"width kept: crossing 0.7 away stays",
         flaggedPortal(1, 0),
         {0.7f, 0, 0.75f},
         {1.3f, 0, 0.65f},
         false,
         60,
         0.5f,
         {{0.7f, 0, 0.75f}, {1, 0, 0.7f}, {1.3f, 0, 0.65f}},
         {0, 0, 1}},
        {"width kept: tag 1 leaves it",
         flaggedPortal(1, 1),
         {0.7f, 0, 0.25f},
         {1.3f, 0, 0.16f},
         false,
         60,
         0.5f,
         {{0.7f, 0, 0.25f}, {1, 0, 0.205f}, {1.3f, 0, 0.16f}},
         {0, 0, 1}},
        {"width kept: unflagged end",
         flaggedPortal(0, 0),
         {0.7f, 0, 0.25f},
         {1.3f, 0, 0.16f},
         false,
         60,
         0.5f,
         {{0.7f, 0, 0.25f}, {1, 0, 0.205f}, {1.3f, 0, 0.16f}},
         {0, 0, 1}},
        {"ramp: crossings follow the height",
         ramp(),
         {0.7f, 0, 0.3f},
         {3.2f, 1, 0.3f},
         false,
         60,
         0,
         {{0.7f, 0, 0.3f}, {1, 0, 0.3f}, {2.5f, 1, 0.3f}, {3.2f, 1, 0.3f}},
         {0, 0, 0, 2}},
        {"ramp with curve: the steep step stays",
         ramp(),
         {0.7f, 0, 0.3f},
         {3.2f, 1, 0.3f},
         true,
         60,
         0,
         {{0.7f, 0, 0.3f}, {1, 0, 0.3f}, {3.2f, 1, 0.3f}},
         {0, 0, 2}},
        {"ramp with curve under a 50 degree limit",
         ramp(),
         {0.7f, 0, 0.3f},
         {3.2f, 1, 0.3f},
         true,
         50,
         0,
         {{0.7f, 0, 0.3f}, {3.2f, 1, 0.3f}},
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b(c.mesh);
        b.trace.mEnableCurve = c.curve;
        // One sample per curved segment: the curve pass keeps the points the
        // builder chose.
        b.trace.mNumberOfCurvePoint = 1;
        b.trace.mSlope = c.slope;
        if (c.agentWidth > 0) {
            b.trace.mbWidthKeep = 1;
            b.trace.mbAgentSize = 1;
            b.trace.mAgentWidth = c.agentWidth;
        }
        ASSERT_TRUE(b.run(c.start, c.end));
        const std::vector<KxVector3> points = b.points();
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(points[i].x, c.points[i].x, 1e-4f);
            EXPECT_NEAR(points[i].y, c.points[i].y, 1e-4f);
            EXPECT_NEAR(points[i].z, c.points[i].z, 1e-4f);
            EXPECT_EQ(b.trace.getPoint(uint32_t(i))->mInfo, c.infos[i]);
        }
    }
}

TEST(NavTracePoints, MissesPortalAndItsAxis)
{
    struct Case {
        const char* name;
        KxVector3 p, q, a, b;
        int axis;
        bool misses;
    };
    const Case cases[] = {
        {"crosses in x-z", {0, 0, 0}, {2, 0, 0}, {1, 0, -1}, {1, 0, 1}, 1, false},
        {"passes beside in x-z", {0, 0, 0}, {2, 0, 0}, {1, 0, 1}, {1, 0, 2}, 1, true},
        {"stops short in x-z", {0, 0, 0}, {0.5f, 0, 0}, {1, 0, -1}, {1, 0, 1}, 1, true},
        {"touches an end", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 1}, 1, false},
        {"crosses in y-z", {0, 0, 0}, {0, 2, 0}, {0, 1, -1}, {0, 1, 1}, 0, false},
        {"passes beside in y-x", {0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {2, 1, 0}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cAINavPathTrace::missesPortal(c.p, c.q, c.a, c.b, c.axis), c.misses);
    }
    // A flat portal seen from a point on its floor is tested in x-z; ties go
    // to z.
    EXPECT_EQ(cAINavPathTrace::portalAxis({1, 0, 0}, {1, 0, 1}, {0, 0, 0}), 1);
    EXPECT_EQ(cAINavPathTrace::portalAxis({0, 1, 0}, {0, 0, 1}, {0, 0, 0}), 0);
    EXPECT_EQ(cAINavPathTrace::portalAxis({1, 0, 0}, {0, 1, 0}, {0, 0, 0}), 2);
    EXPECT_EQ(cAINavPathTrace::portalAxis({0, 0, 0}, {0, 0, 0}, {0, 0, 0}), 2);
}

// 2-D segment intersection in x-z, touching within tolerance counts.
bool crossesXZ(const KxVector3& p, const KxVector3& q, const KxVector3& a, const KxVector3& b, float tolerance)
{
    auto cross = [](float ux, float uz, float vx, float vz) { return ux * vz - uz * vx; };
    const float d1 = cross(q.x - p.x, q.z - p.z, a.x - p.x, a.z - p.z);
    const float d2 = cross(q.x - p.x, q.z - p.z, b.x - p.x, b.z - p.z);
    const float d3 = cross(b.x - a.x, b.z - a.z, p.x - a.x, p.z - a.z);
    const float d4 = cross(b.x - a.x, b.z - a.z, q.x - a.x, q.z - a.z);
    return d1 * d2 <= tolerance && d3 * d4 <= tolerance;
}

TEST(NavTracePoints, RandomFlatMeshesStayInTheCorridorAndNeverBeatTheMidpointLine)
{
    uint32_t routes = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Built b(ai_test::randomFlatMesh(8, seed));
        const cAISvNavPathFinding& s = b.world.service;
        std::mt19937 random(seed * 7919u);
        std::uniform_int_distribution<uint32_t> cell(0, s.mNumberOfCell - 1);
        auto centre = [&](uint32_t c) { return s.mpNode[c].mCenter; };
        const KxVector3 start = centre(cell(random));
        const KxVector3 end = centre(cell(random));
        ASSERT_TRUE(b.run(start, end));
        const std::vector<KxVector3> points = b.points();
        // The portals of the route, from the mesh.
        std::vector<std::pair<KxVector3, KxVector3>> portals;
        for (uint32_t i = 0; i + 1 < b.trace.getPathNum(); ++i) {
            const auto* a = static_cast<const cAISvPathFinding::Node*>(b.trace.getNodeObject(i, true));
            const auto* n = static_cast<const cAISvPathFinding::Node*>(b.trace.getNodeObject(i + 1, true));
            const cAISvNavPathFinding::navCell& c = s.mpCell[a->mID];
            for (uint32_t k = 0; k < a->mNumberOfLink; ++k)
                if (a->mpLink[k].mTarget == n->mID) {
                    const uint32_t e = c.mpEdge[k];
                    portals.push_back({s.mpVertex[c.mpCorner[e]], s.mpVertex[c.mpCorner[(e + 1) % c.mNumberOfCorner]]});
                    break;
                }
        }
        for (size_t j = 0; j < portals.size(); ++j) {
            bool crossed = false;
            for (size_t i = 0; i + 1 < points.size() && !crossed; ++i)
                crossed = crossesXZ(points[i], points[i + 1], portals[j].first, portals[j].second, 1e-6f);
            EXPECT_TRUE(crossed) << "portal " << j;
        }
        float midpointLength = 0;
        KxVector3 previous = start;
        for (const auto& portal : portals) {
            const KxVector3 mid = (portal.first + portal.second) * 0.5f;
            midpointLength += (mid - previous).length();
            previous = mid;
        }
        midpointLength += (end - previous).length();
        EXPECT_LE(b.trace.mTotalLength, midpointLength + 1e-3f);
        routes += portals.size() > 3;
    }
    EXPECT_GT(routes, 20u);
}

TEST(NavTracePoints, WidthRevisionSpreadsCornersOverTheMiddleOfThePortal)
{
    auto corner = [](float widthRev) {
        Built b(lCorridor());
        b.trace.mEnableCurve = true;
        b.trace.mNumberOfCurvePoint = 1;
        b.trace.mEnableWidthRev = true;
        b.trace.mWidthRev = widthRev;
        EXPECT_TRUE(b.run({0.7f, 0, 0.3f}, {2.7f, 0, 2.3f}));
        EXPECT_EQ(b.trace.getPointNum(), 3u);
        return b.trace.getPointNum() == 3 ? b.trace.getPoint(1)->mPos : KxVector3{};
    };
    // The corner lies on the portal from (3, 0, 1) to (2, 0, 1).
    sharedRandom().seed(77);
    const float first = corner(0.5f).x;
    std::vector<float> along;
    for (int i = 0; i < 20; ++i) {
        const KxVector3 c = corner(0.5f);
        EXPECT_NEAR(c.z, 1.0f, 1e-5f);
        along.push_back(3.0f - c.x);
        EXPECT_GE(along.back(), 0.25f - 1e-5f);
        EXPECT_LE(along.back(), 0.75f + 1e-5f);
    }
    std::sort(along.begin(), along.end());
    EXPECT_GT(along.back() - along.front(), 0.1f);
    // The same seed draws the same corners; no revision keeps the midpoint.
    sharedRandom().seed(77);
    EXPECT_EQ(corner(0.5f).x, first);
    EXPECT_NEAR(corner(0.0f).x, 2.5f, 1e-5f);
}

TEST(NavTracePoints, CurvePointsTakeTheRouteCellHoldingThem)
{
    uint32_t held = 0, total = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        Built b(ai_test::randomFlatMesh(8, seed));
        b.trace.mEnableCurve = true;
        const cAISvNavPathFinding& s = b.world.service;
        const KxVector3 start = s.mpNode[seed % s.mNumberOfCell].mCenter;
        const KxVector3 end = s.mpNode[(seed * 37 + 50) % s.mNumberOfCell].mCenter;
        ASSERT_TRUE(b.run(start, end));
        ASSERT_EQ(b.trace.mProgressIndex, 1u);
        for (uint32_t i = 0; i < b.trace.getPointNum(); ++i) {
            const cAIPathTrace::TracePoint* p = b.trace.getPoint(i);
            ASSERT_LT(p->mInfo, b.trace.getPathNum());
            KxTriangle t;
            ASSERT_TRUE(s.getCellTriangle(
                &t, static_cast<const cAIGraph::Node*>(b.trace.getNodeObject(p->mInfo, false)), false));
            const bool inside = KxCollision::testTrianglePoint(t, p->mPos, true, 0.001f);
            // A point is given a cell only when the cell holds it.
            if (p->mInfo != 0) {
                EXPECT_TRUE(inside) << i;
            }
            held += inside;
            ++total;
        }
    }
    // Curves stay near the route: nearly every point finds its cell.
    EXPECT_GT(held * 10, total * 9);
}

} // namespace
