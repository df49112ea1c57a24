#include "engine/network/platform/net_lobby_info.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/core/io/base64.h"
#include "engine/network/platform/net_platform.h"
#include "platform/online/online.h"

namespace online = platform::online;

namespace {

// Room for any key value this layer reads (base64 of 256 bytes is 344).
constexpr uint32_t kValueCapacity = 512;

struct Value {
    char text[kValueCapacity];
};

Value get(online::Matchmaking& mm, uint64_t lobby, const char* key)
{
    Value v;
    mm.getLobbyData(lobby, key, v.text, sizeof(v.text));
    return v;
}

// "%d": optional blanks and sign, then at least one digit; a value outside
// 32 bits does not parse.
bool parseInt(const char* text, int32_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

bool readInt(online::Matchmaking& mm, uint64_t lobby, const char* key, int32_t& out)
{
    const Value v = get(mm, lobby, key);
    return parseInt(v.text, out);
}

bool writeInt(online::Matchmaking& mm, uint64_t lobby, const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return mm.setLobbyData(lobby, key, text);
}

int32_t clampCount(int32_t n, int32_t max)
{
    return n < 0 ? 0 : n > max ? max : n;
}

} // namespace

void formatOwnerId(uint64_t owner, char (&out)[17])
{
    std::snprintf(out, sizeof(out), "%016llX", static_cast<unsigned long long>(owner));
}

bool readLobbyInfo(online::Matchmaking& mm, uint64_t lobby, LobbyInfo& out)
{
    out.mLobbyId = lobby;
    out.mMemberCount = mm.getNumLobbyMembers(lobby);
    out.mMemberLimit = mm.getLobbyMemberLimit(lobby);

    const Value owner = get(mm, lobby, "OwnerId");
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(owner.text, &end, 16);
    if (end == owner.text || errno == ERANGE || !KxNetPlatform::isValidPlatformId(id))
        return false;
    out.mOwnerId = id;

    int32_t max = 0;
    int32_t open = 0;
    if (readInt(mm, lobby, "SlotPublicMax", max))
        out.mPublicMax = max;
    if (readInt(mm, lobby, "SlotPublicOpen", open))
        out.mPublicUsed = out.mPublicMax - open;
    if (readInt(mm, lobby, "SlotPrivateMax", max))
        out.mPrivateMax = max;
    if (readInt(mm, lobby, "SlotPrivateOpen", open))
        out.mPrivateUsed = out.mPrivateMax - open;

    int32_t num = 0;
    if (readInt(mm, lobby, "SearchKeyNum", num))
        out.mKeys.Num = clampCount(num, SearchKeyList::kMaxKeys);
    else
        out.mKeys.Num = clampCount(out.mKeys.Num, SearchKeyList::kMaxKeys);
    for (int32_t i = 0; i < out.mKeys.Num; ++i) {
        char key[24];
        std::snprintf(key, sizeof(key), "SearchKey%d", i);
        int32_t value = 0;
        if (readInt(mm, lobby, key, value))
            out.mKeys.mList[i].Value = uint32_t(value);
    }

    out.mBinary.mSize = 0;
    int32_t size = 0;
    if (!readInt(mm, lobby, "BinarySize", size))
        return true;
    Value data;
    const uint32_t length = mm.getLobbyData(lobby, "BinaryData", data.text, sizeof(data.text));
    const uint32_t textLength = length < sizeof(data.text) ? length : uint32_t(sizeof(data.text) - 1);
    const int32_t decoded =
        textLength ? base64Decode(data.text, textLength, out.mBinary.mData, BinaryBlock::kCapacity) : 0;
    // Never claim bytes that were not decoded into the block.
    int32_t kept = clampCount(size, int32_t(BinaryBlock::kCapacity));
    if (decoded < kept)
        kept = decoded < 0 ? 0 : decoded;
    out.mBinary.mSize = kept;
    return true;
}

bool readLobbyInfo(uint64_t lobby, LobbyInfo& out)
{
    online::Matchmaking* mm = online::client(0).matchmaking();
    return mm && readLobbyInfo(*mm, lobby, out);
}

bool writeSearchKeys(online::Matchmaking& mm, uint64_t lobby, const SearchKeyList& keys)
{
    const int32_t num = clampCount(keys.Num, SearchKeyList::kMaxKeys);
    bool ok = true;
    for (int32_t i = 0; i < num; ++i) {
        char key[24];
        std::snprintf(key, sizeof(key), "SearchKey%d", i);
        ok &= writeInt(mm, lobby, key, int32_t(keys.mList[i].Value));
    }
    ok &= writeInt(mm, lobby, "SearchKeyNum", num);
    return ok;
}

bool writeBinaryData(online::Matchmaking& mm, uint64_t lobby, const uint8_t* bytes, uint32_t count)
{
    if (!bytes)
        count = 0;
    if (count > BinaryBlock::kCapacity)
        count = BinaryBlock::kCapacity;
    char text[(BinaryBlock::kCapacity + 2) / 3 * 4 + 1] = {};
    if (count)
        encodeBase64(bytes, count, text, sizeof(text) - 1);
    bool ok = mm.setLobbyData(lobby, "BinaryData", text);
    ok &= writeInt(mm, lobby, "BinarySize", int32_t(count));
    return ok;
}

bool writeSlotKeys(online::Matchmaking& mm, uint64_t lobby, const LobbyInfo& info)
{
    bool ok = writeInt(mm, lobby, "SlotPublicMax", info.mPublicMax);
    ok &= writeInt(mm, lobby, "SlotPublicOpen", info.mPublicMax - info.mPublicUsed);
    ok &= writeInt(mm, lobby, "SlotPrivateMax", info.mPrivateMax);
    ok &= writeInt(mm, lobby, "SlotPrivateOpen", info.mPrivateMax - info.mPrivateUsed);
    return ok;
}

bool writeOwnerId(online::Matchmaking& mm, uint64_t lobby, uint64_t owner)
{
    char text[17];
    formatOwnerId(owner, text);
    return mm.setLobbyData(lobby, "OwnerId", text);
}

uint32_t addLobbyListFilters(online::Matchmaking& mm, const SearchFilterList& filters, int32_t maxResults, bool inLobby,
                             uint64_t ownId)
{
    static constexpr online::LobbyComparison kComparisons[] = {
        online::LobbyComparison::Equal,          online::LobbyComparison::Equal,
        online::LobbyComparison::NotEqual,       online::LobbyComparison::GreaterThan,
        online::LobbyComparison::EqualOrGreater, online::LobbyComparison::LessThan,
        online::LobbyComparison::EqualOrLess};
    const int32_t num = clampCount(filters.Num, SearchFilterList::kMaxFilters);
    for (int32_t i = 0; i < num; ++i) {
        const SearchFilterList::Filter& f = filters.mList[i];
        if (f.Operator < 0 || f.Operator > 6 || f.Target < 0 || f.Target >= SearchKeyList::kMaxKeys)
            return kNetErrorSearchArguments;
    }
    mm.addRequestLobbyListResultCountFilter(maxResults + (inLobby ? 1 : 0));
    const int32_t open = (filters.Attribute & SearchFilterList::kUseNumUsers) ? filters.NumUsers : 1;
    mm.addRequestLobbyListNumericalFilter("SlotPublicOpen", open, online::LobbyComparison::EqualOrGreater);
    mm.addRequestLobbyListDistanceFilter(online::LobbyDistance::Far);
    char own[17];
    formatOwnerId(ownId, own);
    mm.addRequestLobbyListStringFilter("OwnerId", own, online::LobbyComparison::NotEqual);
    for (int32_t i = 0; i < num; ++i) {
        const SearchFilterList::Filter& f = filters.mList[i];
        char key[24];
        std::snprintf(key, sizeof(key), "SearchKey%d", f.Target);
        mm.addRequestLobbyListNumericalFilter(key, int32_t(f.Value), kComparisons[f.Operator]);
    }
    return 0;
}
