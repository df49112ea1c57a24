#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/random.h"
#include "game/action/action.h"
#include "game/action/action_manager.h"
#include "game/action/event_act.h"
#include "game/area/set_info_coord.h"
#include "game/area/vyr_layout.h"
#include "game/chara/character.h"
#include "game/chara/em/em_intel.h"
#include "game/chara/em/enemy.h"
#include "game/chara/em/enemy_system.h"
#include "game/chara/sm/set_model.h"
#include "game/chara/sm/set_model_system.h"
#include "game/chara/vyr_model.h"

namespace {

// What the test actions did, in order: "b3" begin of the action with
// parameter 3, "m3" its step, "e3" its end, "d3" its deletion.
std::vector<std::string> gLog;
int gLive = 0;

std::string joinLog()
{
    std::string text;
    for (const std::string& entry : gLog)
        text += (text.empty() ? "" : " ") + entry;
    gLog.clear();
    return text;
}

class ActTestStep : public cAction {
    KX_DTI_DECLARE(ActTestStep)

public:
    ActTestStep() { ++gLive; }
    ~ActTestStep() override
    {
        --gLive;
        gLog.push_back("d" + std::to_string(mParam));
    }
    void begin() override { gLog.push_back("b" + std::to_string(mParam)); }
    void move() override { gLog.push_back("m" + std::to_string(mParam)); }
    void end() override { gLog.push_back("e" + std::to_string(mParam)); }
};
KX_DTI_DEFINE(ActTestStep, cAction, 0, 0)

// An event action without a step of its own.
class ActTestEvent : public cEventAct {
    KX_DTI_DECLARE(ActTestEvent)

public:
    ActTestEvent() { ++gLive; }
    ~ActTestEvent() override { --gLive; }
};
KX_DTI_DEFINE(ActTestEvent, cEventAct, 0, 0)

// An event action that goes on until told otherwise, noting whether it
// saw a sender in its step.
class ActTestLongEvent : public cEventAct {
    KX_DTI_DECLARE(ActTestLongEvent)

public:
    ActTestLongEvent() { ++gLive; }
    ~ActTestLongEvent() override { --gLive; }
    int32_t eventStep() override
    {
        mEventWork = mpSender != nullptr;
        return mNext;
    }
    int32_t mNext = STATE_RUN;
};
KX_DTI_DEFINE(ActTestLongEvent, cEventAct, 0, 0)

const cActionManager::ActionRow kRows[] = {
    {&ActTestStep::DTI(), 0}, {&ActTestStep::DTI(), 1}, {&ActTestStep::DTI(), 2}, {nullptr, 3},
    {&ActTestStep::DTI(), 4},
};

class ActTestModel : public uVyrModel {
    KX_DTI_DECLARE(ActTestModel)

public:
    ActTestModel() { setState(STATE_ACTIVE); }
    const cActionManager::ActionRow* getActionTable() override { return kRows; }
    uint32_t getActionTableCount() override { return 5; }
};
KX_DTI_DEFINE(ActTestModel, uVyrModel, 0, 0)

class ActTestPlayer : public uCharacter {
    KX_DTI_DECLARE(ActTestPlayer)
};
KX_DTI_DEFINE(ActTestPlayer, uCharacter, 0x01000F01, 0)

class ActTestNpc : public uCharacter {
    KX_DTI_DECLARE(ActTestNpc)
};
KX_DTI_DEFINE(ActTestNpc, uCharacter, 0x02000F01, 0)

class ActTestSetModel : public uSetModel {
    KX_DTI_DECLARE(ActTestSetModel)

public:
    ActTestSetModel() { mActionRequested = 1; }
    const cActionManager::ActionRow* getActionTable() override { return kRows; }
    uint32_t getActionTableCount() override { return 5; }
    void onActionRequest(int32_t number, uint32_t mode, KxObject* requester) override
    {
        mHookFlagSeen = mActionRequested;
        mCalls.push_back({number, mode, requester});
    }
    struct Call {
        int32_t number;
        uint32_t mode;
        KxObject* requester;
    };
    std::vector<Call> mCalls;
    uint8_t mHookFlagSeen = 0xFF;
};
KX_DTI_DEFINE(ActTestSetModel, uSetModel, 0x06001F01, 0)

class ActTestEnemy : public uEnemy {
    KX_DTI_DECLARE(ActTestEnemy)

public:
    const cActionManager::ActionRow* getActionTable() override { return kRows; }
    uint32_t getActionTableCount() override { return 5; }
};
KX_DTI_DEFINE(ActTestEnemy, uEnemy, 0x03001F03, 0)

class ActTestIntel : public uEmIntel {
    KX_DTI_DECLARE(ActTestIntel)

public:
    int32_t getFirstAction() override { return 4; }
};
KX_DTI_DEFINE(ActTestIntel, uEmIntel, 0, 0)

class ActionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        model.init();
        gLog.clear();
    }
    void TearDown() override { gLog.clear(); }

    // Runs action n to its first step and forgets the log.
    void runAction(int32_t n)
    {
        ASSERT_TRUE(manager().requestAction(n, 0, nullptr, -1, 0));
        manager().step(0.0f);
        gLog.clear();
    }
    cActionManager& manager() { return model.mActionManager; }

    ActTestModel model;
};

TEST_F(ActionManagerTest, RequestsAreCheckedByNumberAndPriority)
{
    const struct {
        int32_t number;
        int32_t priority;
        bool accepted;
    } cases[] = {
        {4, -1, true},  {5, -1, false}, {-1, 0, false}, {cActionManager::kOutsideAction, 0, false},
        {-7, 0, false}, {1, -2, false}, {1, -1, true},  {1, 0, true},
        {1, 300, true}, {3, 0, true}, // a row without a class is a number like any other
    };
    for (const auto& c : cases) {
        const int32_t before = manager().mActionNo;
        EXPECT_EQ(manager().requestAction(c.number, 0, nullptr, c.priority, 0), c.accepted)
            << c.number << " " << c.priority;
        EXPECT_EQ(manager().mActionNo, c.accepted ? c.number : before) << c.number;
    }
}

TEST_F(ActionManagerTest, ListHasOneActionPerRowOwnedByTheModel)
{
    ASSERT_EQ(manager().getActionCount(), 5u);
    EXPECT_EQ(manager().getAction(3), nullptr);
    for (int32_t n : {0, 1, 2, 4}) {
        cAction* action = manager().getAction(n);
        ASSERT_NE(action, nullptr) << n;
        EXPECT_EQ(action->mParam, uint32_t(n));
        EXPECT_EQ(action->mpOwner, &model);
        EXPECT_EQ(action->mpSender, &model);
        EXPECT_EQ(action->mRefCount, 1);
    }
    EXPECT_EQ(manager().getAction(5), nullptr);
    EXPECT_EQ(manager().getAction(-1), nullptr);
    EXPECT_EQ(gLive, 4);

    // A rebuilt list replaces the old actions.
    model.init();
    EXPECT_EQ(gLive, 4);
    EXPECT_EQ(joinLog(), "d0 d1 d2 d4");
}

// The earlier of two requests in a frame begins and ends in between; the
// later one runs after the step, and the previous number is the one that
// ran before both.
TEST_F(ActionManagerTest, TwoRequestsInOneFrame)
{
    runAction(0);
    ASSERT_TRUE(manager().requestAction(1, 0, nullptr, -1, 0));
    EXPECT_EQ(joinLog(), "");
    ASSERT_TRUE(manager().requestAction(2, 0, nullptr, -1, 0));
    EXPECT_EQ(joinLog(), "e0 b1");
    EXPECT_EQ(manager().mPrevActionNo, 0);
    manager().step(0.25f);
    EXPECT_EQ(joinLog(), "e1 b2 m2");
    EXPECT_EQ(manager().mActionNo, 2);
    EXPECT_EQ(manager().mPrevActionNo, 0);
    EXPECT_FALSE(manager().mChangeRequest);
    EXPECT_EQ(manager().mpAction, manager().getAction(2));
    EXPECT_EQ(manager().mpAction->mRefCount, 2);
    EXPECT_EQ(manager().getAction(0)->mRefCount, 1);
    EXPECT_EQ(manager().getAction(1)->mRefCount, 1);
    manager().step(0.5f);
    EXPECT_FLOAT_EQ(manager().mActionTime, 0.75f);
}

// A switch to a row without a class leaves the running action as it was,
// with no step and no time.
TEST_F(ActionManagerTest, SwitchToAnEmptyRowKeepsTheRunningAction)
{
    runAction(1);
    manager().step(1.0f);
    gLog.clear();
    ASSERT_TRUE(manager().requestAction(3, 0, nullptr, -1, 0));
    EXPECT_FLOAT_EQ(manager().mActionTime, 0.0f);
    manager().step(1.0f);
    EXPECT_EQ(joinLog(), "");
    EXPECT_FALSE(manager().mChangeRequest);
    EXPECT_EQ(manager().mpAction, manager().getAction(1));
    EXPECT_FLOAT_EQ(manager().mActionTime, 0.0f);
    manager().step(1.0f);
    EXPECT_EQ(joinLog(), "m1");
}

TEST_F(ActionManagerTest, RequesterBecomesTheSender)
{
    ActTestPlayer player;
    ActTestNpc npc;
    ASSERT_TRUE(manager().requestAction(2, 0, &player, -1, 0));
    EXPECT_EQ(manager().getAction(2)->mpSender, &player);
    EXPECT_EQ(player.mMoveEffect, 1);
    ASSERT_TRUE(manager().requestAction(1, 0, &npc, -1, 0));
    EXPECT_EQ(npc.mMoveEffect, 0) << "only players and enemies start their movement effect";
    ASSERT_TRUE(manager().requestAction(2, 0, nullptr, -1, 0));
    EXPECT_EQ(manager().getAction(2)->mpSender, &model);

    // A refused request still marks a player's movement effect.
    player.mMoveEffect = 0;
    EXPECT_FALSE(manager().requestAction(9, 0, &player, -1, 0));
    EXPECT_EQ(player.mMoveEffect, 1);
}

TEST_F(ActionManagerTest, SetModelHookSeesEveryAcceptedRequest)
{
    ActTestSetModel setModel;
    setModel.init();
    ActTestPlayer player;
    ASSERT_TRUE(setModel.requestAction(2, 1, &player, -1, 0));
    ASSERT_FALSE(setModel.requestAction(7, 0, nullptr, -1, 0));
    ASSERT_TRUE(setModel.requestAction(4, 0, nullptr, -1, 0));
    ASSERT_EQ(setModel.mCalls.size(), 2u);
    EXPECT_EQ(setModel.mHookFlagSeen, 0);
    EXPECT_EQ(setModel.mCalls[0].number, 2);
    EXPECT_EQ(setModel.mCalls[0].mode, 1u);
    EXPECT_EQ(setModel.mCalls[0].requester, &player);
    EXPECT_EQ(setModel.mCalls[1].requester, &setModel);
    gLog.clear();
}

TEST_F(ActionManagerTest, EventActionStates)
{
    ActTestEvent plain;
    plain.mRefCount = 1; // kept by the test
    EXPECT_EQ(plain.mState, cEventAct::STATE_NEW);
    plain.setOwner(&model, 0);
    EXPECT_EQ(plain.mState, cEventAct::STATE_SET);
    ASSERT_NE(manager().setOutsideAction(&plain, 0, false, false), 0u);
    manager().step(0.0f);
    EXPECT_EQ(plain.mState, cEventAct::STATE_END) << "without its own step it ends on its first frame";

    // A sender that dies aborts the action, its sender is gone before its
    // step runs, and the action's own answer still stands.
    ActTestNpc sender;
    sender.setState(cUnit::STATE_ACTIVE);
    ActTestLongEvent* longEvent = new ActTestLongEvent;
    longEvent->setOwner(&sender, 0);
    ASSERT_NE(manager().setOutsideAction(longEvent, 0, false, false), 0u);
    manager().step(0.0f);
    EXPECT_EQ(longEvent->mState, cEventAct::STATE_RUN);
    EXPECT_EQ(longEvent->mEventWork, 1);
    sender.setState(cUnit::STATE_DYING);
    EXPECT_FALSE(manager().checkSenders());
    EXPECT_EQ(longEvent->mpSender, nullptr);
    longEvent->mpSender = &sender;
    manager().step(0.0f);
    EXPECT_EQ(longEvent->mEventWork, 0);
    EXPECT_EQ(longEvent->mState, cEventAct::STATE_RUN);

    ActTestLongEvent* aborted = new ActTestLongEvent;
    aborted->setOwner(&sender, 0);
    aborted->mNext = cEventAct::STATE_ABORT;
    ASSERT_NE(manager().setOutsideAction(aborted, 0, false, false), 0u);
    manager().step(0.0f);
    EXPECT_EQ(aborted->mState, cEventAct::STATE_ABORT);
    manager().resetActions();
    EXPECT_EQ(gLive, 5) << "the list's four and the test's own";

    // The begin step alone aborts without a sender.
    ActTestLongEvent lost;
    lost.setOwner(&sender, 0);
    lost.mWork = 9;
    lost.begin();
    EXPECT_EQ(lost.mState, cEventAct::STATE_ABORT);
    EXPECT_EQ(lost.mWork, 0);
}

TEST_F(ActionManagerTest, OutsideLockRefusesUnforcedHandIns)
{
    runAction(0);
    const uint32_t forced = manager().requestOutsideActionByType(&ActTestStep::DTI(), &model, 10, 0, true, false);
    ASSERT_NE(forced, 0u);
    EXPECT_TRUE(manager().mOutsideLock);
    EXPECT_EQ(manager().requestOutsideActionByType(&ActTestStep::DTI(), &model, 11, 0, false, false), 0u);
    EXPECT_EQ(joinLog(), "d11");
    EXPECT_EQ(manager().mOutsideSerial, forced);

    // Any accepted ordinary request clears the lock.
    ASSERT_TRUE(manager().requestAction(1, 0, nullptr, -1, 0));
    EXPECT_FALSE(manager().mOutsideLock);
    EXPECT_EQ(joinLog(), "e0 b10");
    // Action 10 runs and is still pending: the next hand-in runs it through
    // its steps once more.
    EXPECT_EQ(manager().requestOutsideActionByType(&ActTestStep::DTI(), &model, 12, 0, false, false), forced + 1);
    EXPECT_EQ(joinLog(), "b10 e10");
    manager().step(0.0f);
    EXPECT_EQ(joinLog(), "e10 d10 b12 m12");
    EXPECT_EQ(gLive, 4 + 1);
    ASSERT_TRUE(manager().requestAction(2, 0, nullptr, -1, 0));
    manager().step(0.0f);
    EXPECT_EQ(joinLog(), "e12 d12 b2 m2");
    EXPECT_EQ(gLive, 4);
}

TEST_F(ActionManagerTest, SecondHandInBeforeTheStepRunsTheFirstAtOnce)
{
    runAction(1);
    ASSERT_NE(manager().requestOutsideActionByType(&ActTestStep::DTI(), &model, 20, 0, false, true), 0u);
    model.mAttachedRecord = 1;
    ASSERT_NE(manager().requestOutsideActionByType(&ActTestStep::DTI(), &model, 21, 0, false, true), 0u);
    EXPECT_EQ(joinLog(), "b20 e20 d20");
    EXPECT_EQ(model.mAttachedRecord, 0);
    EXPECT_EQ(manager().mPrevActionNo, 1);
    EXPECT_TRUE(manager().isPendingOutsideActionOf(&ActTestStep::DTI()));
    EXPECT_TRUE(manager().isOutsideActionOf(&cAction::DTI()));
    EXPECT_FALSE(manager().isOutsideActionOf(&cEventAct::DTI()));
    manager().step(0.0f);
    EXPECT_EQ(joinLog(), "e1 b21 m21");
    EXPECT_FALSE(manager().isPendingOutsideActionOf(&ActTestStep::DTI()));
    EXPECT_TRUE(manager().isOutsideActionOf(&ActTestStep::DTI()));
    EXPECT_EQ(manager().getAction(cActionManager::kOutsideAction), manager().mpAction);
    EXPECT_EQ(manager().mpAction->mRefCount, 1);

    // Killing the model ends the outside action and deletes everything.
    model.kill();
    EXPECT_EQ(joinLog(), "e21 d21 d0 d1 d2 d4");
    EXPECT_EQ(gLive, 0);
    EXPECT_EQ(manager().mActionNo, cActionManager::kOutsideAction);
}

TEST_F(ActionManagerTest, OutsideSerialSkipsZero)
{
    manager().mOutsideSerial = UINT32_MAX;
    EXPECT_EQ(manager().requestOutsideActionByType(&ActTestStep::DTI(), nullptr, 30, 0, false, false), 1u);
    EXPECT_EQ(manager().setOutsideAction(nullptr, 0, true, false), 0u);
    EXPECT_EQ(manager().requestOutsideActionByType(&ActTestModel::DTI(), nullptr, 0, 0, true, false), 0u)
        << "a type that is no action";
    EXPECT_EQ(manager().mOutsideSerial, 1u);
}

TEST_F(ActionManagerTest, ActionSenderIsAGameModelOrNone)
{
    ActTestPlayer player;
    KxObject plainSender;
    runAction(0);
    manager().getAction(0)->mpSender = &player;
    EXPECT_TRUE(manager().isActionSender(&player));
    EXPECT_FALSE(manager().isActionSender(nullptr));
    manager().getAction(0)->mpSender = &plainSender;
    EXPECT_TRUE(manager().isActionSender(nullptr));
    EXPECT_FALSE(manager().isActionSender(&player));

    // The pending outside action answers when the running one does not.
    ASSERT_NE(manager().requestOutsideActionByType(&ActTestStep::DTI(), &player, 40, 0, false, false), 0u);
    EXPECT_TRUE(manager().isActionSender(&player));
    EXPECT_TRUE(manager().checkSenders()) << "a sender that is no unit stays";
}

TEST_F(ActionManagerTest, ResetForgetsTheNumbersAndEndsTheRunningAction)
{
    runAction(2);
    ASSERT_TRUE(manager().requestAction(4, 0, nullptr, -1, 0));
    manager().resetActions();
    EXPECT_EQ(joinLog(), "e2");
    EXPECT_EQ(manager().mActionNo, cActionManager::kNoAction);
    EXPECT_EQ(manager().mPrevActionNo, cActionManager::kNoAction);
    EXPECT_EQ(manager().mpAction, nullptr);
    manager().step(1.0f);
    EXPECT_EQ(joinLog(), "");
    EXPECT_EQ(manager().getAction(2)->mRefCount, 1);
}

// The first request of an enemy or set model takes its placement's first
// action: none, a fixed one, a random choice, or the intelligence's.
class FirstActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto layout = new rVyrLayout;
        layout->setPath("st100\\lot000");
        auto record = std::make_unique<cSetInfoCoord>();
        mpRecord = record.get();
        layout->addSetInfo(7, std::move(record));
        for (sVyrModel* system : {static_cast<sVyrModel*>(&mEnemies), static_cast<sVyrModel*>(&mSetModels)})
            system->registerLayout(layout, 100);
        layout->release();
        mEnemy.mLayoutID = {100, 0, 7};
        mEnemy.init();
        mSetModel.mLayoutID = {100, 0, 7};
        mSetModel.init();
    }
    void TearDown() override { gLog.clear(); }

    // The action number a fresh request for number ends up with.
    int32_t firstOf(uVyrModel& model, int32_t number)
    {
        model.mActionManager.resetActions();
        model.requestAction(number, 0, nullptr, -1, 0);
        return model.mActionManager.mActionNo;
    }

    sEnemy mEnemies;
    sSetModel mSetModels;
    cSetInfoCoord* mpRecord = nullptr;
    ActTestEnemy mEnemy;
    ActTestSetModel mSetModel;
};

TEST_F(FirstActionTest, PlacementDecidesTheFirstRequest)
{
    ActTestModel plain;
    plain.mLayoutID = {100, 0, 7};
    plain.init();
    const struct {
        int32_t firstAction;
        int32_t requested;
        int32_t enemy;
        int32_t setModel;
        int32_t plain;
    } cases[] = {
        {cSetInfoCoord::kFirstActionNone, 1, 1, 1, 1},
        {2, 1, 2, 2, 1},
        {2, 4, 2, 2, 4},
        {9, 1, -1, -1, 1}, // beyond the list: refused
    };
    for (const auto& c : cases) {
        mpRecord->mFirstAction = c.firstAction;
        EXPECT_EQ(firstOf(mEnemy, c.requested), c.enemy) << c.firstAction;
        EXPECT_EQ(firstOf(mSetModel, c.requested), c.setModel) << c.firstAction;
        EXPECT_EQ(firstOf(plain, c.requested), c.plain) << c.firstAction;
    }
    // Only the first request is turned.
    mpRecord->mFirstAction = 2;
    EXPECT_EQ(firstOf(mEnemy, 1), 2);
    ASSERT_TRUE(mEnemy.requestAction(1, 0, nullptr, -1, 0));
    EXPECT_EQ(mEnemy.mActionManager.mActionNo, 1);
    // A model placed nowhere keeps its number.
    mEnemy.mLayoutID = {100, 0, 8};
    EXPECT_EQ(firstOf(mEnemy, 1), 1);
}

TEST_F(FirstActionTest, RandomFirstActionDrawsFromTheChoices)
{
    mpRecord->mFirstAction = cSetInfoCoord::kFirstActionRandom;
    mpRecord->mNamedActions = {{"Wait", 1}, {"Walk", 4}};
    // Choices: None, Wait, Walk, Random; a draw of None or Random is
    // refused and leaves the next request to the rule again.
    sharedRandom().seed(1234);
    const int32_t numbers[] = {cActionManager::kNoAction, 1, 4, cActionManager::kNoAction};
    std::vector<int> seen(4);
    for (int trial = 0; trial < 64; ++trial) {
        KxRandom copy = sharedRandom();
        const uint32_t index = copy.rand() % 4;
        ++seen[index];
        const bool accepted = mSetModel.requestAction(2, 0, nullptr, -1, 0);
        EXPECT_EQ(accepted, numbers[index] != cActionManager::kNoAction) << trial;
        EXPECT_EQ(mSetModel.mActionManager.mActionNo, numbers[index]) << trial;
        EXPECT_TRUE(mpRecord->mActionChoices.empty());
        mSetModel.mActionManager.resetActions();
    }
    for (int count : seen)
        EXPECT_GT(count, 0);

    // With a single named action there is no Random entry.
    mpRecord->mNamedActions = {{"Wait", 1}};
    cSetInfoCoord::buildActionChoices(*mpRecord);
    ASSERT_EQ(mpRecord->mActionChoices.size(), 2u);
    EXPECT_EQ(mpRecord->mActionChoices[0].mActionName, "None");
    EXPECT_EQ(cSetInfoCoord::getActionChoice(*mpRecord, 2), nullptr);
    EXPECT_EQ(cSetInfoCoord::getActionChoice(*mpRecord, -1), nullptr);
}

TEST_F(FirstActionTest, EnemyIntelligenceNamesTheFirstAction)
{
    mpRecord->mFirstAction = 2;
    mEnemy.mCharaFlag = uEnemy::kCharaFlagIntelFirstAction;
    EXPECT_EQ(firstOf(mEnemy, 1), 0) << "without an intelligence: action 0";
    ActTestIntel intel;
    mEnemy.mpIntel = &intel;
    EXPECT_EQ(firstOf(mEnemy, 1), 4);
    mEnemy.mCharaFlag = 0;
    EXPECT_EQ(firstOf(mEnemy, 1), 2);
}

} // namespace
