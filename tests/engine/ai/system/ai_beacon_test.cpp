#include "engine/ai/system/ai_beacon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/system/ai_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit.h"
#include "tests/engine/framework/manual_clock.h"

namespace {

// Beacon owners: live units by default.
struct Owners {
    explicit Owners(uint32_t n) : units(n)
    {
        for (cUnit& unit : units)
            unit.setState(cUnit::STATE_ACTIVE);
    }
    cAIBeaconPoint* beacon(uint32_t i) { return new cAIBeaconPoint(cAIEntityPointer(&units[i])); }
    std::vector<cUnit> units;
};

std::vector<cAIBeacon*> gathered(cAISvBeaconManager& manager, uint32_t capacity)
{
    cAIBeaconList list(capacity);
    manager.gatherBeacons(&list);
    std::vector<cAIBeacon*> out;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        out.push_back(list.get(i));
    return out;
}

} // namespace

TEST(AIBeacon, ReleasedBeaconLeavesAtTheSecondStepAndWaitsWhilePaused)
{
    ManualClock clock;
    auto main = std::make_unique<sMain>();
    main->setClock(clock);
    sAI ai;
    ai.createService("cAISvBeaconManager", "VisibleBeacon");
    auto* manager = ai.findService<cAISvBeaconManager>("VisibleBeacon");
    ASSERT_NE(manager, nullptr);
    Owners owners(2);
    cAIBeaconPoint* kept = owners.beacon(0);
    cAIBeaconPoint* released = owners.beacon(1);
    ASSERT_TRUE(kept->registerTo("VisibleBeacon"));
    ASSERT_TRUE(released->registerTo("VisibleBeacon"));
    EXPECT_EQ(gathered(*manager, 4), (std::vector<cAIBeacon*>{kept, released}));

    released->release();
    EXPECT_EQ(gathered(*manager, 4), (std::vector<cAIBeacon*>{kept}));
    const struct {
        const char* frame;
        bool pause;
        uint32_t status;
        uint32_t count;
    } frames[] = {
        {"n + 1", false, cAIBeacon::STATUS_REMOVE, 2},
        {"paused: nothing happens", true, cAIBeacon::STATUS_REMOVE, 2},
        {"n + 2", false, 0, 1},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        main->setPause(f.pause);
        main->updateFrameTimer();
        ai.update();
        EXPECT_EQ(manager->getBeaconNum(), f.count);
        if (f.count == 2) {
            EXPECT_EQ(released->mStatus, f.status);
        }
    }
    EXPECT_EQ(manager->getFirstBeacon(), kept);
    EXPECT_EQ(kept->mpNextBeacon, nullptr);
    // The manager deletes what is still registered (ASan checks).
}

TEST(AIBeacon, GatherTakesUsableBeaconsOfLiveUnitsUpToTheListCapacity)
{
    cAISvBeaconManager manager;
    Owners owners(4);
    owners.units[2].setState(cUnit::STATE_DYING);
    KxObject plainObject;
    std::vector<cAIBeacon*> beacons;
    for (uint32_t i = 0; i < 4; ++i) {
        beacons.push_back(owners.beacon(i));
        manager.registerBeacon(beacons.back());
    }
    auto* plain = new cAIBeaconPoint(cAIEntityPointer(&plainObject));
    EXPECT_EQ(plain->mOwner.getType(), cAIEntityPointer::TYPE_OBJECT);
    manager.registerBeacon(plain);

    EXPECT_EQ(gathered(manager, 8), (std::vector<cAIBeacon*>{beacons[0], beacons[1], beacons[3]}));
    EXPECT_EQ(gathered(manager, 2), (std::vector<cAIBeacon*>{beacons[0], beacons[1]}));

    // Unregistering from the middle keeps the order of the rest.
    manager.unregisterBeacon(beacons[1]);
    EXPECT_EQ(manager.getBeaconNum(), 4u);
    EXPECT_EQ(gathered(manager, 8), (std::vector<cAIBeacon*>{beacons[0], beacons[3]}));
    delete beacons[1];

    // A list without storage takes nothing; removeAt keeps the count.
    cAIBeaconList empty;
    EXPECT_FALSE(empty.push(beacons[0]));
    cAIBeaconList two(2);
    EXPECT_TRUE(two.push(beacons[0]));
    EXPECT_TRUE(two.push(beacons[3]));
    EXPECT_FALSE(two.push(beacons[3]));
    two.removeAt(0);
    EXPECT_EQ(two.getCount(), 2u);
    EXPECT_EQ(two.get(0), nullptr);
}

TEST(AIBeacon, RegisteringWithAMissingManagerLeavesTheBeaconToItsOwner)
{
    sAI ai;
    Owners owners(1);
    std::unique_ptr<cAIBeaconPoint> beacon(owners.beacon(0));
    EXPECT_FALSE(beacon->registerTo("VisibleBeacon"));
    EXPECT_EQ(beacon->getManager(), nullptr);
}

#ifndef NDEBUG
TEST(AIBeaconDeathTest, DeletingARegisteredBeaconStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            cAISvBeaconManager manager;
            Owners owners(1);
            cAIBeaconPoint* beacon = owners.beacon(0);
            manager.registerBeacon(beacon);
            delete beacon;
        },
        "registered beacon");
}
#endif
