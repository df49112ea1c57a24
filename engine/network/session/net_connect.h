#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_peer_link.h"
#include "engine/network/session/net_callback.h"

class cRemoteCall;

namespace nNetwork {

class Session;

// Turns a session's members into working routes over the platform's peer
// link, which it owns: finished datagrams go out to a peer slot, received
// ones to the session's transport under the route whose slot they came
// from.
class Connect : public KxObject, public KxNetPeerLinkReceiver {
public:
    Connect() = default;
    ~Connect() override;

    // Stores the session and takes its channel 2, addressed by route.
    virtual void setSession(Session* session);
    // Once a frame: the peer link's step (its events arrive here).
    virtual void update();

    // A control message to a route: slot 3, reliable, by route, channel 2.
    virtual bool sendMessage(int32_t route, const cRemoteCall& call);
    // A control message from a route, dispatched by its class.
    virtual void receiveMessage(int32_t route, const void* data, int32_t size);

    // Tells every active route which 8-byte words of the local user data
    // change to what.
    void setUserData(const uint8_t data[64]);

    // Takes the link (deleted with this object) and receives its events.
    void setPeerLink(KxNetPeerLink* link);
    KxNetPeerLink* getPeerLink() const { return mpP2p; }
    // Route a goes through route b's way and then the members of path,
    // each with gap as its hop time; only with relaying on, never past 15
    // relays nor through a member twice.
    void setRelayPath(int32_t a, int32_t b, uint32_t gap, const uint8_t* path, uint32_t count);
    // A datagram to a peer slot (-1: every peer).
    void sendDatagram(int32_t peer, const uint8_t* data, uint32_t length);

    // Link-state exchange, detours and relay paths.
    bool mRelay = false;

    // KxNetPeerLinkReceiver
    void onReceive(KxNetPeerLink* link, int32_t slot, const uint8_t* data, int32_t size) override;

    // Link-state and health-check count-downs of a route (ms).
    enum : int32_t { TIMER_LINK_STATE = 0, TIMER_HEALTH_CHECK = 1 };
    static constexpr int32_t kErrorKeyTaken = int32_t(0x80030033);
    static constexpr int32_t kHealthCheckMs = 1000;
    static constexpr uint64_t kKeyedPathOfferMs = 9000;

private:
    // Hands channel 2 to receiveMessage.
    struct MessageReceiver final : CallbackReceiver {
        void receive(int32_t route, const void* data, int32_t size) override
        {
            mpConnect->receiveMessage(route, data, size);
        }
        Connect* mpConnect = nullptr;
    };

    MessageReceiver mReceiver;
    Session* mpSession = nullptr;
    KxNetPeerLink* mpP2p = nullptr;
};

} // namespace nNetwork
