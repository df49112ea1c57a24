#include "engine/ai/system/ai_system.h"

#include <cstring>

#include "engine/ai/system/ai_task.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/core/object/crc32.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(sAI, cSystem, 0, 0)

sAI* sAI::mpInstance = nullptr;

namespace {

bool derivesFrom(const KxDTI* record, const KxDTI* type)
{
    for (; record; record = record->getParent())
        if (record->getName() == type->getName())
            return true;
    return false;
}

// Concrete classes below record, depth-first pre-order; visit(record) for
// each.
template <class Visit>
void forEachConcreteTaskClass(const KxDTI* record, Visit&& visit)
{
    for (const KxDTI* child = record->getChild(); child; child = child->getNext()) {
        if (!child->isAbstract())
            visit(child);
        forEachConcreteTaskClass(child, visit);
    }
}

} // namespace

sAI::sAI()
{
    mpInstance = this;
    buildTaskPerformanceInfoList();
    setClock(platform::systemClock());
    createService("cAISvUserProcess", "UserProcess");
}

sAI::~sAI()
{
    for (cAIService* service = mpFirstService; service;) {
        cAIService* next = service->mpNextService;
        delete service;
        service = next;
    }
    mpFirstService = mpLastService = nullptr;
    {
        ScopedLock guard(*this);
        // A task outliving the system must not reach back into it.
        for (cAITask* task = mpFirstPendingTask; task;) {
            cAITask* next = task->mpNextPending;
            task->mpPrevPending = task->mpNextPending = nullptr;
            task->mbPending.store(false, std::memory_order_release);
            task = next;
        }
        mpFirstPendingTask = mpLastPendingTask = nullptr;
    }
    releaseTaskPerformanceInfoList();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sAI::registerProperties(KxPropertyList* list)
{
    cSystem::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &sAI::getServiceObject, nullptr, &sAI::getServiceCount>(
            this, "ServiceList", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "PerformanceIndicator", mPerformanceIndicator));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &sAI::getTaskPerformanceInfoObject, nullptr,
                                           &sAI::getTaskPerformanceInfoCount>(this, "TaskPerformanceInfoList",
                                                                              KX_PROP_ARRAY | KX_PROP_TRANSIENT));
}

void sAI::setClock(platform::Clock& clock)
{
    mpClock = &clock;
    const int64_t frequency = clock.frequency();
    mCpuClock = frequency > 0 ? static_cast<uint64_t>(frequency) : 0;
}

void sAI::buildTaskPerformanceInfoList()
{
    uint32_t count = 0;
    forEachConcreteTaskClass(&cAITask::DTI(), [&](const KxDTI*) { ++count; });
    if (count == 0)
        return;
    mpTaskPerformanceInfo = nAI::newArray<nAI::TaskPerformanceInfo>(DTI(), count);
    if (!mpTaskPerformanceInfo)
        return;
    mTaskPerformanceInfoNum = count;
    uint32_t next = 0;
    forEachConcreteTaskClass(&cAITask::DTI(), [&](const KxDTI* type) { mpTaskPerformanceInfo[next++].mpType = type; });
}

void sAI::releaseTaskPerformanceInfoList()
{
    nAI::deleteArray(DTI(), mpTaskPerformanceInfo, mTaskPerformanceInfoNum);
    mTaskPerformanceInfoNum = 0;
}

nAI::TaskPerformanceInfo* sAI::getTaskPerformanceInfo(uint32_t i) const
{
    return mpTaskPerformanceInfo && i < mTaskPerformanceInfoNum ? &mpTaskPerformanceInfo[i] : nullptr;
}

KxObject* sAI::getTaskPerformanceInfoObject(uint32_t i)
{
    return getTaskPerformanceInfo(i);
}

nAI::TaskPerformanceInfo* sAI::findTaskPerformanceInfo(const KxDTI* type) const
{
    for (uint32_t i = 0; mpTaskPerformanceInfo && i < mTaskPerformanceInfoNum; ++i)
        if (mpTaskPerformanceInfo[i].mpType == type)
            return &mpTaskPerformanceInfo[i];
    return nullptr;
}

// ---- Services ----

void sAI::createService(const char* className, const char* name)
{
    const KxDTI* type = KxDTI::findByName(className, &KxDTI::root());
    if (!type)
        return;
    KxObject* instance = type->createInstance();
    if (!instance)
        return;
    if (!derivesFrom(instance->getDTI(), &cAIService::DTI())) {
        delete instance;
        return;
    }
    auto* service = static_cast<cAIService*>(instance);
    if (addService(service, name) == 0 && !hasService(service))
        delete service;
}

uint32_t sAI::addService(cAIService* service, const char* name)
{
    if (!service || findService(service->getDTI(), name))
        return 0;
    service->mName = name ? name : service->getDTI()->getName();
    service->mLock.setEnabled(getMultiThreadFlag());
    service->mpPrevService = mpLastService;
    service->mpNextService = nullptr;
    if (mpLastService)
        mpLastService->mpNextService = service;
    else
        mpFirstService = service;
    mpLastService = service;
    service->mID = makeServiceID(service->getDTI(), service->mName.getText());
    return service->mID;
}

uint32_t sAI::makeServiceID(const KxDTI* type, const char* name)
{
    if (!name || !type)
        return 0;
    KxString text;
    text.format("%s-%s", type->getName(), name);
    return calcCrc32(text.getText(), 0xFFFFFFFF);
}

cAIService* sAI::findService(const KxDTI* type, const char* name) const
{
    if (!type)
        return nullptr;
    for (cAIService* service = mpFirstService; service; service = service->mpNextService) {
        if (!derivesFrom(service->getDTI(), type))
            continue;
        if (name && std::strcmp(service->mName.getText(), name) != 0)
            continue;
        return service;
    }
    return nullptr;
}

cAIService* sAI::findServiceByName(const char* name) const
{
    if (!name)
        return nullptr;
    for (cAIService* service = mpFirstService; service; service = service->mpNextService)
        if (std::strcmp(service->mName.getText(), name) == 0)
            return service;
    return nullptr;
}

void sAI::removeServiceByName(const char* name)
{
    if (!name)
        return;
    for (cAIService* service = mpFirstService; service;) {
        cAIService* next = service->mpNextService;
        if (std::strcmp(service->mName.getText(), name) == 0) {
            (service->mpPrevService ? service->mpPrevService->mpNextService : mpFirstService) = next;
            (next ? next->mpPrevService : mpLastService) = service->mpPrevService;
            delete service;
        }
        service = next;
    }
}

bool sAI::hasService(const void* object) const
{
    for (cAIService* service = mpFirstService; service; service = service->mpNextService)
        if (service == object)
            return true;
    return false;
}

uint32_t sAI::getServiceNum() const
{
    uint32_t n = 0;
    for (cAIService* service = mpFirstService; service; service = service->mpNextService)
        ++n;
    return n;
}

cAIService* sAI::findServiceAt(uint32_t i) const
{
    cAIService* service = mpFirstService;
    for (; service && i > 0; --i)
        service = service->mpNextService;
    return service;
}

// ---- Stepping ----

void sAI::startup()
{
    for (cAIService* service = mpFirstService; service; service = service->mpNextService)
        service->startup();
}

bool sAI::isStepped(const cAIService* service, bool flagged) const
{
    const uint32_t flags = service->mServiceFlags;
    if (((flags & cAIService::FLAG_REQUESTED_ONLY) != 0) != flagged)
        return false;
    if (flags & cAIService::FLAG_PAUSABLE)
        return !(sMain::mpInstance && sMain::mpInstance->isPaused());
    return true;
}

void sAI::updateServices(bool flagged)
{
    for (cAIService* service = mpFirstService; service; service = service->mpNextService)
        if (isStepped(service, flagged))
            service->update();
}

void sAI::update()
{
    updateServices(false);

    sMain* main = sMain::mpInstance;
    if (main) {
        // One job per pending task. A job list that fills up is run before
        // the rest are queued, outside the lock that its jobs take; tasks
        // already given a job in this step are passed over.
        ++mUpdateSerial;
        bool more = true;
        while (more) {
            more = false;
            {
                ScopedLock guard(*this);
                for (cAITask* task = mpFirstPendingTask; task; task = task->mpNextPending) {
                    if (task->mResumeSerial == mUpdateSerial)
                        continue;
                    if (main->getJobCount() >= cJobList::kCapacity) {
                        more = true;
                        break;
                    }
                    task->mResumeSerial = mUpdateSerial;
                    main->addJob<&cAITask::resumeJob>(task);
                }
            }
            main->runJobs();
        }
        return;
    }
    // Without a main system the continuations run here, one after another.
    for (cAITask* task = mpFirstPendingTask; task;) {
        cAITask* next = task->mpNextPending;
        task->resumeJob();
        task = next;
    }
}

void sAI::moveWorldOffset(const KxVector3* delta, const KxVector3* origin)
{
    for (cAIService* service = mpFirstService; service; service = service->mpNextService)
        service->moveWorldOffset(delta, origin);
}

// ---- Pending tasks ----

void sAI::addPendingTask(cAITask* task)
{
    if (!task)
        return;
    ScopedLock guard(*this);
    if (task->mbPending.load(std::memory_order_relaxed))
        return;
    task->mpPrevPending = mpLastPendingTask;
    task->mpNextPending = nullptr;
    if (mpLastPendingTask)
        mpLastPendingTask->mpNextPending = task;
    else
        mpFirstPendingTask = task;
    mpLastPendingTask = task;
    task->mbPending.store(true, std::memory_order_release);
}

void sAI::removePendingTask(cAITask* task)
{
    if (!task || !task->mbPending.load(std::memory_order_acquire))
        return;
    ScopedLock guard(*this);
    if (!task->mbPending.load(std::memory_order_relaxed))
        return;
    (task->mpPrevPending ? task->mpPrevPending->mpNextPending : mpFirstPendingTask) = task->mpNextPending;
    (task->mpNextPending ? task->mpNextPending->mpPrevPending : mpLastPendingTask) = task->mpPrevPending;
    task->mpPrevPending = task->mpNextPending = nullptr;
    task->mbPending.store(false, std::memory_order_release);
}
