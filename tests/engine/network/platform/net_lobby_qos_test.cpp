#include "engine/network/platform/net_lobby_qos.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/online/fake_networking.h"
#include "platform/online/online_fake.h"

namespace {

namespace online = platform::online;

// A searcher (user 0) probing up to two owners (users 1 and 2) on one
// simulated service; the owners accept every session and answer through
// their own poll.
struct QosWorld {
    QosWorld()
    {
        for (online::FakeClient& u : users)
            u.useNetworking(&service);
    }
    // Owners accept what they were asked and answer requests.
    void ownersTurn()
    {
        for (int i = 1; i < 3; ++i) {
            for (uint64_t asked : requestsTo(i))
                users[i].acceptP2PSessionWithUser(asked);
            owners[i - 1].poll(*users[i].networking(), 0, nullptr, nullptr);
        }
    }
    std::vector<uint64_t> requestsTo(int i)
    {
        // The service posts 1202 to the owner; the fake delivers it on the
        // next pump.
        std::vector<uint64_t> out;
        const online::CallbackHandle h = users[i].registerCallback(
            online::kCallbackP2PSessionRequest,
            [](void* c, const void* r) {
                static_cast<std::vector<uint64_t>*>(c)->push_back(
                    static_cast<const online::P2PSessionRequest*>(r)->remote);
            },
            &out);
        users[i].runCallbacks();
        users[i].unregister(h);
        return out;
    }
    void searcherPoll(uint64_t now)
    {
        searcher.poll(
            *users[0].networking(), now,
            [](void* c, int32_t index, uint64_t rtt) {
                static_cast<std::vector<std::pair<int32_t, uint64_t>>*>(c)->push_back({index, rtt});
            },
            &answers);
    }

    online::FakeNetworking service;
    online::FakeClient users[3] = {online::FakeClient("english", 0), online::FakeClient("english", 1),
                                   online::FakeClient("english", 2)};
    KxNetLobbyQos searcher;
    KxNetLobbyQos owners[2];
    std::vector<std::pair<int32_t, uint64_t>> answers;
};

TEST(KxNetLobbyQos, MeasuresEachOwnersRoundTrip)
{
    QosWorld w;
    ASSERT_TRUE(w.searcher.open(*w.users[0].networking(), 0, 0x1111, w.users[1].getId()));
    ASSERT_TRUE(w.searcher.open(*w.users[0].networking(), 1, 0x2222, w.users[2].getId()));
    EXPECT_FALSE(w.searcher.open(*w.users[0].networking(), 32, 1, 1));
    EXPECT_FALSE(w.searcher.step(*w.users[0].networking(), 100)); // sessions not yet accepted
    EXPECT_EQ(w.searcher.at(0).mState, KxNetLobbyQos::OPENING);
    w.ownersTurn(); // accept; the "Steam" probes are read and dropped
    EXPECT_FALSE(w.searcher.step(*w.users[0].networking(), 1000));
    EXPECT_EQ(w.searcher.at(0).mState, KxNetLobbyQos::REQUEST_SENT);
    w.ownersTurn(); // answer
    w.searcherPoll(1042);
    EXPECT_TRUE(w.searcher.step(*w.users[0].networking(), 1042));
    ASSERT_EQ(w.answers.size(), 2u);
    EXPECT_EQ(w.answers[0], (std::pair<int32_t, uint64_t>{0, 42}));
    EXPECT_EQ(w.searcher.at(1).mRoundTrip, 42u);
    EXPECT_EQ(w.searcher.at(1).mLobbyId, 0x2222u);
}

TEST(KxNetLobbyQos, SilentVanishedAndMalformedOwnersLeaveNoMeasure)
{
    QosWorld w;
    w.service.setVanished(w.users[2].getId(), true);
    w.searcher.open(*w.users[0].networking(), 0, 1, w.users[1].getId());
    w.searcher.open(*w.users[0].networking(), 1, 2, w.users[2].getId());
    w.ownersTurn();
    w.searcher.step(*w.users[0].networking(), 10);
    EXPECT_EQ(w.searcher.at(1).mState, KxNetLobbyQos::FAILED);
    // Owner 1 answers with a packet one byte too long, then a bare probe:
    // neither counts. It never sends a real answer.
    const std::string longer("SteamQosAns\0x", 13);
    w.users[1].sendP2PPacket(w.users[0].getId(), longer.data(), 13, 0, KxNetLobbyQos::kChannel);
    w.users[1].sendP2PPacket(w.users[0].getId(), "SteamQosAns", 11, 0, KxNetLobbyQos::kChannel);
    w.users[1].sendP2PPacket(w.users[0].getId(), "SteamQosAns", 12, 0, 0); // another channel
    w.searcherPoll(20);
    EXPECT_FALSE(w.searcher.step(*w.users[0].networking(), 20));
    EXPECT_TRUE(w.answers.empty());
    EXPECT_EQ(w.searcher.at(0).mState, KxNetLobbyQos::REQUEST_SENT);
    EXPECT_EQ(w.searcher.at(0).mRoundTrip, KxNetLobbyQos::kUnmeasured);

    // A 13-byte request is not answered; a 12-byte one is. (Owner 1 first
    // drops the searcher's own request, which it ignores here.)
    uint8_t sink[64];
    while (w.users[1].readP2PPacket(sink, sizeof(sink), nullptr, nullptr, KxNetLobbyQos::kChannel)) {}
    const std::string longRequest("SteamQosReq\0!", 13);
    w.users[1].sendP2PPacket(w.users[0].getId(), longRequest.data(), 13, 0, KxNetLobbyQos::kChannel);
    w.searcherPoll(30);
    uint32_t size = 0;
    EXPECT_FALSE(w.users[1].isP2PPacketAvailable(&size, KxNetLobbyQos::kChannel)) << "answered a 13-byte request";
    w.users[1].sendP2PPacket(w.users[0].getId(), "SteamQosReq", 12, 0, KxNetLobbyQos::kChannel);
    w.searcherPoll(30);
    ASSERT_TRUE(w.users[1].isP2PPacketAvailable(&size, KxNetLobbyQos::kChannel));
    EXPECT_EQ(size, 12u);
}

} // namespace
