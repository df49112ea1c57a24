#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/key_sort.h"
#include "tests/engine/physics/box_world.h"

namespace {

using solver_test::BoxWorld;

// Four separate stacks: islands that share only the fixed floor.
std::vector<nPhysics::SolverBody> runStacks(uint32_t threads, size_t* batches)
{
    BoxWorld world;
    for (int column = 0; column < 4; ++column) {
        for (int level = 0; level < 3; ++level) {
            world.addBox({3.0f * static_cast<float>(column), 0.55f + 1.02f * static_cast<float>(level),
                          0.1f * static_cast<float>(level)},
                         {0.5f, 0.5f, 0.5f});
        }
    }
    world.addFloor();
    for (int step = 0; step < 60; ++step) {
        world.step(threads);
    }
    *batches = world.batchCount();
    return world.bodies();
}

TEST(SolverThreads, DisjointBatchesOnSeveralThreadsGiveTheSequentialResult)
{
    size_t batches = 0;
    const std::vector<nPhysics::SolverBody> sequential = runStacks(1, &batches);
    EXPECT_EQ(batches, 4u);
    for (const uint32_t threads : {2u, 4u}) {
        const std::vector<nPhysics::SolverBody> parallel = runStacks(threads, &batches);
        ASSERT_EQ(parallel.size(), sequential.size());
        EXPECT_EQ(std::memcmp(parallel.data(), sequential.data(), parallel.size() * sizeof(parallel[0])), 0)
            << threads << " threads";
    }
}

TEST(SolverThreads, SlicesSortedThenMergedFromBothEndsGiveTheSingleCallKeys)
{
    constexpr uint32_t kHalf = 512;
    std::mt19937 rng(5);
    std::vector<uint32_t> keys(2 * kHalf);
    std::vector<uint32_t> indices(2 * kHalf);
    for (uint32_t i = 0; i < 2 * kHalf; ++i) {
        keys[i] = rng() % 300 + (rng() % 2 ? 0x80000000u : 0u);
        indices[i] = i;
    }
    // Single call.
    std::vector<uint32_t> singleKeys = keys;
    std::vector<uint32_t> singleIndices = indices;
    std::vector<uint32_t> singleOut(2 * kHalf);
    nPhysics::sortKeys(singleKeys.data(), singleIndices.data(), singleOut.data(), 2 * kHalf);

    // Two slices, sorted on two threads, merged front and back on two threads.
    std::vector<uint32_t> sliceKeys = keys;
    std::vector<uint32_t> sliceIndices = indices;
    std::vector<uint32_t> sortedKeys(2 * kHalf);
    std::vector<std::thread> workers;
    for (uint32_t s = 0; s < 2; ++s) {
        workers.emplace_back([&, s] {
            nPhysics::sortKeys(sliceKeys.data() + s * kHalf, sliceIndices.data() + s * kHalf,
                               sortedKeys.data() + s * kHalf, kHalf);
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    workers.clear();
    // After the sort the key array holds the sorted indices.
    const uint32_t* runIndices = sliceKeys.data();
    std::vector<uint32_t> mergedKeys(2 * kHalf);
    std::vector<uint32_t> mergedIndices(2 * kHalf);
    workers.emplace_back([&] {
        nPhysics::mergeKeysFront(sortedKeys.data(), runIndices, sortedKeys.data() + kHalf, runIndices + kHalf,
                                 mergedKeys.data(), mergedIndices.data(), kHalf);
    });
    workers.emplace_back([&] {
        nPhysics::mergeKeysBack(sortedKeys.data(), runIndices, sortedKeys.data() + kHalf, runIndices + kHalf,
                                mergedKeys.data() + kHalf, mergedIndices.data() + kHalf, kHalf);
    });
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(mergedKeys, singleOut);
    // The same (key, index) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    std::vector<std::pair<uint32_t, uint32_t>> single;
    for (uint32_t i = 0; i < 2 * kHalf; ++i) {
        merged.emplace_back(mergedKeys[i], mergedIndices[i]);
        single.emplace_back(singleOut[i], singleKeys[i]);
    }
    std::sort(merged.begin(), merged.end());
    std::sort(single.begin(), single.end());
    EXPECT_EQ(merged, single);
}

} // namespace
