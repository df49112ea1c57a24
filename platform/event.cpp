#include "platform/event.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

// waitAll waits here, since a thread can wait on one condition only. A set
// wakes these waiters only while there are some: a waiter counts itself in
// before it first looks at the events, and a set looks at the count after
// its own lock is released, so one of them always sees the other.
std::mutex gAllLock;
std::condition_variable gAllChanged;
std::atomic<uint32_t> gAllWaiters{0};

} // namespace

Event::Event(bool manualReset, bool initiallySignalled) : mbSignalled(initiallySignalled), mbManualReset(manualReset) {}

void Event::set()
{
    {
        // Notified under the lock: a waiter may destroy the event as soon
        // as its wait returns.
        std::lock_guard<std::mutex> guard(mLock);
        mbSignalled = true;
        if (mbManualReset)
            mChanged.notify_all();
        else
            mChanged.notify_one();
    }
    if (gAllWaiters.load() != 0) {
        // Taking the lock orders this wake-up after a waiter's last look.
        std::lock_guard<std::mutex> guard(gAllLock);
        gAllChanged.notify_all();
    }
}

void Event::reset()
{
    std::lock_guard<std::mutex> guard(mLock);
    mbSignalled = false;
}

bool Event::takeLocked()
{
    if (!mbSignalled)
        return false;
    if (!mbManualReset)
        mbSignalled = false;
    return true;
}

bool Event::wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    if (timeoutMs == kWaitInfinite) {
        mChanged.wait(guard, [this] { return mbSignalled; });
        return takeLocked();
    }
    mChanged.wait_until(guard, waitDeadline(timeoutMs), [this] { return mbSignalled; });
    return takeLocked();
}

bool Event::waitAll(std::span<Event* const> events, uint32_t timeoutMs)
{
    if (events.empty())
        return true;
    if (events.size() > kMaxWaitCount)
        return false;
    // Locks are taken in address order, so two overlapping waits cannot
    // hold each other up.
    Event* sorted[kMaxWaitCount];
    std::copy(events.begin(), events.end(), sorted);
    const std::span<Event*> order(sorted, events.size());
    std::sort(order.begin(), order.end());
    if (order.front() == nullptr || std::adjacent_find(order.begin(), order.end()) != order.end())
        return false;

    // Takes every signal at once, or none.
    auto tryTakeAll = [&order] {
        for (Event* e : order)
            e->mLock.lock();
        const bool all = std::all_of(order.begin(), order.end(), [](Event* e) { return e->mbSignalled; });
        for (Event* e : order) {
            if (all)
                e->takeLocked();
            e->mLock.unlock();
        }
        return all;
    };

    const auto deadline = waitDeadline(timeoutMs == kWaitInfinite ? 0 : timeoutMs);
    gAllWaiters.fetch_add(1);
    std::unique_lock<std::mutex> guard(gAllLock);
    bool taken = tryTakeAll();
    while (!taken) {
        bool timedOut = false;
        if (timeoutMs == kWaitInfinite)
            gAllChanged.wait(guard);
        else
            timedOut = gAllChanged.wait_until(guard, deadline) == std::cv_status::timeout;
        taken = tryTakeAll();
        if (timedOut)
            break;
    }
    guard.unlock();
    gAllWaiters.fetch_sub(1);
    return taken;
}

} // namespace platform
