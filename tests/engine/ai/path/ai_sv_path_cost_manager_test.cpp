#include "engine/ai/path/ai_sv_path_cost_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/ai/path/ai_cost_manage_nav_path_trace.h"
#include "engine/framework/main_system.h"
#include "tests/engine/ai/path/nav_trace_world.h"

namespace {

using Manager = cAISvPathCostManager;

// A manager with one kind over the given node count.
std::unique_ptr<Manager> oneKind(float lifeTime, int32_t maxCount, uint32_t attribute, uint32_t nodes = 1)
{
    auto m = std::make_unique<Manager>();
    EXPECT_TRUE(m->setCostInfoCount(1));
    EXPECT_TRUE(m->setCostInfo(0, "cost_a", 2.0f, lifeTime, maxCount, attribute));
    EXPECT_TRUE(m->setupNodeCosts(nodes));
    m->mIsParallelUpdate = false;
    return m;
}

TEST(PathCostManager, DecayTimelines)
{
    struct Case {
        const char* name;
        uint32_t attribute;
        int32_t raises;
        int32_t maxCount;
        // Frame of one more raise (0: none).
        int reraiseAt;
        std::vector<int32_t> counters; // after frames 1, 2, ...
    };
    auto timeline = [](int frames, std::vector<std::pair<int, int32_t>> changes, int32_t first) {
        std::vector<int32_t> out;
        int32_t value = first;
        for (int f = 1; f <= frames; ++f) {
            for (const auto& c : changes)
                if (c.first == f)
                    value = c.second;
            out.push_back(value);
        }
        return out;
    };
    const Case cases[] = {
        {"drops by one a frame after the life time", 0, 6, INT32_MAX, 0,
         timeline(28, {{20, 5}, {21, 4}, {22, 3}, {23, 2}, {24, 1}, {25, 0}}, 6)},
        {"reset bit drops to zero at once", Manager::CostInfo::ATTRIBUTE_RESET, 6, INT32_MAX, 0,
         timeline(28, {{20, 0}}, 6)},
        {"a raise restores the full life time", 0, 6, INT32_MAX, 10,
         timeline(34, {{10, 7}, {30, 6}, {31, 5}, {32, 4}, {33, 3}, {34, 2}}, 6)},
        {"a raise at the limit keeps the count and restores the time", 0, 6, 3, 10,
         timeline(34, {{30, 2}, {31, 1}, {32, 0}}, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = oneKind(20.0f, c.maxCount, c.attribute);
        for (int32_t i = 0; i < c.raises; ++i)
            EXPECT_TRUE(m->addCost(0, 0));
        std::vector<int32_t> seen;
        for (size_t f = 1; f <= c.counters.size(); ++f) {
            m->update();
            if (int(f) == c.reraiseAt)
                m->addCost(0, 0);
            seen.push_back(m->getCounter(0, 0));
        }
        EXPECT_EQ(seen, c.counters);
    }
}

TEST(PathCostManager, RangesCostsAndClear)
{
    auto m = oneKind(20.0f, INT32_MAX, 0, 4);
    EXPECT_FALSE(m->addCost(4, 0));
    EXPECT_FALSE(m->addCost(0, 1));
    EXPECT_FALSE(m->setCostInfo(1, "x", 1, 1, 1, 0));
    EXPECT_TRUE(m->addCost(3, 0));
    EXPECT_TRUE(m->addCost(3, 0));
    EXPECT_EQ(m->getNodeCost(3, 0), 4.0f);
    EXPECT_EQ(m->getNodeCost(4, 0), 0.0f);
    EXPECT_EQ(m->getNodeCost(3, 1), 0.0f);
    EXPECT_EQ(m->getTimeLeft(3, 0), 20.0f);
    // Without a service no position has a node.
    const KxVector3 p{0, 0, 0};
    EXPECT_FALSE(m->addCostAt(&p, 0));
    m->clearCost();
    EXPECT_EQ(m->getCounter(3, 0), 0);
    EXPECT_EQ(m->getTimeLeft(3, 0), 0.0f);
    m->mMaxNodeCost = 8.0f;
    EXPECT_EQ(m->clampNodeCost(7.5f), 7.5f);
    EXPECT_EQ(m->clampNodeCost(8.0f), 8.0f);
    EXPECT_EQ(m->clampNodeCost(1e20f), 8.0f);
    // Kinds added after the set-up have no counters until it runs again.
    EXPECT_TRUE(m->setCostInfoCount(2));
    EXPECT_TRUE(m->addCost(3, 1));
    EXPECT_EQ(m->getCounter(3, 1), 0);
}

TEST(PathCostManager, JobSplitCoversEveryNodeOnce)
{
    for (uint32_t n : {0u, 1u, 5u, 7u, 8u, 9u, 15u, 17u, 63u, 64u, 65u, 100u, 1001u}) {
        SCOPED_TRACE(n);
        auto m = oneKind(20.0f, INT32_MAX, 0, n);
        EXPECT_LE(m->getJobCount(), 8u);
        uint32_t next = 0;
        for (uint32_t j = 0; j < m->getJobCount(); ++j) {
            EXPECT_EQ(m->getJob(j)->mIndex, next);
            EXPECT_GT(m->getJob(j)->mCount, 0u);
            next += m->getJob(j)->mCount;
        }
        EXPECT_EQ(next, n);
    }
}

TEST(PathCostManager, ParallelDecayMatchesSerialAroundTheSplit)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(4);
    for (uint32_t n : {3u, 7u, 9u, 33u, 63u, 64u, 71u, 500u}) {
        SCOPED_TRACE(n);
        std::unique_ptr<Manager> managers[2];
        for (int k = 0; k < 2; ++k) {
            managers[k] = std::make_unique<Manager>();
            Manager& m = *managers[k];
            ASSERT_TRUE(m.setCostInfoCount(2));
            m.setCostInfo(0, "cost_a", 1.0f, 5.0f, INT32_MAX, 0);
            m.setCostInfo(1, "cost_b", 3.0f, 3.0f, 4, Manager::CostInfo::ATTRIBUTE_RESET);
            ASSERT_TRUE(m.setupNodeCosts(n));
            m.mIsParallelUpdate = k == 1;
        }
        std::mt19937 random(n);
        for (int frame = 0; frame < 30; ++frame) {
            for (int r = 0; r < 20; ++r) {
                const uint32_t node = random() % n;
                const uint32_t kind = random() % 2;
                for (auto& m : managers)
                    m->addCost(node, kind);
            }
            for (auto& m : managers)
                m->update();
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t kind = 0; kind < 2; ++kind) {
                    ASSERT_EQ(managers[0]->getCounter(i, kind), managers[1]->getCounter(i, kind)) << i;
                    ASSERT_EQ(managers[0]->getTimeLeft(i, kind), managers[1]->getTimeLeft(i, kind)) << i;
                }
        }
    }
    main.reset();
}

TEST(PathCostManager, NavigationFormFindsNodesOfItsService)
{
    ai_test::NavWorld world(kx::test::nav::gridMesh(4, 4));
    cAISvNavMeshCostManager m;
    const KxVector3 on{0.8f, 0, 0.2f};
    EXPECT_EQ(m.getNodeIndexAt(&on), -1);
    EXPECT_FALSE(m.setup());
    m.mpService = &world.service;
    ASSERT_TRUE(m.setCostInfoCount(7));
    ASSERT_TRUE(m.setup());
    EXPECT_EQ(m.getNodeCount(), 32u);
    EXPECT_EQ(m.getNode(31)->mCounterListLength, 7u);
    EXPECT_EQ(m.getNodeIndexAt(&on), 0);
    // Off the mesh the nearest edge decides.
    const KxVector3 off{-3.0f, 0, 0.5f};
    EXPECT_EQ(m.getNodeIndexAt(&off), 1);
    EXPECT_TRUE(m.addCostAt(&on, 6));
    EXPECT_EQ(m.getCounter(0, 6), 1);
    EXPECT_FALSE(m.addCostAt(&on, 7));
    // A service without a mesh finds nothing.
    cAISvNavPathFinding empty;
    m.mpService = &empty;
    EXPECT_EQ(m.getNodeIndexAt(&on), -1);
}

TEST(CostManageNavPathTrace, CellBitsAndNodeCost)
{
    Manager m;
    ASSERT_TRUE(m.setCostInfoCount(33));
    m.setCostInfo(0, "cost_a", 5.0f, 20, INT32_MAX, 0);
    m.setCostInfo(32, "cost_g", 7.0f, 20, INT32_MAX, 0);
    ASSERT_TRUE(m.setupNodeCosts(2));
    m.addCost(1, 0);
    m.addCost(1, 32);
    m.addCost(1, 32);

    cAICostManageNavPathTrace none;
    EXPECT_FALSE(none.resetCostBits());
    cAICostManageNavPathTrace t(&m);
    t.setCellBit(0, true); // no words yet
    EXPECT_FALSE(t.getCellBit(0));
    ASSERT_TRUE(t.resetCostBits());
    EXPECT_EQ(t.mNumberOfCostBitWord, 2u);
    t.setCellBit(33, true);
    t.setCellBit(40, true);
    EXPECT_FALSE(t.getCellBit(33));
    EXPECT_EQ(t.mpCostBits[1], 0u);
    t.setCellBit(32, true);
    EXPECT_TRUE(t.getCellBit(32));

    struct OwnHook {
        static void add(void*, void*, float* cost) { *cost += 0.5f; }
    };
    int object = 0;
    t.mCostCallback = {&object, &OwnHook::add};
    cAISvPathFinding::Node node;
    node.mID = 1;
    struct Case {
        const char* name;
        bool kindA;
        bool kindG;
        float maxCost;
        float in;
        float out;
    };
    const Case cases[] = {
        {"no kind: at least one, then the own hook", false, false, FLT_MAX, 0.2f, 1.5f},
        {"selected kind only", false, true, FLT_MAX, 2.0f, 16.5f},
        {"both kinds", true, true, FLT_MAX, 2.0f, 21.5f},
        {"clamped to the maximum node cost", true, true, 8.0f, 2.0f, 10.5f},
        {"a low step cost floored after the extra cost", false, false, FLT_MAX, -3.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.setCellBit(0, c.kindA);
        t.setCellBit(32, c.kindG);
        m.mMaxNodeCost = c.maxCost;
        float cost = c.in;
        t.adjustCost(&node, &cost);
        EXPECT_FLOAT_EQ(cost, c.out);
    }
    t.releaseCostBits();
    EXPECT_EQ(t.mpCostBits, nullptr);
    EXPECT_EQ(t.mNumberOfCostBitWord, 0u);
}

TEST(CostManageNavPathTrace, RoutesAroundRaisedCells)
{
    ai_test::NavWorld world(kx::test::nav::gridMesh(4, 4));
    cAISvNavMeshCostManager m;
    m.mpService = &world.service;
    ASSERT_TRUE(m.setCostInfoCount(2));
    m.setCostInfo(1, "cost_b", 50.0f, 100, INT32_MAX, 0);
    ASSERT_TRUE(m.setup());
    const KxVector3 start{0.8f, 0, 0.2f}, end{3.2f, 0, 3.8f};
    auto route = [&](bool select) {
        cAICostManageNavPathTrace t(&m);
        t.mpService = &world.service;
        EXPECT_TRUE(t.resetCostBits());
        t.setCellBit(1, select);
        EXPECT_TRUE(t.setRoute(&start, &end, 0));
        t.runAll();
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < t.getPathNum(); ++i)
            ids.push_back(static_cast<const cAISvPathFinding::Node*>(t.getNodeObject(i, true))->mID);
        return ids;
    };
    const std::vector<uint32_t> plain = route(false);
    ASSERT_GE(plain.size(), 3u);
    const uint32_t raised = plain[plain.size() / 2];
    m.addCost(raised, 1);
    EXPECT_EQ(route(false), plain);
    const std::vector<uint32_t> avoided = route(true);
    EXPECT_EQ(std::count(avoided.begin(), avoided.end(), raised), 0);
}

} // namespace
