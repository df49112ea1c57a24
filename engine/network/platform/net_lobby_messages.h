#pragma once
#include <cstdint>

#include "engine/network/platform/net_message_layout.h"
#include "engine/network/platform/net_unique_id.h"

// The lobby session's peer messages.
enum class KxNetLobbyMessage : uint16_t {
    JoinRequest = 1,
    JoinReply = 2,
    MemberAnnounce = 3,
    MemberLeft = 4,
    HostAnnounce = 5,
    Ready = 6,
    Hidden = 7,
    HostCapable = 8,
    Ticket = 9,
};

// Authentication tickets travel in a block of at most this many bytes.
constexpr uint32_t kNetLobbyTicketMax = 2048;

// The nine layouts, computed on first use (a session's construction).
const KxNetMessageLayouts& lobbyMessageLayouts();

// One lobby message's fields, whatever its kind uses (the rest stay 0).
struct KxNetLobbyMessageBody {
    KxNetLobbyMessage mKind = KxNetLobbyMessage::Ready;
    // Join request: the joiner; join reply: the host; announce and left:
    // the member.
    KxNetUniqueId mId;
    bool mPrivateSlot = false;
    uint64_t mExpectedOwner = 0;
    uint32_t mSignature = 0;
    uint32_t mResult = 0;
    uint32_t mSlot = 0;
    uint32_t mStamp = 0;
    uint32_t mHostSlot = 0;
    uint32_t mHostStamp = 0;
    bool mHostPrivate = false;
    // Announce: 1 when an old member is announced to the newcomer.
    uint8_t mPresent = 0;
    // Host announce, hidden, host capable.
    bool mFlag = false;
    // Host announce: the pair travels little-endian.
    uint64_t mLobbyId = 0;
    uint64_t mOwnerId = 0;
    // Ticket: the sender's platform user id.
    uint64_t mPlatformId = 0;
    uint32_t mTicketSize = 0;
    uint8_t mTicket[kNetLobbyTicketMax] = {};
};

// Seals body as a lobby message into out: its length, 0 when it does not
// fit or its ticket passes the maximum.
uint32_t encodeLobbyMessage(const KxNetLobbyMessageBody& body, uint8_t* out, uint32_t capacity);
// Opens one received block (scrambled in place) into out: false for
// anything damaged, foreign, cut short or with bytes left over.
bool decodeLobbyMessage(uint8_t* bytes, uint32_t length, KxNetLobbyMessageBody& out);
