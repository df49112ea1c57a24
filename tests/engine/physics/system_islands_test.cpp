#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/main_system.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/island_table.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"
#include "tests/engine/physics/step_columns.h"

namespace {

using namespace nPhysics;

constexpr uint32_t kBodies = 8;
constexpr uint32_t kGround = kBodies; // the static partner slot
constexpr uint32_t kNoGravity = 0x80;

// The step's last phases over pairs given by hand: bodies without gravity
// and without contact points stay still, so only the sleep rules move them.
struct IslandScene {
    explicit IslandScene(uint32_t jobThreads)
    {
        main = std::make_unique<sMain>();
        main->setJobThreadNum(jobThreads);
        main->updateFrameTimer();
        System::InitParam p;
        p.mBodyCapacity = kBodies;
        p.mPairCapacity = 64;
        p.mConstraintCapacity = 4;
        p.mMaterialCount = 1;
        system = std::make_unique<System>(p);
        for (uint32_t i = 0; i < kBodies; ++i) {
            RigidBody* body = system->createBody();
            body->mpParam->mInverseMass = 1.0f;
            body->mpFlags->mWorker = kNoGravity;
        }
        manifolds.resize(p.mPairCapacity);
    }
    ~IslandScene()
    {
        system.reset();
        main.reset();
    }

    void touch(uint32_t a, uint32_t b)
    {
        const uint32_t m = static_cast<uint32_t>(pairs.size());
        pairs.push_back({a, b, 0, b == kGround ? 0x8000u : 0u, 1, m, 1, a | b << 16});
        if (b == kGround) {
            grounded.push_back(a);
        }
    }

    void step(bool solverFirst = false)
    {
        system->preStep();
        std::vector<FloatBox> boxes(kBodies);
        system->predict(boxes.data());
        std::vector<uint32_t> inWorld;
        for (uint32_t i = 0; i < kBodies; ++i) {
            inWorld.push_back(i);
        }
        if (solverFirst) {
            system->prepareSolver(manifolds.data(), grounded.data(), static_cast<uint32_t>(grounded.size()));
        }
        system->prepareIslandInput(pairs.data(), static_cast<uint32_t>(pairs.size()), inWorld.data(), kBodies);
        if (!solverFirst) {
            system->prepareSolver(manifolds.data(), grounded.data(), static_cast<uint32_t>(grounded.size()));
        }
        system->buildIslands();
        system->startSolver();
        system->sleepPass();
    }

    bool asleep(uint32_t body) const { return system->getBody(body)->mpFlags->mWorker & 0x10; }
    uint32_t island(uint32_t body) const { return system->getIslandNumbers()[body] & 0xFF; }
    const IslandRecord& record(uint32_t body) { return system->getIslandTable().get(island(body)); }

    std::unique_ptr<sMain> main;
    std::unique_ptr<System> system;
    std::vector<BroadPhasePair> pairs;
    std::vector<uint32_t> grounded;
    std::vector<ContactManifold> manifolds;
};

class SystemIslands : public testing::TestWithParam<uint32_t> {};

TEST_P(SystemIslands, APileSleepsAfterItsQuietStepsAndAJoiningBodyWakesIt)
{
    IslandScene s(GetParam());
    ASSERT_EQ(s.system->getThreadCount(), GetParam() == 1 ? 1u : 4u);
    s.touch(0, kGround);
    s.touch(0, 1);
    s.touch(1, 2);
    for (int i = 0; i < 120; ++i) {
        s.step();
    }
    EXPECT_EQ(s.island(0), s.island(2));
    EXPECT_EQ(s.record(0).mRestCounter, 120u);
    EXPECT_EQ(s.record(0).mAge, 119u);
    EXPECT_FALSE(s.asleep(0) || s.asleep(1) || s.asleep(2));
    s.step(); // the 121st quiet step finds the counter at 120
    EXPECT_TRUE(s.asleep(0) && s.asleep(1) && s.asleep(2));
    s.step();
    EXPECT_TRUE(s.asleep(0) && s.asleep(1) && s.asleep(2)) << "a sleeping pile keeps its island";

    // Body 3 lands on the pile: a new member sum, a new island, all woken.
    s.touch(2, 3);
    s.step();
    for (const uint32_t b : {0u, 1u, 2u, 3u}) {
        EXPECT_FALSE(s.asleep(b)) << b;
        EXPECT_EQ(s.island(b), s.island(0));
    }
    EXPECT_EQ(s.record(0).mRestCounter, 1u);
    EXPECT_EQ(s.record(0).mAge, 0u);
    for (int i = 0; i < 120; ++i) {
        s.step();
    }
    EXPECT_TRUE(s.asleep(0) && s.asleep(3));
}

TEST_P(SystemIslands, BodiesInNoIslandSleepByTheirOwnCounters)
{
    IslandScene s(GetParam());
    s.touch(4, kGround);
    s.touch(5, kGround);
    for (int i = 0; i < 120; ++i) {
        s.step();
    }
    EXPECT_EQ(s.island(4), IslandTable::kNone);
    EXPECT_EQ(s.system->getBody(4)->mpParam->mSleepCounter, 119u);
    EXPECT_FALSE(s.asleep(4));
    s.step();
    EXPECT_TRUE(s.asleep(4) && s.asleep(5));
    EXPECT_FALSE(s.asleep(6)) << "a body touching nothing has no level and never sleeps";

    // Woken by game code: only the body itself; no island wakes with it.
    s.system->preStep(); // publishes the sleep to the front flags
    s.system->getBody(4)->wakeUp();
    s.step();
    EXPECT_FALSE(s.asleep(4));
    EXPECT_TRUE(s.asleep(5));
}

TEST_P(SystemIslands, GameCodeWakingOneMemberWakesItsIsland)
{
    IslandScene s(GetParam());
    s.touch(0, kGround);
    s.touch(0, 1);
    s.touch(1, 2);
    s.touch(3, kGround);
    s.touch(3, 4);
    for (int i = 0; i < 121; ++i) {
        s.step();
    }
    ASSERT_TRUE(s.asleep(0) && s.asleep(2) && s.asleep(3));
    s.system->preStep();
    s.system->getBody(2)->wakeUp();
    s.system->preStep(); // the wake pass alone
    EXPECT_FALSE(s.asleep(0) || s.asleep(1) || s.asleep(2));
    EXPECT_EQ(s.record(0).mRestCounter, 0u);
    EXPECT_TRUE(s.asleep(3) && s.asleep(4));
}

TEST(SystemSolver, StopsFallingStacksWithTheSameBitsOnAnyThreadCount)
{
    const std::vector<SolverBody> one = step_columns::run(1, 4);
    const std::vector<SolverBody> four = step_columns::run(6, 4);
    ASSERT_EQ(one.size(), four.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(std::memcmp(&one[i], &four[i], sizeof(SolverBody)), 0) << "body " << i;
    }
}

TEST(SystemIslandsStep, AStepWithoutActiveBodiesLeavesNoIslandsOrBatches)
{
    IslandScene s(1);
    s.touch(0, kGround);
    s.touch(0, 1);
    s.step();
    ASSERT_EQ(s.system->getIslandTable().getCount(), 1u);
    ASSERT_EQ(s.system->getBatchTable().mSetCount, 1u);
    for (uint32_t b = 0; b < kBodies; ++b) {
        s.system->getBody(b)->disable();
    }
    s.system->preStep();
    s.system->simulate();
    EXPECT_EQ(s.system->getIslandTable().getCount(), 0u);
    EXPECT_EQ(s.system->getBatchTable().mSetCount, 0u);
}

TEST(SystemIslandsStep, TheSolverPreparedBeforeTheIslandInputHoldsEveryPair)
{
    IslandScene s(1);
    s.touch(0, kGround);
    s.step();
    for (uint32_t b = 1; b < kBodies; ++b) {
        s.touch(b - 1, b);
    }
    s.step(true);
    EXPECT_EQ(s.system->getBatchTable().mContactTotal, kBodies);
}

INSTANTIATE_TEST_SUITE_P(Threads, SystemIslands, testing::Values(1u, 6u), [](const auto& info) {
    return info.param == 1 ? std::string("OneThread") : std::string("FourThreads");
});

TEST(IslandTable, MatchesByMemberSumAndSharesTheLastNumber)
{
    // Members {0, 3} and {1, 2} have the same sum: kept as one hash, the
    // second set continues the first's island.
    constexpr uint32_t kSlots = 600;
    std::vector<uint32_t> numbers(kSlots + 1);
    std::vector<uint32_t> bodies;
    for (uint32_t i = 0; i < kSlots; ++i) {
        bodies.push_back(i);
    }
    IslandTable table;
    IslandScratch scratch;
    auto build = [&](const std::vector<BroadPhasePair>& pairs) {
        IslandTable::Input in;
        in.mpPairs = pairs.data();
        in.mPairCount = static_cast<uint32_t>(pairs.size());
        in.mBodyCount = kSlots;
        in.mStaticCount = 1;
        in.mpBodies = bodies.data();
        in.mInWorldCount = kSlots;
        in.mpIslandNumbers = numbers.data();
        table.build(in, scratch);
        table.resetNoIsland();
    };
    build({{0, 3, 0, 0, 0, 0, 0, 0}});
    ASSERT_EQ(table.getCount(), 1u);
    EXPECT_EQ(table.get(0).mHash, (1u + 4u) * IslandTable::kHashFactor);
    EXPECT_EQ(table.get(0).mFlags, IslandTable::kCreated);
    build({{1, 2, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(table.get(0).mFlags, IslandTable::kCreated | IslandTable::kContinues);
    EXPECT_EQ(table.get(0).mAge, 1u);
    EXPECT_EQ(numbers[0], IslandTable::kNone);
    EXPECT_EQ(numbers[kSlots], IslandTable::kNone) << "static slots are in no island";

    // 300 pairs: the islands past the 255th all read 255, whose record is
    // reset every step.
    std::vector<BroadPhasePair> many;
    for (uint32_t i = 0; i < 300; ++i) {
        many.push_back({2 * i, 2 * i + 1, 0, 0, 0, 0, 0, 0});
    }
    build(many);
    EXPECT_EQ(table.getCount(), 256u);
    EXPECT_EQ(numbers[2 * 254], 254u);
    EXPECT_EQ(numbers[2 * 255], IslandTable::kNone);
    EXPECT_EQ(numbers[2 * 299 + 1], IslandTable::kNone);
    EXPECT_EQ(table.get(IslandTable::kNone).mFlags, IslandTable::kCreated | IslandTable::kContinues);
}

} // namespace
