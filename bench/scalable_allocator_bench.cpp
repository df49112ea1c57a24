// The scalable allocator against the C library's malloc and free: batches of
// mixed sizes (16-2048 bytes, one pseudo-random sequence for both) allocated,
// touched and freed in a scattered order, from 1 and 4 threads.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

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

BENCHMARK(scalableAllocator)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(systemMalloc)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
