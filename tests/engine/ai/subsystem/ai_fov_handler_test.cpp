#include "engine/ai/subsystem/ai_fov_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_subsystem.h"
#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"
#include "engine/ai/system/ai_beacon.h"
#include "engine/framework/unit.h"

using namespace nAISubsystem;

// A beacon class derived from the beacon point: the fan never sees it.
class cTestBeaconPointKind : public cAIBeaconPoint {
    KX_DTI_DECLARE(cTestBeaconPointKind)

public:
    using cAIBeaconPoint::cAIBeaconPoint;
};
KX_DTI_DEFINE(cTestBeaconPointKind, cAIBeaconPoint, 0, 0)

namespace {

// A beacon manager with live units as owners; beacons are registered in
// the order they are placed.
struct World {
    cAIBeaconPoint* place(const KxVector3& position, bool derived = false)
    {
        cUnit& unit = units.emplace_back();
        unit.setState(cUnit::STATE_ACTIVE);
        cAIBeaconPoint* beacon =
            derived ? new cTestBeaconPointKind(cAIEntityPointer(&unit)) : new cAIBeaconPoint(cAIEntityPointer(&unit));
        beacon->mPosition = position;
        manager.registerBeacon(beacon);
        return beacon;
    }
    cUnit& ownerOf(cAIBeacon* beacon) { return *static_cast<cUnit*>(beacon->mOwner.getObject()); }

    std::deque<cUnit> units;
    cAISvBeaconManager manager;
};

// The beacons in the handler's memory, slot order.
std::vector<cAIBeacon*> remembered(cAIFOVHandler& handler)
{
    std::vector<cAIBeacon*> out;
    for (uint32_t i = 0; i < handler.getMemory().getEntryNum(); ++i)
        out.push_back(handler.getMemory().getData(i)->mpBeacon);
    return out;
}

// A line check that blocks the beacons listed in it.
struct Blocker {
    static bool line(void* self, const KxLineSegment& s, const cAIOcclusionCheck::Packet&)
    {
        ++static_cast<Blocker*>(self)->calls;
        for (const KxVector3& p : static_cast<Blocker*>(self)->blocked)
            if (p.x == s.p1.x && p.y == s.p1.y && p.z == s.p1.z)
                return true;
        return false;
    }
    std::vector<KxVector3> blocked;
    int calls = 0;
};

class NoThanksFan : public cAIFOVHandlerFanWithPoint {
public:
    using cAIFOVHandlerFanWithPoint::cAIFOVHandlerFanWithPoint;
    bool acceptBeacon(cAIBeacon*) override { return false; }
};

} // namespace

TEST(AIFOVHandler, FanBoundaries)
{
    const float quarter = 0.7853982f;
    const struct Case {
        const char* name;
        KxVector3 position;
        float angle;
        bool seen;
    } cases[] = {
        {"149 behind, inside the near radius", {0, 0, -149}, quarter, true},
        {"151 behind", {0, 0, -151}, quarter, false},
        {"ahead at height 301", {0, 301, 500}, quarter, false},
        {"ahead at height -201", {0, -201, 500}, quarter, false},
        {"ahead at height 299", {0, 299, 500}, quarter, true},
        {"ahead at 999", {0, 0, 999}, quarter, true},
        {"ahead at 1001", {0, 0, 1001}, quarter, false},
        {"to the side beyond the near radius", {400, 0, 10}, quarter, false},
        {"to the side within the near radius", {100, 0, 10}, quarter, true},
        {"at the fan's edge", {300, 0, 300}, quarter + 0.01f, true},
        {"just outside the fan's edge", {300, 0, 290}, quarter, false},
        {"zero angle: straight ahead equals the cosine and is seen", {0, 0, 500}, 0.0f, true},
        {"zero angle: slightly off", {1, 0, 500}, 0.0f, false},
        {"the angle test ignores height", {0, 250, 200}, quarter, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        cAIBeaconPoint* beacon = world.place(c.position);
        cAIFOVHandlerFanWithPoint fan(0, &world.manager, 8);
        fan.mbUsePointCheck = false;
        fan.mAngle = c.angle;
        fan.step();
        EXPECT_EQ(remembered(fan), c.seen ? std::vector<cAIBeacon*>{beacon} : std::vector<cAIBeacon*>{});
    }
}

TEST(AIFOVHandler, FanSeesOnlyPlainBeaconPointsNotExcludedNorRefused)
{
    World world;
    cAIBeaconPoint* plain = world.place({0, 0, 300});
    world.place({0, 0, 310}, true);
    cAIBeaconPoint* own = world.place({0, 0, 320});
    // A linked position wins over the beacon's own.
    cAIBeaconPoint* linked = world.place({0, 0, 5000});
    const KxVector3 near(0, 0, 330);
    linked->mpLinkedPosition = &near;

    cAISubsystem brain;
    auto* fan = new cAIFOVHandlerFanWithPoint(0, &world.manager, 8);
    fan->mbUsePointCheck = false;
    brain.addComponent(fan);
    cAIMsgFOVExclusion exclusion;
    exclusion.mExclusionKey = reinterpret_cast<uintptr_t>(&world.ownerOf(own));
    static_assert(sizeof(exclusion.mExclusionKey) == sizeof(void*));
    EXPECT_TRUE(brain.postMessage(0, &exclusion, 9));
    fan->step();
    EXPECT_EQ(remembered(*fan), (std::vector<cAIBeacon*>{plain, linked}));
    EXPECT_FLOAT_EQ(fan->getMemory().getData(1)->mDistanceSq, 330.0f * 330.0f);

    NoThanksFan refusing(0, &world.manager, 8);
    refusing.mbUsePointCheck = false;
    refusing.step();
    EXPECT_TRUE(remembered(refusing).empty());
}

TEST(AIFOVHandler, EyeMatrixPlacesTheFan)
{
    World world;
    cAIBeaconPoint* west = world.place({1000, 0, -500});
    world.place({1000, 0, 500});
    cAIFOVHandlerFanWithPoint fan(0, &world.manager, 8);
    fan.mbUsePointCheck = false;
    // Standing at x = 1000, turned half round: looking along -z.
    static const KxMatrix44 eye(KxVector4(-1, 0, 0, 0), KxVector4(0, 1, 0, 0), KxVector4(0, 0, -1, 0),
                                KxVector4(1000, 0, 0, 1));
    int dummy = 0;
    fan.setEyeMatrixGetter(&dummy, [](void*) { return eye; });
    fan.step();
    EXPECT_EQ(remembered(fan), (std::vector<cAIBeacon*>{west}));
}

TEST(AIFOVHandler, PointChecksDeliverAsTheyAreAnswered)
{
    World world;
    std::vector<cAIBeaconPoint*> beacons;
    for (float z : {300.0f, 400.0f, 500.0f})
        beacons.push_back(world.place({0, 0, z}));
    Blocker blocker;
    blocker.blocked.push_back({0, 0, 400});
    cAIFOVHandlerFanWithPoint fan(0, &world.manager, 8);
    fan.addOcclusionLineCheck(&blocker, &Blocker::line);
    fan.getOcclusionCheck().mOperatePacketCount = 1;

    // One answer per step; the blocked beacon never arrives; no new scan
    // while answers are pending.
    const std::vector<std::vector<cAIBeacon*>> expected = {
        {beacons[0]}, {beacons[0]}, {beacons[0], beacons[2]}, {beacons[0]}};
    for (size_t step = 0; step < expected.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        fan.update();
        fan.step();
        EXPECT_EQ(remembered(fan), expected[step]);
    }
    EXPECT_EQ(blocker.calls, 4);

    // The fourth step scanned again: two of its packets still wait.
    EXPECT_EQ(fan.getScanNum(), 2u);
}

TEST(AIFOVHandler, GoneBeaconsNeverEnterAndLeaveTheMemory)
{
    const struct Case {
        const char* name;
        bool release; // else the unit dies
    } cases[] = {{"owner dies", false}, {"beacon released", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        cAIBeaconPoint* pending = world.place({0, 0, 300});
        cAIFOVHandlerFanWithPoint fan(0, &world.manager, 8);
        fan.getOcclusionCheck().mOperatePacketCount = 0;
        fan.step();
        ASSERT_EQ(fan.getOcclusionCheck().getPendingNum(), 1u);
        if (c.release)
            pending->release();
        else
            world.ownerOf(pending).setState(cUnit::STATE_DYING);
        fan.update();
        EXPECT_EQ(fan.getScanPacket(0)->mScanState, FOVScanPacket::STATE_CANCELLED);
        fan.getOcclusionCheck().mOperatePacketCount = 32;
        fan.step();
        EXPECT_TRUE(remembered(fan).empty());
        EXPECT_EQ(fan.getScanNum(), 0u);

        // A remembered beacon that goes is forgotten at the next update; a
        // datum without a beacon stays.
        cAIBeaconPoint* seen = world.place({0, 0, 400});
        fan.mbUsePointCheck = false;
        fan.step();
        ASSERT_EQ(remembered(fan), (std::vector<cAIBeacon*>{seen}));
        FOVMemoryData* bare = fan.getMemory().takeData();
        fan.getMemory().push(bare);
        if (c.release)
            seen->release();
        else
            world.ownerOf(seen).setState(cUnit::STATE_DELETE);
        fan.update();
        EXPECT_EQ(remembered(fan), (std::vector<cAIBeacon*>{nullptr}));
    }
}

TEST(AIFOVHandler, MemorySortsAndAnswersRequestsInSlotOrder)
{
    const struct Case {
        uint32_t sortType;
        std::vector<int> order; // indices of the placed beacons
    } cases[] = {
        // Unsorted: each seen packet leaves the scan list with the last one
        // moving into its place.
        {0, {0, 2, 1}},
        {1, {1, 2, 0}},
        {2, {0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sortType);
        World world;
        std::vector<cAIBeacon*> beacons;
        for (float z : {600.0f, 200.0f, 400.0f})
            beacons.push_back(world.place({0, 0, z}));
        cAISubsystem brain;
        auto* fan = new cAIFOVHandlerFanWithPoint(0, &world.manager, 8);
        fan->mbUsePointCheck = false;
        fan->getMemory().mSortType = c.sortType;
        brain.addComponent(fan);
        fan->step();
        std::vector<cAIBeacon*> expected;
        for (int i : c.order)
            expected.push_back(beacons[i]);
        EXPECT_EQ(remembered(*fan), expected);

        // A list with room for two gets the first two slots.
        FOVMemoryDataList list;
        list.setCapacity(2);
        cAIMsgFOVMemoryDataList request;
        request.mpList = &list;
        EXPECT_TRUE(brain.requestMessage(0, &request, 5));
        ASSERT_EQ(list.getCount(), 2u);
        EXPECT_EQ(static_cast<FOVMemoryData*>(list.get(1))->mpBeacon, expected[1]);
        cAIMsgFOVMemoryDataList noList;
        EXPECT_FALSE(brain.requestMessage(0, &noList, 5));
    }
}

TEST(AIFOVHandler, SlotsBoundTheScanAndResetAnswersPendingChecks)
{
    World world;
    for (int i = 0; i < 5; ++i)
        world.place({0, 0, 300.0f + float(i)});
    cAIFOVHandlerFanWithPoint fan(0, &world.manager, 3);
    fan.getOcclusionCheck().mOperatePacketCount = 0;
    fan.step();
    EXPECT_EQ(fan.getScanNum(), 3u);
    EXPECT_EQ(fan.getOcclusionCheck().getPendingNum(), 3u);
    fan.reset();
    EXPECT_EQ(fan.getScanNum(), 0u);
    EXPECT_EQ(fan.getOcclusionCheck().getPendingNum(), 0u);
    // Everything went back: the next scan has its full pools again.
    fan.getOcclusionCheck().mOperatePacketCount = 32;
    fan.step();
    EXPECT_EQ(fan.getMemory().getEntryNum(), 3u);
}

TEST(AIFOVScanScheduler, TurnsRotateOverTheHandlers)
{
    const struct Case {
        const char* name;
        uint32_t perFrame;
        std::vector<std::vector<int>> turns; // handler numbers, ascending
    } cases[] = {
        {"three of ten", 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 2, 10}, {3, 4, 5}}},
        {"all", 0xFFFFFFFFu, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
        {"none", 0, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cAISvFOVScanScheduler scheduler;
        scheduler.mScanPerFrame = c.perFrame;
        std::vector<std::unique_ptr<cAIFOVHandler>> handlers;
        for (uint32_t i = 1; i <= 10; ++i) {
            handlers.push_back(std::make_unique<cAIFOVHandler>(i, nullptr, 1));
            scheduler.registerHandler(handlers.back().get());
        }
        scheduler.startup();
        for (const auto& frame : c.turns) {
            scheduler.update();
            std::vector<int> turned;
            for (uint32_t i = 0; i < 10; ++i)
                if (handlers[i]->mDoScan)
                    turned.push_back(int(i + 1));
            EXPECT_EQ(turned, frame);
        }
    }
}

TEST(AIFOVScanScheduler, ScansFollowTurnsUnlessWaitingForChecks)
{
    World world;
    world.place({0, 0, 300});
    cAISvFOVScanScheduler scheduler;
    scheduler.mScanPerFrame = 0;
    auto turnTaker = std::make_unique<cAIFOVHandlerFanWithPoint>(0, &world.manager, 4);
    cAIFOVHandlerFanWithPoint waiter(0, &world.manager, 4);
    for (cAIFOVHandlerFanWithPoint* fan : {turnTaker.get(), &waiter}) {
        fan->mbUsePointCheck = false;
        scheduler.registerHandler(fan);
    }
    turnTaker->mWaitOcclusionCheck = false;
    scheduler.update();
    turnTaker->step();
    waiter.step();
    EXPECT_EQ(turnTaker->getMemory().getEntryNum(), 0u);
    EXPECT_EQ(waiter.getMemory().getEntryNum(), 1u);

    scheduler.mScanPerFrame = 1;
    scheduler.update();
    turnTaker->step();
    EXPECT_EQ(turnTaker->getMemory().getEntryNum(), 1u);

    // A dying handler leaves the scheduler; the cursor moves on.
    EXPECT_EQ(turnTaker->getScheduler(), &scheduler);
    turnTaker.reset();
    EXPECT_EQ(scheduler.getHandlerNum(), 1u);
    EXPECT_EQ(scheduler.getFirstHandler(), &waiter);
    scheduler.update();
    EXPECT_TRUE(waiter.mDoScan);
}
