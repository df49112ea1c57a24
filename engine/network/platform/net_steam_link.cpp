#include "engine/network/platform/net_steam_link.h"

#include <cstring>

#include "engine/network/platform/net_socket.h"

namespace online = platform::online;

namespace {

// Opens the peer's session; never delivered.
constexpr char kProbe[] = "Steam";
constexpr uint32_t kProbeSize = sizeof(kProbe);

enum : int32_t { PHASE_OPEN = 0, PHASE_WAIT = 1 };

} // namespace

KxNetSteamLink::KxNetSteamLink(KxNetObject* owner, uint32_t userIndex) : KxNetPeerLink(owner), mUserIndex(userIndex)
{
    mRequestCallback = client().registerCallback(online::kCallbackP2PSessionRequest, onSessionRequest, this);
    mFailCallback = client().registerCallback(online::kCallbackP2PSessionConnectFail, onConnectFail, this);
}

KxNetSteamLink::~KxNetSteamLink()
{
    client().unregister(mRequestCallback);
    client().unregister(mFailCallback);
    shutdown();
}

int32_t KxNetSteamLink::slotOf(uint64_t user) const
{
    for (int32_t i = 0; i < kSlots; ++i)
        if (mSlots[i].mUsed && mSlots[i].mPeer == user)
            return i;
    return -1;
}

void KxNetSteamLink::onSessionRequest(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamLink*>(context);
    const auto* request = static_cast<const online::P2PSessionRequest*>(record);
    KxNetLock hold(*self);
    if (self->slotOf(request->remote) < 0)
        return;
    if (online::Networking* net = self->client().networking())
        net->acceptP2PSessionWithUser(request->remote);
}

void KxNetSteamLink::onConnectFail(void* context, const void* record)
{
    auto* self = static_cast<KxNetSteamLink*>(context);
    const auto* fail = static_cast<const online::P2PSessionConnectFail*>(record);
    KxNetLock hold(*self);
    const int32_t slot = self->slotOf(fail->remote);
    if (slot < 0)
        return;
    Slot& s = self->mSlots[slot];
    s.mFailed = 1;
    s.mReason = fail->error;
    if (!s.mConnected)
        return;
    if (self->mpReceiver && !self->isFatal())
        self->mpReceiver->onDisconnected(self, slot, KxNetError{kErrorSession, 0, int32_t(fail->error)});
    self->close(slot);
}

bool KxNetSteamLink::isConnected(int32_t slot)
{
    KxNetLock hold(*this);
    return slot >= 0 && slot < kSlots && mSlots[slot].mUsed && mSlots[slot].mConnected;
}

int32_t KxNetSteamLink::stepConnect(KxNetTask& task)
{
    const KxNetLinkRequest* request = requestOf(task);
    online::Networking* net = client().networking();
    KxNetLock hold(*this);
    if (task.phase() == PHASE_OPEN) {
        if (!net) {
            task.setFatal(kErrorNoPlatform, 0, kNetNoNative);
            return 1;
        }
        int32_t slot = -1;
        for (int32_t i = 0; i < kSlots && slot < 0; ++i)
            if (!mSlots[i].mUsed)
                slot = i;
        if (slot < 0 || !request) {
            task.setFatal(kErrorNoSlot, 0, kNetNoNative);
            return 1;
        }
        mSlots[slot] = Slot{};
        mSlots[slot].mUsed = 1;
        mSlots[slot].mPeer = request->mPlatformId;
        task.setResult(0, uintptr_t(slot));
        net->sendP2PPacket(request->mPlatformId, kProbe, kProbeSize, online::kP2PSendUnreliable, kChannel);
        task.setPhase(PHASE_WAIT);
        return 0;
    }
    const int32_t slot = int32_t(task.result(0));
    Slot& s = mSlots[slot];
    auto fail = [&](int32_t cause, int32_t native) {
        s = Slot{};
        task.setFatal(kErrorSession, cause, native);
        return 1;
    };
    if (s.mFailed)
        return fail(0, int32_t(s.mReason));
    // A link with an error (shutting down) gives up waiting.
    if (isFatal()) {
        KxNetError error;
        getFatal(&error);
        s = Slot{};
        task.setFatal(&error);
        return 1;
    }
    online::P2PSessionState state;
    if (!net || !net->getP2PSessionState(s.mPeer, &state))
        return 0;
    if (state.connecting)
        return 0;
    if (state.connectionActive) {
        s.mConnected = 1;
        if (mpReceiver && !isFatal())
            mpReceiver->onConnected(this, request, slot);
        return 1;
    }
    if (state.sessionError)
        return fail(state.sessionError, kNetNoNative);
    return 0;
}

void KxNetSteamLink::receive()
{
    online::Client& c = client();
    online::Networking* net = c.networking();
    if (!c.isRunning() || !net) {
        if (!isFatal())
            setFatal(kErrorNotRunning, 0, 0);
        return;
    }
    KxNetLock hold(*this);
    uint32_t size = 0;
    while (net->isP2PPacketAvailable(&size, kChannel)) {
        uint32_t read = 0;
        uint64_t sender = 0;
        if (!net->readP2PPacket(mReceiveBuffer, kReceiveBufferSize, &read, &sender, kChannel))
            return;
        // Longer than the buffer: cut by the read, so dropped whole.
        if (size > uint32_t(kReceiveBufferSize))
            continue;
        if (read == kProbeSize && std::memcmp(mReceiveBuffer, kProbe, kProbeSize) == 0)
            continue;
        const int32_t slot = slotOf(sender);
        if (slot >= 0 && mpReceiver && !isFatal())
            mpReceiver->onReceive(this, slot, mReceiveBuffer, int32_t(read));
    }
}

int32_t KxNetSteamLink::send(int32_t slot, const uint8_t* data, int32_t size)
{
    online::Networking* net = client().networking();
    KxNetLock hold(*this);
    if (slot < 0 || slot >= kSlots || !mSlots[slot].mUsed)
        return 0;
    if (net && net->sendP2PPacket(mSlots[slot].mPeer, data, uint32_t(size), online::kP2PSendUnreliable, kChannel))
        return size;
    int32_t error = kNetSocketSend;
    int32_t cause = 0;
    if (net) {
        error = kNetSocketSendRefused;
        online::P2PSessionState state;
        if (net->getP2PSessionState(mSlots[slot].mPeer, &state))
            cause = state.sessionError;
    }
    if (mpReceiver && !isFatal())
        mpReceiver->onDisconnected(this, slot, KxNetError{error, cause, -1});
    close(slot);
    return error;
}

void KxNetSteamLink::close(int32_t slot)
{
    KxNetLock hold(*this);
    if (slot < 0 || slot >= kSlots || !mSlots[slot].mUsed)
        return;
    if (online::Networking* net = client().networking())
        net->closeP2PSessionWithUser(mSlots[slot].mPeer);
    mSlots[slot] = Slot{};
}
