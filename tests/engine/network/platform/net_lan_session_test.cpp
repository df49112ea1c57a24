#include "engine/network/platform/net_lan_session.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "engine/network/platform/net_win_socket.h"
#include "platform/net/fault_shim.h"
#include "tests/engine/network/platform/net_lan_mesh.h"

namespace {

using kxtest::LanMesh;
using kxtest::LanNode;

constexpr uint32_t kLocalhost = platform::net::ipv4(127, 0, 0, 1);
constexpr int32_t kHost = KxNetSession::TASK_HOST;
constexpr int32_t kSearch = KxNetSession::TASK_SEARCH;
constexpr int32_t kJoin = KxNetSession::TASK_JOIN;
constexpr int32_t kLeave = KxNetSession::TASK_LEAVE;
constexpr int32_t kClose = KxNetSession::TASK_CLOSE;

// What a host publishes: search keys in the attributes, and user data.
struct HostDesc {
    explicit HostDesc(std::initializer_list<int32_t> keys)
    {
        int32_t i = 0;
        for (int32_t k : keys) {
            const uint32_t v = uint32_t(k);
            attributes[4 * i] = uint8_t(v);
            attributes[4 * i + 1] = uint8_t(v >> 8);
            attributes[4 * i + 2] = uint8_t(v >> 16);
            attributes[4 * i + 3] = uint8_t(v >> 24);
            ++i;
        }
        std::memcpy(userData.mBytes, "hello", 5);
        userData.mSize = 5;
    }
    uint8_t attributes[KxNetLanSession::kAttributesSize] = {};
    KxNetLanUserData userData;
};

uintptr_t arg(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

struct KxNetLanSessionTest : LanMesh {
    // Hosts on node; true when the host task succeeded.
    bool host(LanNode& node, const HostDesc& desc, int32_t maximum, int32_t privateSlots)
    {
        const uint32_t task = node.request(
            kHost, {arg(desc.attributes), arg(&desc.userData), uintptr_t(maximum), uintptr_t(privateSlots)});
        return finished(node, task) && node.reportOf(task).slot == 15;
    }
    // Searches from node; the results held afterwards.
    std::vector<KxNetLanSearchResult> search(LanNode& node, const KxNetLanSearchFilter& filter, uint32_t flags = 0)
    {
        const uint32_t task = node.request(kSearch, {arg(&filter), 8, flags});
        EXPECT_TRUE(finished(node, task));
        EXPECT_EQ(node.reportOf(task).slot, 17);
        std::vector<KxNetLanSearchResult> results(KxNetLanSession::kMaxResults);
        results.resize(size_t(node.session->getSearchResults(results.data(), int32_t(results.size()))));
        return results;
    }
    // The result a search would give for the host on node.
    KxNetLanSearchResult resultFor(LanNode& hostNode, bool privateWanted = false)
    {
        KxNetLanSearchResult r;
        r.mSession = hostNode.session->getSessionId();
        r.mFrom = {kLocalhost, {r.mSession.mPort}};
        hostNode.session->getCounters(r.mCounters);
        r.mPrivateWanted = privateWanted;
        return r;
    }
    // Joins from node; the report's error (0 when accepted).
    int32_t join(LanNode& node, const KxNetLanSearchResult& result)
    {
        const uint32_t task = node.request(kJoin, {arg(&result)});
        EXPECT_TRUE(finished(node, task));
        const kxtest::SessionRecorder::Report r = node.reportOf(task);
        EXPECT_EQ(r.slot, r.error ? 20 : 19);
        return r.error;
    }
    std::vector<KxNetSessionMemberView> members(LanNode& node)
    {
        std::vector<KxNetSessionMemberView> views(KxNetLanSession::kMembers);
        node.session->getMembers(views.data());
        return views;
    }
    void settle(int32_t passes = 50)
    {
        for (int32_t i = 0; i < passes; ++i)
            step();
    }
};

TEST_F(KxNetLanSessionTest, HostIsFoundWithinItsWindowAndJoined)
{
    LanNode& h = add(1);
    LanNode& j = add(2);
    const HostDesc desc({5, 7});
    ASSERT_TRUE(host(h, desc, 4, 1));
    EXPECT_TRUE(h.session->isHosting());
    EXPECT_EQ(h.log, (std::vector<std::string>{"host 0", "flags open"}));

    const std::vector<KxNetLanSearchResult> found = search(j, KxNetLanSearchFilter{});
    ASSERT_EQ(found.size(), 1u);
    const KxNetLanSearchResult& r = found[0];
    EXPECT_EQ(r.mSession, h.session->getSessionId());
    EXPECT_LT(r.mResponseTime, KxNetLanSession::kSearchMs);
    EXPECT_EQ(r.mKeys[0], 5u);
    EXPECT_EQ(r.mKeys[1], 7u);
    EXPECT_EQ(std::vector<uint32_t>(r.mCounters, r.mCounters + 6), (std::vector<uint32_t>{1, 4, 0, 1, 1, 3}));
    char name[32];
    h.user.getUniqueId().toText(name, sizeof(name));
    EXPECT_STREQ(r.mName, name);
    EXPECT_TRUE(r.mHostId.equals(&h.user.getUniqueId()));

    ASSERT_EQ(join(j, r), 0);
    EXPECT_TRUE(j.session->isInSession());
    EXPECT_TRUE(j.has("added 0"));
    EXPECT_TRUE(j.has("host 0"));
    EXPECT_TRUE(stepUntil([&] { return h.has("added 1"); }));
    uint32_t counters[6];
    h.session->getCounters(counters);
    EXPECT_EQ(std::vector<uint32_t>(counters, counters + 6), (std::vector<uint32_t>{2, 4, 0, 1, 2, 3}));
    const auto views = members(j);
    EXPECT_TRUE(views[0].mHost);
    EXPECT_TRUE(views[0].mId.equals(&h.user.getUniqueId()));
    EXPECT_TRUE(views[1].mSelf);
    EXPECT_EQ(j.session->getSessionId(), h.session->getSessionId());
}

TEST_F(KxNetLanSessionTest, SearchReportsResultsFirstThenEachDetailOnce)
{
    LanNode& h = add(1);
    LanNode& s = add(2);
    const HostDesc desc({1});
    ASSERT_TRUE(host(h, desc, 4, 0));
    const auto found =
        search(s, KxNetLanSearchFilter{}, KxNetLanSession::kSearchDetails | KxNetLanSession::kSearchResponseTimes);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(s.log, (std::vector<std::string>{"results 1", "time 0", "details 0 5"}));
    EXPECT_TRUE(found[0].mHasDetails);
    EXPECT_EQ(std::memcmp(found[0].mUserData, "hello", 5), 0);
}

TEST_F(KxNetLanSessionTest, SearchFiltersOnKeyValuesInOrder)
{
    using F = KxNetLanSearchFilter;
    LanNode& h = add(1);
    LanNode& s = add(2);
    const HostDesc desc({5, -1, 0, 0, 0, 0, 0, 0, 9});
    ASSERT_TRUE(host(h, desc, 4, 0));
    struct Case {
        std::vector<F::Condition> conditions;
        bool found;
    };
    const Case cases[] = {
        {{}, true},
        {{{0, F::EQUAL, 5}}, true},
        {{{0, F::NOT_EQUAL, 5}}, false},
        {{{1, F::LESS, 0}}, true}, // keys compare as signed values
        {{{8, F::GREATER_EQUAL, 9}}, true},
        {{{8, F::GREATER, 9}}, false},
        {{{0, F::LESS_EQUAL, 4}}, false},
        {{{0, F::EQUAL, 5}, {8, F::LESS, 9}}, false},
    };
    for (const Case& c : cases) {
        F filter;
        filter.mCount = int32_t(c.conditions.size());
        for (size_t i = 0; i < c.conditions.size(); ++i)
            filter.mConditions[i] = c.conditions[i];
        EXPECT_EQ(search(s, filter).size(), c.found ? 1u : 0u) << c.conditions.size();
    }
}

TEST_F(KxNetLanSessionTest, BadSearchArgumentsFailTheSearch)
{
    LanNode& s = add(1);
    KxNetLanSearchFilter badKey, lowOperator, highOperator, tooMany;
    badKey.mCount = lowOperator.mCount = highOperator.mCount = 1;
    badKey.mConditions[0] = {9, KxNetLanSearchFilter::EQUAL, 0};
    lowOperator.mConditions[0] = {0, 0, 0};
    highOperator.mConditions[0] = {0, 7, 0};
    tooMany.mCount = KxNetLanSearchFilter::kMaxConditions + 1;
    struct Case {
        const KxNetLanSearchFilter* filter;
        uintptr_t maximum;
    };
    const Case cases[] = {{nullptr, 8},  {&badKey, 8},  {&lowOperator, 8},        {&highOperator, 8},
                          {&tooMany, 8}, {&badKey, 33}, {&tooMany, uintptr_t(-1)}};
    for (const Case& c : cases) {
        const uint32_t task = s.request(kSearch, {arg(c.filter), c.maximum, 0});
        ASSERT_TRUE(finished(s, task));
        EXPECT_EQ(s.reportOf(task).slot, 18);
        EXPECT_EQ(s.reportOf(task).error, KxNetLanSession::kErrorSearchArguments);
    }
    EXPECT_FALSE(s.session->isFatal());
}

TEST_F(KxNetLanSessionTest, OwnSessionIsNeverListed)
{
    LanNode& h = add(1);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    EXPECT_TRUE(search(h, KxNetLanSearchFilter{}).empty());
}

TEST_F(KxNetLanSessionTest, SlotsFallBackFromPrivateAndRunOut)
{
    LanNode& h = add(1);
    const HostDesc desc({});
    // Three members, one private slot: the host takes a public one.
    ASSERT_TRUE(host(h, desc, 3, 1));
    LanNode& a = add(2);
    LanNode& b = add(3);
    LanNode& c = add(4);
    LanNode& sameAsA = add(2);
    EXPECT_EQ(join(a, resultFor(h, true)), 0);
    EXPECT_EQ(join(b, resultFor(h, true)), 0);
    EXPECT_EQ(join(c, resultFor(h)), KxNetLanSession::kErrorFull);
    EXPECT_EQ(join(sameAsA, resultFor(h)), KxNetLanSession::kErrorDuplicate);
    settle();
    const auto views = members(h);
    EXPECT_TRUE(views[1].mPrivate);
    EXPECT_FALSE(views[2].mPrivate);
    EXPECT_EQ(h.memberCount(), 3);
    // Every member learned of the others.
    EXPECT_EQ(a.memberCount(), 3);
    EXPECT_EQ(b.memberCount(), 3);
    EXPECT_TRUE(a.has("added 2"));
    EXPECT_TRUE(b.has("added 1"));
}

TEST_F(KxNetLanSessionTest, ClosedSessionRefusesJoinsAndTellsMembers)
{
    LanNode& h = add(1);
    LanNode& a = add(2);
    LanNode& late = add(3);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    ASSERT_EQ(join(a, resultFor(h)), 0);
    const uint32_t close = h.request(kClose, {1});
    ASSERT_TRUE(finished(h, close));
    EXPECT_EQ(h.reportOf(close).slot, 22);
    EXPECT_EQ(h.session->getSessionFlags(), 1u);
    EXPECT_TRUE(stepUntil([&] { return a.has("flags closed"); }));
    EXPECT_EQ(join(late, resultFor(h)), KxNetLanSession::kErrorClosed);
    // Only a host closes.
    const uint32_t refused = a.request(kClose, {0});
    ASSERT_TRUE(finished(a, refused));
    EXPECT_EQ(a.reportOf(refused).error, KxNetLanSession::kErrorNotHost);
}

// A socket of the test's own that speaks to a host's private port.
struct RawPeer {
    RawPeer() : socket(KxNetSocket::KIND_DATAGRAM, 0)
    {
        KxNetAddress at;
        socket.bind(&at);
        port = at.mPort.mData;
    }
    void send(const KxNetLanMessageBody& body, uint16_t toPort)
    {
        uint8_t bytes[1024];
        const uint32_t size = encodeLanMessage(body, bytes, sizeof(bytes));
        ASSERT_GT(size, 0u);
        const KxNetAddress to{kLocalhost, {toPort}};
        socket.send(&to, bytes, int32_t(size));
    }
    // The next message received, decoded (false when none).
    bool receive(KxNetLanMessageBody& out)
    {
        uint8_t bytes[1024];
        KxNetAddress from;
        const int32_t n = socket.receive(&from, bytes, sizeof(bytes));
        if (n <= 0)
            return false;
        const KxNetMessageLayouts::Opened m = lanMessageLayouts().openBlock(bytes, uint32_t(n));
        if (m.mCheck != KxNetMessageLayouts::Check::Ok)
            return false;
        KxNetBuffer body;
        body.attachFilled(bytes + 8, m.mSize - 8);
        return decodeLanBody(m.mKind, body, out);
    }
    KxNetWinSocket socket;
    uint16_t port = 0;
};

TEST_F(KxNetLanSessionTest, JoinRequestsAreAnsweredByTheirChecks)
{
    LanNode& h = add(1);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    const KxNetLanSessionId id = h.session->getSessionId();
    struct Case {
        uint32_t stampDelta;
        uint32_t signatureDelta;
        bool answered;
        uint32_t result;
    };
    const Case cases[] = {
        {0, 1, true, uint32_t(KxNetLanSession::kErrorLayouts)}, {1, 0, false, 0}, // another session's stamp
    };
    uint8_t tag = 50;
    for (const Case& c : cases) {
        RawPeer peer;
        KxNetLanMessageBody request;
        request.mKind = KxNetLanMessage::JoinRequest;
        const uint8_t idBytes[8] = {9, 9, 9, 9, 0, 0, 0, tag++};
        request.mId.set(KxNetUniqueId::KIND_LAN, idBytes, 8);
        request.mAddress = {kLocalhost, {peer.port}};
        request.mPrivatePort = peer.port;
        request.mSession.mStamp = id.mStamp + c.stampDelta;
        request.mSignature = lanMessageLayouts().getSignature() + c.signatureDelta;
        peer.send(request, id.mPort);
        KxNetLanMessageBody reply;
        const bool answered = stepUntil([&] { return peer.receive(reply); }, 50);
        EXPECT_EQ(answered, c.answered);
        if (answered) {
            EXPECT_EQ(reply.mKind, KxNetLanMessage::JoinReply);
            EXPECT_EQ(reply.mResult, c.result);
        }
    }
    EXPECT_EQ(h.memberCount(), 1);
}

TEST_F(KxNetLanSessionTest, JoinReplyOnlyFromTheHostBeingJoined)
{
    LanNode& h = add(1);
    LanNode& j = add(2);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    const KxNetLanSearchResult target = resultFor(h);
    h.frozen = true;
    const uint32_t task = j.request(kJoin, {arg(&target)});
    step();
    // A refusal from anyone else is not the host's answer.
    RawPeer stranger;
    KxNetLanMessageBody forged;
    forged.mKind = KxNetLanMessage::JoinReply;
    forged.mResult = uint32_t(KxNetLanSession::kErrorClosed);
    stranger.send(forged, j.session->getAddressPrivate().mPort.mData);
    settle(5);
    EXPECT_EQ(j.reportOf(task).slot, 0);
    h.frozen = false;
    ASSERT_TRUE(finished(j, task));
    EXPECT_EQ(j.reportOf(task).error, 0);
}

TEST_F(KxNetLanSessionTest, JoinWithoutReplyTimesOut)
{
    LanNode& h = add(1);
    LanNode& j = add(2);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    h.frozen = true;
    const uint32_t task = j.request(kJoin, {arg(nullptr)});
    ASSERT_TRUE(finished(j, task));
    EXPECT_EQ(j.reportOf(task).error, KxNetLanSession::kErrorJoinArguments);
    const uint64_t start = KxNetClock::instance().now();
    EXPECT_EQ(join(j, resultFor(h)), KxNetLanSession::kErrorNoReply);
    EXPECT_GE(KxNetClock::instance().now() - start, KxNetLanSession::kJoinMs);
}

// A host with two joined members.
struct ThreeNodes {
    ThreeNodes(KxNetLanSessionTest& t) : h(t.add(1)), a(t.add(2)), b(t.add(3))
    {
        EXPECT_TRUE(t.host(h, desc, 4, 0));
        EXPECT_EQ(t.join(a, t.resultFor(h)), 0);
        EXPECT_EQ(t.join(b, t.resultFor(h)), 0);
        EXPECT_TRUE(t.stepUntil([&] { return a.memberCount() == 3 && a.has("added 2") && b.has("added 1"); }));
    }
    HostDesc desc{{}};
    LanNode& h;
    LanNode& a;
    LanNode& b;
};

TEST_F(KxNetLanSessionTest, HostLeavingHandsTheSessionToTheLowestSlot)
{
    ThreeNodes n(*this);
    const uint64_t start = KxNetClock::instance().now();
    const uint32_t leave = n.h.request(kLeave);
    ASSERT_TRUE(finished(n.h, leave));
    EXPECT_EQ(n.h.reportOf(leave).slot, 21);
    ASSERT_TRUE(stepUntil([&] { return n.a.hostSlot == 1 && n.b.hostSlot == 1; }));
    EXPECT_LT(KxNetClock::instance().now() - start, 6500u);
    EXPECT_TRUE(n.a.session->isHosting());
    EXPECT_FALSE(n.b.session->isHosting());
    EXPECT_EQ(n.b.session->getSessionId(), n.a.session->getSessionId());
    EXPECT_TRUE(stepUntil([&] { return n.a.memberCount() == 2 && n.b.memberCount() == 2; }));
    EXPECT_TRUE(n.b.has("removed 0"));
    // The new host takes joiners.
    LanNode& late = add(4);
    EXPECT_EQ(join(late, resultFor(n.a)), 0);
    EXPECT_TRUE(stepUntil([&] { return n.b.memberCount() == 3; }));
}

TEST_F(KxNetLanSessionTest, NewHostRemovesMembersThatDoNotAdopt)
{
    ThreeNodes n(*this);
    n.b.frozen = true;
    const uint32_t leave = n.h.request(kLeave);
    ASSERT_TRUE(finished(n.h, leave));
    ASSERT_TRUE(stepUntil([&] { return n.a.session->isHosting(); }));
    EXPECT_TRUE(stepUntil([&] { return n.a.has("removed 2"); }));
    EXPECT_EQ(n.a.memberCount(), 1);
}

TEST_F(KxNetLanSessionTest, NoHostCandidateLeftIsFatal)
{
    LanNode& h = add(1);
    LanNode& a = add(2);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    ASSERT_EQ(join(a, resultFor(h)), 0);
    a.session->setMemberFlag(0);
    settle(5);
    const uint32_t leave = h.request(kLeave);
    ASSERT_TRUE(finished(h, leave));
    ASSERT_TRUE(stepUntil([&] { return a.has("closed"); }));
    EXPECT_EQ(a.fatal, KxNetLanSession::kErrorNoHostCandidate);
    std::vector<std::string> tail;
    for (const std::string& e : a.log)
        if (e == "fatal" || e == "closed")
            tail.push_back(e);
    EXPECT_EQ(tail, (std::vector<std::string>{"fatal", "closed"}));
    EXPECT_FALSE(a.session->isInSession());
}

// Seeded loss, duplication and reordering of the search and join traffic,
// and a joiner that vanishes mid-join: every join ends in success or a
// join error, and the host keeps exactly the members that joined.
TEST_F(KxNetLanSessionTest, JoinsUnderFaultsEndCleanly)
{
    struct Case {
        uint32_t seed;
        uint32_t drop;
        uint32_t duplicate;
        uint32_t reorder;
        bool vanish;
    };
    std::vector<Case> cases;
    for (uint32_t seed = 1; seed <= 8; ++seed)
        cases.push_back({seed, 30, 30, 30, false});
    for (uint32_t seed = 11; seed <= 14; ++seed)
        cases.push_back({seed, 0, 100, 50, false});
    cases.push_back({10, 0, 0, 0, true});
    uint8_t tag = 10;
    for (const Case& c : cases) {
        LanNode& h = add(tag++);
        LanNode& j = add(tag++);
        const HostDesc desc({});
        ASSERT_TRUE(host(h, desc, 4, 0));
        platform::net::FaultPlan plan;
        plan.seed = c.seed;
        plan.dropPercent = c.drop;
        plan.duplicatePercent = c.duplicate;
        plan.reorderPercent = c.reorder;
        platform::net::setFaultPlan(&plan);
        const platform::net::Endpoint joiner{kLocalhost, j.session->getAddressPrivate().mPort.mData};
        platform::net::setPeerVanished(joiner, c.vanish);
        const int32_t error = join(j, resultFor(h));
        platform::net::setPeerVanished(joiner, false);
        platform::net::setFaultPlan(nullptr);
        EXPECT_TRUE(error == 0 || error == KxNetLanSession::kErrorNoReply || error == KxNetLanSession::kErrorHostLink)
            << c.seed << " " << std::hex << error;
        if (c.vanish) {
            EXPECT_EQ(error, KxNetLanSession::kErrorNoReply);
        }
        // A joiner that gave up is dropped once the host's link to it times
        // out; one that joined stays, once.
        const int32_t expected = error == 0 ? 2 : 1;
        EXPECT_TRUE(stepUntil([&] { return h.memberCount() == expected; })) << c.seed;
        settle(LanMesh::kLinkTimeoutPasses + 10);
        EXPECT_EQ(h.memberCount(), expected) << c.seed;
        remove(j);
        remove(h);
    }
}

TEST_F(KxNetLanSessionTest, MessagesOnTheWrongPathAreDropped)
{
    LanNode& h = add(1);
    LanNode& a = add(2);
    const HostDesc desc({});
    ASSERT_TRUE(host(h, desc, 4, 0));
    ASSERT_EQ(join(a, resultFor(h)), 0);
    settle(5);
    // A closed flag from a member that is not the host, a search kind over
    // a link, a block holding two messages, and a block past the buffer.
    KxNetLanMessageBody closed;
    closed.mKind = KxNetLanMessage::SessionClosed;
    closed.mFlag = true;
    uint8_t bytes[2048] = {};
    const uint32_t size = encodeLanMessage(closed, bytes, sizeof(bytes));
    const int32_t hostLink = h.slotOf({kLocalhost, {a.p2pPort()}});
    ASSERT_GE(hostLink, 0);
    h.session->onLinkData(hostLink, bytes, size);
    KxNetLanMessageBody search;
    search.mKind = KxNetLanMessage::SearchRequest;
    const uint32_t searchSize = encodeLanMessage(search, bytes, sizeof(bytes));
    h.session->onLinkData(hostLink, bytes, searchSize);
    encodeLanMessage(closed, bytes, sizeof(bytes));
    encodeLanMessage(closed, bytes + size, sizeof(bytes) - size);
    const int32_t aLink = a.slotOf({kLocalhost, {h.p2pPort()}});
    a.session->onLinkData(aLink, bytes, 2 * size);
    a.session->onLinkData(aLink, bytes, sizeof(bytes));
    EXPECT_EQ(h.session->getSessionFlags(), 0u);
    EXPECT_EQ(a.session->getSessionFlags(), 0u);
    // The same message, alone, from the host is taken.
    a.session->onLinkData(aLink, bytes, size);
    EXPECT_EQ(a.session->getSessionFlags(), 1u);
}

// The host runs in a second process; this one searches and joins it over
// loopback, members' messages going over the peer links themselves.
TEST_F(KxNetLanSessionTest, HostInAnotherProcess)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LanNode& h = add(7);
        h.viaLinks = true;
        const HostDesc desc({3});
        int code = host(h, desc, 4, 0) ? 0 : 2;
        realWaitUs = 500;
        bool joined = false;
        for (int i = 0; i < 20000 && code == 0 && !joined; ++i) {
            step();
            joined = h.has("added 1");
        }
        _exit(code ? code : (joined ? 0 : 3));
    }
    LanNode& j = add(8);
    j.viaLinks = true;
    realWaitUs = 200;
    std::vector<KxNetLanSearchResult> found;
    for (int i = 0; i < 20 && found.empty(); ++i)
        found = search(j, KxNetLanSearchFilter{});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].mKeys[0], 3u);
    EXPECT_EQ(join(j, found[0]), 0);
    EXPECT_EQ(j.memberCount(), 2);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
