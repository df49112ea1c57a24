#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/sound/sound_request.h"
#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_table_writers.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

using Entry = rSoundBank::Entry;
using R = rSoundRequest::Request;

class SoundSystemConcurrency : public ResourceFixture {};

void countStart(void*, uintptr_t arg)
{
    reinterpret_cast<std::atomic<int>*>(arg)->fetch_add(1);
}

// Three producers start, change, pause and stop sound effects while the main
// thread steps frames, the update thread ticks on the real clock and the
// real-time null output mixes the voices they play.
TEST_F(SoundSystemConcurrency, ProducersFramesTicksAndTheRealTimeOutputShareTheSystem)
{
    XsewOptions o;
    o.rate = 48000;
    o.data = msadpcm::encode(toPcm16(makeTone(5000, 1, 48000, 500.0f)), 1, kAdpcmBlockAlign);
    o.loopEnd = 4999;
    writeNative("snd/loop.xsew", buildXsew(o).text());
    TestBankEntry wave = bankEntry(0, 0, Entry::FLAG_VOLUME_ENVELOPE);
    wave.path = "snd\\loop";
    wave.record.u32(4, rSoundSourceMSADPCM::DTI().getID()).u8(Entry::VOLUME, 127).u8(Entry::KEY_VOLUME + 1, 127);
    wave.record.u8(Entry::SUSTAIN, 127).u16(Entry::VOLUME_ENVELOPE + 6, 30);
    TestBankEntry tone = bankEntry(0, 0);
    tone.record.u8(Entry::NO_WAVE_MODE, 1).u8(Entry::VOLUME, 127).u8(Entry::KEY_VOLUME + 1, 127);
    writeNative("snd/bank.sbkr", buildBank({{0, 0, 1, 0}, {1, 1, 1, 0}}, {wave, tone}).text());
    std::vector<TestSeRequest> requests;
    for (uint16_t n = 0; n < 3; ++n) {
        TestSeRequest r = seRequest(n, 0);
        r.u32(R::TYPE, n == 2 ? 3 : 1).u16(R::LINK, n == 0 ? 1 : 0xFFFF).u16(R::BANK_REQUEST, n & 1);
        r.u16(R::PAN, 0xFFFF).u8(R::INSTANCE_LIMIT, 6).u8(R::EQUAL_PRIORITY, 1).u8(R::MATCH_MODE, 1);
        requests.push_back(r);
    }
    writeNative("snd/table.srqr", buildRequestTable(requests, {"snd\\bank"}).text());
    auto* table = static_cast<rSoundRequest*>(get(rSoundRequest::DTI(), "snd\\table", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(table, nullptr);

    auto sound = std::make_unique<sSound>(0, 0, nullptr, platform::audio::AudioBackend::NullRealTime);
    sound->setUpdateSleepMs(1);
    std::atomic<int> starts{0};
    sound->setStartCallback(&countStart, reinterpret_cast<uintptr_t>(&starts));
    std::atomic<bool> running{true};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; running.load(); ++i) {
                const float x = float((i * 7 + p * 13) % 40) - 20.0f;
                switch ((i + p) % 6) {
                    case 0:
                        sound->requestSe(table, 0, p, KxVector3(x, 0, 5));
                        break;
                    case 1:
                        sound->setSeVolume(table, -1, p, 0.5f, true, false);
                        break;
                    case 2:
                        sound->releaseSe(table, 0, p, false);
                        break;
                    case 3:
                        sound->pauseSe(nullptr, -1, p, false);
                        sound->resumeSe(nullptr, -1, p, false);
                        break;
                    case 4:
                        sound->requestSe2D(table, i % 3, p);
                        break;
                    default:
                        sound->addSePitch(table, 0, p, 100, false);
                        break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        sound->move();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    running = false;
    for (std::thread& t : producers) {
        t.join();
    }
    sound->stopAllSeNow();
    sound.reset();
    table->release();
    EXPECT_GT(starts.load(), 0);
}

} // namespace

// A producer thread feeds the external stream, pacing itself, while the
// update thread and the main thread tick, the frame step fades an EQ, and
// the real-time null output delivers buffer ends.
TEST(SoundExternalStreamConcurrency, ProducerPushesWhileTicksRun)
{
    sSound sound(0, 0, nullptr, platform::audio::AudioBackend::NullRealTime);
    sound.setUpdateSleepMs(1);
    constexpr intptr_t kId = 5;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> pushed{0};
    std::thread producer([&] {
        ASSERT_TRUE(sound.openPcmStream(kId, 16));
        sound.setPcmStreamChannels(kId, 2);
        sound.startPcmStream(kId);
        std::vector<uint8_t> block(1920, 0x10);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) {
            if (sound.canPushPcmStream(kId, 4) && sound.pushPcmStream(kId, block.data(), uint32_t(block.size()))) {
                ++pushed;
            }
            sound.padExternalStream(kId);
            sound.setPcmStreamVolume(kId, float(pushed.load() % 10) * 0.1f, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sound.isPcmStreamPlaying(kId);
        sound.closePcmStream(kId);
        done = true;
    });
    while (!done) {
        sound.tick();
        sound.move();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    producer.join();
    EXPECT_GT(pushed.load(), 0u);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::FREE);
}
