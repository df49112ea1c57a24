#include "engine/network/platform/net_lobby_qos.h"

#include <cstring>

#include "platform/online/online.h"

namespace online = platform::online;

namespace {

constexpr char kOpen[] = "Steam";
constexpr char kRequest[] = "SteamQosReq";
constexpr char kAnswer[] = "SteamQosAns";

bool sendText(online::Networking& net, uint64_t to, const char* text, uint32_t size)
{
    return net.sendP2PPacket(to, text, size, online::kP2PSendUnreliable, KxNetLobbyQos::kChannel);
}

bool is(const uint8_t* bytes, uint32_t size, const char* text, uint32_t textSize)
{
    return size == textSize && std::memcmp(bytes, text, textSize) == 0;
}

} // namespace

void KxNetLobbyQos::clear()
{
    for (Entry& e : mEntries)
        e = Entry{};
}

bool KxNetLobbyQos::open(online::Networking& net, int32_t index, uint64_t lobby, uint64_t owner)
{
    if (index < 0 || index >= kMaxEntries)
        return false;
    Entry& e = mEntries[index];
    e = Entry{};
    e.mState = OPENING;
    e.mLobbyId = lobby;
    e.mOwnerId = owner;
    sendText(net, owner, kOpen, sizeof(kOpen));
    return true;
}

bool KxNetLobbyQos::step(online::Networking& net, uint64_t now)
{
    bool allAnswered = true;
    for (Entry& e : mEntries) {
        if (e.mState == NONE)
            continue;
        if (e.mState == OPENING) {
            online::P2PSessionState state;
            if (net.getP2PSessionState(e.mOwnerId, &state)) {
                if (state.connectionActive) {
                    e.mState = REQUEST_SENT;
                    e.mSendTime = now;
                    sendText(net, e.mOwnerId, kRequest, sizeof(kRequest));
                } else if (state.sessionError) {
                    e.mState = FAILED;
                }
            }
        }
        allAnswered &= e.mState == ANSWERED;
    }
    return allAnswered;
}

void KxNetLobbyQos::poll(online::Networking& net, uint64_t now, AnswerFn onAnswer, void* context)
{
    uint32_t size = 0;
    while (net.isP2PPacketAvailable(&size, kChannel)) {
        uint32_t read = 0;
        uint64_t sender = 0;
        if (!net.readP2PPacket(mBuffer, sizeof(mBuffer), &read, &sender, kChannel))
            return;
        if (size != read)
            continue; // cut by the buffer: not a probe
        if (is(mBuffer, read, kRequest, sizeof(kRequest))) {
            sendText(net, sender, kAnswer, sizeof(kAnswer));
            continue;
        }
        if (!is(mBuffer, read, kAnswer, sizeof(kAnswer)))
            continue;
        for (int32_t i = 0; i < kMaxEntries; ++i) {
            Entry& e = mEntries[i];
            if (e.mState != REQUEST_SENT || e.mOwnerId != sender)
                continue;
            e.mState = ANSWERED;
            e.mRoundTrip = now - e.mSendTime;
            if (onAnswer)
                onAnswer(context, i, e.mRoundTrip);
            net.closeP2PChannelWithUser(sender, kChannel);
            break;
        }
    }
}
