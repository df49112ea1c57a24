// The block pool's take and return paths on two threads, and messages to
// self pushed from a second thread while the network step drains them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_callback.h"

namespace {

struct Counter final : nNetwork::CallbackReceiver {
    void receive(int32_t, const void*, int32_t) override { ++count; }
    int count = 0;
};

TEST(BlockPoolConcurrency, TakeAndReturnOnTwoThreads)
{
    alignas(16) static uint8_t memory[64 * 1024];
    nNetwork::BlockPool pool;
    pool.setup(memory, sizeof(memory));
    const uint32_t blocks = pool.getBlockCount();
    std::atomic<bool> done{false};
    // Blocks pass from the taker to the returner through a small ring.
    constexpr int kSlots = 8;
    std::atomic<void*> handOver[kSlots] = {};
    std::thread returner([&] {
        while (!done.load(std::memory_order_acquire) || [&] {
            for (auto& h : handOver)
                if (h.load(std::memory_order_acquire))
                    return true;
            return false;
        }()) {
            for (auto& h : handOver)
                if (void* b = h.exchange(nullptr, std::memory_order_acq_rel))
                    pool.putBlock(b);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        void* b = pool.getBlock();
        if (!b)
            continue;
        static_cast<uint8_t*>(b)[0] = uint8_t(i);
        std::atomic<void*>& slot = handOver[i % kSlots];
        void* expected = nullptr;
        while (!slot.compare_exchange_weak(expected, b, std::memory_order_acq_rel))
            expected = nullptr;
    }
    done.store(true, std::memory_order_release);
    returner.join();
    EXPECT_EQ(pool.getFreeCount(), blocks);
}

TEST(CallbackConcurrency, MessagesToSelfFromASecondThread)
{
    alignas(16) static uint8_t memory[64 * 1024];
    nNetwork::BlockPool pool;
    pool.setup(memory, sizeof(memory));
    Counter counter;
    {
        nNetwork::Callback callback(&pool);
        callback.getEntry(0).mpParent = &counter;
        callback.getEntry(0).mBuffering = true;
        callback.mSelfBuffering = true;
        std::atomic<int> pushed{0};
        std::thread sender([&] {
            const char text[] = "to self";
            for (int i = 0; i < 2000; ++i)
                if (callback.push(0, 0, -1, text, sizeof(text)))
                    pushed.fetch_add(1, std::memory_order_relaxed);
        });
        for (int i = 0; i < 4000 && counter.count < 2000; ++i) {
            callback.update();
            std::this_thread::yield();
        }
        sender.join();
        callback.update();
        EXPECT_EQ(counter.count, pushed.load());
    }
    EXPECT_EQ(pool.getFreeCount(), pool.getBlockCount());
}

} // namespace
