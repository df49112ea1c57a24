#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/physics/box_world.h"

namespace {

using solver_test::BoxWorld;

constexpr KxVector3 kUnitHalf{0.5f, 0.5f, 0.5f};

float speedOf(const nPhysics::SolverBody& b)
{
    return b.getLinearVelocity().length();
}

TEST(SolverLoop, BoxSettlesOnTheFloor)
{
    BoxWorld world;
    world.addBox({0.0f, 1.5f, 0.0f}, kUnitHalf);
    world.addFloor();
    for (int step = 0; step < 300; ++step) {
        world.step();
    }
    // Resting: centre half a unit up within the penetration allowance and the
    // bias's slack (0.01), speed below 1e-4 units per step, no sideways drift.
    const nPhysics::SolverBody& box = world.body(0);
    EXPECT_NEAR(box.mPosition.y, 0.5f, 0.01f);
    EXPECT_LT(speedOf(box), 1e-4f);
    EXPECT_NEAR(box.mPosition.x, 0.0f, 1e-4f);
    EXPECT_NEAR(box.mPosition.z, 0.0f, 1e-4f);
    EXPECT_EQ(world.manifolds()[0].getPointCount(), 4u);
}

TEST(SolverLoop, FiveStackedBoxesStandFor600Steps)
{
    BoxWorld world;
    for (int i = 0; i < 5; ++i) {
        world.addBox({0.0f, 0.5f + static_cast<float>(i), 0.0f}, kUnitHalf);
    }
    world.addFloor();
    std::vector<nPhysics::SolverBody> halfway;
    for (int step = 0; step < 600; ++step) {
        world.step();
        if (step == 299) {
            halfway = world.bodies();
        }
    }
    // Each box within 0.03 of its starting height (the stack compresses by a
    // few allowances), within 0.01 sideways (the boxes shuffle while the
    // stack first settles), no further than 5e-4 in the second half, upright
    // within 1e-3 and at rest.
    for (uint32_t i = 0; i < 5; ++i) {
        const nPhysics::SolverBody& box = world.body(i);
        SCOPED_TRACE(i);
        EXPECT_NEAR(box.mPosition.y, 0.5f + static_cast<float>(i), 0.03f);
        EXPECT_NEAR(box.mPosition.x, 0.0f, 0.01f);
        EXPECT_NEAR(box.mPosition.z, 0.0f, 0.01f);
        EXPECT_LT((box.getPosition() - halfway[i].getPosition()).length(), 5e-4f);
        EXPECT_GT(std::fabs(box.mOrientation.w), 1.0f - 1e-3f);
        EXPECT_LT(speedOf(box), 1e-3f);
    }
}

TEST(SolverLoop, RepeatedRunsAreBitIdentical)
{
    auto run = [] {
        BoxWorld world;
        for (int i = 0; i < 3; ++i) {
            world.addBox({0.1f * static_cast<float>(i), 0.6f + 1.05f * static_cast<float>(i), 0.0f}, kUnitHalf);
        }
        world.addBox({3.0f, 2.0f, 0.0f}, {0.5f, 0.25f, 0.75f});
        world.addFloor();
        for (int step = 0; step < 120; ++step) {
            world.step();
        }
        return world.bodies();
    };
    const auto first = run();
    const auto second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(first[0])), 0);
}

} // namespace
