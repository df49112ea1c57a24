#pragma once
#include <cstdint>

#include "engine/network/platform/net_address.h"
#include "engine/network/platform/net_message_layout.h"
#include "engine/network/platform/net_unique_id.h"

// The local-network session's control messages.
enum class KxNetLanMessage : uint16_t {
    SearchRequest = 1,
    SearchReply = 2,
    JoinRequest = 3,
    JoinReply = 4,
    MemberAnnounce = 5,
    MemberLeft = 6,
    MemberSession = 7,
    Ready = 8,
    SessionClosed = 9,
    DetailsRequest = 10,
    DetailsReply = 11,
    MemberFlag = 12,
};

// The twelve layouts, computed on first use (a session's construction).
const KxNetMessageLayouts& lanMessageLayouts();

// A local-network session id: stamp, host address (as held) and private
// port.
struct KxNetLanSessionId {
    uint32_t mStamp = 0;
    uint32_t mIp = 0;
    uint16_t mPort = 0;
    bool operator==(const KxNetLanSessionId&) const = default;
};

// One local-network message's fields, whatever its kind uses.
struct KxNetLanMessageBody {
    static constexpr uint32_t kNameSize = 32;
    static constexpr uint32_t kUserDataSize = 256;
    static constexpr int32_t kCounters = 6;
    static constexpr int32_t kSearchKeys = 9;

    KxNetLanMessage mKind = KxNetLanMessage::Ready;
    // Search and details tickets.
    uint32_t mTicket = 0;
    // Peer-link address (block 6: the address bytes as held, the port
    // big-endian) and private port (block 2).
    KxNetAddress mAddress;
    uint16_t mPrivatePort = 0;
    uint8_t mPublicWanted = 0;
    uint32_t mTitleHash = 0;
    KxNetUniqueId mId;
    KxNetLanSessionId mSession;
    // Members, maximum, private used and maximum, public used and maximum.
    uint32_t mCounters[kCounters] = {};
    char mName[kNameSize] = {};
    uint32_t mKeys[kSearchKeys] = {};
    // Join reply and announce: the member's record; the reply adds the
    // host's.
    uint32_t mResult = 0;
    uint32_t mSlot = 0;
    uint32_t mJoinTime = 0;
    bool mPrivateSlot = false;
    uint32_t mHostSlot = 0;
    uint32_t mHostJoinTime = 0;
    bool mHostPrivate = false;
    uint32_t mSignature = 0;
    // Member session and closed flags, announce and member flags.
    bool mFlag = false;
    uint8_t mFlagByte = 0;
    uint32_t mUserDataSize = 0;
    uint8_t mUserData[kUserDataSize] = {};
};

// Seals body into out: its length, 0 when it does not fit.
uint32_t encodeLanMessage(const KxNetLanMessageBody& body, uint8_t* out, uint32_t capacity);
// Reads the body of an opened message of kind (positioned after the
// header): false when a block is not its full size or bytes are left.
bool decodeLanBody(uint16_t kind, KxNetBuffer& body, KxNetLanMessageBody& out);
