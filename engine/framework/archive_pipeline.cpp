#include "engine/framework/archive_pipeline.h"

#include <algorithm>
#include <chrono>

#include "engine/core/memory/allocator.h"
#include "engine/framework/archive.h"

namespace {

constexpr uint32_t kChunk = sResource::kChunkSize;

// The ring holds whole chunks: the chunk a worker inflates from, the
// chunk in flight and at least one between them.
uint32_t usableRingSize(uint32_t requested)
{
    return std::max(requested - requested % kChunk, 3 * kChunk);
}

// Progress of this pipeline wakes a waiter at once; the timeout only
// bounds how late it sees what changes elsewhere (an archive cancelled, a
// cached resource loaded by another thread).
constexpr std::chrono::milliseconds kOutsideCheck{1};

} // namespace

sResource::ArchivePipeline::ArchivePipeline(sResource& owner, uint32_t ringSize, uint32_t workerCount)
    : mOwner(owner), mpAllocator(sResource::DTI().getAllocator()), mRingSize(usableRingSize(ringSize)),
      mWorkerCount(std::clamp(workerCount, 1u, kMaxWorkers))
{
    mpRing = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(mRingSize, 16)) : nullptr;
}

sResource::ArchivePipeline::~ArchivePipeline()
{
    stopWorkers();
    if (mpRing)
        mpAllocator->free(mpRing);
}

void sResource::ArchivePipeline::startWorkers()
{
    if (mbWorkersStarted)
        return;
    mbWorkersStarted = true;
    for (uint32_t i = 0; i < mWorkerCount; ++i) {
        Worker& worker = mWorkers[i];
        worker.mpOwner = this;
        worker.mIndex = i;
        worker.mThread.emplace(&ArchivePipeline::workerEntry, &worker, 0, "ArchiveWorker");
        worker.mThread->resume();
    }
}

void sResource::ArchivePipeline::stopWorkers()
{
    if (!mbWorkersStarted)
        return;
    mbQuit.store(true, std::memory_order_release);
    for (uint32_t i = 0; i < mWorkerCount; ++i)
        mWorkers[i].mStart.set();
    for (uint32_t i = 0; i < mWorkerCount; ++i) {
        mWorkers[i].mThread->wait();
        mWorkers[i].mThread.reset();
    }
    mbWorkersStarted = false;
}

bool sResource::ArchivePipeline::start(KxStream* data)
{
    if (!mpRing || !data || !mbWorkersStarted || mbBusy.exchange(true, std::memory_order_acq_rel))
        return false;
    const uint32_t size = data->getSize();
    const uint32_t at = data->tell();
    std::lock_guard guard(mLock);
    mpData = data;
    mpArchive = nullptr;
    mDataSize = size > at ? size - at : 0;
    mReadPosition = 0;
    mConsumedPosition = 0;
    mJobCount = 0;
    mNextJob = 0;
    mFirstUnfinished = 0;
    mbCancel = false;
    mbInputEnded = false;
    return true;
}

cResource* sResource::ArchivePipeline::addJob(const char* path, const KxDTI* type, uint32_t offset,
                                              uint32_t compressedSize, uint32_t size, uint32_t quality)
{
    if (mJobCount >= kMaxArchiveJobs)
        return nullptr;
    cResource* resource = mOwner.createPlaceholder(type, path, size, quality);
    if (!resource)
        return nullptr;
    std::lock_guard guard(mLock);
    // The same key twice in one archive: only the first job loads it.
    bool duplicate = false;
    for (uint32_t i = 0; i < mJobCount && !duplicate; ++i)
        duplicate = mJobs[i].mpResource == resource;
    Job& job = mJobs[mJobCount++];
    job = Job{};
    job.mpResource = resource;
    job.mOffset = offset;
    job.mSize = size;
    job.mCompressedSize = compressedSize;
    job.mFlags = duplicate ? uint32_t(JOB_DUPLICATE) : 0u;
    return resource;
}

bool sResource::ArchivePipeline::isCancelled() const
{
    return mbCancel || mbQuit.load(std::memory_order_acquire);
}

bool sResource::ArchivePipeline::settleJobs()
{
    bool ok = true;
    uint32_t i = mFirstUnfinished;
    for (; i < mJobCount && (mJobs[i].mFlags & JOB_DONE); ++i)
        if (mJobs[i].mpResource->getState() & cResource::STATE_FAILED)
            ok = false;
    mFirstUnfinished = i;
    mConsumedPosition = i < mJobCount ? mJobs[i].mOffset + mJobs[i].mConsumed : mDataSize;
    return ok;
}

bool sResource::ArchivePipeline::decode(rArchive* archive)
{
    KxStream* data = mpData;
    {
        std::lock_guard guard(mLock);
        mpArchive = archive;
    }
    for (uint32_t i = 0; i < mWorkerCount; ++i) {
        mWorkers[i].mFinish.reset();
        mWorkers[i].mStart.set();
    }

    // The reads are synchronous: this thread has nothing else to do while
    // one runs, the workers inflate meanwhile, and a background read costs
    // a thread start per chunk on this platform.
    uint32_t pending = std::min(kChunk, mDataSize);
    uint32_t got = pending ? data->read(mpRing, pending) : 0;
    bool ok = true;
    for (;;) {
        bool done = false;
        bool wantRead = false;
        uint32_t skip = 0;
        std::unique_lock lock(mLock);
        // Data arrived, or the archive is given up: waiting workers go on.
        bool progressed = pending != 0;
        if (pending) {
            if (got == 0)
                mbInputEnded = true;
            mReadPosition += got;
        }
        pending = 0;
        if (archive->getState() & cResource::STATE_CANCELLED) {
            progressed |= !mbCancel;
            mbCancel = true;
        }
        if (!settleJobs()) {
            ok = false;
            progressed |= !mbCancel;
            mbCancel = true;
        }
        if (mFirstUnfinished >= mJobCount) {
            done = true;
        } else if (isCancelled() && mFirstUnfinished >= mNextJob) {
            ok = false;
            done = true;
        } else if (!isCancelled() && !mbInputEnded && mReadPosition < mDataSize) {
            const uint32_t span = mReadPosition > mConsumedPosition ? mReadPosition - mConsumedPosition : 0;
            wantRead = span < mRingSize - 2 * kChunk;
            if (wantRead && mConsumedPosition >= mReadPosition + kChunk)
                skip = (mConsumedPosition - mReadPosition) / kChunk * kChunk;
        }
        if (progressed)
            mProgress.notify_all();
        if (done)
            break;
        if (!wantRead) {
            mProgress.wait_for(lock, kOutsideCheck);
            continue;
        }
        lock.unlock();
        if (skip) {
            data->skip(static_cast<int32_t>(skip));
            lock.lock();
            mReadPosition += skip;
            mProgress.notify_all();
            lock.unlock();
        }
        // Only this thread moves the read position.
        pending = std::min(kChunk, mDataSize - mReadPosition);
        got = data->read(mpRing + mReadPosition % mRingSize, pending);
    }

    for (uint32_t i = 0; i < mWorkerCount; ++i)
        mWorkers[i].mFinish.wait();
    if (ok) {
        for (uint32_t i = 0; i < mJobCount && ok; ++i) {
            cResource* resource = mJobs[i].mpResource;
            if (!(mJobs[i].mFlags & JOB_LOADED))
                continue;
            ok = resource->afterLoad();
            resource->addState(ok ? cResource::STATE_LOADED : cResource::STATE_FAILED);
        }
    }
    {
        std::lock_guard guard(mLock);
        mpData = nullptr;
        mpArchive = nullptr;
        mJobCount = 0;
    }
    mbBusy.store(false, std::memory_order_release);
    return ok;
}

uint32_t sResource::ArchivePipeline::workerEntry(void* record)
{
    auto* worker = static_cast<Worker*>(record);
    worker->mpOwner->workerMain(*worker);
    return 0;
}

void sResource::ArchivePipeline::workerMain(Worker& worker)
{
    for (;;) {
        worker.mStart.wait();
        if (mbQuit.load(std::memory_order_acquire))
            return;
        for (;;) {
            std::unique_lock lock(mLock);
            Job* job = takeJob(lock, worker.mIndex);
            lock.unlock();
            if (!job)
                break;
            runJob(*job, worker.mIndex);
        }
        worker.mFinish.set();
    }
}

sResource::ArchivePipeline::Job* sResource::ArchivePipeline::takeJob(std::unique_lock<std::mutex>& lock,
                                                                     uint32_t workerIndex)
{
    for (;;) {
        if (isCancelled() || mNextJob >= mJobCount)
            return nullptr;
        Job& job = mJobs[mNextJob];
        const bool ready = job.mOffset < mReadPosition || mReadPosition >= mDataSize || mbInputEnded ||
                           (job.mFlags & JOB_DUPLICATE) || job.mpResource->isLoaded();
        if (ready) {
            ++mNextJob;
            job.mFlags |= workerIndex << 2;
            return &job;
        }
        mProgress.wait_for(lock, kOutsideCheck);
    }
}

void sResource::ArchivePipeline::runJob(Job& job, uint32_t)
{
    cResource* resource = job.mpResource;
    bool loadedHere = false;
    // A cached resource another thread loads is only held, never loaded
    // again under it.
    if (!(job.mFlags & JOB_DUPLICATE) && !resource->isLoaded() && resource->claimLoad()) {
        rArchive* archive;
        {
            std::lock_guard guard(mLock);
            archive = mpArchive;
        }
        // An archive entry takes the archive being decoded as its parent.
        rArchive::LoadScope scope(archive);
        DecompressStream stream(*this, job);
        if (job.mSize != 0 && resource->load(&stream)) {
            resource->setTag(mOwner.nextLoadTag());
            loadedHere = true;
        } else {
            resource->addState(cResource::STATE_FAILED);
        }
    }
    std::lock_guard guard(mLock);
    job.mConsumed = job.mCompressedSize;
    job.mFlags |= JOB_DONE | (loadedHere ? uint32_t(JOB_LOADED) : 0u);
    mProgress.notify_all();
}

bool sResource::ArchivePipeline::waitForInput(Job& job, uint32_t consumed, const uint8_t** data, uint32_t* length)
{
    std::unique_lock lock(mLock);
    job.mConsumed = consumed;
    // The ring space behind the job may be what the reader waits for.
    mProgress.notify_all();
    if (consumed >= job.mCompressedSize)
        return false;
    const uint32_t start = job.mOffset + consumed;
    const uint32_t at = start % mRingSize;
    const uint32_t run = std::min({job.mCompressedSize - consumed, kChunk, mRingSize - at});
    for (;;) {
        if (isCancelled() || (mbInputEnded && mReadPosition < start + run))
            return false;
        if (mReadPosition >= start + run)
            break;
        mProgress.wait_for(lock, kOutsideCheck);
    }
    *data = mpRing + at;
    *length = run;
    return true;
}

void sResource::ArchivePipeline::noteConsumed(Job& job, uint32_t consumed)
{
    std::lock_guard guard(mLock);
    job.mConsumed = consumed;
    mProgress.notify_all();
}

sResource::DecompressStream::DecompressStream(ArchivePipeline& pipeline, ArchivePipeline::Job& job)
    : mPipeline(pipeline), mJob(job)
{
    begin(job.mSize);
}

bool sResource::DecompressStream::nextInput(const uint8_t** data, uint32_t* length)
{
    if (!mPipeline.waitForInput(mJob, mHandedOut, data, length))
        return false;
    mHandedOut += *length;
    return true;
}

void sResource::DecompressStream::afterRead(uint64_t consumed)
{
    mPipeline.noteConsumed(mJob, static_cast<uint32_t>(consumed));
}
