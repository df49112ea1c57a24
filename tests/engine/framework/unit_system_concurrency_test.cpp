#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/framework/unit_ref.h"
#include "tests/engine/framework/unit_fixture.h"

namespace {

constexpr uint32_t kParallelLine = 1;
constexpr uint32_t kChildLine = 5;

std::atomic<int> gChildrenDeleted{0};

class Child : public cUnit {
public:
    ~Child() override { ++gChildrenDeleted; }
};

// Each frame, from its job: kills its last child, creates and links a new
// one into another line and its groups, and swaps the reference it holds.
class Spawner : public cUnit {
public:
    ~Spawner() override { delete mpRef; }
    void move() override
    {
        if (cUnit* previous = mpRef ? mpRef->getUnit() : nullptr)
            previous->kill();
        auto* child = new Child;
        sUnit::mpInstance->addBottom(kChildLine, child, 1ull << (mMoves % 8 + 8));
        delete mpRef;
        mpRef = new cUnitRef(child);
        ++mMoves;
    }
    void lateUpdate() override { mLate = mpRef && mpRef->getUnit(); }

    cUnitRef* mpRef = nullptr;
    uint32_t mMoves = 0;
    bool mLate = false;
};

using UnitSystemConcurrency = UnitSystemFixture;

TEST_F(UnitSystemConcurrency, ParallelMovesCreateLinkKillAndReferenceUnits)
{
    main->setJobThreadNum(4);
    units->getLine(kChildLine).setParallel(false);
    std::vector<Spawner*> spawners;
    for (int i = 0; i < 48; ++i) {
        spawners.push_back(new Spawner);
        units->addBottom(kParallelLine, spawners.back(), 0);
    }
    gChildrenDeleted = 0;
    constexpr uint32_t kFrames = 12;
    for (uint32_t f = 0; f < kFrames; ++f)
        frame();
    for (Spawner* s : spawners) {
        EXPECT_EQ(s->mMoves, kFrames);
        EXPECT_TRUE(s->mLate);
    }
    // Every child but the last two of each spawner has been deleted: one is
    // alive, one is on its way out.
    EXPECT_EQ(units->getUnitNum(kChildLine), 48u * 2);
    EXPECT_EQ(gChildrenDeleted, int(48 * (kFrames - 2)));
}

TEST(UnitRefConcurrency, ReferencesComeAndGoWhileTheListIsWalked)
{
    class Still : public cUnit {};
    Still unit;
    unit.setState(cUnit::STATE_ACTIVE);
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (int i = 0; i < 5000; ++i) {
            cUnitRef a(&unit);
            auto* b = new cUnitRef(&unit);
            cUnitRef c(a);
            delete b;
        }
        done = true;
    });
    cUnitRef kept(&unit);
    while (!done)
        cUnitRef::getList()->updateAll();
    churn.join();
    EXPECT_EQ(kept.getUnit(), &unit);
    EXPECT_EQ(cUnitRef::getList()->getTail(), &kept);
}

} // namespace
