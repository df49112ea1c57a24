#pragma once
#include <cstdint>

#include "engine/ai/system/ai_service.h"
#include "engine/framework/system.h"
#include "platform/clock.h"

class cAITask;
namespace nAI {
class TaskPerformanceInfo;
}

// The AI system: owns the AI services and steps them once a frame, resumes
// the AI tasks whose budget ran out, and keeps what budgets are computed
// from (the clock and one performance record per concrete task class).
// Exactly one exists, published through mpInstance; the game's main system
// creates it and deletes it at exit.
//
// Threads: the service list changes on the main thread only and is read
// by every thread. The pending-task list is changed under the system lock
// by whichever thread runs or finishes a task.
class sAI : public cSystem {
    KX_DTI_DECLARE(sAI)

public:
    sAI();
    // Deletes the services; tasks still pending are unlinked, not deleted.
    ~sAI() override;
    sAI(const sAI&) = delete;
    sAI& operator=(const sAI&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Start-up slot: cAIService::startup of every service.
    void reset() override { startup(); }
    // Per-frame slot: steps the services and resumes pending tasks.
    void move() override { update(); }
    // World-offset slot: forwarded to every service.
    void shiftOrigin(const KxVector3& offset, const KxVector3& origin) override { moveWorldOffset(&offset, &origin); }

    void startup();
    // Steps every service not reserved for the explicit pass (pause rule:
    // a pausable service rests while sMain::isPaused), then runs one
    // sAI-queued job per pending task on the main system's job workers and
    // waits for them.
    void update();
    void updateRequestedServices() { updateServices(true); }
    // Steps exactly the services whose FLAG_REQUESTED_ONLY bit equals
    // flagged, with the pause rule.
    void updateServices(bool flagged);
    void moveWorldOffset(const KxVector3* delta, const KxVector3* origin);

    // Creates a service by class name and adds it; nothing when the class is
    // unknown, cannot be created, is not a service or is refused.
    void createService(const char* className, const char* name);
    // Adds service (owned from then on) named name, or its class name when
    // name is null; refused (0, the caller keeps it) when findService of
    // its class and name finds one. Returns the new id.
    uint32_t addService(cAIService* service, const char* name);
    // CRC-32 of "class-name" (start 0xFFFFFFFF, no final inversion); 0 for
    // a null name.
    static uint32_t makeServiceID(const KxDTI* type, const char* name);
    // The first service of type or a derived class, and of name when given.
    cAIService* findService(const KxDTI* type, const char* name = nullptr) const;
    template <class T>
    T* findService(const char* name = nullptr) const
    {
        return static_cast<T*>(findService(&T::DTI(), name));
    }
    cAIService* findServiceByName(const char* name) const;
    // Unlinks and deletes every service of that name.
    void removeServiceByName(const char* name);
    bool hasService(const void* object) const;
    cAIService* getFirstService() const { return mpFirstService; }
    uint32_t getServiceNum() const;

    // The pending list; appending twice does nothing.
    void addPendingTask(cAITask* task);
    void removePendingTask(cAITask* task);
    cAITask* getFirstPendingTask() const { return mpFirstPendingTask; }

    nAI::TaskPerformanceInfo* findTaskPerformanceInfo(const KxDTI* type) const;
    uint32_t getTaskPerformanceInfoNum() const { return mTaskPerformanceInfoNum; }
    nAI::TaskPerformanceInfo* getTaskPerformanceInfo(uint32_t i) const;

    // The clock task budgets read; mCpuClock follows its frequency. The
    // system clock unless a test gives its own, which must outlive this.
    void setClock(platform::Clock& clock);
    uint64_t readCounter() const { return static_cast<uint64_t>(mpClock->counter()); }

    // Ticks per second of the budget clock (0: every budget is 0 ticks).
    uint64_t mCpuClock = 0;
    // Global factor of every task budget.
    float mPerformanceIndicator = 1.0f;

    static sAI* mpInstance;

private:
    void buildTaskPerformanceInfoList();
    void releaseTaskPerformanceInfoList();
    bool isStepped(const cAIService* service, bool flagged) const;

    KxObject* getServiceObject(uint32_t i) { return findServiceAt(i); }
    cAIService* findServiceAt(uint32_t i) const;
    uint32_t getServiceCount() { return getServiceNum(); }
    KxObject* getTaskPerformanceInfoObject(uint32_t i);
    uint32_t getTaskPerformanceInfoCount() { return mTaskPerformanceInfoNum; }

    cAIService* mpFirstService = nullptr;
    cAIService* mpLastService = nullptr;
    // Guarded by the system lock.
    cAITask* mpFirstPendingTask = nullptr;
    cAITask* mpLastPendingTask = nullptr;
    // Counts the per-frame steps; marks the tasks given a job in a step.
    uint32_t mUpdateSerial = 0;
    uint32_t mTaskPerformanceInfoNum = 0;
    nAI::TaskPerformanceInfo* mpTaskPerformanceInfo = nullptr;
    platform::Clock* mpClock = &platform::systemClock();
};
