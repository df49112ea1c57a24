#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_subsystem_component.h"
#include "engine/ai/system/ai_pool.h"
#include "engine/ai/system/ai_value_holder.h"

namespace nAISubsystem {

// A pooled, time-stamped order for one child of a queue-command
// controller, with whom to tell when it ends.
class cAIQueueCommand : public cAIQueueObject {
    KX_DTI_DECLARE(cAIQueueCommand)

public:
    static constexpr uint32_t kNobody = 0xFFFFFFFFu;

    uint32_t mTargetID = kNobody;
    uint32_t mRequesterID = kNobody;
    cAISubsystemComponent::EndFunction mpEndFunction = nullptr;
    uint32_t mEndArgument = 0;
    // Dropped when another command queued in the same step follows it.
    bool mbSupersede = false;
};

class cAIActionCommand : public cAIQueueCommand {
    KX_DTI_DECLARE(cAIActionCommand)
};

class cAIBehaviorCommand : public cAIQueueCommand {
    KX_DTI_DECLARE(cAIBehaviorCommand)
};

class cAIMovementCommand : public cAIQueueCommand {
    KX_DTI_DECLARE(cAIMovementCommand)

public:
    uint32_t mReserved = 0;
};

// An action command that moves the character: mode, goal and speed
// factor, reset whenever it is taken from its pool.
class cAIActionCommandMoveBase : public cAIActionCommand {
    KX_DTI_DECLARE(cAIActionCommandMoveBase)

public:
    cAIActionCommandMoveBase() = default;
    cAIActionCommandMoveBase(uint32_t targetId, uint32_t requesterId, uint32_t mode);
    void onTake() override;

    uint32_t mMoveMode = 0;
    Vector3Holder mGoal;
    F32Holder mRate;
};

} // namespace nAISubsystem
