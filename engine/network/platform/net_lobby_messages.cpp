#include "engine/network/platform/net_lobby_messages.h"

#include <array>
#include <span>

#include "engine/network/platform/net_buffer.h"

namespace {

using Field = KxNetMessageLayouts::Field;

// A ticket block: its 2-byte length and up to the ticket maximum.
constexpr uint16_t kTicketField = uint16_t(KxNetMessageLayouts::kVariableField | (2 + kNetLobbyTicketMax));

constexpr Field kJoinRequest[] = {{1, 7}, {1, 10}, {64, 8}, {8, 3}, {4, 4}};
constexpr Field kJoinReply[] = {{4, 27}, {4, 11}, {4, 12},  {1, 10},           {4, 18},
                                {4, 19}, {1, 17}, {64, 16}, {kTicketField, 29}};
constexpr Field kMemberAnnounce[] = {{1, 14}, {4, 11}, {4, 12}, {1, 10}, {64, 8}};
constexpr Field kMemberLeft[] = {{4, 11}, {4, 12}, {64, 8}};
constexpr Field kHostAnnounce[] = {{1, 13}, {18, 20}};
constexpr Field kHidden[] = {{1, 1}};
constexpr Field kHostCapable[] = {{1, 15}};
constexpr Field kTicket[] = {{8, 28}, {kTicketField, 29}};

constexpr std::array<std::span<const Field>, 9> kKinds = {kJoinRequest, kJoinReply,    kMemberAnnounce,
                                                          kMemberLeft,  kHostAnnounce, std::span<const Field>(),
                                                          kHidden,      kHostCapable,  kTicket};

} // namespace

const KxNetMessageLayouts& lobbyMessageLayouts()
{
    static const KxNetMessageLayouts layouts(kKinds);
    return layouts;
}

namespace {

constexpr uint32_t kPairSize = 16;

void putLittle64(uint8_t* at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint64_t getLittle64(const uint8_t* at)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(at[i]) << (8 * i);
    return v;
}

bool writeTicket(KxNetBuffer& b, const KxNetLobbyMessageBody& body)
{
    if (body.mTicketSize > kNetLobbyTicketMax)
        return false;
    KxNetBuffer::Block block{const_cast<uint8_t*>(body.mTicket), uint16_t(body.mTicketSize)};
    return b.writeBlock(block);
}

bool readTicket(KxNetBuffer& b, KxNetLobbyMessageBody& out)
{
    KxNetBuffer::Block block{out.mTicket, uint16_t(kNetLobbyTicketMax)};
    if (!b.readBlock(block))
        return false;
    out.mTicketSize = block.mSize;
    return true;
}

} // namespace

uint32_t encodeLobbyMessage(const KxNetLobbyMessageBody& body, uint8_t* out, uint32_t capacity)
{
    const KxNetMessageLayouts& layouts = lobbyMessageLayouts();
    KxNetBuffer b;
    if (!layouts.begin(b, out, capacity, uint16_t(body.mKind)))
        return 0;
    bool ok = true;
    switch (body.mKind) {
        case KxNetLobbyMessage::JoinRequest:
            ok = b.writeU8(1) && b.writeBool(body.mPrivateSlot) && b.writeId(body.mId) &&
                 b.writeU64(body.mExpectedOwner) && b.writeU32(body.mSignature);
            break;
        case KxNetLobbyMessage::JoinReply:
            ok = b.writeU32(body.mResult) && b.writeU32(body.mSlot) && b.writeU32(body.mStamp) &&
                 b.writeBool(body.mPrivateSlot) && b.writeU32(body.mHostSlot) && b.writeU32(body.mHostStamp) &&
                 b.writeBool(body.mHostPrivate) && b.writeId(body.mId) && writeTicket(b, body);
            break;
        case KxNetLobbyMessage::MemberAnnounce:
            ok = b.writeU8(body.mPresent) && b.writeU32(body.mSlot) && b.writeU32(body.mStamp) &&
                 b.writeBool(body.mPrivateSlot) && b.writeId(body.mId);
            break;
        case KxNetLobbyMessage::MemberLeft:
            ok = b.writeU32(body.mSlot) && b.writeU32(body.mStamp) && b.writeId(body.mId);
            break;
        case KxNetLobbyMessage::HostAnnounce: {
            uint8_t pair[kPairSize];
            putLittle64(pair, body.mLobbyId);
            putLittle64(pair + 8, body.mOwnerId);
            ok = b.writeBool(body.mFlag) && b.writeBlock({pair, kPairSize});
            break;
        }
        case KxNetLobbyMessage::Ready:
            break;
        case KxNetLobbyMessage::Hidden:
        case KxNetLobbyMessage::HostCapable:
            ok = b.writeBool(body.mFlag);
            break;
        case KxNetLobbyMessage::Ticket:
            ok = b.writeU64(body.mPlatformId) && writeTicket(b, body);
            break;
    }
    return ok ? layouts.finish(b) : 0;
}

bool decodeLobbyMessage(uint8_t* bytes, uint32_t length, KxNetLobbyMessageBody& out)
{
    const KxNetMessageLayouts::Opened m = lobbyMessageLayouts().openBlock(bytes, length);
    if (m.mCheck != KxNetMessageLayouts::Check::Ok)
        return false;
    KxNetBuffer b;
    b.attachFilled(bytes + KxNetMessageLayouts::kHeaderSize, length - KxNetMessageLayouts::kHeaderSize);
    out.mKind = KxNetLobbyMessage(m.mKind);
    uint8_t one = 0;
    bool ok = true;
    switch (out.mKind) {
        case KxNetLobbyMessage::JoinRequest:
            ok = b.readU8(one);
            out.mPrivateSlot = b.readBool();
            ok = ok && b.readId(out.mId) && b.readU64(out.mExpectedOwner) && b.tryReadU32(out.mSignature);
            break;
        case KxNetLobbyMessage::JoinReply:
            ok = b.tryReadU32(out.mResult) && b.tryReadU32(out.mSlot) && b.tryReadU32(out.mStamp);
            out.mPrivateSlot = b.readBool();
            ok = ok && b.tryReadU32(out.mHostSlot) && b.tryReadU32(out.mHostStamp);
            out.mHostPrivate = b.readBool();
            ok = ok && b.readId(out.mId) && readTicket(b, out);
            break;
        case KxNetLobbyMessage::MemberAnnounce:
            ok = b.readU8(out.mPresent) && b.tryReadU32(out.mSlot) && b.tryReadU32(out.mStamp);
            out.mPrivateSlot = b.readBool();
            ok = ok && b.readId(out.mId);
            break;
        case KxNetLobbyMessage::MemberLeft:
            ok = b.tryReadU32(out.mSlot) && b.tryReadU32(out.mStamp) && b.readId(out.mId);
            break;
        case KxNetLobbyMessage::HostAnnounce: {
            out.mFlag = b.readBool();
            uint8_t pair[kPairSize];
            KxNetBuffer::Block block{pair, kPairSize};
            ok = b.readBlock(block) && block.mSize == kPairSize;
            if (ok) {
                out.mLobbyId = getLittle64(pair);
                out.mOwnerId = getLittle64(pair + 8);
            }
            break;
        }
        case KxNetLobbyMessage::Ready:
            break;
        case KxNetLobbyMessage::Hidden:
        case KxNetLobbyMessage::HostCapable:
            out.mFlag = b.readBool();
            break;
        case KxNetLobbyMessage::Ticket:
            ok = b.readU64(out.mPlatformId) && readTicket(b, out);
            break;
    }
    // Every byte of the message belongs to a field.
    return ok && b.getDataLength() == 0;
}
