#include "engine/network/session/net_ranking_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_user.h"
#include "engine/network/session/net_system.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace {

using nNetwork::nRanking::Object;
using platform::online::FakeClient;

// A state that records its calls and accepts or refuses as told.
struct ScriptState final : cStateMachineBase::StateBase {
    ScriptState(std::string n, std::vector<std::string>* l, bool a = true) : name(std::move(n)), log(l), accept(a) {}
    bool enter() override
    {
        log->push_back("enter " + name);
        return accept;
    }
    void exit() override { log->push_back("exit " + name); }
    void update() override { log->push_back("update " + name); }
    bool onMessage(uint32_t a, uint32_t, uint32_t) override
    {
        if (a == 99)
            mpMachine->changeState(0, 0.0f);
        return a == handles || a == 99;
    }
    std::string name;
    std::vector<std::string>* log;
    bool accept;
    uint32_t handles = 0;
};

TEST(StateMachine, ChangeEntersAndExitsAndRefusalKeepsTheOldState)
{
    std::vector<std::string> log;
    cStateMachineBase machine;
    machine.addState(0, new ScriptState("a", &log));
    machine.addState(1, new ScriptState("b", &log));
    machine.addState(2, new ScriptState("c", &log, false));
    machine.addState(3, new KxObject);
    EXPECT_NE(machine.changeState(0, 0.0f), nullptr);
    EXPECT_EQ(machine.changeState(0, 0.0f), nullptr); // already current: nothing
    EXPECT_EQ(machine.changeState(7, 0.0f), nullptr); // unknown
    EXPECT_EQ(machine.changeState(3, 0.0f), nullptr); // not a state
    EXPECT_NE(machine.changeState(1, 0.0f), nullptr);
    EXPECT_EQ(machine.changeState(2, 0.0f), nullptr); // refused
    EXPECT_EQ(machine.getCurrentState()->identity(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b", "enter c"}));
    log.clear();
    machine.step();
    EXPECT_EQ(log, (std::vector<std::string>{"update b"}));
    machine.getCurrentState()->mPaused = 1;
    log.clear();
    machine.step();
    EXPECT_TRUE(log.empty());
}

TEST(StateMachine, DispatchStopsAtTheHandlerOrAChange)
{
    std::vector<std::string> log;
    cStateMachineBase machine;
    auto* a = new ScriptState("a", &log);
    a->handles = 5;
    machine.addState(0, new ScriptState("z", &log));
    machine.addState(1, a);
    machine.changeState(1, 0.0f);
    EXPECT_TRUE(machine.dispatch(5, 0));
    EXPECT_FALSE(machine.dispatch(6, 0));
    EXPECT_FALSE(machine.dispatch(99, 0)); // its handler changed the state
    EXPECT_EQ(machine.getCurrentState()->identity(), 0u);
}

struct Screen final : nNetwork::nRanking::Client {
    void onReset() override { events.push_back("reset"); }
    void onUploadFinished(const KxNetError* e) override { events.push_back(e ? "upload failed" : "uploaded"); }
    void onDownloadFinished(const KxNetRanking::ScoreList* list, const KxNetError* e) override
    {
        if (list)
            events.push_back("list " + std::to_string(list->mCount));
        else
            events.push_back("no list " + std::to_string(e ? uint32_t(e->mNo) : 0u));
    }
    std::vector<std::string> events;
};

// A network system whose user 0 is signed in on the fake platform.
struct RankingObjectTest : kxtest::NetFixture {
    RankingObjectTest()
    {
        FakeClient::clearLeaderboards();
        network.getCore()->getPlatform()->setLeaderboardNaming(0, "Board%d", nullptr);
        FakeClient::addLeaderboard("Board0");
        network.bootContext(0, 2, kNetServicePlatform, 0);
        for (int i = 0; i < 100 && !network.isActiveContextOnline(); ++i)
            frame();
    }
    ~RankingObjectTest() override { FakeClient::clearLeaderboards(); }
    void frame()
    {
        client.runCallbacks();
        advance(17);
        network.move();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    sNetwork network;
    Screen screen;
};

TEST_F(RankingObjectTest, RequestsOnlyWhenReadyAndOneAtATime)
{
    ASSERT_TRUE(network.isActiveContextOnline());
    Object object;
    object.addClient(&screen);
    EXPECT_FALSE(object.requestRange(0, 1, 10)); // state 0
    EXPECT_TRUE(object.start());
    EXPECT_EQ(object.getState(), Object::STATE_READY);
    EXPECT_TRUE(object.requestRange(0, 1, 10));
    EXPECT_EQ(object.getState(), Object::STATE_RANGE);
    EXPECT_FALSE(object.requestRange(0, 1, 10));
    for (int i = 0; i < 10 && object.getState() != Object::STATE_READY; ++i) {
        client.runCallbacks();
        object.update();
    }
    EXPECT_EQ(screen.events, (std::vector<std::string>{"list 0"}));
    object.kill();
    EXPECT_EQ(object.getState(), Object::STATE_OFF);
    EXPECT_EQ(object.getDriver(), nullptr);
}

TEST_F(RankingObjectTest, SeventeenthClientIsRefused)
{
    Screen screens[Object::kClients + 1];
    Object object;
    for (int i = 0; i < Object::kClients; ++i)
        EXPECT_TRUE(object.addClient(&screens[i]));
    EXPECT_FALSE(object.addClient(&screens[Object::kClients]));
}

TEST_F(RankingObjectTest, FriendsDownloadsWithOrWithoutTheOwnId)
{
    const uint64_t self = client.getId();
    FakeClient::setLeaderboardEntries("Board0", {{self, 10, {}, 0}});
    struct Case {
        int32_t friends;
        bool includeSelf;
        int32_t first;
        std::string heard;
        std::pair<int32_t, int32_t> asked; // users download: -1, id count
    };
    const Case cases[] = {
        {3, false, 3, "no list 2147483648", {0, 0}},
        {50, true, 0, "list 1", {-1, 51}},
        {150, true, 0, "list 0", {-1, 100}},
    };
    int32_t friends = 0; // the list grows from case to case
    for (const Case& c : cases) {
        for (; friends < c.friends; ++friends)
            client.addFriend(FakeClient::userIdFor(uint32_t(5000 + friends)), platform::online::kRelationshipFriend);
        client.post(platform::online::kCallbackPersonaStateChange,
                    platform::online::PersonaStateChange{0, platform::online::kPersonaChangeRelationship});
        frames(4);
        Object object;
        object.addClient(&screen);
        ASSERT_TRUE(object.start());
        const size_t requests = client.getDownloadRequests().size();
        ASSERT_TRUE(object.requestFriends(0, c.includeSelf, c.first));
        for (int i = 0; i < 20 && object.getState() != Object::STATE_READY; ++i) {
            client.runCallbacks();
            object.update();
        }
        ASSERT_FALSE(screen.events.empty()) << c.friends;
        EXPECT_EQ(screen.events.back(), c.heard) << c.friends;
        const auto asked = client.getDownloadRequests();
        if (c.asked.first == 0) {
            EXPECT_EQ(asked.size(), requests) << c.friends;
        } else {
            ASSERT_EQ(asked.size(), requests + 1) << c.friends;
            EXPECT_EQ(asked.back(), c.asked) << c.friends;
        }
        EXPECT_EQ(object.getState(), Object::STATE_READY);
    }
}

TEST_F(RankingObjectTest, UploadAndAFailedDriver)
{
    Object object;
    object.addClient(&screen);
    ASSERT_TRUE(object.start());
    KxNetRankingUpload record;
    std::memset(&record, 0, sizeof(record));
    record.mScore = 12;
    EXPECT_TRUE(object.requestUpload(&record, 1));
    for (int i = 0; i < 20 && object.getState() != Object::STATE_READY; ++i) {
        client.runCallbacks();
        object.update();
    }
    EXPECT_EQ(screen.events, (std::vector<std::string>{"uploaded"}));
    // The driver fails: after it ends, the object goes back to state 0.
    object.getDriver()->setFatal(int32_t(0x80090099), 0, kNetNoNative);
    for (int i = 0; i < 5; ++i)
        object.update();
    EXPECT_EQ(object.getState(), Object::STATE_OFF);
    EXPECT_EQ(screen.events.back(), "reset");
}

} // namespace

namespace {

TEST_F(RankingObjectTest, ToolsSeeTheDriverAndStateAndCanStartAndKill)
{
    Object object;
    KxPropertyList list;
    object.registerProperties(&list);
    ASSERT_NE(list.find("init"), nullptr);
    list.find("init")->callEvent();
    EXPECT_EQ(object.getState(), Object::STATE_READY);
    EXPECT_EQ(list.find("mState")->getS32(), int32_t(Object::STATE_READY));
    EXPECT_EQ(list.find("mpDriver")->getData(), object.getDriver());
    EXPECT_NE(object.getDriver(), nullptr);
    list.find("kill")->callEvent();
    EXPECT_EQ(object.getState(), Object::STATE_OFF);
    EXPECT_EQ(list.find("mpDriver")->getData(), nullptr);
    EXPECT_STREQ(object.getDTI()->getName(), "nNetwork::nRanking::Object");
}

TEST_F(RankingObjectTest, CancelMarksTheRunningRequest)
{
    Object object;
    EXPECT_FALSE(object.cancelRequest()); // no driver
    ASSERT_TRUE(object.start());
    EXPECT_TRUE(object.cancelRequest()); // ready: nothing to mark
    ASSERT_TRUE(object.requestRange(0, 1, 10));
    object.update(); // the range state asks the driver
    KxNetTaskQueue& queue = object.getDriver()->getQueue();
    ASSERT_NE(queue.at(0), nullptr);
    EXPECT_FALSE(queue.at(0)->isAborted());
    EXPECT_TRUE(object.cancelRequest());
    EXPECT_TRUE(queue.at(0)->isAborted());
    // The queue runs it on to its answer.
    for (int i = 0; i < 10 && object.getState() != Object::STATE_READY; ++i) {
        client.runCallbacks();
        object.update();
    }
    EXPECT_EQ(object.getState(), Object::STATE_READY);
}

TEST_F(RankingObjectTest, AContextShutdownWaitsForARunningRequest)
{
    network.createRanking();
    Object& object = *network.getRanking();
    object.addClient(&screen);
    ASSERT_TRUE(object.start());
    ASSERT_TRUE(object.requestRange(0, 1, 10));
    network.shutdownContext(0, kNetServicePlatform);
    frame();
    // The request runs on; the context waits for it.
    EXPECT_EQ(network.getContextState(0, kNetServicePlatform), nNetwork::Context::STATE_SHUTTING_DOWN);
    for (int i = 0; i < 20 && network.getContextState(0, kNetServicePlatform) != 0; ++i)
        frame();
    EXPECT_EQ(network.getContextState(0, kNetServicePlatform), nNetwork::Context::STATE_IDLE);
    EXPECT_EQ(object.getState(), Object::STATE_OFF);
    EXPECT_EQ(object.getDriver(), nullptr);
    EXPECT_EQ(screen.events, (std::vector<std::string>{"list 0", "reset"}));
    object.removeClient(&screen); // the screen goes before the network system
}

} // namespace
