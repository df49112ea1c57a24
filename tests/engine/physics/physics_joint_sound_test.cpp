#include "engine/physics/physics_joint_sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/model/model.h"
#include "engine/sound/sound_physics_joint.h"
#include "engine/sound/sound_request.h"
#include "tests/engine/sound/parking_clock.h"

namespace {

using Table = rSoundPhysicsJoint;

void onPlayed(void*, uintptr_t) {}

// Joint 4: rows by speed 30 (sounds at joint 9) and 10 (at the moving
// joint); joint 6: one row of 5. Entry 2 maps to joint 4.
struct JointSoundRig {
    JointSoundRig()
    {
        const struct {
            uint32_t joint;
            float speed;
            int32_t soundJoint;
            uint32_t reqNo;
        } rows[] = {{4, 10, -1, 1}, {6, 5, -1, 3}, {4, 30, 9, 2}};
        for (const auto& r : rows) {
            Table::cSoundJointRequestData* d = table->addData();
            d->mJointNo = r.joint;
            d->mSpeed = r.speed;
            d->mSoundJointNo = r.soundJoint;
            d->mReqNo = r.reqNo;
            d->setSoundRequest(request);
        }
        table->mJointNoConvTbl[2] = 4;
        table->rebuildTables();
        player.setTable(table);
        table->release();
        request->release();
        player.setCallback(&onPlayed, 0x55);
    }

    rSoundRequest* request = new rSoundRequest;
    Table* table = new Table;
    cPhysicsJointSound player;
};

TEST(PhysicsJointSound, FindPicksTheFirstRowOfTheGroupTheStrengthReaches)
{
    JointSoundRig rig;
    struct Case {
        const char* what;
        int32_t group;
        float strength;
        bool found;
        int32_t firstRow;
        uint32_t reqNo;
        int32_t joint;
    };
    const Case cases[] = {
        {"fast: the higher threshold, its own joint", 4, 35, true, 1, 2, 9},
        {"slower: -1 sounds at the group's joint", 4, 15, true, 1, 1, 4},
        {"below every row of the group", 4, 9, false, 1, 0, -1},
        {"does not run into the next group", 6, 4, false, 0, 0, -1},
        {"a group without rows", 5, 99, false, -1, 0, -1},
        {"group 500 and above", 500, 99, false, -1, 0, -1},
    };
    for (const Case& c : cases) {
        cPhysicsJointSound::Found found;
        int32_t firstRow = 77;
        EXPECT_EQ(rig.player.find(c.group, c.strength, &found, &firstRow), c.found) << c.what;
        EXPECT_EQ(firstRow, c.firstRow) << c.what;
        EXPECT_EQ(found.mReqNo, c.reqNo) << c.what;
        EXPECT_EQ(found.mJointNo, c.joint) << c.what;
    }
    int32_t firstRow = 77;
    EXPECT_FALSE(rig.player.find(4, 35, nullptr, &firstRow));
    EXPECT_EQ(firstRow, 77) << "nothing written without every output";
    cPhysicsJointSound empty;
    cPhysicsJointSound::Found found;
    EXPECT_FALSE(empty.find(4, 35, &found, &firstRow));
    EXPECT_EQ(firstRow, 77);
}

TEST(PhysicsJointSound, RequestQueuesOneSeOnTheJointWithModelAndCallback)
{
    ParkedSound parked;
    uModel model;
    model.setState(cUnit::STATE_ACTIVE);
    JointSoundRig rig;
    auto drain = [&] {
        parked.sound.move();
        std::vector<SoundRequestEntry> out;
        parked.sound.getSeRing().drain([&](const SoundRequestEntry& r) { out.push_back(r); });
        return out;
    };
    struct Case {
        const char* what;
        cPhysicsJointSound::Request request;
        int32_t reqNo; // -1: nothing queued
        uint32_t joint;
    };
    const Case cases[] = {
        {"entry 2 maps to joint 4", {35, &model, 2, 7}, 2, 9},
        {"-1 sounds at the moving joint", {15, &model, 2, 7}, 1, 4},
        {"entry 6", {5, &model, 6, 7}, 3, 6},
        {"below every threshold", {1, &model, 2, 7}, -1, 0},
        {"entry -1", {35, &model, -1, 7}, -1, 0},
        {"entry 500", {35, &model, 500, 7}, -1, 0},
        {"no model", {35, nullptr, 2, 7}, -1, 0},
    };
    for (const Case& c : cases) {
        rig.player.request(c.request);
        const std::vector<SoundRequestEntry> queued = drain();
        ASSERT_EQ(queued.size(), c.reqNo >= 0 ? 1u : 0u) << c.what;
        if (queued.empty())
            continue;
        EXPECT_EQ(queued[0].resource, rig.request) << c.what;
        EXPECT_EQ(queued[0].requestNo, c.reqNo) << c.what;
        EXPECT_EQ(queued[0].owner, 7) << c.what;
        EXPECT_EQ(queued[0].model, &model) << c.what;
        EXPECT_EQ(queued[0].payload[4], c.joint) << c.what;
        EXPECT_EQ(queued[0].callback, &onPlayed) << c.what;
        EXPECT_EQ(queued[0].callbackArg, 0x55u) << c.what;
    }
}

} // namespace
