#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "engine/sound/sound_stream_request.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"
#include "tests/engine/sound/sound_table_writers.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

using R = rSoundStreamRequest::Request;

// Eight looping mono streams, four of them through auxiliary units: the
// load thread binds and decodes them every 50 ms while the update thread
// ticks and submits, the real-time null output returns their buffers and
// runs the units, and the main thread steps frames; then they stop and
// free.
TEST(StreamFeedConcurrency, TheLoadThreadFeedsEightStreamsWhileTicksAndTheOutputRun)
{
    OggOptions o;
    o.channels = 1;
    o.rate = 48000;
    o.frames = 24000;
    o.comments = {"LoopStart=0", "LoopEnd=24000", "PeriodNum=1", "P=0,480", "Ver=0001"};
    std::vector<uint8_t> bytes = encodeOggVorbis(o);
    TestStreamRequest r = streamRequest(0, 2, 0);
    r.u32(R::TYPE, 1).u16(R::LINK, 0xFFFF).u16(R::PAN, 64).u32(R::CURVES, 0xFFFFFFFF).u32(R::CURVES + 4, 0xFFFFFFFF);
    r.u16(R::USER + 8, 300); // user field 12: the auxiliary value
    auto* table = new rSoundStreamRequest;
    const TestStreamSource source{
        "snd\\music", uint32_t(bytes.size()), o.frames, 1, 48000, 0, 0, rSoundSourceOggVorbis::DTI().getID(), 3};
    SoundTestStream stream(buildStreamTable({source}, {r}).bytes());
    ASSERT_TRUE(table->load(stream.get()));
    auto* ogg = new rSoundSourceOggVorbis;
    KxMemoryStream memory(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(ogg->load(&memory));
    table->getSourceEntryAt(0)->mpSource = ogg;

    auto sound = std::make_unique<sSound>(0, 0, nullptr, platform::audio::AudioBackend::NullRealTime);
    sound->setUpdateSleepMs(1);
    sound->getNativeSystem()->enableAuxUnits(true);
    sound->getNativeSystem()->setAuxRequestField(12);
    for (intptr_t owner = 0; owner < 8; ++owner) {
        sound->requestStream2D(table, 0, owner);
    }
    // At least 800 ms of interplay; on a loaded machine (sanitizers, other
    // builds) go on until the streams have played, within a generous bound.
    const auto start = std::chrono::steady_clock::now();
    const auto least = start + std::chrono::milliseconds(800);
    const auto most = start + std::chrono::seconds(30);
    uint64_t progress = 0;
    uint32_t units = 0;
    for (auto now = start; now < most && (now < least || progress == 0 || units < 4);
         now = std::chrono::steady_clock::now()) {
        sound->move();
        {
            std::lock_guard update(sound->getUpdateLock());
            progress = std::max(progress, sound->getStreamProgress(table, 0, -1));
            uint32_t through = 0;
            for (uint32_t i = 0; i < sSound::kStreamHandleNum; ++i) {
                through += sound->getStreamVoice(i)->auxIndex >= 0;
            }
            units = std::max(units, through);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(progress, 0u) << "streams played";
    EXPECT_EQ(units, 4u) << "four streams went through the units";
    sound->stopAllStreamsNow();
    for (uint32_t i = 0; i < sSound::kStreamHandleNum; ++i) {
        std::lock_guard update(sound->getUpdateLock());
        EXPECT_EQ(sound->getStreamHandle(i).state, cSoundHandle::FREE);
    }
    sound.reset();
    table->release();
}

} // namespace
