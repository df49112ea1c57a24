#include "engine/network/platform/net_lan_messages.h"

#include <array>
#include <cstring>
#include <span>

#include "engine/network/platform/net_buffer.h"

namespace {

using Field = KxNetMessageLayouts::Field;

constexpr Field kSearchRequest[] = {{4, 7}, {1, 8}, {1, 9}, {8, 12}, {4, 13}, {4, 34}};
constexpr Field kSearchReply[] = {{64, 20}, {4, 7},  {14, 26}, {4, 27}, {4, 28}, {4, 29}, {4, 30},
                                  {4, 31},  {4, 32}, {34, 21}, {4, 2},  {4, 2},  {4, 2},  {4, 2},
                                  {4, 2},   {4, 2},  {4, 2},   {4, 2},  {4, 2}};
constexpr Field kJoinRequest[] = {{1, 9}, {1, 14}, {34, 11}, {64, 10}, {8, 12}, {4, 13}, {4, 5}, {4, 6}};
constexpr Field kJoinReply[] = {{4, 33}, {4, 15}, {4, 16},  {1, 14},  {4, 24},
                                {4, 25}, {1, 23}, {34, 21}, {64, 20}, {8, 22}};
constexpr Field kMemberAnnounce[] = {{1, 18}, {4, 15}, {4, 16}, {1, 14}, {34, 11}, {64, 10}, {8, 12}};
constexpr Field kMemberLeft[] = {{4, 15}, {4, 16}, {64, 10}};
constexpr Field kMemberSession[] = {{1, 17}, {14, 26}};
constexpr Field kSessionClosed[] = {{1, 1}};
constexpr Field kDetailsRequest[] = {{4, 7}, {8, 12}, {4, 13}};
constexpr Field kDetailsReply[] = {{4, 7}, {14, 26}, {4, 3}, {258, 4}};
constexpr Field kMemberFlag[] = {{1, 19}};

constexpr std::array<std::span<const Field>, 12> kKinds = {
    kSearchRequest,  kSearchReply,    kJoinRequest,   kJoinReply,
    kMemberAnnounce, kMemberLeft,     kMemberSession, std::span<const Field>(),
    kSessionClosed,  kDetailsRequest, kDetailsReply,  kMemberFlag};

} // namespace

const KxNetMessageLayouts& lanMessageLayouts()
{
    static const KxNetMessageLayouts layouts(kKinds);
    return layouts;
}

namespace {

constexpr uint16_t kAddressBlock = 6;
constexpr uint16_t kPortBlock = 2;
constexpr uint16_t kSessionBlock = 12;

bool writeFixed(KxNetBuffer& b, const void* bytes, uint16_t size)
{
    return b.writeBlock({static_cast<uint8_t*>(const_cast<void*>(bytes)), size});
}

// A block that must be exactly size bytes.
bool readFixed(KxNetBuffer& b, void* out, uint16_t size)
{
    KxNetBuffer::Block block{static_cast<uint8_t*>(out), size};
    return b.readBlock(block) && block.mSize == size;
}

bool writeAddress(KxNetBuffer& b, const KxNetAddress& a)
{
    uint8_t bytes[kAddressBlock];
    std::memcpy(bytes, &a.mIp, 4);
    bytes[4] = uint8_t(a.mPort.mData >> 8);
    bytes[5] = uint8_t(a.mPort.mData);
    return writeFixed(b, bytes, kAddressBlock);
}

bool readAddress(KxNetBuffer& b, KxNetAddress& a)
{
    uint8_t bytes[kAddressBlock];
    if (!readFixed(b, bytes, kAddressBlock))
        return false;
    std::memcpy(&a.mIp, bytes, 4);
    a.mPort.mData = uint16_t(bytes[4] << 8 | bytes[5]);
    return true;
}

bool writePort(KxNetBuffer& b, uint16_t port)
{
    const uint8_t bytes[kPortBlock] = {uint8_t(port >> 8), uint8_t(port)};
    return writeFixed(b, bytes, kPortBlock);
}

bool readPort(KxNetBuffer& b, uint16_t& port)
{
    uint8_t bytes[kPortBlock];
    if (!readFixed(b, bytes, kPortBlock))
        return false;
    port = uint16_t(bytes[0] << 8 | bytes[1]);
    return true;
}

bool writeSession(KxNetBuffer& b, const KxNetLanSessionId& id)
{
    uint8_t bytes[kSessionBlock] = {uint8_t(id.mStamp >> 24), uint8_t(id.mStamp >> 16), uint8_t(id.mStamp >> 8),
                                    uint8_t(id.mStamp)};
    std::memcpy(bytes + 4, &id.mIp, 4);
    bytes[8] = uint8_t(id.mPort >> 8);
    bytes[9] = uint8_t(id.mPort);
    return writeFixed(b, bytes, kSessionBlock);
}

bool readSession(KxNetBuffer& b, KxNetLanSessionId& id)
{
    uint8_t bytes[kSessionBlock];
    if (!readFixed(b, bytes, kSessionBlock))
        return false;
    id.mStamp = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    std::memcpy(&id.mIp, bytes + 4, 4);
    id.mPort = uint16_t(bytes[8] << 8 | bytes[9]);
    return true;
}

bool writeName(KxNetBuffer& b, const char* name)
{
    char bytes[KxNetLanMessageBody::kNameSize] = {};
    std::strncpy(bytes, name, sizeof(bytes) - 1);
    return writeFixed(b, bytes, sizeof(bytes));
}

bool readName(KxNetBuffer& b, char* name)
{
    if (!readFixed(b, name, KxNetLanMessageBody::kNameSize))
        return false;
    name[KxNetLanMessageBody::kNameSize - 1] = 0;
    return true;
}

} // namespace

uint32_t encodeLanMessage(const KxNetLanMessageBody& m, uint8_t* out, uint32_t capacity)
{
    const KxNetMessageLayouts& layouts = lanMessageLayouts();
    KxNetBuffer b;
    if (!layouts.begin(b, out, capacity, uint16_t(m.mKind)))
        return 0;
    bool ok = true;
    switch (m.mKind) {
        case KxNetLanMessage::SearchRequest:
            ok = b.writeU32(m.mTicket) && b.writeBool(true) && b.writeU8(m.mPublicWanted) &&
                 writeAddress(b, m.mAddress) && writePort(b, m.mPrivatePort) && b.writeU32(m.mTitleHash);
            break;
        case KxNetLanMessage::SearchReply:
            ok = b.writeId(m.mId) && b.writeU32(m.mTicket) && writeSession(b, m.mSession);
            for (uint32_t c : m.mCounters)
                ok = ok && b.writeU32(c);
            ok = ok && writeName(b, m.mName);
            for (uint32_t k : m.mKeys)
                ok = ok && b.writeU32(k);
            break;
        case KxNetLanMessage::JoinRequest:
            ok = b.writeU8(1) && b.writeBool(m.mPrivateSlot) && writeName(b, m.mName) && b.writeId(m.mId) &&
                 writeAddress(b, m.mAddress) && writePort(b, m.mPrivatePort) && b.writeU32(m.mSession.mStamp) &&
                 b.writeU32(m.mSignature);
            break;
        case KxNetLanMessage::JoinReply:
            ok = b.writeU32(m.mResult) && b.writeU32(m.mSlot) && b.writeU32(m.mJoinTime) &&
                 b.writeBool(m.mPrivateSlot) && b.writeU32(m.mHostSlot) && b.writeU32(m.mHostJoinTime) &&
                 b.writeBool(m.mHostPrivate) && writeName(b, m.mName) && b.writeId(m.mId) &&
                 writeAddress(b, m.mAddress);
            break;
        case KxNetLanMessage::MemberAnnounce:
            ok = b.writeU8(m.mFlagByte) && b.writeU32(m.mSlot) && b.writeU32(m.mJoinTime) &&
                 b.writeBool(m.mPrivateSlot) && writeName(b, m.mName) && b.writeId(m.mId) &&
                 writeAddress(b, m.mAddress);
            break;
        case KxNetLanMessage::MemberLeft:
            ok = b.writeU32(m.mSlot) && b.writeU32(m.mJoinTime) && b.writeId(m.mId);
            break;
        case KxNetLanMessage::MemberSession:
            ok = b.writeBool(m.mFlag) && writeSession(b, m.mSession);
            break;
        case KxNetLanMessage::Ready:
            break;
        case KxNetLanMessage::SessionClosed:
            ok = b.writeBool(m.mFlag);
            break;
        case KxNetLanMessage::DetailsRequest:
            ok = b.writeU32(m.mTicket) && writeAddress(b, m.mAddress) && writePort(b, m.mPrivatePort);
            break;
        case KxNetLanMessage::DetailsReply:
            ok = b.writeU32(m.mTicket) && writeSession(b, m.mSession) && b.writeU32(m.mUserDataSize) &&
                 writeFixed(b, m.mUserData, KxNetLanMessageBody::kUserDataSize);
            break;
        case KxNetLanMessage::MemberFlag:
            ok = b.writeU8(m.mFlagByte);
            break;
    }
    return ok ? layouts.finish(b) : 0;
}

bool decodeLanBody(uint16_t kind, KxNetBuffer& b, KxNetLanMessageBody& m)
{
    if (!lanMessageLayouts().find(kind))
        return false;
    m.mKind = KxNetLanMessage(kind);
    uint8_t one = 0;
    bool ok = true;
    switch (m.mKind) {
        case KxNetLanMessage::SearchRequest:
            ok = b.tryReadU32(m.mTicket);
            b.readBool();
            ok = ok && b.readU8(m.mPublicWanted) && readAddress(b, m.mAddress) && readPort(b, m.mPrivatePort) &&
                 b.tryReadU32(m.mTitleHash);
            break;
        case KxNetLanMessage::SearchReply:
            ok = b.readId(m.mId) && b.tryReadU32(m.mTicket) && readSession(b, m.mSession);
            for (uint32_t& c : m.mCounters)
                ok = ok && b.tryReadU32(c);
            ok = ok && readName(b, m.mName);
            for (uint32_t& k : m.mKeys)
                ok = ok && b.tryReadU32(k);
            break;
        case KxNetLanMessage::JoinRequest:
            ok = b.readU8(one);
            m.mPrivateSlot = b.readBool();
            ok = ok && readName(b, m.mName) && b.readId(m.mId) && readAddress(b, m.mAddress) &&
                 readPort(b, m.mPrivatePort) && b.tryReadU32(m.mSession.mStamp) && b.tryReadU32(m.mSignature);
            break;
        case KxNetLanMessage::JoinReply:
            ok = b.tryReadU32(m.mResult) && b.tryReadU32(m.mSlot) && b.tryReadU32(m.mJoinTime);
            m.mPrivateSlot = b.readBool();
            ok = ok && b.tryReadU32(m.mHostSlot) && b.tryReadU32(m.mHostJoinTime);
            m.mHostPrivate = b.readBool();
            ok = ok && readName(b, m.mName) && b.readId(m.mId) && readAddress(b, m.mAddress);
            break;
        case KxNetLanMessage::MemberAnnounce:
            ok = b.readU8(m.mFlagByte) && b.tryReadU32(m.mSlot) && b.tryReadU32(m.mJoinTime);
            m.mPrivateSlot = b.readBool();
            ok = ok && readName(b, m.mName) && b.readId(m.mId) && readAddress(b, m.mAddress);
            break;
        case KxNetLanMessage::MemberLeft:
            ok = b.tryReadU32(m.mSlot) && b.tryReadU32(m.mJoinTime) && b.readId(m.mId);
            break;
        case KxNetLanMessage::MemberSession:
            m.mFlag = b.readBool();
            ok = readSession(b, m.mSession);
            break;
        case KxNetLanMessage::Ready:
            break;
        case KxNetLanMessage::SessionClosed:
            m.mFlag = b.readBool();
            break;
        case KxNetLanMessage::DetailsRequest:
            ok = b.tryReadU32(m.mTicket) && readAddress(b, m.mAddress) && readPort(b, m.mPrivatePort);
            break;
        case KxNetLanMessage::DetailsReply:
            ok = b.tryReadU32(m.mTicket) && readSession(b, m.mSession) && b.tryReadU32(m.mUserDataSize) &&
                 readFixed(b, m.mUserData, KxNetLanMessageBody::kUserDataSize);
            // The size travels beside a full block: never past it.
            if (m.mUserDataSize > KxNetLanMessageBody::kUserDataSize)
                m.mUserDataSize = KxNetLanMessageBody::kUserDataSize;
            break;
        case KxNetLanMessage::MemberFlag:
            ok = b.readU8(m.mFlagByte);
            break;
    }
    return ok && b.getDataLength() == 0;
}
