#include "engine/ai/fsm/ai_fsm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/fsm/ai_sv_fsm.h"
#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_system.h"
#include "tests/engine/ai/fsm/condition_tree_builder.h"
#include "tests/engine/ai/fsm/fsm_builder.h"

using namespace fsm_test;

// The owner the scripts run on: logs every process call as
// "<level>:<node>.<kind>", reads its conditions from mCond and can begin a
// wait from the "state" process of one node.
class cTestFsmOwner : public KxObject {
    KX_DTI_DECLARE(cTestFsmOwner)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mCond", mCond));
    }

    template <int Kind>
    int on(cAICopiableParameter*, cAIFSM::Core* core)
    {
        static constexpr const char* kKinds[] = {"update", "state", "exit", "statuschange", "import", "hook"};
        const cAIFSM::Core::ClusterDriveInfo* level = core->mpCurrentDrive;
        std::string entry = std::to_string(level ? level->mIndex : 99) + ":" +
                            std::to_string(level && level->mpCurrentNode ? level->mpCurrentNode->mId : 0) + "." +
                            kKinds[Kind];
        mLog.push_back(entry);
        if (Kind == 1 && level && level->mpCurrentNode && level->mpCurrentNode->mId == mWaitNode) {
            mWaitNode = 0;
            core->beginWait();
        }
        return 0;
    }

    int32_t mCond[8] = {};
    uint32_t mWaitNode = 0;
    std::vector<std::string> mLog;
};

KX_DTI_DEFINE(cTestFsmOwner, KxObject, 0, 0)

namespace {

using Log = std::vector<std::string>;

class FsmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* service = mAI.findService<cAISvUserProcess>();
        auto* rec = new cAIFSMProcessContainer(
            "Rec", &cTestFsmOwner::DTI(), nAI::memberHandler<&cTestFsmOwner::on<0>>(),
            nAI::memberHandler<&cTestFsmOwner::on<1>>(), nAI::memberHandler<&cTestFsmOwner::on<2>>(), nullptr);
        rec->addProcess(new cAIUserProcessCallback("statuschange", &cTestFsmOwner::DTI(),
                                                   nAI::memberHandler<&cTestFsmOwner::on<3>>(), nullptr));
        rec->addProcess(new cAIUserProcessCallback("import", &cTestFsmOwner::DTI(),
                                                   nAI::memberHandler<&cTestFsmOwner::on<4>>(), nullptr));
        service->registerContainer(rec);
        mFsm.mpOwner = &mOwner;
    }

    void TearDown() override
    {
        mFsm.setResource(nullptr, 0);
        if (mScript)
            mScript->release();
    }

    // Binds a script with root and conditions 1..7 (condition k holds while
    // mCond[k] is not 0) and resets it.
    void bind(cAIFSMCluster* root, uint32_t attribute = 0)
    {
        mScript = new rAIFSM;
        mScript->mpRootCluster.set(root);
        mScript->mFSMAttribute = attribute;
        auto* conditions = new rAIConditionTree;
        for (uint32_t k = 1; k < 8; ++k) {
            rAIConditionTree::VariableNode* v = cdt_test::var("mCond");
            v->mIsArray = true;
            v->mIndex = k;
            cdt_test::addTree(*conditions, k, cdt_test::op(1, {v}));
        }
        mScript->mpConditionTree.set(conditions);
        mScript->resolve();
        ASSERT_TRUE(mFsm.setResource(mScript, 0));
        mFsm.resetAll();
    }

    Log step()
    {
        mOwner.mLog.clear();
        mFsm.update();
        return mOwner.mLog;
    }

    sAI mAI;
    cTestFsmOwner mOwner;
    cAIFSM mFsm;
    rAIFSM* mScript = nullptr;
};

TEST_F(FsmTest, FirstStepEntersEveryLevelFromTheRootDown)
{
    cAIFSMCluster* deepest = cluster(21, {node(21, 1, {})}, 11);
    cAIFSMCluster* middle = cluster(11, {node(11, 1, {}, {"Rec"}, deepest)}, 1);
    bind(cluster(1, {node(1, 1, {{2, 1}}, {"Rec"}, middle), node(2, 1, {})}));
    mFsm.setEntryHook(nAI::memberHandler<&cTestFsmOwner::on<5>>(), 0);
    EXPECT_EQ(step(), (Log{"0:1.hook", "0:1.update", "0:1.state", "1:11.hook", "1:11.update", "1:11.state", "2:21.hook",
                           "2:21.update", "2:21.state"}));
    EXPECT_EQ(step(), (Log{"0:1.state", "1:11.state", "2:21.state"}));
    EXPECT_TRUE(mFsm.getCore(0)->mIsEntered == false);
    EXPECT_EQ(mFsm.getCore(0)->mDepth, 3u);

    // Leaving the root node exits every level, deepest last, and cuts the
    // depth.
    mOwner.mCond[1] = 1;
    EXPECT_EQ(step(), (Log{"0:1.state", "1:11.state", "2:21.state"}));
    EXPECT_EQ(step(), (Log{"0:1.exit", "1:11.exit", "2:21.exit", "0:2.hook", "0:2.update", "0:2.state"}));
    EXPECT_EQ(mFsm.getCore(0)->mDepth, 1u);
}

TEST_F(FsmTest, TheLinkTestTimeFollowsTheNodeSetting)
{
    struct Case {
        const char* name;
        uint32_t setting;
        Log sameFrame;
        Log nextFrame;
    };
    const Case cases[] = {
        {"early test leaves in the same pass", 0, {"0:1.exit", "0:2.update", "0:2.state"}, {"0:2.state"}},
        {"late test leaves at the next frame", 1, {"0:1.state"}, {"0:1.exit", "0:2.update", "0:2.state"}},
        {"late test with repeat-on-transition leaves at once",
         5,
         {"0:1.state", "0:1.exit", "0:2.update", "0:2.state"},
         {"0:2.state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        mScript = nullptr;
        mOwner.mCond[1] = 0;
        bind(cluster(1, {node(1, c.setting, {{2, 1}}), node(2, 1, {})}));
        EXPECT_EQ(step(), (Log{"0:1.update", "0:1.state"}));
        mOwner.mCond[1] = 1;
        EXPECT_EQ(step(), c.sameFrame);
        EXPECT_EQ(step(), c.nextFrame);
    }
}

TEST_F(FsmTest, TransitionsFromAllComeFirstInNodeOrder)
{
    bind(cluster(1, {node(1, 0, {{4, 1}}), fromAll(node(2, 1, {}), 2), fromAll(node(3, 1, {}), 3), node(4, 1, {})}));
    step();
    mOwner.mCond[1] = mOwner.mCond[2] = mOwner.mCond[3] = 1;
    EXPECT_EQ(step(), (Log{"0:1.exit", "0:2.update", "0:2.state"}));
    EXPECT_TRUE(mFsm.getCore(0)->getDrive(0)->mIsTransitionFromAll);
    // The current node is never its own transition from all.
    EXPECT_EQ(step(), (Log{"0:2.exit", "0:3.update", "0:3.state"}));
}

TEST_F(FsmTest, ATransitionOnceNodeIsLoggedOnlyWithTheLogAttribute)
{
    for (const uint32_t attribute : {0u, rAIFSM::kAttrTransitionOnceLog}) {
        SCOPED_TRACE(attribute);
        TearDown();
        mScript = nullptr;
        mOwner.mCond[1] = mOwner.mCond[2] = 0;
        // Node 2 comes from anywhere on condition 2 and goes back to 1 on
        // condition 1.
        bind(cluster(1, {node(1, 0, {}), fromAll(node(2, 0 | cAIFSMNode::SETTING_TRANSITION_ONCE, {{1, 1}}), 2)}),
             attribute);
        step();
        mOwner.mCond[2] = 1;
        EXPECT_EQ(step(), (Log{"0:1.exit", "0:2.update", "0:2.state"}));
        mOwner.mCond[2] = 0;
        mOwner.mCond[1] = 1;
        EXPECT_EQ(step(), (Log{"0:2.exit", "0:1.update", "0:1.state"}));
        mOwner.mCond[1] = 0;
        mOwner.mCond[2] = 1;
        const Log again = attribute ? Log{"0:1.state"} : Log{"0:1.exit", "0:2.update", "0:2.state"};
        EXPECT_EQ(step(), again);
        if (attribute) {
            const cAIFSM::Core::ClusterWork* log = mFsm.getCore(0)->getClusterWork(0);
            ASSERT_NE(log, nullptr);
            EXPECT_EQ(log->mTransitionOnceStateNum, 1u);
            EXPECT_EQ(log->mTransitionOnceStateList[0], 2u);
            // A reset keeps the log; binding the script anew clears it.
            mFsm.resetAll();
            EXPECT_EQ(step(), (Log{"0:1.update", "0:1.state"}));
            ASSERT_TRUE(mFsm.setResource(mScript, 0));
            mFsm.resetAll();
            EXPECT_EQ(step(), (Log{"0:2.update", "0:2.state"}));
        }
    }
}

TEST_F(FsmTest, ALinkToAMissingNodeEndsTheLinkTest)
{
    bind(cluster(1, {node(1, 0, {{9, 1}, {2, 2}}), node(2, 1, {})}));
    step();
    mOwner.mCond[1] = mOwner.mCond[2] = 1;
    EXPECT_EQ(step(), (Log{"0:1.state"}));
    mOwner.mCond[1] = 0;
    EXPECT_EQ(step(), (Log{"0:1.exit", "0:2.update", "0:2.state"}));
}

TEST_F(FsmTest, AWaitHoldsTheNodeUntilItsTimeOut)
{
    mOwner.mWaitNode = 1;
    mFsm.mWaitTimeout = 30.0f;
    bind(cluster(1, {node(1, 0, {{2, 1}}), node(2, 1, {})}));
    EXPECT_EQ(step(), (Log{"0:1.update", "0:1.state"})); // waits from here
    mOwner.mCond[1] = 1;
    EXPECT_EQ(mFsm.mStatus, cAIFSM::kStatusWaiting);
    for (int frame = 2; frame < 30; ++frame)
        ASSERT_EQ(step(), (Log{"0:1.state"})) << frame;
    step(); // the 30th frame of delta time runs the wait out
    EXPECT_EQ(mFsm.mStatus, cAIFSM::kStatusTimedOut);
    EXPECT_EQ(mFsm.getCore(0)->getDrive(0)->mWaitMask, 0u);
    EXPECT_EQ(step(), (Log{"0:1.exit", "0:2.update", "0:2.state"}));

    // Ending a wait from the process clears the flag at once.
    cAIFSM::Core* core = mFsm.getCore(0);
    core->mpCurrentDrive = core->getDrive(0);
    core->getDrive(0)->mProcessIndex = 33;
    core->beginWait();
    EXPECT_EQ(core->getDrive(0)->mWaitMask, 2u);
    EXPECT_EQ(mFsm.mStatus & cAIFSM::kStatusWaiting, cAIFSM::kStatusWaiting);
    core->endWait();
    EXPECT_EQ(mFsm.mStatus & cAIFSM::kStatusWaiting, 0u);
}

TEST_F(FsmTest, StatusOneSuspendsTheCoreAndEachChangeIsReported)
{
    cAIFSMCluster* sub = cluster(11, {node(11, 1, {})}, 1);
    bind(cluster(1, {node(1, 1, {}, {"Rec"}, sub)}));
    step();
    cAIFSM::Core* core = mFsm.getCore(0);
    mOwner.mLog.clear();
    core->setStatus(1);
    EXPECT_EQ(mOwner.mLog, (Log{"0:1.statuschange", "1:11.statuschange"}));
    EXPECT_EQ(step(), Log{});
    mOwner.mLog.clear();
    core->setStatus(1);
    EXPECT_EQ(mOwner.mLog, Log{});
    core->setStatus(0);
    EXPECT_EQ(mOwner.mLog, (Log{"0:1.statuschange", "1:11.statuschange"}));
    EXPECT_EQ(step(), (Log{"0:1.state", "1:11.state"}));

    core->mIsImportRequest = true;
    EXPECT_EQ(step(), (Log{"0:1.import", "1:11.import", "0:1.state", "1:11.state"}));
    EXPECT_FALSE(core->mIsImportRequest);
}

TEST_F(FsmTest, ATransitionToTheCurrentNodeReentersItAndKeepsDeeperLevels)
{
    cAIFSMCluster* sub = cluster(11, {node(11, 1, {{12, 2}}), node(12, 1, {})}, 1);
    bind(cluster(1, {node(1, 1, {{1, 1}}, {"Rec"}, sub)}));
    step();
    mOwner.mCond[2] = 1;
    step();
    EXPECT_EQ(step(), (Log{"0:1.state", "1:11.exit", "1:12.update", "1:12.state"}));
    mOwner.mCond[2] = 0;
    mOwner.mCond[1] = 1;
    step();
    EXPECT_EQ(step(), (Log{"0:1.exit", "1:12.exit", "0:1.update", "0:1.state", "1:12.state"}));
    EXPECT_EQ(mFsm.getCore(0)->mDepth, 2u);
}

TEST_F(FsmTest, RepetitionIsBoundedPerStep)
{
    // Flag 2 repeats the level; two nodes allow three passes.
    bind(cluster(1, {node(1, 2, {}), node(2, 1, {})}));
    EXPECT_EQ(step(), (Log{"0:1.update", "0:1.state", "0:1.state", "0:1.state"}));
    EXPECT_EQ(step(), (Log{"0:1.state", "0:1.state", "0:1.state"}));
}

TEST_F(FsmTest, AScriptWithoutRootRunsNothing)
{
    bind(nullptr);
    EXPECT_EQ(mFsm.getCore(0)->mDepth, 0u);
    EXPECT_EQ(step(), Log{});
    mFsm.resetCore(5); // ignored
    EXPECT_FALSE(mFsm.setResource(mScript, 1));
    EXPECT_EQ(mFsm.getResource(0), mScript);
    EXPECT_EQ(mFsm.getResource(3), nullptr);
    EXPECT_EQ(mScript->getRefCount(), 2);
}

TEST_F(FsmTest, CoresRunInOrderEachOnItsOwnScript)
{
    bind(cluster(1, {node(1, 1, {})}));
    ASSERT_TRUE(mFsm.setCoreNum(2));
    EXPECT_EQ(mScript->getRefCount(), 1); // the old cores let go
    ASSERT_TRUE(mFsm.setResource(mScript, 0));
    ASSERT_TRUE(mFsm.setResource(mScript, 1));
    mFsm.resetAll();
    EXPECT_EQ(step(), (Log{"0:1.update", "0:1.state", "0:1.update", "0:1.state"}));
    EXPECT_EQ(mFsm.mpCurrentCore, mFsm.getCore(1));
    mFsm.setResource(nullptr, 1);
}

TEST(FsmService, ListsInterpretersMadeWhileItExists)
{
    sAI ai;
    cAIFSM before;
    ai.createService("cAISvFSM", "FSM");
    auto* service = ai.findService<cAISvFSM>();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->getFSMInfoNum(), 0u);
    auto* a = new cAIFSM;
    auto* b = new cAIFSM;
    auto* c = new cAIFSM;
    EXPECT_EQ(service->getFSMInfoNum(), 3u);
    EXPECT_NE(service->getFSMInfo(0)->getInfoID(), service->getFSMInfo(1)->getInfoID());
    delete b;
    ASSERT_EQ(service->getFSMInfoNum(), 2u);
    EXPECT_EQ(service->getFSMInfo(0)->mpFSM, a);
    EXPECT_EQ(service->getFSMInfo(1)->mpFSM, c);
    EXPECT_EQ(service->getFSMInfo(2), nullptr);
    service->removeFSM(&before); // never listed: nothing
    service->addFSM(nullptr);
    EXPECT_EQ(service->getFSMInfoNum(), 2u);
    delete a;
    delete c;
    EXPECT_EQ(service->getFSMInfoNum(), 0u);
}

} // namespace
