#pragma once
#include <cstdint>

#include "engine/network/platform/net_task.h"
#include "platform/online/online.h"

// A list of achievement numbers as callers hand it over.
struct KxNetAchievementList {
    int32_t mCount = 0;
    const int32_t* mpNumbers = nullptr;
};

// Hears every outcome of the user-stats tasks. Failures carry the values
// of the request and the error record last.
class KxNetUserStatsReceiver {
public:
    virtual ~KxNetUserStatsReceiver() = default;
    virtual void onReleased() {}
    virtual void onOpened(uint32_t /*sequence*/) {}
    virtual void onOpenFailed(const KxNetError& /*error*/) {}
    virtual void onClosed(uint32_t /*sequence*/) {}
    virtual void onCloseFailed(const KxNetError& /*error*/) {}
    virtual void onRead(uint32_t /*sequence*/, int32_t /*user*/, int32_t /*number*/, bool /*achieved*/) {}
    virtual void onReadFailed(uint32_t /*sequence*/, int32_t /*user*/, int32_t /*number*/, const KxNetError&) {}
    virtual void onUnlocked(uint32_t /*sequence*/, int32_t /*user*/, int32_t /*number*/) {}
    virtual void onUnlockFailed(uint32_t /*sequence*/, int32_t /*user*/, int32_t /*number*/, const KxNetError&) {}
    // Per number of a read or unlock of several, then its closing report.
    virtual void onListRead(int32_t /*user*/, int32_t /*number*/, bool /*achieved*/) {}
    virtual void onListReadFailed(int32_t /*user*/, int32_t /*number*/, const KxNetError&) {}
    virtual void onListReadDone(uint32_t /*sequence*/, int32_t /*user*/) {}
    virtual void onListUnlocked(int32_t /*user*/, int32_t /*number*/) {}
    virtual void onListUnlockFailed(int32_t /*user*/, int32_t /*number*/, const KxNetError&) {}
    virtual void onListUnlockDone(uint32_t /*sequence*/, int32_t /*user*/) {}
};

// The low tier's one user-stats task object: reads and unlocks the
// player's platform achievements, one task per request, and reports every
// outcome to one receiver. Created and stepped by the network core;
// published while it lives.
class KxNetUserStats : public KxNetObject, protected KxNetTaskWorker {
public:
    enum : int32_t {
        TASK_OPEN = 1025,
        TASK_CLOSE = 1026,
        TASK_READ = 1027,
        TASK_UNLOCK = 1028,
        TASK_READ_LIST = 1029,
        TASK_UNLOCK_LIST = 1030,
    };
    // Destroyed while tasks were queued.
    static constexpr int32_t kErrorDestroyed = int32_t(0x800B0006);
    // A request the platform could not serve: cause 1 no user-stats
    // interface or stats not yet received, 2 the platform refused the call.
    static constexpr int32_t kErrorPlatform = int32_t(0x800B0001);
    static constexpr uint32_t kNameSize = 64;

    KxNetUserStats();
    ~KxNetUserStats() override;

    static KxNetUserStats* get();

    // Queue their tasks (needing an answer); sequence 0 when the queue is
    // full. The lists are copied.
    void open(uint32_t* outSequence);
    void close(uint32_t* outSequence);
    void readAchievements(uint32_t* outSequence, int32_t user, const KxNetAchievementList& list);
    void unlockAchievements(uint32_t* outSequence, int32_t user, const KxNetAchievementList& list);

    void setEventReceiver(KxNetUserStatsReceiver* receiver);
    void clearEventReceiver() { setEventReceiver(nullptr); }

    // One pass of the task queue.
    void update();
    KxNetTaskQueue& getQueue() { return *mpQueue; }

protected:
    bool admitTask(KxNetTask& task) override;
    int32_t beginTask(KxNetTask& task) override;
    int32_t runTask(KxNetTask& task) override;
    void finishedTask(KxNetTask& task) override;
    void refusedTask(KxNetTask& task) override;

private:
    // The list a task carries (its own copy).
    static const KxNetAchievementList* listOf(const KxNetTask& task);
    void queueList(uint32_t* outSequence, int32_t kind, int32_t user, const KxNetAchievementList& list);
    // The failure reports of the task's kind, with error.
    void reportFailure(const KxNetTask& task, const KxNetError& error);
    // Serves one number; false with error filled on failure.
    bool serve(platform::online::UserStats& stats, bool unlock, int32_t number, bool* outAchieved,
               KxNetError* outError);
    template <class F>
    void report(F f)
    {
        KxNetLock hold(*this);
        if (mpReceiver)
            f(*mpReceiver);
    }

    KxNetTaskQueue* mpQueue;
    KxNetUserStatsReceiver* mpReceiver = nullptr;
    platform::online::CallbackHandle mCallbacks[2] = {};
};
