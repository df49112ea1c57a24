// The scalable allocator against the C library's malloc and free: batches of
// mixed sizes (16-2048 bytes, one pseudo-random sequence for both) allocated,
// touched and freed in a scattered order, from 1, 4 and 8 threads; and blocks
// allocated on one thread and freed on another (pairs of threads).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/core/memory/scalable_allocator.h"

namespace {

constexpr int kBatch = 64;
constexpr size_t kSizeCount = 4096;

const std::array<uint32_t, kSizeCount>& sizeSequence()
{
    static const std::array<uint32_t, kSizeCount> sizes = [] {
        std::array<uint32_t, kSizeCount> result{};
        uint32_t state = 0x12345678;
        for (uint32_t& size : result) {
            state = state * 1664525u + 1013904223u;
            size = 16 + (state >> 8) % (2048 - 16 + 1);
        }
        return result;
    }();
    return sizes;
}

// Set up as the game's heaps are: 32 KiB spans, six sub-managers, locking.
// It lives until the program ends.
KxScalableAllocator& heap()
{
    static KxScalableAllocator* allocator = [] {
        auto* created = new KxScalableAllocator;
        created->initialize("Bench", 0, 256u << 20, 0x06, 4, 6);
        return created;
    }();
    return *allocator;
}

template <class Allocate, class Free>
void runBatches(benchmark::State& state, Allocate allocate, Free release)
{
    const std::array<uint32_t, kSizeCount>& sizes = sizeSequence();
    size_t next = static_cast<size_t>(state.thread_index()) * 997;
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const uint32_t size = sizes[next++ % kSizeCount];
            auto* p = static_cast<unsigned char*>(allocate(size));
            if (!p) {
                state.SkipWithError("allocation failed");
                return;
            }
            p[0] = p[size - 1] = static_cast<unsigned char>(i);
            blocks[i] = p;
        }
        benchmark::ClobberMemory();
        // 37 is prime to the batch size: every block once, out of order.
        for (int i = 0; i < kBatch; ++i)
            release(blocks[(i * 37) % kBatch]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void scalableAllocator(benchmark::State& state)
{
    KxScalableAllocator& allocator = heap();
    runBatches(
        state, [&](uint32_t size) { return allocator.allocate(size, 16); }, [&](void* p) { allocator.free(p); });
}

void systemMalloc(benchmark::State& state)
{
    runBatches(
        state, [](uint32_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

// A single-producer, single-consumer ring of blocks between two threads.
class Handoff {
public:
    void push(void* p)
    {
        const uint32_t tail = mTail.load(std::memory_order_relaxed);
        while (tail - mHead.load(std::memory_order_acquire) == kSize)
            std::this_thread::yield();
        mSlots[tail % kSize] = p;
        mTail.store(tail + 1, std::memory_order_release);
    }
    void* pop()
    {
        const uint32_t head = mHead.load(std::memory_order_relaxed);
        while (mTail.load(std::memory_order_acquire) == head)
            std::this_thread::yield();
        void* p = mSlots[head % kSize];
        mHead.store(head + 1, std::memory_order_release);
        return p;
    }

private:
    static constexpr uint32_t kSize = 256;
    alignas(64) std::atomic<uint32_t> mHead{0};
    alignas(64) std::atomic<uint32_t> mTail{0};
    void* mSlots[kSize] = {};
};

// Even threads allocate and hand their blocks to the next odd thread, which
// frees them. Every thread runs the same number of iterations, so each ring
// is empty again when a run ends.
template <class Allocate, class Free>
void runHandoff(benchmark::State& state, Allocate allocate, Free release)
{
    static Handoff rings[4];
    const std::array<uint32_t, kSizeCount>& sizes = sizeSequence();
    Handoff& ring = rings[state.thread_index() / 2];
    const bool producer = state.thread_index() % 2 == 0;
    size_t next = static_cast<size_t>(state.thread_index()) * 997;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            if (producer) {
                const uint32_t size = sizes[next++ % kSizeCount];
                auto* p = static_cast<unsigned char*>(allocate(size));
                p[0] = p[size - 1] = static_cast<unsigned char>(i);
                ring.push(p);
            } else {
                release(ring.pop());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void scalableAllocatorHandoff(benchmark::State& state)
{
    KxScalableAllocator& allocator = heap();
    runHandoff(
        state, [&](uint32_t size) { return allocator.allocate(size, 16); }, [&](void* p) { allocator.free(p); });
}

void systemMallocHandoff(benchmark::State& state)
{
    runHandoff(
        state, [](uint32_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

BENCHMARK(scalableAllocator)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(systemMalloc)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(scalableAllocatorHandoff)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(systemMallocHandoff)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

} // namespace
