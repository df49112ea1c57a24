#pragma once
#include <cstdint>

#include "engine/network/platform/net_message_layout.h"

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
