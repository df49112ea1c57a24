#include "engine/network/platform/net_peer_link.h"

#include "engine/network/platform/net_core.h"

KxNetPeerLink::KxNetPeerLink(KxNetObject* owner) : mpOwner(owner)
{
    mpQueue = new KxNetTaskQueue(this);
}

KxNetPeerLink::~KxNetPeerLink()
{
    delete mpQueue;
}

void KxNetPeerLink::update()
{
    if (!mpOwner) {
        if (!isFatal())
            setFatal(kErrorNoOwner, 0, kNetNoNative);
    } else if (mpOwner->isFatal() && !isFatal()) {
        KxNetError error;
        mpOwner->getFatal(&error);
        setFatal(&error);
    }
    if (isFatal() && mFatalState == 0)
        mFatalState = 1;
    if (mFatalState == 1) {
        KxNetError error;
        getFatal(&error);
        KxNetLock hold(*this);
        if (mpReceiver)
            mpReceiver->onFatal(this, error);
        mFatalState = 2;
    }
    mpQueue->step();
    receive();
    if (mFatalState == 2 && !mpQueue->hasTasks()) {
        for (int32_t slot = 0; slot < kSlots; ++slot)
            close(slot);
        KxNetLock hold(*this);
        if (mpReceiver)
            mpReceiver->onClosed(this);
        mFatalState = 3;
    }
}

uint32_t KxNetPeerLink::requestConnect(const KxNetLinkRequest* request)
{
    uint32_t sequence = 0;
    const uintptr_t argument = reinterpret_cast<uintptr_t>(request);
    mpQueue->addTask(&sequence, TASK_CONNECT, 0, 1, &argument);
    return sequence;
}

void KxNetPeerLink::setEventReceiver(KxNetPeerLinkReceiver* receiver)
{
    KxNetLock hold(*this);
    mpReceiver = receiver;
}

void KxNetPeerLink::shutdown()
{
    mClosing = true;
    if (mpQueue->hasTasks()) {
        setFatal(kErrorClosedWithTasks, 0, kNetNoNative);
        mpQueue->pumpUntilIdle([this] { update(); });
    }
    for (int32_t slot = 0; slot < kSlots; ++slot)
        close(slot);
}

int32_t KxNetPeerLink::beginTask(KxNetTask& task)
{
    if (!mpOwner && !isFatal())
        setFatal(kErrorNoOwner, 0, kNetNoNative);
    if (!isFatal())
        return 0;
    KxNetError error;
    getFatal(&error);
    task.setFatal(&error);
    return task.kind() == TASK_CONNECT ? -1 : 0;
}

int32_t KxNetPeerLink::runTask(KxNetTask& task)
{
    return task.kind() == TASK_CONNECT ? stepConnect(task) : 1;
}

void KxNetPeerLink::finishedTask(KxNetTask& task)
{
    if (task.kind() != TASK_CONNECT || !task.isFatal())
        return;
    KxNetError error;
    task.getFatal(&error);
    KxNetLock hold(*this);
    if (mpReceiver)
        mpReceiver->onConnectFailed(this, requestOf(task), error);
}
