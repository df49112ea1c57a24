#include "engine/network/platform/net_steam_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/engine/network/platform/net_lobby_mesh.h"

namespace {

namespace online = platform::online;
using kxtest::LobbyMesh;
using kxtest::LobbyNode;
using Writes = std::vector<std::pair<std::string, std::string>>;

constexpr int32_t kHost = KxNetSession::TASK_HOST;
constexpr int32_t kSearch = KxNetSession::TASK_SEARCH;
constexpr int32_t kJoin = KxNetSession::TASK_JOIN;
constexpr int32_t kLeave = KxNetSession::TASK_LEAVE;
constexpr int32_t kClose = KxNetSession::TASK_CLOSE;

uintptr_t arg(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

std::string hex(uint64_t id)
{
    char text[17];
    formatOwnerId(id, text);
    return text;
}

struct KxNetSteamSessionTest : LobbyMesh {
    bool host(LobbyNode& node, int32_t maximum, int32_t privateSlots)
    {
        const uint32_t task =
            node.request(kHost, {arg(&keys), arg(&binary), uintptr_t(maximum), uintptr_t(privateSlots)});
        return finished(node, task) && node.reportOf(task).slot == 15;
    }
    std::vector<KxNetLobbyResult> search(LobbyNode& node, const SearchFilterList& filter, uint32_t flags = 0,
                                         uintptr_t maximum = 8)
    {
        const uint32_t task = node.request(kSearch, {arg(&filter), maximum, flags});
        EXPECT_TRUE(finished(node, task));
        EXPECT_EQ(node.reportOf(task).slot, 17);
        std::vector<KxNetLobbyResult> results(KxNetSteamSession::kMaxResults);
        results.resize(size_t(node.session->getSearchResults(results.data(), int32_t(results.size()))));
        return results;
    }
    LobbyInfo infoOf(LobbyNode& hostNode, bool privateWanted = false)
    {
        LobbyInfo info;
        EXPECT_TRUE(readLobbyInfo(*hostNode.client.matchmaking(), hostNode.session->getLobbyId(), info));
        info.mPrivateSlotRequest = privateWanted;
        return info;
    }
    // Joins and returns the error (0 accepted).
    int32_t join(LobbyNode& node, const LobbyInfo& info)
    {
        const uint32_t task = node.request(kJoin, {arg(&info)});
        EXPECT_TRUE(finished(node, task));
        return node.reportOf(task).error;
    }
    // h hosts, a and b join and know each other.
    bool hostWithTwoGuests(LobbyNode& h, LobbyNode& a, LobbyNode& b)
    {
        return host(h, 4, 0) && join(a, infoOf(h)) == 0 && join(b, infoOf(h)) == 0 &&
               stepUntil([&] { return a.has("added 2") && b.has("added 1"); });
    }
    SearchKeyList keys;
    BinaryBlock binary;
};

TEST_F(KxNetSteamSessionTest, HostWritesItsKeysInOrderAndTakesAPublicSlot)
{
    LobbyNode& h = add(1);
    keys.Num = 2;
    keys.mList[0].Value = 7;
    keys.mList[1].Value = uint32_t(-1);
    binary.mSize = 3;
    std::memcpy(binary.mData, "abc", 3);
    online::FakeClient::setPersonaNameOf(h.id(), "Hosting Player");
    ASSERT_TRUE(host(h, 20, 3));
    const Writes expected = {
        {"OwnerId", hex(h.id())}, {"Name", "Hosting Player"}, {"IsBehindNAT", "false"}, {"SlotPublicMax", "13"},
        {"SlotPublicOpen", "13"}, {"SlotPrivateMax", "3"},    {"SlotPrivateOpen", "3"}, {"SearchKey0", "7"},
        {"SearchKey1", "-1"},     {"SearchKeyNum", "2"},      {"BinaryData", "YWJj"},   {"BinarySize", "3"},
        {"SlotPublicOpen", "12"},
    };
    EXPECT_EQ(lobbies.getWrites(h.session->getLobbyId()), expected);
    LobbyInfo info;
    h.session->getLobbyInfo(info);
    EXPECT_EQ(info.mMemberLimit, 16);
    EXPECT_EQ(info.mPublicUsed, 1);
    EXPECT_TRUE(h.session->isHost());
    EXPECT_EQ(h.log, (std::vector<std::string>{"host 0", "flags open"}));
}

TEST_F(KxNetSteamSessionTest, SearchAddsItsFiltersInOrderAndJoinExchangesTickets)
{
    LobbyNode& h = add(1);
    LobbyNode& j = add(2);
    keys.Num = 1;
    keys.mList[0].Value = 5;
    ASSERT_TRUE(host(h, 4, 0));
    SearchFilterList filter;
    filter.Num = 1;
    filter.mList[0] = {0, 4, 0, 5};
    const auto found = search(j, filter);
    ASSERT_EQ(found.size(), 1u);
    const auto request = j.client.getLastListRequest();
    EXPECT_EQ(request.maxResults, 8);
    EXPECT_EQ(request.distance, online::LobbyDistance::Far);
    ASSERT_EQ(request.filters.size(), 3u);
    EXPECT_EQ(request.filters[0].key, "SlotPublicOpen");
    EXPECT_EQ(request.filters[0].number, 1);
    EXPECT_EQ(request.filters[1].key, "OwnerId");
    EXPECT_EQ(request.filters[1].text, hex(j.id()));
    EXPECT_EQ(request.filters[1].comparison, online::LobbyComparison::NotEqual);
    EXPECT_EQ(request.filters[2].key, "SearchKey0");
    EXPECT_EQ(request.filters[2].comparison, online::LobbyComparison::EqualOrGreater);
    EXPECT_EQ(found[0].mInfo.mOwnerId, h.id());
    EXPECT_EQ(found[0].mOwnerId.getU64(), h.id());

    ASSERT_EQ(join(j, found[0].mInfo), 0);
    EXPECT_TRUE(j.has("added 0"));
    EXPECT_TRUE(j.has("host 0"));
    EXPECT_TRUE(stepUntil([&] { return h.has("added 1"); }));
    // Each side began an auth session on the other's ticket and the
    // platform validated it.
    EXPECT_TRUE(stepUntil([&] {
        const auto a = h.session->getMember(1);
        const auto b = j.session->getMember(0);
        return a.mValidated && b.mValidated;
    }));
    EXPECT_EQ(h.session->getMember(1).mBeginResult, 0);
    EXPECT_EQ(h.client.getAuthSessions(), std::vector<uint64_t>{j.id()});
    EXPECT_EQ(j.client.getAuthSessions(), std::vector<uint64_t>{h.id()});
    // Healthy members stay past the ticket time.
    advance(KxNetSteamSession::kTicketMs + 1);
    step();
    EXPECT_EQ(h.session->getMembers(nullptr), 2);
    EXPECT_FALSE(j.session->isFatal());
}

TEST_F(KxNetSteamSessionTest, OwnLobbyIsNeverListedAndOneMoreIsAsked)
{
    LobbyNode& a = add(1);
    LobbyNode& b = add(2);
    ASSERT_TRUE(host(a, 4, 0));
    ASSERT_TRUE(host(b, 4, 0));
    const auto found = search(a, SearchFilterList{}, 0, 3);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].mInfo.mOwnerId, b.id());
    EXPECT_EQ(a.client.getLastListRequest().maxResults, 4);
}

TEST_F(KxNetSteamSessionTest, BadSearchArgumentsFailWithoutHarm)
{
    LobbyNode& s = add(1);
    SearchFilterList badOperator;
    badOperator.Num = 1;
    badOperator.mList[0].Operator = 7;
    struct Case {
        const SearchFilterList* filter;
        uintptr_t maximum;
    };
    const Case cases[] = {{nullptr, 8}, {&badOperator, 8}, {&badOperator, 33}};
    for (const Case& c : cases) {
        const uint32_t task = s.request(kSearch, {arg(c.filter), c.maximum, 0});
        ASSERT_TRUE(finished(s, task));
        EXPECT_EQ(s.reportOf(task).slot, 18);
        EXPECT_EQ(s.reportOf(task).error, KxNetSteamSession::kErrorSearchArguments);
    }
    EXPECT_FALSE(s.session->isFatal());
}

TEST_F(KxNetSteamSessionTest, ProbeMeasuresOwnersAndDropsOddPackets)
{
    LobbyNode& h = add(1);
    LobbyNode& s = add(2);
    LobbyNode& odd = add(3);
    ASSERT_TRUE(host(h, 4, 0));
    // A 13-byte request is not a request: no answer comes back.
    const char longer[13] = "SteamQosReq";
    ASSERT_TRUE(odd.client.sendP2PPacket(h.id(), longer, sizeof(longer), 0, KxNetLobbyQos::kChannel));
    const auto found = search(s, SearchFilterList{}, KxNetSteamSession::kSearchProbe);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(s.has("time 0"));
    EXPECT_EQ(s.session->getProbe(0).mState, KxNetLobbyQos::ANSWERED);
    uint32_t size = 0;
    EXPECT_FALSE(odd.client.isP2PPacketAvailable(&size, KxNetLobbyQos::kChannel));
}

TEST_F(KxNetSteamSessionTest, LobbyTypeFollowsOpenPublicSlotsAndHiding)
{
    LobbyNode& h = add(1);
    LobbyNode& j = add(2);
    LobbyNode& late = add(3);
    ASSERT_TRUE(host(h, 2, 0));
    const uint64_t lobby = h.session->getLobbyId();
    auto visibility = [&] {
        online::LobbyType type{};
        bool joinable = false;
        lobbies.getVisibility(lobby, &type, &joinable);
        return std::pair<int32_t, bool>(int32_t(type), joinable);
    };
    EXPECT_EQ(visibility(), std::make_pair(2, true));
    const LobbyInfo info = infoOf(h);
    ASSERT_EQ(join(j, info), 0);
    EXPECT_TRUE(stepUntil([&] { return h.session->getLobbyType() == 0; }));
    EXPECT_EQ(visibility(), std::make_pair(0, true));
    // Full: a search no longer finds it.
    EXPECT_TRUE(search(late, SearchFilterList{}).empty());
    const uint32_t leave = j.request(kLeave);
    ASSERT_TRUE(finished(j, leave));
    EXPECT_TRUE(stepUntil([&] { return visibility() == std::make_pair(2, true); }));
    const uint32_t hide = h.request(kClose, {1});
    ASSERT_TRUE(finished(h, hide));
    EXPECT_EQ(h.reportOf(hide).slot, 22);
    EXPECT_EQ(visibility(), std::make_pair(3, false));
    EXPECT_TRUE(h.session->isHidden());
    // A guest cannot hide the lobby.
    const uint32_t refused = late.request(kClose, {1});
    ASSERT_TRUE(finished(late, refused));
    EXPECT_EQ(late.reportOf(refused).error, KxNetSteamSession::kErrorNotHost);
}

TEST_F(KxNetSteamSessionTest, EveryPrivateSlotMakesTheLobbyPrivateAtOnce)
{
    LobbyNode& h = add(1);
    ASSERT_TRUE(host(h, 3, 5));
    LobbyInfo info;
    h.session->getLobbyInfo(info);
    EXPECT_EQ(info.mPrivateMax, 3);
    EXPECT_EQ(info.mPublicMax, 0);
    EXPECT_EQ(info.mPrivateUsed, 1);
    EXPECT_EQ(h.session->getLobbyType(), 0);
}

TEST_F(KxNetSteamSessionTest, JoinsAreAnsweredBySlotAndVisibility)
{
    LobbyNode& h = add(1);
    LobbyNode& a = add(2);
    LobbyNode& b = add(3);
    // Four members, one private: a private request falls back to public
    // once the private slot is taken.
    ASSERT_TRUE(host(h, 4, 1));
    ASSERT_EQ(join(a, infoOf(h, true)), 0);
    ASSERT_EQ(join(b, infoOf(h, true)), 0);
    EXPECT_TRUE(stepUntil([&] { return h.session->getMembers(nullptr) == 3; }));
    std::vector<KxNetSessionMemberView> views(16);
    h.session->getMembers(views.data());
    EXPECT_TRUE(views[1].mPrivate);
    EXPECT_FALSE(views[2].mPrivate);
    // Guests learn of each other.
    EXPECT_TRUE(stepUntil([&] { return a.has("added 2") && b.has("added 1"); }));
    EXPECT_EQ(b.session->getMembers(nullptr), 3);

    // Hidden: the next joiner is refused and its session fails.
    const uint32_t leave = b.request(kLeave);
    ASSERT_TRUE(finished(b, leave));
    const uint32_t hide = h.request(kClose, {1});
    ASSERT_TRUE(finished(h, hide));
    EXPECT_TRUE(stepUntil([&] { return a.session->isHidden(); }));
    // The platform stops joins to a hidden lobby; one that slips in before
    // is refused by the host.
    const LobbyInfo info = infoOf(h);
    EXPECT_EQ(join(b, info), KxNetSteamSession::kErrorJoinRefused);
    lobbies.setJoinable(h.id(), info.mLobbyId, true);
    b.session->clearFatal();
    EXPECT_EQ(join(b, info), KxNetSteamSession::kErrorHidden);
    EXPECT_TRUE(b.session->isFatal());
}

TEST_F(KxNetSteamSessionTest, MembersWithoutGoodTicketsAreDropped)
{
    struct Case {
        bool refuseTickets;
        online::FakeClient::Validation validation;
        uint64_t wait;
    };
    const Case cases[] = {
        {true, online::FakeClient::Validation::Answer, KxNetSteamSession::kTicketMs},
        {false, online::FakeClient::Validation::Refuse, 0},
    };
    for (const Case& c : cases) {
        LobbyNode& h = add(1);
        LobbyNode& j = add(2);
        ASSERT_TRUE(host(h, 4, 0));
        j.client.refuseTickets(c.refuseTickets);
        h.client.setValidation(j.id(), c.validation);
        ASSERT_EQ(join(j, infoOf(h)), 0);
        ASSERT_TRUE(stepUntil([&] { return h.has("added 1"); }));
        const uint64_t start = KxNetClock::instance().now();
        EXPECT_TRUE(stepUntil([&] { return h.has("removed 1"); }));
        EXPECT_GE(KxNetClock::instance().now() - start + 40, c.wait);
        EXPECT_EQ(h.session->getMembers(nullptr), 1);
        nodes.clear();
    }
}

TEST_F(KxNetSteamSessionTest, HostThatFailsAuthenticationFailsTheGuest)
{
    LobbyNode& h = add(1);
    LobbyNode& j = add(2);
    ASSERT_TRUE(host(h, 4, 0));
    j.client.setValidation(h.id(), online::FakeClient::Validation::Refuse);
    const LobbyInfo info = infoOf(h);
    j.request(kJoin, {arg(&info)});
    EXPECT_TRUE(stepUntil([&] { return j.has("closed"); }));
    EXPECT_EQ(j.fatal, KxNetSteamSession::kErrorHostAuth);
    EXPECT_FALSE(j.session->isInLobby());
}

TEST_F(KxNetSteamSessionTest, HostLeavingHandsTheLobbyOn)
{
    LobbyNode& h = add(1);
    LobbyNode& a = add(2);
    LobbyNode& b = add(3);
    ASSERT_TRUE(hostWithTwoGuests(h, a, b));
    const uint64_t lobby = h.session->getLobbyId();
    const uint32_t leave = h.request(kLeave);
    ASSERT_TRUE(finished(h, leave));
    EXPECT_EQ(lobbies.getOwner(lobby), a.id());
    ASSERT_TRUE(stepUntil([&] { return a.session->isHost() && b.hostSlot == 1; }));
    EXPECT_EQ(a.hostSlot, 1);
    char owner[32] = {};
    a.client.getLobbyData(lobby, "OwnerId", owner, sizeof(owner));
    EXPECT_EQ(owner, hex(a.id()));
    EXPECT_TRUE(stepUntil([&] { return a.session->getMembers(nullptr) == 2 && b.session->getMembers(nullptr) == 2; }));
    EXPECT_EQ(a.session->getMigrationState(), 0);
    EXPECT_FALSE(b.session->isFatal());
}

TEST_F(KxNetSteamSessionTest, SilentCandidateIsPassedOver)
{
    LobbyNode& h = add(1);
    LobbyNode& a = add(2);
    LobbyNode& b = add(3);
    ASSERT_TRUE(hostWithTwoGuests(h, a, b));
    // a stays linked but never answers: b waits its limit, then takes over.
    a.frozen = true;
    h.frozen = true;
    b.session->onLinkDisconnected(b.slotOf(h.id()));
    const uint64_t start = KxNetClock::instance().now();
    ASSERT_TRUE(stepUntil([&] { return b.session->getMigrationState() == 2; }));
    EXPECT_TRUE(stepUntil([&] { return b.session->getMigrationState() != 2; }));
    EXPECT_GE(KxNetClock::instance().now() - start, KxNetSteamSession::kMigrationMs);
    EXPECT_FALSE(b.session->getMember(1).mHostCapable);
}

TEST_F(KxNetSteamSessionTest, NoCapableMemberLeftIsFatal)
{
    LobbyNode& h = add(1);
    LobbyNode& j = add(2);
    ASSERT_TRUE(host(h, 4, 0));
    ASSERT_EQ(join(j, infoOf(h)), 0);
    j.session->setMemberFlag(0);
    ASSERT_TRUE(stepUntil([&] { return !h.session->getMember(1).mHostCapable; }));
    const uint32_t leave = h.request(kLeave);
    ASSERT_TRUE(finished(h, leave));
    EXPECT_TRUE(stepUntil([&] { return j.has("closed"); }));
    EXPECT_EQ(j.fatal, KxNetSteamSession::kErrorNoHost);
}

TEST_F(KxNetSteamSessionTest, ChatChangesOtherThanLeavingOnlyRecordTheState)
{
    LobbyNode& h = add(1);
    LobbyNode& j = add(2);
    ASSERT_TRUE(host(h, 4, 0));
    ASSERT_EQ(join(j, infoOf(h)), 0);
    ASSERT_TRUE(stepUntil([&] { return h.has("added 1"); }));
    h.client.post(online::kCallbackLobbyChatUpdate,
                  online::LobbyChatUpdate{h.session->getLobbyId(), j.id(), j.id(), online::kChatMemberDisconnected});
    step();
    step();
    EXPECT_EQ(h.session->getMember(1).mChatState, int32_t(online::kChatMemberDisconnected));
    EXPECT_EQ(h.session->getMembers(nullptr), 2);
    // A left change removes the member.
    h.client.post(online::kCallbackLobbyChatUpdate,
                  online::LobbyChatUpdate{h.session->getLobbyId(), j.id(), j.id(), online::kChatMemberLeft});
    EXPECT_TRUE(stepUntil([&] { return h.has("removed 1"); }));
}

TEST_F(KxNetSteamSessionTest, MessagesFromTheWrongPeerChangeNothing)
{
    LobbyNode& h = add(1);
    LobbyNode& a = add(2);
    LobbyNode& b = add(3);
    ASSERT_TRUE(hostWithTwoGuests(h, a, b));
    uint8_t bytes[4096];
    auto deliver = [&](LobbyNode& to, LobbyNode& from, const KxNetLobbyMessageBody& body) {
        const uint32_t size = encodeLobbyMessage(body, bytes, sizeof(bytes));
        to.session->onLinkData(to.slotOf(from.id()), bytes, size);
    };
    // A guest's hidden flag, announce and ready are not the host's.
    KxNetLobbyMessageBody hidden;
    hidden.mKind = KxNetLobbyMessage::Hidden;
    hidden.mFlag = true;
    deliver(b, a, hidden);
    EXPECT_FALSE(b.session->isHidden());
    KxNetLobbyMessageBody announce;
    announce.mKind = KxNetLobbyMessage::MemberAnnounce;
    announce.mSlot = 5;
    announce.mId.setPlatformUser(online::FakeClient::userIdFor(9));
    deliver(b, a, announce);
    EXPECT_EQ(b.session->getMembers(nullptr), 3);
    // A ticket claiming another user, a left naming no member's stamp.
    KxNetLobbyMessageBody ticket;
    ticket.mKind = KxNetLobbyMessage::Ticket;
    ticket.mPlatformId = h.id();
    ticket.mTicketSize = 4;
    const int32_t before = h.session->getMember(1).mBeginResult;
    deliver(h, b, ticket);
    EXPECT_EQ(h.session->getMember(1).mBeginResult, before);
    KxNetLobbyMessageBody left;
    left.mKind = KxNetLobbyMessage::MemberLeft;
    left.mStamp = 12345;
    deliver(a, h, left);
    EXPECT_EQ(a.session->getMembers(nullptr), 3);
    // A join request in another user's name over b's link is dropped.
    KxNetLobbyMessageBody forged;
    forged.mKind = KxNetLobbyMessage::JoinRequest;
    forged.mId.setPlatformUser(online::FakeClient::userIdFor(9));
    forged.mExpectedOwner = h.id();
    forged.mSignature = lobbyMessageLayouts().getSignature();
    deliver(h, b, forged);
    step();
    EXPECT_EQ(h.session->getMembers(nullptr), 3);
}

TEST_F(KxNetSteamSessionTest, BarrierOpensTheInviteDialogAndPlayFlagsFollowTasks)
{
    LobbyNode& h = add(1);
    ASSERT_TRUE(host(h, 4, 0));
    const uint32_t barrier = h.request(KxNetSession::TASK_BARRIER);
    ASSERT_TRUE(finished(h, barrier));
    EXPECT_EQ(h.client.getInviteDialogs(), std::vector<uint64_t>{h.session->getLobbyId()});
    const uint32_t play = h.request(KxNetSession::TASK_IN_PLAY);
    ASSERT_TRUE(finished(h, play));
    EXPECT_TRUE(h.session->isInPlay());
    const uint32_t stop = h.request(KxNetSession::TASK_OUT_OF_PLAY);
    ASSERT_TRUE(finished(h, stop));
    EXPECT_FALSE(h.session->isInPlay());
}

// Loss, duplication and reordering of peer packets during joins: every
// join ends accepted or with a join error, and the host keeps no member
// that did not join.
TEST_F(KxNetSteamSessionTest, JoinsUnderFaultsLeaveNoGhosts)
{
    const int32_t joinErrors[] = {0, KxNetSteamSession::kErrorNoReply, KxNetSteamSession::kErrorHostLink,
                                  KxNetSteamSession::kErrorHostLost, KxNetSteamSession::kErrorDuplicate};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        LobbyNode& h = add(1);
        LobbyNode& a = add(2);
        LobbyNode& b = add(3);
        ASSERT_TRUE(host(h, 4, 0));
        platform::net::FaultPlan plan;
        plan.seed = seed;
        plan.dropPercent = 10;
        plan.duplicatePercent = 20;
        plan.reorderPercent = 20;
        networking.setFaultPlan(&plan);
        const int32_t ea = join(a, infoOf(h));
        const int32_t eb = join(b, infoOf(h));
        for (int32_t e : {ea, eb})
            EXPECT_NE(std::find(std::begin(joinErrors), std::end(joinErrors), e), std::end(joinErrors))
                << seed << " " << std::hex << e;
        const int32_t expected = 1 + (ea == 0) + (eb == 0);
        // Members that never proved themselves are gone after the ticket
        // time; the others stay, once each.
        advance(KxNetSteamSession::kTicketMs);
        EXPECT_TRUE(stepUntil([&] { return h.session->getMembers(nullptr) <= expected; })) << seed;
        stepUntil([] { return false; }, 100);
        // Loss may still cost a joined member its ticket (and so its
        // place), never leave one the guest does not know of.
        EXPECT_LE(h.session->getMembers(nullptr), expected) << seed;
        for (int32_t i = 1; i < KxNetSteamSession::kMembers; ++i) {
            const KxNetSteamSession::Member m = h.session->getMember(i);
            if (!m.mInUse)
                continue;
            LobbyNode* guest = nodeOf(m.mPlatformId);
            ASSERT_NE(guest, nullptr);
            EXPECT_TRUE(guest->session->isInLobby()) << seed;
        }
        networking.setFaultPlan(nullptr);
        nodes.clear();
    }
}

} // namespace

namespace {

// The host leaves while peer packets are lost, doubled and reordered: the
// guests never end with two hosts, and a guest still in the lobby follows
// the host the platform names as owner.
TEST_F(KxNetSteamSessionTest, MigrationUnderFaultsNeverSplitsTheLobby)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        LobbyNode& h = add(1);
        LobbyNode& a = add(2);
        LobbyNode& b = add(3);
        ASSERT_TRUE(hostWithTwoGuests(h, a, b)) << seed;
        const uint64_t lobby = h.session->getLobbyId();
        platform::net::FaultPlan plan;
        plan.seed = seed;
        plan.dropPercent = 15;
        plan.duplicatePercent = 20;
        plan.reorderPercent = 20;
        networking.setFaultPlan(&plan);
        const uint32_t leave = h.request(kLeave);
        ASSERT_TRUE(finished(h, leave));
        stepUntil([] { return false; }, 600);
        networking.setFaultPlan(nullptr);
        const uint64_t owner = lobbies.getOwner(lobby);
        int32_t hosts = 0;
        for (LobbyNode* g : {&a, &b}) {
            if (g->session->isFatal() || !g->session->isInLobby())
                continue;
            if (g->session->isHost()) {
                ++hosts;
                EXPECT_EQ(g->id(), owner) << seed;
            } else {
                ASSERT_GE(g->hostSlot, 0) << seed;
                EXPECT_EQ(g->session->getMember(g->hostSlot).mPlatformId, owner) << seed;
            }
        }
        EXPECT_LE(hosts, 1) << seed;
        nodes.clear();
    }
}

} // namespace
