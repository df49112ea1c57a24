#pragma once
#include <cstddef>
#include <cstdint>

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

// Reads a lobby's data into out: false when the lobby cannot be used.
// Lobby data is not read yet: every lobby answers false.
bool readLobbyInfo(uint64_t lobby, LobbyInfo& out);
