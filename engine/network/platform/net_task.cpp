#include "engine/network/platform/net_task.h"

#include <atomic>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_core.h"

namespace {

std::atomic<uint32_t> gSequence{0};

} // namespace

KxNetTask::KxNetTask(int32_t kind, uint32_t sequence, uint32_t flags)
    : mId(kind), mSequence(sequence), mIsNeedAnswer(flags & FLAG_NEED_ANSWER), mIsFinalize(flags & FLAG_FINALIZE),
      mIsReentrant(flags & FLAG_REENTRANT)
{}

KxNetTask::~KxNetTask()
{
    for (uintptr_t& word : mArguments)
        word = 0;
    for (uintptr_t& word : mResults)
        word = 0;
}

void KxNetTask::registerProperties(KxPropertyList* list)
{
    KxNetObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mId", mId));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mSequence", mSequence));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mStatus", mStatus));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mArgumentNum", mArgumentNum));
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mPhase", mPhase));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U64>(this, "mStartTime", mStartTime));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U64>(this, "mLimitTime", mLimitTime));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsAbort", mIsAbort));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsNeedAnswer", mIsNeedAnswer));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsFinalize", mIsFinalize));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsReentrant", mIsReentrant));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mIsMove", mIsMove));
}

uintptr_t KxNetTask::argument(int32_t index) const
{
    return index >= 0 && index < mArgumentNum ? mArguments[index] : 0;
}

void KxNetTask::setArguments(int32_t count, const uintptr_t* arguments)
{
    mArgumentNum = count < 0 || !arguments ? 0 : (count > kMaxArguments ? kMaxArguments : count);
    for (int32_t i = 0; i < mArgumentNum; ++i)
        mArguments[i] = arguments[i];
}

uintptr_t KxNetTask::result(int32_t index) const
{
    return index >= 0 && index < kMaxArguments ? mResults[index] : 0;
}

void KxNetTask::setResult(int32_t index, uintptr_t value)
{
    if (index >= 0 && index < kMaxArguments)
        mResults[index] = value;
}

void KxNetTask::setLimit(uint64_t milliseconds)
{
    mStartTime = KxNetClock::instance().now();
    mLimitTime = milliseconds;
}

bool KxNetTask::isTimedOut() const
{
    return mLimitTime != 0 && KxNetClock::instance().now() - mStartTime > mLimitTime;
}

uint32_t KxNetTaskQueue::nextSequence()
{
    uint32_t sequence = gSequence.fetch_add(1, std::memory_order_relaxed) + 1;
    while (sequence == 0)
        sequence = gSequence.fetch_add(1, std::memory_order_relaxed) + 1;
    return sequence;
}

KxNetTaskQueue::KxNetTaskQueue(KxNetTaskWorker* worker) : mpWorker(worker) {}

KxNetTaskQueue::~KxNetTaskQueue()
{
    KxNetLock hold(*this);
    for (KxNetTask*& task : mpSlots) {
        if (!task)
            continue;
        task->setStatus(KxNetTask::STATUS_FINISHED);
        if (mpWorker)
            mpWorker->finishedTask(*task);
        delete task;
        task = nullptr;
    }
}

void KxNetTaskQueue::addTask(uint32_t* outSequence, int32_t kind, uint32_t flags, int32_t count,
                             const uintptr_t* arguments)
{
    uint32_t sequence = 0;
    {
        KxNetLock hold(*this);
        int32_t free = -1;
        for (int32_t i = 0; i < kSlots && free < 0; ++i)
            if (!mpSlots[i])
                free = i;
        if (free >= 0) {
            auto* task = new KxNetTask(kind, nextSequence(), flags);
            if (task) {
                task->setArguments(count, arguments);
                mpSlots[free] = task;
                if (mpWorker && mpWorker->beginTask(*task) < 0)
                    task->setStatus(KxNetTask::STATUS_REFUSED);
                sequence = task->sequence();
            }
        }
    }
    if (outSequence)
        *outSequence = sequence;
}

void KxNetTaskQueue::finish(KxNetTask& task)
{
    task.setStatus(KxNetTask::STATUS_FINISHED);
    if (mpWorker)
        mpWorker->finishedTask(task);
    if (task.isMoved())
        mLastFinish = !task.isFinalize();
}

void KxNetTaskQueue::step()
{
    KxNetLock hold(*this);
    int32_t visited[kSlots];
    int32_t visitedCount = 0;
    for (KxNetTask* task : mpSlots) {
        if (!task)
            continue;
        bool seen = false;
        for (int32_t i = 0; i < visitedCount; ++i)
            seen |= visited[i] == task->kind();
        visited[visitedCount++] = task->kind();
        if (seen && !task->isReentrant())
            continue;
        if (task->status() == KxNetTask::STATUS_WAITING) {
            if (!mpWorker || !mpWorker->admitTask(*task))
                continue;
            task->setStatus(KxNetTask::STATUS_RUNNING);
        }
        if (task->status() == KxNetTask::STATUS_RUNNING) {
            const int32_t done = mpWorker ? mpWorker->runTask(*task) : 1;
            task->setMoved();
            if (done != 0)
                finish(*task);
        } else if (task->status() == KxNetTask::STATUS_REFUSED) {
            if (mpWorker)
                mpWorker->refusedTask(*task);
            finish(*task);
        }
    }
    int32_t kept = 0;
    for (KxNetTask*& task : mpSlots) {
        KxNetTask* current = task;
        task = nullptr;
        if (!current)
            continue;
        if (current->status() == KxNetTask::STATUS_FINISHED)
            delete current;
        else
            mpSlots[kept++] = current;
    }
}

bool KxNetTaskQueue::hasTasks()
{
    KxNetLock hold(*this);
    for (KxNetTask* task : mpSlots)
        if (task)
            return true;
    return false;
}

void KxNetTaskQueue::pumpUntilIdle(const std::function<void()>& ownerUpdate)
{
    while (hasTasks()) {
        if (KxNetCore* core = KxNetCore::get())
            core->update();
        ownerUpdate();
        KxNetClock::instance().sleep(kNetPumpSleepMs);
    }
}

bool KxNetTaskQueue::isRunning(int32_t kind)
{
    KxNetLock hold(*this);
    for (KxNetTask* task : mpSlots)
        if (task && task->kind() == kind && task->status() == KxNetTask::STATUS_RUNNING)
            return true;
    return false;
}

bool KxNetTaskQueue::cancel(uint32_t sequence)
{
    KxNetLock hold(*this);
    for (KxNetTask* task : mpSlots) {
        if (task && sequence != 0 && task->sequence() == sequence) {
            task->setAborted();
            return true;
        }
    }
    return false;
}

KxNetTask* KxNetTaskQueue::at(int32_t slot)
{
    KxNetLock hold(*this);
    return slot >= 0 && slot < kSlots ? mpSlots[slot] : nullptr;
}
