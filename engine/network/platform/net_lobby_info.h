#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::online {
class Matchmaking;
}

// The host's matchmaking keys (up to 8); values travel as signed decimals.
struct SearchKeyList {
    static constexpr int32_t kMaxKeys = 8;
    struct Key {
        int32_t Type = 0;
        uint32_t Value = 0;
    };
    uint32_t Attribute = 0;
    uint32_t GameType = 0;
    uint32_t GameMode = 0;
    int32_t Num = 0;
    Key mList[kMaxKeys];
};

// A lobby's binary data.
struct BinaryBlock {
    static constexpr uint32_t kCapacity = 256;
    uint8_t mData[kCapacity] = {};
    int32_t mSize = 0;
};

// The session description as lobbies fill it (search results, joins and
// invitations): 400 bytes in a fixed layout.
struct LobbyInfo {
    struct SessionId {
        uint32_t mStamp = 0;
        uint8_t mAddress[4] = {};
        uint16_t mPort = 0;
    };
    SearchKeyList mKeys;
    BinaryBlock mBinary;
    int32_t mMemberCount = 0;
    int32_t mMemberLimit = 0;
    int32_t mPrivateUsed = 0;
    int32_t mPrivateMax = 0;
    int32_t mPublicUsed = 0;
    int32_t mPublicMax = 0;
    // Used by the local-network session only.
    SessionId mSessionId;
    uint64_t mLobbyId = 0;
    uint64_t mOwnerId = 0;
    // A joiner that sets it asks the host for a private slot.
    bool mPrivateSlotRequest = false;
};

static_assert(sizeof(SearchKeyList) == 80);
static_assert(sizeof(BinaryBlock) == 260);
static_assert(offsetof(LobbyInfo, mBinary) == 80);
static_assert(offsetof(LobbyInfo, mMemberCount) == 340);
static_assert(offsetof(LobbyInfo, mPublicMax) == 360);
static_assert(offsetof(LobbyInfo, mSessionId) == 364);
static_assert(offsetof(LobbyInfo, mLobbyId) == 376);
static_assert(offsetof(LobbyInfo, mOwnerId) == 384);
static_assert(offsetof(LobbyInfo, mPrivateSlotRequest) == 392);
static_assert(sizeof(LobbyInfo) == 400);

// A search's filters: public slots that must be open (Attribute bit value
// 4: NumUsers, else 1) and up to 8 comparisons of a search key with a value.
struct SearchFilterList {
    static constexpr int32_t kMaxFilters = 8;
    static constexpr uint32_t kUseNumUsers = 4;
    struct Filter {
        int32_t Target = 0;
        // 0 and 1 equal, 2 not equal, 3 greater, 4 equal or greater, 5 less,
        // 6 equal or less.
        int32_t Operator = 0;
        int32_t Type = 0;
        uint32_t Value = 0;
    };
    uint32_t ProcIndex = 0;
    uint32_t Attribute = 0;
    uint32_t GameType = 0;
    uint32_t GameMode = 0;
    int32_t NumUsers = 0;
    int32_t Num = 0;
    Filter mList[kMaxFilters];
};

static_assert(sizeof(SearchFilterList) == 152);

// A search that cannot be made.
constexpr uint32_t kNetErrorSearchArguments = 0x80050212;

// Reads a lobby's data into out: false when the lobby cannot be used (no
// valid "OwnerId"). Keys that do not parse leave out's values; at most 8
// search keys and 256 binary bytes are taken. The overload without an
// interface reads through user 0's client.
bool readLobbyInfo(platform::online::Matchmaking& matchmaking, uint64_t lobby, LobbyInfo& out);
bool readLobbyInfo(uint64_t lobby, LobbyInfo& out);

// Host-side writers of the lobby keys, in the order searchers rely on:
// the keys before "SearchKeyNum" (Num cut to 0..8), "BinaryData" before
// "BinarySize" (cut to 256 bytes). False when a write was refused.
bool writeSearchKeys(platform::online::Matchmaking& matchmaking, uint64_t lobby, const SearchKeyList& keys);
bool writeBinaryData(platform::online::Matchmaking& matchmaking, uint64_t lobby, const uint8_t* bytes, uint32_t count);
// "SlotPublicMax", "SlotPublicOpen", "SlotPrivateMax", "SlotPrivateOpen"
// from the record's maxima and used counts.
bool writeSlotKeys(platform::online::Matchmaking& matchmaking, uint64_t lobby, const LobbyInfo& info);
bool writeOwnerId(platform::online::Matchmaking& matchmaking, uint64_t lobby, uint64_t owner);
// "OwnerId" as written: sixteen upper-case hexadecimal digits.
void formatOwnerId(uint64_t owner, char (&out)[17]);

// Adds a search's list filters in their fixed order: result count (one more
// while in a lobby, which is skipped later), open public slots, distance,
// never the own lobbies, then the first Num filters. 0, or
// kNetErrorSearchArguments (nothing added) for an operator outside 0..6 or
// a target outside the 8 keys.
uint32_t addLobbyListFilters(platform::online::Matchmaking& matchmaking, const SearchFilterList& filters,
                             int32_t maxResults, bool inLobby, uint64_t ownId);
