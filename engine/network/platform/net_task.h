#pragma once
#include <cstdint>
#include <functional>

#include "engine/network/platform/net_object.h"

class KxNetTask;

// Implemented by every owner of a task queue: decides when a waiting task
// may start, runs its steps and hears how it ended.
class KxNetTaskWorker {
public:
    virtual ~KxNetTaskWorker() = default;
    // May this waiting task start now.
    virtual bool admitTask(KxNetTask& task) = 0;
    // When the task is queued; negative refuses it.
    virtual int32_t beginTask(KxNetTask& task) = 0;
    // One step; non-zero means finished.
    virtual int32_t runTask(KxNetTask& task) = 0;
    // Every task that leaves the queue.
    virtual void finishedTask(KxNetTask& task) = 0;
    // A refused task, before it is finished.
    virtual void refusedTask(KxNetTask& task) = 0;
};

// One long network operation: a kind, up to 8 argument words, a status and
// the phase its owner's steps walk through. Its fatal record is the task's
// error record.
class KxNetTask : public KxNetObject {
public:
    static constexpr int32_t kMaxArguments = 8;
    enum Status : int32_t {
        STATUS_NEW = 0,
        STATUS_WAITING = 1,
        STATUS_RUNNING = 2,
        STATUS_FINISHED = 3,
        STATUS_REFUSED = 4
    };
    enum Flag : uint32_t { FLAG_NEED_ANSWER = 1, FLAG_FINALIZE = 2, FLAG_REENTRANT = 4 };

    KxNetTask(int32_t kind, uint32_t sequence, uint32_t flags);
    ~KxNetTask() override;

    void registerProperties(KxPropertyList* list) override;

    int32_t kind() const { return mId; }
    uint32_t sequence() const { return mSequence; }
    int32_t status() const { return mStatus; }
    void setStatus(int32_t status) { mStatus = status; }
    int32_t phase() const { return mPhase; }
    void setPhase(int32_t phase) { mPhase = phase; }
    bool needAnswer() const { return mIsNeedAnswer; }
    bool isFinalize() const { return mIsFinalize; }
    bool isReentrant() const { return mIsReentrant; }
    bool isMoved() const { return mIsMove; }
    void setMoved() { mIsMove = true; }
    // Marked cancelled by its requester; the queue runs it on regardless.
    bool isAborted() const { return mIsAbort; }
    void setAborted() { mIsAbort = true; }

    int32_t argumentCount() const { return mArgumentNum; }
    // 0 past the count.
    uintptr_t argument(int32_t index) const;
    void setArguments(int32_t count, const uintptr_t* arguments);
    uintptr_t result(int32_t index) const;
    void setResult(int32_t index, uintptr_t value);

    // Start time = now (network clock), limit = milliseconds.
    void setLimit(uint64_t milliseconds);
    // A limit is set and more than it has passed.
    bool isTimedOut() const;

private:
    int32_t mId;
    uint32_t mSequence;
    int32_t mStatus = STATUS_WAITING;
    int32_t mArgumentNum = 0;
    int32_t mPhase = 0;
    uint64_t mStartTime = 0;
    uint64_t mLimitTime = 0;
    bool mIsAbort = false;
    bool mIsNeedAnswer;
    bool mIsFinalize;
    bool mIsReentrant;
    bool mIsMove = false;
    uintptr_t mArguments[kMaxArguments] = {};
    uintptr_t mResults[kMaxArguments] = {};
};

// The 8 task slots of one owner, run by the owner's update. The queue owns
// its tasks and deletes each in the pass in which it finishes.
class KxNetTaskQueue : public KxNetObject {
public:
    static constexpr int32_t kSlots = 8;

    explicit KxNetTaskQueue(KxNetTaskWorker* worker);
    // Finishes and deletes every remaining task (the worker hears of each).
    ~KxNetTaskQueue() override;

    // Queues a task and writes its sequence number (0 when all 8 slots are
    // taken: nothing is created). Arguments past 8 are dropped.
    void addTask(uint32_t* outSequence, int32_t kind, uint32_t flags, int32_t count, const uintptr_t* arguments);
    // One pass over the slots.
    void step();
    bool hasTasks();
    // How an owner lets its tasks finish: until no task is left, the
    // network core's update, then ownerUpdate (which steps this queue),
    // then a pause of kNetPumpSleepMs.
    void pumpUntilIdle(const std::function<void()>& ownerUpdate);
    bool isRunning(int32_t kind);
    // Marks the queued task of that sequence cancelled; false when none.
    bool cancel(uint32_t sequence);
    // Set by a finishing task that was stepped: not a finalize task.
    bool lastFinish() const { return mLastFinish; }
    // The task in a slot, or null (tests and owners' queries).
    KxNetTask* at(int32_t slot);

    // The next process-wide sequence number, never 0.
    static uint32_t nextSequence();

private:
    void finish(KxNetTask& task);

    KxNetTaskWorker* mpWorker;
    KxNetTask* mpSlots[kSlots] = {};
    bool mLastFinish = false;
};
