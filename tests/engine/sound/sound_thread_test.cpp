#include "engine/sound/sound_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/sound/sound_system.h"
#include "tests/engine/sound/parking_clock.h"

namespace {

// Holds a lock from another thread, as the frame step does.
class LockHolder {
public:
    explicit LockHolder(std::recursive_mutex& lock)
        : mThread([this, &lock] {
              std::lock_guard held(lock);
              mHeld = true;
              while (!mRelease) {
                  std::this_thread::yield();
              }
          })
    {
        while (!mHeld) {
            std::this_thread::yield();
        }
    }
    ~LockHolder()
    {
        mRelease = true;
        mThread.join();
    }

private:
    std::atomic<bool> mHeld{false};
    std::atomic<bool> mRelease{false};
    std::thread mThread;
};

struct TickFixture : ::testing::Test {
    ParkedSound parked;
    ParkingClock& clock = parked.clock;
    sSound& sound = parked.sound;
};

void countCall(void* object)
{
    ++*static_cast<int*>(object);
}

TEST_F(TickFixture, SkippedTicksAddTheirTimeAtTheNextOneWhileHooksRunEveryTick)
{
    int calls = 0;
    ASSERT_TRUE(sound.addUpdateHook(&calls, countCall));
    const uint32_t start = sound.getSoundTimeMs();
    {
        LockHolder frameStep(sound.getUpdateLock());
        for (int i = 0; i < 8; ++i) {
            clock.advanceMs(5);
            sound.tick();
        }
        EXPECT_EQ(sound.getSoundTimeMs(), start);
        EXPECT_EQ(calls, 8);
    }
    clock.advanceMs(2);
    sound.tick();
    EXPECT_EQ(sound.getSoundTimeMs() - start, 42u);
    EXPECT_EQ(calls, 9);
    clock.advanceMs(5);
    sound.tick();
    EXPECT_EQ(sound.getSoundTimeMs() - start, 47u);
    // The update thread may tick after the test body; calls lives here.
    sound.removeUpdateHook(&calls, countCall);
}

TEST_F(TickFixture, HooksNeedAnObjectAreLimitedToEightAndTheResetClearsThem)
{
    int calls[sSound::kUpdateHookNum + 1] = {};
    EXPECT_FALSE(sound.addUpdateHook(nullptr, countCall));
    for (uint32_t i = 0; i < sSound::kUpdateHookNum; ++i) {
        EXPECT_TRUE(sound.addUpdateHook(&calls[i], countCall));
    }
    EXPECT_FALSE(sound.addUpdateHook(&calls[sSound::kUpdateHookNum], countCall));
    sound.removeUpdateHook(&calls[0], countCall);
    sound.tick();
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(calls[1], 1);
    sound.reset();
    sound.tick();
    EXPECT_EQ(calls[1], 1);
}

TEST(SoundUpdateThread, TicksOnItsOwnAndEndsWithTheSystem)
{
    sSound sound;
    sound.setUpdateSleepMs(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint32_t soundTime = 0;
    while (soundTime < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard update(sound.getUpdateLock());
        soundTime = sound.getSoundTimeMs();
    }
    EXPECT_GE(soundTime, 20u);
    sound.shutdown();
}

} // namespace
