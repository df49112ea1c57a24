#pragma once
#include <cstdint>

#include "engine/network/platform/net_address.h"
#include "engine/network/platform/net_task.h"
#include "engine/network/platform/net_unique_id.h"

class KxNetSession;
class KxNetUser;

// One member as the session's receiver sees it.
struct KxNetSessionMemberView {
    static constexpr uint32_t kNameSize = 32;
    int32_t mSlot = -1;
    char mName[kNameSize] = {};
    KxNetUniqueId mId;
    bool mHost = false;
    bool mPrivate = false;
    bool mSelf = false;
};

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
    // 4-6: a member entered, left, or became the host.
    virtual void onMemberAdded(KxNetSession*, const KxNetSessionMemberView&) {}
    virtual void onMemberRemoved(KxNetSession*, const KxNetSessionMemberView&) {}
    virtual void onHostMemberSet(KxNetSession*, const KxNetSessionMemberView&) {}
    // 7: the closed flag changed.
    virtual void onSessionFlagsChanged(KxNetSession*, bool /*closed*/) {}
    // 8-10: search results, a result's details, a result's response time.
    virtual void onSearchResults(KxNetSession*, int32_t /*count*/) {}
    virtual void onSearchDetails(KxNetSession*, int32_t /*index*/, const uint8_t* /*data*/, uint32_t /*size*/) {}
    virtual void onSearchResponseTime(KxNetSession*, int32_t /*index*/, uint64_t /*milliseconds*/) {}
    // 11: connect a member's peer link; the outcome comes back through the
    // session's link events with outTask. False when nothing was queued.
    virtual bool connectMember(KxNetSession*, uint32_t* /*outTask*/, const KxNetUniqueId&, const KxNetAddress&)
    {
        return false;
    }
    // 13: one message to a member's peer-link slot.
    virtual int32_t sendToMember(KxNetSession*, int32_t /*linkSlot*/, const uint8_t* /*data*/, uint32_t /*size*/)
    {
        return -1;
    }
    // 14: close a member's peer-link slot.
    virtual void disconnectMember(KxNetSession*, int32_t /*linkSlot*/) {}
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
    // The platform user whose id the session hosts and joins with (the
    // context hands it over); without one the core's current user serves.
    void setUser(KxNetUser* user);

    // 12: in a session.
    virtual bool isInSession() = 0;
    // 22: this machine's member flag.
    virtual void setMemberFlag(uint8_t flag) = 0;
    // 23-26: a member's peer link connected, failed to connect, delivered a
    // message, or disconnected.
    virtual void onLinkConnected(uint32_t task, int32_t linkSlot) = 0;
    virtual void onLinkFailed(uint32_t task) = 0;
    virtual void onLinkData(int32_t linkSlot, const uint8_t* data, uint32_t size) = 0;
    virtual void onLinkDisconnected(int32_t linkSlot) = 0;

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
    // A task of kind has begun its steps and not finished. Kept by the
    // session itself, so it can be asked under the session's lock (the
    // queue's lock is taken before the session's, never after).
    bool isKindRunning(int32_t kind) const
    {
        return kind >= TASK_HOST && kind <= TASK_OUT_OF_PLAY && (mRunningKinds >> (kind - TASK_HOST)) & 1;
    }
    // The local player's id (empty when no user is known).
    void localUniqueId(KxNetUniqueId& out);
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
    KxNetUser* mpUser = nullptr;
    // Bit k: a task of kind TASK_HOST + k is running.
    uint32_t mRunningKinds = 0;

private:
    void pumpUntilIdle();
    bool mErrorSource = false;
};
