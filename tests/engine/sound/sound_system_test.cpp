#include "engine/sound/sound_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_native_system.h"

namespace {

int gBankA;
int gBankB;

TEST(SoundRecentPick, FindsTheNewestValueOfTheSameObjectAndNumber)
{
    sSound sound;
    EXPECT_EQ(sSound::mpInstance, &sound);
    EXPECT_EQ(sound.findRecentPick(&gBankA, 3), -1);
    sound.rememberPick(&gBankA, 3, 7);
    sound.rememberPick(&gBankB, 3, 1);
    sound.rememberPick(&gBankA, 4, 2);
    sound.rememberPick(&gBankA, 3, 9);
    EXPECT_EQ(sound.findRecentPick(&gBankA, 3), 9);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 3), 1);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 4), -1);
}

TEST(SoundRecentPick, SeesAtMostTheFifteenNewestRecords)
{
    sSound sound;
    sound.rememberPick(&gBankA, 1, 5);
    for (uint32_t i = 0; i < 14; ++i)
        sound.rememberPick(&gBankB, 100 + i, i);
    // Fifteen records: the first is still the fifteenth newest.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), 5);
    sound.rememberPick(&gBankB, 200, 0);
    // Sixteen: the ring is full and the walk stops one short of the cursor.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), -1);
    sound.rememberPick(&gBankB, 201, 0);
    // Seventeen: the oldest record was overwritten.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), -1);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 201), 0);
}

TEST(SoundRecentPick, ForgottenRecordEndsLaterLookupsThatReachIt)
{
    sSound sound;
    sound.rememberPick(&gBankA, 1, 5);
    sound.rememberPick(&gBankB, 2, 6);
    sound.rememberPick(&gBankA, 3, 7);
    sound.forgetRecentPick(&gBankB, 2);
    EXPECT_EQ(sound.findRecentPick(&gBankB, 2), -1);
    EXPECT_EQ(sound.findRecentPick(&gBankA, 3), 7);
    // Older than the emptied record: no longer found.
    EXPECT_EQ(sound.findRecentPick(&gBankA, 1), -1);
}

TEST(SoundRecentPick, NoStreamPlaysYet)
{
    sSound sound;
    EXPECT_EQ(sound.findStreamHandle(nullptr, -1, -1), 0u);
}

using platform::audio::AudioBackend;

sSound* makeSound(const uint32_t* config = nullptr, AudioBackend backend = AudioBackend::NullManual)
{
    return new sSound(0, 0, config, backend);
}

KxProperty* property(KxPropertyList& list, const char* name)
{
    KxProperty* entry = list.find(name);
    EXPECT_NE(entry, nullptr) << name;
    return entry;
}

TEST(SoundSystemObject, ConfigSelectsChannelsAndSecondInstanceStaysInert)
{
    const uint32_t eight[2] = {1, 8};
    struct Case {
        const uint32_t* config;
        uint32_t output, reverb;
    };
    const uint32_t six[2] = {0, 6};
    for (const Case& c : {Case{nullptr, 6, 1}, Case{eight, 8, 2}, Case{six, 6, 1}}) {
        std::unique_ptr<sSound> sound(makeSound(c.config));
        EXPECT_EQ(sSound::mpInstance, sound.get());
        EXPECT_EQ(sound->getOutputChannelNum(), c.output);
        EXPECT_EQ(sound->getReverbChannelNum(), c.reverb);
        ASSERT_NE(sound->getNativeSystem(), nullptr);
        EXPECT_TRUE(sound->getNativeSystem()->isReady());
        EXPECT_EQ(sound->getNativeSystem()->getFinalMix()->getChannels(), c.output);
        EXPECT_NEAR(sound->getPitchCentsA(), -260.25f, 0.01f);
        EXPECT_NEAR(sound->getPitchCentsB(), -9860.25f, 0.01f);

        std::unique_ptr<sSound> second(makeSound(c.config));
        EXPECT_EQ(second->getNativeSystem(), nullptr);
        EXPECT_EQ(sSound::mpInstance, sound.get());
        // Without a back end the threshold reads -96 and ignores writes.
        second->setStreamSilentDetectThreshold(-20.0f);
        EXPECT_EQ(second->getStreamSilentDetectThreshold(), -96.0f);
        second.reset();
        EXPECT_EQ(sSound::mpInstance, sound.get()) << "the inert one does not clear the pointer";
    }
    EXPECT_EQ(sSound::mpInstance, nullptr);
}

TEST(SoundSystemObject, VolumePropertiesConvertAndClamp)
{
    std::unique_ptr<sSound> sound(makeSound());
    KxPropertyList list;
    sound->registerProperties(&list);
    KxProperty* total = property(list, "TotalMasterVol");
    total->setF32(-96.0f);
    EXPECT_EQ(sound->getCategoryVolume(sSound::Se), 0.0f);
    EXPECT_EQ(total->getF32(), -96.0f);
    total->setF32(10.0f);
    EXPECT_NEAR(total->getF32(), 6.0f, 0.01f);
    EXPECT_NEAR(sound->getCategoryVolume(sSound::Voice), 1.99526f, 1e-5);
    total->setF32(0.0f);

    struct Case {
        void (sSound::*set)(float, bool);
        uint32_t category;
        float value;
        bool isDb;
        float linear;
    };
    const Case cases[] = {
        {&sSound::setSeMasterVolume, sSound::Se, 0.5f, false, 0.5f},
        {&sSound::setBgmMasterVolume, sSound::Bgm, -6.0f, true, 0.501187f},
        {&sSound::setEnvMasterVolume, sSound::Env, -96.0f, true, 0.0f},
        {&sSound::setVoiceMasterVolume, sSound::Voice, 3.0f, false, 1.99526f},
        {&sSound::setSystemMasterVolume, sSound::System, -1.0f, false, 0.0f},
        {&sSound::setEventMasterVolume, sSound::Event, 20.0f, true, 1.99526f},
    };
    for (const Case& c : cases) {
        (sound.get()->*c.set)(c.value, c.isDb);
        EXPECT_NEAR(sound->getCategoryVolume(c.category), c.linear, 1e-5) << c.category;
    }
    EXPECT_EQ(sound->getCategoryVolume(6), 0.0f);
    EXPECT_NEAR(property(list, "BgmMasterVol")->getF32(), -6.0f, 1e-4);
    EXPECT_EQ(property(list, "EnvMasterVol")->getF32(), -96.0f);
    property(list, "DopplerMasterScaler")->setF32(1.5f);
    EXPECT_EQ(sound->getDopplerMasterScaler(), 1.0f);
    property(list, "SeVoiceNum")->setU32(500);
    EXPECT_EQ(sound->getSeVoiceNum(), 128u);

    // The driver reset restores the defaults.
    sound->setDopplerMasterScaler(0.25f);
    sound->rememberPick(&gBankA, 1, 2);
    sound->reset();
    EXPECT_EQ(sound->getCategoryVolume(sSound::Bgm), 1.0f);
    EXPECT_EQ(sound->getDopplerMasterScaler(), 1.0f);
    EXPECT_EQ(sound->findRecentPick(&gBankA, 1), -1);
}

TEST(SoundSystemObject, ListenersAnglesAndInertProperties)
{
    std::unique_ptr<sSound> sound(makeSound());
    KxPropertyList list;
    sound->registerProperties(&list);
    // The four "Active" entries in registration order (the list keeps the
    // newest first); the last active listener stays on.
    KxProperty* active[4];
    KxProperty* entry = list.getTail();
    for (uint32_t found = 0; entry && found < 4; entry = entry->mpPrev) {
        if (std::strcmp(entry->mName, "Active") == 0) {
            active[found++] = entry;
        }
    }
    active[0]->setBool(false);
    EXPECT_EQ(sound->getListenerActiveMask(), 1u);
    active[2]->setBool(true);
    active[0]->setBool(false);
    EXPECT_EQ(sound->getListenerActiveMask(), 4u);
    EXPECT_EQ(property(list, "Mute")->getBool(), 0);

    // 6 channels: the bounds are exclusive at 89.9 and 179.9.
    property(list, "Front")->setF32(90.0f);
    EXPECT_EQ(sound->getFront(), 30.0f);
    property(list, "Surround")->setF32(179.9f);
    EXPECT_EQ(sound->getSurround(), 110.0f);
    property(list, "Default Angle")->callEvent();
    EXPECT_EQ(sound->getFront(), 45.0f);
    EXPECT_EQ(sound->getSurround(), 135.0f);
    // The panner follows: at 40 degrees a stereo sound is no longer all left.
    float gains[2];
    sound->getSpeakerPanner().getGainsByAngle(2, 40.0f * 0.0174533f, gains);
    EXPECT_GT(gains[1], 0.0f);
    property(list, "ITU-R Angle")->callEvent();
    EXPECT_EQ(sound->getFront(), 30.0f);
    sound->getSpeakerPanner().getGainsByAngle(2, 40.0f * 0.0174533f, gains);
    EXPECT_EQ(gains[0], 1.0f);

    // 8 channels: surround never behind the back pair, back never in front
    // of the surround pair.
    sound.reset();
    const uint32_t eight[2] = {0, 8};
    sound.reset(makeSound(eight));
    KxPropertyList list8;
    sound->registerProperties(&list8);
    property(list8, "Surround")->setF32(170.0f);
    EXPECT_EQ(sound->getSurround(), 150.0f);
    property(list8, "Surround")->setF32(110.0f);
    property(list8, "Enhance")->setF32(100.0f);
    EXPECT_EQ(sound->getEnhance(), 110.0f);
}

TEST(SoundSystemObject, OutputGainsRebuildTheOutputMatrix)
{
    std::unique_ptr<sSound> sound(makeSound()); // 6 internal channels onto 2
    sSound::NativeSystemXAudio2* native = sound->getNativeSystem();
    KxPropertyList list;
    sound->registerProperties(&list);
    float matrix[2 * 6];
    ASSERT_TRUE(native->getFinalMix()->getOutputMatrix(native->getMasteringVoice(), matrix));
    EXPECT_NEAR(matrix[0 * 6 + 2], 0.70795f, 1e-5); // centre at -3 dB
    property(list, "CenterGain")->setF32(-6.0f);
    property(list, "SurroundGain")->setF32(-96.0f);
    ASSERT_TRUE(native->getFinalMix()->getOutputMatrix(native->getMasteringVoice(), matrix));
    EXPECT_NEAR(matrix[1 * 6 + 2], 0.501187f, 1e-5);
    EXPECT_EQ(matrix[0 * 6 + 4], 0.0f);
    EXPECT_NEAR(property(list, "CenterGain")->getF32(), -6.0f, 1e-4);
    EXPECT_EQ(property(list, "SurroundGain")->getF32(), -96.0f);
    property(list, "DefaultGains")->callEvent();
    ASSERT_TRUE(native->getFinalMix()->getOutputMatrix(native->getMasteringVoice(), matrix));
    EXPECT_NEAR(matrix[0 * 6 + 4], 0.70795f, 1e-5);

    // The platform settings reach the back end through their class entry.
    KxObject* windows = property(list, "NativeSystemWindows")->getData();
    ASSERT_EQ(windows, &native->getWinProperty());
    KxPropertyList settings;
    windows->registerProperties(&settings);
    property(settings, "Encryption")->setBool(1);
    property(settings, "CipherKey")->setU32(0x1234ABCDu);
    EXPECT_TRUE(native->getWinProperty().getEncryption());
    EXPECT_EQ(native->getWinProperty().getCipherKey(), 0x1234ABCDu);

    // The threshold goes through the back end in decibels.
    KxProperty* threshold = property(list, "StreamSilentDetectThreshold");
    EXPECT_EQ(threshold->getF32(), -96.0f);
    threshold->setF32(-40.0f);
    EXPECT_NEAR(threshold->getF32(), -40.0f, 1e-4);

    // A restart rebuilds the graph with the same gains.
    property(list, "CenterGain")->setF32(-6.0f);
    EXPECT_TRUE(sound->restartEngine());
    ASSERT_TRUE(native->getFinalMix()->getOutputMatrix(native->getMasteringVoice(), matrix));
    EXPECT_NEAR(matrix[0 * 6 + 2], 0.501187f, 1e-5);
}

TEST(SoundSystemObject, NoDeviceRunsSilentAndShutdownRunsOnce)
{
    std::unique_ptr<sSound> sound(makeSound(nullptr, AudioBackend::NoDevice));
    ASSERT_NE(sound->getNativeSystem(), nullptr);
    EXPECT_FALSE(sound->getNativeSystem()->isReady());
    sound->setCenterGain(-6.0f); // nothing to rebuild
    sound->move();
    EXPECT_EQ(sound->getFrameCount(), 1u);
    EXPECT_FALSE(sound->restartEngine());
    sound->shutdown();
    EXPECT_TRUE(sound->isShutDown());
    sound->shutdown();
    EXPECT_TRUE(sound->isShutDown());
}

} // namespace

namespace {

// The engine restart waits for the update lock and rebuilds under it.
TEST(SoundSystemObject, RestartTakesTheUpdateLock)
{
    std::unique_ptr<sSound> sound(makeSound());
    std::unique_lock hold(sound->getUpdateLock());
    std::atomic<bool> done = false;
    std::thread restart([&] {
        sound->restartEngine();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    hold.unlock();
    restart.join();
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(sound->getNativeSystem()->isReady());
}

} // namespace
