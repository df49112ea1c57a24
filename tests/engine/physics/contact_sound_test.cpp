#include "engine/physics/contact_sound.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/model.h"
#include "engine/physics/system.h"
#include "engine/sound/sound_physics_list.h"
#include "engine/sound/sound_physics_rigid_body.h"
#include "tests/engine/sound/parking_clock.h"

namespace {

using nPhysics::ContactSound;
using Table = rSoundPhysicsRigidBody;

// Slide and force lists by threshold alone; roll and first by material:
// material 2's roll run comes first, material 1's follows.
Table* makeTable()
{
    auto* t = new Table;
    const struct {
        uint32_t kind;
        int8_t material;
        float threshold;
        uint32_t reqNo;
    } entries[] = {
        {Table::KIND_FIRST, 0, 0, 100},   {Table::KIND_FIRST, 2, 0, 101},  {Table::KIND_SLIDE, 0, 50, 1},
        {Table::KIND_SLIDE, 0, 20, 2},    {Table::KIND_SLIDE, 0, 5, 3},    {Table::KIND_PHYSICS, 0, 50, 41},
        {Table::KIND_PHYSICS, 0, 20, 42}, {Table::KIND_PHYSICS, 0, 5, 43}, {Table::KIND_ROLL, 1, 10, 11},
        {Table::KIND_ROLL, 1, 40, 10},    {Table::KIND_ROLL, 2, 30, 20},
    };
    for (const auto& e : entries) {
        Table::cRequestData* data = t->addData(e.kind);
        data->mTargetMaterialNo = e.material;
        data->mThreshold = e.threshold;
        data->mReqNo = e.reqNo;
    }
    const bool byMaterial[Table::KIND_NUM] = {true, false, false, true, false};
    std::copy(std::begin(byMaterial), std::end(byMaterial), t->mIsUsingMaterialNo);
    t->rebuildTables();
    // Material 3 sounds as material 1; material 4 as material 2.
    t->mMaterialNoConvTbl[3] = 1;
    t->mMaterialNoConvTbl[4] = 2;
    return t;
}

struct Player {
    Player()
    {
        Table* table = makeTable();
        player.setTable(table);
        table->release(); // the player holds the only reference
    }
    ContactSound player;
};

TEST(PhysicsContactSound, LookupByKindMaterialAndStrength)
{
    Player p;
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t id;
        float strength;
        int32_t reqNo; // -1: nothing found
    };
    const Case cases[] = {
        {"force: the first threshold at most the strength", ContactSound::KIND_PHYSICS, 0, 30, 42},
        {"force at the lowest threshold", ContactSound::KIND_PHYSICS, 0, 5, 43},
        {"force below every threshold", ContactSound::KIND_PHYSICS, 0, 4.9f, -1},
        {"slide", ContactSound::KIND_SLIDE, 0, 60, 1},
        {"slide at the list's last threshold stays silent", ContactSound::KIND_SLIDE, 0, 6, -1},
        {"roll within material 1", ContactSound::KIND_ROLL, 1, 15, 11},
        {"roll past material 1's run", ContactSound::KIND_ROLL, 1, 5, -1},
        {"roll of material 2", ContactSound::KIND_ROLL, 2, 35, 20},
        {"roll of a material without entries", ContactSound::KIND_ROLL, 5, 99, -1},
        {"first by material", ContactSound::KIND_FIRST, 2, 0, 101},
        {"first of a material without entries", ContactSound::KIND_FIRST, 1, 0, -1},
        {"finish with an empty list", ContactSound::KIND_FINISH, 0, 0, -1},
        {"unknown kind", 7, 0, 99, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rSoundRequest* request = nullptr;
        int32_t reqNo = -1;
        EXPECT_EQ(p.player.find(c.kind, c.id, c.strength, &request, &reqNo), c.reqNo >= 0);
        EXPECT_EQ(reqNo, c.reqNo);
    }
    int32_t reqNo = -1;
    EXPECT_FALSE(p.player.find(ContactSound::KIND_PHYSICS, 0, 99, nullptr, &reqNo));
    EXPECT_EQ(reqNo, -1);
    ContactSound empty;
    rSoundRequest* request = nullptr;
    EXPECT_FALSE(empty.find(ContactSound::KIND_PHYSICS, 0, 99, &request, &reqNo));
}

TEST(PhysicsContactSound, SetTableKeepsTheOldOneOnNull)
{
    Player p;
    Table* first = p.player.getTable();
    EXPECT_EQ(p.player.setTable(nullptr), 0);
    EXPECT_EQ(p.player.getTable(), first);
    Table* second = makeTable();
    p.player.setTable(second);
    EXPECT_EQ(second->getRefCount(), 2);
    second->release();
}

struct SoundFixture : ::testing::Test {
    SoundFixture()
    {
        model.mPos = KxVector3(3, 4, 5);
        model.move();
        model.setState(cUnit::STATE_ACTIVE);
    }
    // The requests queued since the last call.
    std::vector<SoundRequestEntry> drain()
    {
        parked.sound.move();
        std::vector<SoundRequestEntry> out;
        parked.sound.getSeRing().drain([&](const SoundRequestEntry& r) { out.push_back(r); });
        return out;
    }

    ParkedSound parked;
    uModel model;
};

TEST_F(SoundFixture, PlayTranslatesTheMaterialAndPicksTheRequestKind)
{
    Player p;
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t id;
        float strength;
        int32_t reqNo; // -1: nothing queued
        bool onJoint;  // follows the joint instead of a fixed position
    };
    const Case cases[] = {
        {"force at the joint's position", ContactSound::KIND_PHYSICS, 0, 30, 42, false},
        {"roll follows the joint; material 3 sounds as 1", ContactSound::KIND_ROLL, 3, 15, 11, true},
        {"material 4 sounds as 2", ContactSound::KIND_ROLL, 4, 35, 20, true},
        {"255 means any material", ContactSound::KIND_PHYSICS, -1, 30, 42, false},
        {"ids from 64 play nothing", ContactSound::KIND_PHYSICS, 64, 30, -1, false},
        {"below every threshold", ContactSound::KIND_PHYSICS, 0, 1, -1, false},
        {"slide follows the joint", ContactSound::KIND_SLIDE, 0, 60, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.player.play(c.kind, c.id, c.strength, &model, 2, 77);
        const std::vector<SoundRequestEntry> queued = drain();
        ASSERT_EQ(queued.size(), c.reqNo >= 0 ? 1u : 0u);
        if (queued.empty())
            continue;
        EXPECT_EQ(queued[0].requestNo, c.reqNo);
        EXPECT_EQ(queued[0].owner, 77);
        EXPECT_EQ(queued[0].model, c.onJoint ? &model : nullptr);
        EXPECT_EQ(queued[0].payload[0], std::bit_cast<uint32_t>(3.0f));
    }
    p.player.play(ContactSound::KIND_PHYSICS, 0, 30, nullptr, 2, 77);
    EXPECT_TRUE(drain().empty());
}

bool refuseOdd(int32_t id)
{
    return id % 2 == 0;
}

TEST_F(SoundFixture, SystemPlaysTheKindsItsEntryAsksFor)
{
    nPhysics::System::InitParam param;
    param.mBodyCapacity = 1;
    nPhysics::System system(param);
    auto* list = new rSoundPhysicsList;
    Table* table = makeTable();
    list->addEntry(table, 7, {true, false, false});
    list->addEntry(table, 8, {false, true, true});
    table->release();
    system.setSoundList(list);
    list->release();

    struct Case {
        const char* what;
        int32_t soundIndex;
        int32_t id;
        uint32_t mode;
        std::vector<int32_t> reqNos;
    };
    // Strengths: force 30 (42), slide 60 (1), roll 15 for material 1 (11).
    const Case cases[] = {
        {"force only", 7, 0, 0, {42}},          {"mode 1 plays all three, force first", 7, 0, 1, {42, 1}},
        {"slide and roll", 8, 3, 0, {1, 11}},   {"unknown sound index", 9, 0, 1, {}},
        {"refused by the filter", 8, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        system.setSoundFilter(c.soundIndex == 8 && c.mode == 1 ? &refuseOdd : [](int32_t) { return true; });
        system.playContactSound(c.soundIndex, c.id, c.mode, 30, 60, 15, &model, 0, 5);
        std::vector<int32_t> got;
        for (const SoundRequestEntry& e : drain())
            got.push_back(e.requestNo);
        EXPECT_EQ(got, c.reqNos);
    }
    system.releaseSoundList();
    system.playContactSound(7, 0, 1, 30, 60, 15, &model, 0, 5);
    EXPECT_TRUE(drain().empty());
}

} // namespace
