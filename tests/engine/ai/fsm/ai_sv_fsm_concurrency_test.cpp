// Interpreters made and destroyed on the main system's job workers while
// another thread enumerates the FSM service's list under its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/ai/fsm/ai_fsm.h"
#include "engine/ai/fsm/ai_sv_fsm.h"
#include "engine/ai/system/ai_system.h"
#include "engine/framework/main_system.h"
#include "tests/engine/framework/manual_clock.h"

namespace {

// One job's share: interpreters come and go, a few at a time.
struct Churn {
    void run(uint32_t seed)
    {
        std::vector<cAIFSM*> alive;
        uint32_t state = seed * 2654435761u + 1;
        for (int i = 0; i < 300; ++i) {
            state = state * 1664525u + 1013904223u;
            if (alive.size() < 4 || (state >> 16) % 2 == 0) {
                alive.push_back(new cAIFSM);
            } else {
                const size_t victim = (state >> 8) % alive.size();
                delete alive[victim];
                alive.erase(alive.begin() + long(victim));
            }
        }
        for (cAIFSM* fsm : alive)
            delete fsm;
    }
};

TEST(AIFSMServiceConcurrency, WorkersAddAndRemoveWhileAThreadEnumerates)
{
    ManualClock frameClock;
    auto main = std::make_unique<sMain>();
    main->setClock(frameClock);
    main->setJobThreadNum(5);
    main->updateFrameTimer();
    auto ai = std::make_unique<sAI>();
    ai->setMultiThreadFlag(true);
    ai->createService("cAISvFSM", "FSM");
    auto* service = ai->findService<cAISvFSM>();
    ASSERT_NE(service, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> walks{0};
    std::atomic<bool> duplicateIds{false};
    std::thread enumerator([&] {
        while (!stop.load(std::memory_order_acquire)) {
            service->lock();
            std::set<uint32_t> ids;
            const uint32_t n = service->getFSMInfoNum();
            for (uint32_t i = 0; i < n; ++i) {
                cAISvFSM::FSMInfo* info = service->getFSMInfo(i);
                if (info && info->mpFSM && !ids.insert(info->getInfoID()).second)
                    duplicateIds = true;
            }
            service->unlock();
            walks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::vector<Churn> churns(16);
    for (uint32_t round = 0; round < 3; ++round) {
        for (uint32_t i = 0; i < churns.size(); ++i)
            main->addJob<&Churn::run>(&churns[i], round * 100 + i);
        main->runJobs();
    }
    while (walks.load(std::memory_order_relaxed) < 10)
        std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    enumerator.join();

    EXPECT_FALSE(duplicateIds.load());
    EXPECT_EQ(service->getFSMInfoNum(), 0u);
    ai.reset();
    main.reset();
}

} // namespace
