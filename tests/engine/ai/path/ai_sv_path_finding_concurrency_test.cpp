// A* searches over a path-finding service's graph on the job workers while
// another thread switches links off and on and marks regions: the searches
// read enable bytes and attribute words that the region operations write
// under the service lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ai/path/ai_astar.h"
#include "engine/ai/system/ai_system.h"
#include "engine/framework/main_system.h"
#include "tests/engine/ai/path/path_grid_service.h"
#include "tests/engine/framework/manual_clock.h"

namespace {

constexpr uint32_t kSide = 16;

struct Searcher {
    ai_test::PathGridService* service = nullptr;
    uint32_t found = 0;
    uint32_t noPath = 0;
    uint32_t filtered = 0;

    void run(uint32_t seed)
    {
        cAIAStar search;
        search.setNodeNum(service->mpGraph->getNodeNum());
        for (uint32_t round = 0; round < 40; ++round) {
            const uint32_t from = (seed * 7 + round) % kSide;
            const uint32_t to = kSide * kSide - 1 - (seed + round * 3) % kSide;
            if (!search.startSearch(service->mpGraph->getNode(to), service->mpGraph->getNode(from), cAIAStar::MODE_ALL,
                                    false))
                continue;
            uint32_t result = 8;
            for (int guard = 0; result == 8 && guard < 10000; ++guard)
                result = search.searchStep();
            (result == 2 ? found : noPath) += 1;
            for (uint32_t i = 0; i < service->mNodeNum; ++i)
                filtered += service->filterNode(&service->mpNode[i], 0x2, 0, 1, 0) ? 1 : 0;
        }
    }
};

TEST(AISvPathFindingConcurrency, SearchesOnWorkersWhileRegionsSwitchLinksAndMarkNodes)
{
    ManualClock frameClock;
    auto main = std::make_unique<sMain>();
    main->setClock(frameClock);
    main->setJobThreadNum(5); // the main thread and four workers
    main->updateFrameTimer();
    auto ai = std::make_unique<sAI>();
    ai->setMultiThreadFlag(true);

    ai_test::PathGridService service(kSide);
    service.mbCountedLinkSwitch = 1;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> switches{0};
    std::thread switcher([&] {
        for (uint32_t i = 0; !stop.load(std::memory_order_acquire) || switches.load() < 20; ++i) {
            const float x = float(i % kSide) * ai_test::PathGridService::kSpacing;
            const KxGeomCapsule wall(KxVector3{x, 0, 0}, KxVector3{x, 0, 200}, 1.0f);
            const KxGeomSphere spot(KxVector3{x, 0, x}, 12.0f);
            service.enableLinksInCapsule(false, &wall, false, nullptr);
            service.markRegionSphere(false, &spot, 0, 0x2, true, nullptr);
            std::this_thread::yield();
            service.enableLinksInCapsule(false, &wall, true, nullptr);
            service.markRegionSphere(false, &spot, 0, 0x2, false, nullptr);
            switches.fetch_add(1);
        }
    });

    std::vector<Searcher> searchers(8);
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < searchers.size(); ++i) {
            searchers[i].service = &service;
            main->addJob<&Searcher::run>(&searchers[i], round * 100 + i);
        }
        main->runJobs();
    }
    stop.store(true, std::memory_order_release);
    switcher.join();

    uint32_t searches = 0;
    for (const Searcher& s : searchers)
        searches += s.found + s.noPath;
    EXPECT_EQ(searches, 8u * 2u * 40u);
    // Every switch-off was matched by a switch-on and every mark cleared.
    EXPECT_TRUE(service.blocked().empty());
    EXPECT_TRUE(service.marked(0, 0x2).empty());
    ai.reset();
    main.reset();
}

} // namespace
