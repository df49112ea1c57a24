#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"

namespace nAISubsystem {

class cAIBehaviorController;
class cAIQueueCommand;

// Decides when a behaviour controller's own work is over; owned by the
// controller. The base never ends it.
class cAIBehaviorEndEvaluateInfo : public cAIObject {
    KX_DTI_DECLARE(cAIBehaviorEndEvaluateInfo)

public:
    virtual void reset(cAIBehaviorController* /*controller*/) {}
    // result points at the controller's end result; subclasses may set it.
    virtual bool evaluate(uint32_t* /*result*/, cAIBehaviorController* /*controller*/) { return false; }
};

// Ends after mEndCount commands of the controller have ended.
class cAIBehaviorEndEvaluateWithCount : public cAIBehaviorEndEvaluateInfo {
    KX_DTI_DECLARE(cAIBehaviorEndEvaluateWithCount)

public:
    void reset(cAIBehaviorController* controller) override;
    bool evaluate(uint32_t* result, cAIBehaviorController* controller) override;

    uint32_t mEndCount = 1;
    uint32_t mCount = 0;
};

// Ends after the first command that ended.
class cAIBehaviorEndEvaluateWithChildEnd : public cAIBehaviorEndEvaluateWithCount {
    KX_DTI_DECLARE(cAIBehaviorEndEvaluateWithChildEnd)
};

// Ends once the controller has run mTimeLimit frames.
class cAIBehaviorEndEvaluateWithTimer : public cAIBehaviorEndEvaluateInfo {
    KX_DTI_DECLARE(cAIBehaviorEndEvaluateWithTimer)

public:
    bool evaluate(uint32_t* result, cAIBehaviorController* controller) override;

    float mTimeLimit = 0.0f;
};

// One candidate behaviour of a selector: the child's id, its priority and
// whether it may interrupt. Owned by the selector.
class cAIBehaviorEvaluateInfo : public cAIObject {
    KX_DTI_DECLARE(cAIBehaviorEvaluateInfo)

public:
    void registerProperties(KxPropertyList* list) override;
    virtual bool isSelectable(cAIBehaviorController* /*controller*/) { return true; }
    virtual int32_t getScore(cAIBehaviorController* /*controller*/) { return 0; }
    // Fills in the command before it is queued; false refuses it.
    virtual bool setupCommand(cAIQueueCommand* /*command*/, cAIBehaviorController* /*controller*/) { return true; }

    uint32_t mID = 0xFFFFFFFFu;
    int32_t mPrio = 0;
    bool mIsInterruption = false;
    bool mIsEnable = true;
};

// One step of a sequence. Owned by the sequence.
class cAIBehaviorSequenceInfo : public cAIBehaviorEvaluateInfo {
    KX_DTI_DECLARE(cAIBehaviorSequenceInfo)
};

} // namespace nAISubsystem
