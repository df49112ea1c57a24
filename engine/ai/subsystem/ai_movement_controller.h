#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_queue_command_controller.h"
#include "engine/ai/system/ai_value_holder.h"

namespace nAISubsystem {

// The movement layer: runs movement components one command at a time and
// holds the goal position of the running movement.
class cAIMovementController : public cAIQueueCommandController {
    KX_DTI_DECLARE(cAIMovementController)

public:
    static constexpr uint32_t kQueueLength = 4;

    explicit cAIMovementController(uint32_t id = 0xFFFFFFFFu);

    // Sends command to the action controller.
    bool postActionCommand(cAIQueueCommand* command);

    // Kept beside mActionControllerID as in a behaviour controller; not
    // used by the movement controller itself.
    uint32_t mMovementControllerID = 0xFFFFFFFFu;
    uint32_t mActionControllerID = 0xFFFFFFFFu;
    Vector3Holder mGoal;
};

// The action layer: runs the action components that drive the character.
class cAIActionController : public cAIQueueCommandController {
    KX_DTI_DECLARE(cAIActionController)

public:
    static constexpr uint32_t kQueueLength = 16;

    explicit cAIActionController(uint32_t id = 0xFFFFFFFFu);

    uint32_t mReserved = 0;
};

// The child of a movement controller that does one movement: it gets its
// movement command, issues action commands and hears of their ends.
class cAIMovementComponent : public cAISubsystemComponent {
    KX_DTI_DECLARE(cAIMovementComponent)

public:
    explicit cAIMovementComponent(uint32_t id = 0xFFFFFFFFu);

    void registerProperties(KxPropertyList* list) override;
    void reset() override;
    void begin() override;
    const KxDTI* getCommandType() const override { return getCommandClass(); }
    void setCommand(cAIPoolObject* command) override;
    virtual const KxDTI* getCommandClass() const;

    // An action command for childId from the parent's action controller
    // (the caller's now), or null.
    cAIQueueCommand* requestActionCommand(uint32_t childId);
    // Without a parent nothing happens (the caller keeps the command).
    void issueActionCommand(cAIQueueCommand* command, bool withEnd);
    void setGoalPosition(const KxVector3& position);
    void reportEnd(uint32_t result);
    void onActionEnd(uint32_t argument, uint32_t senderId, uint32_t result);

    cAIQueueCommand* mpCommand = nullptr;
    bool mIsActionEnd = false;
    uint32_t mActionResult = 0;

private:
    cAIMovementController* getController() const { return static_cast<cAIMovementController*>(mpParent); }
};

} // namespace nAISubsystem
