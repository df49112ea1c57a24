// Beacons registered and unregistered and field-of-view handlers joining
// the scan scheduler from the main system's job workers; the main thread
// then gathers and scans.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "engine/ai/subsystem/ai_fov_handler.h"
#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"
#include "engine/ai/system/ai_beacon.h"
#include "engine/ai/system/ai_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit.h"
#include "tests/engine/framework/manual_clock.h"

using namespace nAISubsystem;

namespace {

constexpr uint32_t kWorkers = 4;
constexpr uint32_t kBeaconsPerJob = 64;

// One job's share: beacons for its own owners come and go, one handler
// joins the scheduler.
struct BeaconChurn {
    void run(uint32_t seed)
    {
        std::vector<cAIBeaconPoint*> mine;
        uint32_t state = seed * 2654435761u + 1;
        for (uint32_t i = 0; i < kBeaconsPerJob; ++i) {
            auto* beacon = new cAIBeaconPoint(cAIEntityPointer(&(*owners)[i]));
            beacon->mPosition = KxVector3(float(i % 8) * 10.0f, 0.0f, 200.0f + float(i));
            manager->registerBeacon(beacon);
            mine.push_back(beacon);
            state = state * 1664525u + 1013904223u;
            if ((state >> 16) % 3 == 0) {
                cAIBeaconPoint* gone = mine.front();
                mine.erase(mine.begin());
                manager->unregisterBeacon(gone);
                delete gone;
            }
        }
        kept = uint32_t(mine.size());
        handler = std::make_unique<cAIFOVHandlerFanWithPoint>(seed, manager, 256);
        handler->mbUsePointCheck = false;
        scheduler->registerHandler(handler.get());
    }

    cAISvBeaconManager* manager = nullptr;
    cAISvFOVScanScheduler* scheduler = nullptr;
    std::deque<cUnit>* owners = nullptr;
    std::unique_ptr<cAIFOVHandlerFanWithPoint> handler;
    uint32_t kept = 0;
};

} // namespace

TEST(AIFOVConcurrency, WorkersRegisterBeaconsAndHandlersThenTheMainThreadScans)
{
    ManualClock frameClock;
    auto main = std::make_unique<sMain>();
    main->setClock(frameClock);
    main->setJobThreadNum(kWorkers + 1);
    main->updateFrameTimer();
    auto ai = std::make_unique<sAI>();
    ai->setMultiThreadFlag(true);
    ai->createService("cAISvBeaconManager", "VisibleBeacon");
    ai->createService("nAISubsystem::cAISvFOVScanScheduler", "FOVScanScheduler");
    auto* manager = ai->findService<cAISvBeaconManager>("VisibleBeacon");
    auto* scheduler = ai->findService<cAISvFOVScanScheduler>("FOVScanScheduler");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(scheduler, nullptr);

    std::deque<cUnit> owners(kBeaconsPerJob);
    for (cUnit& unit : owners)
        unit.setState(cUnit::STATE_ACTIVE);
    std::vector<BeaconChurn> churns(kWorkers * 2);
    for (uint32_t i = 0; i < churns.size(); ++i) {
        churns[i].manager = manager;
        churns[i].scheduler = scheduler;
        churns[i].owners = &owners;
        main->addJob<&BeaconChurn::run>(&churns[i], i + 1);
    }
    main->runJobs();

    uint32_t kept = 0;
    for (const BeaconChurn& churn : churns)
        kept += churn.kept;
    EXPECT_EQ(manager->getBeaconNum(), kept);
    EXPECT_EQ(scheduler->getHandlerNum(), churns.size());

    cAIBeaconList list(1024);
    manager->gatherBeacons(&list);
    EXPECT_EQ(list.getCount(), kept);

    ai->update();
    for (BeaconChurn& churn : churns) {
        EXPECT_TRUE(churn.handler->mDoScan);
        churn.handler->step();
        EXPECT_GT(churn.handler->getMemory().getEntryNum(), 0u);
    }
    for (BeaconChurn& churn : churns)
        churn.handler.reset();
    EXPECT_EQ(scheduler->getHandlerNum(), 0u);
}
