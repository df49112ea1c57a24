#include "engine/network/platform/net_lan_link.h"

#include "engine/network/platform/net_win_socket.h"

KxNetLanLink::KxNetLanLink(KxNetObject* owner) : KxNetPeerLink(owner) {}

KxNetLanLink::~KxNetLanLink()
{
    shutdown();
    delete mpSocket;
}

bool KxNetLanLink::isConnected(int32_t slot)
{
    KxNetLock hold(*this);
    return slot >= 0 && slot < kSlots && mSlots[slot].mUsed && mSlots[slot].mConnected;
}

uint16_t KxNetLanLink::getLocalPort()
{
    KxNetLock hold(*this);
    return mLocalPort;
}

int32_t KxNetLanLink::stepConnect(KxNetTask& task)
{
    const KxNetLinkRequest* request = requestOf(task);
    KxNetLock hold(*this);
    int32_t slot = -1;
    for (int32_t i = 0; i < kSlots && slot < 0; ++i)
        if (!mSlots[i].mUsed)
            slot = i;
    if (slot < 0 || !request) {
        task.setFatal(kErrorNoSlot, 0, kNetNoNative);
        return 1;
    }
    mSlots[slot].mUsed = 1;
    if (!mpSocket) {
        mpSocket = new KxNetWinSocket(KxNetSocket::KIND_DATAGRAM, 0);
        KxNetAddress at;
        mpSocket->getAnyAddress(&at.mIp);
        at.mPort.mData = request->mLocalPort;
        const int32_t bound = mpSocket->bind(&at);
        if (bound != 1) {
            KxNetError error;
            mpSocket->getFatal(&error);
            delete mpSocket;
            mpSocket = nullptr;
            mSlots[slot] = Slot{};
            task.setFatal(&error);
            return 1;
        }
        mLocalPort = at.mPort.mData;
    }
    mSlots[slot].mPeer = request->mPeer;
    mSlots[slot].mConnected = 1;
    if (mpReceiver && !isFatal())
        mpReceiver->onConnected(this, request, slot);
    return 1;
}

void KxNetLanLink::receive()
{
    KxNetLock hold(*this);
    while (mpSocket && !isFatal()) {
        KxNetAddress from;
        const int32_t n = mpSocket->receive(&from, mReceiveBuffer, kReceiveBufferSize);
        if (n < 0) {
            KxNetError error;
            mpSocket->getFatal(&error);
            setFatal(&error);
            return;
        }
        if (n == 0)
            return;
        // A datagram longer than the buffer was cut by the socket: dropped.
        if (n > kReceiveBufferSize)
            continue;
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            if (mSlots[slot].mUsed && mSlots[slot].mPeer == from) {
                if (mpReceiver)
                    mpReceiver->onReceive(this, slot, mReceiveBuffer, n);
                break;
            }
        }
    }
}

int32_t KxNetLanLink::sendTo(int32_t slot, const uint8_t* data, int32_t size)
{
    const int32_t sent = mpSocket->send(&mSlots[slot].mPeer, data, size);
    if (sent < 0) {
        KxNetError error;
        mpSocket->getFatal(&error);
        if (mpReceiver && !isFatal())
            mpReceiver->onDisconnected(this, slot, error);
        mSlots[slot] = Slot{};
    }
    return sent;
}

int32_t KxNetLanLink::send(int32_t slot, const uint8_t* data, int32_t size)
{
    KxNetLock hold(*this);
    if (isFatal()) {
        KxNetError error;
        getFatal(&error);
        return error.mNo;
    }
    if (!mpSocket)
        return 0;
    if (slot == -1) {
        for (int32_t i = 0; i < kSlots; ++i)
            if (mSlots[i].mUsed)
                sendTo(i, data, size);
        return 0;
    }
    if (slot < 0 || slot >= kSlots || !mSlots[slot].mUsed)
        return 0;
    return sendTo(slot, data, size);
}

void KxNetLanLink::close(int32_t slot)
{
    KxNetLock hold(*this);
    if (slot < 0 || slot >= kSlots)
        return;
    mSlots[slot] = Slot{};
    for (const Slot& s : mSlots)
        if (s.mUsed)
            return;
    delete mpSocket;
    mpSocket = nullptr;
    mLocalPort = 0;
}
