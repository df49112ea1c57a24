#pragma once
#include <cstdint>

#include "engine/ai/subsystem/ai_subsystem_message.h"
#include "engine/ai/system/ai_object.h"

class cAISubsystem;

// One part of a brain that does one job. Components address each other by
// id through the subsystem's messages, never by pointer. The subsystem owns
// every component added to it; a component owns its listeners and repliers.
class cAISubsystemComponent : public cAIObject {
    KX_DTI_DECLARE(cAISubsystemComponent)

public:
    // mFlags bits.
    static constexpr uint32_t FLAG_ACTIVE = 0x01;
    static constexpr uint32_t FLAG_BEGIN = 0x02;
    static constexpr uint32_t FLAG_END = 0x04;
    static constexpr uint32_t FLAG_SUSPEND = 0x08;
    static constexpr uint32_t FLAG_RESUME = 0x10;
    static constexpr uint32_t FLAG_SELECTABLE = 0x20;
    // mFlags2 bit: never adopted, selected or stepped.
    static constexpr uint32_t FLAG2_EXCLUDED = 0x01;

    // The form of end handlers that cAIMsgCallback carries: (argument,
    // sender id, result), called on the receiving component.
    using EndFunction = void (cAISubsystemComponent::*)(uint32_t argument, uint32_t senderId, uint32_t result);
    using StepCallback = void (*)(cAISubsystemComponent* component);

    // A message route resolved once: the sender and its target component.
    class ComponentTag : public cAIObject {
        KX_DTI_DECLARE(ComponentTag)

    public:
        // Resolves the target once when owner already belongs to a brain.
        void bind(uint32_t targetId, cAISubsystemComponent* owner);
        // To the target's listeners; false without a target.
        bool send(cAISubsystemMessage* message) const;

        cAISubsystemComponent* mpOwner = nullptr;
        cAISubsystemComponent* mpTarget = nullptr;
    };

    explicit cAISubsystemComponent(uint32_t id = 0xFFFFFFFFu);
    ~cAISubsystemComponent() override;
    cAISubsystemComponent(const cAISubsystemComponent&) = delete;
    cAISubsystemComponent& operator=(const cAISubsystemComponent&) = delete;

    void registerProperties(KxPropertyList* list) override;

    virtual void init() {}
    virtual void reset() {}
    // Every update of the subsystem, active or not.
    virtual void update() {}
    virtual void begin() {}
    virtual void end() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void step() {}
    virtual void postStep() {}
    virtual void auxStep() {}
    // Just before the subsystem deletes its components.
    virtual void detach() {}
    // The queue-command class the component consumes.
    virtual const KxDTI* getCommandType() const;
    virtual void setCommand(class cAIPoolObject* /*command*/) {}

    // Owned from now on; null is ignored.
    void addListener(cAISubsystemMessageInterface* listener);
    void addReplier(cAISubsystemMessageInterface* replier);
    bool handleListener(cAISubsystemMessage* message)
    {
        return cAISubsystemMessageInterface::dispatch(mpFirstListener, this, message);
    }
    bool handleReplier(cAISubsystemMessage* message)
    {
        return cAISubsystemMessageInterface::dispatch(mpFirstReplier, this, message);
    }

    // Through the subsystem with this component as sender; false outside
    // a subsystem.
    bool sendMessage(uint32_t targetId, cAISubsystemMessage* message);
    bool requestMessage(uint32_t targetId, cAISubsystemMessage* message);
    // Straight to the parent's listeners; false without a parent.
    bool sendToParent(cAISubsystemMessage* message);

    void setStepCallback(StepCallback function) { mpStepCallback = function; }
    void clearStepCallback() { mpStepCallback = nullptr; }
    // The step callback when set, else step.
    void runStep();

    void setSelectable(bool on) { setFlag(FLAG_SELECTABLE, on); }
    bool isSelectable() const { return (mFlags & FLAG_SELECTABLE) != 0; }
    void setActive(bool on) { setFlag(FLAG_ACTIVE, on); }
    bool isActive() const { return (mFlags & FLAG_ACTIVE) != 0; }
    bool isExcluded() const { return (mFlags2 & FLAG2_EXCLUDED) != 0; }
    void setFlag(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    bool hasFlag(uint32_t bit) const { return (mFlags & bit) != 0; }

    uint32_t getID() const { return mID; }
    cAISubsystem* getSubsystem() const { return mpSubsystem; }
    cAISubsystemComponent* getParent() const { return mpParent; }

    cAISubsystem* mpSubsystem = nullptr;
    cAISubsystemComponent* mpParent = nullptr;
    uint32_t mID;
    uint32_t mFlags = FLAG_SELECTABLE;
    uint32_t mFlags2 = 0;
    uint32_t mRno = 0;
    cAISubsystemComponent* mpPrev = nullptr;
    cAISubsystemComponent* mpNext = nullptr;
    cAISubsystemComponent* mpBucketNext = nullptr;
    cAISubsystemMessageInterface* mpFirstListener = nullptr;
    cAISubsystemMessageInterface* mpLastListener = nullptr;
    cAISubsystemMessageInterface* mpFirstReplier = nullptr;
    cAISubsystemMessageInterface* mpLastReplier = nullptr;
    StepCallback mpStepCallback = nullptr;

private:
    bool getActiveValue() { return isActive(); }
    void setActiveValue(bool on) { setActive(on); }
    bool getSelectableValue() { return isSelectable(); }
    void setSelectableValue(bool on) { setSelectable(on); }
    void resetEvent() { reset(); }
};

// One link of a filter chain; owns the rest of the chain.
class cAISubsystemFilter : public cAIObject {
    KX_DTI_DECLARE(cAISubsystemFilter)

public:
    cAISubsystemFilter() = default;
    ~cAISubsystemFilter() override;
    cAISubsystemFilter(const cAISubsystemFilter&) = delete;
    cAISubsystemFilter& operator=(const cAISubsystemFilter&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Each concrete filter decides; info carries findings down the chain.
    virtual bool filter(cAIObject* info, cAIObject* context) = 0;
    // True only when this filter and every later one pass, stopping at the
    // first that fails.
    bool evaluateChain(cAIObject* info, cAIObject* context);

    cAISubsystemFilter* mpNext = nullptr;
};
