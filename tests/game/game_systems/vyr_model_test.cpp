#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/unit_system.h"
#include "game/area/game_area.h"
#include "game/area/set_info_coord.h"
#include "game/area/vyr_layout.h"
#include "game/bgload/bg_load.h"
#include "game/chara/em/enemy.h"
#include "game/chara/em/enemy_system.h"
#include "game/chara/sm/set_model.h"
#include "game/chara/vyr_model.h"
#include "game/game_systems/instance_manage_data.h"
#include "game/game_systems/vyr_model.h"
#include "game/info/info_man.h"

namespace {

using LayoutID = uVyrModel::LayoutID;

class VmTestModel : public uVyrModel {
    KX_DTI_DECLARE(VmTestModel)

public:
    VmTestModel() { setState(STATE_ACTIVE); }
    VmTestModel(int32_t stage, uint16_t group, int16_t id) : VmTestModel() { mLayoutID = {stage, group, id}; }
};
KX_DTI_DEFINE(VmTestModel, uVyrModel, 0, 0)

class VmTestEnemy : public uEnemy {
    KX_DTI_DECLARE(VmTestEnemy)

public:
    VmTestEnemy() = default;
    VmTestEnemy(int32_t stage, uint16_t group, int16_t id)
    {
        setState(STATE_ACTIVE);
        mLayoutID = {stage, group, id};
    }
};
KX_DTI_DEFINE(VmTestEnemy, uEnemy, 0x03001F02, 0)

// A model system that notes the retired layout ids.
class VmTestSystem : public sVyrModel {
public:
    void onModelRetired(const LayoutID& id) override { mRetired.push_back(id.getPacked()); }
    void onIdle() override { ++mIdleCalls; }
    std::vector<uint32_t> mRetired;
    int mIdleCalls = 0;
};

// Makes a layout whose path ends in the group digits, with entries for ids.
rVyrLayout* makeLayout(const char* path, std::vector<int16_t> ids, int32_t block = 4)
{
    auto* layout = new rVyrLayout;
    layout->setPath(path);
    for (int16_t id : ids) {
        auto record = std::make_unique<cSetInfoCoord>();
        record->mBlockNo = block;
        layout->addSetInfo(id, std::move(record));
    }
    return layout;
}

TEST(VyrModelSystem, FindModelByLayoutId)
{
    VmTestSystem system;
    VmTestModel none(-1, 255, -1);
    VmTestModel a(100, 2, 7);
    VmTestModel b(200, 2, 7);
    VmTestModel anyStage(-1, 3, 1);
    VmTestModel fresh(300, 4, 9);
    for (VmTestModel* model : {&none, &a, &b, &anyStage})
        system.mRefArray.push(model);
    system.mAddArray.push(&fresh);

    const struct {
        LayoutID query;
        const uVyrModel* expected;
    } cases[] = {
        {{-1, 255, -1}, nullptr}, // the none id finds nothing, not even a model carrying it
        {{-1, 2, 7}, &a},         // any stage: the first in list order
        {{200, 2, 7}, &b},        {{300, 2, 7}, nullptr},
        {{555, 3, 1}, &anyStage},                        // a model of any stage matches every stage
        {{-1, 3, 1}, &anyStage},  {{300, 4, 9}, &fresh}, // created this frame
        {{300, 4, 8}, nullptr},   {{100, 3, 7}, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system.findModel(c.query), c.expected)
            << c.query.mStageNo << " " << c.query.mGroup << " " << c.query.mId;
    }
}

class VyrModelLayouts : public ::testing::Test {
protected:
    void SetUp() override { system.setGroupsPerList(255); }
    VmTestSystem system;
};

TEST_F(VyrModelLayouts, RegisterTakesTheGroupFromThePath)
{
    rVyrLayout* bad = makeLayout("stage\\lot_a1", {1});
    rVyrLayout* short_ = makeLayout("7", {1});
    rVyrLayout* tooHigh = makeLayout("stage\\lot300", {1});
    for (rVyrLayout* layout : {bad, short_, tooHigh}) {
        system.registerLayout(layout, 100);
        EXPECT_EQ(layout->getRefCount(), 1) << layout->getPath();
        layout->release();
    }
    EXPECT_EQ(system.getRegisteredLayoutCount(), 0u);

    rVyrLayout* layout = makeLayout("stage\\lot012", {0, 5, 1023});
    system.registerLayout(layout, 100);
    EXPECT_EQ(layout->getRefCount(), 2);
    EXPECT_EQ(system.findLayout(100, 12), layout);
    EXPECT_EQ(system.findLayout(100, 12 + 256), layout) << "the group's low byte";
    EXPECT_EQ(system.findLayout(101, 12), nullptr);
    EXPECT_EQ(system.getLayoutRecordCount(100, 12), 3u);
    EXPECT_EQ(system.getLayoutRecordCount(100, 13), 0u);

    // Registering again for the same stage and group replaces the layout.
    rVyrLayout* second = makeLayout("other\\lot012", {2});
    system.registerLayout(second, 100);
    EXPECT_EQ(layout->getRefCount(), 1);
    EXPECT_EQ(system.findLayout(100, 12), second);
    EXPECT_EQ(system.getRegisteredLayoutCount(), 1u);
    system.releaseLayoutList(100);
    EXPECT_EQ(second->getRefCount(), 1);
    EXPECT_EQ(system.getRegisteredLayoutCount(), 0u);
    EXPECT_EQ(system.findLayout(100, 12), nullptr);
    layout->release();
    second->release();
}

TEST_F(VyrModelLayouts, SetInfoLookups)
{
    rVyrLayout* layout = makeLayout("lot003", {0, 5, 1023}, 6);
    system.registerLayout(layout, 100);
    layout->release();

    const struct {
        LayoutID id;
        bool found;
        int32_t block;
    } cases[] = {
        {{100, 3, 5}, true, 6},   {{100, 3, 1023}, true, 6}, {{100, 3, 1024}, false, -1}, {{100, 3, -1}, false, -1},
        {{100, 3, 4}, false, -1}, {{100, 4, 5}, false, -1},  {{-1, 3, 5}, true, 6}, // stage -1 reads list 0...
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system.hasSetInfo(c.id), c.found) << c.id.mStageNo << " " << c.id.mGroup << " " << c.id.mId;
        EXPECT_EQ(system.getPlacementBlock(c.id), c.block) << c.id.mId;
    }
    // ...which holds stage 100's layouts: the first list taken.
    EXPECT_EQ(&system.getLayoutList(0), system.findLayoutList(100));
    EXPECT_EQ(system.findLayoutList(555), &system.getLayoutList(0));

    // Stage -1 uses list 0 even when that list is free.
    system.releaseLayoutList(100);
    rVyrLayout* later = makeLayout("lot003", {5});
    system.registerLayout(later, 200);
    later->release();
    EXPECT_EQ(system.getLayoutList(0).mStageNo, 200);
    rVyrLayout* other = makeLayout("lot001", {1});
    system.registerLayout(other, 300);
    other->release();
    system.releaseLayoutList(200);
    EXPECT_EQ(system.getLayoutList(0).mStageNo, -1);
    EXPECT_FALSE(system.hasSetInfo({-1, 1, 1}));
    EXPECT_TRUE(system.hasSetInfo({300, 1, 1}));
    EXPECT_EQ(system.findLayout(-1, 1), nullptr);
    EXPECT_EQ(system.getLayoutRecordCount(300, 1), 1u);
}

TEST_F(VyrModelLayouts, SixStagesAtMost)
{
    for (int32_t stage = 0; stage < 7; ++stage) {
        rVyrLayout* layout = makeLayout("lot010", {1});
        system.registerLayout(layout, stage);
        EXPECT_EQ(layout->getRefCount(), stage < 6 ? 2 : 1) << stage;
        layout->release();
    }
    EXPECT_EQ(system.getRegisteredLayoutCount(), 6u);
    system.reset();
    EXPECT_EQ(system.getRegisteredLayoutCount(), 0u);
}

TEST(VyrModelSystem, ListUpdateAdmitsAndRetires)
{
    sEnemy enemies;
    VmTestSystem system;
    VmTestModel kept(1, 1, 1);
    VmTestModel asked(1, 1, 2);
    VmTestModel dead(1, 1, 3);
    VmTestModel dying(1, 1, 4);
    VmTestEnemy retired(sVyrModel::kGeneratedStage, 2, 5);
    VmTestModel newborn(1, 1, 6);
    VmTestModel stillborn(1, 1, 7);
    for (uVyrModel* model : std::initializer_list<uVyrModel*>{&kept, &asked, &dead, &dying, &retired})
        system.mRefArray.push(model);
    system.mAddArray.push(&newborn);
    system.mAddArray.push(&stillborn);
    dead.mDead = 1;
    dying.setState(cUnit::STATE_DYING);
    stillborn.setState(cUnit::STATE_DYING);
    retired.mModelFlags |= uVyrModel::kModelFlagRetire;
    asked.setFix(true);
    enemies.generatedSlot(5 + 2 * 32).mKey = 9;

    system.removeModel(&asked);
    system.removeModel(&asked);
    system.removeModel(&dead);
    system.removeModel(&retired);
    system.removeModel(&stillborn); // not live yet
    EXPECT_EQ(system.mDelArray.getLength(), 3u);

    EXPECT_TRUE(system.updateModelList());
    EXPECT_EQ(asked.getState(), uint32_t(cUnit::STATE_DYING)) << "fixed models are killed too";
    EXPECT_EQ(dead.getState(), uint32_t(cUnit::STATE_DYING));
    EXPECT_EQ(enemies.getGeneratedSlot(5 + 2 * 32).mKey, 0);
    const std::vector<uint32_t> retiredIds = {
        LayoutID(1, 1, 3).getPacked(), LayoutID(-3, 2, 5).getPacked(), // dead and retire-flagged
        LayoutID(1, 1, 4).getPacked(),                                 // no longer kept
        LayoutID(1, 1, 7).getPacked(),                                 // never admitted
    };
    EXPECT_EQ(system.mRetired, retiredIds);
    ASSERT_EQ(system.getModelCount(), 2u);
    EXPECT_EQ(system.getModel(0), &kept);
    EXPECT_EQ(system.getModel(1), &newborn);
    EXPECT_EQ(system.mAddArray.getLength(), 0u);
    EXPECT_EQ(system.mDelArray.getLength(), 0u);
    EXPECT_FALSE(system.updateModelList());

    // Clearing asks the models to leave and marks the list changed.
    system.clearModels();
    EXPECT_EQ(system.getModelCount(), 0u);
    EXPECT_TRUE(system.updateModelList());
}

TEST(VyrModelSystem, GeneratedSlotIsKeptWhileTheAreaHolds)
{
    sEnemy enemies;
    VmTestSystem system;
    VmTestModel generated(sVyrModel::kGeneratedStage, 0, 3);
    VmTestModel placed(12, 0, 4);
    enemies.generatedSlot(3).mKey = 1;
    enemies.generatedSlot(4).mKey = 1;
    system.mRefArray.push(&generated);
    system.mRefArray.push(&placed);
    generated.setState(cUnit::STATE_DYING);
    placed.setState(cUnit::STATE_DYING);
    system.updateModelList();
    EXPECT_EQ(enemies.getGeneratedSlot(3).mKey, 0);
    EXPECT_EQ(enemies.getGeneratedSlot(4).mKey, 1) << "only generator stages free a slot";
    // No slot is freed for an id beyond the table.
    enemies.clearGeneratedSlot(sEnemy::kGeneratedSlotCount);
}

TEST(VyrModelSystem, SerialsAreNeverZeroOrMinusOne)
{
    VmTestSystem system;
    const int32_t a = system.nextSerial();
    const int32_t b = system.nextSerial();
    EXPECT_NE(a, 0);
    EXPECT_NE(a, -1);
    EXPECT_EQ(b, a + 1);
}

TEST(VyrModelSystem, ModelPassCountsLayoutModelsAndClearsFrameFlags)
{
    VmTestSystem system;
    VmTestModel placed(1, 1, 1);
    VmTestModel loose;
    placed.mModelFlags = 0xFF0F;
    loose.mModelFlags = 0x0100;
    system.mRefArray.push(&placed);
    system.mRefArray.push(&loose);
    system.move();
    EXPECT_EQ(system.mLayoutModelNumAll.load(), 1);
    EXPECT_EQ(placed.mModelFlags, 0x000Fu);
    EXPECT_EQ(loose.mModelFlags, 0u);
}

TEST(VyrModelSystem, RestartCounter)
{
    const struct {
        int32_t count;
        uint8_t flag;
        int32_t after;
        uint8_t expired;
    } cases[] = {
        {-1, 0, -1, 0}, {-1, 1, 10, 0}, {-5, 1, 10, 0}, {3, 0, 2, 0}, {1, 1, 0, 1}, {0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        VmTestModel model;
        model.mRestartCount = c.count;
        model.mRestartFlag = c.flag;
        model.stepRestartCounter();
        EXPECT_EQ(model.mRestartCount, c.after) << c.count << " " << int(c.flag);
        EXPECT_EQ(model.mExpired, c.expired) << c.count;
    }
}

} // namespace

namespace {

// A model that notes a restore and keeps its record through stage removal.
class VmTestKept : public uVyrModel {
    KX_DTI_DECLARE(VmTestKept)

public:
    VmTestKept() { mDefaultLine = 5; }
    bool keepsInstance() override { return true; }
    void restoreFromInstance(cInstanceManageData& record) override { mRestored = record.mBlock.mState[0]; }
    uint8_t mRestored = 0;
};
KX_DTI_DEFINE(VmTestKept, uVyrModel, 0x03001F04, 0)

class VmTestGimmick : public uSetModel {
    KX_DTI_DECLARE(VmTestGimmick)
};
KX_DTI_DEFINE(VmTestGimmick, uSetModel, 0x06001F05, 0)

class VyrModelCreate : public ::testing::Test {
protected:
    void SetUp() override
    {
        info.getGameInfo().mTempData.mBase.mStageNo = 1100;
        rVyrLayout* layout = makeLayout("lot000", {4}, 7);
        system.registerLayout(layout, 100);
        layout->release();
    }

    sInfoMan info;
    sUnit units;
    VmTestSystem system;
    const LayoutID placed{100, 0, 4};
};

TEST_F(VyrModelCreate, MakesModelsOfGameModelClassesOnTheirLine)
{
    EXPECT_EQ(system.createModel(&uCoord::DTI(), 2, 0, 0, 0, nullptr), nullptr) << "a class outside the game models";
    EXPECT_EQ(system.createModel(nullptr, 2, 0, 0, 0, nullptr), nullptr);
    uVyrModel* tail = system.createModel(&VmTestModel::DTI(), 2, 0, 0, 0, nullptr);
    uVyrModel* head = system.createModel(&VmTestGimmick::DTI(), 2, 0, 0, 0, nullptr);
    uVyrModel* notHead = system.createModel(&VmTestGimmick::DTI(), 3, 0, 0, 0, nullptr);
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(notHead, nullptr);
    EXPECT_EQ(units.getLine(2).getHead(), head);
    EXPECT_EQ(units.getLine(2).getTail(), tail);
    EXPECT_EQ(units.getLine(3).getTail(), notHead);
    EXPECT_NE(tail->mSerialNo, 0);
    EXPECT_EQ(head->mSerialNo, tail->mSerialNo + 1);
    EXPECT_EQ(system.mAddArray.getLength(), 3u);
    uVyrModel* own = system.createModelOnOwnLine(&VmTestKept::DTI(), 0, 0, 0, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getMoveLine(), 5u);
}

TEST_F(VyrModelCreate, PlacementDataGatesCreationButNotTheRecord)
{
    info.getGameInfo().mTempData.mBase.mStageNo = 100;
    EXPECT_EQ(system.createModel(&VmTestKept::DTI(), 4, 0, 0, 1, &placed), nullptr) << "no background loader";
    cInstanceManageData* record = system.findInstance(placed);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mBlock.mLoadBlock, 7);
    EXPECT_EQ(record->mBlock.mClassId, cInstanceManageData::kNoClass);

    sBGLoad loader;
    EXPECT_EQ(system.createModel(&VmTestKept::DTI(), 4, 0, 0, 1, &placed), nullptr) << "its archive is not listed";
    loader.addArchive(2, {sBGLoad::kAny, 7, 0, true, true, false});
    record->mBlock.mRestoreFlags = cInstanceManageData::RESTORE_STATE;
    record->mBlock.mState[0] = 0x61;
    auto* model = static_cast<VmTestKept*>(system.createModel(&VmTestKept::DTI(), 4, 0, 0, 1, &placed));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->mRestored, 0x61);
    EXPECT_EQ(system.getInstanceCount(), 1u);
    EXPECT_EQ(record->mBlock.mClassId, VmTestKept::DTI().getID());
    EXPECT_EQ(record->mBlock.mSerialNo, model->mSerialNo);
    EXPECT_EQ(record->mBlock.mMoveLine, 4);
    EXPECT_EQ(record->mBlock.mRestoreFlags, cInstanceManageData::RESTORE_STATE | cInstanceManageData::RESTORE_KEEP);
}

TEST(BGLoad, ArchiveTest)
{
    sBGLoad loader;
    loader.addArchive(2, {1200, 3, 0, false, false, false});
    loader.addArchive(2, {1300, sBGLoad::kAny, 0, true, true, false});
    loader.addArchive(2, {1400, 1, 0, true, true, true});
    loader.addArchive(2, {1500, 1, 0, true, false, false});
    const struct {
        uint32_t kind;
        int32_t stage;
        int32_t block;
        bool found;
    } cases[] = {
        {2, 1200, 3, true},  {2, 1200, 4, false}, {2, sBGLoad::kAny, 3, true}, {2, 1300, 9, true},
        {2, 1400, 1, false}, {2, 1500, 1, false}, {1, 1200, 3, false},         {9, 1200, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loader.hasArchive(c.kind, c.stage, c.block, 0), c.found) << c.stage << " " << c.block;
}

} // namespace
