#include "engine/ai/subsystem/ai_behavior_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/subsystem/ai_behavior_component.h"
#include "engine/ai/subsystem/ai_behavior_evaluate.h"
#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_movement_controller.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_subsystem.h"

using namespace nAISubsystem;

namespace {

using Journal = std::vector<std::string>;

// A behaviour that notes its begin and end and reports its end (result =
// its id) after mRunSteps steps; 0 runs until it is replaced.
class TimedBehavior : public cAIBehaviorComponent {
public:
    TimedBehavior(uint32_t id, Journal* journal, uint32_t runSteps)
        : cAIBehaviorComponent(id), mpJournal(journal), mRunSteps(runSteps)
    {}
    void begin() override
    {
        cAIBehaviorComponent::begin();
        mStepped = 0;
        mpJournal->push_back(std::to_string(mID) + ":begin");
    }
    void step() override
    {
        if (mRunSteps && ++mStepped == mRunSteps)
            reportEnd(mID);
    }
    Journal* mpJournal;
    uint32_t mRunSteps;
    uint32_t mStepped = 0;
};

// A candidate with a fixed score that may refuse its command.
class ScoredInfo : public cAIBehaviorEvaluateInfo {
public:
    ScoredInfo(uint32_t id, int32_t prio, int32_t score, bool interruption, bool enable = true, bool accept = true)
        : mScore(score), mbAccept(accept)
    {
        mID = id;
        mPrio = prio;
        mIsInterruption = interruption;
        mIsEnable = enable;
    }
    int32_t getScore(cAIBehaviorController*) override { return mScore; }
    bool setupCommand(cAIQueueCommand*, cAIBehaviorController*) override { return mbAccept; }
    int32_t mScore;
    bool mbAccept;
};

// Counts the ends a child controller reports.
class EndCounter : public cAIQueueCommandController {
public:
    explicit EndCounter(uint32_t id) : cAIQueueCommandController(id) {}
    void childEnded(uint32_t result) override
    {
        mEnds.push_back(result);
        cAIQueueCommandController::childEnded(result);
    }
    std::vector<uint32_t> mEnds;
};

// A brain whose root runs one behaviour controller (id 100) over
// behaviours 1..n; a parent that counts its ends (id 200) is set as its
// parent without running it.
template <class Controller>
struct BehaviorBrain {
    BehaviorBrain(uint32_t n, uint32_t runSteps)
    {
        controller = new Controller(100);
        controller->setActive(true);
        brain.registerComponent(controller);
        parent = new EndCounter(200);
        brain.addComponent(parent);
        controller->mpParent = parent;
        for (uint32_t id = 1; id <= n; ++id) {
            behaviors.push_back(new TimedBehavior(id, &journal, runSteps));
            controller->adoptChild(behaviors.back());
        }
    }
    void frame()
    {
        brain.update();
        brain.step();
    }
    Journal journal;
    cAISubsystem brain;
    Controller* controller;
    EndCounter* parent;
    std::vector<TimedBehavior*> behaviors;
};

} // namespace

TEST(AIBehaviorSelector, CandidatesFollowInterruptionOptionsAndOrder)
{
    struct InfoDesc {
        uint32_t id;
        int32_t prio, score;
        bool interruption, enable, accept;
    };
    const struct Case {
        const char* name;
        uint32_t flags;
        // Behaviour 1 is started first (its info alone enabled), then the
        // others are enabled for the second step.
        InfoDesc running;
        std::vector<InfoDesc> others;
        Journal secondStep;
    } cases[] = {
        {"a non-interrupting candidate waits while one runs",
         0,
         {1, 0, 0, false, true, true},
         {{2, 9, 9, false, true, true}},
         {}},
        {"an interrupting candidate replaces the running one",
         0,
         {1, 0, 0, false, true, true},
         {{2, 0, 0, true, true, true}},
         {"2:begin"}},
        {"allow current: the running one is best, nothing queued",
         0x4,
         {1, 0, 10, true, true, true},
         {{2, 0, 5, true, true, true}},
         {}},
        {"allow current off: the running one is no candidate",
         0,
         {1, 0, 10, true, true, true},
         {{2, 0, 5, true, true, true}},
         {"2:begin"}},
        {"running priority 5: an interrupting 4 is ignored",
         0x2,
         {1, 5, 0, false, true, true},
         {{2, 4, 0, true, true, true}},
         {}},
        {"running priority 5: an interrupting 5 competes",
         0x2,
         {1, 5, 0, false, true, true},
         {{2, 5, 0, true, true, true}},
         {"2:begin"}},
        {"equal scores: the higher priority wins",
         0,
         {1, 0, 0, false, true, true},
         {{2, 1, 3, true, true, true}, {3, 2, 3, true, true, true}},
         {"3:begin"}},
        {"scores before priorities",
         0,
         {1, 0, 0, false, true, true},
         {{2, 1, 100, true, true, true}, {3, 2, 0, true, true, true}},
         {"2:begin"}},
        {"priority only ignores scores",
         0x1,
         {1, 0, 0, false, true, true},
         {{2, 1, 100, true, true, true}, {3, 2, 0, true, true, true}},
         {"3:begin"}},
        {"a disabled info is no candidate", 0, {1, 0, 0, false, true, true}, {{2, 1, 0, true, false, true}}, {}},
        {"a refused command is not queued", 0, {1, 0, 0, false, true, true}, {{2, 1, 0, true, true, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BehaviorBrain<cAIBehaviorControllerSelector> b(3, 0);
        b.controller->mSelectFlags = c.flags;
        ASSERT_TRUE(b.controller->resizeInfoList(uint32_t(c.others.size() + 1)));
        const auto make = [](const InfoDesc& d, bool enable) {
            return new ScoredInfo(d.id, d.prio, d.score, d.interruption, enable, d.accept);
        };
        b.controller->setInfo(0, make(c.running, true));
        for (uint32_t i = 0; i < c.others.size(); ++i)
            b.controller->setInfo(i + 1, make(c.others[i], false));
        b.brain.start();
        b.frame();
        ASSERT_EQ(b.journal, (Journal{"1:begin"}));

        b.journal.clear();
        for (uint32_t i = 0; i < c.others.size(); ++i)
            b.controller->getInfo(i + 1)->mIsEnable = c.others[i].enable;
        b.frame();
        EXPECT_EQ(b.journal, c.secondStep);
        EXPECT_LE(b.controller->getCommandPools().getFirstPool()->getUseSize(), 1u);
    }
}

namespace {

// Answers the controller's idle question with a fixed word.
class IdleAnswer : public cAISubsystemMessageInterface {
public:
    explicit IdleAnswer(bool idle) : mbIdle(idle) {}
    bool handleMessage(cAISubsystemComponent*, cAISubsystemMessage* message) override
    {
        static_cast<cAIMsgUpdateRequest*>(message)->mbEnd = mbIdle;
        return true;
    }
    const KxDTI* getMessageType() const override { return &cAIMsgUpdateRequest::DTI(); }
    bool mbIdle;
};

} // namespace

TEST(AIBehaviorSelector, WaitingCandidateStartsOnceTheControllerIsIdle)
{
    enum class Ask { Nobody, Busy, Idle };
    const struct Case {
        const char* name;
        uint32_t runSteps; // of behaviour 1; 0 never ends
        Ask ask;
        int frames;
        Journal journal;
    } cases[] = {
        // 1 reports its end in its third step; the next step finds the
        // controller idle and 2 (higher priority) begins.
        {"the running behaviour ends", 3, Ask::Nobody, 5, {"1:begin", "2:begin"}},
        {"the update request answers busy", 0, Ask::Busy, 5, {"1:begin"}},
        // Idle every step: the selector swaps the two each step.
        {"the update request answers idle", 0, Ask::Idle, 3, {"1:begin", "2:begin", "1:begin", "2:begin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BehaviorBrain<cAIBehaviorControllerSelector> b(2, c.runSteps);
        if (c.ask != Ask::Nobody) {
            auto* oracle = new cAISubsystemComponent(300);
            oracle->addReplier(new IdleAnswer(c.ask == Ask::Idle));
            b.brain.addComponent(oracle);
            b.controller->mUpdateRequestID = 300;
        }
        ASSERT_TRUE(b.controller->resizeInfoList(2));
        b.controller->setInfo(0, new ScoredInfo(1, 0, 0, false));
        b.controller->setInfo(1, new ScoredInfo(2, 5, 0, false, false));
        b.brain.start();
        b.frame();
        b.controller->getInfo(1)->mIsEnable = true;
        for (int i = 0; i < c.frames; ++i)
            b.frame();
        EXPECT_EQ(b.journal, c.journal);
    }
}

TEST(AIBehaviorSequence, TraceTypesGiveTheirOrders)
{
    const struct Case {
        const char* name;
        uint32_t traceType;
        uint32_t jumpId;
        uint32_t count;
        uint32_t disabled; // 0: none
        Journal order;
    } cases[] = {
        {"loop", 0, 0xFFFFFFFFu, 3, 0, {"1:begin", "2:begin", "3:begin", "1:begin", "2:begin", "3:begin", "1:begin"}},
        {"loop skipping a disabled info",
         0,
         0xFFFFFFFFu,
         3,
         2,
         {"1:begin", "3:begin", "1:begin", "3:begin", "1:begin", "3:begin", "1:begin"}},
        {"loop from the jump point",
         2,
         2,
         4,
         0,
         {"1:begin", "2:begin", "3:begin", "4:begin", "2:begin", "3:begin", "4:begin"}},
        {"once", 1, 0xFFFFFFFFu, 3, 0, {"1:begin", "2:begin", "3:begin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BehaviorBrain<cAIBehaviorControllerSequence> b(c.count, 1);
        b.controller->mTraceType = c.traceType;
        b.controller->mTraceJumpID = c.jumpId;
        ASSERT_TRUE(b.controller->resizeInfoList(c.count));
        for (uint32_t i = 0; i < c.count; ++i) {
            auto* info = new cAIBehaviorSequenceInfo;
            info->mID = i + 1;
            info->mIsEnable = info->mID != c.disabled;
            b.controller->setInfo(i, info);
        }
        b.brain.start();
        for (int i = 0; i < 14 && b.journal.size() < c.order.size(); ++i)
            b.frame();
        EXPECT_EQ(b.journal, c.order);
        if (c.traceType == 1) {
            // Each behaviour runs one step and ends; after the third the
            // controller is idle again, sees the end and tells its parent.
            for (int i = 0; i < 3; ++i)
                b.frame();
            EXPECT_TRUE(b.controller->mIsEnd);
            EXPECT_FALSE(b.parent->mEnds.empty());
            EXPECT_EQ(b.journal, c.order);
        } else {
            EXPECT_TRUE(b.parent->mEnds.empty());
        }
    }
}

TEST(AIBehaviorEndEvaluate, CountAndTimerEndTheController)
{
    // Count 3 over a behaviour that ends in its first step: the evaluator
    // sees an ended command in the step after it ended, so the controller
    // reports one step after the third command ended.
    BehaviorBrain<cAIBehaviorControllerSequence> counted(1, 1);
    ASSERT_TRUE(counted.controller->resizeInfoList(1));
    counted.controller->setInfo(0, new cAIBehaviorSequenceInfo);
    counted.controller->getInfo(0)->mID = 1;
    auto* count = new cAIBehaviorEndEvaluateWithCount;
    count->mEndCount = 3;
    counted.controller->setEndEvaluateInfo(count);
    counted.brain.start();
    int thirdEnd = 0, reported = 0;
    uint32_t ended = 0;
    for (int step = 1; step <= 12 && !reported; ++step) {
        counted.frame();
        if (counted.controller->mbCommandEnded && ++ended == 3)
            thirdEnd = step;
        if (!counted.parent->mEnds.empty())
            reported = step;
    }
    ASSERT_NE(thirdEnd, 0);
    EXPECT_EQ(reported, thirdEnd + 1);
    EXPECT_EQ(counted.parent->mEnds, (std::vector<uint32_t>{0}));

    // Timer 120 at delta time 1: 120 thinking steps, the end in the 121st.
    struct CountingSelector : cAIBehaviorControllerSelector {
        using cAIBehaviorControllerSelector::cAIBehaviorControllerSelector;
        void think() override
        {
            ++mThinks;
            cAIBehaviorControllerSelector::think();
        }
        int mThinks = 0;
    };
    BehaviorBrain<CountingSelector> timed(1, 0);
    auto* timer = new cAIBehaviorEndEvaluateWithTimer;
    timer->mTimeLimit = 120.0f;
    timed.controller->setEndEvaluateInfo(timer);
    timed.brain.start();
    int endStep = 0;
    for (int step = 1; step <= 130 && !endStep; ++step) {
        timed.frame();
        if (!timed.parent->mEnds.empty())
            endStep = step;
    }
    EXPECT_EQ(endStep, 121);
    EXPECT_EQ(timed.controller->mThinks, 120);

    // A protected running command holds the end back.
    BehaviorBrain<cAIBehaviorControllerSelector> held(1, 0);
    auto* shortTimer = new cAIBehaviorEndEvaluateWithTimer;
    shortTimer->mTimeLimit = 2.0f;
    held.controller->setEndEvaluateInfo(shortTimer);
    held.brain.start();
    held.frame();
    held.controller->protect(-1.0f);
    for (int i = 0; i < 3; ++i)
        held.frame();
    EXPECT_TRUE(held.controller->mbEnded);
    EXPECT_TRUE(held.parent->mEnds.empty());
    held.controller->mIsProtect = false;
    held.frame();
    EXPECT_EQ(held.parent->mEnds.size(), 1u);
}
