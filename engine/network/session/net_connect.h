#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_peer_link.h"
#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_callback.h"

class cRemoteCall;
class KxNetSession;

namespace nNetwork {

class Route;
class RpcNetSystem_AnsDetour;
class RpcNetSystem_LinkState;
class RpcNetSystem_ReqDetour;
class Session;

// Turns a session's members into working routes over the platform's peer
// link, which it owns: it claims a route for each peer the platform
// session announces, opens and reopens the peer link's connection,
// exchanges session keys, keeps every route's health and link state
// flowing, gives up routes that stay silent, and finds relay paths through
// other members when a direct connection fails. Finished datagrams go out
// to a peer slot, received ones to the session's transport under the route
// whose slot they came from.
class Connect : public KxObject, public KxNetPeerLinkReceiver {
public:
    Connect() = default;
    ~Connect() override;

    // Stores the session and takes its channel 2, addressed by route.
    virtual void setSession(Session* session);
    // Once a frame: the peer link's step (its events arrive here), time-outs
    // and reconnects, health checks, link states and relay paths.
    virtual void update();

    // A control message to a route: slot 3, reliable, by route, channel 2.
    virtual bool sendMessage(int32_t route, const cRemoteCall& call);
    // A control message from a route, dispatched by its class.
    virtual void receiveMessage(int32_t route, const void* data, int32_t size);

    // Tells every active route which 8-byte words of the local user data
    // change to what.
    void setUserData(const uint8_t data[64]);

    // Claims a free route for the peer the platform announced (request its
    // number) and sends it the session key; the route, or -1 (the platform
    // told of the refusal) when the peer has an active route already or
    // no route is free.
    int32_t openRoute(uint32_t request, const KxNetUniqueId& id, const KxNetLinkRequest& where);
    // Ends an active route: relays through it fall back to direct, the
    // platform is told (an unkeyed route as refused, a keyed one with an
    // error as lost), the transport and callbacks forget it, its peer slot
    // closes and it is reset.
    void closeRoute(int32_t route, const KxNetError* error);
    void closeAll();
    // Gives up every attempt under way and marks every route that never
    // got its keys; true once no attempt is counted.
    bool isIdle();
    int32_t getAttempts() const { return mAttempts; }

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
    // Failed routes are kept a while when many routes suffer at once.
    bool mErrorGrace = false;

    // KxNetPeerLinkReceiver
    void onReceive(KxNetPeerLink* link, int32_t slot, const uint8_t* data, int32_t size) override;
    void onConnected(KxNetPeerLink* link, const KxNetLinkRequest* request, int32_t slot) override;
    void onConnectFailed(KxNetPeerLink* link, const KxNetLinkRequest* request, const KxNetError& error) override;
    void onDisconnected(KxNetPeerLink* link, int32_t slot, const KxNetError& error) override;
    void onFatal(KxNetPeerLink* link, const KxNetError& error) override;

    // Link-state and health-check count-downs of a route (ms).
    enum : int32_t { TIMER_LINK_STATE = 0, TIMER_HEALTH_CHECK = 1 };
    static constexpr int32_t kErrorKeyTaken = int32_t(0x80030033);
    static constexpr int32_t kErrorTimeOut = int32_t(0x80030033);
    static constexpr int32_t kErrorNeverKeyed = int32_t(0x80030038);
    static constexpr int32_t kErrorSocket = int32_t(0x80010001);
    static constexpr int32_t kHealthCheckMs = 1000;
    static constexpr int32_t kLinkStateMs = 3000;
    static constexpr uint64_t kKeyedPathOfferMs = 9000;
    // A route that has not heard its key waits this long (ms).
    static constexpr uint32_t kUnkeyedTimeOutMs = 60000;
    static constexpr uint64_t kReconnectMs = 60000;
    static constexpr uint32_t kGraceMs = 10000;
    static constexpr uint32_t kHearingMs = 3000;
    static constexpr uint32_t kSilentMs = 6000;
    static constexpr int32_t kCandidateLifeMs = 4000;

private:
    // What one update counted of the routes.
    struct Census {
        int32_t mKeyed = 0;
        int32_t mHub = -1;
        int32_t mSlowQueues = 0;
        int32_t mSilent = 0;
        int32_t mUnkeyedBusy = 0;
    };
    Census checkTimeOuts(uint64_t now);
    void serveRoute(int32_t index, const Census& census, uint64_t now);
    void superviseRelay(int32_t index, uint64_t now);
    void sendLinkState(int32_t route);
    void receiveLinkState(int32_t route, const RpcNetSystem_LinkState& message);
    void receiveDetourRequest(int32_t route, const RpcNetSystem_ReqDetour& message);
    void receiveDetourAnswer(int32_t route, const RpcNetSystem_AnsDetour& message);
    void toDirect(int32_t index);
    // The route whose connect request this is.
    int32_t findByRequest(const KxNetLinkRequest* request) const;
    // Idle time of the route's way as both ends hear it.
    static uint32_t idleOf(const Route& route);
    KxNetSession* platform() const;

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
    int32_t mAttempts = 0;
};

} // namespace nNetwork
