#include "engine/network/platform/net_lobby_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

KxNetUniqueId platformId(uint64_t id)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(id >> (56 - 8 * i));
    KxNetUniqueId out;
    out.set(KxNetUniqueId::KIND_PLATFORM_USER, bytes, 8);
    return out;
}

// Encodes and decodes body, giving back the decoded copy and the sealed
// length.
std::unique_ptr<KxNetLobbyMessageBody> roundTrip(const KxNetLobbyMessageBody& body, uint32_t* outLength = nullptr)
{
    std::vector<uint8_t> bytes(4096);
    const uint32_t length = encodeLobbyMessage(body, bytes.data(), uint32_t(bytes.size()));
    if (outLength)
        *outLength = length;
    auto out = std::make_unique<KxNetLobbyMessageBody>();
    if (length == 0 || !decodeLobbyMessage(bytes.data(), length, *out))
        return nullptr;
    return out;
}

TEST(LobbyMessages, EveryKindRoundTrips)
{
    auto body = std::make_unique<KxNetLobbyMessageBody>();
    body->mId = platformId(0x01100001000003E9ull);
    body->mPrivateSlot = true;
    body->mExpectedOwner = 0x0110000100000457ull;
    body->mSignature = 0xDEADBEEF;
    body->mResult = 0x8005038C;
    body->mSlot = 3;
    body->mStamp = 0x12345678;
    body->mHostSlot = 0;
    body->mHostStamp = 77;
    body->mHostPrivate = true;
    body->mPresent = 1;
    body->mFlag = true;
    body->mLobbyId = 0x0186000000000042ull;
    body->mOwnerId = 0x0110000100000457ull;
    body->mPlatformId = 0x01100001000003EAull;
    body->mTicketSize = 5;
    for (uint8_t i = 0; i < 5; ++i)
        body->mTicket[i] = uint8_t(0xA0 + i);

    struct Case {
        KxNetLobbyMessage kind;
        uint32_t length;
    } cases[] = {
        {KxNetLobbyMessage::JoinRequest, 86},    {KxNetLobbyMessage::JoinReply, 94 + 2 + 5},
        {KxNetLobbyMessage::MemberAnnounce, 82}, {KxNetLobbyMessage::MemberLeft, 80},
        {KxNetLobbyMessage::HostAnnounce, 27},   {KxNetLobbyMessage::Ready, 8},
        {KxNetLobbyMessage::Hidden, 9},          {KxNetLobbyMessage::HostCapable, 9},
        {KxNetLobbyMessage::Ticket, 16 + 2 + 5},
    };
    for (const Case& c : cases) {
        body->mKind = c.kind;
        uint32_t length = 0;
        std::unique_ptr<KxNetLobbyMessageBody> got = roundTrip(*body, &length);
        ASSERT_NE(got, nullptr) << int(c.kind);
        EXPECT_EQ(length, c.length) << int(c.kind);
        EXPECT_EQ(got->mKind, c.kind);
        switch (c.kind) {
            case KxNetLobbyMessage::JoinRequest:
                EXPECT_TRUE(got->mId.equals(&body->mId));
                EXPECT_TRUE(got->mPrivateSlot);
                EXPECT_EQ(got->mExpectedOwner, body->mExpectedOwner);
                EXPECT_EQ(got->mSignature, body->mSignature);
                break;
            case KxNetLobbyMessage::JoinReply:
                EXPECT_EQ(got->mResult, body->mResult);
                EXPECT_EQ(got->mStamp, body->mStamp);
                EXPECT_EQ(got->mHostStamp, 77u);
                EXPECT_TRUE(got->mHostPrivate);
                EXPECT_EQ(got->mTicketSize, 5u);
                EXPECT_EQ(got->mTicket[4], 0xA4);
                break;
            case KxNetLobbyMessage::MemberAnnounce:
                EXPECT_EQ(got->mPresent, 1);
                EXPECT_EQ(got->mSlot, 3u);
                break;
            case KxNetLobbyMessage::HostAnnounce:
                EXPECT_EQ(got->mLobbyId, body->mLobbyId);
                EXPECT_EQ(got->mOwnerId, body->mOwnerId);
                break;
            case KxNetLobbyMessage::Ticket:
                EXPECT_EQ(got->mPlatformId, body->mPlatformId);
                EXPECT_EQ(got->mTicketSize, 5u);
                break;
            default:
                break;
        }
    }
}

TEST(LobbyMessages, HostAnnounceCarriesItsPairLittleEndian)
{
    auto body = std::make_unique<KxNetLobbyMessageBody>();
    body->mKind = KxNetLobbyMessage::HostAnnounce;
    body->mLobbyId = 0x0102030405060708ull;
    body->mOwnerId = 0x1112131415161718ull;
    std::vector<uint8_t> bytes(64);
    const uint32_t length = encodeLobbyMessage(*body, bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(length, 27u);
    ASSERT_EQ(lobbyMessageLayouts().openBlock(bytes.data(), length).mCheck,
              KxNetMessageLayouts::Check::Ok); // unscrambles in place
    // Header 8, flag 1, block length 2 (big-endian 16), then the pair.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[10], 16);
    EXPECT_EQ(bytes[11], 0x08);
    EXPECT_EQ(bytes[18], 0x01);
    EXPECT_EQ(bytes[19], 0x18);
}

TEST(LobbyMessages, TicketsAreBoundedAndMessagesExact)
{
    auto body = std::make_unique<KxNetLobbyMessageBody>();
    body->mKind = KxNetLobbyMessage::Ticket;
    body->mTicketSize = kNetLobbyTicketMax;
    EXPECT_NE(roundTrip(*body), nullptr);
    body->mTicketSize = kNetLobbyTicketMax + 1;
    EXPECT_EQ(roundTrip(*body), nullptr);

    // A ticket message whose block claims fewer bytes than follow, sealed
    // correctly: refused for the bytes left over.
    body->mTicketSize = 4;
    std::vector<uint8_t> bytes(64);
    uint32_t length = encodeLobbyMessage(*body, bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(length, 22u);
    KxNetLobbyMessageBody out;
    std::vector<uint8_t> copy = bytes;
    ASSERT_TRUE(decodeLobbyMessage(copy.data(), length, out));
    EXPECT_FALSE(decodeLobbyMessage(bytes.data(), length - 1, out)) << "cut short";
    // Rebuild with one more byte than its block says.
    KxNetBuffer b;
    std::vector<uint8_t> raw(64);
    ASSERT_TRUE(lobbyMessageLayouts().begin(b, raw.data(), uint32_t(raw.size()), 9));
    b.writeU64(1);
    uint8_t ticket[4] = {1, 2, 3, 4};
    b.writeBlock({ticket, 4});
    b.writeU8(0xEE);
    const uint32_t padded = lobbyMessageLayouts().finish(b);
    ASSERT_EQ(padded, 23u);
    EXPECT_FALSE(decodeLobbyMessage(raw.data(), padded, out));
    // A block claiming more than follows.
    ASSERT_TRUE(lobbyMessageLayouts().begin(b, raw.data(), uint32_t(raw.size()), 9));
    b.writeU64(1);
    b.writeU16(40);
    b.writeU32(0);
    EXPECT_FALSE(decodeLobbyMessage(raw.data(), lobbyMessageLayouts().finish(b), out));
}

} // namespace
