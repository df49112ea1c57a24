#pragma once
#include <cstdint>

#include "engine/network/platform/net_task.h"

class KxNetSession;

// Receives a platform session's reports: the session driver. Calls are made
// under the session's lock.
class KxNetSessionReceiver {
public:
    virtual ~KxNetSessionReceiver() = default;
    // 2: closed after a fatal error, once no task is left.
    virtual void onSessionClosed(KxNetSession*) {}
    // 3: the first fatal error.
    virtual void onSessionFatal(KxNetSession*, const KxNetError&) {}
    // 15-26: a task ended; failure is null on success.
    virtual void onSessionTaskReport(KxNetSession*, int32_t /*reportSlot*/, uint32_t /*sequence*/,
                                     const KxNetError* /*failure*/)
    {}
};

// Base of the matchmaking sessions (local network, platform lobbies): runs
// the eight session tasks in its own queue under one admission table,
// reports their outcomes and a fatal error to the receiver, and leaves a
// joined session at shutdown. Registered with the service error queue
// while it lives.
class KxNetSession : public KxNetObject, protected KxNetTaskWorker {
public:
    enum : int32_t {
        TASK_HOST = 769,
        TASK_SEARCH = 770,
        TASK_JOIN = 771,
        TASK_LEAVE = 772,
        TASK_CLOSE = 773,
        TASK_BARRIER = 774,
        TASK_IN_PLAY = 775,
        TASK_OUT_OF_PLAY = 776,
    };
    static constexpr int32_t kErrorClosedWithTasks = int32_t(0x80050016);
    static constexpr int32_t kErrorNoOwner = int32_t(0x80050018);
    static constexpr int32_t kErrorNoRecord = int32_t(0x80050051);

    // owner: the object that asked for the session (may be null: every
    // step then records kErrorNoOwner).
    explicit KxNetSession(KxNetObject* owner);
    ~KxNetSession() override;

    // The base part of a step: takes over the owner's error, reports a
    // first fatal error (leaving a joined session), runs one queue pass and
    // reports the close once the queue is empty.
    virtual void update();
    // Queues a session task; its sequence (0 when the queue is full).
    uint32_t requestTask(int32_t kind, int32_t count = 0, const uintptr_t* arguments = nullptr);
    void setEventReceiver(KxNetSessionReceiver* receiver);
    // Records record as the fatal error, kErrorNoRecord without one.
    void recordFatal(const KxNetError* record);

    bool isJoined() const { return mJoined; }
    int32_t getFatalState() const { return mFatalState; }
    KxNetTaskQueue& getQueue() { return *mpQueue; }

    // The receiver slot a kind's success and failure go to (0: none).
    static int32_t successSlot(int32_t kind);
    static int32_t failureSlot(int32_t kind);
    // A new member's join stamp or a new session stamp: the shared
    // generator's next word plus the network clock, never 0.
    static uint32_t joinStamp();

protected:
    // Slots 28-35: one step of a session task; non-zero when finished (a
    // failure leaves its error in the task).
    virtual int32_t stepTask(KxNetTask& task) = 0;
    // Slot 36: a leave task begun while the session has an error.
    virtual int32_t beginLeave(KxNetTask&) { return 0; }
    void setJoined(bool joined) { mJoined = joined; }
    // From the derived destructor while its steps still exist: waits for
    // pending tasks (recording kErrorClosedWithTasks), then leaves a joined
    // session.
    void shutdown();

    // KxNetTaskWorker
    bool admitTask(KxNetTask& task) override;
    int32_t beginTask(KxNetTask& task) override;
    int32_t runTask(KxNetTask& task) override;
    void finishedTask(KxNetTask& task) override;
    void refusedTask(KxNetTask& task) override;

    KxNetObject* mpOwner;
    KxNetTaskQueue* mpQueue = nullptr;
    KxNetSessionReceiver* mpReceiver = nullptr;
    bool mClosing = false;
    // 0 none, 1 noticed, 2 reported, 3 close reported.
    int32_t mFatalState = 0;
    bool mJoined = false;

private:
    void pumpUntilIdle();
    bool mErrorSource = false;
};
