#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/collision_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/registered_threads.h"
#include "engine/physics/material.h"
#include "engine/physics/phantom.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"
#include "platform/process.h"

namespace {

using namespace nPhysics;

System::InitParam smallSystem(uint32_t bodies = 4)
{
    System::InitParam p;
    p.mBodyCapacity = bodies;
    p.mConstraintCapacity = 8;
    p.mMaterialCount = 2;
    return p;
}

void countStep(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

TEST(PhysicsSystemFrame, ConstructionFillsTheStaticSlotsAndTheSettings)
{
    System::InitParam p = smallSystem(3);
    p.mMaterialCount = 0; // counts as one
    System system(p);
    EXPECT_EQ(system.getMaterialCount(), 1u);
    EXPECT_EQ(system.getSolverBodyCount(), 4u);
    EXPECT_EQ(system.getBodyFlags(3)->mWorker, 0x18001u);
    EXPECT_EQ(system.getSolverBody(3)->mOrientation.w, 1.0f);
    EXPECT_EQ(system.getPreviousState(3)->mSpare.mOrientation.w, 1.0f);
    EXPECT_EQ(system.getFrontState(3)->mOrientation.w, 1.0f);
    EXPECT_EQ(system.getMaterial(0)->mStaticFriction, 2.0f);
    EXPECT_EQ(system.getMaterial(0)->mKineticFriction, 1.4f);

    const System::Settings& s = system.getSettings();
    EXPECT_FLOAT_EQ(s.mGravityPerStep.y, -980.0f / 3600.0f);
    EXPECT_FLOAT_EQ(s.mWorldScale.x, 1.0f / 40000.0f);
    EXPECT_FLOAT_EQ(s.mWorldScale.y, 1.0f / 20000.0f);
    EXPECT_FLOAT_EQ(s.mSolverVector.x, 1.0f / 1.4f);
    EXPECT_FLOAT_EQ(s.mIntegrationBlock[0], std::pow(0.9f, 1.0f / 60.0f));
    EXPECT_FLOAT_EQ(s.mContactTolerances[2], 3.0f);
    EXPECT_EQ(s.mSleepStepCount, 120u);
    EXPECT_EQ(system.getInterpolation(), 1.0f);

    // Every handle is bound to its own slot.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(system.getBody(i)->mIndex, i);
        EXPECT_EQ(system.getBody(i)->mpFlags, system.getBodyFlags(i));
    }
    EXPECT_EQ(system.getBody(3), nullptr);
}

using PhysicsSystemFrameDeathTest = ::testing::Test;

TEST_F(PhysicsSystemFrameDeathTest, MoreBodiesThanTheStaticContactListHoldsIsFatal)
{
    EXPECT_DEATH(System(smallSystem(4097)), "4096");
}

#ifndef NDEBUG
TEST_F(PhysicsSystemFrameDeathTest, QueuesRefuseAThreadWithoutAJobIndex)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto main = std::make_unique<sMain>();
            System system(smallSystem());
            RigidBody* body = system.createBody();
            std::thread other([&] { body->disable(); });
            other.join();
        },
        "job index");
}
#endif

// Frames of a given length: how many steps each frame runs and the
// interpolation factor after it.
TEST(PhysicsSystemFrame, AdvanceRunsFixedStepsAndInterpolates)
{
    struct Case {
        const char* what;
        float frame;
        std::vector<int> steps;
        std::vector<float> interpolation;
    };
    const Case cases[] = {
        {"frames of 1/120 s step every second frame, from the first",
         1.0f / 120,
         {1, 0, 1, 0},
         {0.5f, 1.0f, 0.5f, 1.0f}},
        {"frames of 1/60 s step once each", 1.0f / 60, {1, 1, 1}, {1.0f, 1.0f, 1.0f}},
        {"a long frame counts three frames", 1.0f, {3, 1}, {1.0f, 1.0f}},
        {"frames of 1/40 s", 1.0f / 40, {2, 1, 2}, {0.5f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        System system(smallSystem());
        std::atomic<int> steps{0};
        system.addStepCallback(&steps, &countStep);
        for (size_t f = 0; f < c.steps.size(); ++f) {
            const int before = steps.load();
            // The second long frame is a normal one.
            system.advance(f > 0 && c.frame == 1.0f ? 1.0f / 60 : c.frame);
            EXPECT_EQ(steps.load() - before, c.steps[f]) << "frame " << f;
            EXPECT_NEAR(system.getInterpolation(), c.interpolation[f], 1e-4f) << "frame " << f;
        }
    }
}

TEST(PhysicsSystemFrame, TheClockShiftNeitherSkipsNorRepeatsAStep)
{
    System system(smallSystem());
    std::atomic<int> steps{0};
    system.addStepCallback(&steps, &countStep);
    const float frame = 1.0f / 60;
    int frames = 0;
    bool shifted = false;
    while (frames < 7000) {
        const float before = system.getPreviousStepTime();
        system.advance(frame);
        ++frames;
        ASSERT_EQ(steps.load(), frames) << "frame " << frames;
        shifted |= system.getPreviousStepTime() < before;
        ASSERT_LE(system.getAccumulatedTime(), 101.0f);
    }
    EXPECT_TRUE(shifted);
}

TEST(PhysicsSystemFrame, StepCounterCountsStepsWithBodiesAndWraps)
{
    System system(smallSystem());
    system.simulate(); // no active body: not counted
    EXPECT_EQ(system.getStepCounter(), 0u);
    ASSERT_NE(system.createBody(), nullptr);
    system.preStep();
    for (uint32_t i = 0; i < System::kStepCounterWrap - 1; ++i)
        system.simulate();
    EXPECT_EQ(system.getStepCounter(), System::kStepCounterWrap - 1);
    system.simulate();
    EXPECT_EQ(system.getStepCounter(), 0u);
}

TEST(PhysicsSystemFrame, StaticSlotsTakeTheirMaterialsRowsEachStep)
{
    System system(smallSystem(2));
    system.getMaterial(1)->mRestitution = 0.25f;
    system.getMaterial(1)->mStaticFriction = 0.5f;
    system.createBody();
    system.preStep();
    system.simulate();
    const SolverBody& slot = *system.getSolverBody(3);
    EXPECT_EQ(slot.mMaterial.x, 1.25f);
    EXPECT_EQ(slot.mMaterial.y, 0.5f);
    EXPECT_EQ(slot.mMaterial.z, 1.4f);
    EXPECT_EQ(slot.getSolverFlags(), 1u);
}

TEST(PhysicsSystemFrame, ThreadCountsFollowTheMainSystem)
{
    const uint32_t cases[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {6, 4}, {16, 14}, {20, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(System::threadCountFor(c[0]), c[1]) << c[0] << " job threads";

    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(6);
    main->updateFrameTimer();
    System system(smallSystem());
    EXPECT_EQ(system.getThreadCount(), 4u);
}

struct JobLog {
    std::mutex lock;
    std::vector<uint32_t> jobs;
    std::set<std::thread::id> threads;
    void add(uint32_t job)
    {
        std::lock_guard guard(lock);
        jobs.push_back(job);
        threads.insert(std::this_thread::get_id());
    }
};
JobLog* gLog = nullptr;

void logJob(System&, uint32_t job)
{
    gLog->add(job);
}
void logJobTen(System&, uint32_t job)
{
    gLog->add(10 + job);
}

TEST(PhysicsSystemFrame, RunJobsUsesAtMostOneJobPerThread)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(6);
    main->updateFrameTimer();
    System system(smallSystem());
    system.preStep();
    ASSERT_EQ(system.getThreadsInUse(), 4u);

    struct Case {
        uint32_t count;
        std::vector<uint32_t> jobs;
    };
    const Case cases[] = {{0, {}}, {1, {0}}, {3, {0, 1, 2}}, {4, {0, 1, 2, 3}}, {9, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        JobLog log;
        gLog = &log;
        system.runJobs(&logJob, c.count);
        std::sort(log.jobs.begin(), log.jobs.end());
        EXPECT_EQ(log.jobs, c.jobs);
        EXPECT_EQ(log.threads.size(), c.jobs.size());
    }

    // A table runs each job's own function; too many jobs run here in order.
    const System::JobFunction table[6] = {&logJob, &logJobTen, &logJob, &logJobTen, &logJob, &logJobTen};
    JobLog log;
    gLog = &log;
    system.runJobTable(table, 3);
    std::sort(log.jobs.begin(), log.jobs.end());
    EXPECT_EQ(log.jobs, (std::vector<uint32_t>{0, 2, 11}));
    EXPECT_EQ(log.threads.size(), 3u);
    JobLog serial;
    gLog = &serial;
    system.runJobTable(table, 6);
    EXPECT_EQ(serial.jobs, (std::vector<uint32_t>{0, 11, 2, 13, 4, 15}));
    EXPECT_EQ(serial.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    gLog = nullptr;
}

std::atomic<int> gRegistered{0};

void countRegistered(System&, uint32_t)
{
    // A table filled by earlier systems of this process takes no more.
    if (gRegisteredThreads.find(platform::currentThreadId()) >= 0 ||
        gRegisteredThreads.getCount() == cRegisteredThreads::kCapacity)
        gRegistered.fetch_add(1);
}

TEST(PhysicsSystemFrame, ThreadsJoinTheRegisteredTableAndTheWorldLocksItsUpdate)
{
    auto collision = std::make_unique<sCollision>();
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(6);
    main->updateFrameTimer();
    System system(smallSystem());
    EXPECT_TRUE(collision->isLockEnabled());
    system.preStep();
    gRegistered = 0;
    // Job 0 runs here, on a thread that is no physics thread.
    system.runJobs(&countRegistered, 4);
    EXPECT_GE(gRegistered.load(), 3);
}

TEST(PhysicsSystemFrame, TheRunFlagFollowsThePauseSwitchAndSingleFrameSteps)
{
    struct Case {
        const char* what;
        bool pauseSwitch;
        bool mainPause;
        bool singleStep;
        bool run;
    };
    const Case cases[] = {
        {"running", false, false, false, true},
        {"the game's pause switch", true, false, false, false},
        {"the main system paused", false, true, false, false},
        {"paused with a single-frame step", false, true, true, true},
        {"the switch beats a single-frame step", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto main = std::make_unique<sMain>();
        main->setPause(c.mainPause);
        if (c.singleStep)
            main->step();
        main->updateFrameTimer();
        System system(smallSystem());
        std::atomic<int> steps{0};
        system.addStepCallback(&steps, &countStep);
        system.setPauseSwitch(c.pauseSwitch);
        system.preStep();
        EXPECT_EQ(system.getRunFlag(), c.run);
        // A paused frame neither starts nor waits.
        system.startStep();
        system.endStep();
        EXPECT_EQ(steps.load() > 0, c.run);
    }
}

TEST(PhysicsSystemFrame, PhantomQueuesJoinAndLeaveTheListAtThePreStep)
{
    System system(smallSystem());
    Phantom a, b, c;
    Shape sphere;
    Shape::setSphere(sphere, {1, 2, 3, 4});
    system.queuePhantomAdd(&a);
    system.queuePhantomAdd(&b);
    system.queuePhantomAdd(&a); // queued once
    system.queuePhantomAdd(&c);
    system.queuePhantomRemoval(&c); // added and removed in one frame
    b.setPendingShape(sphere);
    EXPECT_EQ(system.getPhantomCount(), 0u);
    EXPECT_EQ(b.mShape.mType, Shape::TYPE_NONE);
    system.preStep();
    EXPECT_EQ(system.getPhantomCount(), 2u);
    EXPECT_EQ(system.getFirstPhantom(), &a);
    EXPECT_EQ(a.mpNext, &b);
    EXPECT_EQ(b.mpNext, nullptr);
    EXPECT_EQ(b.mShape.mType, Shape::TYPE_SPHERE);
    EXPECT_EQ(b.mPendingUpdate, 0);

    // A pending shape of a phantom outside the list waits.
    c.setPendingShape(sphere);
    system.queuePhantomRemoval(&a);
    system.queuePhantomRemoval(&c);
    system.preStep();
    EXPECT_EQ(system.getPhantomCount(), 1u);
    EXPECT_EQ(system.getFirstPhantom(), &b);
    EXPECT_EQ(b.mpPrev, nullptr);
    EXPECT_EQ(c.mPendingUpdate, 1);
}

TEST(PhysicsSystemFrame, EndStepSwapsTheContactLists)
{
    System system(smallSystem());
    system.preStep();
    system.getBackContactCounts()[1] = 3;
    system.startStep();
    system.endStep();
    EXPECT_EQ(system.getContactCounts()[1], 3);
}

TEST(PhysicsSystemFrame, ConstraintsOfRestingOrDisabledBodiesAreSkipped)
{
    constexpr uint32_t kAsleep = BodyBit::kAsleep, kImmovable = BodyBit::kImmovable;
    constexpr uint32_t kDisabled = BodyBit::kDisabled, kOutside = BodyBit::kOutsideWorld;
    struct Case {
        uint32_t a, b;
        bool skipped;
    };
    const Case cases[] = {
        {0, 0, false},          {kAsleep, 0, false}, {kAsleep, kImmovable, true},
        {kDisabled, 0, true},   {0, kOutside, true}, {kAsleep, BodyBit::kNoForce, true},
        {kImmovable, 0, false},
    };
    System system(smallSystem());
    system.createBody();
    system.createBody();
    JointRecord* row = system.allocConstraintRow();
    ASSERT_NE(row, nullptr);
    JointItem* entry = system.findJointItem(row);
    entry->mBodyA = 0;
    entry->mBodyB = 1;
    system.preStep();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " " << c.b);
        system.getBodyFlags(0)->mWorker = c.a & ~kOutside;
        system.getBodyFlags(1)->mWorker = c.b & ~kOutside;
        // The step finds bodies outside from their boxes: a world smaller
        // than the boxes' margin leaves them outside.
        system.setWorldHalfSize(c.b & kOutside ? KxVector3(1, 1, 1) : KxVector3(40000, 20000, 40000));
        system.simulate();
        EXPECT_EQ((entry->mState & JointItem::kSkippedBit) != 0, c.skipped);
        EXPECT_EQ((row->mItem.mState & JointItem::kSkippedBit) != 0, c.skipped);
    }
}

TEST(PhysicsSystemFrame, ConstraintRowsKeepTheirTableDense)
{
    System system(smallSystem());
    JointRecord* rows[3];
    for (JointRecord*& r : rows)
        r = system.allocConstraintRow();
    system.findJointItem(rows[2])->mBodyA = 7;
    system.freeConstraintRow(rows[0]);
    EXPECT_EQ(system.getJointItemCount(), 2u);
    // The last entry moved into the freed one's place.
    EXPECT_EQ(system.getJointItems()[0].mRecordIndex, 2u);
    EXPECT_EQ(system.getJointItems()[0].mBodyA, 7u);
    EXPECT_EQ(system.findJointItem(rows[0]), nullptr);
    system.freeConstraintRow(rows[0]); // already free
    EXPECT_EQ(system.getJointItemCount(), 2u);
    // A reused row starts clean with its own number in word 3.
    rows[1]->mRows[0].mAxis.w = 5.0f;
    system.freeConstraintRow(rows[1]);
    system.freeConstraintRow(rows[2]);
    for (int i = 0; i < 3; ++i) {
        JointRecord* r = system.allocConstraintRow();
        EXPECT_EQ(r->mRows[0].mAxis.w, 0.0f);
        EXPECT_EQ(r->mItem.mRecordIndex, static_cast<uint32_t>(r - system.getJointRecord(0)));
    }
}

} // namespace
