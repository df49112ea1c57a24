#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/property/property_list.h"

namespace {

// Threads build, check and clear their own lists at once; the pool's free
// list and blocks are shared, and the pool grows past its static block.
TEST(KxPropertyPoolConcurrency, ListsOnManyThreadsKeepTheirOwnEntries)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    constexpr uint32_t kEntries = 1500;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            uint32_t values[kEntries] = {};
            for (int round = 0; round < kRounds; ++round) {
                KxPropertyList list;
                for (uint32_t i = 0; i < kEntries; ++i) {
                    values[i] = static_cast<uint32_t>(t * 100000 + i);
                    if (!list.addProperty(KxProperty::initU32(nullptr, "v", &values[i])))
                        failures.fetch_add(1);
                }
                uint32_t i = 0;
                for (const KxProperty* e = list.getTail(); e; e = e->mpPrev, ++i)
                    if (e->mpValue != &values[i] || e->getU32() != static_cast<uint32_t>(t * 100000 + i))
                        failures.fetch_add(1);
                if (i != kEntries)
                    failures.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    KxPropertyList::releasePool();
}

} // namespace
