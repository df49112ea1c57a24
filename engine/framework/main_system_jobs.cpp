// The main system's job workers and delay-job threads.
#include <algorithm>
#include <cstdio>

#include "engine/core/object/assert.h"
#include "engine/framework/main_system.h"
#include "platform/process.h"

namespace {

// Set once by each worker and delay-job thread for its whole life.
thread_local int32_t tJobThreadIndex = -1;
thread_local int32_t tDelayJobThreadIndex = -1;
// The calling thread's id, read from the system once.
thread_local const uint32_t tThreadId = platform::currentThreadId();

// Win32's below-normal priority step.
constexpr int kBelowNormalPriority = -1;

} // namespace

uint32_t sMain::jobThreadNumFor(uint32_t logicalProcessors)
{
    const uint32_t count = std::clamp(logicalProcessors, 1u, kMaxJobThreads);
    return count >= 4 ? count - 1 : count;
}

void sMain::setJobThreadNum(uint32_t count)
{
    mConfiguredJobThreadNum = std::clamp(count, 1u, kMaxJobThreads);
}

void sMain::setJobThreadNumFromProperty(uint32_t count)
{
    mConfiguredJobThreadNum = std::clamp(count, 1u, std::min(mCPULogicalProcessorNum, kMaxJobThreads));
}

void sMain::setJobThreadContext(uint32_t index, uintptr_t context)
{
    if (index < kMaxJobThreads)
        mJobThreads[index].mContext = context;
}

int32_t sMain::getJobThreadIndex() const
{
    return tThreadId == mMainThreadId ? 0 : tJobThreadIndex;
}

int32_t sMain::getDelayJobThreadIndex() const
{
    return tThreadId == mMainThreadId ? 0 : tDelayJobThreadIndex;
}

void sMain::createJobThreads()
{
    mbWorkersCreated = true;
    for (uint32_t i = 1; i < kMaxJobThreads; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "JobThread%u", i);
        mJobThreads[i].mThread.emplace(&jobThreadEntry, &mJobThreads[i], 0, name);
    }
    // Each worker signals once when it is up.
    for (uint32_t i = 1; i < kMaxJobThreads; ++i) {
        JobThreadRecord& record = mJobThreads[i];
        record.mbEnabled = record.mThread->resume();
        if (record.mbEnabled)
            record.mDone.wait();
    }
}

uint32_t sMain::jobThreadEntry(void* record)
{
    auto& self = *static_cast<JobThreadRecord*>(record);
    tJobThreadIndex = static_cast<int32_t>(self.mIndex);
    self.mpOwner->jobThreadMain(self);
    return 0;
}

void sMain::jobThreadMain(JobThreadRecord& record)
{
    record.mDone.set();
    while (!record.mbQuit.load(std::memory_order_acquire)) {
        if (record.mStart.wait()) {
            mJobList.runClaimed(record.mContext);
            record.mDone.set();
        }
    }
}

void sMain::runJobs()
{
    if (mJobList.isEmpty())
        return;
    KX_ASSERT(!mbRunningJobs, "sMain::runJobs: a job list started from one of its own jobs");
    if (!mbWorkersCreated && !mbReleased)
        createJobThreads();
    mbRunningJobs = true;
    mJobList.beginRun();

    // After release the workers are gone: the caller runs everything.
    const uint32_t threads = mbReleased ? 1 : mJobThreadNum;
    if (mJobList.getCount() == 1 || threads <= 1) {
        mJobList.runClaimed(mJobThreads[0].mContext);
        mJobList.clear();
        mbRunningJobs = false;
        return;
    }

    setMultiThread(true);
    platform::Event* done[kMaxJobThreads];
    uint32_t started = 0;
    for (uint32_t i = 1; i < threads; ++i) {
        JobThreadRecord& record = mJobThreads[i];
        if (!record.mbEnabled)
            continue;
        record.mDone.reset();
        record.mStart.set();
        done[started++] = &record.mDone;
    }
    mJobList.runClaimed(mJobThreads[0].mContext);
    platform::Event::waitAll({done, started});
    setMultiThread(false);
    mJobList.clear();
    mbRunningJobs = false;
}

void sMain::createDelayJobThreads()
{
    mDelayJobThreadNum = std::clamp(mCPULogicalProcessorNum, 1u, kMaxDelayJobThreads);
    for (uint32_t i = 0; i < mDelayJobThreadNum; ++i) {
        DelayJobThreadRecord& record = mDelayJobThreads[i];
        record.mpOwner = this;
        record.mIndex = i + 1;
        char name[32];
        std::snprintf(name, sizeof(name), "DelayJob%u", record.mIndex);
        record.mThread.emplace(&delayJobThreadEntry, &record, 0, name);
        // Best effort: never delays a frame when the system grants it.
        record.mThread->setPriority(kBelowNormalPriority);
    }
}

void sMain::startDelayJobThreads()
{
    mbDelayJobThreadsStarted = true;
    for (uint32_t i = 0; i < mDelayJobThreadNum; ++i)
        mDelayJobThreads[i].mbEnabled = mDelayJobThreads[i].mThread->resume();
}

uint32_t sMain::delayJobThreadEntry(void* record)
{
    auto& self = *static_cast<DelayJobThreadRecord*>(record);
    tDelayJobThreadIndex = static_cast<int32_t>(self.mIndex);
    self.mpOwner->delayJobThreadMain(self);
    return 0;
}

void sMain::delayJobThreadMain(DelayJobThreadRecord& record)
{
    while (!record.mbQuit.load(std::memory_order_acquire)) {
        if (!mDelayJobSemaphore.wait())
            continue;
        // The entry is copied out under the lock: once the read counter has
        // moved on, a writer may reuse the slot.
        DelayJob job;
        {
            ScopedLock guard(*this);
            if (mDelayJobReadPt == mDelayJobWritePt)
                continue; // a wake-up of release
            DelayJob& slot = mDelayJobs[mDelayJobReadPt % kDelayJobCapacity];
            job = slot;
            slot = DelayJob{};
            ++mDelayJobReadPt;
        }
        if (job.mpCall)
            job.mpCall(job.mpObject, job.mArgument);
    }
}

uint64_t sMain::addDelayCall(void* object, DelayCall call, uintptr_t argument)
{
    uint64_t sequence;
    {
        ScopedLock guard(*this);
        if (mbReleased || mDelayJobWritePt - mDelayJobReadPt >= kDelayJobCapacity)
            return kDelayJobRefused;
        if (!mbDelayJobThreadsStarted)
            startDelayJobThreads();
        sequence = mDelayJobWritePt++;
        mDelayJobs[sequence % kDelayJobCapacity] = DelayJob{object, call, argument};
    }
    mDelayJobSemaphore.release(1);
    return sequence;
}

uint64_t sMain::getDelayJobWritePt()
{
    ScopedLock guard(*this);
    return mDelayJobWritePt;
}

uint64_t sMain::getDelayJobReadPt()
{
    ScopedLock guard(*this);
    return mDelayJobReadPt;
}

void sMain::release()
{
    bool delayThreadsStarted;
    {
        // Under the lock: addDelayJob refuses from here on.
        ScopedLock guard(*this);
        if (mbReleased)
            return;
        mbReleased = true;
        delayThreadsStarted = mbDelayJobThreadsStarted;
    }
    stopDelayJobThreads(delayThreadsStarted);
    stopJobThreads();
}

void sMain::stopDelayJobThreads(bool started)
{
    for (uint32_t i = 0; i < mDelayJobThreadNum; ++i)
        mDelayJobThreads[i].mbQuit.store(true, std::memory_order_release);
    if (started) {
        mDelayJobSemaphore.release(mDelayJobThreadNum);
        for (uint32_t i = 0; i < mDelayJobThreadNum; ++i)
            if (mDelayJobThreads[i].mbEnabled)
                mDelayJobThreads[i].mThread->wait();
    }
    // Threads never resumed go without running.
    for (uint32_t i = 0; i < mDelayJobThreadNum; ++i)
        mDelayJobThreads[i].mThread.reset();
}

void sMain::stopJobThreads()
{
    if (!mbWorkersCreated)
        return;
    for (uint32_t i = 1; i < kMaxJobThreads; ++i) {
        JobThreadRecord& record = mJobThreads[i];
        record.mbQuit.store(true, std::memory_order_release);
        record.mDone.reset();
        record.mStart.set();
        if (record.mbEnabled)
            record.mThread->wait();
        record.mThread.reset();
    }
}
