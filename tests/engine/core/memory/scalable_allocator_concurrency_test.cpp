#include "engine/core/memory/scalable_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// A block in flight: its owner fills it with one byte value, the freeing
// thread checks every byte, so two live blocks that overlap show up.
struct Block {
    unsigned char* p;
    uint32_t size;
    unsigned char fill;
};

// Blocks handed from one thread to the other.
class Inbox {
public:
    void post(std::vector<Block>& blocks)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mBlocks.insert(mBlocks.end(), blocks.begin(), blocks.end());
        blocks.clear();
    }

    std::vector<Block> take()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        std::vector<Block> blocks;
        blocks.swap(mBlocks);
        return blocks;
    }

private:
    std::mutex mMutex; // guards mBlocks
    std::vector<Block> mBlocks;
};

struct Worker {
    KxScalableAllocator& allocator;
    Inbox& mine;
    Inbox& other;
    uint32_t seed;
    std::atomic<uint32_t>& finished;
    uint32_t allocationFailures = 0;
    uint32_t corruptBlocks = 0;

    void checkAndFree(const Block& block, std::vector<unsigned char>& reference)
    {
        std::memset(reference.data(), block.fill, block.size);
        if (allocator.sizeOf(block.p) != block.size || std::memcmp(block.p, reference.data(), block.size) != 0)
            ++corruptBlocks;
        allocator.free(block.p);
    }

    void run(int rounds)
    {
        std::mt19937 random(seed);
        std::vector<unsigned char> reference(4096);
        std::vector<Block> outgoing;
        std::vector<Block> local;
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < 12; ++i) {
                const uint32_t size = random() % 4 == 0 ? 1 + random() % 63 : 64 + random() % 4000;
                const uint32_t align = 16u << (random() % 4);
                auto* p = static_cast<unsigned char*>(allocator.allocate(size, align));
                if (!p || reinterpret_cast<uintptr_t>(p) % align != 0) {
                    ++allocationFailures;
                    continue;
                }
                const Block block{p, size, static_cast<unsigned char>(1 + random() % 255)};
                std::memset(p, block.fill, size);
                // Most go to the other thread; some are freed here.
                (i % 3 == 0 ? local : outgoing).push_back(block);
            }
            other.post(outgoing);
            for (const Block& block : mine.take())
                checkAndFree(block, reference);
            if (round % 4 == 3) {
                for (const Block& block : local)
                    checkAndFree(block, reference);
                local.clear();
            }
        }
        for (const Block& block : local)
            checkAndFree(block, reference);
        // Keep taking the other thread's blocks until it is done too, so
        // that what is in flight stays bounded.
        finished.fetch_add(1);
        while (finished.load() < 2) {
            for (const Block& block : mine.take())
                checkAndFree(block, reference);
            std::this_thread::yield();
        }
        for (const Block& block : mine.take())
            checkAndFree(block, reference);
    }
};

TEST(ScalableAllocatorConcurrency, CrossThreadFreesKeepBlocksApartAndBalanceUsage)
{
    auto* allocator = new KxScalableAllocator;
    ASSERT_TRUE(allocator->initialize("Stress", 0, 16 << 20, 0x06, 4, 6));
    const uint32_t usedBefore = allocator->getUsedSize();

    Inbox inboxA;
    Inbox inboxB;
    std::atomic<uint32_t> finished{0};
    Worker a{*allocator, inboxA, inboxB, 1234, finished};
    Worker b{*allocator, inboxB, inboxA, 5678, finished};
    std::thread threadA([&] { a.run(5000); });
    std::thread threadB([&] { b.run(5000); });
    threadA.join();
    threadB.join();

    EXPECT_EQ(a.allocationFailures + b.allocationFailures, 0u);
    EXPECT_EQ(a.corruptBlocks + b.corruptBlocks, 0u);
    EXPECT_EQ(allocator->getUsedSize(), usedBefore);
    EXPECT_GE(allocator->getMaxUsedSize(), allocator->getUsedSize());
    const KxScalableAllocator::TopLevelStats stats = allocator->getTopLevelStats();
    EXPECT_EQ(stats.nodeCount, 1u);
    EXPECT_EQ(stats.largestUnits, allocator->getRegionUnits());
    delete allocator;
}

// Four threads allocate, free their own blocks and each other's, and leave
// some alive. The shared figures must then equal what the live blocks count:
// freeing them one by one on one thread gives each block's share.
TEST(ScalableAllocatorConcurrency, FiguresAfterAMixedRunEqualWhatTheLiveBlocksCount)
{
    constexpr int kThreads = 4;
    auto* allocator = new KxScalableAllocator;
    ASSERT_TRUE(allocator->initialize("Figures", 0, 32 << 20, 0x06, 4, 6));
    const uint32_t usedBefore = allocator->getUsedSize();

    Inbox inboxes[kThreads];
    std::vector<void*> kept[kThreads];
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(100 + t);
            std::vector<Block> outgoing;
            for (int round = 0; round < 2000; ++round) {
                for (int i = 0; i < 8; ++i) {
                    const uint32_t size = random() % 3 == 0 ? random() % 64 : 64 + random() % 3000;
                    auto* p = static_cast<unsigned char*>(allocator->allocate(size, 16u << (random() % 3)));
                    if (!p) {
                        ++failures;
                        continue;
                    }
                    const uint32_t choice = random() % 8;
                    if (choice < 3)
                        allocator->free(p);
                    else if (choice < 7)
                        outgoing.push_back({p, size, 0});
                    else
                        kept[t].push_back(p);
                }
                inboxes[(t + 1) % kThreads].post(outgoing);
                for (const Block& block : inboxes[t].take())
                    allocator->free(block.p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failures.load(), 0);
    for (Inbox& inbox : inboxes) {
        for (const Block& block : inbox.take())
            kept[0].push_back(block.p);
    }

    const uint32_t liveBytes = allocator->getUsedSize() - usedBefore;
    EXPECT_GE(allocator->getMaxUsedSize(), allocator->getUsedSize());
    uint64_t freedBytes = 0;
    size_t liveBlocks = 0;
    for (std::vector<void*>& blocks : kept) {
        for (void* p : blocks) {
            const uint32_t before = allocator->getUsedSize();
            allocator->free(p);
            freedBytes += before - allocator->getUsedSize();
            ++liveBlocks;
        }
    }
    EXPECT_GT(liveBlocks, 1000u);
    EXPECT_EQ(freedBytes, liveBytes);
    EXPECT_EQ(allocator->getUsedSize(), usedBefore);
    EXPECT_EQ(allocator->getTopLevelStats().nodeCount, 1u);
    delete allocator;
}

} // namespace
