#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/net/fault_shim.h"
#include "platform/online/online.h"

// The peer-to-peer side of the simulated service, shared by the fake clients
// of several simulated users: sessions that open on a first send and are
// accepted by the receiver, per-user channel queues with sender ids, and
// users that can vanish (their peers' sends then report a connect failure).
// Clients reach it through FakeClient::useNetworking; thread-safe.
namespace platform::online {

class FakeClient;

class FakeNetworking {
public:
    void attach(FakeClient& client);
    void detach(FakeClient& client);

    bool send(uint64_t from, uint64_t to, const void* data, uint32_t size, int32_t channel);
    bool available(uint64_t self, uint32_t* outSize, int32_t channel);
    bool read(uint64_t self, void* out, uint32_t capacity, uint32_t* outSize, uint64_t* outSender, int32_t channel);
    bool accept(uint64_t self, uint64_t peer);
    bool closeSession(uint64_t self, uint64_t peer);
    bool closeChannel(uint64_t self, uint64_t peer, int32_t channel);
    bool state(uint64_t self, uint64_t peer, P2PSessionState* out);

    // A vanished user takes no packets: sends to it fail the session.
    void setVanished(uint64_t user, bool vanished);
    // Seeded loss, duplication and reordering of the packets sent (a
    // reordered packet follows the next one between the same two users);
    // null turns it off and lets held packets go.
    void setFaultPlan(const platform::net::FaultPlan* plan);
    // Sessions a user accepted, in order (tests).
    std::vector<uint64_t> getAccepted(uint64_t self);

private:
    struct Packet {
        uint64_t from;
        uint64_t to;
        int32_t channel;
        std::vector<uint8_t> bytes;
    };
    // One direction's view: self's session with peer.
    struct Session {
        uint64_t self;
        uint64_t peer;
        bool accepted = false;
        bool requested = false;
        uint8_t error = 0;
    };
    // Under mLock.
    Session& session(uint64_t self, uint64_t peer);
    Session* findSession(uint64_t self, uint64_t peer);
    FakeClient* clientOf(uint64_t user);
    // Under mLock: a packet into the delivered or held queue.
    void place(Packet packet, bool accepted);
    uint32_t draw();

    // Guards the clients, sessions and queues.
    std::mutex mLock;
    std::vector<FakeClient*> mClients;
    std::vector<Session> mSessions;
    // Delivered packets and packets held until the receiver accepts.
    std::deque<Packet> mDelivered;
    std::deque<Packet> mHeld;
    std::vector<uint64_t> mVanished;
    std::vector<std::pair<uint64_t, uint64_t>> mAccepted;
    bool mFaulty = false;
    platform::net::FaultPlan mPlan;
    uint32_t mRandom = 1;
    std::vector<std::pair<Packet, bool>> mReordered;
};

} // namespace platform::online
