#include "engine/network/platform/net_lobby_messages.h"

#include <array>
#include <span>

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
