#include "engine/ai/path/ai_way_graph_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/system/ai_system.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/core/base/random.h"
#include "tests/engine/ai/path/way_graph_service.h"

namespace {

using T = cAIPathTrace;
using ai_test::TestWayGraph;
using ai_test::WayGraphDesc;

// Way points W0 (0, 0, 0), W1 (30, 0, 0), W2 (30, 0, 30), W3 (0, 0, 40),
// W4 (90, 0, 30) and W5 (90, 0, 90) alone. Chains, both ways: 0 on W0-W1
// (a0..a4 at x = 5..25), 1 on W1-W2 (a5, a6 at z = 10, 20), 2 on W0-W3
// (a7..a9 at z = 10, 20, 30), 3 on W2-W4 (a10..a14 at x = 40..80); W2-W3
// has none. Links are 4 wide.
WayGraphDesc network(std::vector<std::pair<uint16_t, uint16_t>> cuts = {})
{
    WayGraphDesc d;
    d.ways = {{0, 0, 0}, {30, 0, 0}, {30, 0, 30}, {0, 0, 40}, {90, 0, 30}, {90, 0, 90}};
    auto both = [&](uint16_t a, uint16_t b, int32_t chain) {
        d.links.push_back({a, b, chain, 4.0f});
        d.links.push_back({b, a, chain, 4.0f});
    };
    both(0, 1, 0);
    both(1, 2, 1);
    both(0, 3, 2);
    both(2, 3, -1);
    both(2, 4, 3);
    d.chains = {{{5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {20, 0, 0}, {25, 0, 0}},
                {{30, 0, 10}, {30, 0, 20}},
                {{0, 0, 10}, {0, 0, 20}, {0, 0, 30}},
                {{40, 0, 30}, {50, 0, 30}, {60, 0, 30}, {70, 0, 30}, {80, 0, 30}}};
    d.cuts = std::move(cuts);
    d.boxMin = {-5, -1, -5};
    d.boxMax = {100, 1, 100};
    return d;
}

// "a<area>" for low nodes, "W<id>" for way points.
std::vector<std::string> routeOf(const cAIWayGraphTrace& trace, const TestWayGraph& graph)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < trace.mRouteNode.getLength(); ++i) {
        const auto* node = static_cast<const cAISvPathFinding::Node*>(trace.mRouteNode.get(i));
        const bool low = node->getDTI() == &cAISvWayPointGraph::LowNode::DTI();
        out.push_back((low ? "a" : "W") + std::to_string(node->mID));
    }
    (void)graph;
    return out;
}

struct GraphTrace {
    TestWayGraph graph;
    cAIWayGraphTrace trace;

    explicit GraphTrace(const WayGraphDesc& d = network()) : graph(d) { trace.setService(&graph, -1); }
    bool route(const KxVector3& start, const KxVector3& end)
    {
        if (!trace.setRoute(&start, &end, 0))
            return false;
        trace.runAll();
        return true;
    }
};

TEST(WayGraphTrace, RoutesThroughEveryPhase)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> cuts;
        KxVector3 start, end;
        uint32_t state;
        std::vector<std::string> route;
    };
    const Case cases[] = {
        {"start leg, segments, end leg",
         {},
         {1, 0, 19},
         {51, 0, 29},
         T::STATE_FOUND,
         {"a8", "a7", "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a10", "a11"}},
        {"start and end low nodes on the route's links",
         {},
         {9, 0, 1},
         {29, 0, 22},
         T::STATE_FOUND,
         {"a1", "a2", "a3", "a4", "a5", "a6"}},
        {"one link: the segment joins both low nodes", {}, {9, 0, 1}, {21, 0, 1}, T::STATE_FOUND, {"a1", "a2", "a3"}},
        {"same way point, same link: only the end leg from the start's low node",
         {},
         {4, 0, 1},
         {11, 0, -1},
         T::STATE_FOUND,
         {"a0", "a1"}},
        {"a link without low nodes contributes its way points",
         {},
         {1, 0, 39},
         {31, 0, 31},
         T::STATE_FOUND,
         {"W3", "W2"}},
        {"a failed start leg adds nothing",
         {{7, 8}},
         {1, 0, 19},
         {51, 0, 29},
         T::STATE_FOUND,
         {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a10", "a11"}},
        {"a failed segment adds nothing",
         {{5, 6}},
         {1, 0, 19},
         {51, 0, 29},
         T::STATE_FOUND,
         {"a8", "a7", "a0", "a1", "a2", "a3", "a4", "a10", "a11"}},
        {"nothing left, end link at the end low node", {}, {9, 0, 1}, {11, 0, 1}, T::STATE_SAME_NODE, {}},
        {"nothing left after a failed end leg", {{0, 1}}, {4, 0, 1}, {11, 0, -1}, T::STATE_FAILED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphTrace t(network(c.cuts));
        t.trace.mbStartRevision = 0;
        t.trace.mbEndRevision = 0;
        ASSERT_TRUE(t.route(c.start, c.end));
        EXPECT_EQ(t.trace.getState(), c.state);
        EXPECT_EQ(routeOf(t.trace, t.graph), c.route);
        // One point per route node and the end point.
        EXPECT_EQ(t.trace.getPointNum(), c.route.empty() ? 0u : uint32_t(c.route.size()) + 1);
        if (!c.route.empty()) {
            EXPECT_EQ(t.trace.getPointNode(0), t.trace.mRouteNode.get(0));
            EXPECT_EQ(t.trace.getPointNode(uint32_t(c.route.size())), nullptr);
        }
    }
}

TEST(WayGraphTrace, RouteFailures)
{
    GraphTrace t;
    KxVector3 out;
    // A way point whose links have no low nodes refuses the route.
    const KxVector3 lonely{90, 0, 89}, start{1, 0, 1};
    EXPECT_FALSE(t.trace.setRoute(&start, &lonely, 0));
    EXPECT_EQ(t.trace.getNextPosition(&out, &start, 1.0f, true), T::NEXT_NONE);
    // No way-point route: the search fails and the task ends there.
    GraphTrace cut(network());
    for (uint32_t i = 0; i < cut.graph.mNodeNum; ++i)
        cut.graph.setNodeLinksEnabled(cut.graph.mpGraph->getNode(i), false);
    const KxVector3 far{51, 0, 29};
    ASSERT_TRUE(cut.route(start, far));
    EXPECT_EQ(cut.trace.getState(), T::STATE_FAILED);
    EXPECT_EQ(cut.trace.getPointNum(), 0u);
    // Without a service nothing is found.
    cAIWayGraphTrace alone;
    EXPECT_FALSE(alone.setRoute(&start, &far, 0));
}

TEST(WayGraphTrace, FollowsAndArrives)
{
    GraphTrace t;
    t.graph.mEnableWorldOffset = true;
    t.graph.mWorldOffset = {0, 0, 100};
    const KxVector3 start{11, 0, 101}, end{21, 0, 101};
    ASSERT_TRUE(t.trace.setRoute(&start, &end, 0));
    KxVector3 out;
    ASSERT_EQ(t.trace.getNextPosition(&out, &start, 0.5f, false), T::NEXT_TARGET);
    // The start revision moved the first point next to the start.
    EXPECT_NEAR(out.x, 11.0f, 1e-4f);
    EXPECT_NEAR(out.z, 100.0f, 1e-4f);
    EXPECT_EQ(t.trace.getNextPosition(&out, &end, 100.0f, true), T::NEXT_ARRIVED);
    EXPECT_EQ(t.trace.mRouteNode.getLength(), 0u);
}

TEST(WayGraphTrace, SpreadMovesRunsBetweenRandomOffsets)
{
    for (const int32_t seed : {3, 99}) {
        SCOPED_TRACE(seed);
        GraphTrace t;
        t.trace.mbStartRevision = 0;
        t.trace.mbEndRevision = 0;
        t.trace.mbWidthKeep = 1;
        t.trace.mbAgentSize = 1;
        t.trace.mAgentWidth = 1.0f;
        sharedRandom().seed(seed);
        // a1, a2, a3 on the one link W0-W1.
        ASSERT_TRUE(t.route({9, 0, 1}, {21, 0, 1}));
        ASSERT_EQ(t.trace.getPointNum(), 4u);
        KxRandom replay(seed);
        const float h = 4.0f - 1.0f;
        auto draw = [&]() {
            const float z = replay.randf();
            const float x = replay.randf();
            return KxVector3{(2 * x - 1) * h, 0, (2 * z - 1) * h};
        };
        const KxVector3 first = draw(), second = draw();
        const KxVector3 expected[4] = {
            KxVector3{10, 0, 0} + first, KxVector3{15, 0, 0} + second, {20, 0, 0}, {21, 0, 1}};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(t.trace.getPoint(i)->mPos.x, expected[i].x, 1e-4f) << i;
            EXPECT_NEAR(t.trace.getPoint(i)->mPos.z, expected[i].z, 1e-4f) << i;
        }
    }
}

TEST(WayGraphTrace, BudgetedTraceRestartedEveryFrameFindsTheRouteOfRunAll)
{
    const KxVector3 start{1, 0, 19}, end{51, 0, 29};
    GraphTrace whole;
    ASSERT_TRUE(whole.route(start, end));
    ASSERT_EQ(whole.trace.getState(), T::STATE_FOUND);

    sAI ai;
    nAI::TaskPerformanceInfo* info = ai.findTaskPerformanceInfo(&cAIWayGraphTrace::DTI());
    ASSERT_NE(info, nullptr);
    info->mAllowTime = 20e-6f;
    info->mOverloadManageType = cAITask::OVERLOAD_NONE;
    GraphTrace t;
    t.trace.mEnablePerformanceManage = true;
    t.trace.mpPerformanceInfo = info;
    ASSERT_TRUE(t.trace.setRoute(&start, &end, 0));
    KxVector3 out;
    uint32_t frames = 0;
    uint32_t result = T::NEXT_NONE;
    while ((result = t.trace.getNextPosition(&out, &start, 0.01f, false)) == T::NEXT_NONE && frames < 10000)
        ++frames;
    ASSERT_EQ(result, T::NEXT_TARGET) << frames;
    // The chain ran again from its first job while later phases searched.
    EXPECT_GT(frames, 1u);
    EXPECT_EQ(routeOf(t.trace, t.graph), routeOf(whole.trace, whole.graph));
    EXPECT_EQ(t.trace.getPointNum(), whole.trace.getPointNum());
}

} // namespace
