#include "engine/network/session/net_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/session/net_achievement.h"
#include "engine/network/session/net_ranking_object.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_shared_memory.h"
#include "engine/network/session/net_storage_object.h"
#include "engine/network/session/net_voice_chat.h"

namespace {

// The game's slots, recorded.
struct RecordingNetwork final : sNetwork {
    void onContextEvent(int32_t user, int32_t state, const KxNetError* error) override
    {
        events.push_back({user, state, error ? error->mNo : 0});
    }
    void onServiceError(const KxNetError* error) override { errors.push_back(error->mNo); }
    struct Event {
        int32_t user;
        int32_t state;
        int32_t error;
    };
    std::vector<Event> events;
    std::vector<int32_t> errors;
};

// What the system's frame asks of its sessions, in one log.
std::string gSystemTestLog;

class SystemTestSession final : public nNetwork::Session {
    KX_DTI_DECLARE(SystemTestSession)

public:
    void update() override { gSystemTestLog += "u" + std::to_string(index()); }
    void updateConnection() override { gSystemTestLog += "c" + std::to_string(index()); }
    void updateTransport() override { gSystemTestLog += "t" + std::to_string(index()); }
    void maintain() override { gSystemTestLog += "m" + std::to_string(index()); }

private:
    int32_t index() const
    {
        for (int32_t i = 0; i < sNetwork::kSessions; ++i)
            if (sNetwork::get()->getSession(i) == this)
                return i;
        return -1;
    }
};

struct SystemTestClock {
    SystemTestClock() { KxNetClock::instance().reset(read, this); }
    ~SystemTestClock() { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t read(void* self) { return static_cast<SystemTestClock*>(self)->ms; }
    uint32_t ms = 0;
};

} // namespace

KX_DTI_DEFINE_RECORD(SystemTestSession, "SystemTestSession", nNetwork::Session, 0, 0, KxDTIFor<SystemTestSession>)

namespace {

TEST(NetworkSystem, SessionsShareAPoolThatLivesWithSessionZero)
{
    RecordingNetwork network;
    EXPECT_EQ(sNetwork::get(), &network);
    EXPECT_EQ(network.getSessionDatabase(), nullptr);
    EXPECT_FALSE(network.getBlockPool().isSetUp());
    EXPECT_EQ(network.mUnresponsiveLimit, 20000u);
    network.createSession();
    ASSERT_NE(network.getSession(0), nullptr);
    EXPECT_EQ(network.getSessionDatabase(), network.getSession(0)->getDatabase());
    EXPECT_EQ(network.getSession(0)->getBlockPool(), &network.getBlockPool());
    EXPECT_EQ(network.getBlockPool().getBlockCount(), 1020u);
    EXPECT_TRUE(network.createSessions(5, nNetwork::Session::DTI())); // three more fit
    EXPECT_NE(network.getSession(3), nullptr);
    EXPECT_FALSE(network.createSessions(1, nNetwork::Session::DTI()));
    EXPECT_FALSE(network.createSessions(1, KxObject::DTI())); // no session class
    network.mUnresponsiveLimit = 5;
    network.reset();
    EXPECT_EQ(network.getSession(0), nullptr);
    EXPECT_EQ(network.getSessionDatabase(), nullptr);
    EXPECT_FALSE(network.getBlockPool().isSetUp());
    EXPECT_EQ(network.mUnresponsiveLimit, 20000u);
}

TEST(NetworkSystem, PointerIsClearedWithTheSystem)
{
    {
        RecordingNetwork network;
        EXPECT_EQ(sNetwork::get(), &network);
    }
    EXPECT_EQ(sNetwork::get(), nullptr);
}

TEST(NetworkSystem, ContextEventsAndServiceErrorsReachTheGameSlots)
{
    RecordingNetwork network;
    const KxNetError error{int32_t(0x80000013), 0, kNetNoNative};
    network.postContextEvent(1, 4, nullptr);
    network.postContextEvent(2, 6, &error);
    network.reportServiceError(&error);
    network.reportServiceError(nullptr);
    ASSERT_EQ(network.events.size(), 2u);
    EXPECT_EQ(network.events[0].user, 1);
    EXPECT_EQ(network.events[0].state, 4);
    EXPECT_EQ(network.events[1].error, int32_t(0x80000013));
    EXPECT_EQ(network.errors, (std::vector<int32_t>{int32_t(0x80000013)}));
    // A failed core keeps context events back.
    network.getCore()->setFatal(int32_t(0x80010001), 0, kNetNoNative);
    network.postContextEvent(0, 3, nullptr);
    EXPECT_EQ(network.events.size(), 2u);
}

TEST(NetworkSystem, FramePassesRunInOrderAndMaintenanceCatchesUp)
{
    SystemTestClock clock;
    RecordingNetwork network;
    ASSERT_TRUE(network.createSessions(2, SystemTestSession::DTI()));
    clock.ms = 25 * 60 * 1000;
    std::vector<std::string> frames;
    for (int i = 0; i < 5; ++i) {
        gSystemTestLog.clear();
        network.move();
        frames.push_back(gSystemTestLog);
    }
    EXPECT_EQ(frames[0], "u0u1c0c1t0t1m0m1");
    EXPECT_EQ(frames[1], "u0u1c0c1t0t1m0m1");
    EXPECT_EQ(frames[2], "u0u1c0c1t0t1m0m1");
    EXPECT_EQ(frames[3], "u0u1c0c1t0t1");
    EXPECT_EQ(frames[4], "u0u1c0c1t0t1");
}

TEST(NetworkSystem, CoreFailureIsReportedOnceAsStateSeven)
{
    RecordingNetwork network;
    network.move();
    EXPECT_TRUE(network.events.empty());
    // The platform fails; the core takes its error during the frame.
    ASSERT_NE(network.getCore()->getPlatform(), nullptr);
    network.getCore()->getPlatform()->setFatal(int32_t(0x80010001), 0, kNetNoNative);
    network.move();
    network.move();
    ASSERT_EQ(network.events.size(), 1u);
    EXPECT_EQ(network.events[0].user, 0);
    EXPECT_EQ(network.events[0].state, sNetwork::kStateNoCore);
    EXPECT_EQ(network.events[0].error, int32_t(0x80010001));
    EXPECT_EQ(network.errors, (std::vector<int32_t>{int32_t(0x80010001)}));
}

} // namespace

namespace {

using nNetwork::Context;

TEST(NetworkSystemContexts, FreshSystemHasFourIdlePlatformContexts)
{
    RecordingNetwork network;
    for (int32_t i = 0; i < sNetwork::kContexts; ++i) {
        EXPECT_EQ(network.getContextObject(i).mService, kNetServicePlatform);
        EXPECT_EQ(network.getContextObject(i).mOption, 0);
        EXPECT_EQ(network.getContextObject(i).mState, Context::STATE_IDLE);
    }
    EXPECT_EQ(network.getActiveContextState(), 0);
    EXPECT_EQ(network.getCommonService(), kNetServicePlatform);
    EXPECT_EQ(network.findContextIndex(0, 0), -1);
    EXPECT_EQ(network.getContext(0, 0), nullptr);
    KxNetError error{1, 2, 3};
    network.getServiceError(&error);
    EXPECT_EQ(error.mNo, 0);
    // A failed core: every state reads 7 and the core's error is reported.
    network.getCore()->setFatal(int32_t(0x80010001), 0, kNetNoNative);
    EXPECT_EQ(network.getActiveContextState(), sNetwork::kStateNoCore);
    EXPECT_EQ(network.getContextState(3, 0), sNetwork::kStateNoCore);
}

TEST(NetworkSystemContexts, BootTakesAnIdleContextOrReboots)
{
    RecordingNetwork network;
    // Local-network users started without sign-in.
    for (int32_t user = 0; user < 4; ++user)
        network.bootContext(user, 0, kNetServiceLan, 5);
    for (int32_t user = 0; user < 4; ++user) {
        EXPECT_EQ(network.findContextIndex(user, kNetServiceLan), user);
        EXPECT_EQ(network.getContextState(user, 0), Context::STATE_STARTED);
        EXPECT_EQ(network.getContextOption(user, kNetServiceLan), 5);
        EXPECT_NE(network.getContext(user, 0), nullptr);
    }
    EXPECT_FALSE(network.isContextOnline(0, 0));
    // A fifth user finds no context.
    const size_t events = network.events.size();
    network.bootContext(7, 2, kNetServiceLan, 5);
    EXPECT_EQ(network.findContextIndex(7, 0), -1);
    EXPECT_EQ(network.events.size(), events);
    // The same user and service again: a new level, the same context.
    network.bootContext(2, 2, kNetServiceLan, 5);
    EXPECT_EQ(network.getContextObject(2).mReqLevel, 2);
    EXPECT_EQ(network.getContextObject(2).mState, Context::STATE_STARTING);
    EXPECT_EQ(network.getActiveContextIndex(), 2); // the first active one
    EXPECT_EQ(network.getActiveUserIndex(), 2);
    // Shutting one user down, then the whole service.
    network.shutdownContext(1, kNetServicePlatform); // another service: nothing
    EXPECT_EQ(network.getContextObject(1).mState, Context::STATE_STARTED);
    network.shutdownContext(1, 0);
    EXPECT_EQ(network.getContextObject(1).mState, Context::STATE_SHUTTING_DOWN);
    network.shutdownContexts(kNetServiceLan);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(network.getContextObject(i).mState, Context::STATE_SHUTTING_DOWN) << i;
    network.move();
    EXPECT_EQ(network.findContextIndex(0, 0), -1);
}

TEST(NetworkSystemContexts, ServiceZeroTakesTheCommonServiceOnlyWhenAllAgree)
{
    RecordingNetwork network;
    network.setAllContexts(kNetServiceLan, 3);
    EXPECT_EQ(network.getCommonService(), kNetServiceLan);
    EXPECT_EQ(network.getCommonOption(), 3);
    network.bootContext(0, 0, 0, 9);
    EXPECT_EQ(network.getContextObject(0).mService, kNetServiceLan);
    EXPECT_EQ(network.getContextObject(0).mOption, 3);
    // One context with another option: the contexts no longer agree.
    network.getContextObject(3).mOption = 4;
    EXPECT_EQ(network.getCommonService(), 0);
    network.bootContext(1, 0, 0, 9);
    EXPECT_EQ(network.getContextObject(1).mService, 0);
    EXPECT_EQ(network.getContextObject(1).mOption, 0);
    EXPECT_EQ(network.getContextObject(1).mState, Context::STATE_FAILED); // no service of kind 0
    network.setAllContexts(kNetServicePlatform, 0);
    EXPECT_EQ(network.getContextObject(0).mState, Context::STATE_IDLE);
}

TEST(NetworkSystemContexts, InviteDataIsZeroUnlessItsRecordArrived)
{
    RecordingNetwork network;
    network.bootContext(4, 0, kNetServiceLan, 0);
    Context& c = network.getContextObject(0);
    uint8_t out[Context::kInviteSize];
    for (const int32_t state : {Context::INVITE_NONE, Context::INVITE_PENDING, Context::INVITE_FAILED}) {
        c.mInviteState = state;
        std::memset(out, 0xAB, sizeof(out));
        network.getInviteData(4, out);
        EXPECT_EQ(std::count(out, out + sizeof(out), 0), long(sizeof(out))) << state;
        EXPECT_EQ(network.getInviteState(4), state);
    }
    network.clearInvite(4);
    EXPECT_EQ(c.mInviteState, Context::INVITE_NONE);
    EXPECT_EQ(network.getInviteState(5), 0);
}

} // namespace

namespace {

struct SystemTestReceiver final : nNetwork::CallbackReceiver {
    void receive(int32_t member, const void*, int32_t size) override { got.push_back(member * 1000 + size); }
    std::vector<int32_t> got;
};

TEST(NetworkSystemCallbacks, EntrySetBeforeAnySessionReachesSessionZeroLater)
{
    RecordingNetwork network;
    SystemTestReceiver early, late;
    network.setCallback(9, &early);
    network.setCallback(16, &late); // no such channel: nothing
    network.createSession();
    nNetwork::Callback::Entry& entry = network.getSession(0)->getCallback().getEntry(9);
    EXPECT_EQ(entry.mpParent, &early);
    EXPECT_TRUE(entry.mBuffering);
    EXPECT_FALSE(entry.mRoute);
    EXPECT_TRUE(network.getSession(0)->send("abc", 3, 64, 0, 9));
    EXPECT_EQ(early.got, (std::vector<int32_t>{-1000 + 3}));
    network.setCallback(10, &late);
    EXPECT_EQ(network.getSession(0)->getCallback().getEntry(10).mpParent, &late);
    network.clearCallback(9);
    EXPECT_EQ(entry.mpParent, nullptr);
    EXPECT_TRUE(network.getSession(0)->send("abc", 3, 64, 0, 9)); // taken and dropped
    EXPECT_EQ(early.got.size(), 1u);
}

} // namespace

namespace {

TEST(NetworkSystemProperties, ToolsSeeTheSystemInItsOrder)
{
    RecordingNetwork network;
    network.createSession();
    KxPropertyList list;
    network.registerProperties(&list);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        names.push_back(list.getAt(i)->mName);
    const std::vector<std::string> want = {"LogLevel",  "mUnresponsiveLimit", "mMuteListChange",
                                           "mpCore",    "mContext",           "mpSession",
                                           "mpRanking", "mpStorage",          "mpVoiceChat"};
    ASSERT_GE(names.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(want.size()), names.end()), want);
    list.find("LogLevel")->setS32(3);
    EXPECT_EQ(sNetwork::getLogLevel(), 3);
    sNetwork::setLogLevel(0);
    list.find("mUnresponsiveLimit")->setU32(30000);
    EXPECT_EQ(network.mUnresponsiveLimit, 30000u);
    KxProperty* contexts = list.find("mContext");
    EXPECT_EQ(contexts->getCount(), 4u);
    contexts->mIndex = 2;
    EXPECT_EQ(contexts->getData(), &network.getContextObject(2));
    KxProperty* sessions = list.find("mpSession");
    EXPECT_EQ(sessions->getData(), network.getSession(0));
    sessions->mIndex = 1;
    EXPECT_EQ(sessions->getData(), nullptr);
    EXPECT_EQ(list.find("mpRanking")->getData(), nullptr);

    EXPECT_TRUE(network.createRanking());
    EXPECT_EQ(network.getRanking()->getState(), nNetwork::nRanking::Object::STATE_OFF);
    // Storage and voice chat are made once; the voice chat initialised.
    EXPECT_TRUE(network.createStorage());
    nNetwork::Storage* storage = network.getSessionStorage();
    EXPECT_TRUE(network.createStorage());
    EXPECT_EQ(network.getSessionStorage(), storage);
    EXPECT_EQ(list.find("mpStorage")->getData(), storage);
    EXPECT_TRUE(network.createVoiceChat());
    ASSERT_NE(network.getVoiceChat(), nullptr);
    EXPECT_TRUE(network.getVoiceChat()->mInit);
    EXPECT_EQ(list.find("mpVoiceChat")->getData(), network.getVoiceChat());
    // The achievement object is made once and lives until the reset.
    EXPECT_TRUE(network.createAchievement());
    nNetwork::nAchievement::Object* achievement = network.getAchievement();
    EXPECT_TRUE(network.createAchievement());
    EXPECT_EQ(network.getAchievement(), achievement);
    // Shared memory: indices 0 and 1 on channels 5 and 6, made once.
    EXPECT_TRUE(network.createSharedMemory(1));
    nNetwork::nSharedMemory2::Object* shared = network.getSharedMemory(1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getSlot(), 6);
    EXPECT_TRUE(network.createSharedMemory(1));
    EXPECT_EQ(network.getSharedMemory(1), shared);
    EXPECT_FALSE(network.createSharedMemory(2));
    EXPECT_EQ(network.getSharedMemory(0), nullptr);
    network.releaseSharedMemory(7);
    // The mute flag lasts one frame.
    network.mMuteListChange = true;
    network.move();
    EXPECT_FALSE(network.mMuteListChange);
    network.reset();
    EXPECT_EQ(network.mUnresponsiveLimit, sNetwork::kLinkTimeOutMs);
    EXPECT_EQ(network.getAchievement(), nullptr);
    EXPECT_EQ(network.getSharedMemory(1), nullptr);
    EXPECT_EQ(network.getRanking(), nullptr);
    EXPECT_EQ(network.getSessionStorage(), nullptr);
    EXPECT_EQ(network.getVoiceChat(), nullptr);
}

} // namespace
