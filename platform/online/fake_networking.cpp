#include "platform/online/fake_networking.h"

#include <algorithm>
#include <cstring>

#include "platform/online/online_fake.h"

namespace platform::online {

void FakeNetworking::attach(FakeClient& client)
{
    std::lock_guard hold(mLock);
    if (std::find(mClients.begin(), mClients.end(), &client) == mClients.end())
        mClients.push_back(&client);
}

void FakeNetworking::detach(FakeClient& client)
{
    std::lock_guard hold(mLock);
    mClients.erase(std::remove(mClients.begin(), mClients.end(), &client), mClients.end());
}

FakeClient* FakeNetworking::clientOf(uint64_t user)
{
    for (FakeClient* c : mClients)
        if (c->getId() == user)
            return c;
    return nullptr;
}

FakeNetworking::Session* FakeNetworking::findSession(uint64_t self, uint64_t peer)
{
    for (Session& s : mSessions)
        if (s.self == self && s.peer == peer)
            return &s;
    return nullptr;
}

FakeNetworking::Session& FakeNetworking::session(uint64_t self, uint64_t peer)
{
    if (Session* s = findSession(self, peer))
        return *s;
    mSessions.push_back({self, peer});
    return mSessions.back();
}

bool FakeNetworking::send(uint64_t from, uint64_t to, const void* data, uint32_t size, int32_t channel)
{
    std::lock_guard hold(mLock);
    FakeClient* sender = clientOf(from);
    FakeClient* receiver = clientOf(to);
    const bool gone = std::find(mVanished.begin(), mVanished.end(), to) != mVanished.end();
    Session& mine = session(from, to);
    if (!receiver || gone) {
        mine.error = kP2PErrorTimeout;
        mine.accepted = false;
        if (sender)
            sender->post(kCallbackP2PSessionConnectFail, P2PSessionConnectFail{to, kP2PErrorTimeout});
        return false;
    }
    Packet p{
        from, to, channel,
        std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0))};
    mine.error = 0;
    Session& theirs = session(to, from);
    bool duplicate = false;
    bool reorder = false;
    if (mFaulty) {
        if (draw() % 100 < mPlan.dropPercent)
            return true;
        duplicate = draw() % 100 < mPlan.duplicatePercent;
        reorder = draw() % 100 < mPlan.reorderPercent;
    }
    std::vector<std::pair<Packet, bool>> after;
    std::erase_if(mReordered, [&](std::pair<Packet, bool>& r) {
        if (r.first.from != from || r.first.to != to)
            return false;
        after.push_back(std::move(r));
        return true;
    });
    if (reorder) {
        mReordered.emplace_back(p, theirs.accepted);
        if (duplicate)
            mReordered.emplace_back(p, theirs.accepted);
    } else {
        if (duplicate)
            place(p, theirs.accepted);
        place(std::move(p), theirs.accepted);
    }
    for (auto& [packet, accepted] : after)
        place(std::move(packet), accepted);
    if (!theirs.accepted && !theirs.requested) {
        theirs.requested = true;
        receiver->post(kCallbackP2PSessionRequest, P2PSessionRequest{from});
    }
    return true;
}

void FakeNetworking::place(Packet packet, bool accepted)
{
    if (accepted)
        mDelivered.push_back(std::move(packet));
    else
        mHeld.push_back(std::move(packet));
}

uint32_t FakeNetworking::draw()
{
    // xorshift32
    mRandom ^= mRandom << 13;
    mRandom ^= mRandom >> 17;
    mRandom ^= mRandom << 5;
    return mRandom;
}

void FakeNetworking::setFaultPlan(const platform::net::FaultPlan* plan)
{
    std::lock_guard hold(mLock);
    mFaulty = plan != nullptr;
    if (plan) {
        mPlan = *plan;
        mRandom = plan->seed ? plan->seed : 1;
    }
    for (auto& [packet, accepted] : mReordered)
        place(std::move(packet), accepted);
    mReordered.clear();
}

bool FakeNetworking::available(uint64_t self, uint32_t* outSize, int32_t channel)
{
    std::lock_guard hold(mLock);
    for (const Packet& p : mDelivered)
        if (p.to == self && p.channel == channel) {
            if (outSize)
                *outSize = uint32_t(p.bytes.size());
            return true;
        }
    return false;
}

bool FakeNetworking::read(uint64_t self, void* out, uint32_t capacity, uint32_t* outSize, uint64_t* outSender,
                          int32_t channel)
{
    std::lock_guard hold(mLock);
    for (auto it = mDelivered.begin(); it != mDelivered.end(); ++it) {
        if (it->to != self || it->channel != channel)
            continue;
        const uint32_t n = std::min(capacity, uint32_t(it->bytes.size()));
        if (out && n)
            std::memcpy(out, it->bytes.data(), n);
        if (outSize)
            *outSize = n;
        if (outSender)
            *outSender = it->from;
        mDelivered.erase(it);
        return true;
    }
    return false;
}

bool FakeNetworking::accept(uint64_t self, uint64_t peer)
{
    std::lock_guard hold(mLock);
    session(self, peer).accepted = true;
    session(peer, self).accepted = true;
    mAccepted.emplace_back(self, peer);
    for (auto it = mHeld.begin(); it != mHeld.end();) {
        if ((it->from == peer && it->to == self) || (it->from == self && it->to == peer)) {
            mDelivered.push_back(std::move(*it));
            it = mHeld.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool FakeNetworking::closeSession(uint64_t self, uint64_t peer)
{
    std::lock_guard hold(mLock);
    mSessions.erase(std::remove_if(mSessions.begin(), mSessions.end(),
                                   [&](const Session& s) {
                                       return (s.self == self && s.peer == peer) || (s.self == peer && s.peer == self);
                                   }),
                    mSessions.end());
    auto fromPeer = [&](const Packet& p) { return p.from == peer && p.to == self; };
    mDelivered.erase(std::remove_if(mDelivered.begin(), mDelivered.end(), fromPeer), mDelivered.end());
    mHeld.erase(std::remove_if(mHeld.begin(), mHeld.end(), fromPeer), mHeld.end());
    return true;
}

bool FakeNetworking::closeChannel(uint64_t self, uint64_t peer, int32_t channel)
{
    std::lock_guard hold(mLock);
    auto match = [&](const Packet& p) { return p.from == peer && p.to == self && p.channel == channel; };
    mDelivered.erase(std::remove_if(mDelivered.begin(), mDelivered.end(), match), mDelivered.end());
    return true;
}

bool FakeNetworking::state(uint64_t self, uint64_t peer, P2PSessionState* out)
{
    std::lock_guard hold(mLock);
    const Session* s = findSession(self, peer);
    if (!s)
        return false;
    if (out) {
        *out = P2PSessionState{};
        out->connectionActive = s->accepted;
        out->connecting = !s->accepted && s->error == 0;
        out->sessionError = s->error;
    }
    return true;
}

void FakeNetworking::setVanished(uint64_t user, bool vanished)
{
    std::lock_guard hold(mLock);
    mVanished.erase(std::remove(mVanished.begin(), mVanished.end(), user), mVanished.end());
    if (vanished)
        mVanished.push_back(user);
}

std::vector<uint64_t> FakeNetworking::getAccepted(uint64_t self)
{
    std::lock_guard hold(mLock);
    std::vector<uint64_t> out;
    for (const auto& [s, p] : mAccepted)
        if (s == self)
            out.push_back(p);
    return out;
}

} // namespace platform::online
