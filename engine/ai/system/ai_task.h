#pragma once
#include <atomic>
#include <cfloat>
#include <cstdint>

#include "engine/ai/system/ai_object.h"

class cAITask;
namespace nAI {
class TaskPerformanceInfo;

// A budget in seconds as ticks of a clock of the given frequency: the f32
// product, saturated (negative or NaN to 0, 2^64 or more to the largest
// count, so FLT_MAX means no limit).
uint64_t secondsToTicks(uint64_t frequency, float seconds);
} // namespace nAI

// A call of a member function without arguments on an object, stored
// type-erased: the task's jobs and its completion callback. Called only
// when both halves are set.
struct cAITaskCall {
    using Thunk = void (*)(void* object);

    template <auto Fn, class C>
    static cAITaskCall make(C* object)
    {
        return {object, [](void* o) { (static_cast<C*>(o)->*Fn)(); }};
    }
    bool isSet() const { return mpObject && mpFunction; }
    void operator()() const
    {
        if (isSet())
            mpFunction(mpObject);
    }

    void* mpObject = nullptr;
    Thunk mpFunction = nullptr;
};

// One job of a task's chain. Jobs are built once, when the task's list is
// first empty, and owned by the list.
class cAITaskJobPrim : public cAIObject {
    KX_DTI_DECLARE(cAITaskJobPrim)

public:
    enum Kind : uint32_t { KIND_NORMAL = 0, KIND_FINISH = 1 };

    cAITaskJobPrim() = default;
    // A new job from the type record's allocator; null when it fails.
    template <auto Fn, class C>
    static cAITaskJobPrim* create(C* object, uint32_t kind = KIND_NORMAL, uint32_t step = 0)
    {
        auto* job = new cAITaskJobPrim;
        if (job) {
            job->mKind = kind;
            job->mStep = step;
            job->mCall = cAITaskCall::make<Fn>(object);
        }
        return job;
    }

    uint32_t mKind = KIND_NORMAL;
    uint32_t mStep = 0;
    cAITaskCall mCall;
    cAITaskJobPrim* mpNext = nullptr;
};

// A task's jobs in running order, singly linked; owns them.
class cAITaskJobPrimList : public cAIObject {
    KX_DTI_DECLARE(cAITaskJobPrimList)

public:
    cAITaskJobPrimList() = default;
    ~cAITaskJobPrimList() override;
    cAITaskJobPrimList(const cAITaskJobPrimList&) = delete;
    cAITaskJobPrimList& operator=(const cAITaskJobPrimList&) = delete;

    // Links job at the end. A null job and one that already has a successor
    // (it is in a list) are ignored.
    void append(cAITaskJobPrim* job);
    bool isEmpty() const { return mpFirst == nullptr; }
    cAITaskJobPrim* getFirst() const { return mpFirst; }
    cAITaskJobPrim* getLast() const { return mpLast; }

private:
    cAITaskJobPrim* mpFirst = nullptr;
    cAITaskJobPrim* mpLast = nullptr;
};

// A piece of AI work spread over time: a chain of jobs run in order until
// the chain is done, either at once or under a time budget read from the
// AI system's clock. A task whose budget runs out is continued by the AI
// system's next step, by the main system's delay-job threads, or cut short,
// by its overload type. Owned by whoever made it (a trace, a service); it
// leaves the AI system's pending list when destroyed.
//
// Threads: the owner runs the task on its thread; while pending, the AI
// system's job workers or a delay-job thread continue it. The status and
// the done mark are read across threads.
class cAITask : public cAIObject {
    KX_DTI_DECLARE(cAITask)

public:
    enum Status : uint32_t { STATUS_NONE = 0, STATUS_BUILDING = 1, STATUS_RUNNING = 2, STATUS_DONE = 3 };
    enum OverloadType : uint32_t {
        OVERLOAD_NONE = 0,
        OVERLOAD_RESUME = 1,
        OVERLOAD_DELAY_JOB = 2,
        OVERLOAD_FINISH = 3,
    };
    enum ResumeMode : uint32_t { RESUME_BUDGET = 0, RESUME_DELAY_JOB = 1 };

    cAITask() = default;
    ~cAITask() override;
    cAITask(const cAITask&) = delete;
    cAITask& operator=(const cAITask&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Appends the class's jobs to list; the base has none.
    virtual void addJobs(cAITaskJobPrimList* list);

    // Runs the chain from its first job, to the end or under the budget.
    // True when the task finished in this call. While a delay job continues
    // the task it calls no job and returns false.
    bool run();
    // Runs the whole chain in one call, ignoring budgets.
    void runAll();
    // For jobs: the current job's work is complete, move on.
    void nextJob();
    // For jobs: end the whole task early.
    void finish() { mbJobsDone.store(1, std::memory_order_release); }
    // Calls the first finishing job (kind 1) once, when there is one.
    void runFinishJob();
    // The AI system's per-frame continuation of a pending task (a job of the
    // main system's job list).
    void resumeJob();
    // One job call on a delay-job thread; queues itself again until done.
    void delayJob(uint32_t argument);

    template <auto Fn, class C>
    void setCallback(C* object)
    {
        mCallback = cAITaskCall::make<Fn>(object);
    }
    void clearCallback() { mCallback = {}; }

    uint32_t getTaskStatus() const { return mTaskStatus.load(std::memory_order_acquire); }
    bool isJobsDone() const { return mbJobsDone.load(std::memory_order_acquire) != 0; }
    bool isPending() const { return mbPending.load(std::memory_order_acquire); }
    cAITaskJobPrim* getCurrentJob() const { return mpCurrentJob; }
    const cAITaskJobPrimList& getJobList() const { return mJobList; }

    // Result of the last step of a derived search.
    uint32_t mSearchResult = 0;
    bool mEnablePerformanceManage = false;
    uint32_t mOverloadManageType = OVERLOAD_NONE;
    float mPerformanceIndicator = 1.0f;
    float mTaskAllowTime = FLT_MAX;
    int32_t mLODLevel = -1;
    nAI::TaskPerformanceInfo* mpPerformanceInfo = nullptr;

private:
    friend class sAI;

    // Status 1, the job list built when empty, the first job current, the
    // done mark cleared, status 2.
    void begin();
    void callCurrentJob() { mpCurrentJob ? mpCurrentJob->mCall() : void(); }
    // Runs jobs from the current one until the budget (mTaskAllowTime on the
    // AI system's clock) is spent; true when the chain is done.
    bool runBudgeted();
    // Status 3 and the completion callback.
    void complete();
    // Hands the continuation to the delay-job threads; false when the main
    // system is missing or its ring is full.
    bool queueDelayJob(uint32_t argument);

    uint32_t getTaskStatusValue() { return getTaskStatus(); }
    void setTaskStatusValue(uint32_t status) { mTaskStatus.store(status, std::memory_order_release); }
    KxObject* getPerformanceInfoObject();
    void setPerformanceInfoObject(KxObject*) {}

    cAITaskJobPrimList mJobList;
    cAITaskJobPrim* mpCurrentJob = nullptr;
    std::atomic<uint32_t> mTaskStatus{STATUS_NONE};
    std::atomic<uint8_t> mbJobsDone{0};
    // Pending-list links, changed under the AI system's lock.
    cAITask* mpPrevPending = nullptr;
    cAITask* mpNextPending = nullptr;
    std::atomic<bool> mbPending{false};
    // The AI system's step that last queued the task's resumption; its own.
    uint32_t mResumeSerial = 0;
    std::atomic<uint32_t> mResumeMode{RESUME_BUDGET};
    // A delay job holds the task: set before it is queued, cleared by the
    // delay job as its last access when it stops.
    std::atomic<bool> mbDelayJobActive{false};
    cAITaskCall mCallback;
};
