#include "engine/network/session/net_connect.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::Route;

// Route 3 is to go through route 2, whose own way may already pass
// relays.
TEST(ConnectRelayPath, TakesTheViaRoutesWayThenTheGivenMembers)
{
    kx::test::MeshNode node(0);
    nNetwork::Connect& connect = *node.session.getConnect();
    nNetwork::SessionDatabase& db = *node.session.getDatabase();
    struct Case {
        const char* what;
        bool relay;
        std::vector<int32_t> viaPath;
        std::vector<uint8_t> path;
        std::vector<int32_t> result; // empty: left as it was
    };
    std::vector<int32_t> fifteen(13, 9);
    fifteen.insert(fifteen.end(), {4, 5});
    const Case cases[] = {
        {"direct via", true, {}, {4, 5}, {4, 5}},
        {"relayed via", true, {7}, {4}, {7, 4}},
        {"relaying off", false, {}, {4}, {}},
        {"a member twice", true, {4}, {4}, {}},
        {"fifteen relays", true, std::vector<int32_t>(13, 9), {4, 5}, fifteen},
        {"sixteen relays", true, std::vector<int32_t>(14, 9), {4, 5}, {}},
    };
    for (const Case& c : cases) {
        Route& a = db.getRoute(3);
        Route& b = db.getRoute(2);
        a.reset();
        b.reset();
        a.mDirectIndex = 3;
        b.mDirectIndex = c.viaPath.empty() ? 2 : 6;
        b.mSendGap = 30;
        b.mForwardNum = uint32_t(c.viaPath.size());
        for (size_t i = 0; i < c.viaPath.size(); ++i)
            b.mForwardPath[i] = c.viaPath[i];
        connect.mRelay = c.relay;
        connect.setRelayPath(3, 2, 50, c.path.data(), uint32_t(c.path.size()));
        std::vector<int32_t> got(a.mForwardPath, a.mForwardPath + a.mForwardNum);
        if (c.result.empty()) {
            EXPECT_EQ(a.mForwardNum, 0u) << c.what;
            EXPECT_EQ(a.mDirectIndex, 3) << c.what;
            continue;
        }
        EXPECT_EQ(got, c.result) << c.what;
        EXPECT_EQ(a.mDirectIndex, b.mDirectIndex) << c.what;
        EXPECT_EQ(a.mRelayGaps[0], c.viaPath.empty() ? 50u : 30u) << c.what;
        EXPECT_EQ(a.mRelayGaps[a.mForwardNum - 1], 50u) << c.what;
    }
}

} // namespace
