#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_subsystem_component.h"

namespace nAISubsystem {

class cAIBehaviorController;
class cAIQueueCommand;

// The child of a behaviour controller that does one behaviour: it gets its
// command, issues movement and action commands to the controllers its
// parent names and hears of their ends.
class cAIBehaviorComponent : public cAISubsystemComponent {
    KX_DTI_DECLARE(cAIBehaviorComponent)

public:
    // issue options.
    static constexpr uint32_t ISSUE_WANT_END = 0x1;
    static constexpr uint32_t ISSUE_FLUSH_MOVEMENT = 0x2;
    static constexpr uint32_t ISSUE_FLUSH_ACTION = 0x4;

    explicit cAIBehaviorComponent(uint32_t id = 0xFFFFFFFFu);

    void registerProperties(KxPropertyList* list) override;
    void reset() override;
    void begin() override;
    const KxDTI* getCommandType() const override { return getCommandClass(); }
    void setCommand(cAIPoolObject* command) override;
    // The command class this behaviour consumes.
    virtual const KxDTI* getCommandClass() const;

    cAIQueueCommand* requestMovementCommand(uint32_t childId);
    // Without a parent nothing happens (the caller keeps the command).
    void issueMovementCommand(cAIQueueCommand* command, uint32_t options);
    void issueActionCommand(cAIQueueCommand* command, uint32_t options);
    // Tells the parent the behaviour has finished.
    void reportEnd(uint32_t result);

    void onMovementEnd(uint32_t argument, uint32_t senderId, uint32_t result);
    void onActionEnd(uint32_t argument, uint32_t senderId, uint32_t result);

    cAIQueueCommand* mpCommand = nullptr;
    bool mIsBehaviorEnd = false;
    bool mIsMovementEnd = false;
    bool mIsActionEnd = false;
    uint32_t mBehaviorResult = 0;
    uint32_t mMovementResult = 0;
    uint32_t mActionResult = 0;

private:
    cAIBehaviorController* getController() const;
    void issue(cAIQueueCommand* command, uint32_t options, bool movement);
};

} // namespace nAISubsystem
