#include "engine/network/platform/net_clock.h"

#include <mutex>

#include "platform/clock.h"
#include "platform/thread.h"

KxNetClock& KxNetClock::instance()
{
    static KxNetClock clock;
    return clock;
}

KxNetClock::KxNetClock()
{
    mLast = read();
}

uint32_t KxNetClock::read() const
{
    return mpSource ? mpSource(mpSourceUser) : platform::milliseconds();
}

void KxNetClock::update()
{
    std::lock_guard hold(mLock);
    const uint32_t reading = read();
    mNow.store(mNow.load(std::memory_order_relaxed) + uint32_t(reading - mLast), std::memory_order_release);
    mLast = reading;
}

void KxNetClock::setSource(Source source, void* user)
{
    std::lock_guard hold(mLock);
    mpSource = source;
    mpSourceUser = user;
    mLast = read();
}

void KxNetClock::reset(Source source, void* user)
{
    std::lock_guard hold(mLock);
    mpSource = source;
    mpSourceUser = user;
    mLast = read();
    mNow.store(0, std::memory_order_release);
}

void KxNetClock::setSleeper(Sleeper sleeper, void* user)
{
    std::lock_guard hold(mLock);
    mpSleeper = sleeper;
    mpSleeperUser = user;
}

void KxNetClock::sleep(uint32_t milliseconds)
{
    Sleeper sleeper;
    void* user;
    {
        std::lock_guard hold(mLock);
        sleeper = mpSleeper;
        user = mpSleeperUser;
    }
    if (sleeper)
        sleeper(user, milliseconds);
    else
        platform::Thread::sleep(milliseconds);
}
