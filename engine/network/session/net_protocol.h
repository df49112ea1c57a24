#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/session/net_bit_stream.h"

namespace nNetwork {

class Route;
class SessionDatabase;

// What a protocol needs of its session: the database with the routes, and
// the receive operation complete messages go to (false: refused).
class ProtocolSession {
public:
    virtual ~ProtocolSession() = default;
    virtual SessionDatabase* getDatabase() = 0;
    virtual bool receive(int32_t channel, int32_t route, const void* data, uint32_t length) = 0;
};

// What goes into a transport slot: decides what of the outgoing messages
// each datagram carries and turns received segments back into messages.
// The connectionless flavour is written once for all peers.
class Protocol : public KxObject {
public:
    // The error a route gets when a message cannot be queued or delivered.
    static constexpr int32_t kErrorRefused = int32_t(0x80030001);

    ~Protocol() override = default;

    virtual void setSession(ProtocolSession* session) { mpSession = session; }
    virtual void step() {}
    virtual void routeOpened(int32_t) {}
    virtual void routeRemoved(int32_t) {}
    // False when the message is refused.
    virtual bool queue(const void* data, uint32_t length, int32_t route, uint32_t flags, int32_t channel,
                       uint32_t tag) = 0;
    // Writes into the datagram being built for route (null for a
    // connectionless record) within budget bytes; whether it wrote.
    virtual bool write(int32_t route, BitWriter& out, uint32_t budget, Route* record) = 0;
    virtual void read(int32_t route, BitReader& in) = 0;

    // The longest message queue takes.
    virtual uint32_t getMessageLimit() const { return UINT32_MAX; }

    bool isSystem() const { return mSystem; }
    bool isConnectionless() const { return mConnectionless; }

protected:
    // Hands a complete message to the session; a refusal marks the route.
    void deliver(int32_t channel, int32_t route, const void* data, uint32_t length);

    // Segments from peers that are not members yet are accepted.
    bool mSystem = false;
    bool mConnectionless = false;
    ProtocolSession* mpSession = nullptr;
};

// One pending small message per route, written once, never repeated.
class ProtocolMinimum : public Protocol {
public:
    static constexpr int32_t kRoutes = 16;
    static constexpr uint32_t kMaxLength = 255;

    // Longer than 255 bytes: refused; else it replaces the route's pending
    // message. The channel is the low 4 bits of the flags.
    bool queue(const void* data, uint32_t length, int32_t route, uint32_t flags, int32_t channel,
               uint32_t tag) override;
    // The pending message when it fits (else it is dropped).
    bool write(int32_t route, BitWriter& out, uint32_t budget, Route* record) override;
    void read(int32_t route, BitReader& in) override;
    void routeRemoved(int32_t route) override;

    uint32_t getPendingLength(int32_t route) const { return mPending[route & (kRoutes - 1)].mLength; }

private:
    struct Pending {
        uint8_t mChannel = 0;
        uint32_t mLength = 0;
        uint8_t mBytes[kMaxLength] = {};
    };
    Pending mPending[kRoutes];
};

} // namespace nNetwork
