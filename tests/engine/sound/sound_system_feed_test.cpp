#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_pitch_shifter.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/engine/sound/sound_table_writers.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

using R = rSoundStreamRequest::Request;
using platform::audio::AudioBackend;

constexpr uint32_t kRate = 48000;

// Plain vorbisfile's float decode of the bytes, converted to 16 bits as the
// stream path does (clamped, times 32767, truncated).
std::vector<int16_t> referenceDecode(const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("kx_feed_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ogg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::vector<int16_t> out;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) == 0) {
        const int channels = ov_info(&file, -1)->channels;
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            const long got = ov_read_float(&file, &pcm, 1024, &section);
            if (got <= 0) {
                break;
            }
            for (long f = 0; f < got; ++f) {
                for (int c = 0; c < channels; ++c) {
                    out.push_back(static_cast<int16_t>(std::clamp(pcm[c][f], -1.0f, 1.0f) * 32767.0f));
                }
            }
        }
        ov_clear(&file);
    }
    std::filesystem::remove(path);
    return out;
}

// A stream request table with one streamed Ogg Vorbis source at 48 kHz,
// got through the resource system when a stream starts; request 0 starts
// it, request 1 prepares it.
struct StreamFeed : ResourceFixture {
    ParkedSound parked{AudioBackend::NullManual};
    sSound& sound = parked.sound;
    rSoundStreamRequest* table = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> reference;
    uint32_t channels = 2;
    uint32_t mLoads = 0;
    static constexpr int32_t kFieldCents = 700;

    // A tone of `frames` at 48 kHz with the comments.
    static OggOptions tone(uint32_t frames, std::vector<std::string> comments)
    {
        OggOptions o;
        o.rate = kRate;
        o.frames = frames;
        o.comments = std::move(comments);
        return o;
    }
    // Replaces the table; each load has a source file of its own.
    void load(const OggOptions& o)
    {
        sound.stopAllStreamsNow();
        if (table) {
            table->release();
        }
        channels = o.channels;
        bytes = encodeOggVorbis(o);
        reference = referenceDecode(bytes);
        ASSERT_EQ(reference.size(), size_t(o.frames) * o.channels);
        const std::string name = "music" + std::to_string(mLoads++);
        writeNative("snd/" + name + ".sngw", std::string(bytes.begin(), bytes.end()));
        std::vector<TestStreamRequest> requests;
        for (uint16_t n = 0; n < 2; ++n) {
            TestStreamRequest r = streamRequest(n, 2, 0);
            r.u32(R::TYPE, n == 0 ? 1 : 10).u16(R::LINK, 0xFFFF).u16(R::PAN, 64).f32(R::REVERB_SEND, -100.0f);
            r.f32(R::LFE, -100.0f).u32(R::CURVES, 0xFFFFFFFF).u32(R::CURVES + 4, 0xFFFFFFFF);
            // User field 12: an auxiliary value, when that field is designated.
            r.u16(R::USER + 8, uint16_t(kFieldCents));
            requests.push_back(r);
        }
        table = new rSoundStreamRequest;
        const TestStreamSource source{"snd\\" + name,
                                      uint32_t(bytes.size()),
                                      o.frames,
                                      o.channels,
                                      kRate,
                                      0,
                                      0,
                                      rSoundSourceOggVorbis::DTI().getID(),
                                      3};
        SoundTestStream stream(buildStreamTable({source}, requests).bytes());
        ASSERT_TRUE(table->load(stream.get()));
    }
    void TearDown() override
    {
        // Everything lets go of the table and its source before the
        // resource system goes.
        parked.clock.release();
        sound.shutdown();
        if (table) {
            table->release();
        }
        ResourceFixture::TearDown();
    }
    // One round of the threads: a tick draining requests and running the
    // handles, the load thread's feed, a tick submitting what it decoded,
    // then `quanta` passes of the mixer.
    void round(uint32_t quanta = 1)
    {
        parked.clock.advanceMs(10);
        sound.move();
        sound.tick();
        sound.feedStreams();
        sound.tick();
        sound.getNativeSystem()->getEngine()->pump(quanta);
    }
    cSoundStreamHandle* stream()
    {
        for (uint32_t i = 0; i < sSound::kStreamHandleNum; ++i) {
            if (sound.getStreamHandle(i).state != cSoundHandle::FREE) {
                return &sound.getStreamHandle(i);
            }
        }
        return nullptr;
    }
    cSoundStreamVoice& voiceOf(const cSoundStreamHandle& h) { return *sound.getStreamVoice(h.mIndex); }
    // The frames the voice decoded since `*seen` blocks, appended.
    void collect(const cSoundStreamVoice& v, uint64_t* seen, std::vector<int16_t>* out)
    {
        ASSERT_LE(v.getDecodedBlocks() - *seen, cSoundStreamVoice::kSlotNum) << "a block was overwritten unseen";
        for (; *seen < v.getDecodedBlocks(); ++*seen) {
            const uint32_t slot = uint32_t(*seen % cSoundStreamVoice::kSlotNum);
            const auto* data = reinterpret_cast<const int16_t*>(const_cast<cSoundStreamVoice&>(v).getSlot(slot));
            out->insert(out->end(), data, data + size_t(v.getSlotSamples(slot)) * channels);
        }
    }
    // The source's frames from `start` on, wrapping from the loop end to the
    // loop start, `frames` of them.
    std::vector<int16_t> expected(uint32_t start, uint32_t loopStart, uint32_t loopEnd, size_t frames)
    {
        std::vector<int16_t> out;
        uint32_t position = start;
        for (size_t n = 0; n < frames; ++n) {
            out.insert(out.end(), reference.begin() + size_t(position) * channels,
                       reference.begin() + size_t(position + 1) * channels);
            if (++position == loopEnd) {
                position = loopStart;
            }
        }
        return out;
    }
    static float peak(const std::vector<float>& samples)
    {
        float p = 0.0f;
        for (float s : samples) {
            p = std::max(p, std::abs(s));
        }
        return p;
    }
};

TEST_F(StreamFeed, ALoopingStreamDecodesAsVorbisfileAcrossLoopWrapsAndItsPositionWraps)
{
    load(tone(30000, {"LoopStart=1000", "LoopEnd=20000", "Ver=0001"}));
    sound.requestStream2D(table, 0, 1);
    round();
    cSoundStreamHandle* h = stream();
    ASSERT_NE(h, nullptr);
    cSoundStreamVoice& v = voiceOf(*h);
    ASSERT_TRUE(v.isDecodeStarted());
    EXPECT_TRUE(h->mDecoderOpen);
    std::vector<int16_t> decoded;
    uint64_t seen = 0;
    collect(v, &seen, &decoded);
    // About 3.5 s of audio: several loop wraps, blocks split at the loop end.
    for (int i = 0; i < 35 && !HasFailure(); ++i) {
        round(10);
        collect(v, &seen, &decoded);
    }
    ASSERT_GT(decoded.size() / channels, size_t(4 * 19000));
    const std::vector<int16_t> want = expected(0, 1000, 20000, decoded.size() / channels);
    ASSERT_EQ(decoded.size(), want.size());
    EXPECT_TRUE(decoded == want) << "first difference at sample "
                                 << std::mismatch(decoded.begin(), decoded.end(), want.begin()).first - decoded.begin();
    // The play position follows what was played, kept inside the loop.
    EXPECT_EQ(h->state, cSoundHandle::PLAYING);
    EXPECT_GT(h->mPlayedSamples, 20000u);
    const uint64_t played = h->mPlayedSamples;
    const uint32_t wrapped = uint32_t(1000 + (played - 1000) % 19000);
    EXPECT_EQ(h->mPlayPosition, wrapped);
    EXPECT_GT(peak(sound.getNativeSystem()->getEngine()->takeCapture()), 0.05f);
}

// Heard at unit gain (centre pan, no reverb, no LFE), the device output is
// the decode of plain vorbisfile, sample for sample, across loop wraps.
TEST_F(StreamFeed, AtUnitGainTheOutputIsVorbisfilesDecodeAcrossLoopWraps)
{
    load(tone(30000, {"LoopStart=1000", "LoopEnd=20000", "Ver=0001"}));
    platform::audio::AudioEngine& engine = *sound.getNativeSystem()->getEngine();
    ASSERT_EQ(engine.getDeviceChannels(), 2u);
    sound.requestStream2D(table, 0, 1);
    round(0);
    ASSERT_NE(stream(), nullptr);
    ASSERT_TRUE(stream()->mIsStarted);
    engine.takeCapture();
    // 1.5 s: the loop wraps at 20000, 39000, 58000 frames.
    std::vector<float> out;
    for (int i = 0; i < 15 && !HasFailure(); ++i) {
        round(10);
        const std::vector<float> pass = engine.takeCapture();
        out.insert(out.end(), pass.begin(), pass.end());
    }
    const size_t frames = out.size() / 2;
    ASSERT_GE(frames, size_t(72000));
    const std::vector<int16_t> want = expected(0, 1000, 20000, frames);
    size_t worst = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (std::abs(out[i] - want[i] / 32768.0f) > std::abs(out[worst] - want[worst] / 32768.0f)) {
            worst = i;
        }
    }
    EXPECT_NEAR(out[worst], want[worst] / 32768.0f, 1e-6) << "frame " << worst / 2 << " channel " << worst % 2;
}

TEST_F(StreamFeed, AShortStreamIsDecodedByThePrefillAndEndsAfterItsBuffersPlay)
{
    load(tone(9600, {"Ver=0001"}));
    sound.requestStream2D(table, 0, 1);
    round();
    cSoundStreamHandle* h = stream();
    ASSERT_NE(h, nullptr);
    const uint32_t index = h->mIndex;
    cSoundStreamVoice& v = voiceOf(*h);
    EXPECT_EQ(v.getDecodedBlocks(), 1u);
    EXPECT_EQ(v.getDecodePosition(), 9600u);
    std::vector<int16_t> decoded;
    uint64_t seen = 0;
    collect(v, &seen, &decoded);
    EXPECT_TRUE(decoded == reference);
    round(10);
    EXPECT_EQ(h->state, cSoundHandle::PLAYING) << "still playing its buffer";
    for (int i = 0; i < 4; ++i) {
        round(5);
    }
    EXPECT_EQ(sound.getStreamHandle(index).state, cSoundHandle::FREE);
    EXPECT_EQ(h->mpSource, nullptr);
    const std::vector<float> out = sound.getNativeSystem()->getEngine()->takeCapture();
    EXPECT_GT(peak(out), 0.05f);
    // The last 100 ms are silent.
    EXPECT_EQ(peak(std::vector<float>(out.end() - 4800 * 2, out.end())), 0.0f);
}

TEST_F(StreamFeed, AStopFreesTheHandleOnlyAfterTheFlushAndTheDecoderReset)
{
    load(tone(48000, {"LoopStart=0", "LoopEnd=48000", "Ver=0001"}));
    sound.requestStream2D(table, 0, 1);
    round(5);
    cSoundStreamHandle& h = *stream();
    sound.stopStream(table, 0, -1, false);
    parked.clock.advanceMs(10);
    sound.move();
    sound.tick();
    EXPECT_EQ(h.state, cSoundHandle::STOPPING);
    EXPECT_FALSE(h.mVoiceFlushed);
    sound.getNativeSystem()->getEngine()->takeCapture();
    sound.getNativeSystem()->getEngine()->pump(2);
    EXPECT_EQ(peak(sound.getNativeSystem()->getEngine()->takeCapture()), 0.0f) << "the voice stops at once";
    sound.feedStreams();
    EXPECT_TRUE(h.mVoiceFlushed);
    EXPECT_TRUE(h.mDecoderOpen);
    sound.tick();
    EXPECT_EQ(h.state, cSoundHandle::STOPPING);
    EXPECT_EQ(h.mEndState, cSoundStreamHandle::END_RESET_DECODER);
    sound.feedStreams();
    EXPECT_FALSE(h.mDecoderOpen);
    EXPECT_EQ(h.mEndState, cSoundStreamHandle::END_RELEASE);
    EXPECT_EQ(h.state, cSoundHandle::STOPPING);
    sound.tick();
    EXPECT_EQ(h.state, cSoundHandle::FREE);
    EXPECT_EQ(h.mpStreamResourceRef, nullptr);
}

TEST_F(StreamFeed, TheStreamedSourceGoesWhenItsLastStreamEndsAndComesBackAtTheNextStart)
{
    load(tone(48000, {"LoopStart=0", "LoopEnd=48000", "Ver=0001"}));
    const rSoundStreamRequest::SourceEntry& entry = *table->getSourceEntryAt(0);
    EXPECT_EQ(entry.mpSource, nullptr) << "streamed: not got with the table";
    sound.requestStream2D(table, 0, 1);
    sound.requestStream2D(table, 0, 2);
    round();
    ASSERT_NE(entry.mpSource, nullptr);
    sound.stopStreamNow(table, 0, 1, false);
    round();
    EXPECT_NE(entry.mpSource, nullptr) << "the other stream still plays it";
    sound.stopStreamNow(table, 0, 2, false);
    EXPECT_NE(entry.mpSource, nullptr) << "the table is told at the load step";
    round();
    EXPECT_EQ(entry.mpSource, nullptr);
    EXPECT_EQ(stream(), nullptr);

    sound.requestStream2D(table, 0, 3);
    round();
    ASSERT_NE(entry.mpSource, nullptr);
    cSoundStreamHandle* h = stream();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(voiceOf(*h).isDecodeStarted());
}

// A stream asks for an auxiliary unit at its bind: the unit shifts it by
// the value, the voice feeds the unit's submix, the source is attached at
// the start position; a source that cannot go through a unit plays
// straight; the unit is free again once the stream is gone.
TEST_F(StreamFeed, AuxiliaryUnitsOnBindAndSourcesThatCannotUseOne)
{
    sSound::NativeSystemXAudio2& native = *sound.getNativeSystem();
    const std::vector<std::string> periodic = {"LoopStart=0", "LoopEnd=48000", "PeriodNum=2",
                                               "P=0,480",     "P=100000,480",  "Ver=0001"};
    struct Case {
        const char* name;
        uint32_t channels;
        bool periods;
        bool enabled;
        int32_t parameter; // code 47, 0 none
        int32_t field;     // the designated user field, -1 none
        int32_t unit;
        int32_t cents;
    };
    const Case cases[] = {
        {"value from the parameter", 1, true, true, 300, -1, 0, 300},
        {"value from the designated field", 1, true, true, 0, 12, 0, kFieldCents},
        {"the parameter before the field", 1, true, true, -200, 12, 0, -200},
        {"no value", 1, true, true, 0, -1, -1, 0},
        {"units not enabled", 1, true, false, 300, -1, -1, 0},
        {"stereo source", 2, true, true, 300, -1, -1, 0},
        {"mono source without periods", 1, false, true, 300, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OggOptions o =
            tone(48000, c.periods ? periodic : std::vector<std::string>{"LoopStart=0", "LoopEnd=48000", "Ver=0001"});
        o.channels = c.channels;
        load(o);
        native.enableAuxUnits(c.enabled);
        native.setAuxRequestField(c.field);
        sound.requestStream2D(table, 0, 1);
        sound.setStreamStartOffset(table, 0, 1, 5000, false);
        const uint32_t payload[5] = {uint32_t(c.parameter), 0, 0, 0, 0};
        sound.pushStreamRequest(table, 0, 1, payload, 0, 6, 47, nullptr, 0, 0);
        round();
        cSoundStreamHandle* h = stream();
        ASSERT_NE(h, nullptr);
        cSoundStreamVoice& v = voiceOf(*h);
        EXPECT_EQ(v.auxIndex, c.unit);
        float m[64];
        platform::audio::AudioVoice* straight = native.getEqMix();
        if (c.unit >= 0) {
            cSoundPitchShifter& unit = *native.getAuxUnit(uint32_t(c.unit));
            EXPECT_EQ(unit.getPitch(), c.cents);
            EXPECT_GE(unit.getSourcePosition(), 5000u) << "attached at the start position";
            EXPECT_LT(unit.getSourcePosition(), 5000u + 2 * 480);
            EXPECT_TRUE(v.getSourceVoice()->getOutputMatrix(native.getAuxMix(uint32_t(c.unit)), m));
            EXPECT_FALSE(v.getSourceVoice()->getOutputMatrix(straight, m));
            EXPECT_TRUE(native.getAuxMix(uint32_t(c.unit))->getOutputMatrix(straight, m));
        } else {
            EXPECT_TRUE(v.getSourceVoice()->getOutputMatrix(straight, m));
        }
        sound.getNativeSystem()->getEngine()->takeCapture();
        round(10);
        EXPECT_GT(peak(sound.getNativeSystem()->getEngine()->takeCapture()), 0.05f) << "heard either way";
        sound.stopAllStreamsNow();
        // A unit is taken again once it has let out what it held.
        sound.getNativeSystem()->getEngine()->pump(2);
        if (c.enabled) {
            // Every unit is free again.
            cSoundStreamHandle probe;
            probe.mAuxValue = 100;
            EXPECT_EQ(native.assignAuxUnit(probe), 0);
            native.freeAuxUnit(0);
        }
    }
    native.setAuxRequestField(-1);
}

// Four units for eight streams: the fifth stream plays without one.
TEST_F(StreamFeed, StreamsBeyondTheFourUnitsPlayWithoutOne)
{
    OggOptions o = tone(48000, {"LoopStart=0", "LoopEnd=48000", "PeriodNum=1", "P=0,480", "Ver=0001"});
    o.channels = 1;
    load(o);
    sSound::NativeSystemXAudio2& native = *sound.getNativeSystem();
    native.enableAuxUnits(true);
    native.setAuxRequestField(12);
    for (intptr_t owner = 0; owner < 5; ++owner) {
        sound.requestStream2D(table, 0, owner);
    }
    round();
    std::vector<int32_t> units;
    for (uint32_t i = 0; i < sSound::kStreamHandleNum; ++i) {
        if (sound.getStreamHandle(i).state != cSoundHandle::FREE) {
            units.push_back(voiceOf(sound.getStreamHandle(i)).auxIndex);
        }
    }
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units, (std::vector<int32_t>{-1, 0, 1, 2, 3}));
    native.setAuxRequestField(-1);
}

// Only a stream routed through the level effect is metered: it answers
// audible or silent against the threshold once a window has played.
TEST_F(StreamFeed, TheEffectRouteMetersTheStream)
{
    load(tone(48000, {"LoopStart=0", "LoopEnd=48000", "Ver=0001"}));
    sSound::NativeSystemXAudio2& native = *sound.getNativeSystem();
    sound.requestStream2D(table, 0, 1);
    sound.setStreamEffectRoute(table, 0, 1, true);
    sound.requestStream2D(table, 0, 2);
    EXPECT_EQ(sound.isStreamAudible(table, 0, 1), -1) << "not started";
    round();
    for (int i = 0; i < 5; ++i) {
        round(10);
    }
    struct Case {
        intptr_t owner;
        float thresholdDb;
        int32_t audible;
    };
    const Case cases[] = {{1, -96.0f, 1}, {1, -60.0f, 1}, {1, 0.0f, 0}, {2, -96.0f, -1}, {3, -96.0f, -1}};
    for (const Case& c : cases) {
        native.setSilentDetectThreshold(c.thresholdDb);
        EXPECT_EQ(sound.isStreamAudible(table, 0, c.owner), c.audible) << c.owner << " at " << c.thresholdDb;
    }
}

// The system's reset and the engine restart end a playing stream at once:
// the handle is free, its voice silent, decoder and source let go; a new
// stream plays afterwards.
TEST_F(StreamFeed, ResetAndEngineRestartEndPlayingStreams)
{
    load(tone(48000, {"LoopStart=0", "LoopEnd=48000", "Ver=0001"}));
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"reset", [&] { sound.reset(); }},
        {"engine restart", [&] { EXPECT_TRUE(sound.restartEngine()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound.requestStream2D(table, 0, 1);
        round(10);
        cSoundStreamHandle* h = stream();
        ASSERT_NE(h, nullptr);
        c.end();
        EXPECT_EQ(h->state, cSoundHandle::FREE);
        EXPECT_EQ(h->mpSource, nullptr);
        EXPECT_FALSE(voiceOf(*h).isDecodeStarted());
        EXPECT_EQ(voiceOf(*h).getSourceVoice(), nullptr);
        platform::audio::AudioEngine& engine = *sound.getNativeSystem()->getEngine();
        engine.takeCapture();
        round(5);
        EXPECT_EQ(peak(engine.takeCapture()), 0.0f);
        EXPECT_EQ(table->getSourceEntryAt(0)->mpSource, nullptr) << "the table was told";

        sound.requestStream2D(table, 0, 1);
        round(10);
        EXPECT_GT(peak(sound.getNativeSystem()->getEngine()->takeCapture()), 0.05f);
        sound.stopAllStreamsNow();
    }
}

TEST_F(StreamFeed, StartPointsPrepareAndResume)
{
    // Markers by index: id 5 at 3000, id 2 at 8000, id 9 at 22000 (past the
    // loop end).
    load(tone(30000, {"LoopStart=1000", "LoopEnd=20000", "MarkerNum=0003", "M=0500000BB8", "M=0200001F40",
                      "M=09000055F0", "Ver=0001"}));
    struct Case {
        const char* name;
        int32_t startSample;
        int32_t pointValue; // -1 none
        uint16_t pointUnit;
        uint32_t resolved;
    };
    const Case cases[] = {
        {"inside the loop", 5000, -1, 0, 5000},
        {"past the loop end: the loop start", 25000, -1, 0, 1000},
        {"past the source", 40000, -1, 0, 1000},
        {"marker id", 0, 2, 0, 8000},
        {"marker id over a start position", 5000, 5, 0, 3000},
        {"missing marker id", 5000, 7, 0, 0},
        {"marker past the loop end", 0, 9, 0, 0},
        {"next marker after a position", 4000, 4000, 1, 8000},
        {"next marker wraps through the loop start", 0, 9000, 1, 3000},
        {"marker index", 0, 1, 2, 8000},
        {"marker index past the count", 0, 3, 2, 0},
    };
    for (const Case& c : cases) {
        sound.requestStream2D(table, 0, 1);
        sound.setStreamStartOffset(table, 0, 1, c.startSample, false);
        if (c.pointValue != -1) {
            const uint32_t payload[5] = {uint32_t(c.pointValue), c.pointUnit, 0, 0, 0};
            sound.pushStreamRequest(table, 0, 1, payload, 0, 6, 27, nullptr, 0, 0);
        }
        round();
        cSoundStreamHandle* h = stream();
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->mStartSample, c.resolved) << c.name;
        EXPECT_EQ(h->mPlayPosition, c.resolved) << c.name;
        std::vector<int16_t> decoded;
        uint64_t seen = 0;
        collect(voiceOf(*h), &seen, &decoded);
        EXPECT_TRUE(decoded == expected(c.resolved, 1000, 20000, decoded.size() / channels)) << c.name;
        sound.stopAllStreamsNow();
        EXPECT_EQ(stream(), nullptr) << c.name;
    }

    // A prepared stream fills its buffers, waits paused and silent, and
    // plays after a resume request.
    sound.getNativeSystem()->getEngine()->takeCapture();
    sound.requestStream2D(table, 1, 1);
    round();
    cSoundStreamHandle* h = stream();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(voiceOf(*h).isDecodeStarted());
    EXPECT_EQ(h->state, cSoundHandle::PAUSED);
    round(10);
    EXPECT_EQ(peak(sound.getNativeSystem()->getEngine()->takeCapture()), 0.0f);
    sound.postStreamKind5(table, 1, -1, false);
    round(10);
    EXPECT_EQ(h->state, cSoundHandle::PLAYING);
    EXPECT_GT(peak(sound.getNativeSystem()->getEngine()->takeCapture()), 0.05f);
}

// Without a running engine nothing decodes, yet every way of stopping
// returns and frees the handle.
TEST(StreamFeedNoEngine, StopsCompleteAndFreeTheHandle)
{
    ParkedSound parked{AudioBackend::NoDevice};
    sSound& sound = parked.sound;
    OggOptions o;
    o.rate = kRate;
    const std::vector<uint8_t> bytes = encodeOggVorbis(o);
    TestStreamRequest r = streamRequest(0, 2, 0);
    r.u32(R::TYPE, 1).u16(R::LINK, 0xFFFF).u32(R::CURVES, 0xFFFFFFFF).u32(R::CURVES + 4, 0xFFFFFFFF);
    auto* table = new rSoundStreamRequest;
    const TestStreamSource source{
        "snd\\music", uint32_t(bytes.size()), o.frames, 2, kRate, 0, 0, rSoundSourceOggVorbis::DTI().getID(), 3};
    SoundTestStream stream(buildStreamTable({source}, {r}).bytes());
    ASSERT_TRUE(table->load(stream.get()));
    auto live = [&] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < sSound::kStreamHandleNum; ++i) {
            n += sound.getStreamHandle(i).state != cSoundHandle::FREE;
        }
        return n;
    };
    auto start = [&] {
        sound.requestStream2D(table, 0, 1);
        sound.move();
        sound.tick();
        ASSERT_EQ(live(), 1u);
    };
    start();
    sound.stopStream(table, 0, -1, false);
    sound.move();
    sound.tick();
    EXPECT_EQ(live(), 1u) << "stopping";
    for (int i = 0; i < 2; ++i) {
        sound.feedStreams();
        sound.tick();
    }
    EXPECT_EQ(live(), 0u);
    start();
    sound.stopAllStreamsNow(); // "Stream All Stop"
    EXPECT_EQ(live(), 0u);
    start();
    sound.setStreamVoiceNum(4);
    EXPECT_EQ(live(), 0u);
    start();
    parked.clock.release(); // shut-down joins the threads
    sound.shutdown();
    EXPECT_EQ(live(), 0u);
    table->release();
}

} // namespace
