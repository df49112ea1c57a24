#include "engine/physics/frame_arena.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using nPhysics::FrameArena;

uintptr_t address(void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(PhysicsFrameArena, PushesAlignAndPopsReturnTheSpaceLastInFirstOut)
{
    FrameArena arena;
    arena.create(1000, 64);
    EXPECT_EQ(arena.getCapacity(), 1024u);

    // An odd first push makes the next one pay an alignment gap.
    void* odd = arena.push(3, 1);
    EXPECT_EQ(address(odd) % FrameArena::kBlockAlignment, 0u);
    const uint32_t before = arena.getBytesInUse();
    EXPECT_EQ(before, 3u);

    void* a = arena.push(100, 128);
    void* b = arena.push(100, 128);
    EXPECT_EQ(address(a) % 128, 0u);
    EXPECT_EQ(address(a) - address(odd), 128u);
    EXPECT_EQ(address(b) - address(a), 128u);
    // The first pays 125 bytes of gap and 128 of size, the second 128.
    EXPECT_EQ(arena.getBytesInUse(), before + 125 + 128 + 128);
    EXPECT_EQ(arena.getDepth(), 3u);

    arena.pop(b);
    arena.pop(a);
    EXPECT_EQ(arena.getBytesInUse(), before);
    EXPECT_EQ(arena.push(100, 128), a);
    void* c = arena.push(16, 16);
    EXPECT_EQ(address(c) - address(a), 128u);
}

TEST(PhysicsFrameArena, ANewBlockStartsEmpty)
{
    FrameArena arena;
    arena.create(256, 4);
    arena.push(64, 16);
    arena.create(512, 4);
    EXPECT_EQ(arena.getBytesInUse(), 0u);
    EXPECT_EQ(arena.getDepth(), 0u);
    // The whole capacity is usable at once.
    EXPECT_NE(arena.push(512, 128), nullptr);
}

using PhysicsFrameArenaDeathTest = ::testing::Test;

TEST_F(PhysicsFrameArenaDeathTest, OverrunsAndUnbalancedPopsStopTheProgram)
{
    EXPECT_DEATH(
        {
            FrameArena arena;
            arena.create(256, 4);
            arena.push(200, 16);
            arena.push(64, 16);
        },
        "do not fit");
    EXPECT_DEATH(
        {
            FrameArena arena;
            arena.create(256, 2);
            arena.push(8, 16);
            arena.push(8, 16);
            arena.push(8, 16);
        },
        "outstanding");
    EXPECT_DEATH(
        {
            FrameArena arena;
            arena.create(256, 2);
            arena.pop();
        },
        "nothing outstanding");
}

} // namespace
