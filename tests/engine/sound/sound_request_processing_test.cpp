#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/resource.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/engine/sound/sound_table_writers.h"

namespace {

class TestResource : public cResource {};

struct ProcessingFixture : ::testing::Test {
    ParkedSound parked;
    sSound& sound = parked.sound;

    void play(uint32_t index, cResource* resource, int32_t number, intptr_t owner)
    {
        std::lock_guard update(sound.getUpdateLock());
        cSoundHandle& h = sound.getSeHandle(index);
        h.state = cSoundHandle::PLAYING;
        h.mIsStarted = true;
        h.resource = resource;
        h.requestNo = number;
        h.owner = owner;
    }
    void step()
    {
        sound.move();
        sound.tick();
    }
    uint32_t state(uint32_t index)
    {
        std::lock_guard update(sound.getUpdateLock());
        return sound.getSeHandle(index).state;
    }
};

TEST_F(ProcessingFixture, StopMatchesByResourceNumberAndOwnerWithWildcards)
{
    TestResource a;
    TestResource b;
    struct Case {
        const char* name;
        cResource* resource;
        int32_t number;
        intptr_t owner;
        uint32_t stoppedMask; // of the four handles below
    };
    const Case cases[] = {
        {"everything", nullptr, -1, -1, 0b1111}, {"one resource", &a, -1, -1, 0b1011},
        {"one number", nullptr, 1, -1, 0b1101},  {"exact", &a, 1, 20, 0b1000},
        {"one owner", nullptr, -1, 20, 0b1100},  {"nothing", &b, 2, -1, 0b0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(0, &a, 1, 10);
        play(1, &a, 2, 10);
        play(2, &b, 1, 20);
        play(3, &a, 1, 20);
        sound.stopSe(c.resource, c.number, c.owner, false);
        step();
        for (uint32_t i = 0; i < 4; ++i) {
            const bool stopped = (c.stoppedMask >> i) & 1;
            EXPECT_EQ(state(i), stopped ? cSoundHandle::FREE : cSoundHandle::PLAYING) << i;
        }
        sound.stopSe(nullptr, -1, -1, false);
        step();
    }
}

TEST_F(ProcessingFixture, PauseAndResumeByRequestAndParametersReachMatchingHandles)
{
    TestResource a;
    play(0, &a, 1, 10);
    play(1, &a, 2, 10);
    sound.pauseSe(&a, 1, -1, false);
    sound.setSeVolume(&a, 2, -1, 0.5f, false, false);
    step();
    {
        std::lock_guard update(sound.getUpdateLock());
        EXPECT_EQ(sound.getSeHandle(0).state, cSoundHandle::PAUSED);
        EXPECT_EQ(sound.getSeHandle(0).pauseBits, cSoundHandle::PAUSED_BY_REQUEST);
        EXPECT_EQ(sound.getSeHandle(1).state, cSoundHandle::PLAYING);
        EXPECT_EQ(sound.getSeHandle(1).mVolume, 0.5f);
        EXPECT_EQ(sound.getSeHandle(0).mVolume, 1.0f);
    }
    sound.resumeSe(nullptr, -1, -1, false);
    step();
    std::lock_guard update(sound.getUpdateLock());
    EXPECT_EQ(sound.getSeHandle(0).state, cSoundHandle::PLAYING);
    EXPECT_EQ(sound.getSeHandle(0).pauseBits, 0u);
}

TEST_F(ProcessingFixture, LinkFollowingStopsAtTheChainEndAndAtTheLinkLimit)
{
    // Requests 0 -> 1 -> 2 -> 3 -> 4, and 5 linking to itself.
    std::vector<TestSeRequest> records;
    for (uint16_t n = 0; n < 6; ++n) {
        TestSeRequest r = seRequest(n);
        r.u16(rSoundRequest::Request::LINK, n < 4 ? n + 1 : n == 5 ? 5 : 0xFFFF);
        records.push_back(r);
    }
    auto* table = new rSoundRequest;
    SoundTestStream stream(buildRequestTable(records, {}).bytes());
    ASSERT_TRUE(table->load(stream.get()));

    struct Case {
        const char* name;
        int32_t first;
        bool follow;
        uint32_t linkMax;
        uint32_t stoppedMask; // of the handles playing requests 0-5
    };
    const Case cases[] = {
        {"no following", 0, false, 127, 0b000001},  {"whole chain", 0, true, 127, 0b011111},
        {"two links", 0, true, 2, 0b000111},        {"from the middle", 3, true, 127, 0b011000},
        {"self link ends", 5, true, 127, 0b100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound.setSeLinkMax(c.linkMax);
        for (uint32_t n = 0; n < 6; ++n) {
            play(n, table, int32_t(n), 1);
        }
        sound.stopSe(table, c.first, -1, c.follow);
        step();
        for (uint32_t n = 0; n < 6; ++n) {
            EXPECT_EQ(state(n) == cSoundHandle::FREE, bool((c.stoppedMask >> n) & 1)) << n;
        }
        sound.stopSe(nullptr, -1, -1, false);
        step();
    }
    table->release();
}

TEST_F(ProcessingFixture, VoiceCountsAreBoundedAndLimitMatching)
{
    struct Case {
        uint32_t set;
        uint32_t se;
        uint32_t stream;
    };
    for (const Case c : {Case{0, 1, 1}, Case{500, 128, 8}, Case{3, 3, 3}}) {
        sound.setSeVoiceNum(c.set);
        sound.setStreamVoiceNum(c.set);
        EXPECT_EQ(sound.getSeVoiceNum(), c.se);
        EXPECT_EQ(sound.getStreamVoiceNum(), c.stream);
    }
    play(5, nullptr, 1, 1); // beyond the three in use
    sound.stopSe(nullptr, -1, -1, false);
    step();
    EXPECT_EQ(state(5), cSoundHandle::PLAYING);
}

TEST_F(ProcessingFixture, GamePauseAndRequestPauseAreIndependentReasons)
{
    auto main = std::make_unique<sMain>();
    auto setGamePause = [&](bool on) {
        main->setPause(on);
        main->updateFrameTimer();
        sound.move();
    };
    play(0, nullptr, 1, 1);
    play(1, nullptr, 2, 1);
    sound.pauseSe(nullptr, 1, -1, false);
    step();
    setGamePause(true);
    sound.resumeSe(nullptr, -1, -1, false); // discarded while paused
    sound.move();
    sound.tick();
    {
        std::lock_guard update(sound.getUpdateLock());
        EXPECT_EQ(sound.getSeHandle(0).pauseBits, cSoundHandle::PAUSED_BY_REQUEST | cSoundHandle::PAUSED_BY_GAME);
        EXPECT_EQ(sound.getSeHandle(1).pauseBits, cSoundHandle::PAUSED_BY_GAME);
    }
    EXPECT_EQ(state(0), cSoundHandle::PAUSED);
    EXPECT_EQ(state(1), cSoundHandle::PAUSED);

    setGamePause(false);
    EXPECT_EQ(state(0), cSoundHandle::PAUSED);
    EXPECT_EQ(state(1), cSoundHandle::PLAYING);
    sound.resumeSe(nullptr, 1, -1, false);
    step();
    EXPECT_EQ(state(0), cSoundHandle::PLAYING);
}

TEST_F(ProcessingFixture, StopNowActsAtOnceAndTheResetStopsEverything)
{
    TestResource a;
    TestResource b;
    play(0, &a, 1, 1);
    play(1, &b, 1, 1);
    {
        std::lock_guard update(sound.getUpdateLock());
        sound.getStreamHandle(0).state = cSoundHandle::PLAYING;
        sound.getStreamHandle(0).resource = &a;
    }
    sound.stopSeNow(&a, -1, -1, false);
    EXPECT_EQ(state(0), cSoundHandle::FREE);
    EXPECT_EQ(state(1), cSoundHandle::PLAYING);
    sound.stopStreamNow(nullptr, -1, -1, false);
    EXPECT_EQ(sound.getStreamHandle(0).state, cSoundHandle::FREE);

    sound.stopSe(&b, -1, -1, false);
    sound.move();
    sound.reset();
    EXPECT_EQ(state(1), cSoundHandle::FREE);
    EXPECT_EQ(sound.getSeRing().getWaitingCount(), 0u);
    EXPECT_EQ(b.getRefCount(), 1);
}

struct CallbackLog {
    std::vector<const cSoundHandle*> handles;
};

void logHandle(void* holder, uintptr_t arg)
{
    reinterpret_cast<CallbackLog*>(arg)->handles.push_back(*static_cast<cSoundHandle**>(holder));
}

TEST_F(ProcessingFixture, EveryFrameCallsTheCallbackOfPlayingAndPausedHandlesWithTheirHolder)
{
    CallbackLog log;
    auto main = std::make_unique<sMain>();
    for (uint32_t i : {0u, 1u, 2u}) {
        std::lock_guard update(sound.getUpdateLock());
        cSoundHandle& h = sound.getSeHandle(i);
        h.callback = logHandle;
        h.callbackArg = reinterpret_cast<uintptr_t>(&log);
        h.state = i == 0 ? cSoundHandle::PLAYING : i == 1 ? cSoundHandle::PAUSED : cSoundHandle::FREE;
    }
    sound.move();
    ASSERT_EQ(log.handles.size(), 2u);
    EXPECT_EQ(log.handles[0], &sound.getSeHandle(0));
    EXPECT_EQ(log.handles[1], &sound.getSeHandle(1));

    main->setPause(true);
    main->updateFrameTimer();
    sound.move();
    EXPECT_EQ(log.handles.size(), 2u);
    main->setPause(false);
}

} // namespace
