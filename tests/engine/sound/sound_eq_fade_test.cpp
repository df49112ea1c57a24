#include "engine/sound/sound_eq_fade.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/sound/sound_eq_table.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_reverb_fade.h"
#include "engine/sound/sound_reverb_table.h"
#include "tests/engine/sound/sound_preset_files.h"

using Native = sSound::NativeSystemXAudio2;

namespace {

// A running back end on the null output's manual pump.
struct NullNative {
    NullNative()
    {
        Native::Config config;
        config.backend = platform::audio::AudioBackend::NullManual;
        native = std::make_unique<Native>(config);
        ready = native->initialise();
    }
    Native::ParameterRecord read(uint32_t kind, uint32_t index) const
    {
        Native::ParameterRecord record;
        EXPECT_TRUE(native->getReverbParameters(kind, index, record));
        return record;
    }
    std::unique_ptr<Native> native;
    bool ready = false;
};

TestEqPreset lowShelfBoost(uint32_t id, uint32_t category, float gain)
{
    TestEqPreset p;
    p.id = id;
    p.category = category;
    p.enable = 0x1;
    p.lowType = 1;
    p.band[1] = gain;
    return p;
}

} // namespace

// From 0 dB to +6 dB over 1000 ms: the start frame applies nothing, five
// 100 ms frames reach +3 dB, the end applies the preset whole.
TEST(SoundEQFade, HalfwayValueAndTheEnd)
{
    NullNative n;
    ASSERT_TRUE(n.ready);
    LoadedPresets<rSoundEQ> table(eqFile({lowShelfBoost(3, 2, 6.0f)}));
    ASSERT_TRUE(table.ok);
    cSoundEQFade fade;
    fade.start(3, 1000.0f);
    fade.step(&table.table, 100.0f, n.native.get());
    EXPECT_EQ(fade.getState(), cSoundEQFade::Fading);
    EXPECT_EQ(n.read(1, 2).bandMask, 0u) << "nothing applies in the start frame";
    for (int i = 0; i < 5; ++i)
        fade.step(&table.table, 100.0f, n.native.get());
    Native::ParameterRecord half = n.read(1, 2);
    EXPECT_NEAR(half.gain[0], 3.0f, 1e-4f);
    EXPECT_EQ(half.bandMask, 0x1u) << "the mask takes the preset's value at once";
    EXPECT_NEAR(half.frequency[0], 100.0f, 1e-3f);
    EXPECT_EQ(n.read(1, 3).gain[0], 0.0f) << "other categories untouched";
    for (int i = 0; i < 5; ++i)
        fade.step(&table.table, 100.0f, n.native.get());
    EXPECT_EQ(fade.getState(), cSoundEQFade::Idle);
    EXPECT_EQ(n.read(1, 2).gain[0], 6.0f);
    EXPECT_EQ(fade.getBlock().eq.lowType, 1u);
}

// Length 0: an EQ fade applies on the following frame, a reverb fade in
// the frame of its start.
TEST(SoundPresetFade, ZeroLengthTimingOfEqAgainstReverb)
{
    NullNative n;
    ASSERT_TRUE(n.ready);
    LoadedPresets<rSoundEQ> eqTable(eqFile({lowShelfBoost(1, 0, -4.0f)}));
    TestReverbPreset preset;
    preset.id = 1;
    preset.outputLevel = -6.0f;
    LoadedPresets<rSoundReverb> reverbTable(reverbFile({preset}));

    cSoundEQFade eq;
    eq.start(1, 0.0f);
    eq.step(&eqTable.table, 16.0f, n.native.get());
    EXPECT_EQ(n.read(1, 0).gain[0], 0.0f);
    eq.step(&eqTable.table, 16.0f, n.native.get());
    EXPECT_EQ(n.read(1, 0).gain[0], -4.0f);
    EXPECT_EQ(eq.getState(), cSoundEQFade::Idle);

    cSoundReverbFade reverb(0);
    reverb.start(1, 0.0f);
    reverb.step(&reverbTable.table, 16.0f, n.native.get());
    EXPECT_EQ(reverb.getState(), cSoundReverbFade::Idle);
    const Native::ParameterRecord r = n.read(0, 0);
    EXPECT_EQ(r.reverb.room, -1000.0f);
    EXPECT_NEAR(r.reverb.level, 0.501187f, 1e-5f);
    EXPECT_EQ(r.fixedWords[1], 250.0f);
}

// Halfway through a reverb fade: floats and the linear level midway,
// integer parameters truncated toward zero.
TEST(SoundReverbFade, HalfwayValuesWithIntegersTruncated)
{
    NullNative n;
    ASSERT_TRUE(n.ready);
    TestReverbPreset preset;
    preset.id = 4;
    preset.outputLevel = -96.0f; // silence
    preset.room = -1001;         // from -10000: midway -5500.5
    preset.decayTime = 3.0f;     // from 1.0: midway 2.0
    LoadedPresets<rSoundReverb> table(reverbFile({preset}));
    cSoundReverbFade fade(0);
    fade.start(4, 200.0f);
    fade.step(&table.table, 50.0f, n.native.get());
    fade.step(&table.table, 50.0f, n.native.get());
    fade.step(&table.table, 50.0f, n.native.get());
    const Native::ParameterRecord r = n.read(0, 0);
    EXPECT_EQ(r.reverb.room, -5500.0f);
    EXPECT_NEAR(r.reverb.decayTime, 2.0f, 1e-6f);
    EXPECT_NEAR(r.reverb.level, 0.5f, 1e-6f);
    fade.step(&table.table, 50.0f, n.native.get());
    EXPECT_NEAR(n.read(0, 0).reverb.level, 0.25f, 1e-6f);
    fade.step(&table.table, 50.0f, n.native.get());
    EXPECT_EQ(fade.getState(), cSoundReverbFade::Idle);
    EXPECT_EQ(n.read(0, 0).reverb.level, 0.0f);
}

// A fade to a reverb slot that does not exist yet creates it; without a
// table nothing moves; a missing preset resets the controller and leaves
// the effect as it was.
TEST(SoundReverbFade, SlotCreationNoTableAndMissingPreset)
{
    NullNative n;
    ASSERT_TRUE(n.ready);
    TestReverbPreset preset;
    preset.id = 2;
    LoadedPresets<rSoundReverb> table(reverbFile({preset}));
    ASSERT_EQ(n.native->getReverbState(3), -1);

    cSoundReverbFade fade(3);
    fade.start(2, 0.0f);
    fade.step(nullptr, 10.0f, n.native.get());
    EXPECT_EQ(fade.getState(), cSoundReverbFade::StartRequested);
    fade.step(&table.table, 10.0f, n.native.get());
    EXPECT_EQ(n.native->getReverbState(3), 0);
    EXPECT_EQ(n.read(0, 3).reverb.room, -1000.0f);

    fade.start(99, 100.0f);
    fade.step(&table.table, 10.0f, n.native.get());
    EXPECT_EQ(fade.getState(), cSoundReverbFade::Idle);
    for (int i = 0; i < 20; ++i)
        fade.step(&table.table, 10.0f, n.native.get());
    EXPECT_EQ(n.read(0, 3).reverb.room, -1000.0f);
}

// A new request during a fade starts from the values reached.
TEST(SoundEQFade, RestartFromTheValuesReached)
{
    NullNative n;
    ASSERT_TRUE(n.ready);
    LoadedPresets<rSoundEQ> table(eqFile({lowShelfBoost(1, 5, 8.0f), lowShelfBoost(2, 5, 0.0f)}));
    cSoundEQFade fade;
    fade.start(1, 100.0f);
    fade.step(&table.table, 10.0f, n.native.get());
    for (int i = 0; i < 5; ++i)
        fade.step(&table.table, 10.0f, n.native.get());
    ASSERT_NEAR(n.read(1, 5).gain[0], 4.0f, 1e-4f);
    fade.start(2, 100.0f);
    fade.step(&table.table, 10.0f, n.native.get());
    for (int i = 0; i < 5; ++i)
        fade.step(&table.table, 10.0f, n.native.get());
    EXPECT_NEAR(n.read(1, 5).gain[0], 2.0f, 1e-4f);
}

// sSound's side: fades by category through the frame step, the reverb
// slot check, a second preset taking over its category's controller, and
// the driver reset stopping the controllers.
TEST(SoundPresetFades, SystemRoutesFadesByCategoryAndSlot)
{
    sSound sound(0, 0, nullptr, platform::audio::AudioBackend::NullManual);
    Native* native = sound.getNativeSystem();
    ASSERT_TRUE(native && native->isReady());
    auto* eq = new rSoundEQ;
    {
        SoundTestStream stream(
            eqFile({lowShelfBoost(1, 2, 6.0f), lowShelfBoost(2, 4, -6.0f), lowShelfBoost(3, 2, 12.0f)}));
        ASSERT_TRUE(eq->load(stream.get()));
    }
    auto* reverb = new rSoundReverb;

    sound.startEqFade(1, 10);
    EXPECT_EQ(sound.getEqFade(2).getState(), cSoundEQFade::Idle) << "no table, no fade";
    KxPropertyList list;
    sound.registerProperties(&list);
    KxProperty* eqProperty = list.find("EQ");
    ASSERT_NE(eqProperty, nullptr);
    ASSERT_NE(list.find("Reverb"), nullptr);
    sound.setEqObject(eq);
    sound.setReverbObject(reverb);
    EXPECT_EQ(sound.getEqResource(), eq);
    EXPECT_EQ(eq->getRefCount(), 2);
    eq->release();
    reverb->release();

    sound.startEqFade(1, 10);
    sound.startEqFade(2, 10);
    sound.startEqFade(7, 10); // not in the table
    EXPECT_EQ(sound.getEqFade(2).getState(), cSoundEQFade::StartRequested);
    EXPECT_EQ(sound.getEqFade(4).getState(), cSoundEQFade::StartRequested);
    sound.move(); // start frame
    for (int i = 0; i < 5; ++i)
        sound.move();
    Native::ParameterRecord record;
    ASSERT_TRUE(native->getReverbParameters(1, 2, record));
    EXPECT_NEAR(record.gain[0], 3.0f, 1e-4f);
    ASSERT_TRUE(native->getReverbParameters(1, 4, record));
    EXPECT_NEAR(record.gain[0], -3.0f, 1e-4f);

    sound.startEqFade(3, 0);
    sound.move();
    sound.move();
    ASSERT_TRUE(native->getReverbParameters(1, 2, record));
    EXPECT_EQ(record.gain[0], 12.0f);
    ASSERT_TRUE(native->getReverbParameters(1, 4, record));
    EXPECT_NEAR(record.gain[0], -4.2f, 1e-4f) << "category 4 goes on with its own fade";

    sound.startReverbFade(0, 4, 10);
    sound.startReverbFade(0, 1, 10);
    EXPECT_EQ(sound.getReverbFade(1).getState(), cSoundReverbFade::StartRequested);
    sound.reset();
    EXPECT_EQ(sound.getReverbFade(1).getState(), cSoundReverbFade::Idle);
    EXPECT_EQ(sound.getEqFade(4).getState(), cSoundEQFade::Idle);
}
