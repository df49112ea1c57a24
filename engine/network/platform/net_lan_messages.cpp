#include "engine/network/platform/net_lan_messages.h"

#include <array>
#include <span>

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
