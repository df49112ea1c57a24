#include "engine/network/session/net_rpc_net_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/network/session/net_bit_stream.h"

namespace {

using namespace nNetwork;

std::vector<uint8_t> wire(const cRemoteCall& call)
{
    std::vector<uint8_t> buffer(2048);
    BitWriter out(buffer.data(), uint32_t(buffer.size()));
    EXPECT_TRUE(cRemoteCall::serialise(out, call));
    buffer.resize(out.getSize());
    return buffer;
}

template <class T>
std::unique_ptr<T> back(const std::vector<uint8_t>& bytes)
{
    BitReader in(bytes.data(), uint32_t(bytes.size()));
    cRemoteCall* call = cRemoteCall::deserialise(in);
    if (call && !call->getDTI()->isSameClass(&T::DTI())) {
        delete call;
        ADD_FAILURE() << "another class";
        return nullptr;
    }
    return std::unique_ptr<T>(static_cast<T*>(call));
}

KxNetUniqueId someId(uint8_t tag)
{
    KxNetUniqueId id;
    const uint8_t bytes[3] = {1, 2, tag};
    id.set(KxNetUniqueId::KIND_LAN, bytes, sizeof(bytes));
    return id;
}

TEST(ControlMessages, EachComesBackWithItsFields)
{
    RpcNetSystem_RouteKey key;
    key.mKey = 0xDEADBEEF;
    key.mUserData[63] = 9;
    auto k = back<RpcNetSystem_RouteKey>(wire(key));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->mKey, 0xDEADBEEFu);
    EXPECT_EQ(k->mUserData[63], 9);
    EXPECT_EQ(wire(key).size(), 4u + 4 + 64);

    const RpcNetSystem_RouteKeyAck ack;
    const RpcNetSystem_TryConnect tryConnect;
    const RpcNetSystem_Leave leave;
    for (const cRemoteCall* empty :
         {static_cast<const cRemoteCall*>(&ack), static_cast<const cRemoteCall*>(&tryConnect),
          static_cast<const cRemoteCall*>(&leave)}) {
        const std::vector<uint8_t> bytes = wire(*empty);
        EXPECT_EQ(bytes.size(), 4u) << empty->getDTI()->getName(); // the class id alone
        BitReader in(bytes.data(), uint32_t(bytes.size()));
        std::unique_ptr<cRemoteCall> again(cRemoteCall::deserialise(in));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->getDTI()->isSameClass(empty->getDTI()));
    }

    RpcNetSystem_HealthCheck health;
    health.mLoss = 200;
    EXPECT_EQ(back<RpcNetSystem_HealthCheck>(wire(health))->mLoss, 200);

    RpcNetSystem_LinkState state;
    state.mLinks[3] = {160, 48, 2};
    state.mLinks[15] = {16 * 300, 0, 1};
    state.mQueueCount = 2;
    state.mQueues[1] = {0x01020304, 64};
    auto s = back<RpcNetSystem_LinkState>(wire(state));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mLinks[3].mGap, 160u);
    EXPECT_EQ(s->mLinks[3].mRoundTrip, 48u);
    EXPECT_EQ(s->mLinks[3].mHops, 2);
    EXPECT_EQ(s->mLinks[15].mGap, 4800u); // two varint bytes
    EXPECT_EQ(s->mQueueCount, 2u);
    EXPECT_EQ(s->mQueues[1].mRouteKey, 0x01020304u);
    EXPECT_EQ(s->mQueues[1].mInterval, 64u);

    RpcNetSystem_ReqDetour request;
    request.mId = someId(7);
    EXPECT_TRUE(back<RpcNetSystem_ReqDetour>(wire(request))->mId.equals(&request.mId));

    RpcNetSystem_AnsDetour answer;
    answer.mId = someId(8);
    answer.mCount = 2;
    answer.mGap = 32;
    answer.mPath[0] = 4;
    answer.mPath[1] = 6;
    auto a = back<RpcNetSystem_AnsDetour>(wire(answer));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->mId.equals(&answer.mId));
    EXPECT_EQ(a->mCount, 2);
    EXPECT_EQ(a->mGap, 32u);
    EXPECT_EQ(a->mPath[1], 6);

    RpcNetSystem_Config config;
    config.mMask = 0x81;
    std::memset(config.mWords[0], 0x11, 8);
    std::memset(config.mWords[7], 0x77, 8);
    EXPECT_EQ(wire(config).size(), 4u + 1 + 16);
    auto c = back<RpcNetSystem_Config>(wire(config));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mMask, 0x81);
    EXPECT_EQ(c->mWords[7][7], 0x77);

    RpcNetSystem_Core core;
    core.mLength = 1024;
    core.mBytes[1023] = 5;
    auto r = back<RpcNetSystem_Core>(wire(core));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mLength, 1024u);
    EXPECT_EQ(r->mBytes[1023], 5);
}

// Bodies a peer could send that must never be taken.
TEST(ControlMessages, OutOfRangeCountsAndShortBodiesAreDropped)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        RpcNetSystem_AnsDetour answer;
        answer.mCount = 15;
        std::vector<uint8_t> w = wire(answer);
        EXPECT_TRUE(back<RpcNetSystem_AnsDetour>(w)); // 15 is the most
        w[4 + 64] = 16;
        w.push_back(0);
        cases.push_back({"detour of 16 relays", w});
    }
    {
        RpcNetSystem_LinkState state;
        state.mQueueCount = 8;
        std::vector<uint8_t> w = wire(state);
        EXPECT_TRUE(back<RpcNetSystem_LinkState>(w)); // 8 is the most
        w[4 + 16 * 3] = 9;
        w.insert(w.end(), 5, 0);
        cases.push_back({"nine forward queues", w});
    }
    {
        RpcNetSystem_Config config;
        config.mMask = 0x03;
        std::vector<uint8_t> w = wire(config);
        w[4] = 0x07; // a third word the body does not hold
        cases.push_back({"config words past the end", w});
    }
    {
        RpcNetSystem_Core core;
        core.mLength = 4;
        std::vector<uint8_t> w = wire(core);
        w[4] = 0;
        w[5] = 0;
        w[6] = 0x04;
        w[7] = 0x01; // 1025
        w.resize(8 + 1025);
        cases.push_back({"core of 1025 bytes", w});
    }
    {
        RpcNetSystem_RouteKey key;
        std::vector<uint8_t> w = wire(key);
        w.pop_back();
        cases.push_back({"route key short of its user data", w});
    }
    for (const Case& c : cases) {
        BitReader in(c.bytes.data(), uint32_t(c.bytes.size()));
        std::unique_ptr<cRemoteCall> call(cRemoteCall::deserialise(in));
        EXPECT_EQ(call, nullptr) << c.what;
    }
}

} // namespace
