#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/engine/sound/sound_table_writers.h"

namespace {

using R = rSoundStreamRequest::Request;

// A stream start request of the given action type over source entry 0.
TestStreamRequest startStream(uint16_t number, int32_t type = 1)
{
    TestStreamRequest r = streamRequest(number, 2, 0);
    r.u32(R::TYPE, uint32_t(type)).u16(R::LINK, 0xFFFF).u16(R::PAN, 64).f32(R::REVERB_SEND, -100.0f);
    r.f32(R::LFE, -100.0f).u32(R::CURVES, 0xFFFFFFFF).u32(R::CURVES + 4, 0xFFFFFFFF);
    return r;
}

struct StreamStart : ::testing::Test {
    ParkedSound parked{platform::audio::AudioBackend::NoDevice};
    sSound& sound = parked.sound;
    rSoundStreamRequest* table = nullptr;

    void load(const std::vector<TestStreamRequest>& requests)
    {
        table = new rSoundStreamRequest;
        const TestStreamSource source{"snd\\music", 100, 1000, 2, 48000, 0, 0, rSoundSourceOggVorbis::DTI().getID(), 3};
        SoundTestStream stream(buildStreamTable({source}, requests).bytes());
        ASSERT_TRUE(table->load(stream.get()));
    }
    ~StreamStart() override
    {
        sound.stopAllStreamsNow();
        if (table) {
            table->release();
        }
    }
    void step(int64_t ms = 0)
    {
        parked.clock.advanceMs(ms);
        sound.move();
        sound.tick();
    }
    // A stop frees its handle through the load thread's flush and decoder
    // reset: two feeds, each followed by a tick.
    void finishStops()
    {
        for (int i = 0; i < 2; ++i) {
            sound.feedStreams();
            sound.tick();
        }
    }
    std::vector<uint32_t> playing()
    {
        std::lock_guard update(sound.getUpdateLock());
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < sSound::kStreamHandleNum; ++i) {
            if (sound.getStreamHandle(i).state != cSoundHandle::FREE) {
                out.push_back(i);
            }
        }
        return out;
    }
    cSoundStreamHandle& handle(uint32_t i) { return sound.getStreamHandle(i); }
};

TEST_F(StreamStart, StartsCopyTheRequestAndFadeInOnlyWithALength)
{
    TestStreamRequest plain = startStream(0);
    plain.f32(R::VOLUME, -6.0f).u32(R::CATEGORY, 3);
    TestStreamRequest faded = startStream(1);
    faded.u32(R::FADE, 100);
    load({plain, faded, streamRequest(2, 2, -1).u32(R::TYPE, 1).u16(R::LINK, 0xFFFF)});
    sound.requestStream2D(table, 0, 1);
    sound.requestStream2D(table, 1, 1);
    sound.requestStream2D(table, 2, 1); // no source entry: refused
    step(1);
    ASSERT_EQ(playing().size(), 2u);
    const cSoundStreamHandle& a = handle(playing()[0]);
    const cSoundStreamHandle& b = handle(playing()[1]);
    EXPECT_NEAR(a.mVolume, 0.501187f, 1e-5f);
    EXPECT_EQ(a.mCategory, sSound::Voice);
    EXPECT_EQ(a.mFadeMode, cSoundStreamHandle::FADE_NONE);
    EXPECT_EQ(b.mFadeMode, cSoundStreamHandle::FADE_IN);
    EXPECT_EQ(b.mVolume, 0.0f);
    step(50);
    EXPECT_NEAR(b.mVolume, 0.5f, 0.02f);
    step(60);
    EXPECT_EQ(b.mVolume, 1.0f);
    EXPECT_EQ(b.mFadeMode, cSoundStreamHandle::FADE_NONE);
}

TEST_F(StreamStart, AFullGroupFadesOutItsWeakerStreamOrRefusesTheStart)
{
    TestStreamRequest limited = startStream(0);
    limited.u8(R::INSTANCE_LIMIT, 1).u8(R::PRIORITY, 50).u8(R::EQUAL_PRIORITY, 1).u32(R::FADE, 100);
    TestStreamRequest weaker = startStream(1);
    weaker.u8(R::INSTANCE_LIMIT, 1).u8(R::PRIORITY, 40).u8(R::MATCH_MODE, 1);
    load({limited, weaker});
    sound.requestStream2D(table, 0, 1);
    step(1);
    step(110); // its fade-in (the request's one fade length) ends
    ASSERT_EQ(playing().size(), 1u);
    const uint32_t first = playing()[0];
    // A weaker start of the same group (mode 1: keys only) is refused.
    sound.requestStream2D(table, 1, 1);
    step(1);
    EXPECT_EQ(playing().size(), 1u);
    // An equal one with the steal flag fades the first out over its fade.
    sound.requestStream2D(table, 0, 1);
    step(1);
    ASSERT_EQ(playing().size(), 2u);
    EXPECT_TRUE(handle(first).isFadingOut());
    step(50);
    EXPECT_NEAR(handle(first).mVolume, 0.5f, 0.05f);
    step(60);
    step(1);
    EXPECT_EQ(handle(first).state, cSoundHandle::STOPPING) << "free only after the feed";
    finishStops();
    EXPECT_EQ(playing().size(), 1u);
    EXPECT_EQ(handle(first).state == cSoundHandle::FREE, true);
}

TEST_F(StreamStart, GroupActionsAndFadeRequestsReachTheMatchingStreams)
{
    std::vector<TestStreamRequest> requests = {startStream(0),    startStream(1, 3), startStream(2, 11),
                                               startStream(3, 7), startStream(4, 2), startStream(5, 10)};
    requests[3].f32(R::VOLUME, -20.0f).u32(R::FADE, 0); // fade to -20 dB at once
    load(requests);
    // Mode 0 instances match group actions of the same owner.
    sound.requestStream2D(table, 0, 1);
    step(1);
    const uint32_t i = playing()[0];
    sound.requestStream2D(table, 1, 1); // pause the group
    step(1);
    EXPECT_EQ(handle(i).state, cSoundHandle::PAUSED);
    EXPECT_EQ(handle(i).pauseBits, cSoundHandle::PAUSED_BY_GROUP);
    sound.requestStream2D(table, 2, 1); // resume it
    step(1);
    EXPECT_EQ(handle(i).state, cSoundHandle::PLAYING);
    EXPECT_EQ(handle(i).pauseBits, 0u);
    sound.requestStream2D(table, 3, 1); // fade to the request's level
    step(1);
    step(1);
    EXPECT_NEAR(handle(i).mVolume, 0.1f, 1e-5f);
    // Kind 7: fade out over 40 ms and stop.
    sound.setStreamValue(table, 0, -1, 40, false);
    step(1);
    EXPECT_TRUE(handle(i).isFadingOut());
    step(45);
    step(1);
    finishStops();
    EXPECT_TRUE(playing().empty());

    // A prepared stream waits paused until a resume request.
    sound.requestStream2D(table, 5, 1);
    step(1);
    ASSERT_EQ(playing().size(), 1u);
    const uint32_t p = playing()[0];
    EXPECT_EQ(handle(p).state, cSoundHandle::PAUSED);
    sound.postStreamKind5(table, 5, -1, false);
    step(1);
    EXPECT_EQ(handle(p).state, cSoundHandle::PLAYING);
    sound.requestStream2D(table, 4, 1); // the stop group action
    step(1);
    step(1);
    finishStops();
    EXPECT_TRUE(playing().empty());
}

} // namespace
