#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/core/base/string.h"
#include "engine/framework/job_list.h"
#include "engine/framework/system.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

class KxStream;

// The engine's main system: it times frames, runs job lists on a pool of
// workers together with the calling thread, runs delayed jobs on a few
// low-priority threads and knows the processor. The game derives its own
// main system, which builds every other system after this one, steps them
// after this one's move and deletes them in its destructor. One instance at
// a time, reached through mpInstance; the application's main thread creates
// it from its type record, calls move once a frame and deletes it.
class sMain : public cSystem {
    KX_DTI_DECLARE(sMain)

public:
    // Job threads: the calling thread (index 0) and workers 1-15.
    static constexpr uint32_t kMaxJobThreads = 16;
    static constexpr uint32_t kMaxDelayJobThreads = 8;
    // Delayed jobs written and not yet taken by a delay-job thread.
    static constexpr uint32_t kDelayJobCapacity = 4096;
    // What addDelayJob answers when the ring is full.
    static constexpr uint64_t kDelayJobRefused = ~uint64_t(0);

    // One job worker; record 0 stands for the calling thread and only its
    // context word is used.
    struct JobThreadRecord {
        // Handed to context jobs run on this thread (0 unless a list's user
        // sets it, as the unit system does with its per-thread draw lists).
        uintptr_t mContext = 0;
        sMain* mpOwner = nullptr;
        std::optional<platform::Thread> mThread;
        // Auto-reset: the worker waits on start, signals done.
        platform::Event mStart;
        platform::Event mDone;
        uint32_t mIndex = 0;
        // The thread runs; false when the system refused to start it.
        bool mbEnabled = false;
        std::atomic<bool> mbQuit{false};
    };

    // One delay-job thread, index 1 to 8.
    struct DelayJobThreadRecord {
        sMain* mpOwner = nullptr;
        std::optional<platform::Thread> mThread;
        uint32_t mIndex = 0;
        bool mbEnabled = false;
        std::atomic<bool> mbQuit{false};
    };

    // Probes the processor (a processor without SSE2 is a fatal error),
    // sorts the type records, creates the delay-job threads (they start at
    // the first delayed job), makes this object mpInstance and, when the
    // application exists, registers the "JobThread" item. On the thread
    // that will run the frames, which also deletes it.
    sMain();
    // Runs release and clears mpInstance.
    ~sMain() override;

    void registerProperties(KxPropertyList* list) override;
    // The frame timer (updateFrameTimer); the game's main system calls it
    // first in its own move.
    void move() override;
    // Pause, "Skip", the application's configuration items and "Exit".
    void createMenuProperty(KxPropertyList* menu) override;

    // False while something refuses to let the window close.
    virtual bool canClose();
    // Stops the delay-job threads and the job workers; later calls do
    // nothing. Pending delayed jobs are dropped. A derived class that
    // overrides a thread body calls it in its own destructor.
    virtual void release();
    // The main system's properties as property-tree XML: the scene text
    // ("Qarframe Scene 1.0", scene mode) and the configuration text
    // ("Qarframe Config 1.0", configuration mode: the frame-rate settings
    // and the job-thread count). False when the stream refuses; a load
    // from a stream that cannot be read changes nothing.
    virtual bool saveScene(KxStream* stream);
    virtual bool loadScene(KxStream* stream);
    virtual bool saveConfig(KxStream* stream);
    virtual bool loadConfig(KxStream* stream);
    // The bodies of the two kinds of thread.
    virtual void jobThreadMain(JobThreadRecord& record);
    virtual void delayJobThreadMain(DelayJobThreadRecord& record);

    // ---- Frames ----

    // Takes the job-thread count, handles pause and single step, measures
    // the frame rate and hands out this frame's delta time, waiting when
    // frames come faster than allowed. Runs sync point 0.
    void updateFrameTimer();
    // Starts delta time afresh: the next frame counts as one frame.
    void resetFrame();
    // mTimer and mFrameTimer count from now.
    void resetTimer();
    // Locks frames to the nominal rate (on) or lets them run up to the
    // highest rate (off); also resetFrame.
    void setFrameWait(bool on);
    // While paused, lets exactly one more frame run.
    void step();
    // Has the allocators that other threads keep using while the program
    // shuts down (the resource, system and array classes', the temporary,
    // global and text ones) lock on every operation. Main thread; only an
    // allocator without the lock bit is written.
    static void markSharedAllocators();
    // Marks quit and asks the application to close its main window.
    void quit();
    bool isQuit() const { return mbQuit.load(std::memory_order_acquire); }

    // This frame's delta time, in frames at the nominal rate.
    float getDeltaTime() const { return mDeltaTime; }
    // The nominal rate and the highest rate of free frames; values not
    // above 0 are ignored.
    float getFps() const { return mFps; }
    void setFps(float fps);
    float getMaxFps() const { return mMaxFps; }
    void setMaxFps(float fps);
    bool getFrameWait() const { return mFrameWait; }
    float getGlobalSpeed() const { return mGlobalSpeed; }
    void setGlobalSpeed(float speed) { mGlobalSpeed = speed; }
    // The pause switch; isPaused tells whether this frame is paused.
    bool getPause() const { return mPause; }
    void setPause(bool on) { mPause = on; }
    bool isPaused() const { return mbEffectivePause; }
    // A single step asked for and not yet run.
    bool isStepRequested() const { return mStepCount != 0; }
    // Frames lost to hitches, summed.
    float getDelayFrame() const { return mDelayFrame; }
    float getActualFps() const { return mActualFps; }
    // Milliseconds and whole frames since the timer origin.
    uint64_t getTimer() const { return mTimer; }
    uint32_t getFrameTimer() const { return mFrameTimer; }
    // The clock of the frame timer; the system clock unless a test gives
    // its own, which must outlive this object.
    void setClock(platform::Clock& clock);

    // ---- Processor ----

    uint32_t getCPUCaps() const { return mCPUCaps; }
    uint32_t getCPUCoreNum() const { return mCPUCoreNum; }
    uint32_t getCPULogicalProcessorNum() const { return mCPULogicalProcessorNum; }
    bool isHyperThreading() const { return mbHyperThreading; }
    const KxString& getProcessorName() const { return mProcessorName; }

    // ---- Job lists ----

    // Appends object->Fn(args...) (at most two arguments) to the job list;
    // the context form appends object->Fn(context, args...) (at most one),
    // context being the word of the thread that runs the entry. A full list
    // is run at once and the entry starts a new one. Only the thread that
    // will call runJobs appends, never a job of the running list.
    template <auto Fn, class C, class... A>
    void addJob(C* object, A... args)
    {
        if (mJobList.isFull())
            runJobs();
        mJobList.add<Fn>(object, args...);
    }
    template <auto Fn, class C, class... A>
    void addContextJob(C* object, A... args)
    {
        if (mJobList.isFull())
            runJobs();
        mJobList.addContext<Fn>(object, args...);
    }
    // Runs every appended entry on the calling thread and the workers in
    // use, returns when all are done and empties the list. A list of one
    // entry, or one thread in use, runs on the calling thread alone. The
    // workers are created at the first list. The process-wide multi-thread
    // switch is on while workers run.
    void runJobs();
    int32_t getJobCount() const { return mJobList.getCount(); }
    // 0 on the main thread, 1-15 on a worker, -1 on any other thread.
    int32_t getJobThreadIndex() const;
    // 0 on the main thread, 1-8 on a delay-job thread, -1 elsewhere.
    int32_t getDelayJobThreadIndex() const;
    // The context word of job thread index (0-15) for context jobs.
    void setJobThreadContext(uint32_t index, uintptr_t context);

    // Threads taking part in a job list (the calling thread included).
    uint32_t getJobThreadNum() const { return mJobThreadNum; }
    // The configured count; it takes effect at the next frame. Code may set
    // 1-16 whatever the processor; the "JobThread" item and the property
    // keep to 1 - the logical processor count (at most 16).
    uint32_t getConfiguredJobThreadNum() const { return mConfiguredJobThreadNum; }
    void setJobThreadNum(uint32_t count);
    // The threads in use for a processor count: at most 16, and from 4
    // processors on one less, leaving a processor to the rest.
    static uint32_t jobThreadNumFor(uint32_t logicalProcessors);

    // ---- Delayed jobs ----

    // Queues object->Fn(argument) for a delay-job thread and returns its
    // sequence number (0, 1, 2...), or kDelayJobRefused when
    // kDelayJobCapacity jobs are waiting. Jobs are taken in order of
    // arrival and run concurrently with everything else; completion is the
    // caller's to track. Any thread may add.
    template <auto Fn, class C, class A>
    uint64_t addDelayJob(C* object, A argument)
    {
        using Info = kx_property_detail::MemberFn<decltype(Fn)>;
        static_assert(std::is_base_of_v<typename Info::Class, C> && Info::kArity == 1,
                      "the function is a member of the object's class taking one argument");
        return addDelayCall(static_cast<typename Info::Class*>(object), &delayCall<Fn, typename Info::Class>,
                            nJobWord::toWord(argument));
    }
    uint32_t getDelayJobThreadNum() const { return mDelayJobThreadNum; }

    // ---- Memory ----

    // Makes the allocators of resources, systems and arrays, and the
    // TEMPORARY, GLOBAL and STRING categories' allocators, always take their
    // locks. During construction, before other threads allocate.
    static void setThreadSafeAllocators();

    static sMain* mpInstance;

private:
    using DelayCall = void (*)(void* object, uintptr_t argument);

    struct DelayJob {
        void* mpObject = nullptr;
        DelayCall mpCall = nullptr;
        uintptr_t mArgument = 0;
    };

    // Keyed by the class too (see kx_property_detail::OwnerOf).
    template <auto Fn, class Owner>
    static void delayCall(void* object, uintptr_t argument)
    {
        using Info = kx_property_detail::MemberFn<decltype(Fn)>;
        (static_cast<typename Info::Class*>(object)->*Fn)(nJobWord::fromWord<typename Info::template Arg<0>>(argument));
    }

    bool saveText(KxStream* stream, const char* name, uint32_t mode);
    bool loadText(KxStream* stream, const char* name, uint32_t mode);
    void probeCpu();
    // Adds the counter time since the last reading to the accumulated time.
    void accumulate(uint64_t now);
    uint64_t readCounter();
    void updateActualFps();
    void setJobThreadNumFromProperty(uint32_t count);
    // The delay-job counters, read under the lock.
    uint64_t getDelayJobWritePt();
    uint64_t getDelayJobReadPt();

    void createJobThreads();
    void createDelayJobThreads();
    // Delay-job threads start at the first delayed job, once the object is
    // fully built: their body is a virtual call.
    void startDelayJobThreads();
    // started: the threads were resumed and must be woken and waited for.
    void stopDelayJobThreads(bool started);
    void stopJobThreads();
    uint64_t addDelayCall(void* object, DelayCall call, uintptr_t argument);
    static uint32_t jobThreadEntry(void* record);
    static uint32_t delayJobThreadEntry(void* record);

    // Frame timing; the main thread's only.
    uint64_t mTimer = 0;
    uint64_t mTimerOrigin = 0;
    uint32_t mFrameTimer = 0;
    float mFps = 60.0f;
    float mMaxFps = 3000.0f;
    bool mFrameWait = false;
    float mActualFps = 0.0f;
    // Counter ticks times mFps, summed; and the part handed out as frames.
    uint64_t mAccumulatedTime = 0;
    uint64_t mConsumedTime = 0;
    // The counter at the last accumulation; 0 restarts it.
    uint64_t mLastCounter = 0;
    int32_t mStepCount = 0;
    bool mPause = false;
    bool mbEffectivePause = false;
    float mDeltaTime = 1.0f;
    float mDeltaTimeBorder = 100.0f;
    float mDeltaTimeLimite = 16.0f;
    float mGlobalSpeed = 1.0f;
    float mDelayFrame = 0.0f;
    platform::Clock* mpClock = &platform::systemClock();
    uint64_t mFrequency = 1;
    // The frame-rate measurement: its start and the frames since.
    uint64_t mFpsStartCounter = 0;
    uint32_t mFpsFrames = 0;

    // Set from any thread (the window's close), read by the main thread.
    std::atomic<bool> mbQuit{false};
    uint32_t mMainThreadId = 0;

    // Processor.
    uint32_t mCPUCaps = 0;
    uint32_t mCPUCoreNum = 1;
    uint32_t mCPULogicalProcessorNum = 1;
    bool mbHyperThreading = false;
    KxString mProcessorName;
    KxString mBuildVersion;

    // Job lists; built and run by the main thread only.
    cJobList mJobList;
    uint32_t mJobThreadNum = 1;
    uint32_t mConfiguredJobThreadNum = 1;
    bool mbWorkersCreated = false;
    // A list is running: jobs must neither append nor run lists.
    bool mbRunningJobs = false;
    // Set by release under the lock, which addDelayJob reads it under.
    bool mbReleased = false;
    JobThreadRecord mJobThreads[kMaxJobThreads];

    // Delayed jobs. The ring and both counters are guarded by the system's
    // own lock (always on for the main system).
    uint32_t mDelayJobThreadNum = 0;
    bool mbDelayJobThreadsStarted = false;
    uint64_t mDelayJobWritePt = 0;
    uint64_t mDelayJobReadPt = 0;
    // Counts jobs waiting, plus one wake-up per thread at release.
    platform::Semaphore mDelayJobSemaphore{0, kDelayJobCapacity + kMaxDelayJobThreads};
    DelayJob mDelayJobs[kDelayJobCapacity];
    DelayJobThreadRecord mDelayJobThreads[kMaxDelayJobThreads];
};
