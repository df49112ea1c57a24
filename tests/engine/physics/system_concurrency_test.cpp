#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/main_system.h"
#include "engine/physics/ball_joint.h"
#include "engine/physics/cone_twist.h"
#include "engine/physics/hinge.h"
#include "engine/physics/muscle.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/step_barrier.h"
#include "engine/physics/system.h"

namespace {

using namespace nPhysics;

std::unique_ptr<sMain> mainWithJobThreads(uint32_t count)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(count);
    main->updateFrameTimer();
    return main;
}

// Job threads create and set up constraints under the system lock and
// queue some for removal on their own queues, without the lock;
// between rounds the pre-step deletes them. The pool must account for
// every record.
struct ConstraintWorker {
    void run(uint32_t job)
    {
        std::mt19937 rng(round * 16 + job);
        for (int i = 0; i < 40; ++i) {
            // Creation and set-up both write the system's constraint table.
            cSystem::ScopedLock lock(*system);
            Constraint::Object* c = system->createConstraint(*types[rng() % 4]);
            if (!c)
                continue;
            if (auto* ball = c->castTo(&Constraint::BallJoint::DTI())) {
                Constraint::BallJoint::Desc desc;
                desc.mpBodyA = &bodies[0];
                desc.mpBodyB = &bodies[1];
                static_cast<Constraint::BallJoint*>(ball)->setup(desc);
            }
            c->setEnabled(static_cast<uint16_t>(rng() % 2));
            if (rng() % 2 == 0 || c->mKind == Constraint::KIND_INVALID)
                system->releaseConstraint(c);
        }
    }

    System* system = nullptr;
    int round = 0;
    RigidBody bodies[2] = {RigidBody(0), RigidBody(1)};
    const KxDTI* types[4] = {&Constraint::BallJoint::DTI(), &Constraint::ConeTwist::DTI(), &Constraint::Hinge::DTI(),
                             &Constraint::Muscle::DTI()};
};

TEST(PhysicsSystemConcurrency, JobThreadsCreateAndQueueConstraintRemovals)
{
    auto main = mainWithJobThreads(4);
    System::InitParam param;
    param.mBodyCapacity = 8;
    param.mConstraintCapacity = 64;
    param.mMaterialCount = 1;
    System system(param);
    ConstraintWorker worker;
    worker.system = &system;

    for (int round = 0; round < 3; ++round) {
        worker.round = round;
        for (uint32_t job = 0; job < 8; ++job)
            main->addJob<&ConstraintWorker::run>(&worker, job);
        main->runJobs();
        system.preStep();

        std::set<uint32_t> seen;
        for (uint32_t item = 0; item < system.getJointItemCount(); ++item) {
            const uint32_t record = system.getJointItems()[item].mRecordIndex;
            ASSERT_TRUE(seen.insert(record).second);
            ASSERT_EQ(system.getItemIndexOfRecord(record), item);
        }
        EXPECT_EQ(system.getJointItemCount() + system.getFreeJointRecordCount(), param.mConstraintCapacity);
        EXPECT_EQ(system.getReleasedConstraintCount(), 0u);
        uint32_t recordsHeld = 0;
        uint32_t live = 0;
        for (Constraint::Object* c = system.getLiveConstraints(); c; c = c->mNode.mpNext) {
            ++live;
            recordsHeld += c->getRecord() ? 1 : 0;
            if (auto* ball = c->castTo(&Constraint::BallJoint::DTI()))
                recordsHeld += static_cast<Constraint::BallJoint*>(ball)->getAngularRecord() ? 1 : 0;
        }
        EXPECT_EQ(live, system.getLiveConstraintCount());
        EXPECT_EQ(recordsHeld, system.getJointItemCount());
    }
}

// Sixteen job threads drive their own bodies while the physics worker runs
// the frame's steps: forces, states, activation changes, removals and new
// bodies, and step callbacks added and removed while they run.
struct FrameWorker {
    static constexpr uint32_t kJobs = 16;
    static constexpr uint32_t kBodiesPerJob = 6;

    static void onStep(void* data)
    {
        static_cast<std::atomic<uint32_t>*>(data)->fetch_add(1, std::memory_order_relaxed);
    }

    void run(uint32_t job)
    {
        std::mt19937 rng(frame * 31 + job);
        for (uint32_t k = 0; k < kBodiesPerJob; ++k) {
            RigidBody*& body = bodies[job][k];
            if (!body) {
                std::lock_guard slot(system->getSlotLock());
                body = system->createBody();
                if (!body)
                    continue;
            }
            KxVector4 position;
            body->getPosition(position);
            switch (rng() % 6) {
                case 0:
                    body->addForce({1, 0, 0}, 0.1f);
                    break;
                case 1:
                    body->addForceAtPos({0, 1, 0}, 0.1f, {1, 1, 1});
                    break;
                case 2:
                    body->setState(position.getVector3() + KxVector3(0, 1, 0), {}, {}, {});
                    break;
                case 3:
                    body->disable();
                    break;
                case 4:
                    body->enable();
                    break;
                default:
                    body->remove();
                    body = nullptr;
                    break;
            }
        }
        system->addStepCallback(&stepCounts[job], &onStep);
        system->removeStepCallback(&stepCounts[job], &onStep);
        if (job % 2 == 0)
            system->addStepCallback(&stepCounts[job], &onStep);
        else
            system->removeStepCallback(&stepCounts[job - 1], &onStep);
    }

    System* system = nullptr;
    uint32_t frame = 0;
    RigidBody* bodies[kJobs][kBodiesPerJob] = {};
    std::atomic<uint32_t> stepCounts[kJobs] = {};
};

TEST(PhysicsSystemConcurrency, JobThreadsPostAndQueueWhileTheWorkerSteps)
{
    auto main = mainWithJobThreads(16);
    System::InitParam param;
    param.mBodyCapacity = FrameWorker::kJobs * FrameWorker::kBodiesPerJob;
    param.mMaterialCount = 2;
    System system(param);
    ASSERT_EQ(system.getThreadCount(), 14u);
    auto worker = std::make_unique<FrameWorker>();
    worker->system = &system;

    for (uint32_t frame = 0; frame < 40; ++frame) {
        worker->frame = frame;
        main->updateFrameTimer();
        system.preStep();
        ASSERT_TRUE(system.getRunFlag());
        system.startStep();
        for (uint32_t job = 0; job < FrameWorker::kJobs; ++job)
            main->addJob<&FrameWorker::run>(worker.get(), job);
        main->runJobs();
        system.endStep();
    }
    system.preStep();
    uint32_t alive = 0;
    for (const auto& row : worker->bodies)
        for (RigidBody* body : row)
            alive += body ? 1 : 0;
    EXPECT_EQ(system.getBodyCount(), alive);
    EXPECT_EQ(system.getBodyPool().getActiveCount() + system.getBodyPool().getInactiveCount(), alive);
    for (uint32_t t = 0; t < System::kMaxThreads; ++t)
        EXPECT_EQ(system.getCommandRing(t).getAvailable(), 0u);
    EXPECT_GT(system.getStepCounter(), 0u);
}

TEST(PhysicsSystemConcurrency, TheBarrierHoldsForTenThousandRounds)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    StepBarrier barrier;
    barrier.setParticipants(kThreads);
    std::atomic<int> arrived{0};
    std::atomic<int> errors{0};
    auto run = [&] {
        for (int round = 1; round <= kRounds; ++round) {
            arrived.fetch_add(1);
            barrier.wait();
            // Everyone of this round arrived, nobody of the next one yet.
            const int seen = arrived.load();
            if (seen < round * kThreads || seen > round * kThreads + kThreads - 1)
                errors.fetch_add(1);
            barrier.wait();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(run);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(arrived.load(), kThreads * kRounds);
}

} // namespace
