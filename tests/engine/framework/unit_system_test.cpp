#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/framework/sync_point.h"
#include "engine/framework/unit_system.h"
#include "tests/engine/framework/unit_fixture.h"

namespace {

using UnitSystem = UnitSystemFixture;
using Log = std::vector<std::string>;

TEST_F(UnitSystem, NewUnitInitsAndRunsEveryPassInItsFirstFrame)
{
    Log log;
    auto* a = new LogUnit(&log, "a");
    units->getLine(3).setParallel(false);
    ASSERT_TRUE(units->addBottom(3, a, 0));
    frame();
    EXPECT_EQ(log, (Log{"a:init", "a:move", "a:post", "a:late"}));
    EXPECT_EQ(a->getState(), cUnit::STATE_ACTIVE);

    // The second and third passes take a new unit through init and move
    // themselves when the move pass has not seen it.
    log.clear();
    auto* b = new LogUnit(&log, "b");
    units->addBottom(4, b, 0);
    units->moveLineVariant(4);
    EXPECT_EQ(log, (Log{"b:init", "b:move", "b:post"}));
    log.clear();
    auto* c = new LogUnit(&log, "c");
    units->getLine(5).setParallel(false);
    units->addBottom(5, c, 0);
    units->moveLineWithPost(5);
    EXPECT_EQ(log, (Log{"c:init", "c:move", "c:post", "c:late"}));
}

TEST_F(UnitSystem, KilledUnitIsDeletedOneOrTwoMovePassesLater)
{
    const struct {
        bool killBeforePass; // killed in frame 1 before or after its line's move pass
        int deletedInFrame;
    } cases[] = {{true, 2}, {false, 3}};
    for (const auto& c : cases) {
        std::atomic<int>& deleted = newCounter();
        auto* u = new LogUnit(nullptr, "u", &deleted);
        units->addBottom(0, u, 0);
        frame(); // frame 0: active
        clock.advanceUs(16667);
        main->move();
        if (c.killBeforePass)
            u->kill();
        units->move();
        if (!c.killBeforePass)
            u->kill();
        units->moveAllVariant();
        units->moveAllWithPost();
        int frameNo = 1;
        while (deleted == 0 && frameNo < 5) {
            ++frameNo;
            frame();
        }
        EXPECT_EQ(frameNo, c.deletedInFrame) << c.killBeforePass;
        EXPECT_EQ(units->getUnitNum(0), 0u);
    }
}

TEST_F(UnitSystem, FixedUnitSurvivesKill)
{
    std::atomic<int>& deleted = newCounter();
    auto* u = new LogUnit(nullptr, "u", &deleted);
    u->setFix(true);
    units->addBottom(0, u, 0);
    u->kill();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(u->getState(), cUnit::STATE_ACTIVE);
}

TEST_F(UnitSystem, PauseFreezesAllThreePassesAndAStepRunsOneFrame)
{
    Log log;
    std::atomic<int>& deleted = newCounter();
    auto* fresh = new LogUnit(&log, "n");
    auto* dying = new LogUnit(nullptr, "d", &deleted);
    dying->setState(cUnit::STATE_DELETE);
    units->getLine(0).setParallel(false);
    units->addBottom(0, fresh, 0);
    units->addBottom(0, dying, 0);

    main->setPause(true);
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(fresh->getState(), cUnit::STATE_INIT);
    EXPECT_EQ(deleted, 0);
    // A pass called for one line is frozen too.
    units->moveLine(0);
    units->moveLineVariant(0);
    units->moveLineWithPost(0);
    EXPECT_TRUE(log.empty());

    main->step();
    frame();
    EXPECT_EQ(log, (Log{"n:init", "n:move", "n:post", "n:late"}));
    EXPECT_EQ(deleted, 1);

    log.clear();
    frame();
    EXPECT_TRUE(log.empty());
}

TEST_F(UnitSystem, PausedLineAndDisabledMoveGroupFreezeEveryState)
{
    const struct {
        bool pauseLine;
        uint64_t moveMask;
    } cases[] = {{true, ~0ull}, {false, ~(1ull << 20)}};
    for (const auto& c : cases) {
        Log log;
        std::atomic<int>& deleted = newCounter();
        auto* fresh = new LogUnit(&log, "n");
        auto* dying = new LogUnit(nullptr, "d", &deleted);
        auto* other = new LogUnit(&log, "o");
        units->addBottom(7, fresh, 1ull << 20);
        units->addBottom(7, dying, 1ull << 20);
        units->addBottom(8, other, 0);
        dying->setState(cUnit::STATE_DYING);
        units->getLine(7).setPause(c.pauseLine);
        units->mMoveGroupMask = c.moveMask;
        for (int i = 0; i < 3; ++i)
            frame();
        EXPECT_EQ(fresh->getState(), cUnit::STATE_INIT);
        EXPECT_EQ(dying->getState(), cUnit::STATE_DYING);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(other->getState(), cUnit::STATE_ACTIVE);
        EXPECT_EQ(std::count(log.begin(), log.end(), "n:init"), 0);

        units->getLine(7).setPause(false);
        units->mMoveGroupMask = ~0ull;
        frame();
        frame();
        EXPECT_EQ(deleted, 1);
        units->clear();
    }
}

TEST_F(UnitSystem, LinesBeyondTheCountMoveOnlyWhenCalledDirectly)
{
    Log log;
    auto* u = new LogUnit(&log, "u");
    units->getLine(60).setParallel(false);
    ASSERT_TRUE(units->addBottom(60, u, 0));
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(units->containsUnit(u));
    units->moveLine(60);
    EXPECT_EQ(log, (Log{"u:init", "u:move"}));
    units->removeUnit(u);
    delete u;
}

TEST_F(UnitSystem, LinkingRefusesWhatItCannotLink)
{
    LogUnit* u = new LogUnit(nullptr, "u");
    EXPECT_FALSE(units->addBottom(0, nullptr, 0));
    EXPECT_FALSE(units->addTop(64, u, 0));
    EXPECT_FALSE(units->removeUnit(u));
    EXPECT_FALSE(units->removeUnit(nullptr));
    ASSERT_TRUE(units->addBottom(1, u, 0));
    EXPECT_FALSE(units->addBottom(2, u, 0)); // already in a line
    EXPECT_EQ(u->getMoveLine(), 1u);

    LogUnit* top = new LogUnit(nullptr, "top");
    LogUnit* bottom = new LogUnit(nullptr, "bottom");
    units->addTop(1, top, 0);
    units->addBottom(1, bottom, 0);
    EXPECT_EQ(units->getLine(1).getHead(), top);
    EXPECT_EQ(units->getLine(1).getTail(), bottom);
    EXPECT_EQ(units->getUnitNum(1), 3u);
    EXPECT_TRUE(units->removeUnit(u));
    EXPECT_EQ(top->getNext(), bottom);
    EXPECT_EQ(bottom->getPrev(), top);
    EXPECT_EQ(u->getMoveLine(), cUnit::kNoLine);
    EXPECT_EQ(u->getNext(), nullptr);
    delete u;
}

TEST_F(UnitSystem, UnitsAppendedDuringASerialPassAreHandledUnlessTheTailAppendedThem)
{
    // Each spawner appends a new unit to its own line in its move.
    class Spawner : public LogUnit {
    public:
        using LogUnit::LogUnit;
        void move() override
        {
            LogUnit::move();
            if (mbSpawn) {
                mbSpawn = false;
                sUnit::mpInstance->addBottom(getMoveLine(), new LogUnit(mpLog, (mName + "+").c_str()), 0);
            }
        }
        bool mbSpawn = true;
    };
    Log log;
    units->getLine(0).setParallel(false);
    units->addBottom(0, new Spawner(&log, "a"), 0);
    units->addBottom(0, new LogUnit(&log, "b"), 0);
    units->moveLine(0);
    // a's child lands behind b, which reads it as its next.
    EXPECT_EQ(log, (Log{"a:init", "a:move", "b:init", "b:move", "a+:init", "a+:move"}));

    log.clear();
    units->getLine(1).setParallel(false);
    units->addBottom(1, new LogUnit(&log, "c"), 0);
    units->addBottom(1, new Spawner(&log, "t"), 0);
    units->moveLine(1);
    // t was read as the tail before it appended its child.
    EXPECT_EQ(log, (Log{"c:init", "c:move", "t:init", "t:move"}));
    EXPECT_EQ(units->getUnitNum(1), 3u);
}

TEST_F(UnitSystem, DeltaTimeIsTheLineScaleTimesTheFrame)
{
    auto* u = new LogUnit(nullptr, "u");
    units->addBottom(2, u, 0);
    units->getLine(2).mDeltaTime = 0.5f;
    frame();
    EXPECT_FLOAT_EQ(u->mDeltaTime, 0.5f * main->getDeltaTime());
}

TEST_F(UnitSystem, GroupsTakeTheMaskOrTheUnitsOwnAndTheSystemGroup)
{
    class GroupedUnit : public cUnit {
    public:
        uint64_t getUnitGroup() override { return 1ull << 40; }
        uint64_t getSystemGroup() override { return 1ull << 2; }
    };
    sUnit small(8, 10);
    auto* own = new GroupedUnit;
    auto* masked = new GroupedUnit;
    small.addBottom(0, own, 0);
    small.addBottom(0, masked, (1ull << 7) | (1ull << 12));
    EXPECT_EQ(own->mUnitGroup, (1ull << 40) | (1ull << 2));
    // Bit 12 is beyond the group count: it stays in the mask, in no array.
    EXPECT_EQ(masked->mUnitGroup, (1ull << 7) | (1ull << 12) | (1ull << 2));
    EXPECT_EQ(small.getGroup(2).mMembers.getLength(), 2u);
    EXPECT_EQ(small.getGroup(7).mMembers.getLength(), 1u);
    EXPECT_EQ(small.getGroup(12).mMembers.getLength(), 0u);

    small.addToGroups(masked, 1ull << 3);
    EXPECT_EQ(small.getGroup(7).mMembers.getLength(), 0u);
    EXPECT_EQ(small.getGroup(3).mMembers.getLength(), 1u);
    small.removeUnit(own);
    EXPECT_EQ(own->mUnitGroup, 0u);
    EXPECT_EQ(small.getGroup(2).mMembers.getLength(), 1u);
    delete own;

    // More members than one growth step.
    for (int i = 0; i < 40; ++i)
        small.addBottom(1, new GroupedUnit, 1ull << 9);
    EXPECT_EQ(small.getGroup(9).mMembers.getLength(), 40u);
    sUnit::mpInstance = units;
}

TEST_F(UnitSystem, DrawnOnlyWhenActiveShownInADrawnLineAndItsGroupsAreOn)
{
    auto* u = new LogUnit(nullptr, "u");
    EXPECT_FALSE(units->isUnitDrawn(u)); // in no line
    units->addBottom(0, u, 1ull << 30);
    EXPECT_FALSE(units->isUnitDrawn(u)); // state 1
    frame();
    EXPECT_TRUE(units->isUnitDrawn(u));
    u->setShown(false);
    EXPECT_FALSE(units->isUnitDrawn(u));
    u->setShown(true);
    units->getLine(0).setDraw(false);
    EXPECT_FALSE(units->isUnitDrawn(u));
    units->getLine(0).setDraw(true);
    units->mDrawGroupMask = ~(1ull << 30);
    EXPECT_FALSE(units->isUnitDrawn(u));
    EXPECT_FALSE(units->isDrawGroupEnabled(u));
}

TEST_F(UnitSystem, GroupAndLineNames)
{
    const struct {
        int32_t n;
        const char* group;
        const char* line;
    } cases[] = {
        {0, "SystemFilter", "Line0"},    {5, "SystemBaseModel", "Line5"}, {6, "SystemGroup6", "Line6"},
        {15, "SystemGroup15", "Line15"}, {16, "Group16", "Line16"},       {63, "Group63", "Line63"},
        {64, "undefined", "Undefined"},  {-1, "undefined", "Undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(units->getGroupName(static_cast<uint32_t>(c.n)), c.group) << c.n;
        EXPECT_STREQ(units->getLineName(c.n), c.line) << c.n;
    }
    EXPECT_STREQ(units->getGroup(4).mName.getText(), "SystemEffect");
}

TEST_F(UnitSystem, LineUnitPropertyAppendsOnlyToANumberedLine)
{
    KxPropertyList list;
    units->getLine(6).registerProperties(&list);
    const KxProperty* unitProp = list.find("Unit");
    ASSERT_NE(unitProp, nullptr);
    auto* u = new LogUnit(nullptr, "u");
    unitProp->setData(u);
    EXPECT_EQ(units->getUnitNum(6), 0u);
    EXPECT_EQ(u->getMoveLine(), cUnit::kNoLine);

    units->getLine(6).setNumber(6);
    unitProp->setData(u);
    EXPECT_EQ(units->getUnitNum(6), 1u);
    EXPECT_EQ(list.find("UnitNum")->getU32(), 1u);
    KxProperty first = *unitProp;
    first.mIndex = 0;
    EXPECT_EQ(first.getData(), u);
}

TEST_F(UnitSystem, ParallelLineRunsInitOnTheCallerAndMoveAsJobs)
{
    class ThreadUnit : public cUnit {
    public:
        void init() override { mInitThread = sMain::mpInstance->getJobThreadIndex(); }
        void move() override
        {
            ++mMoves;
            mMovedInJobRun = cSystem::isMultiThread();
        }
        void lateUpdate() override { mLateInJobRun = cSystem::isMultiThread(); }
        int32_t mInitThread = -2;
        std::atomic<int> mMoves{0};
        bool mMovedInJobRun = false;
        bool mLateInJobRun = false;
    };
    main->setJobThreadNum(4);
    frame(); // the thread count applies from a frame on
    std::vector<ThreadUnit*> all;
    for (int i = 0; i < 64; ++i) {
        all.push_back(new ThreadUnit);
        units->addBottom(9, all.back(), 0);
    }
    frame();
    for (ThreadUnit* u : all) {
        EXPECT_EQ(u->mInitThread, 0);
        EXPECT_EQ(u->mMoves, 1);
        EXPECT_TRUE(u->mMovedInJobRun);
        EXPECT_TRUE(u->mLateInJobRun);
    }
}

#ifndef NDEBUG
TEST_F(UnitSystem, RemovingTheUnitAPassHandlesNextStopsADebugBuild)
{
    class Remover : public cUnit {
    public:
        void move() override { sUnit::mpInstance->removeUnit(getNext()); }
    };
    EXPECT_DEATH(
        {
            units->getLine(0).setParallel(false);
            units->addBottom(0, new Remover, 0);
            units->addBottom(0, new LogUnit(nullptr, "next"), 0);
            units->moveLine(0);
        },
        "handles next");
}
#endif

TEST_F(UnitSystem, ShiftOriginReachesEveryUnitOfTheCountedLines)
{
    class ShiftUnit : public cUnit {
    public:
        void shiftOrigin(const KxVector3& offset, uint32_t) override { mShift += offset.x; }
        float mShift = 0.0f;
    };
    auto* a = new ShiftUnit;
    auto* b = new ShiftUnit;
    auto* beyond = new ShiftUnit;
    units->addBottom(0, a, 0);
    units->addBottom(48, b, 0);
    units->addBottom(50, beyond, 0);
    units->shiftOrigin({2.0f, 0.0f, 0.0f}, KxVector3::ZERO);
    EXPECT_EQ(a->mShift, 2.0f);
    EXPECT_EQ(b->mShift, 2.0f);
    EXPECT_EQ(beyond->mShift, 0.0f);
    units->removeUnit(beyond);
    delete beyond;
}

TEST_F(UnitSystem, ResetDeletesEveryUnitWithoutRunningIt)
{
    Log log;
    std::atomic<int>& deleted = newCounter();
    for (int i = 0; i < 3; ++i)
        units->addBottom(static_cast<uint32_t>(i), new LogUnit(&log, "u", &deleted), 1ull << 10);
    units->reset();
    EXPECT_EQ(deleted, 3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(units->getGroup(10).mMembers.getLength(), 0u);
    EXPECT_EQ(units->getLine(0).getHead(), nullptr);
}

} // namespace

namespace {

std::vector<int32_t> gSyncPoints;
void recordSyncPoint(int32_t point)
{
    gSyncPoints.push_back(point);
}

TEST_F(UnitSystem, PassesAnnounceTheirSyncPoints)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    sSyncPoint::mpInstance = &points;
    gSyncPoints.clear();
    for (int32_t p : {3, 1, 2})
        points.queue<&recordSyncPoint>(p, p);
    units->move();
    units->moveAllVariant();
    units->moveAllWithPost();
    EXPECT_EQ(gSyncPoints, (std::vector<int32_t>{1, 2, 3}));
    sSyncPoint::mpInstance = nullptr;
}

TEST_F(UnitSystem, ParallelLineLongerThanTheJobListMovesEveryUnitOnce)
{
    class CountUnit : public cUnit {
    public:
        void move() override { ++mMoves; }
        void lateUpdate() override { ++mLate; }
        std::atomic<int> mMoves{0};
        std::atomic<int> mLate{0};
    };
    main->setJobThreadNum(2);
    frame();
    std::vector<CountUnit*> all;
    for (int32_t i = 0; i < cJobList::kCapacity + 100; ++i) {
        all.push_back(new CountUnit);
        units->addBottom(11, all.back(), 0);
    }
    frame();
    int wrong = 0;
    for (CountUnit* u : all)
        wrong += u->mMoves != 1 || u->mLate != 1;
    EXPECT_EQ(wrong, 0);
}

} // namespace
