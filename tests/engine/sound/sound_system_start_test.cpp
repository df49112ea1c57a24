#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/sound/se_start_fixture.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

// Frames of the first pass, where gains ramp in from silence.
constexpr size_t kSkipFrames = 480;

using Entry = rSoundBank::Entry;
using R = rSoundRequest::Request;

TEST_F(SeStart, InstanceLimitStealsTheFartherThenTheOlderOnlyWithTheStealFlag)
{
    struct Case {
        const char* name;
        uint8_t steal;
        float secondDistance;
        std::vector<uint32_t> survivors; // by start order: 0, 1, the new one 2
    };
    const Case cases[] = {
        {"equal priority without the flag", 0, 20.0f, {0, 1}},
        {"the farther goes", 1, 20.0f, {0, 2}},
        {"the farther goes even when younger", 1, 5.0f, {1, 2}},
        {"at equal distance the older goes", 1, 10.0f, {1, 2}},
    };
    std::vector<TestSeRequest> requests;
    for (uint16_t n = 0; n < std::size(cases); ++n) {
        TestSeRequest r = startRequest(n);
        r.u8(R::PRIORITY, 50).u8(R::INSTANCE_LIMIT, 2).u8(R::EQUAL_PRIORITY, cases[n].steal);
        requests.push_back(r);
    }
    load(requests, {tone()});
    for (uint16_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        // Each case its own owner: match mode 0 groups by owner too.
        const float distance[3] = {10.0f, c.secondDistance, 1.0f};
        std::vector<int32_t> serial;
        for (float d : distance) {
            step(10); // the spatial pass measures the earlier starts
            sound().requestSe(mpTable, n, n, KxVector3(d, 0, 0));
            step(10);
            serial.push_back(newestSerial());
        }
        std::vector<uint32_t> survivors;
        for (uint32_t i : playing()) {
            const auto at = std::find(serial.begin(), serial.end(), handle(i).mSerial);
            survivors.push_back(uint32_t(at - serial.begin()));
        }
        std::sort(survivors.begin(), survivors.end());
        EXPECT_EQ(survivors, c.survivors);
        sound().stopSeNow(nullptr, -1, -1, false);
    }
}

TEST_F(SeStart, YoungInstancesRefuseStartsByRetriggerGuardAndRepeatWindow)
{
    TestSeRequest guarded = startRequest(0, 0);
    guarded.u16(R::RETRIGGER_GUARD, 100);
    TestBankEntry windowed = tone(Entry::FLAG_NO_KEY_TRACK);
    windowed.record.u16(Entry::REPEAT_WINDOW, 200);
    load({guarded, startRequest(1, 1)}, {tone(), windowed});
    struct Case {
        const char* name;
        int32_t request;
        int64_t laterMs; // -1: both in the same tick
        uint32_t instances;
    };
    const Case cases[] = {
        {"guard: pending start refuses", 0, -1, 1}, {"guard: 60 ms later", 0, 60, 1},
        {"guard: 120 ms later", 0, 120, 2},         {"window: 100 ms later", 1, 100, 1},
        {"window: 250 ms later", 1, 250, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound().requestSe2D(mpTable, c.request, 1);
        if (c.laterMs >= 0) {
            step(10);
            mParked->clock.advanceMs(c.laterMs);
        }
        sound().requestSe2D(mpTable, c.request, 1);
        step(10);
        EXPECT_EQ(playing().size(), c.instances);
        sound().stopSeNow(nullptr, -1, -1, false);
    }
}

TEST_F(SeStart, AFullTableGivesTheWeakestFarthestHandleOnlyToAStrongerStart)
{
    TestSeRequest busy = startRequest(0);
    busy.u8(R::PRIORITY, 100);
    TestSeRequest weaker = startRequest(1);
    weaker.u8(R::PRIORITY, 90);
    TestSeRequest stronger = startRequest(2);
    stronger.u8(R::PRIORITY, 110);
    load({busy, weaker, stronger}, {tone()});
    struct Case {
        const char* name;
        uint32_t far; // the handle started farthest away, or 128 for none
        uint32_t taken;
    };
    const Case cases[] = {{"the farthest", 37, 37}, {"all at one distance: the oldest", 128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < sSound::kSeHandleNum; ++i) {
            sound().requestSe(mpTable, 0, intptr_t(i), KxVector3(i == c.far ? 1000.0f : 10.0f, 0, 0));
            if (i % 64 == 63) {
                step(1);
            }
        }
        step(1);
        ASSERT_EQ(playing().size(), sSound::kSeHandleNum);
        sound().requestSe2D(mpTable, 1, 1);
        step(1);
        for (uint32_t i = 0; i < sSound::kSeHandleNum; ++i) {
            ASSERT_EQ(handle(i).requestNo, 0) << i;
        }
        sound().requestSe2D(mpTable, 2, 1);
        step(1);
        EXPECT_EQ(handle(c.taken).requestNo, 2);
        EXPECT_EQ(playing().size(), sSound::kSeHandleNum);
        sound().stopSeNow(nullptr, -1, -1, false);
    }
}

TEST_F(SeStart, AChainStartsTheFirstRequestAndAtMostSeLinkMaxLinks)
{
    std::vector<TestSeRequest> requests;
    for (uint16_t n = 0; n < 5; ++n) {
        requests.push_back(startRequest(n).u16(R::LINK, n < 4 ? n + 1 : n));
    }
    load(requests, {tone()});
    struct Case {
        uint32_t linkMax;
        uint32_t instances;
    };
    for (const Case c : {Case{127, 5}, Case{2, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.linkMax);
        sound().setSeLinkMax(c.linkMax);
        sound().requestSe2D(mpTable, 0, 1);
        step(1);
        EXPECT_EQ(playing().size(), c.instances);
        sound().stopSeNow(nullptr, -1, -1, false);
    }
}

TEST_F(SeStart, GroupActionsStopOrReleaseTheMatchingInstances)
{
    TestBankEntry enveloped = tone(Entry::FLAG_VOLUME_ENVELOPE);
    enveloped.record.u8(Entry::SUSTAIN, 127).u16(Entry::VOLUME_ENVELOPE + 6, 100);
    auto keyed = [](uint16_t n, uint16_t bankRequest, int16_t key, int32_t type) {
        TestSeRequest r = startRequest(n, bankRequest);
        r.u32(R::TYPE, uint32_t(type)).u8(R::MATCH_MODE, 1).u16(R::GROUP_KEY1, uint16_t(key));
        r.u16(R::GROUP_KEY2, 0xFFFF).u16(R::GROUP_KEY3, 0xFFFF);
        return r;
    };
    load({keyed(0, 0, 5, 1), keyed(1, 0, 6, 1), keyed(2, 1, 7, 1), keyed(3, 0, 5, 3), keyed(4, 0, 6, 2),
          keyed(5, 0, 7, 2)},
         {tone(), enveloped});
    for (int32_t n : {0, 1, 2}) {
        sound().requestSe2D(mpTable, n, n);
    }
    step(1);
    ASSERT_EQ(playing().size(), 3u);
    auto requestsPlaying = [&] {
        std::vector<int32_t> out;
        for (uint32_t i : playing()) {
            out.push_back(handle(i).requestNo);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // Type 3 stops key 5 at once; type 2 on key 6 stops it too (no envelope).
    sound().requestSe2D(mpTable, 3, 99);
    sound().requestSe2D(mpTable, 4, 99);
    step(1);
    EXPECT_EQ(requestsPlaying(), std::vector<int32_t>{2});
    // Type 2 on key 7 releases through the envelope.
    sound().requestSe2D(mpTable, 5, 99);
    step(1);
    ASSERT_EQ(requestsPlaying(), std::vector<int32_t>{2});
    EXPECT_TRUE(handle(playing()[0]).isReleasing());
    step(50);
    EXPECT_EQ(requestsPlaying(), std::vector<int32_t>{2});
    step(60);
    EXPECT_TRUE(playing().empty());
}

TEST_F(SeStart, BankEntryOverrideHoldsForLinkedRequestsOnlyWithItsFlag)
{
    load({startRequest(0).u16(R::LINK, 1), startRequest(1)}, {tone(), tone()});
    for (uint8_t follow : {0, 1}) {
        SCOPED_TRACE(int(follow));
        const uint32_t payload[5] = {1, 0, 0, 0, 0};
        sound().pushSeRequest(mpTable, 0, -1, payload, follow, 6, 23, nullptr, 0, 0);
        sound().requestSe2D(mpTable, 0, 1);
        step(1);
        ASSERT_EQ(playing().size(), 2u);
        for (uint32_t i : playing()) {
            const bool overridden = handle(i).requestNo == 0 || follow;
            EXPECT_EQ(handle(i).mBankRequestNo, overridden ? 1u : 0u) << handle(i).requestNo;
        }
        sound().stopSeNow(nullptr, -1, -1, false);
    }
}

TEST_F(SeStart, APauseBeforeTheStartHoldsItAndParametersReachTheRatio)
{
    TestSeRequest r = startRequest(0);
    r.u32(R::PITCH, 100);
    load({r}, {tone()});
    sound().requestSe2D(mpTable, 0, 1);
    sound().pauseSe(mpTable, 0, -1, false);
    step(1);
    ASSERT_EQ(playing().size(), 1u);
    cSoundSeHandle& h = handle(playing()[0]);
    EXPECT_EQ(h.state, cSoundHandle::PAUSED);
    EXPECT_FALSE(h.mIsStarted);
    sound().resumeSe(nullptr, -1, -1, false);
    step(1);
    EXPECT_EQ(h.state, cSoundHandle::PLAYING);
    EXPECT_TRUE(h.mIsStarted);
    const float before = h.mFrequencyRatio;
    sound().addSePitch(mpTable, 0, -1, 1200, false);
    step(1);
    EXPECT_FLOAT_EQ(h.mFrequencyRatio, 2.0f * before);
}

TEST_F(SeStart, ExclusiveRequestsAndClassesLeaveTheNewestInstance)
{
    TestBankEntry classed = tone();
    classed.record.u8(Entry::EXCLUSIVE_CLASS, 3);
    // Bank requests: 0 plain, 1 class 3, 2 exclusive over entry 0.
    load({startRequest(0, 0), startRequest(1, 1), startRequest(2, 2)}, {tone(), classed}, {{2, 0, 1, 0, true}});
    struct Case {
        const char* name;
        int32_t request;
        uint32_t instances;
    };
    const Case cases[] = {{"plain", 0, 2}, {"same class", 1, 1}, {"exclusive", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound().requestSe2D(mpTable, c.request, 1);
        step(1);
        const int32_t first = newestSerial();
        sound().requestSe2D(mpTable, c.request, 2);
        step(1);
        ASSERT_EQ(playing().size(), c.instances);
        EXPECT_GT(handle(playing().back()).mSerial, first);
        sound().stopSeNow(nullptr, -1, -1, false);
    }
}

TEST_F(SeStart, AnEnvelopeReachingSilenceEndsTheHandleAndAWaveWithoutAnEngineNeverStarts)
{
    TestBankEntry fading = tone(Entry::FLAG_VOLUME_ENVELOPE);
    fading.record.u16(Entry::VOLUME_ENVELOPE + 2, 100); // decay to a sustain of 0
    TestBankEntry wave = bankEntry(0, 0);
    wave.path = "snd\\wave";
    wave.record.u32(4, rSoundSourceMSADPCM::DTI().getID());
    XsewOptions o;
    o.data.assign(512, 0x11);
    writeNative("snd/wave.xsew", buildXsew(o).text());
    load({startRequest(0, 0), startRequest(1, 1)}, {fading, wave});
    sound().requestSe2D(mpTable, 0, 1);
    sound().requestSe2D(mpTable, 1, 1);
    step(1);
    // Without a device the wave frees its handle in its first update.
    ASSERT_EQ(playing().size(), 1u);
    EXPECT_EQ(handle(playing()[0]).requestNo, 0);
    step(50);
    EXPECT_NEAR(handle(playing()[0]).mBaseLevel, 0.5f, 0.02f);
    step(60);
    EXPECT_TRUE(playing().empty());
}

// The same on the null output's manual pump, with waves that play.
class SePlayback : public SeStart {
protected:
    static constexpr uint32_t kFrames = 5000; // ten ADPCM blocks

    SePlayback() : SeStart(platform::audio::AudioBackend::NullManual) {}

    // A mono 1 kHz tone at 48 kHz, looping over all of it or played once.
    TestBankEntry wave(const char* name, bool loop, uint8_t flags = 0)
    {
        XsewOptions o;
        o.rate = 48000;
        o.data = msadpcm::encode(toPcm16(makeTone(kFrames, 1, 48000, 1000.0f)), 1, kAdpcmBlockAlign);
        if (loop) {
            o.loopEnd = kFrames - 1;
        }
        writeNative(std::string("snd/") + name + ".xsew", buildXsew(o).text());
        TestBankEntry e = bankEntry(0, 0, flags);
        e.path = std::string("snd\\") + name;
        e.record.u32(4, rSoundSourceMSADPCM::DTI().getID());
        e.record.u8(Entry::VOLUME, 127).u8(Entry::KEY_VOLUME, 127).u8(Entry::KEY_VOLUME + 1, 127);
        return e;
    }
    platform::audio::AudioEngine& engine() { return *sound().getNativeSystem()->getEngine(); }
    // Renders n passes; the stereo device frames.
    std::vector<float> pump(uint32_t quanta)
    {
        engine().pump(quanta);
        return engine().takeCapture();
    }
    static double rms(const std::vector<float>& frames, uint32_t channel, size_t from = 0)
    {
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = from * 2 + channel; i < frames.size(); i += 2, ++n) {
            sum += double(frames[i]) * frames[i];
        }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
};

TEST_F(SePlayback, AMonoSoundBesideTheListenerSoundsOnlyOnThatSide)
{
    // Pan -1: placed from the position.
    load({startRequest(0).u16(R::PAN, 0xFFFF)}, {wave("loop", true)});
    ASSERT_TRUE(sound().getNativeSystem()->isReady());
    struct Case {
        float x;
        uint32_t heard, silent;
    };
    // +x is the listener's left (channel 0 of the device).
    for (const Case c : {Case{10.0f, 0, 1}, Case{-10.0f, 1, 0}}) {
        SCOPED_TRACE(c.x);
        sound().requestSe(mpTable, 0, 1, KxVector3(c.x, 0, 0));
        step(1);
        const std::vector<float> out = pump(6);
        EXPECT_GT(rms(out, c.heard), 0.1);
        EXPECT_EQ(rms(out, c.silent), 0.0);
        sound().stopSeNow(nullptr, -1, -1, false);
        pump(2);
    }
}

TEST_F(SePlayback, ARequestOfMinus6DbMeasuresMinus6Db)
{
    TestSeRequest quiet = startRequest(1);
    quiet.f32(R::VOLUME, -6.0f);
    load({startRequest(0), quiet}, {wave("loop", true)});
    double level[2] = {};
    for (int32_t n : {0, 1}) {
        sound().requestSe2D(mpTable, n, 1);
        step(1);
        level[n] = rms(pump(10), 0, kSkipFrames);
        sound().stopSeNow(nullptr, -1, -1, false);
        pump(2);
    }
    ASSERT_GT(level[0], 0.1);
    EXPECT_NEAR(20.0 * std::log10(level[1] / level[0]), -6.0, 0.1);
}

TEST_F(SePlayback, AStopInTheStartsTickAndTheGamePauseSilenceTheVoice)
{
    load({startRequest(0)}, {wave("loop", true)});
    // Committed together: the start makes the handle, the stop finds it.
    sound().requestSe2D(mpTable, 0, 1);
    sound().stopSe(mpTable, 0, -1, false);
    step(1);
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(rms(pump(2), 0), 0.0);

    sound().requestSe2D(mpTable, 0, 1);
    step(1);
    EXPECT_GT(rms(pump(2), 0, kSkipFrames), 0.1);
    auto main = std::make_unique<sMain>();
    main->setPause(true);
    main->updateFrameTimer();
    step(1);
    pump(1); // the stop ramps out
    EXPECT_EQ(rms(pump(2), 0), 0.0);
    EXPECT_EQ(handle(playing()[0]).state, cSoundHandle::PAUSED);
    main->setPause(false);
    main->updateFrameTimer();
    step(1);
    EXPECT_GT(rms(pump(2), 0, kSkipFrames), 0.1);
}

TEST_F(SePlayback, AOneShotEndsAfterItsDataButNotBeforeItsDelayAndGuard)
{
    TestSeRequest delayed = startRequest(1);
    delayed.u32(R::START_DELAY, 500).u16(R::RETRIGGER_GUARD, 300);
    load({startRequest(0), delayed}, {wave("once", false)});
    sound().requestSe2D(mpTable, 0, 1);
    step(1);
    ASSERT_EQ(playing().size(), 1u);
    pump(11); // 5280 frames: past the data
    step(1);
    EXPECT_TRUE(playing().empty());

    sound().requestSe2D(mpTable, 1, 1);
    step(1);
    ASSERT_EQ(playing().size(), 1u);
    cSoundSeHandle& h = handle(playing()[0]);
    step(450);
    EXPECT_FALSE(h.mIsStarted);
    step(100);
    EXPECT_TRUE(h.mIsStarted);
    EXPECT_GT(rms(pump(11), 0), 0.1);
    step(100); // finished, 651 ms old
    EXPECT_EQ(playing().size(), 1u);
    step(200);
    EXPECT_TRUE(playing().empty());
}

TEST_F(SePlayback, AReleasedLoopFadesThroughItsEnvelopeAndFreesItsHandle)
{
    TestBankEntry looped = wave("loop", true, Entry::FLAG_VOLUME_ENVELOPE);
    looped.record.u8(Entry::SUSTAIN, 127).u16(Entry::VOLUME_ENVELOPE + 6, 200);
    load({startRequest(0)}, {looped});
    sound().requestSe2D(mpTable, 0, 1);
    step(1);
    const double full = rms(pump(3), 0, kSkipFrames);
    ASSERT_GT(full, 0.1);
    sound().releaseSe(mpTable, 0, -1, false);
    std::vector<double> levels;
    for (int i = 0; i < 25; ++i) {
        step(10);
        levels.push_back(rms(pump(1), 0));
    }
    EXPECT_TRUE(playing().empty());
    // Halfway through the release about half the level, then silence.
    EXPECT_NEAR(levels[9] / full, 0.5, 0.1);
    for (size_t i = 1; i < 20; ++i) {
        EXPECT_LE(levels[i], levels[i - 1] * 1.02) << i;
    }
    EXPECT_EQ(levels.back(), 0.0);
}

// A request loops when the source of its bank request's first entry has a
// loop; bank request 3 holds the one-shot, then a loop.
TEST_F(SePlayback, ARequestLoopsByTheSourceOfItsFirstEntry)
{
    load({startRequest(0, 0), startRequest(1, 1), startRequest(2, 3)},
         {wave("loop", true), wave("once", false), wave("loop", true)}, {{3, 1, 2, 0}});
    struct Case {
        int32_t number;
        bool looped;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}}) {
        EXPECT_EQ(sSound::isRequestLooped(mpTable, c.number), c.looped) << c.number;
    }
}

} // namespace
