#pragma once
#include <cstdint>

#include "engine/network/platform/net_peer_link.h"
#include "platform/online/online.h"

// The platform's peer-to-peer link: up to 16 peers by platform user id,
// unreliable packets on channel 0. A connect sends the 6-byte probe "Steam"
// to open the session and waits until the platform reports it active;
// session requests are accepted only from users in a slot.
class KxNetSteamLink final : public KxNetPeerLink {
public:
    static constexpr int32_t kReceiveBufferSize = 1200;
    static constexpr int32_t kChannel = 0;

    // userIndex: the local user whose platform client carries the link.
    KxNetSteamLink(KxNetObject* owner, uint32_t userIndex = 0);
    ~KxNetSteamLink() override;

    bool isConnected(int32_t slot) override;
    int32_t send(int32_t slot, const uint8_t* data, int32_t size) override;
    void close(int32_t slot) override;

protected:
    void receive() override;
    int32_t stepConnect(KxNetTask& task) override;

private:
    struct Slot {
        uint8_t mUsed = 0;
        uint8_t mConnected = 0;
        uint64_t mPeer = 0;
        uint8_t mFailed = 0;
        uint32_t mReason = 0;
    };
    static void onSessionRequest(void* context, const void* record);
    static void onConnectFail(void* context, const void* record);
    // Under the lock: the first used slot holding user, or -1.
    int32_t slotOf(uint64_t user) const;
    platform::online::Client& client() { return platform::online::client(mUserIndex); }

    uint32_t mUserIndex;
    Slot mSlots[kSlots];
    uint8_t mReceiveBuffer[kReceiveBufferSize] = {};
    platform::online::CallbackHandle mRequestCallback = 0;
    platform::online::CallbackHandle mFailCallback = 0;
};
