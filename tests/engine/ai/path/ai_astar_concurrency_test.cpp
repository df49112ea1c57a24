// Budgeted A* searches continued by the AI system's per-frame step on the
// main system's job workers, and others continuing on the delay-job
// threads, while the main thread polls them all.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ai/path/ai_astar.h"
#include "engine/ai/system/ai_system.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/framework/main_system.h"
#include "tests/engine/ai/path/grid_graph.h"
#include "tests/engine/framework/manual_clock.h"

namespace {

struct Search {
    std::unique_ptr<ai_test::GridGraph> grid;
    std::unique_ptr<cAIAStar> search;
    float expectedCost = 0.0f;
};

float costAtOnce(ai_test::GridGraph& grid, uint32_t start, uint32_t goal)
{
    cAIAStar search;
    search.mSecurityCost = 1e30f;
    grid.build(search);
    search.mHeuristic = {&grid, &ai_test::GridGraph::distance};
    EXPECT_TRUE(search.startSearch(search.getNode(goal), search.getNode(start), cAIAStar::MODE_ALL, false));
    search.runAll();
    return search.getPathCost();
}

TEST(AIAStarConcurrency, BudgetedSearchesResumeOnWorkersAndDelayJobThreads)
{
    ManualClock frameClock;
    auto main = std::make_unique<sMain>();
    main->setClock(frameClock);
    main->setJobThreadNum(5); // the main thread and four workers
    main->updateFrameTimer();
    auto ai = std::make_unique<sAI>();
    ai->setMultiThreadFlag(true);
    nAI::TaskPerformanceInfo* record = ai->findTaskPerformanceInfo(&cAIAStar::DTI());
    ASSERT_NE(record, nullptr);
    record->mAllowTime = 2e-6f;

    constexpr int kSearches = 12;
    std::vector<Search> searches(kSearches);
    for (int i = 0; i < kSearches; ++i) {
        Search& s = searches[size_t(i)];
        s.grid = std::make_unique<ai_test::GridGraph>(48, 48, true, 0.2, uint32_t(100 + i));
        s.grid->setBlocked(0, 0, false);
        s.grid->setBlocked(47, 47, false);
        s.expectedCost = costAtOnce(*s.grid, 0, 48 * 48 - 1);
        s.search = std::make_unique<cAIAStar>();
        s.search->mSecurityCost = 1e30f;
        s.grid->build(*s.search);
        s.search->mHeuristic = {s.grid.get(), &ai_test::GridGraph::distance};
        s.search->mEnablePerformanceManage = true;
        // Every other search continues on the delay-job threads.
        s.search->mOverloadManageType = i % 2 ? cAITask::OVERLOAD_DELAY_JOB : cAITask::OVERLOAD_RESUME;
        ASSERT_TRUE(
            s.search->startSearch(s.search->getNode(48 * 48 - 1), s.search->getNode(0), cAIAStar::MODE_ALL, false));
        EXPECT_FALSE(s.search->run());
        EXPECT_TRUE(s.search->isPending());
    }

    bool allDone = false;
    // Delay-job threads run at low priority: a busy machine may keep them
    // waiting for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!allDone && std::chrono::steady_clock::now() < deadline) {
        ai->update();
        allDone = true;
        for (const Search& s : searches)
            allDone = allDone && s.search->getTaskStatus() == cAITask::STATUS_DONE;
        if (!allDone)
            std::this_thread::yield();
    }
    ASSERT_TRUE(allDone);
    EXPECT_EQ(ai->getFirstPendingTask(), nullptr);
    for (const Search& s : searches) {
        EXPECT_TRUE(s.search->isJobsDone());
        if (s.expectedCost > 0.0f) {
            EXPECT_EQ(s.search->mSearchResult, uint32_t(cAIAStar::RESULT_FOUND));
            EXPECT_FLOAT_EQ(s.search->getPathCost(), s.expectedCost);
        }
    }
    searches.clear();
    ai.reset();
    main.reset();
}

} // namespace
