#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_component_controller.h"
#include "engine/ai/subsystem/ai_subsystem_component.h"
#include "engine/ai/system/ai_pool.h"
#include "engine/ai/system/ai_queue.h"

namespace nAISubsystem {

class cAIMsgQueueCommand;
class cAIQueueCommand;

// One layer of a brain: child components it can run, a first-in first-out
// queue of commands addressed to them and pools of those commands. Runs
// one command at a time and tells the requester when it ended. Owns the
// queued and the current command; the subsystem owns the children.
class cAIQueueCommandController : public cAISubsystemComponent {
    KX_DTI_DECLARE(cAIQueueCommandController)

public:
    // Commands pooled per child command class at init.
    static constexpr uint32_t kPoolPerClass = 8;

    explicit cAIQueueCommandController(uint32_t id = 0xFFFFFFFFu);
    ~cAIQueueCommandController() override;

    void registerProperties(KxPropertyList* list) override;
    void init() override;
    void reset() override;
    void begin() override;
    // Stops at once: the running child ends, everything is dropped.
    void end() override;
    void suspend() override;
    void resume() override;
    void step() override;
    void postStep() override;
    void auxStep() override;
    // The running child reports its end.
    virtual void childEnded(uint32_t result);

    // Takes child (unless excluded) into the controller and its subsystem.
    void adoptChild(cAISubsystemComponent* child);
    // A command of the child's class aimed at it; null when childId is not
    // a child or no command can be had.
    cAIQueueCommand* createCommand(uint32_t childId);
    // Takes the message's command; false without one or when the queue is
    // full (the command then goes back to its pool).
    bool enqueueCommand(cAIMsgQueueCommand* message);
    void flushQueue() { mCommandQueue.clear(); }
    void dropCurrentCommand();
    // Empties the queue and, unless protected, drops the current command.
    void flushSafe();
    bool setQueueLength(uint32_t n) { return mCommandQueue.setQueueLength(n); }
    // Protects the running command for time frames (negative: until
    // cleared).
    void protect(float time)
    {
        mIsProtect = true;
        mProtectTime = time;
    }

    bool findChild(uint32_t id) const;
    cAIQueueCommand* getCurrentCommand() const { return mpCurrentCommand; }
    const cAIQueue& getQueue() const { return mCommandQueue; }
    cAISubsystemComponentControllerSelectOne& getComponentController() { return mComponentController; }
    cAIPoolObjectServer& getCommandPools() { return mCommandPools; }

    cAISubsystemComponentControllerSelectOne mComponentController;
    bool mEntryCommand = false;
    bool mFetchCommand = false;
    bool mIsProtect = false;
    float mProtectTime = -1.0f;
    bool mbCommandEnded = false;
    cAIQueue mCommandQueue;
    cAIQueueCommand* mpCurrentCommand = nullptr;
    cAIPoolObjectServer mCommandPools;

protected:
    // The queue-command controller's step without anything added.
    void stepQueue();

private:
    void fetch();
};

} // namespace nAISubsystem
