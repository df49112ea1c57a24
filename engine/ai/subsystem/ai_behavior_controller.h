#pragma once
#include <cstdint>

#include "engine/ai/fsm/ai_owned_tree.h"
#include "engine/ai/subsystem/ai_behavior_evaluate.h"
#include "engine/ai/subsystem/ai_queue_command_controller.h"

namespace nAISubsystem {

// The behaviour layer: a queue-command controller whose children are
// behaviours (or further behaviour controllers). Each step it checks its
// end evaluator, lets think queue the next behaviour and runs the queue.
// Owns its end evaluator.
class cAIBehaviorController : public cAIQueueCommandController {
    KX_DTI_DECLARE(cAIBehaviorController)

public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit cAIBehaviorController(uint32_t id = kNone);
    ~cAIBehaviorController() override;

    void registerProperties(KxPropertyList* list) override;
    void init() override;
    void reset() override;
    void begin() override;
    void step() override;
    const KxDTI* getCommandType() const override;
    // Chooses and queues the next behaviour; nothing in this class.
    virtual void think() {}

    // Queues command here.
    bool pushCommand(cAIQueueCommand* command);
    // A movement command for childId from the movement controller (the
    // caller's now), or null.
    cAIQueueCommand* requestMovementCommand(uint32_t childId);
    bool postMovementCommand(cAIQueueCommand* command);
    bool postActionCommand(cAIQueueCommand* command);
    void deleteEndEvaluateInfo();
    // Installs evaluator (owned), deleting the old one.
    void setEndEvaluateInfo(cAIBehaviorEndEvaluateInfo* evaluator);
    // Reports mEndResult to the parent unless the running command is
    // protected.
    void reportEndToParent();

    uint32_t mMovementControllerID = kNone;
    uint32_t mActionControllerID = kNone;
    uint32_t mUpdateRequestID = kNone;
    uint32_t mSelectFlags = 0;
    bool mbIdle = false;
    cAIBehaviorEndEvaluateInfo* mpEndEvaluateInfo = nullptr;
    bool mbEnded = false;
    uint32_t mEndResult = 0;
    float mElapsedTime = 0.0f;
    bool mbKeepQueueOnBegin = false;

protected:
    // Creates the command of info's behaviour, lets info set it up and
    // queues it; a refused command goes back to its pool.
    void queueBehavior(cAIBehaviorEvaluateInfo* info);
    void addElapsedTime();
};

// Scores every behaviour that may run and queues the best.
class cAIBehaviorControllerSelector : public cAIBehaviorController {
    KX_DTI_DECLARE(cAIBehaviorControllerSelector)

public:
    // mSelectFlags bits.
    static constexpr uint32_t SELECT_PRIORITY_ONLY = 0x1;
    static constexpr uint32_t SELECT_RESPECT_RUNNING_PRIORITY = 0x2;
    static constexpr uint32_t SELECT_ALLOW_CURRENT = 0x4;

    struct Candidate {
        cAIBehaviorEvaluateInfo* mpInfo;
        int32_t mScore;
    };

    explicit cAIBehaviorControllerSelector(uint32_t id = kNone);
    ~cAIBehaviorControllerSelector() override;

    void registerProperties(KxPropertyList* list) override;
    void think() override;

    // Deletes the present infos and makes room for n (all null); false
    // when the storage cannot be had.
    bool resizeInfoList(uint32_t n);
    // Stores info (owned) at index i, deleting what was there.
    void setInfo(uint32_t i, cAIBehaviorEvaluateInfo* info) { mInfoList.set(i, info); }
    cAIBehaviorEvaluateInfo* getInfo(uint32_t i) const { return mInfoList.get(i); }
    uint32_t getInfoNum() const { return mInfoList.getNum(); }
    void setAllowCurrent(bool on)
    {
        mSelectFlags = on ? (mSelectFlags | SELECT_ALLOW_CURRENT) : (mSelectFlags & ~SELECT_ALLOW_CURRENT);
    }
    void setPriorityOnly(bool on)
    {
        mSelectFlags = on ? (mSelectFlags | SELECT_PRIORITY_ONLY) : (mSelectFlags & ~SELECT_PRIORITY_ONLY);
    }

private:
    KxObject* getInfoObject(uint32_t i) { return getInfo(i); }
    void setInfoObject(cAIBehaviorEvaluateInfo* info, uint32_t i) { setInfo(i, info); }
    uint32_t getInfoCount() { return getInfoNum(); }
    void resizeInfoCount(uint32_t n) { resizeInfoList(n); }

    nAI::OwnedArray<cAIBehaviorEvaluateInfo> mInfoList;
    // One place per info, for the candidates of a think.
    Candidate* mpCandidates = nullptr;
};

// Runs its behaviours one after the other: once, in a loop, or in a loop
// back to a jump point.
class cAIBehaviorControllerSequence : public cAIBehaviorController {
    KX_DTI_DECLARE(cAIBehaviorControllerSequence)

public:
    enum TraceType : uint32_t { TRACE_LOOP = 0, TRACE_ONCE = 1, TRACE_LOOP_FROM_JUMP = 2 };

    explicit cAIBehaviorControllerSequence(uint32_t id = kNone);

    void registerProperties(KxPropertyList* list) override;
    void init() override;
    void begin() override;
    void think() override;

    bool resizeInfoList(uint32_t n) { return mInfoList.resize(n); }
    void setInfo(uint32_t i, cAIBehaviorSequenceInfo* info) { mInfoList.set(i, info); }
    cAIBehaviorSequenceInfo* getInfo(uint32_t i) const { return mInfoList.get(i); }
    uint32_t getInfoNum() const { return mInfoList.getNum(); }

    uint32_t mNextCheckBehaviorIndex = 0;
    uint32_t mTraceType = TRACE_LOOP;
    uint32_t mTraceJumpID = kNone;
    uint32_t mTraceJumpIndex = 0;
    bool mIsEnd = false;

private:
    nAI::OwnedArray<cAIBehaviorSequenceInfo> mInfoList;
};

} // namespace nAISubsystem
