#include "engine/ai/system/ai_task.h"

#include "engine/ai/system/ai_system.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(cAITaskJobPrim, cAIObject, 0, 0)
KX_DTI_DEFINE(cAITaskJobPrimList, cAIObject, 0, 0)
KX_DTI_DEFINE(cAITask, cAIObject, 0, 0)

uint64_t nAI::secondsToTicks(uint64_t frequency, float seconds)
{
    const float ticks = static_cast<float>(frequency) * seconds;
    if (!(ticks > 0.0f))
        return 0;
    if (ticks >= 18446744073709551616.0f)
        return UINT64_MAX;
    return static_cast<uint64_t>(ticks);
}

cAITaskJobPrimList::~cAITaskJobPrimList()
{
    for (cAITaskJobPrim* job = mpFirst; job;) {
        cAITaskJobPrim* next = job->mpNext;
        delete job;
        job = next;
    }
    mpFirst = mpLast = nullptr;
}

void cAITaskJobPrimList::append(cAITaskJobPrim* job)
{
    if (!job || job->mpNext)
        return;
    // The last job has no successor either: appending it again would make
    // the chain a loop.
    if (job == mpLast)
        return;
    if (mpLast)
        mpLast->mpNext = job;
    else
        mpFirst = job;
    job->mpNext = nullptr;
    mpLast = job;
}

cAITask::~cAITask()
{
    if (sAI::mpInstance)
        sAI::mpInstance->removePendingTask(this);
}

void cAITask::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_U32, &cAITask::getTaskStatusValue, &cAITask::setTaskStatusValue>(
            this, "mTaskStatus", KX_PROP_READONLY));
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_BOOL>(this, "mEnablePerformanceManage", mEnablePerformanceManage));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mOverloadManageType", mOverloadManageType));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mPerformanceIndicator", mPerformanceIndicator));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mLODLevel", mLODLevel));
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_F32>(this, "mTaskAllowTime", mTaskAllowTime, KX_PROP_READONLY));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CLASSREF, &cAITask::getPerformanceInfoObject,
                             &cAITask::setPerformanceInfoObject>(this, "mpPerformanceInfo", KX_PROP_READONLY));
}

KxObject* cAITask::getPerformanceInfoObject()
{
    return mpPerformanceInfo;
}

void cAITask::addJobs(cAITaskJobPrimList*) {}

void cAITask::begin()
{
    mTaskStatus.store(STATUS_BUILDING, std::memory_order_release);
    if (mJobList.isEmpty())
        addJobs(&mJobList);
    mpCurrentJob = mJobList.getFirst();
    mbJobsDone.store(mpCurrentJob ? 0 : 1, std::memory_order_release);
    mTaskStatus.store(STATUS_RUNNING, std::memory_order_release);
}

void cAITask::complete()
{
    mTaskStatus.store(STATUS_DONE, std::memory_order_release);
    mCallback();
}

void cAITask::nextJob()
{
    if (mpCurrentJob)
        mpCurrentJob = mpCurrentJob->mpNext;
    if (!mpCurrentJob)
        mbJobsDone.store(1, std::memory_order_release);
}

void cAITask::runAll()
{
    begin();
    while (!isJobsDone())
        callCurrentJob();
    complete();
}

void cAITask::runFinishJob()
{
    for (cAITaskJobPrim* job = mJobList.getFirst(); job; job = job->mpNext) {
        if (job->mKind == cAITaskJobPrim::KIND_FINISH) {
            job->mCall();
            return;
        }
    }
}

bool cAITask::run()
{
    // A delay job owns the task until the AI system's step completes it.
    if (isPending() && mResumeMode.load(std::memory_order_acquire) == RESUME_DELAY_JOB)
        return false;

    begin();
    if (mLODLevel != -1 && mpPerformanceInfo) {
        if (const nAI::TaskPerformanceInfo::LOD* lod = mpPerformanceInfo->getLOD(uint32_t(mLODLevel))) {
            mEnablePerformanceManage = lod->mEnablePerformanceManage;
            mOverloadManageType = lod->mOverloadManageType;
            mPerformanceIndicator = lod->mPerformanceIndicator;
        }
    }

    if (mEnablePerformanceManage && !mpPerformanceInfo && sAI::mpInstance)
        mpPerformanceInfo = sAI::mpInstance->findTaskPerformanceInfo(getDTI());
    if (!mEnablePerformanceManage || !mpPerformanceInfo || !sAI::mpInstance) {
        while (!isJobsDone())
            callCurrentJob();
        complete();
        return true;
    }

    mTaskAllowTime = mpPerformanceInfo->mPerformanceIndicator * sAI::mpInstance->mPerformanceIndicator *
                     mPerformanceIndicator * mpPerformanceInfo->mAllowTime;
    const uint32_t overload =
        mOverloadManageType != OVERLOAD_NONE ? mOverloadManageType : mpPerformanceInfo->mOverloadManageType;
    if (runBudgeted()) {
        complete();
        return true;
    }

    switch (overload) {
        case OVERLOAD_RESUME:
            mResumeMode.store(RESUME_BUDGET, std::memory_order_release);
            sAI::mpInstance->addPendingTask(this);
            break;
        case OVERLOAD_DELAY_JOB:
            mResumeMode.store(RESUME_DELAY_JOB, std::memory_order_release);
            sAI::mpInstance->addPendingTask(this);
            if (!queueDelayJob(0))
                mResumeMode.store(RESUME_BUDGET, std::memory_order_release);
            break;
        case OVERLOAD_FINISH:
            runFinishJob();
            complete();
            break;
        default:
            break;
    }
    return false;
}

bool cAITask::runBudgeted()
{
    sAI* ai = sAI::mpInstance;
    if (!ai)
        return isJobsDone();
    const uint64_t start = ai->readCounter();
    const uint64_t budget = nAI::secondsToTicks(ai->mCpuClock, mTaskAllowTime);
    if (isJobsDone())
        return true;
    for (;;) {
        callCurrentJob();
        if (ai->readCounter() - start >= budget)
            return isJobsDone();
        if (isJobsDone())
            return true;
    }
}

bool cAITask::queueDelayJob(uint32_t argument)
{
    sMain* main = sMain::mpInstance;
    if (!main)
        return false;
    mbDelayJobActive.store(true, std::memory_order_release);
    if (main->addDelayJob<&cAITask::delayJob>(this, argument) != sMain::kDelayJobRefused)
        return true;
    mbDelayJobActive.store(false, std::memory_order_release);
    return false;
}

void cAITask::delayJob(uint32_t argument)
{
    callCurrentJob();
    if (!isJobsDone()) {
        sMain* main = sMain::mpInstance;
        if (main && main->addDelayJob<&cAITask::delayJob>(this, argument) != sMain::kDelayJobRefused)
            return;
        // The ring is full: the AI system's next step goes on with budgets.
        mResumeMode.store(RESUME_BUDGET, std::memory_order_release);
    }
    // Last access: from here the AI system may complete and the owner
    // delete the task.
    mbDelayJobActive.store(false, std::memory_order_release);
}

void cAITask::resumeJob()
{
    bool done = false;
    switch (mResumeMode.load(std::memory_order_acquire)) {
        case RESUME_BUDGET:
            // A delay job that fell back may still be letting go.
            if (mbDelayJobActive.load(std::memory_order_acquire))
                return;
            done = runBudgeted();
            break;
        case RESUME_DELAY_JOB:
            done = !mbDelayJobActive.load(std::memory_order_acquire) && isJobsDone();
            break;
        default:
            return;
    }
    if (!done)
        return;
    complete();
    if (sAI::mpInstance)
        sAI::mpInstance->removePendingTask(this);
}
