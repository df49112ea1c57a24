#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/sound/sound_system.h"
#include "platform/clock.h"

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
    void waitUntilParked(int threads)
    {
        std::unique_lock guard(mLock);
        mChanged.wait(guard, [&] { return mParked >= threads; });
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

// A sound system whose update and load threads stay parked, so that the test
// alone ticks and drains. Both must be parked: the update thread may still be
// in the real clock's sleep when the load thread parks, and would then tick
// during the test.
struct ParkedSound {
    static constexpr int kSoundThreadNum = 2;
    ParkingClock clock;
    sSound sound;

    explicit ParkedSound(platform::audio::AudioBackend backend = platform::audio::AudioBackend::Automatic,
                         const uint32_t* config = nullptr)
        : sound(0, 0, config, backend)
    {
        sound.setClock(clock);
        clock.waitUntilParked(kSoundThreadNum);
    }
    ~ParkedSound() { clock.release(); }
};
