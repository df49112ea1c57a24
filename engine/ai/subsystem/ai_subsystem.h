#pragma once
#include <cstdint>

#include "engine/ai/system/ai_log.h"
#include "engine/ai/system/ai_object.h"
#include "engine/math/vector.h"

class cAISubsystemComponent;
class cAISubsystemComponentControllerMultiProcess;
class cAISubsystemMessage;

// An AI brain: the components that each do one job, the root controller
// that runs them, and the message bus by component id. The owner (a
// character) drives it with update, step and postStep each frame. Owns its
// components, reference watchers, root controller and (unless told
// otherwise) its auxiliary object.
class cAISubsystem : public cAIObject {
    KX_DTI_DECLARE(cAISubsystem)

public:
    static constexpr uint32_t kBucketNum = 32;

    // One bucket of the component table: components whose id has the same
    // low five bits, in the order they were added.
    class HashTag : public cAIObject {
        KX_DTI_DECLARE(HashTag)

    public:
        void registerProperties(KxPropertyList* list) override;

        cAISubsystemComponent* mpHead = nullptr;
        cAISubsystemComponent* mpTail = nullptr;
        uint32_t mReserved = 0;
        uint32_t mComponentNum = 0;
    };

    // Clears a pointer it watches once the object behind it is no longer
    // usable. Owned by the subsystem it was added to.
    class ReferenceWatcher : public cAIObject {
        KX_DTI_DECLARE(ReferenceWatcher)

    public:
        virtual void validate() {}
        virtual bool refersTo(const void* pointer) const { return mppWatched && *mppWatched == pointer; }

        ReferenceWatcher* mpPrev = nullptr;
        ReferenceWatcher* mpNext = nullptr;
        void** mppWatched = nullptr;
    };

    // A position the owner hands its brain's components: the invoker fills
    // out and returns the position it stands for.
    struct OwnerQuery {
        void* mpTag = nullptr;
        KxObject* mpObject = nullptr;
        void* mpAdapter = nullptr;
        KxVector3* (*mpInvoker)(KxObject* object, KxVector3* out) = nullptr;

        KxVector3* call(KxVector3* out) const { return mpInvoker ? mpInvoker(mpObject, out) : nullptr; }
    };

    explicit cAISubsystem(KxObject* owner = nullptr);
    ~cAISubsystem() override;
    cAISubsystem(const cAISubsystem&) = delete;
    cAISubsystem& operator=(const cAISubsystem&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // The root controller's init pass, then its reset pass.
    virtual void start();
    // Watchers, every component's update, the delta time and the log step.
    virtual void update();
    // The root controller's step, then the step count.
    virtual void step();
    virtual void postStep();
    // The root controller's reset pass; the step count restarts at 0.
    virtual void reset();

    // Appends (owned from then on); null is ignored. Duplicate ids are
    // kept; lookups find the first.
    void addComponent(cAISubsystemComponent* component);
    // As addComponent unless a component with the same id is present.
    void addComponentUnique(cAISubsystemComponent* component);
    // addComponent, then run by the root controller.
    void registerComponent(cAISubsystemComponent* component);
    cAISubsystemComponent* findComponent(uint32_t id) const;
    cAISubsystemComponent* findComponentHashed(uint32_t id) const;
    // To the listeners (post) or repliers (request) of the first component
    // with targetId, with senderId stored in the message; false (the
    // message untouched) when no component has that id.
    bool postMessage(uint32_t targetId, cAISubsystemMessage* message, uint32_t senderId);
    bool requestMessage(uint32_t targetId, cAISubsystemMessage* message, uint32_t senderId);
    // Owned from then on.
    void addReferenceWatcher(ReferenceWatcher* watcher);

    cAISubsystemComponent* getFirstComponent() const { return mpFirstComponent; }
    cAISubsystemComponentControllerMultiProcess* getRootController() const { return mpRootController; }
    const HashTag& getBucket(uint32_t i) const { return mHashTable[i & (kBucketNum - 1)]; }
    float getDeltaTime() const { return mDeltaTime; }
    uint32_t getTimeStep() const { return mTimeStep; }

    cAISubsystemComponent* mpFirstComponent = nullptr;
    cAISubsystemComponent* mpLastComponent = nullptr;
    cAISubsystemComponentControllerMultiProcess* mpRootController = nullptr;
    KxObject* mpOwner = nullptr;
    float mDeltaTime = 0.0f;
    bool mbDeltaTimeFromSystem = true;
    uint32_t mTimeStep = 0;
    nAISubsystem::LogManager mLogManager;
    ReferenceWatcher* mpFirstWatcher = nullptr;
    ReferenceWatcher* mpLastWatcher = nullptr;
    HashTag mHashTable[kBucketNum];
    KxObject* mpAuxObject = nullptr;
    bool mbAuxObjectNotOwned = false;
    OwnerQuery mOwnerQueryA;
    OwnerQuery mOwnerQueryB;
    OwnerQuery mOwnerQueryC;

private:
    KxObject* getComponentObject(uint32_t i);
    uint32_t getComponentCount();
    KxObject* getHashTagObject(uint32_t i) { return i < kBucketNum ? &mHashTable[i] : nullptr; }
    uint32_t getHashTagCount() { return kBucketNum; }
    void resetEvent() { reset(); }
};
