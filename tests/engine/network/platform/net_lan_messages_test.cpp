#include "engine/network/platform/net_lan_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/network/platform/net_buffer.h"
#include "engine/network/platform/net_datagram_queue.h"

namespace {

std::unique_ptr<KxNetLanMessageBody> sample()
{
    auto m = std::make_unique<KxNetLanMessageBody>();
    m->mTicket = 0xA1B2C3D4;
    m->mPublicWanted = 1;
    m->mAddress.mIp = 0x0100007F; // 127.0.0.1 as held
    m->mAddress.mPort.mData = 0x1234;
    m->mPrivatePort = 0xBEEF;
    m->mTitleHash = 0x55AA55AA;
    const char lanId[] = "lan-player";
    m->mId.set(KxNetUniqueId::KIND_LAN, lanId, sizeof(lanId));
    m->mSession = {0xCAFEBABE, 0x0200007F, 40001};
    for (int i = 0; i < KxNetLanMessageBody::kCounters; ++i)
        m->mCounters[i] = uint32_t(10 + i);
    std::strcpy(m->mName, "Host Name");
    for (int i = 0; i < KxNetLanMessageBody::kSearchKeys; ++i)
        m->mKeys[i] = uint32_t(-i);
    m->mResult = 0x8005038C;
    m->mSlot = 5;
    m->mJoinTime = 777;
    m->mPrivateSlot = true;
    m->mHostSlot = 1;
    m->mHostJoinTime = 111;
    m->mHostPrivate = true;
    m->mSignature = 0x13572468;
    m->mFlag = true;
    m->mFlagByte = 1;
    m->mUserDataSize = 3;
    m->mUserData[0] = 9;
    m->mUserData[255] = 7;
    return m;
}

TEST(LanMessages, EveryKindTravelsThroughTheQueue)
{
    std::unique_ptr<KxNetLanMessageBody> m = sample();
    const KxNetMessageLayouts& lan = lanMessageLayouts();
    for (uint16_t kind = 1; kind <= 12; ++kind) {
        m->mKind = KxNetLanMessage(kind);
        std::vector<uint8_t> bytes(400);
        const uint32_t length = encodeLanMessage(*m, bytes.data(), uint32_t(bytes.size()));
        ASSERT_EQ(length, lan.find(kind)->mSize) << "kind " << kind;
        KxNetDatagramQueue queue;
        ASSERT_TRUE(queue.push(m->mAddress, bytes.data(), length));
        auto got = std::make_unique<KxNetLanMessageBody>();
        int handled = 0;
        auto handler = [&](uint16_t k, KxNetBuffer& body, const KxNetAddress&) {
            ++handled;
            EXPECT_TRUE(decodeLanBody(k, body, *got)) << "kind " << k;
        };
        queue.drain(lan, handler);
        ASSERT_EQ(handled, 1) << "kind " << kind;
        EXPECT_EQ(got->mKind, m->mKind);
        switch (m->mKind) {
            case KxNetLanMessage::SearchRequest:
            case KxNetLanMessage::DetailsRequest:
                EXPECT_EQ(got->mTicket, m->mTicket);
                EXPECT_EQ(got->mAddress, m->mAddress);
                EXPECT_EQ(got->mPrivatePort, m->mPrivatePort);
                break;
            case KxNetLanMessage::SearchReply:
                EXPECT_TRUE(got->mId.equals(&m->mId));
                EXPECT_EQ(got->mSession, m->mSession);
                EXPECT_EQ(got->mCounters[5], 15u);
                EXPECT_STREQ(got->mName, "Host Name");
                EXPECT_EQ(got->mKeys[8], uint32_t(-8));
                break;
            case KxNetLanMessage::JoinRequest:
                EXPECT_TRUE(got->mPrivateSlot);
                EXPECT_EQ(got->mSession.mStamp, m->mSession.mStamp);
                EXPECT_EQ(got->mSignature, m->mSignature);
                break;
            case KxNetLanMessage::JoinReply:
                EXPECT_EQ(got->mResult, m->mResult);
                EXPECT_EQ(got->mHostJoinTime, 111u);
                EXPECT_EQ(got->mAddress, m->mAddress);
                break;
            case KxNetLanMessage::DetailsReply:
                EXPECT_EQ(got->mUserDataSize, 3u);
                EXPECT_EQ(got->mUserData[255], 7);
                break;
            default:
                break;
        }
    }
}

TEST(LanMessages, AddressBlockKeepsTheAddressAsHeldAndThePortBigEndian)
{
    std::unique_ptr<KxNetLanMessageBody> m = sample();
    m->mKind = KxNetLanMessage::DetailsRequest;
    std::vector<uint8_t> bytes(64);
    const uint32_t length = encodeLanMessage(*m, bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(lanMessageLayouts().openBlock(bytes.data(), length).mCheck, KxNetMessageLayouts::Check::Ok);
    // Header 8, ticket 4, then block 6: length 6, 127.0.0.1, port 0x1234;
    // block 2: length 2, port 0xBEEF.
    const uint8_t expected[] = {0, 6, 127, 0, 0, 1, 0x12, 0x34, 0, 2, 0xBE, 0xEF};
    EXPECT_EQ(0, std::memcmp(bytes.data() + 12, expected, sizeof(expected)));
}

TEST(LanMessages, BlocksMustHaveTheirFullSize)
{
    // A details request whose address block claims 5 bytes and whose port
    // block claims 3: same total size, well sealed, refused.
    KxNetBuffer b;
    std::vector<uint8_t> raw(64);
    ASSERT_TRUE(lanMessageLayouts().begin(b, raw.data(), uint32_t(raw.size()), 10));
    b.writeU32(1);
    b.writeU16(5);
    for (int i = 0; i < 6; ++i)
        b.writeU8(0);
    b.writeU16(1);
    b.writeU16(0);
    const uint32_t length = lanMessageLayouts().finish(b);
    ASSERT_EQ(length, 24u);
    ASSERT_EQ(lanMessageLayouts().openBlock(raw.data(), length).mCheck, KxNetMessageLayouts::Check::Ok);
    KxNetBuffer body;
    body.attachFilled(raw.data() + 8, length - 8);
    auto got = std::make_unique<KxNetLanMessageBody>();
    EXPECT_FALSE(decodeLanBody(10, body, *got));

    // A user-data size past the block never reaches past it.
    std::unique_ptr<KxNetLanMessageBody> m = sample();
    m->mKind = KxNetLanMessage::DetailsReply;
    m->mUserDataSize = 5000;
    std::vector<uint8_t> bytes(400);
    const uint32_t n = encodeLanMessage(*m, bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(lanMessageLayouts().openBlock(bytes.data(), n).mCheck, KxNetMessageLayouts::Check::Ok);
    KxNetBuffer reply;
    reply.attachFilled(bytes.data() + 8, n - 8);
    ASSERT_TRUE(decodeLanBody(11, reply, *got));
    EXPECT_EQ(got->mUserDataSize, KxNetLanMessageBody::kUserDataSize);
    EXPECT_FALSE(decodeLanBody(13, reply, *got));
}

} // namespace
