#include "engine/physics/index_pool.h"

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nPhysics::IndexPool;

struct Pool {
    explicit Pool(uint32_t capacity) : buffer(3 * capacity, 0xDEADu) { pool.init(capacity, buffer.data()); }

    std::vector<uint32_t> active() const { return {pool.getDense(), pool.getDense() + pool.getActiveCount()}; }
    std::vector<uint32_t> inactive() const
    {
        const uint32_t* end = pool.getDense() + pool.getCapacity();
        return {end - pool.getInactiveCount(), end};
    }

    std::vector<uint32_t> buffer;
    IndexPool pool;
};

TEST(PhysicsIndexPool, WorkedExampleOfCapacityThree)
{
    Pool p(3);
    EXPECT_EQ(p.pool.alloc(), 0);
    EXPECT_EQ(p.pool.alloc(), 1);
    EXPECT_EQ(p.pool.alloc(), 2);
    EXPECT_EQ(p.pool.alloc(), -1);
    EXPECT_TRUE(p.pool.deactivate(1));
    EXPECT_TRUE(p.pool.free(0));
    EXPECT_EQ(p.pool.getDense()[0], 2u);
    EXPECT_EQ(p.pool.getDense()[2], 1u);
    EXPECT_EQ(p.pool.getActiveCount(), 1u);
    EXPECT_EQ(p.pool.getInactiveCount(), 1u);
    // The freed index is handed out again once the ring reaches it.
    EXPECT_EQ(p.pool.alloc(), 0);
}

TEST(PhysicsIndexPool, ReactivatingTheOnlyInactiveIndexMovesNoOther)
{
    Pool p(4);
    for (int i = 0; i < 3; ++i)
        p.pool.alloc();
    ASSERT_TRUE(p.pool.deactivate(0));
    EXPECT_EQ(p.active(), (std::vector<uint32_t>{2, 1}));
    ASSERT_TRUE(p.pool.reactivate(0));
    EXPECT_EQ(p.active(), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_TRUE(p.inactive().empty());
}

TEST(PhysicsIndexPool, RefusesIndicesInTheWrongState)
{
    Pool p(4);
    p.pool.alloc(); // 0 active
    p.pool.alloc(); // 1 active
    ASSERT_TRUE(p.pool.deactivate(1));
    struct Case {
        const char* what;
        bool (IndexPool::*op)(uint32_t);
        uint32_t index;
    };
    const Case cases[] = {
        {"deactivate an inactive index", &IndexPool::deactivate, 1},
        {"deactivate a free index", &IndexPool::deactivate, 2},
        {"reactivate an active index", &IndexPool::reactivate, 0},
        {"reactivate a free index", &IndexPool::reactivate, 3},
        {"free a free index", &IndexPool::free, 2},
        {"free past the capacity", &IndexPool::free, 4},
        {"deactivate past the capacity", &IndexPool::deactivate, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE((p.pool.*c.op)(c.index));
        EXPECT_EQ(p.active(), std::vector<uint32_t>{0});
        EXPECT_EQ(p.inactive(), std::vector<uint32_t>{1});
    }
    // A freed index does not count as in use afterwards (no double free).
    EXPECT_TRUE(p.pool.free(0));
    EXPECT_FALSE(p.pool.free(0));
    EXPECT_EQ(p.pool.getActiveCount(), 0u);
}

TEST(PhysicsIndexPool, ResetMakesEveryIndexFreeInOrder)
{
    Pool p(3);
    p.pool.alloc();
    p.pool.alloc();
    p.pool.deactivate(0);
    p.pool.reset();
    EXPECT_FALSE(p.pool.isActive(1));
    EXPECT_FALSE(p.pool.isInactive(0));
    EXPECT_EQ(p.pool.alloc(), 0);
    EXPECT_EQ(p.pool.alloc(), 1);
    EXPECT_EQ(p.pool.alloc(), 2);
}

// Random operations against a model of three sets and a FIFO of free indices.
TEST(PhysicsIndexPool, MatchesAReferenceModel)
{
    constexpr uint32_t kCapacity = 13;
    Pool p(kCapacity);
    std::set<uint32_t> active, inactive;
    std::deque<uint32_t> freeQueue;
    for (uint32_t i = 0; i < kCapacity; ++i)
        freeQueue.push_back(i);
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        const uint32_t index = rng() % (kCapacity + 1);
        switch (rng() % 4) {
            case 0: {
                const int32_t got = p.pool.alloc();
                if (freeQueue.empty()) {
                    EXPECT_EQ(got, -1);
                } else {
                    EXPECT_EQ(got, static_cast<int32_t>(freeQueue.front()));
                    active.insert(freeQueue.front());
                    freeQueue.pop_front();
                }
                break;
            }
            case 1: {
                const bool inUse = active.count(index) || inactive.count(index);
                EXPECT_EQ(p.pool.free(index), inUse);
                if (inUse) {
                    active.erase(index);
                    inactive.erase(index);
                    freeQueue.push_back(index);
                }
                break;
            }
            case 2:
                EXPECT_EQ(p.pool.deactivate(index), active.count(index) == 1);
                if (active.erase(index))
                    inactive.insert(index);
                break;
            default:
                EXPECT_EQ(p.pool.reactivate(index), inactive.count(index) == 1);
                if (inactive.erase(index))
                    active.insert(index);
                break;
        }
        std::vector<uint32_t> a = p.active(), in = p.inactive();
        std::sort(a.begin(), a.end());
        std::sort(in.begin(), in.end());
        ASSERT_EQ(a, std::vector<uint32_t>(active.begin(), active.end())) << "step " << step;
        ASSERT_EQ(in, std::vector<uint32_t>(inactive.begin(), inactive.end())) << "step " << step;
        for (uint32_t i : active)
            ASSERT_EQ(p.pool.getDense()[p.pool.getPosition(i)], i);
    }
}

} // namespace
