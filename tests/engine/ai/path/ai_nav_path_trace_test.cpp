#include "engine/ai/path/ai_nav_path_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/ai/system/ai_system.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/ai/path/nav_trace_world.h"

namespace {

using ai_test::NavWorld;
using T = cAIPathTrace;

// A trace on a world's service.
struct NavTraceOn {
    cAINavPathTrace trace;
    explicit NavTraceOn(NavWorld& world) { trace.mpService = &world.service; }
    bool route(KxVector3 start, KxVector3 end, uint32_t fallback = 0) { return trace.setRoute(&start, &end, fallback); }
    std::vector<KxVector3> points() const
    {
        std::vector<KxVector3> out;
        for (uint32_t i = 0; i < trace.getPointNum(); ++i)
            out.push_back(trace.getPoint(i)->mPos);
        return out;
    }
    std::vector<uint32_t> path() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < trace.getPathNum(); ++i)
            out.push_back(static_cast<const cAISvPathFinding::Node*>(trace.getNodeObject(i, true))->mID);
        return out;
    }
};

void expectNear(const KxVector3& a, const KxVector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Whether two cells of a world are linked a -> b.
bool linked(const NavWorld& world, uint32_t a, uint32_t b)
{
    const cAISvPathFinding::Node& node = world.service.mpNode[a];
    for (uint32_t k = 0; k < node.mNumberOfLink; ++k)
        if (node.mpLink[k].mTarget == int32_t(b))
            return true;
    return false;
}

// A 4 x 1 strip of the shared grid: the one route from (0.8, 0.5) to
// (3.2, 0.5) is 0, 3, 2, 5, 4, 7.
kx::test::nav::NavMeshDesc strip()
{
    return ai_test::flatTree(kx::test::nav::gridMesh(4, 1));
}

const std::vector<uint32_t> kStripRoute = {0, 3, 2, 5, 4, 7};

TEST(NavPathTrace, FindsAndStraightensARouteOnTheGrid)
{
    NavWorld world(kx::test::nav::gridMesh(4, 4));
    NavTraceOn t(world);
    ASSERT_TRUE(t.route({0.8f, 0, 0.2f}, {0.2f, 0, 3.8f}));
    t.trace.runAll();
    ASSERT_EQ(t.trace.getState(), T::STATE_FOUND);
    const std::vector<uint32_t> path = t.path();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), 0u);
    EXPECT_EQ(path.back(), 25u);
    for (size_t i = 0; i + 1 < path.size(); ++i)
        EXPECT_TRUE(linked(world, path[i], path[i + 1])) << i;
    // The area hierarchy was searched first.
    EXPECT_EQ(t.trace.getAreaNum(), 3u);
    const std::vector<KxVector3> points = t.points();
    ASSERT_GE(points.size(), 2u);
    expectNear(points.front(), {0.8f, 0, 0.2f});
    expectNear(points.back(), {0.2f, 0, 3.8f});
    EXPECT_EQ(t.trace.getPoint(t.trace.getPointNum() - 1)->mInfo, uint32_t(path.size() - 1));
    EXPECT_EQ(t.trace.mProgressIndex, 1u);
    float length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += (points[i] - points[i - 1]).length();
    EXPECT_NEAR(t.trace.mTotalLength, length, 1e-4f);
}

TEST(NavPathTrace, GetNextPositionWithAndWithoutSkipping)
{
    NavWorld world(strip());
    const KxVector3 start{0.8f, 0, 0.5f}, end{3.2f, 0, 0.5f};
    {
        // Not routed: no nodes, nothing runs.
        NavTraceOn t(world);
        KxVector3 out;
        EXPECT_EQ(t.trace.getNextPosition(&out, &start, 0.1f, true), T::NEXT_NONE);
        EXPECT_EQ(t.trace.getTaskStatus(), cAITask::STATUS_NONE);
    }
    {
        // A radius larger than the whole path: arrived in one call.
        NavTraceOn t(world);
        ASSERT_TRUE(t.route(start, end));
        KxVector3 out;
        EXPECT_EQ(t.trace.getNextPosition(&out, &start, 10.0f, true), T::NEXT_ARRIVED);
        EXPECT_EQ(t.trace.getState(), T::STATE_ROUTE_SET);
        EXPECT_EQ(t.trace.mpStartNode, nullptr);
        EXPECT_EQ(t.trace.getPointNum(), 0u);
    }
    {
        // Without skipping every call advances by at most one point.
        NavTraceOn t(world);
        ASSERT_TRUE(t.route(start, end));
        t.trace.runAll();
        const std::vector<KxVector3> points = t.points();
        ASSERT_EQ(points.size(), 7u);
        KxVector3 out;
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            // Standing on point i: the call returns point i, then moves on.
            ASSERT_EQ(t.trace.getNextPosition(&out, &points[i], 0.01f, false), T::NEXT_TARGET) << i;
            expectNear(out, points[i]);
            EXPECT_EQ(t.trace.mProgressIndex, i + 1);
        }
        EXPECT_EQ(t.trace.getNextPosition(&out, &end, 0.01f, false), T::NEXT_ARRIVED);
        EXPECT_EQ(t.trace.getPointNum(), 0u);
        EXPECT_EQ(t.trace.getNextPosition(&out, &end, 0.01f, false), T::NEXT_NONE);
    }
    {
        // With skipping, reached points are passed in one call.
        NavTraceOn t(world);
        ASSERT_TRUE(t.route(start, end));
        KxVector3 out;
        const KxVector3 here{1.0f, 0, 0.5f};
        ASSERT_EQ(t.trace.getNextPosition(&out, &here, 0.6f, true), T::NEXT_TARGET);
        expectNear(out, {2.0f, 0, 0.5f});
        EXPECT_EQ(t.trace.mProgressIndex, 3u);
    }
}

TEST(NavPathTrace, ReplansOnADisabledLinkAndOnItsInterval)
{
    NavWorld world(strip());
    const KxVector3 start{0.8f, 0, 0.5f}, end{3.2f, 0, 0.5f};
    {
        NavTraceOn t(world);
        t.trace.mbReplan = 1;
        t.trace.mReplanFlags = T::REPLAN_DISABLED_LINK;
        ASSERT_TRUE(t.route(start, end));
        KxVector3 out;
        ASSERT_EQ(t.trace.getNextPosition(&out, &start, 0.01f, false), T::NEXT_TARGET);
        // The link from the point's cell to the next one goes off.
        cAIGraph::Node* from = world.service.mpGraph->getNode(kStripRoute[1]);
        for (cAIGraph::Link* l = from->mpLink; l; l = l->mpNext)
            if (l->mpTarget == world.service.mpGraph->getNode(kStripRoute[2]))
                nAI::setLinkEnabled(*l, false);
        EXPECT_EQ(t.trace.getNextPosition(&out, &start, 0.01f, false), T::NEXT_REPLAN);
        EXPECT_EQ(t.trace.getPointNum(), 0u);
        EXPECT_EQ(t.trace.mpStartNode, nullptr);
    }
    {
        NavTraceOn t(world);
        t.trace.mbReplan = 1;
        t.trace.mReplanFlags = T::REPLAN_INTERVAL;
        t.trace.mReplanInterval = 2.5f;
        ASSERT_TRUE(t.route(start, end));
        KxVector3 out;
        // Without a main system each call counts one frame.
        EXPECT_EQ(t.trace.getNextPosition(&out, &start, 0.01f, false), T::NEXT_TARGET);
        EXPECT_EQ(t.trace.getNextPosition(&out, &start, 0.01f, false), T::NEXT_TARGET);
        EXPECT_EQ(t.trace.getNextPosition(&out, &start, 0.01f, false), T::NEXT_REPLAN);
    }
}

TEST(NavPathTrace, RunSearchOnlyAnswersWithoutPoints)
{
    NavWorld world(strip());
    NavTraceOn t(world);
    ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
    EXPECT_TRUE(t.trace.runSearchOnly());
    EXPECT_EQ(t.trace.getState(), T::STATE_FOUND);
    EXPECT_EQ(t.path(), kStripRoute);
    EXPECT_EQ(t.trace.getPointNum(), 0u);
    EXPECT_EQ(t.trace.mbSearchOnly, 0u);

    // Two squares that share no edge: no route.
    NavWorld apart(ai_test::squares({{0, 0}, {5, 0}}));
    NavTraceOn u(apart);
    ASSERT_TRUE(u.route({0.7f, 0, 0.3f}, {5.7f, 0, 0.3f}));
    EXPECT_FALSE(u.trace.runSearchOnly());
    EXPECT_EQ(u.trace.getState(), uint32_t(T::STATE_FAILED));
}

TEST(NavPathTrace, FindPointWithAttributeWalksItsRange)
{
    // Route cells 0, 3, 2, 5, 4, 7; cell i carries i % 3 words i * 10 + k.
    NavWorld world(strip());
    struct Case {
        const char* name;
        uint32_t progress;
        uint32_t value;
        uint32_t flags;
        int32_t word;
        uint32_t range;
        int32_t expected;
    };
    const Case cases[] = {
        {"forward equal", 1, 20, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_FORWARD, -1, 5, 2},
        {"start only", 1, 20, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_START_ONLY, -1, 5, -1},
        {"range too short", 1, 50, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_FORWARD, -1, 2, -1},
        {"any bit in word 1", 1, 0x2, T::ATTRIBUTE_ANY_BIT | T::ATTRIBUTE_FORWARD, 1, 5, 3},
        {"equal in word 0 only", 1, 21, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_FORWARD, 0, 5, -1},
        {"equal in word 1", 1, 21, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_FORWARD, 1, 5, 2},
        {"backward", 4, 20, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_BACKWARD, -1, 10, 2},
        {"backward stops at 0", 1, 70, T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_BACKWARD, -1, 5, -1},
        {"any bit wins over equal", 1, 0x40, T::ATTRIBUTE_ANY_BIT | T::ATTRIBUTE_EQUAL | T::ATTRIBUTE_FORWARD, -1, 5,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavTraceOn t(world);
        ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
        t.trace.runAll();
        ASSERT_EQ(t.path(), kStripRoute);
        t.trace.mProgressIndex = c.progress;
        EXPECT_EQ(t.trace.findPointWithAttribute(c.value, c.flags, c.word, c.range), c.expected);
    }
}

TEST(NavPathTrace, GetPointPositionPlacesThroughTheFirstTransformAndOffset)
{
    NavWorld world(strip());
    NavTraceOn t(world);
    KxVector4 out{9, 9, 9, 9};
    t.trace.getPointPosition(&out, 0);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 0.0f);

    ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
    t.trace.runAll();
    const uint32_t last = t.trace.getPointNum() - 1;
    // Quarter turn about y, moved by (10, 1, 0), with w = 2 for the divide.
    KxMatrix44 m({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 1, 0, 2});
    world.placeAt(m);
    world.service.mEnableWorldOffset = true;
    world.service.mWorldOffset = {100, 0, 0};
    const KxVector3 p = t.trace.getPoint(last)->mPos;
    const KxVector3 expected{(p.z + 10) / 2 + 100, (p.y + 1) / 2, -p.x / 2};
    t.trace.getPointPosition(&out, last + 5);
    expectNear(out.getVector3(), expected);
    EXPECT_EQ(out.w, 0.0f);
    // A zero divisor gives the zero point, plus the offset.
    world.service.mpTransform[0].m[3][3] = 0.0f;
    world.service.mpTransform[0].m[0][3] = 0.0f;
    t.trace.getPointPosition(&out, 0);
    expectNear(out.getVector3(), {100, 0, 0});
}

TEST(NavPathTrace, SizeFilterRejectsNarrowOrLowLinks)
{
    // Grid links are 1.5 wide and 2.0 high.
    struct Case {
        const char* name;
        uint8_t on;
        float width;
        float height;
        bool found;
    };
    const Case cases[] = {
        {"off", 0, 5.0f, 5.0f, true},
        {"fits", 1, 1.4f, 1.9f, true},
        {"just fits within tolerance", 1, 1.5f, 2.0f, true},
        {"too wide", 1, 1.6f, 1.0f, false},
        {"too high", 1, 1.0f, 2.1f, false},
    };
    NavWorld world(strip());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavTraceOn t(world);
        t.trace.mbAgentSize = c.on;
        t.trace.mAgentWidth = c.width;
        t.trace.mAgentHeight = c.height;
        ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
        EXPECT_EQ(t.trace.runSearchOnly(), c.found);
    }
}

TEST(NavPathTrace, FailureStates)
{
    NavWorld grid(strip());
    {
        // No service at all.
        cAINavPathTrace trace;
        const KxVector3 a{0.5f, 0, 0.5f};
        EXPECT_FALSE(trace.setRoute(&a, &a, 0));
        KxVector3 out;
        EXPECT_EQ(trace.getNextPosition(&out, &a, 1.0f, true), T::NEXT_NONE);
    }
    {
        // A start off the mesh without the fallback: node missing, the task
        // never runs.
        NavTraceOn t(grid);
        EXPECT_FALSE(t.route({-5, 0, 0.5f}, {3.8f, 0, 0.5f}));
        KxVector3 out;
        const KxVector3 here{-5, 0, 0.5f};
        EXPECT_EQ(t.trace.getNextPosition(&out, &here, 0.1f, true), T::NEXT_NONE);
        EXPECT_EQ(t.trace.getTaskStatus(), cAITask::STATUS_NONE);
        t.trace.runAll();
        EXPECT_EQ(t.trace.getState(), uint32_t(T::STATE_NODE_MISSING));
        // The fallback finds the nearest edge's cell.
        EXPECT_TRUE(t.route({-5, 0, 0.5f}, {3.8f, 0, 0.5f}, 1));
    }
    {
        // The cell search gives up (areas carry no estimate).
        NavTraceOn t(grid);
        t.trace.mSecurityCost = 0.001f;
        ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
        t.trace.runAll();
        EXPECT_EQ(t.trace.getState(), uint32_t(T::STATE_GIVEN_UP));
    }
    {
        // Start and end in one cell: a one-cell route, even for a search
        // that would give up at once.
        kx::test::nav::NavMeshDesc desc = strip();
        desc.areas.clear();
        NavWorld flat(desc);
        NavTraceOn t(flat);
        ASSERT_TRUE(t.route({0.8f, 0, 0.1f}, {0.9f, 0, 0.2f}));
        t.trace.runAll();
        EXPECT_EQ(t.trace.getState(), T::STATE_FOUND);
        EXPECT_EQ(t.path(), std::vector<uint32_t>{0});
        EXPECT_EQ(t.trace.getPointNum(), 2u);
        t.trace.mSecurityCost = -1.0f;
        ASSERT_TRUE(t.route({0.8f, 0, 0.1f}, {0.9f, 0, 0.2f}));
        t.trace.runAll();
        EXPECT_EQ(t.trace.getState(), T::STATE_FOUND);
    }
    {
        // Areas that do not link: the area search fails.
        kx::test::nav::NavMeshDesc desc = strip();
        desc.areas[1].links.clear();
        desc.areas[2].links.clear();
        NavWorld world(desc);
        NavTraceOn t(world);
        ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
        t.trace.runAll();
        EXPECT_EQ(t.trace.getState(), uint32_t(T::STATE_AREA_FAILED));
        KxVector3 out;
        const KxVector3 here{0.2f, 0, 0.5f};
        EXPECT_EQ(t.trace.getNextPosition(&out, &here, 0.1f, true), T::NEXT_NONE);
    }
}

TEST(NavPathTrace, SearchesAllCellsBelowTwoAreasAndOnlyTheAreaPathAbove)
{
    // Cells seen by the cost hook: the restricted search never opens cells
    // outside the areas found.
    struct Seen {
        std::set<uint32_t> ids;
        static void hook(void* object, void* node, float*)
        {
            static_cast<Seen*>(object)->ids.insert(static_cast<cAISvPathFinding::Node*>(node)->mID);
        }
    };
    const KxVector3 start{0.8f, 0, 0.2f}, end{3.2f, 0, 1.8f};
    for (bool areas : {true, false}) {
        SCOPED_TRACE(areas);
        kx::test::nav::NavMeshDesc desc = kx::test::nav::gridMesh(4, 4);
        if (!areas)
            desc.areas.clear();
        NavWorld world(desc);
        NavTraceOn t(world);
        Seen seen;
        t.trace.mCostCallback = {&seen, &Seen::hook};
        ASSERT_TRUE(t.route(start, end));
        t.trace.runAll();
        ASSERT_EQ(t.trace.getState(), T::STATE_FOUND);
        // Both ends lie in the near half (cells 0-15).
        EXPECT_EQ(*seen.ids.rbegin() >= 16, !areas);
        EXPECT_EQ(t.trace.getAreaNum(), areas ? 3u : 0u);
    }
}

TEST(NavPathTrace, CostAndFilterHooksForCellsAndAreas)
{
    NavWorld world(kx::test::nav::gridMesh(4, 4));
    const KxVector3 start{0.8f, 0, 0.2f}, end{3.2f, 0, 3.8f};
    struct Hooks {
        uint32_t avoid = 0xFFFF;
        uint32_t areaCalls = 0;
        bool areaPass = true;
        static void cellCost(void* o, void* node, float* cost)
        {
            if (static_cast<cAISvPathFinding::Node*>(node)->mID == static_cast<Hooks*>(o)->avoid)
                *cost += 1000.0f;
        }
        static bool cellFilter(void* o, void* node, void*)
        {
            return static_cast<cAISvPathFinding::Node*>(node)->mID != static_cast<Hooks*>(o)->avoid;
        }
        static void areaCost(void* o, void*, float*) { ++static_cast<Hooks*>(o)->areaCalls; }
        static bool areaFilter(void* o, void*, void*)
        {
            ++static_cast<Hooks*>(o)->areaCalls;
            return static_cast<Hooks*>(o)->areaPass;
        }
    };
    NavTraceOn plain(world);
    ASSERT_TRUE(plain.route(start, end));
    plain.trace.runAll();
    const std::vector<uint32_t> route = plain.path();
    ASSERT_GE(route.size(), 3u);
    const uint32_t middle = route[route.size() / 2];
    for (bool useFilter : {false, true}) {
        SCOPED_TRACE(useFilter);
        Hooks hooks;
        hooks.avoid = middle;
        NavTraceOn t(world);
        if (useFilter)
            t.trace.mLinkFilterCallback = {&hooks, &Hooks::cellFilter};
        else
            t.trace.mCostCallback = {&hooks, &Hooks::cellCost};
        t.trace.mAreaCostCallback = {&hooks, &Hooks::areaCost};
        ASSERT_TRUE(t.route(start, end));
        t.trace.runAll();
        ASSERT_EQ(t.trace.getState(), T::STATE_FOUND);
        const std::vector<uint32_t> detour = t.path();
        EXPECT_EQ(std::count(detour.begin(), detour.end(), middle), 0);
        EXPECT_GT(hooks.areaCalls, 0u);
    }
    // The area filter turning the far half away fails the area search.
    Hooks hooks;
    hooks.areaPass = false;
    NavTraceOn t(world);
    t.trace.mAreaLinkFilterCallback = {&hooks, &Hooks::areaFilter};
    ASSERT_TRUE(t.route(start, end));
    t.trace.runAll();
    EXPECT_EQ(t.trace.getState(), uint32_t(T::STATE_AREA_FAILED));
    EXPECT_GT(hooks.areaCalls, 0u);
}

TEST(NavPathTrace, SnapsStartAndEndOntoTheirCells)
{
    struct Case {
        const char* name;
        bool local;
        KxVector3 end;
        uint32_t fallback;
        KxVector3 snapped;
    };
    const Case cases[] = {
        {"above the cell", false, {0.8f, 5, 0.2f}, 0, {0.8f, 0, 0.2f}},
        {"beside the mesh", false, {-0.5f, 0, 0.5f}, 1, {0, 0, 0.5f}},
        {"above the placed cell", true, {10.8f, 5, 0.2f}, 0, {10.8f, 0, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavWorld world(strip());
        if (c.local)
            world.placeAt(KxMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}));
        for (bool snap : {false, true}) {
            NavTraceOn t(world);
            t.trace.mbSnapEnd = snap;
            t.trace.mbSnapStart = snap;
            ASSERT_TRUE(t.route(c.end, c.end, c.fallback));
            expectNear(t.trace.mEndPos, snap ? c.snapped : c.end);
            expectNear(t.trace.mStartPos, snap ? c.snapped : c.end);
        }
    }
}

TEST(NavPathTrace, BudgetedTraceRestartedEveryFrameFindsTheRouteOfRunAll)
{
    NavWorld world(kx::test::nav::gridMesh(8, 8));
    const KxVector3 start{0.8f, 0, 0.2f}, end{7.2f, 0, 7.8f};
    NavTraceOn whole(world);
    ASSERT_TRUE(whole.route(start, end));
    whole.trace.runAll();
    ASSERT_EQ(whole.trace.getState(), T::STATE_FOUND);

    sAI ai;
    nAI::TaskPerformanceInfo* info = ai.findTaskPerformanceInfo(&cAINavPathTrace::DTI());
    ASSERT_NE(info, nullptr);
    info->mAllowTime = 20e-6f;
    info->mOverloadManageType = cAITask::OVERLOAD_NONE;
    NavTraceOn t(world);
    t.trace.mEnablePerformanceManage = true;
    t.trace.mpPerformanceInfo = info;
    ASSERT_TRUE(t.route(start, end));
    KxVector3 out;
    uint32_t frames = 0;
    uint32_t result = T::NEXT_NONE;
    while ((result = t.trace.getNextPosition(&out, &start, 0.01f, false)) == T::NEXT_NONE && frames < 100000)
        ++frames;
    ASSERT_EQ(result, T::NEXT_TARGET) << frames;
    EXPECT_EQ(t.path(), whole.path());
    EXPECT_EQ(t.points().size(), whole.points().size());
}

} // namespace

namespace {

// The points of a trace with or without the straight-line walk first.
struct StraightRun {
    NavWorld& world;
    NavTraceOn t;
    StraightRun(NavWorld& w, bool examine, KxVector3 start, KxVector3 end) : world(w), t(w)
    {
        t.trace.mPreStraightExamination = examine;
        EXPECT_TRUE(t.route(start, end));
        t.trace.runAll();
    }
};

TEST(NavPathTraceStraightLine, WalksTheLineOrHandsOverToTheSearch)
{
    NavWorld grid(ai_test::flatTree(kx::test::nav::gridMesh(4, 4)));
    {
        // Through the mesh vertex (1, 1) shared by two portals.
        const KxVector3 s{0.6f, 0, 0.4f}, e{1.4f, 0, 1.6f};
        StraightRun run(grid, true, s, e);
        ASSERT_EQ(run.t.trace.getState(), T::STATE_FOUND);
        EXPECT_EQ(run.t.trace.getAreaNum(), 0u) << "no search ran";
        const std::vector<uint32_t> path = run.t.path();
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front(), 0u);
        EXPECT_EQ(path.back(), 11u);
        for (size_t i = 0; i + 1 < path.size(); ++i)
            EXPECT_TRUE(linked(grid, path[i], path[i + 1])) << i;
        const std::vector<KxVector3> points = run.t.points();
        ASSERT_EQ(points.size(), path.size() + 1);
        expectNear(points.front(), s);
        expectNear(points.back(), e);
        for (const KxVector3& p : points)
            EXPECT_NEAR((p.x - s.x) * (e.z - s.z) - (p.z - s.z) * (e.x - s.x), 0.0f, 1e-4f);
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_GE(points[i].z, points[i - 1].z - 1e-5f);
        EXPECT_EQ(run.t.trace.mProgressIndex, 1u);
    }
    {
        // One cell: the route is that cell, the points the two ends.
        StraightRun run(grid, true, {0.8f, 0, 0.1f}, {0.9f, 0, 0.6f});
        EXPECT_EQ(run.t.trace.getState(), T::STATE_FOUND);
        EXPECT_EQ(run.t.path(), std::vector<uint32_t>{0});
        EXPECT_EQ(run.t.points().size(), 2u);
        EXPECT_EQ(run.t.trace.getAreaNum(), 0u);
    }
    {
        // One above the other: no walk, the searches run.
        StraightRun run(grid, true, {0.8f, 0, 0.1f}, {0.8f, 5, 0.1f});
        EXPECT_EQ(run.t.trace.getState(), T::STATE_FOUND);
        EXPECT_EQ(run.t.trace.getAreaNum(), 3u);
    }
    {
        // Missing end node: the walk reports it.
        NavTraceOn t(grid);
        t.trace.mPreStraightExamination = true;
        EXPECT_FALSE(t.route({0.8f, 0, 0.1f}, {-9, 0, 0.1f}));
        t.trace.runAll();
        EXPECT_EQ(t.trace.getState(), uint32_t(T::STATE_NODE_MISSING));
    }
    // A line that leaves the corridor through a wall: the search's points.
    NavWorld corridor(ai_test::squares({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
    const KxVector3 s{0.7f, 0, 0.3f}, e{2.7f, 0, 2.3f};
    StraightRun walked(corridor, true, s, e);
    StraightRun searched(corridor, false, s, e);
    ASSERT_EQ(walked.t.trace.getState(), T::STATE_FOUND);
    EXPECT_EQ(walked.t.path(), searched.t.path());
    ASSERT_EQ(walked.t.points().size(), searched.t.points().size());
    for (size_t i = 0; i < walked.t.points().size(); ++i)
        expectNear(walked.t.points()[i], searched.t.points()[i]);
}

} // namespace

namespace {

TEST(NavPathTraceProperties, RegistersTheTraceMembersAndMarksTheTaskGroup)
{
    cAINavPathTrace trace;
    KxPropertyList list;
    // The task's group entry, as a task that has one registers it.
    ASSERT_TRUE(list.addProperty(KxProperty::initMember(&trace, KxProperty::TYPE_GROUP, "AI Task", nullptr)));
    trace.registerProperties(&list);
    const char* leading[] = {"mStartPos", "mpStartNode",         "mEndPos", "mpEndNode",    "mDynamicPathEnable",
                             "mWeight",   "mNumberOfCurvePoint", "mSlope",  "mEnableCurve", "mEnableAxisY"};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_STREQ(list.getAt(i + 1)->mName, leading[i]) << i;
    EXPECT_EQ(list.findTyped(KxProperty::TYPE_GROUP, "AI Task")->mAttr, 2u);
    for (const char* name :
         {"mSecurityCost", "mTaskStatus", "mPreStraightExamination", "mEnableWidthRev", "mWidthRev", "mHeight"})
        EXPECT_NE(list.find(name), nullptr) << name;
    EXPECT_EQ(trace.mNumberOfCurvePoint, 6u);
    EXPECT_EQ(trace.mSearchHeightAbove, 70.0f);
}

} // namespace

namespace {

TEST(NavPathTrace, HostileMeshDataIsReadSafely)
{
    NavWorld world(strip());
    {
        // An area range past the cells opens only the cells there are.
        NavTraceOn t(world);
        ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
        t.trace.runAll();
        cAISvNavPathFinding::NavArea area;
        area.mFirstIndex = 4;
        area.mLastIndex = 60000;
        cAIGraph::Node node;
        node.mpObject = &area;
        cAIAStar::PathNode path;
        path.mpNode = &node;
        std::vector<uint8_t> states(world.service.mNumberOfCell, cAIAStar::STATE_CLOSED);
        t.trace.openAreaNodes(states.data(), &path, 1);
        EXPECT_EQ(std::count(states.begin(), states.end(), uint8_t(cAIAStar::STATE_UNVISITED)), 4);
    }
    {
        // A corner naming a vertex past the table reads the zero vector.
        world.service.mpCell[kStripRoute[2]].mpCorner[1] = 999;
        NavTraceOn t(world);
        ASSERT_TRUE(t.route({0.8f, 0, 0.5f}, {3.2f, 0, 0.5f}));
        t.trace.runAll();
        ASSERT_EQ(t.trace.getState(), T::STATE_FOUND);
        const std::vector<KxVector3> points = t.points();
        ASSERT_GE(points.size(), 2u);
        expectNear(points.back(), {3.2f, 0, 0.5f});
    }
}

} // namespace
