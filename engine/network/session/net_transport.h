#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_block_queue.h"
#include "engine/network/session/net_packet.h"
#include "engine/network/session/net_protocol.h"

namespace nNetwork {

class Route;
class SessionDatabase;

// What the transport needs of its session beyond a protocol's needs: the
// own id, a fresh random word per datagram, the peer link and whether the
// session is closing.
class TransportSession : public ProtocolSession {
public:
    virtual const KxNetUniqueId& getSelfId() const = 0;
    virtual uint32_t nextRandom() = 0;
    // A finished datagram toward a peer slot (-1: every peer).
    virtual void sendDatagram(int32_t peer, const uint8_t* data, uint32_t length) = 0;
    virtual bool isClosing() const = 0;
    // A way toward route source through route via: the members in path
    // (count), each with gap as its hop time.
    virtual void offerPath(int32_t /*source*/, int32_t /*via*/, uint32_t /*gap*/, const uint8_t* /*path*/,
                           uint32_t /*count*/)
    {}
};

// Moves a session's data between peers: four protocol slots, pacing of
// every route by its measured bandwidth. This part holds the slots, the
// bandwidth settings, the per-frame step with the bandwidth control of a
// route, sending and receiving, and the forward queues that carry segments
// relayed through this peer toward their next hop.
class Transport : public KxObject {
public:
    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kRoutes = 16;
    static constexpr uint32_t kMaxStepMs = 1000;
    static constexpr int32_t kDecreasePeriodMs = 8000;
    static constexpr int32_t kIncreaseHoldMs = 4000;
    static constexpr int32_t kForwardQueues = 8;
    static constexpr uint32_t kForwardBlockLimit = 17;
    // A direct route silent this long takes a relayed segment's way back.
    static constexpr uint32_t kSilentMs = 6000;
    static constexpr uint64_t kPathOfferWaitMs = 9000;

    // Relayed segments waiting for their next hop, each a record of the
    // rewritten header and the first data part.
    struct ForwardQueue : BlockQueue {
        int32_t mRouteIndex = -1;
        // Source key XOR destination key of the segments it carries.
        uint32_t mRouteKey = 0;
        // -1 when free, else bytes forwarded, decayed at each scheduling.
        int32_t mPriority = -1;
        uint32_t mInterval = 0;
        uint64_t mLastSend = 0;
    };

    explicit Transport(SessionDatabase* database = nullptr);
    ~Transport() override;

    void setDatabase(SessionDatabase* database) { mpDatabase = database; }
    // Where forward queues take their blocks.
    void setBlockPool(BlockPool* pool) { mpPool = pool; }
    const ForwardQueue& getForwardQueue(int32_t i) const { return mForwardQueue[i & (kForwardQueues - 1)]; }
    // Stores the session (its database becomes the transport's) and hands
    // it to every present protocol.
    void setSession(TransportSession* session);
    // Takes the protocol (deleted with the transport) and gives it the
    // session; the slot, -1 when outside 0-3.
    int32_t setProtocol(int32_t slot, Protocol* protocol);
    // Once a frame at now (engine ms): statistics, the connectionless
    // datagram, each route's datagrams at fps, the protocols' step.
    void update(uint64_t now, float fps);
    // Slot in bits 16-17 of slotAndFlags, the protocol's flags in the low
    // 16 bits. A connection protocol takes it only for an active route
    // without error; a refusal marks the route. False when not queued.
    bool send(const void* data, uint32_t length, int32_t route, uint32_t slotAndFlags, int32_t arg, uint32_t tag);
    // One received datagram from peer (it is unscrambled in a copy).
    void receive(const void* data, uint32_t length, const KxNetUniqueId& peer);
    void addRoute(int32_t route);
    void removeRoute(int32_t route);
    // The datagram of the connectionless protocols to every peer.
    void sendConnectionless();
    // One datagram toward route at now (engine ms).
    void sendRoute(int32_t route, uint64_t now);
    Protocol* getProtocol(int32_t slot) const { return slot >= 0 && slot < kSlots ? mpProtocol[slot] : nullptr; }

    // The frame's statistics at now (engine ms): meters and routes step by
    // the time since the last step (at most 1 s); keyed direct routes get
    // their bandwidth controlled.
    void stepStatistics(uint64_t now);
    // A route's bandwidth from its loss and round-trip figures.
    void controlBandwidth(Route& route);
    // How often each route is offered a datagram in a frame at fps.
    int32_t sendsPerRoute(float fps) const;

    bool mFastTransfer = false;
    uint32_t mBandwidthMin = 8192;
    uint32_t mBandwidthMax = 2097152;
    uint32_t mBandwidthStart = 65536;
    uint32_t mBandwidthTarget = 16384;
    uint32_t mIntervalMin = 32;
    uint32_t mIntervalMax = 512;
    uint32_t mBroadcastSendSequence = 1;

private:
    bool receiveConnectionless(const SegmentHeader& header, PacketReader& packet, int32_t route, Protocol& protocol);
    bool receiveDirect(const SegmentHeader& header, PacketReader& packet, int32_t route, Protocol& protocol);
    bool receiveRelayed(const SegmentHeader& header, PacketReader& packet, int32_t route);
    // Queues a relayed segment toward route (relays ahead one less); false
    // when it has to be skipped.
    bool forwardSegment(int32_t route, const SegmentHeader& header, PacketReader& packet);
    void sendForwardQueue(PacketWriter& writer, ForwardQueue& queue, uint64_t now);
    static void freeForwardQueue(ForwardQueue& queue);
    // The route of a segment end: by id bytes among active routes (-1 for a
    // keyed one when refuseKeyed) or by key.
    int32_t findRoute(const SegmentHeader::End& end, bool refuseKeyed) const;
    int32_t findRouteByMember(int32_t member) const;
    void fillHeader(SegmentHeader& header, uint8_t slot, Route& route) const;
    bool writeSegments(PacketWriter& writer, int32_t index, Route& route, uint32_t budget);

    Protocol* mpProtocol[kSlots] = {};
    TransportSession* mpSession = nullptr;
    BlockPool* mpPool = nullptr;
    ForwardQueue mForwardQueue[kForwardQueues];
    SessionDatabase* mpDatabase;
    uint64_t mLastStep = 0;
    bool mStepped = false;
};

} // namespace nNetwork
