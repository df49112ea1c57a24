#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/ball_joint.h"
#include "engine/physics/cone_twist.h"
#include "engine/physics/hinge.h"
#include "engine/physics/muscle.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace {

using namespace nPhysics;

// Four threads create constraints under the system lock, set up the ones
// that got their records and release some; between rounds the pre-step
// deletes the released ones. The pool must account for every record.
TEST(PhysicsSystemConcurrency, ThreadsCreateAndReleaseUnderTheLock)
{
    System::InitParam param;
    param.mBodyCapacity = 8;
    param.mConstraintCapacity = 64;
    param.mMaterialCount = 1;
    System system(param);
    RigidBody bodies[2] = {RigidBody(0), RigidBody(1)};
    const KxDTI* types[] = {&Constraint::BallJoint::DTI(), &Constraint::ConeTwist::DTI(), &Constraint::Hinge::DTI(),
                            &Constraint::Muscle::DTI()};

    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::mt19937 rng(round * 16 + t);
                for (int i = 0; i < 40; ++i) {
                    Constraint::Object* c = nullptr;
                    {
                        cSystem::ScopedLock lock(system);
                        c = system.createConstraint(*types[rng() % 4]);
                    }
                    ASSERT_NE(c, nullptr);
                    if (auto* ball = c->castTo(&Constraint::BallJoint::DTI())) {
                        Constraint::BallJoint::Desc desc;
                        desc.mpBodyA = &bodies[0];
                        desc.mpBodyB = &bodies[1];
                        static_cast<Constraint::BallJoint*>(ball)->setup(desc);
                    }
                    c->setEnabled(static_cast<uint16_t>(rng() % 2));
                    if (rng() % 2 == 0 || c->mKind == Constraint::KIND_INVALID)
                        system.releaseConstraint(c);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        system.preStep();

        std::set<uint32_t> seen;
        for (uint32_t item = 0; item < system.getJointItemCount(); ++item) {
            const uint32_t record = system.getJointItems()[item].mRecordIndex;
            ASSERT_TRUE(seen.insert(record).second);
            ASSERT_EQ(system.getItemIndexOfRecord(record), item);
        }
        EXPECT_EQ(system.getJointItemCount() + system.getFreeJointRecordCount(), param.mConstraintCapacity);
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

} // namespace
