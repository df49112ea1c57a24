#include "engine/sound/sound_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/sound/sound_system.h"

namespace {

// A clock a test moves in whole milliseconds; its sleep parks the calling
// thread until the clock is released, so the update thread stays out of the
// way while the test ticks.
class ParkingClock : public platform::Clock {
public:
    int64_t counter() override { return mNowMs.load(); }
    int64_t frequency() override { return 1000; }
    void sleep(uint32_t) override
    {
        std::unique_lock guard(mLock);
        ++mParked;
        mChanged.notify_all();
        mChanged.wait(guard, [&] { return mReleased; });
    }

    void advanceMs(int64_t ms) { mNowMs += ms; }
    void waitUntilParked()
    {
        std::unique_lock guard(mLock);
        mChanged.wait(guard, [&] { return mParked > 0; });
    }
    void release()
    {
        std::lock_guard guard(mLock);
        mReleased = true;
        mChanged.notify_all();
    }

private:
    std::atomic<int64_t> mNowMs{1000};
    std::mutex mLock;
    std::condition_variable mChanged;
    int mParked = 0;
    bool mReleased = false;
};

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
    ParkingClock clock;
    sSound sound;

    TickFixture()
    {
        sound.setClock(clock);
        clock.waitUntilParked();
    }
    ~TickFixture() override { clock.release(); }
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
