#pragma once
#include <cstdint>

#include "engine/network/platform/net_peer_link.h"

class KxNetSocket;

// The local-network link: one shared datagram socket, bound on the first
// connect, and 16 peer addresses. A peer is connected as soon as its
// address is recorded (no handshake); datagrams from unknown senders are
// dropped.
class KxNetLanLink final : public KxNetPeerLink {
public:
    static constexpr int32_t kReceiveBufferSize = 1024;

    explicit KxNetLanLink(KxNetObject* owner);
    ~KxNetLanLink() override;

    bool isConnected(int32_t slot) override;
    // Slot -1 sends to every used slot and answers 0.
    int32_t send(int32_t slot, const uint8_t* data, int32_t size) override;
    void close(int32_t slot) override;

    // The bound port (a request for port 0 learns the system's choice); 0
    // before the first connect.
    uint16_t getLocalPort();

protected:
    void receive() override;
    int32_t stepConnect(KxNetTask& task) override;

private:
    struct Slot {
        uint8_t mUsed = 0;
        uint8_t mConnected = 0;
        KxNetAddress mPeer;
    };
    // Under the lock.
    int32_t sendTo(int32_t slot, const uint8_t* data, int32_t size);

    int32_t mFamily = 2;
    KxNetSocket* mpSocket = nullptr;
    uint16_t mLocalPort = 0;
    uint8_t mReceiveBuffer[kReceiveBufferSize] = {};
    Slot mSlots[kSlots];
};
