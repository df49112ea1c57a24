#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/area/game_area.h"
#include "game/area/vyr_area.h"
#include "game/scenario/scenario_arg.h"
#include "game/scenario/scenario_resource.h"
#include "tests/fixtures/sce_writer.h"
#include "tests/game/scenario/scenario_world.h"

namespace {

std::vector<std::string>* gLog = nullptr;

// Logs the entry's name (its argument's mSFree0 as a digit) and answers
// the argument's mSFree3.
int32_t logTask(cScenarioArg* arg)
{
    gLog->push_back("task" + std::to_string(arg->mSFree0));
    return arg->mSFree3;
}

void logEnd(cScenarioArg* arg)
{
    gLog->push_back("end" + std::to_string(arg->mSFree0));
}

class ScenarioSystem : public testing::Test {
protected:
    void SetUp() override { gLog = &mLog; }
    void TearDown() override { gLog = nullptr; }

    cScenario* logged(const sScenario::Key& key, int32_t name, uint32_t priority, int32_t result = 0)
    {
        auto* arg = new cScenarioArg;
        arg->mSFree0 = name;
        arg->mSFree3 = result;
        return mWorld.mScenario.addScenario(key, logTask, logEnd, cScenario::BOOT_ALWAYS, arg, nullptr, 0x100,
                                            priority);
    }

    rScenario* resource(const char* path, std::vector<cScenarioData*> records)
    {
        auto* r = new rScenario;
        r->setPath(path);
        for (cScenarioData* record : records)
            r->mArray.push(record);
        return r;
    }

    ScenarioWorld mWorld;
    std::vector<std::string> mLog;
};

TEST_F(ScenarioSystem, KindsAndSubQuestsFromPaths)
{
    const struct {
        const char* path;
        int32_t kind;
        int32_t subQuest;
    } cases[] = {
        {"soft\\sub\\sq012\\s_mes", 3, 12},
        {"soft\\sub\\sq000\\s_mes", 3, -1},
        {"soft\\sub\\sq01x\\s_chp", 5, -1},
        {"stage\\st1008_flag", 4, 7},
        {"stage\\st1008_smstop", 12, 7},
        {"stage\\st1008_other", -1, 7},
        {"stage\\mes", -1, 7},
    };
    for (const auto& c : cases) {
        mWorld.mScenario.reset();
        rScenario* r = resource(c.path, {sce_writer::record(4)});
        sScenario::Key key{1, 1008, 2, 7};
        SCE_AH_LIST* list = mWorld.mScenario.registerResource(key, r);
        EXPECT_EQ(list != nullptr, c.kind >= 0) << c.path;
        if (list) {
            key.subQuest = c.subQuest;
            EXPECT_EQ(mWorld.mScenario.getKindList(key, uint32_t(c.kind)), list) << c.path;
            ASSERT_NE(list->getEntry(0), nullptr) << c.path;
            EXPECT_NE(mWorld.mScenario.findTaskArray(key), nullptr) << c.path;
        }
        r->release();
    }
    EXPECT_EQ(mWorld.mScenario.getKindList(sScenario::Key(), 13), nullptr);
    EXPECT_EQ(mWorld.mScenario.getKindListIterator(20).kind, sScenario::kNoKind);
}

TEST_F(ScenarioSystem, RecordsBecomeEntriesWithTheirData)
{
    auto* chpArg = new cScenarioArg_CHP;
    chpArg->mSceNo = 40;
    cScenarioData* chp = sce_writer::record(2, chpArg);
    chp->getParam()->mSceNo = 55; // a checkpoint is live whatever the file says
    chp->getParam()->mBootType = 3;
    chp->getParam()->mStatus = cScenario::STATUS_OBEY_STATUS_FLAG;
    cScenarioData* tooLow = sce_writer::record(9);
    auto* notRecord = new cScenarioArg;
    rScenario* r = new rScenario;
    r->setPath("stage\\st1008_chp");
    r->mArray.push(chp);
    r->mArray.push(tooLow);
    r->mArray.push(notRecord);
    r->mArray.push(nullptr);
    const sScenario::Key key{-1, 1008, -1, -1};
    SCE_AH_LIST* list = mWorld.mScenario.registerResource(key, r);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 4u);
    EXPECT_EQ(list->getEntry(1), nullptr) << "a list past 8: an empty slot";
    EXPECT_EQ(list->getEntry(2), nullptr) << "not a record";
    cScenario* e = list->getEntry(0);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->getArg()->isKindOf(&cScenarioArg_CHP::DTI()));
    EXPECT_EQ(static_cast<cScenarioArg_CHP*>(e->getArg())->mSceNo, 40u) << "the file's argument";
    EXPECT_EQ(e->getArg()->mpOwner, e);
    EXPECT_EQ(e->getParam()->mSceNo, cScenarioParam::kNoSceNoLimit);
    EXPECT_EQ(e->getParam()->mBootType, cScenario::BOOT_ALWAYS);
    EXPECT_EQ(e->getStatus(), uint32_t(cScenario::STATUS_OBEY_STATUS_FLAG)) << "initial status from the block";
    ASSERT_NE(e->getAreaHit(), nullptr);
    EXPECT_EQ(e->getAreaHit()->getShapeCount(), 1u);
    EXPECT_TRUE(e->getAreaHit()->getFlags() & cAreaHit::kFlagShapeA);
    EXPECT_TRUE(list->checkPoint(0, {0.5f, 0.0f, 0.0f}, 0));
    EXPECT_FALSE(list->checkPoint(0, {2.0f, 0.0f, 0.0f}, 0));
    mWorld.player(1).mPosition = {0.0f, 0.5f, 0.0f};
    EXPECT_TRUE(list->isPlayerInside(0, 1));
    EXPECT_FALSE(list->isPlayerInside(0, 2));
    // A task type from the file above 12 gives no task.
    e->getParam()->mTaskType = 13;
    e->getParam()->mSceNo = cScenarioParam::kNoSceNoLimit;
    mWorld.frame();
    EXPECT_FALSE(e->hasStatus(cScenario::STATUS_FINISHED));
    // Removing the entry clears its slot in the kind list.
    EXPECT_TRUE(mWorld.mScenario.removeEntry(key, e));
    EXPECT_EQ(list->getEntry(0), nullptr);
    EXPECT_FALSE(mWorld.mScenario.removeEntry(key, e));
    r->release();
}

TEST_F(ScenarioSystem, ListsStepInOrderAndFinishedEntriesEndThenGo)
{
    const sScenario::Key stage{-1, 1008, -1, -1};
    logged(stage, 3, 8);
    cScenario* finishing = logged(stage, 1, 0, cScenario::TASK_FINISHED);
    logged(stage, 2, 4);
    mWorld.frame();
    EXPECT_EQ(mLog, (std::vector<std::string>{"task1", "end1", "task2", "task3"}));
    EXPECT_TRUE(finishing->hasStatus(cScenario::STATUS_FINISHED));
    mLog.clear();
    mWorld.frame();
    EXPECT_TRUE(finishing->hasStatus(cScenario::STATUS_REMOVE));
    EXPECT_EQ(mLog, (std::vector<std::string>{"task2", "task3"})) << "ended once, marked for removal";
    mLog.clear();
    mWorld.frame();
    EXPECT_EQ(mLog, (std::vector<std::string>{"task2", "task3"}));
    EXPECT_EQ(mWorld.mScenario.findTaskArray(stage)->mTaskArray[0].getLength(), 0u) << "removed";

    // The system flag stops the steps, not the ending and removal.
    cScenario* later = logged(stage, 4, 1);
    later->setStatusBits(cScenario::STATUS_FINISHED, true);
    mWorld.mFlags.setSystemFlagWord(0x10000);
    mLog.clear();
    mWorld.frame();
    EXPECT_EQ(mLog, (std::vector<std::string>{"end4"}));
    mWorld.frame();
    EXPECT_EQ(mWorld.mScenario.findTaskArray(stage)->mTaskArray[1].getLength(), 0u);
    mWorld.mFlags.setSystemFlagWord(0x20000);
    mLog.clear();
    mWorld.frame();
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ScenarioSystem, StageKeysChooseTheArraysThatStep)
{
    const struct {
        sScenario::Key key;
        bool steps;
    } cases[] = {
        {{-1, -1, -1, -1}, true}, {{-1, 1008, -1, 3}, true},  {{-1, 1100, -1, -1}, false}, {{5, 1008, -1, -1}, false},
        {{-2, -2, -2, -1}, true}, {{-1, 1008, 0, -1}, false}, {{-2, 1100, -1, -1}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        logged(cases[i].key, int32_t(i), 4);
    mWorld.frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const bool ran = std::find(mLog.begin(), mLog.end(), "task" + std::to_string(i)) != mLog.end();
        EXPECT_EQ(ran, cases[i].steps) << i;
    }
    mLog.clear();
    mWorld.base().mStageNo = 1100;
    mWorld.frame();
    EXPECT_NE(std::find(mLog.begin(), mLog.end(), "task2"), mLog.end()) << "stage 1100 runs in stage 1100";
}

TEST_F(ScenarioSystem, TheHighestCheckpointOfAFrameWins)
{
    sVyrArea areas;
    areas.changeArea(&aGame::DTI());
    aGame* game = sVyrArea::getGameArea();
    ASSERT_NE(game, nullptr);
    cScenarioArg_CHP a;
    a.mSceNo = 30;
    a.mStartPosNo = 3;
    cScenarioArg_CHP b;
    b.mSceNo = 40;
    b.mStartPosNo = 4;
    cScenarioArg_CHP c = b;
    c.mStartPosNo = 5;
    mWorld.mScenario.addCheckpoint(a);
    mWorld.mScenario.addCheckpoint(b);
    mWorld.mScenario.addCheckpoint(c);
    mWorld.frame();
    EXPECT_EQ(mWorld.mScenario.getBestSceNo(), 40);
    EXPECT_EQ(mWorld.base().mSceNo, 40u);
    EXPECT_EQ(mWorld.base().mStartPosIdx, 4) << "the first of equals";
    EXPECT_EQ(game->getCheckpointCount(), 1u);
    EXPECT_EQ(mWorld.mScenario.getCheckpointCount(), 0u);
    cScenarioArg_CHP d;
    d.mSceNo = 35;
    d.mStartPosNo = 9;
    mWorld.mScenario.addCheckpoint(d);
    mWorld.frame();
    EXPECT_EQ(mWorld.base().mSceNo, 40u);
    EXPECT_EQ(mWorld.base().mStartPosIdx, 4);
    EXPECT_EQ(game->getCheckpointCount(), 1u);
    // Above the best but not above the campaign: only the start position.
    mWorld.mScenario.reset();
    mWorld.base().mSceNo = 100;
    cScenarioArg_CHP e;
    e.mSceNo = 50;
    e.mStartPosNo = 6;
    mWorld.mScenario.addCheckpoint(e);
    mWorld.frame();
    EXPECT_EQ(mWorld.base().mSceNo, 100u);
    EXPECT_EQ(mWorld.base().mStartPosIdx, 6);
    EXPECT_EQ(game->getCheckpointCount(), 2u);
}

} // namespace
