// Path traces constructed and destroyed on several threads register with
// and leave the dynamic path finding while its owner thread keeps
// regrouping moving obstacles and resetting the traces' detours.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ai/path/ai_path_trace.h"
#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/framework/coord.h"

namespace {

TEST(AISvDynamicPathFindingConcurrency, TracesComeAndGoWhileTheServiceRegroups)
{
    auto ai = std::make_unique<sAI>();
    auto* service = new cAISvDynamicPathFinding;
    ASSERT_NE(ai->addService(service, "DynamicPathFinding"), 0u);
    std::vector<std::unique_ptr<uCoord>> units;
    service->mGroup.setUnitNum(4);
    for (uint32_t i = 0; i < 4; ++i) {
        units.push_back(std::make_unique<uCoord>());
        service->mGroup.mpUnit[i].mpObject = units.back().get();
        service->mGroup.mpUnit[i].mExtent = {1, 1, 1};
        service->mGroup.mpUnit[i].mTracked = 1;
    }

    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&running] {
            for (int round = 0; round < 200; ++round) {
                std::vector<std::unique_ptr<cAIPathTrace>> traces;
                for (int k = 0; k < 4; ++k)
                    traces.push_back(std::make_unique<cAIPathTrace>());
            }
            running.fetch_sub(1);
        });
    uint32_t regroups = 0;
    for (int step = 0; running.load() > 0 || step < 50; ++step) {
        for (uint32_t i = 0; i < 4; ++i)
            units[i]->mPos = {float(step % 7) * 30.0f * float(i), 0, 0};
        regroups += service->mGroup.update() ? 1 : 0;
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(regroups, 0u);
    EXPECT_EQ(service->mGroup.mNumberOfTrace, 0u);
    ai.reset();
}

} // namespace
