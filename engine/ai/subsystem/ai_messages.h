#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_subsystem_component.h"
#include "engine/ai/subsystem/ai_subsystem_message.h"
#include "engine/ai/system/ai_value_holder.h"

class cAIPoolObject;

namespace nAISubsystem {

class FOVMemoryDataList;

// Empty the target's command queue and drop its current command unless
// that one is protected.
class cAIMsgFlushSafe : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgFlushSafe)
};

// Carries a queue command, or asks for one for component mComponentID.
// Unless mbNotOwned is set, a command still held when the message dies goes
// back to its pool; a receiver that keeps it takes it out first.
class cAIMsgQueueCommand : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgQueueCommand)

public:
    cAIMsgQueueCommand() = default;
    explicit cAIMsgQueueCommand(cAIPoolObject* command, bool notOwned = false)
        : mpCommand(command), mbNotOwned(notOwned)
    {}
    ~cAIMsgQueueCommand() override;
    cAIMsgQueueCommand(const cAIMsgQueueCommand&) = delete;
    cAIMsgQueueCommand& operator=(const cAIMsgQueueCommand&) = delete;

    // The command, now the caller's.
    cAIPoolObject* takeCommand()
    {
        cAIPoolObject* command = mpCommand;
        mpCommand = nullptr;
        return command;
    }

    uint32_t mComponentID = 0xFFFFFFFFu;
    cAIPoolObject* mpCommand = nullptr;
    bool mbNotOwned = false;
};

class cAIMsgBehaviorCommand : public cAIMsgQueueCommand {
    KX_DTI_DECLARE(cAIMsgBehaviorCommand)

public:
    using cAIMsgQueueCommand::cAIMsgQueueCommand;
};

class cAIMsgMovementCommand : public cAIMsgQueueCommand {
    KX_DTI_DECLARE(cAIMsgMovementCommand)

public:
    using cAIMsgQueueCommand::cAIMsgQueueCommand;
};

class cAIMsgActionCommand : public cAIMsgQueueCommand {
    KX_DTI_DECLARE(cAIMsgActionCommand)

public:
    using cAIMsgQueueCommand::cAIMsgQueueCommand;
};

// Switches a component on or off.
class cAIMsgActivation : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgActivation)

public:
    explicit cAIMsgActivation(bool active = true) : mbActive(active) {}

    bool mbActive;
};

// A subgoal of a planning controller has ended.
class cAIMsgSubgoalEnd : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgSubgoalEnd)

public:
    uint32_t mResult = 0;
};

// The action of a movement component has ended.
class cAIMsgActionEnd : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgActionEnd)
};

// Beacons of this owner key are ignored by the field of view. The key is
// pointer-sized so that no two owners share one.
class cAIMsgFOVExclusion : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgFOVExclusion)

public:
    uintptr_t mExclusionKey = 0;
};

// Asks a field-of-view handler for its memory.
class cAIMsgFOVMemoryDataList : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgFOVMemoryDataList)

public:
    FOVMemoryDataList* mpList = nullptr;
};

class cAIMsgBodyBaseMatrix : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgBodyBaseMatrix)

public:
    MatrixHolder mMatrix;
};

class cAIMsgBodyPos : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgBodyPos)

public:
    Vector3Holder mPosition;
};

class cAIMsgBodyAngle : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgBodyAngle)

public:
    Vector3Holder mAngle;
};

} // namespace nAISubsystem

// Tells the component that asked for a command that the command ended.
class cAIMsgCallback : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgCallback)

public:
    cAISubsystemComponent::EndFunction mpFunction = nullptr;
    uint32_t mArgument = 0;
    uint32_t mResult = 0;
};

// Asks whether the asking behaviour controller should count as idle; the
// replier sets mbEnd for yes.
class cAIMsgUpdateRequest : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgUpdateRequest)

public:
    bool mbEnd = false;
};

// The eye matrix of the brain's character.
class cAIMsgEyeMatrix : public cAISubsystemMessage {
    KX_DTI_DECLARE(cAIMsgEyeMatrix)

public:
    nAISubsystem::MatrixHolder mMatrix;
};
