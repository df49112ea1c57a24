#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/framework/inflate_stream.h"
#include "engine/framework/resource_system.h"
#include "platform/event.h"
#include "platform/thread.h"

// The archive decompression pipeline of the resource system: the thread
// that loads an archive reads its data once, front to back, in 128 KiB
// requests into a ring buffer, while up to three workers inflate and load
// different entries (jobs) at the same time. One archive at a time; owned
// by sResource, its workers live from startWorkers to stopWorkers.
class sResource::ArchivePipeline {
public:
    // One archive entry to load.
    struct Job {
        cResource* mpResource = nullptr;
        // Relative to the first job's offset.
        uint32_t mOffset = 0;
        uint32_t mSize = 0;
        uint32_t mCompressedSize = 0;
        // Compressed bytes the job no longer needs.
        uint32_t mConsumed = 0;
        // JobFlag bits; bits 2-3 the worker index.
        uint32_t mFlags = 0;
    };

    enum JobFlag : uint32_t {
        JOB_DONE = 1,
        JOB_LOADED = 2,
        // The key of an earlier job of the same archive: never loaded twice.
        JOB_DUPLICATE = 0x80000000,
    };

    ArchivePipeline(sResource& owner, uint32_t ringSize, uint32_t workerCount);
    // Stops the workers and frees the ring.
    ~ArchivePipeline();
    ArchivePipeline(const ArchivePipeline&) = delete;
    ArchivePipeline& operator=(const ArchivePipeline&) = delete;

    void startWorkers();
    // Ends the workers; later calls do nothing.
    void stopWorkers();

    // Takes the archive's data stream, positioned at the first job's data.
    // False when the pipeline has no ring or serves another archive.
    bool start(KxStream* data);
    // The entry's resource (a placeholder or the cached one) with a
    // reference for the archive; null when the job table is full.
    cResource* addJob(const char* path, const KxDTI* type, uint32_t offset, uint32_t compressedSize, uint32_t size,
                      uint32_t quality);
    // Reads the data and waits for every job; true when all loaded.
    bool decode(rArchive* archive);

    uint32_t getWorkerCount() const { return mWorkerCount; }
    uint32_t getRingSize() const { return mRingSize; }

    // For a job's stream: the next run of its compressed data from the
    // ring, waiting until it has been read; false when the archive is
    // cancelled or the data will never come.
    bool waitForInput(Job& job, uint32_t consumed, const uint8_t** data, uint32_t* length);
    void noteConsumed(Job& job, uint32_t consumed);

private:
    struct Worker {
        ArchivePipeline* mpOwner = nullptr;
        uint32_t mIndex = 0;
        std::optional<platform::Thread> mThread;
        // Auto-reset: the archive's thread starts a worker, which signals
        // when it takes no more jobs.
        platform::Event mStart;
        platform::Event mFinish;
    };

    static uint32_t workerEntry(void* record);
    void workerMain(Worker& worker);
    // With the pipeline lock held: the next job to hand out, or null when
    // none is left or the archive is cancelled; waits (releasing the lock)
    // while its data has not begun to arrive.
    Job* takeJob(std::unique_lock<std::mutex>& lock, uint32_t workerIndex);
    void runJob(Job& job, uint32_t workerIndex);
    // Pipeline lock held: walks the finished jobs. False when one failed.
    bool settleJobs();
    bool isCancelled() const;

    sResource& mOwner;
    KxAllocator* mpAllocator;
    uint8_t* mpRing = nullptr;
    uint32_t mRingSize;
    uint32_t mWorkerCount;
    Worker mWorkers[kMaxWorkers];
    std::atomic<bool> mbQuit{false};
    bool mbWorkersStarted = false;
    // Set from start to the end of decode.
    std::atomic<bool> mbBusy{false};

    // Guards everything below; mProgress is signalled whenever data arrives,
    // a job finishes or gives up ring space, or the archive is cancelled.
    std::mutex mLock;
    std::condition_variable mProgress;
    KxStream* mpData = nullptr;
    rArchive* mpArchive = nullptr;
    // Bytes of the archive from the first job's offset on.
    uint32_t mDataSize = 0;
    // Bytes read into the ring (P) and the oldest still needed (C).
    uint32_t mReadPosition = 0;
    uint32_t mConsumedPosition = 0;
    uint32_t mJobCount = 0;
    uint32_t mNextJob = 0;
    uint32_t mFirstUnfinished = 0;
    bool mbCancel = false;
    // A read came back empty before the end: waiting jobs give up.
    bool mbInputEnded = false;
    Job mJobs[kMaxArchiveJobs];
};

// The stream over one job's entry, inflating from the ring.
class sResource::DecompressStream : public cInflateStream {
public:
    DecompressStream(ArchivePipeline& pipeline, ArchivePipeline::Job& job);

protected:
    bool nextInput(const uint8_t** data, uint32_t* length) override;
    void afterRead(uint64_t consumed) override;

private:
    ArchivePipeline& mPipeline;
    ArchivePipeline::Job& mJob;
    // Compressed bytes handed to zlib so far.
    uint32_t mHandedOut = 0;
};
