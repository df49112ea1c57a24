#include "engine/network/session/net_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/network/platform/net_platform.h"
#include "engine/network/session/net_system.h"

namespace {

using nNetwork::Context;

// A user service whose start reaches a chosen sign-in level.
class ContextTestUser final : public KxNetUser {
public:
    explicit ContextTestUser(int32_t reach) : KxNetUser(0, 0), mReach(reach) {}
    ~ContextTestUser() override { shutdown(); }
    uint64_t getServerTime() override { return 0; }
    void fail() { reportError(int32_t(0x80000083), 0, kNetNoNative); }

protected:
    int32_t stepStart(KxNetTask& task) override
    {
        mSignInState = mReach;
        const int32_t asked = int32_t(task.argument(0));
        tell([&](KxNetUserReceiver& r) { r.onStartState(this, asked, 0); });
        reportStartResult(task);
        return 1;
    }

private:
    int32_t mReach;
};

struct ContextEvents final : sNetwork {
    void onContextEvent(int32_t user, int32_t state, const KxNetError* error) override
    {
        states.push_back(state);
        users.push_back(user);
        lastError = error ? error->mNo : 0;
    }
    std::vector<int32_t> states;
    std::vector<int32_t> users;
    int32_t lastError = 0;
};

struct ContextTest : ::testing::Test {
    // Boots context 0 for user 2 over a test user reaching level reach.
    Context& boot(int32_t asked, int32_t reach)
    {
        Context& c = network.getContextObject(0);
        c.mUserIndex = 2;
        c.mReqLevel = asked;
        c.mpContext = user = new ContextTestUser(reach);
        user->setEventReceiver(&c);
        c.bootup();
        for (int i = 0; i < 4; ++i)
            c.update();
        return c;
    }
    ContextEvents network;
    ContextTestUser* user = nullptr;
};

TEST_F(ContextTest, LevelRuleTakesTheLowerOfAskedAndReached)
{
    struct Case {
        int32_t asked;
        int32_t reach;
        int32_t state;
        int32_t reqLevel;
        std::vector<int32_t> events;
    };
    const Case cases[] = {
        {2, 2, Context::STATE_SIGNED_IN_HIGH, 2, {1, 1, 4}},
        {2, 1, Context::STATE_SIGNED_IN, 1, {1, 1, 3}},
        {1, 2, Context::STATE_SIGNED_IN, 1, {1, 1, 3}},
        {2, 0, Context::STATE_STARTED, 0, {1, 1, 2}},
        {0, 2, Context::STATE_STARTED, 0, {2}}, // no start at all
    };
    for (const Case& c : cases) {
        network.states.clear();
        network.reset();
        network.states.clear();
        Context& context = boot(c.asked, c.reach);
        EXPECT_EQ(context.mState, c.state) << c.asked << " " << c.reach;
        EXPECT_EQ(context.mReqLevel, c.reqLevel) << c.asked << " " << c.reach;
        EXPECT_EQ(network.states, c.events) << c.asked << " " << c.reach;
        EXPECT_EQ(network.users.back(), 2);
    }
}

TEST_F(ContextTest, ShutdownReleasesTheUserServiceAndReturnsToIdle)
{
    Context& c = network.getContextObject(1);
    c.shutdown(); // idle: nothing
    EXPECT_EQ(c.mState, Context::STATE_IDLE);
    EXPECT_TRUE(network.states.empty());
    Context& booted = boot(2, 2);
    network.states.clear();
    booted.shutdown();
    booted.shutdown();
    EXPECT_EQ(booted.mState, Context::STATE_SHUTTING_DOWN);
    booted.bootup(); // refused while shutting down
    EXPECT_EQ(booted.mState, Context::STATE_SHUTTING_DOWN);
    booted.update();
    EXPECT_EQ(booted.mState, Context::STATE_IDLE);
    EXPECT_EQ(booted.mpContext, nullptr);
    EXPECT_EQ(network.states, (std::vector<int32_t>{5, 0}));
}

TEST_F(ContextTest, FailuresLeaveTheContextFailedWithTheirError)
{
    // No user service for an unknown service kind.
    Context& c = network.getContextObject(0);
    c.mService = 99;
    c.bootup();
    EXPECT_EQ(c.mState, Context::STATE_FAILED);
    EXPECT_EQ(c.mServiceError.mNo, kNetErrorCreate);
    EXPECT_EQ(network.lastError, kNetErrorCreate);
    c.bootup();
    EXPECT_EQ(network.states, (std::vector<int32_t>{6}));

    // A signed-in user that fails.
    network.reset();
    network.states.clear();
    Context& d = boot(2, 2);
    user->fail();
    d.update();
    EXPECT_EQ(d.mState, Context::STATE_FAILED);
    EXPECT_EQ(d.mServiceError.mNo, int32_t(0x80000083));
    EXPECT_EQ(network.states.back(), 6);
    d.shutdown();
    d.update();
    EXPECT_EQ(d.mState, Context::STATE_IDLE);
}

TEST_F(ContextTest, PendingInvitationFollowsTheStartResult)
{
    uint8_t invite[Context::kInviteSize];
    // A start at level 0 clears it, a start at level 1 fails it.
    for (const int32_t reach : {0, 1}) {
        network.reset();
        Context& c = network.getContextObject(0);
        c.mInviteState = Context::INVITE_PENDING;
        boot(reach == 0 ? 2 : 1, reach);
        EXPECT_EQ(c.mInviteState, reach == 0 ? Context::INVITE_NONE : Context::INVITE_FAILED) << reach;
        std::fill(std::begin(invite), std::end(invite), uint8_t(0xCC));
        c.getInvite(invite);
        EXPECT_EQ(std::count(std::begin(invite), std::end(invite), 0), long(Context::kInviteSize));
    }
}

TEST_F(ContextTest, PlatformInvitationIsPendingUntilItsRecordIsRead)
{
    Context& c = boot(2, 2);
    ASSERT_EQ(c.mService, kNetServicePlatform);
    KxNetPlatform* glue = KxNetPlatform::get();
    ASSERT_NE(glue, nullptr);
    const uint64_t lobby = 1ull << 56 | 1ull << 52 | 1ull << 32 | 77;
    glue->onJoinRequested(lobby, 0);
    c.update();
    // Pending, or failed at once when the platform cannot ask for the record.
    EXPECT_NE(c.mInviteState, Context::INVITE_NONE);
    glue->onLobbyDataUpdate(lobby, 0, false); // the record cannot be read
    c.update();
    EXPECT_EQ(c.mInviteState, Context::INVITE_FAILED);
    c.update(); // taken once
    EXPECT_EQ(c.mInviteState, Context::INVITE_FAILED);
}

} // namespace
