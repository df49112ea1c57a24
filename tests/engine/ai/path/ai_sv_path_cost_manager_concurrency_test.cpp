// Costs raised from four threads while the manager decays as jobs on the
// workers, and while budgeted cost-managed searches are resumed on the
// workers by the AI step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ai/path/ai_cost_manage_nav_path_trace.h"
#include "engine/ai/path/ai_sv_path_cost_manager.h"
#include "engine/ai/system/ai_system.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/framework/main_system.h"
#include "tests/engine/ai/path/nav_trace_world.h"

namespace {

constexpr int kRaisers = 4;

// Threads that raise costs on every node in turn until stopped; counts them.
struct CostRaisers {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> raised{0};
    std::vector<std::thread> threads;

    CostRaisers(cAISvPathCostManager& manager, uint32_t nodes)
    {
        for (int t = 0; t < kRaisers; ++t)
            threads.emplace_back([this, &manager, nodes, t] {
                for (uint32_t i = uint32_t(t); !stop.load(); i = (i + 7) % nodes)
                    if (manager.addCost(i, 0))
                        raised.fetch_add(1);
            });
    }
    ~CostRaisers() { join(); }
    void join()
    {
        stop.store(true);
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
    }
};

TEST(PathCostManagerConcurrency, RaisesDuringTheParallelDecayAreNeverLost)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(5);
    cAISvPathCostManager manager;
    ASSERT_TRUE(manager.setCostInfoCount(1));
    // A life time that never runs out: counters only grow.
    manager.setCostInfo(0, "cost_a", 1.0f, 1e9f, INT32_MAX, 0);
    constexpr uint32_t kNodes = 517;
    ASSERT_TRUE(manager.setupNodeCosts(kNodes));
    {
        CostRaisers raisers(manager, kNodes);
        for (int frame = 0; frame < 200; ++frame)
            manager.update();
        raisers.join();
        uint64_t counted = 0;
        for (uint32_t i = 0; i < kNodes; ++i)
            counted += uint64_t(manager.getCounter(i, 0));
        EXPECT_EQ(counted, raisers.raised.load());
    }
    main.reset();
}

TEST(PathCostManagerConcurrency, RaisesDuringBudgetedSearchesResumedOnWorkers)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(5);
    auto ai = std::make_unique<sAI>();
    ai->setMultiThreadFlag(true);
    nAI::TaskPerformanceInfo* record = ai->findTaskPerformanceInfo(&cAICostManageNavPathTrace::DTI());
    ASSERT_NE(record, nullptr);
    record->mAllowTime = 2e-6f;

    ai_test::NavWorld world(kx::test::nav::gridMesh(12, 12));
    cAISvNavMeshCostManager manager;
    manager.mpService = &world.service;
    ASSERT_TRUE(manager.setCostInfoCount(1));
    manager.setCostInfo(0, "cost_a", 0.5f, 1e9f, 8, 0);
    ASSERT_TRUE(manager.setup());

    constexpr int kTraces = 6;
    std::vector<std::unique_ptr<cAICostManageNavPathTrace>> traces;
    for (int i = 0; i < kTraces; ++i) {
        auto t = std::make_unique<cAICostManageNavPathTrace>(&manager);
        t->mpService = &world.service;
        t->mEnablePerformanceManage = true;
        t->mOverloadManageType = cAITask::OVERLOAD_RESUME;
        ASSERT_TRUE(t->resetCostBits());
        t->setCellBit(0, true);
        const KxVector3 start{0.8f + float(i), 0, 0.2f}, end{11.2f - float(i), 0, 11.8f};
        ASSERT_TRUE(t->setRoute(&start, &end, 0));
        traces.push_back(std::move(t));
    }
    CostRaisers raisers(manager, manager.getNodeCount());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool allFound = false;
    while (!allFound && std::chrono::steady_clock::now() < deadline) {
        ai->update();
        manager.update();
        allFound = true;
        for (auto& t : traces) {
            KxVector3 out;
            const KxVector3 here = t->mStartPos;
            // The owner runs its task again only while the AI step is not.
            const uint32_t result =
                t->getPointNum() ? cAIPathTrace::NEXT_TARGET : t->getNextPosition(&out, &here, 0.01f, false);
            allFound = allFound && result == cAIPathTrace::NEXT_TARGET;
        }
    }
    raisers.join();
    EXPECT_TRUE(allFound);
    for (auto& t : traces)
        EXPECT_EQ(t->getState(), cAIPathTrace::STATE_FOUND);
    traces.clear();
    ai.reset();
    main.reset();
}

} // namespace
