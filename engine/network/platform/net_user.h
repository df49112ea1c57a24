#pragma once
#include <cstdint>

#include "engine/network/platform/net_task.h"
#include "engine/network/platform/net_unique_id.h"
#include "engine/network/platform/net_unique_id_list.h"

class KxNetUser;

// Receives a platform user service's reports (numbered slots of the
// layer's listener interfaces).
class KxNetUserReceiver {
public:
    virtual ~KxNetUserReceiver() = default;
    // 1: the service is closing.
    virtual void onUserClosed(KxNetUser*) {}
    // 2: the sign-in state changed.
    virtual void onSignInChanged(KxNetUser*, int32_t /*state*/) {}
    // 3: the friends list was rebuilt (or cleared).
    virtual void onFriendsChanged(KxNetUser*, int32_t /*count*/) {}
    // 4: the service stopped.
    virtual void onStopped(KxNetUser*) {}
    // 5: the state a start reached, with a code (130: not available).
    virtual void onStartState(KxNetUser*, int32_t /*state*/, int32_t /*code*/) {}
    // 6: the service met an error (its record is the fatal one).
    virtual void onUserError(KxNetUser*) {}
    // 7: a task finished.
    virtual void onTaskResult(KxNetUser*, uint32_t /*sequence*/) {}
    // 8: a task failed.
    virtual void onTaskFailure(KxNetUser*, uint32_t /*sequence*/, const KxNetError&) {}
    // 9: a start task answered.
    virtual void onStartResult(KxNetUser*, uint32_t /*sequence*/) {}
};

// Base of the platform user services: who the local player is (sign-in
// state, unique id, friends, server time, region). Runs the start (257) and
// stop (258) tasks in its own queue, registered with the network core and
// the service error queue while it lives.
class KxNetUser : public KxNetObject, protected KxNetTaskWorker {
public:
    enum : int32_t { TASK_START = 257, TASK_STOP = 258 };
    enum : int32_t { SIGNED_OUT = 0, SIGNED_IN_LOCAL = 1, SIGNED_IN_PLATFORM = 2 };
    static constexpr int32_t kListeners = 4;

    KxNetUser(int32_t userIndex, int32_t option);
    ~KxNetUser() override;

    void registerProperties(KxPropertyList* list) override;

    // Queues a start for the given sign-in state.
    void start(uint32_t* outSequence, uintptr_t argument);
    // Withdraws from the error queue and queues a stop.
    void stop();
    // Base part first (core and error checks, one queue pass), then the
    // service's own work.
    virtual void update();

    int32_t getSignInState() const { return mSignInState; }
    bool isSignedIn() const { return mSignInState == SIGNED_IN_PLATFORM; }
    const KxNetUniqueId& getUniqueId() const { return mUniqueId; }
    bool isStarted() const { return mStarted; }
    bool isStartSucceeded() const { return mIsStartSucceed; }
    int32_t getRegion() const { return mRegion; }
    int32_t getUserIndex() const { return mUserIndex; }
    virtual uint64_t getServerTime() = 0;
    KxNetUniqueIdList& getFriends() { return mFriends; }
    uint32_t getFriendStamp() const { return mFriendStamp; }
    KxNetTaskQueue& getQueue() { return *mpQueue; }

    void setEventReceiver(KxNetUserReceiver* receiver);
    bool addListener(KxNetObject* listener);
    void removeListener(KxNetObject* listener);

protected:
    // Slot 33 and 34: the steps of the start and stop tasks. The stop
    // clears the start's success and reports the stop.
    virtual int32_t stepStart(KxNetTask& task) = 0;
    virtual int32_t stepStop(KxNetTask& task);
    // Waits until the queue is empty (destructor of a service): pumps the
    // core and the service with 17 ms sleeps.
    void shutdown();

    // KxNetTaskWorker
    bool admitTask(KxNetTask& task) override;
    int32_t beginTask(KxNetTask& task) override;
    int32_t runTask(KxNetTask& task) override;
    void finishedTask(KxNetTask& task) override;
    void refusedTask(KxNetTask& task) override;

    // Reports, under the object's lock, only while it has no error unless
    // said otherwise.
    void reportStartResult(KxNetTask& task);
    // Also posted to the error queue (priority 1); sent even with an error.
    void reportTaskFailure(uint32_t sequence, const KxNetError& error);
    // The task's result, or its failure with the object's error.
    void reportTaskResult(uint32_t sequence);
    // Records error, posts it (priority 3) and tells the receiver.
    void reportError(int32_t number, int32_t cause, int32_t native);
    // This object while registered with the error queue, else anonymous.
    const void* errorSource() const;
    template <class Fn>
    void tell(Fn fn)
    {
        KxNetLock hold(*this);
        if (mpReceiver && !isFatal())
            fn(*mpReceiver);
    }

    int32_t mUserIndex;
    int32_t mOption;
    KxNetTaskQueue* mpQueue = nullptr;
    bool mClosing = false;
    KxNetObject* mpListeners[kListeners] = {};
    KxNetUserReceiver* mpReceiver = nullptr;
    bool mStarted = false;
    KxNetUniqueId mLocalId;
    KxNetUniqueIdList mFriends;
    int32_t mSignInState = SIGNED_OUT;
    uint32_t mFriendStamp = 0;
    int32_t mRegion = 1;
    bool mIsStartSucceed = false;
    KxNetUniqueId mUniqueId;
    bool mErrorQueueSource = false;
};

// Error numbers of the user services.
enum : int32_t {
    kNetUserLanUnavailable = int32_t(0x80000082),
    kNetUserSignInLost = int32_t(0x80000083),
    kNetUserNoArgument = int32_t(0x80000112),
    kNetUserNoCurrentUser = int32_t(0x80000052),
    kNetOwnerClosedWithTasks = int32_t(0x80000016),
    kNetNoCore = int32_t(0x80000018),
};
