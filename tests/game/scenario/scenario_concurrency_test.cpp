#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/io/memory_stream.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/hit/area_hit.h"
#include "game/hit/area_hit_system.h"
#include "game/scenario/scenario_resource.h"
#include "game/scenario/scenario_system.h"
#include "tests/fixtures/sce_writer.h"
#include "tests/game/game_records_fixture.h"

namespace {

int32_t countTask(cScenarioArg* arg)
{
    ++arg->mSFree2;
    return cScenario::TASK_CONTINUE;
}

// A loader thread registers resources of the current stage (entries that
// run every frame) while the main thread steps the system.
TEST(ScenarioConcurrency, ALoaderRegistersWhileTheMainThreadSteps)
{
    GameRecordsFixture world;
    world.base().mStageNo = 1008;
    sScenario scenario;
    scenario.setMultiThreadFlag(true);
    constexpr int kResources = 40;
    constexpr uint32_t kRecords = 6;
    const sScenario::Key stage{-1, 1008, -1, -1};
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        for (int i = 0; i < kResources; ++i) {
            auto* resource = new rScenario;
            resource->setPath(i % 2 ? "stage\\st1008_sce" : "stage\\st1008_npc");
            for (uint32_t r = 0; r < kRecords; ++r) {
                cScenarioData* data = sce_writer::record(r % 9);
                data->getParam()->mBootType = cScenario::BOOT_ALWAYS;
                resource->mArray.push(data);
            }
            scenario.registerResource(stage, resource);
            resource->release();
        }
        loaded.store(true);
    });
    // Entries of game code registered by the main thread meanwhile.
    int frames = 0;
    while (!loaded.load() || frames < 10) {
        scenario.addScenario(stage, countTask, nullptr, cScenario::BOOT_ALWAYS, nullptr, nullptr, 0x100, 4);
        scenario.step(1.0f / 60.0f);
        ++frames;
    }
    loader.join();
    scenario.step(1.0f / 60.0f);
    const sScenario::cStageTaskArray* array = scenario.findTaskArray(stage);
    ASSERT_NE(array, nullptr);
    uint32_t entries = 0;
    for (const KxArray& list : array->mTaskArray)
        entries += list.getLength();
    EXPECT_EQ(entries, uint32_t(kResources) * kRecords + uint32_t(frames));
    EXPECT_EQ(scenario.getKindList(stage, 0)->getCount(), uint32_t(kResources / 2) * kRecords);
    EXPECT_EQ(scenario.getKindList(stage, 2)->getCount(), uint32_t(kResources / 2) * kRecords);
}

// The loader's records carry shapes: their entries take area hits of the
// area-hit system and shape them while the main thread finds the players
// inside every hit.
TEST(ScenarioConcurrency, ALoaderShapesAreaHitsWhileTheMainThreadFindsPlayers)
{
    GameRecordsFixture world;
    world.base().mStageNo = 1008;
    sPlayer players;
    uPlayer player;
    players.setPlayer(0, &player);
    sAreaHit areaHits;
    sScenario scenario;
    scenario.setMultiThreadFlag(true);
    constexpr int kResources = 40;
    constexpr uint32_t kRecords = 6;
    const sScenario::Key stage{-1, 1008, -1, -1};
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        for (int i = 0; i < kResources; ++i) {
            auto* resource = new rScenario;
            resource->setPath("stage\\st1008_sce");
            for (uint32_t r = 0; r < kRecords; ++r)
                resource->mArray.push(sce_writer::record(r % 9));
            scenario.registerResource(stage, resource);
            resource->release();
        }
        loaded.store(true);
    });
    while (!loaded.load()) {
        areaHits.move();
        scenario.step(1.0f / 60.0f);
    }
    loader.join();
    areaHits.move();
    EXPECT_EQ(areaHits.getCount(), uint32_t(kResources) * kRecords);
    const sScenario::cStageTaskArray* array = scenario.findTaskArray(stage);
    ASSERT_NE(array, nullptr);
    uint32_t inside = 0;
    for (const KxArray& list : array->mTaskArray)
        for (KxObject* element : list.elements())
            inside += static_cast<cScenario*>(element)->getAreaHit()->getContactBits() == 1u ? 1 : 0;
    EXPECT_EQ(inside, uint32_t(kResources) * kRecords) << "the player at the origin stands in every box";
    players.setPlayer(0, nullptr);
}

} // namespace
