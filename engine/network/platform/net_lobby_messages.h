#pragma once
#include <cstdint>

#include "engine/network/platform/net_message_layout.h"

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
