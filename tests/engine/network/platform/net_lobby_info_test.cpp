#include "engine/network/platform/net_lobby_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/online/fake_lobbies.h"
#include "platform/online/online_fake.h"

namespace {

namespace online = platform::online;
using Writes = std::vector<std::pair<std::string, std::string>>;

// A host and a searcher sharing one simulated service; the host owns one
// public lobby of 4 members.
struct LobbyWorld {
    LobbyWorld()
    {
        host.useLobbies(&lobbies);
        searcher.useLobbies(&lobbies);
        lobby = create(host);
    }

    static uint64_t create(online::FakeClient& client, int32_t members = 4)
    {
        uint64_t created = 0;
        const uint64_t call = client.createLobby(online::LobbyType::Public, members);
        client.registerCallResult(
            call,
            [](void* c, const void* r) {
                *static_cast<uint64_t*>(c) = static_cast<const online::LobbyCreated*>(r)->lobby;
            },
            &created);
        client.runCallbacks();
        return created;
    }

    // The writes made since the last call.
    Writes newWrites()
    {
        Writes all = lobbies.getWrites(lobby);
        Writes fresh(all.begin() + long(seen), all.end());
        seen = all.size();
        return fresh;
    }

    void set(const char* key, const char* value) { ASSERT_TRUE(host.setLobbyData(lobby, key, value)); }

    online::FakeLobbies lobbies;
    online::FakeClient host{"english", 0};
    online::FakeClient searcher{"english", 1};
    uint64_t lobby = 0;
    size_t seen = 0;
};

TEST(LobbyKeys, WritersUseTheKeyNamesValuesAndOrder)
{
    LobbyWorld w;
    ASSERT_NE(w.lobby, 0u);

    SearchKeyList keys;
    keys.Num = 2;
    keys.mList[0].Value = 7;
    keys.mList[1].Value = uint32_t(-1);
    ASSERT_TRUE(writeSearchKeys(*w.host.matchmaking(), w.lobby, keys));
    EXPECT_EQ(w.newWrites(), (Writes{{"SearchKey0", "7"}, {"SearchKey1", "-1"}, {"SearchKeyNum", "2"}}));

    keys.Num = 0;
    writeSearchKeys(*w.host.matchmaking(), w.lobby, keys);
    EXPECT_EQ(w.newWrites(), (Writes{{"SearchKeyNum", "0"}}));

    keys.Num = 12; // only 8 keys exist
    writeSearchKeys(*w.host.matchmaking(), w.lobby, keys);
    const Writes many = w.newWrites();
    ASSERT_EQ(many.size(), 9u);
    EXPECT_EQ(many[7].first, "SearchKey7");
    EXPECT_EQ(many[8], (std::pair<std::string, std::string>{"SearchKeyNum", "8"}));

    const uint8_t three[] = {1, 2, 3};
    writeBinaryData(*w.host.matchmaking(), w.lobby, three, 3);
    EXPECT_EQ(w.newWrites(), (Writes{{"BinaryData", "AQID"}, {"BinarySize", "3"}}));
    writeBinaryData(*w.host.matchmaking(), w.lobby, three, 1);
    EXPECT_EQ(w.newWrites(), (Writes{{"BinaryData", "AQ=="}, {"BinarySize", "1"}}));
    std::vector<uint8_t> big(300, 0xAB);
    writeBinaryData(*w.host.matchmaking(), w.lobby, big.data(), uint32_t(big.size()));
    const Writes cut = w.newWrites();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].second.size(), 344u);
    EXPECT_EQ(cut[1].second, "256");

    writeOwnerId(*w.host.matchmaking(), w.lobby, 0x0110000100000001ull);
    EXPECT_EQ(w.newWrites(), (Writes{{"OwnerId", "0110000100000001"}}));

    LobbyInfo slots;
    slots.mPublicMax = 4;
    slots.mPublicUsed = 1;
    slots.mPrivateMax = 2;
    writeSlotKeys(*w.host.matchmaking(), w.lobby, slots);
    EXPECT_EQ(
        w.newWrites(),
        (Writes{{"SlotPublicMax", "4"}, {"SlotPublicOpen", "3"}, {"SlotPrivateMax", "2"}, {"SlotPrivateOpen", "2"}}));

    // Only the owner writes.
    EXPECT_FALSE(writeOwnerId(*w.searcher.matchmaking(), w.lobby, w.searcher.getId()));
}

TEST(LobbyKeys, ReaderTakesBackWhatTheHostWrote)
{
    LobbyWorld w;
    ASSERT_EQ(w.searcher.joinLobby(w.lobby) != 0, true);
    writeOwnerId(*w.host.matchmaking(), w.lobby, w.host.getId());
    LobbyInfo slots;
    slots.mPublicMax = 4;
    slots.mPublicUsed = 1;
    slots.mPrivateMax = 2;
    slots.mPrivateUsed = 2;
    writeSlotKeys(*w.host.matchmaking(), w.lobby, slots);
    SearchKeyList keys;
    keys.Num = 3;
    keys.mList[0].Value = 5;
    keys.mList[1].Value = uint32_t(-9);
    keys.mList[2].Value = 0x7FFFFFFF;
    writeSearchKeys(*w.host.matchmaking(), w.lobby, keys);
    const uint8_t bytes[] = {9, 8, 7, 6, 5};
    writeBinaryData(*w.host.matchmaking(), w.lobby, bytes, sizeof(bytes));

    LobbyInfo info;
    ASSERT_TRUE(readLobbyInfo(*w.searcher.matchmaking(), w.lobby, info));
    EXPECT_EQ(info.mLobbyId, w.lobby);
    EXPECT_EQ(info.mOwnerId, w.host.getId());
    EXPECT_EQ(info.mMemberCount, 2);
    EXPECT_EQ(info.mMemberLimit, 4);
    EXPECT_EQ(info.mPublicMax, 4);
    EXPECT_EQ(info.mPublicUsed, 1);
    EXPECT_EQ(info.mPrivateMax, 2);
    EXPECT_EQ(info.mPrivateUsed, 2);
    ASSERT_EQ(info.mKeys.Num, 3);
    EXPECT_EQ(info.mKeys.mList[0].Value, 5u);
    EXPECT_EQ(info.mKeys.mList[1].Value, uint32_t(-9));
    EXPECT_EQ(info.mKeys.mList[2].Value, 0x7FFFFFFFu);
    ASSERT_EQ(info.mBinary.mSize, 5);
    EXPECT_EQ(0, std::memcmp(info.mBinary.mData, bytes, sizeof(bytes)));
}

TEST(LobbyKeys, ReaderBoundsHostileValues)
{
    struct Case {
        const char* name;
        Writes data;
        bool usable;
        int32_t keyNum;
        int32_t binarySize;
        int32_t publicMax; // previous value 9 kept when it does not parse
    } cases[] = {
        {"no owner", {}, false, 0, 0, 9},
        {"owner not hex", {{"OwnerId", "zz"}}, false, 0, 0, 9},
        {"owner not a valid id", {{"OwnerId", "0000000000000001"}}, false, 0, 0, 9},
        {"owner past 64 bits", {{"OwnerId", "1110000100000003E9"}}, false, 0, 0, 9},
        {"bare owner", {{"OwnerId", "01100001000003E9"}}, true, 0, 0, 9},
        {"key count above 8", {{"OwnerId", "01100001000003E9"}, {"SearchKeyNum", "99"}}, true, 8, 0, 9},
        {"negative key count", {{"OwnerId", "01100001000003E9"}, {"SearchKeyNum", "-3"}}, true, 0, 0, 9},
        {"counter garbage", {{"OwnerId", "01100001000003E9"}, {"SlotPublicMax", "x"}}, true, 0, 0, 9},
        {"counter past 32 bits", {{"OwnerId", "01100001000003E9"}, {"SlotPublicMax", "4294967296"}}, true, 0, 0, 9},
        {"size past the block",
         {{"OwnerId", "01100001000003E9"}, {"BinaryData", "AQID"}, {"BinarySize", "1000"}},
         true,
         0,
         3,
         9},
        {"size past the text",
         {{"OwnerId", "01100001000003E9"}, {"BinaryData", "AQ=="}, {"BinarySize", "200"}},
         true,
         0,
         1,
         9},
        {"size without data", {{"OwnerId", "01100001000003E9"}, {"BinarySize", "50"}}, true, 0, 0, 9},
        {"data not base64",
         {{"OwnerId", "01100001000003E9"}, {"BinaryData", "@@@@"}, {"BinarySize", "3"}},
         true,
         0,
         0,
         9},
        {"negative size",
         {{"OwnerId", "01100001000003E9"}, {"BinaryData", "AQID"}, {"BinarySize", "-4"}},
         true,
         0,
         0,
         9},
        {"overlong data",
         {{"OwnerId", "01100001000003E9"}, {"BinaryData", std::string(2000, 'A')}, {"BinarySize", "256"}},
         true,
         0,
         256,
         9},
    };
    for (const Case& c : cases) {
        LobbyWorld w;
        for (const auto& [k, v] : c.data)
            w.set(k.c_str(), v.c_str());
        LobbyInfo info;
        info.mPublicMax = 9;
        EXPECT_EQ(readLobbyInfo(*w.searcher.matchmaking(), w.lobby, info), c.usable) << c.name;
        if (!c.usable)
            continue;
        EXPECT_EQ(info.mKeys.Num, c.keyNum) << c.name;
        EXPECT_EQ(info.mBinary.mSize, c.binarySize) << c.name;
        EXPECT_EQ(info.mPublicMax, c.publicMax) << c.name;
    }
}

TEST(LobbySearchFilters, AddedInOrderAndFilteredByTheService)
{
    LobbyWorld w;
    writeOwnerId(*w.host.matchmaking(), w.lobby, w.host.getId());
    LobbyInfo slots;
    slots.mPublicMax = 4;
    slots.mPublicUsed = 1;
    writeSlotKeys(*w.host.matchmaking(), w.lobby, slots);
    SearchKeyList keys;
    keys.Num = 1;
    keys.mList[0].Value = 5;
    writeSearchKeys(*w.host.matchmaking(), w.lobby, keys);

    SearchFilterList filters;
    filters.Attribute = SearchFilterList::kUseNumUsers;
    filters.NumUsers = 4;
    filters.Num = 1;
    filters.mList[0] = {0, 4, 0, 5}; // key 0 >= 5
    ASSERT_EQ(addLobbyListFilters(*w.searcher.matchmaking(), filters, 10, true, w.searcher.getId()), 0u);
    w.searcher.requestLobbyList();
    const online::FakeLobbies::ListRequest made = w.searcher.getLastListRequest();
    EXPECT_EQ(made.maxResults, 11); // one more while in a lobby
    EXPECT_EQ(made.distance, online::LobbyDistance::Far);
    ASSERT_EQ(made.filters.size(), 3u);
    EXPECT_EQ(made.filters[0].key, "SlotPublicOpen");
    EXPECT_EQ(made.filters[0].number, 4);
    EXPECT_EQ(made.filters[0].comparison, online::LobbyComparison::EqualOrGreater);
    EXPECT_EQ(made.filters[1].key, "OwnerId");
    EXPECT_EQ(made.filters[1].text, "01100001000003E9"); // own id, 16 digits
    EXPECT_EQ(made.filters[1].comparison, online::LobbyComparison::NotEqual);
    EXPECT_EQ(made.filters[2].key, "SearchKey0");
    EXPECT_EQ(made.filters[2].comparison, online::LobbyComparison::EqualOrGreater);
    EXPECT_EQ(w.searcher.getLobbyByIndex(0), 0u); // 3 open, 4 wanted

    filters.Attribute = 0; // at least one open
    addLobbyListFilters(*w.searcher.matchmaking(), filters, 10, false, w.searcher.getId());
    w.searcher.requestLobbyList();
    EXPECT_EQ(w.searcher.getLastListRequest().maxResults, 10);
    EXPECT_EQ(w.searcher.getLobbyByIndex(0), w.lobby);

    // Each operator against key 0 = 5.
    struct Op {
        int32_t op;
        uint32_t value;
        bool found;
    } ops[] = {{0, 5, true}, {1, 4, false}, {2, 5, false}, {3, 4, true}, {3, 5, false},
               {4, 5, true}, {5, 6, true},  {5, 5, false}, {6, 5, true}, {6, 4, false}};
    for (const Op& o : ops) {
        filters.mList[0] = {0, o.op, 0, o.value};
        addLobbyListFilters(*w.searcher.matchmaking(), filters, 10, false, w.searcher.getId());
        w.searcher.requestLobbyList();
        EXPECT_EQ(w.searcher.getLobbyByIndex(0) == w.lobby, o.found) << "operator " << o.op << " value " << o.value;
    }

    // The host never sees its own lobby.
    addLobbyListFilters(*w.host.matchmaking(), SearchFilterList{}, 10, true, w.host.getId());
    w.host.requestLobbyList();
    EXPECT_EQ(w.host.getLobbyByIndex(0), 0u);
}

TEST(LobbySearchFilters, RefuseOperatorsAndTargetsOutsideTheirTables)
{
    LobbyWorld w;
    const std::pair<int32_t, int32_t> bad[] = {{0, 7}, {0, -1}, {8, 0}, {-1, 0}};
    for (const auto& [target, op] : bad) {
        SearchFilterList filters;
        filters.Num = 2;
        filters.mList[1] = {target, op, 0, 1};
        EXPECT_EQ(addLobbyListFilters(*w.searcher.matchmaking(), filters, 10, false, w.searcher.getId()),
                  kNetErrorSearchArguments);
        w.searcher.requestLobbyList();
        EXPECT_TRUE(w.searcher.getLastListRequest().filters.empty()) << "nothing added";
        EXPECT_EQ(w.searcher.getLastListRequest().maxResults, -1);
    }
}

} // namespace
