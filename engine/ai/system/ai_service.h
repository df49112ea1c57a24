#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/core/base/string.h"
#include "engine/core/object/critical_section.h"
#include "engine/math/vector.h"

// The base of every AI service: one named facility shared by all agents
// (path finding, path managers, beacons, user processes...). Created, found,
// stepped and deleted only by the AI system (sAI), which owns it from the
// moment it is added.
class cAIService : public cAIObject {
    KX_DTI_DECLARE(cAIService)

public:
    enum Flag : uint32_t {
        // Stepped only by sAI::updateRequestedServices.
        FLAG_REQUESTED_ONLY = 1,
        // Not stepped while the main loop is paused (unless a step is due).
        FLAG_PAUSABLE = 2,
    };

    cAIService() = default;
    ~cAIService() override = default;

    void registerProperties(KxPropertyList* list) override;
    // Once for every service, from sAI::startup.
    virtual void startup() {}
    // The per-frame step.
    virtual void update() {}
    // Nothing calls it.
    virtual void reserved() {}
    // The world moved by delta (origin exactly zero) or now starts at
    // origin; services holding world positions apply it.
    virtual void moveWorldOffset(const KxVector3* delta, const KxVector3* origin);

    // The service's lock, taken only while the AI system's multi-thread
    // flag (as it was when the service was added) or the process-wide
    // switch is on; around changes that jobs on other threads may read.
    void lock() { mLock.enter(); }
    void unlock() { mLock.leave(); }

    const KxString& getName() const { return mName; }
    uint32_t getID() const { return mID; }
    uint32_t getServiceFlags() const { return mServiceFlags; }
    cAIService* getNextService() const { return mpNextService; }
    cAIService* getPrevService() const { return mpPrevService; }

protected:
    // A service added without a name takes its class name.
    KxString mName;
    uint32_t mServiceFlags = 0;

private:
    friend class sAI;

    const char* getClassName() { return getDTI()->getName(); }

    uint32_t mID = 0;
    KxCriticalSection mLock;
    cAIService* mpPrevService = nullptr;
    cAIService* mpNextService = nullptr;
};
