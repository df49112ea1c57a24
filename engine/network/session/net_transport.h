#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace nNetwork {

class Protocol;
class Route;
class SessionDatabase;

// Moves a session's data between peers: four protocol slots, pacing of
// every route by its measured bandwidth. This part holds the slots, the
// bandwidth settings, the per-frame statistics step and the bandwidth
// control of a route.
class Transport : public KxObject {
public:
    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kRoutes = 16;
    static constexpr uint32_t kMaxStepMs = 1000;
    static constexpr int32_t kDecreasePeriodMs = 8000;
    static constexpr int32_t kIncreaseHoldMs = 4000;

    explicit Transport(SessionDatabase* database = nullptr);
    ~Transport() override;

    void setDatabase(SessionDatabase* database) { mpDatabase = database; }
    // Takes the protocol (deleted with the transport); the slot, -1 when
    // outside 0-3.
    int32_t setProtocol(int32_t slot, Protocol* protocol);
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
    Protocol* mpProtocol[kSlots] = {};
    SessionDatabase* mpDatabase;
    uint64_t mLastStep = 0;
    bool mStepped = false;
};

} // namespace nNetwork
