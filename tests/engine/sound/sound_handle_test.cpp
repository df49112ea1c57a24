#include "engine/sound/sound_handle.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

SoundRequestEntry parameter(int32_t code, std::initializer_list<uint32_t> words)
{
    SoundRequestEntry record;
    record.kind = 6;
    record.subKind = code;
    uint32_t i = 0;
    for (uint32_t w : words) {
        record.payload[i++] = w;
    }
    return record;
}

uint32_t f(float v)
{
    return std::bit_cast<uint32_t>(v);
}

TEST(SoundHandle, ParameterCodesSetTheirValueAndClampIt)
{
    struct Case {
        const char* name;
        SoundRequestEntry record;
        bool isStream;
        bool started;
        std::function<bool(const cSoundHandle&)> holds;
    };
    const Case cases[] = {
        {"position", parameter(0, {f(1), f(2), f(3)}), false, true,
         [](const cSoundHandle& h) { return h.mPosition.y == 2.0f; }},
        {"volume multiply", parameter(3, {f(0.5f)}), false, true,
         [](const cSoundHandle& h) { return h.mVolume == 0.5f; }},
        {"reverb send clamped to +6 dB", parameter(5, {f(4.0f)}), false, true,
         [](const cSoundHandle& h) { return h.mReverbSend == cSoundHandle::kMaxSend; }},
        {"negative LFE clamped to 0", parameter(40, {f(-1.0f)}), false, true,
         [](const cSoundHandle& h) { return h.mLfeLevel == 0.0f; }},
        {"pan add", parameter(9, {uint32_t(-4)}), false, true, [](const cSoundHandle& h) { return h.mPan == -5; }},
        {"listener bit", parameter(12, {2}), false, true, [](const cSoundHandle& h) { return h.mListenerMask == 4; }},
        {"listener bit beyond four", parameter(12, {4}), false, true,
         [](const cSoundHandle& h) { return h.mListenerMask == 0; }},
        {"listener mask above 15", parameter(14, {16}), false, true,
         [](const cSoundHandle& h) { return h.mListenerMask == 0; }},
        {"user value", parameter(15, {1, 77}), false, true,
         [](const cSoundHandle& h) { return h.mUserValue[1] == 77; }},
        {"user value index out of range", parameter(15, {2, 77}), false, true,
         [](const cSoundHandle& h) { return h.mUserValue[0] == 0 && h.mUserValue[1] == 0; }},
        {"start delay before start", parameter(16, {30}), false, false,
         [](const cSoundHandle& h) { return h.mStartDelayMs == 30; }},
        {"start delay after start ignored", parameter(16, {30}), false, true,
         [](const cSoundHandle& h) { return h.mStartDelayMs == 0; }},
        {"priority above 127", parameter(19, {200}), false, true,
         [](const cSoundHandle& h) { return h.mPriority == 127; }},
        {"steal flag to 0 or 1", parameter(20, {9}), false, true,
         [](const cSoundHandle& h) { return h.mStealOnEqual == 1; }},
        {"pan depth above 100", parameter(22, {150}), false, true,
         [](const cSoundHandle& h) { return h.mPanDepth == 100; }},
        {"octaves to pitch ratio", parameter(29, {f(-1.0f)}), false, true,
         [](const cSoundHandle& h) { return h.mExtraPitchRatio == 0.5f; }},
        {"octaves ignored by a stream", parameter(29, {f(-1.0f)}), true, true,
         [](const cSoundHandle& h) { return h.mExtraPitchRatio == 1.0f; }},
        {"reverb group with bit 2", parameter(34, {5}), false, false,
         [](const cSoundHandle& h) { return h.mReverbGroup == 0; }},
        {"output bus above 3", parameter(35, {4}), false, false,
         [](const cSoundHandle& h) { return h.mOutputBus == -1; }},
        {"reverb bus", parameter(44, {2}), false, false, [](const cSoundHandle& h) { return h.mReverbBus == 2; }},
        {"three gains multiplied", parameter(37, {f(0.5f), f(4.0f), f(0.25f)}), false, true,
         [](const cSoundHandle& h) {
             return h.mVolume == 0.5f && h.mReverbSend == cSoundHandle::kMaxSend && h.mLfeLevel == 0.25f;
         }},
        {"Doppler above 40", parameter(45, {f(100.0f)}), false, true,
         [](const cSoundHandle& h) { return h.mDopplerFactor == 40.0f; }},
        {"channel gain", parameter(46, {7, f(0.5f)}), false, true,
         [](const cSoundHandle& h) { return h.mChannelGain[7] == 0.5f; }},
        {"channel out of range", parameter(46, {8, f(0.5f)}), false, true,
         [](const cSoundHandle& h) {
             for (float g : h.mChannelGain) {
                 if (g != 1.0f) {
                     return false;
                 }
             }
             return true;
         }},
        {"stream start before start", parameter(26, {44100}), true, false,
         [](const cSoundHandle& h) { return h.mStreamStartSample == 44100; }},
        {"stream start on an SE", parameter(26, {44100}), false, false,
         [](const cSoundHandle& h) { return h.mStreamStartSample == 0; }},
        {"stream start marker keeps the low half of its unit", parameter(27, {5, 0x70002}), true, false,
         [](const cSoundHandle& h) { return h.mStartPointValue == 5 && h.mStartPointUnit == 2; }},
        {"stream start marker once started", parameter(27, {5, 2}), true, true,
         [](const cSoundHandle& h) { return h.mStartPointValue == -1; }},
        {"effect route", parameter(48, {1}), true, false, [](const cSoundHandle& h) { return h.mIsEffectRouted; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSoundHandle handle;
        handle.mIsStarted = c.started;
        handle.applyParameter(c.record, c.isStream);
        EXPECT_TRUE(c.holds(handle));
        EXPECT_TRUE(handle.mIsChanged);
    }

    cSoundHandle handle;
    SoundRequestEntry extraWord = parameter(49, {});
    extraWord.extra = 1234;
    handle.applyParameter(extraWord, false);
    EXPECT_EQ(handle.extra, 1234);
}

TEST(SoundHandle, LiveWhileInUseOrAboutToStart)
{
    cSoundHandle handle;
    EXPECT_FALSE(handle.isLive());
    handle.command = cSoundHandle::START;
    EXPECT_TRUE(handle.isLive());
    handle.state = cSoundHandle::PLAYING;
    handle.command = cSoundHandle::STOP;
    EXPECT_FALSE(handle.isLive());
    handle.command = cSoundHandle::NONE;
    EXPECT_TRUE(handle.isLive());
}

} // namespace
