#include "engine/network/session/net_remote_call.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_rpc_net_system.h"

namespace {

using nNetwork::BitReader;
using nNetwork::BitWriter;
using nNetwork::RpcNetSystem_Entry;
using nNetwork::RpcNetSystem_Match;
using nNetwork::RpcNetSystem_Terminate;

std::unique_ptr<cRemoteCall> roundTrip(const cRemoteCall& call, uint32_t* size = nullptr)
{
    uint8_t buffer[64];
    BitWriter out(buffer, sizeof(buffer));
    EXPECT_TRUE(cRemoteCall::serialise(out, call));
    if (size)
        *size = out.getSize();
    BitReader in(buffer, out.getSize());
    return std::unique_ptr<cRemoteCall>(cRemoteCall::deserialise(in));
}

TEST(RemoteCall, ControlMessagesComeBackAsTheirClassWithTheirFields)
{
    RpcNetSystem_Entry entry;
    entry.mFlag = true;
    uint32_t size = 0;
    auto back = roundTrip(entry, &size);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->getDTI()->isSameClass(&RpcNetSystem_Entry::DTI()));
    EXPECT_TRUE(static_cast<RpcNetSystem_Entry&>(*back).mFlag);
    EXPECT_EQ(size, 5u); // class id and one bit

    struct Case {
        bool flag;
        uint16_t mask;
    };
    for (const Case c : {Case{true, 0x8005}, Case{false, 0xFFFF}, Case{true, 0}}) {
        RpcNetSystem_Match match;
        match.mFlag = c.flag;
        match.mMask = c.mask;
        auto m = roundTrip(match, &size);
        ASSERT_TRUE(m && m->getDTI()->isSameClass(&RpcNetSystem_Match::DTI()));
        EXPECT_EQ(static_cast<RpcNetSystem_Match&>(*m).mFlag, c.flag);
        EXPECT_EQ(static_cast<RpcNetSystem_Match&>(*m).mMask, c.mask);
        EXPECT_EQ(size, 7u); // 17 bits in three bytes
        RpcNetSystem_Terminate terminate;
        terminate.mFlag = c.flag;
        terminate.mMask = c.mask;
        auto t = roundTrip(terminate);
        ASSERT_TRUE(t && t->getDTI()->isSameClass(&RpcNetSystem_Terminate::DTI()));
        EXPECT_EQ(static_cast<RpcNetSystem_Terminate&>(*t).mFlag, c.flag);
        EXPECT_EQ(static_cast<RpcNetSystem_Terminate&>(*t).mMask, c.mask);
    }
}

TEST(RemoteCall, ClassIdIsBigEndianAndFlagBitsFollowFromBitZero)
{
    RpcNetSystem_Match match;
    match.mFlag = true;
    match.mMask = 0x8001;
    uint8_t buffer[16];
    BitWriter out(buffer, sizeof(buffer));
    ASSERT_TRUE(cRemoteCall::serialise(out, match));
    const uint32_t id = RpcNetSystem_Match::DTI().getID();
    EXPECT_EQ(buffer[0], uint8_t(id >> 24));
    EXPECT_EQ(buffer[3], uint8_t(id));
    EXPECT_EQ(buffer[4], 0x03); // flag, then mask bit 0
    EXPECT_EQ(buffer[5], 0x00);
    EXPECT_EQ(buffer[6], 0x01); // mask bit 15
}

TEST(RemoteCall, OnlyRemoteCallClassesAreCreatedFromTheWire)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto idBytes = [](uint32_t id) {
        return std::vector<uint8_t>{uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    };
    std::vector<uint8_t> shortMatch = idBytes(RpcNetSystem_Match::DTI().getID());
    shortMatch.push_back(0xFF); // 8 of the 17 bits
    const Case cases[] = {
        {"unknown id", idBytes(0x7EADBEEF)},
        {"an engine class that is no remote call", idBytes(KxNetUniqueId::DTI().getID())},
        {"the object root", idBytes(KxObject::DTI().getID())},
        {"a short id", {0x01, 0x02, 0x03}},
        {"a short body", shortMatch},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        BitReader in(c.bytes.data(), uint32_t(c.bytes.size()));
        std::unique_ptr<cRemoteCall> call(cRemoteCall::deserialise(in));
        EXPECT_EQ(call, nullptr) << c.what;
    }
}

TEST(RemoteCall, AFullBufferIsReportedNotCut)
{
    RpcNetSystem_Match match;
    uint8_t buffer[6];
    BitWriter out(buffer, sizeof(buffer));
    EXPECT_FALSE(cRemoteCall::serialise(out, match));
}

} // namespace
