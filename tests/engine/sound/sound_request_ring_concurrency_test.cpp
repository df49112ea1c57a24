#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/sound/sound_system.h"
#include "tests/engine/sound/parking_clock.h"

namespace {

// Three producers queue numbered requests while the main thread steps frames
// and a consumer drains under the update lock (the update thread parked on its
// clock): every request arrives once, in its producer's order, or is counted
// as dropped.
TEST(SoundRequestRingConcurrency, ProducersFrameStepsAndTheConsumerAgree)
{
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 3000;
    ParkedSound parked;
    sSound& sound = parked.sound;
    sound.setSeEntryNum(64);
    std::atomic<bool> producing{true};
    std::atomic<int> finished{0};
    std::vector<int32_t> lastSeen(kProducers, -1);
    uint32_t received = 0;
    bool inOrder = true;

    auto drainOnce = [&] {
        std::lock_guard update(sound.getUpdateLock());
        sound.getSeRing().drain([&](const SoundRequestEntry& record) {
            inOrder = inOrder && record.requestNo > lastSeen[record.owner];
            lastSeen[record.owner] = record.requestNo;
            ++received;
        });
    };
    std::thread consumer([&] {
        while (producing.load()) {
            drainOnce();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int32_t i = 0; i < kPerProducer; ++i) {
                sound.stopSe(nullptr, i, p, false);
            }
            ++finished;
        });
    }
    while (finished.load() < kProducers) {
        sound.move();
        std::this_thread::yield();
    }
    for (std::thread& t : producers) {
        t.join();
    }
    sound.move();
    producing = false;
    consumer.join();
    drainOnce();

    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received + sound.getSeRing().getDropCount(), uint32_t(kProducers * kPerProducer));
    EXPECT_GT(received, 0u);
}

} // namespace
