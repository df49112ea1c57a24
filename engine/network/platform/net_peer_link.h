#pragma once
#include <cstdint>

#include "engine/network/platform/net_address.h"
#include "engine/network/platform/net_task.h"

class KxNetPeerLink;

// What a connect names (one layout for both link kinds): the peer's
// address and the local port to bind (local network), or the peer's
// platform user id.
struct KxNetLinkRequest {
    KxNetAddress mPeer;
    uint16_t mLocalPort = 0;
    uint8_t mUnused[16] = {};
    uint64_t mPlatformId = 0;
};

static_assert(offsetof(KxNetLinkRequest, mPlatformId) == 24);

// Receives a link's events, under the link's lock.
class KxNetPeerLinkReceiver {
public:
    virtual ~KxNetPeerLinkReceiver() = default;
    // 2: every slot closed after a fatal error.
    virtual void onClosed(KxNetPeerLink*) {}
    // 3: the first fatal error.
    virtual void onFatal(KxNetPeerLink*, const KxNetError&) {}
    // 4: a slot's peer is gone.
    virtual void onDisconnected(KxNetPeerLink*, int32_t /*slot*/, const KxNetError&) {}
    // 5: a datagram from a slot's peer.
    virtual void onReceive(KxNetPeerLink*, int32_t /*slot*/, const uint8_t* /*data*/, int32_t /*size*/) {}
    // 6: a connect finished in slot.
    virtual void onConnected(KxNetPeerLink*, const KxNetLinkRequest*, int32_t /*slot*/) {}
    // 7: a connect failed.
    virtual void onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest*, const KxNetError&) {}
};

// Unreliable datagrams to up to 16 peers by slot: the base of the
// local-network and platform links. Connects run as tasks (kind 513) in the
// link's own queue; events go to one receiver.
class KxNetPeerLink : public KxNetObject, protected KxNetTaskWorker {
public:
    static constexpr int32_t kSlots = 16;
    static constexpr int32_t TASK_CONNECT = 513;
    static constexpr int32_t kErrorNoSlot = int32_t(0x80030001);
    static constexpr int32_t kErrorNoPlatform = int32_t(0x80030005);
    static constexpr int32_t kErrorClosedWithTasks = int32_t(0x80030006);
    static constexpr int32_t kErrorNoOwner = int32_t(0x80030008);
    static constexpr int32_t kErrorSession = int32_t(0x80030011);
    static constexpr int32_t kErrorNotRunning = int32_t(0x80030032);

    explicit KxNetPeerLink(KxNetObject* owner);
    ~KxNetPeerLink() override;

    // One network step: the fatal report, a queue pass, the platform's
    // datagrams, and the close report once a fatal link is idle.
    void update();
    virtual bool isConnected(int32_t slot) = 0;
    // Bytes sent, 0, or an error number.
    virtual int32_t send(int32_t slot, const uint8_t* data, int32_t size) = 0;
    virtual void close(int32_t slot) = 0;

    // Queues a connect; request must live until its outcome is reported.
    uint32_t requestConnect(const KxNetLinkRequest* request);
    void setEventReceiver(KxNetPeerLinkReceiver* receiver);
    int32_t getFatalState() const { return mFatalState; }

protected:
    // The link's own part of a step (incoming datagrams).
    virtual void receive() = 0;
    // One step of a connect; non-zero when finished (a failure leaves its
    // error in the task).
    virtual int32_t stepConnect(KxNetTask& task) = 0;
    // From the derived destructor: waits for pending connects (recording
    // kErrorClosedWithTasks), then closes every slot.
    void shutdown();

    // KxNetTaskWorker
    bool admitTask(KxNetTask&) override { return true; }
    int32_t beginTask(KxNetTask& task) override;
    int32_t runTask(KxNetTask& task) override;
    void finishedTask(KxNetTask& task) override;
    void refusedTask(KxNetTask&) override {}

    static const KxNetLinkRequest* requestOf(const KxNetTask& task)
    {
        return reinterpret_cast<const KxNetLinkRequest*>(task.argument(0));
    }

    KxNetObject* mpOwner;
    KxNetTaskQueue* mpQueue = nullptr;
    KxNetPeerLinkReceiver* mpReceiver = nullptr;
    bool mClosing = false;
    // 0 none, 1 noticed, 2 reported, 3 closed after the report.
    int32_t mFatalState = 0;
};
