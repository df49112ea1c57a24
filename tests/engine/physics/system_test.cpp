#include "engine/physics/system.h"

#include <deque>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/axis.h"
#include "engine/physics/ball_joint.h"
#include "engine/physics/cone_twist.h"
#include "engine/physics/hinge.h"
#include "engine/physics/mass.h"
#include "engine/physics/motor.h"
#include "engine/physics/muscle.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using Constraint::KIND_INVALID;

struct KindCase {
    const char* what;
    const KxDTI* type;
    int32_t kind;
    uint32_t records;
};

const KindCase kKinds[] = {
    {"ball joint", &Constraint::BallJoint::DTI(), Constraint::KIND_BALL_JOINT, 1},
    {"axis", &Constraint::Axis::DTI(), Constraint::KIND_AXIS, 1},
    {"cone-twist", &Constraint::ConeTwist::DTI(), Constraint::KIND_CONE_TWIST, 2},
    {"hinge", &Constraint::Hinge::DTI(), Constraint::KIND_HINGE, 2},
    {"muscle", &Constraint::Muscle::DTI(), Constraint::KIND_MUSCLE, 1},
    {"motor", &Constraint::Motor::DTI(), Constraint::KIND_MOTOR, 1},
};

System::InitParam withRecords(uint32_t records)
{
    System::InitParam p;
    p.mBodyCapacity = 4;
    p.mConstraintCapacity = records;
    p.mMaterialCount = 1;
    return p;
}

TEST(PhysicsSystem, SettingsAndTheStaticWorldBody)
{
    System::InitParam p;
    p.mBodyCapacity = 10;
    p.mMaterialCount = 0; // counts as 1
    System system(p);
    EXPECT_EQ(System::mpInstance, &system);
    EXPECT_EQ(system.getStaticBodyIndex(), 10u);
    EXPECT_EQ(system.getSolverBodyCount(), 11u);
    EXPECT_EQ(system.getSolverBody(11), nullptr);
    EXPECT_EQ(system.getInertiaScale(), 1.0f);
    EXPECT_EQ(system.getStepsPerSecond(), 60.0f);
    EXPECT_TRUE(system.getMultiThreadFlag());
    EXPECT_EQ(system.getFreeJointRecordCount(), 100u);
}

TEST(PhysicsSystem, EveryKindGetsItsRecordsOrBecomesInvalidLeavingThePoolAsItWas)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.what);
        {
            System system(withRecords(c.records));
            Constraint::Object* ok = system.createConstraint(*c.type);
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->mKind, c.kind);
            EXPECT_EQ(system.getJointItemCount(), c.records);
            EXPECT_EQ(system.getFreeJointRecordCount(), 0u);
        }
        {
            // One record short: a two-record kind must not keep its first.
            System system(withRecords(c.records - 1));
            Constraint::Object* failed = system.createConstraint(*c.type);
            ASSERT_NE(failed, nullptr);
            EXPECT_EQ(failed->mKind, KIND_INVALID);
            EXPECT_EQ(system.getJointItemCount(), 0u);
            EXPECT_EQ(system.getFreeJointRecordCount(), c.records - 1);
            EXPECT_EQ(system.getLiveConstraintCount(), 1u);

            failed->setEnabled(1);
            EXPECT_EQ(failed->isEnabled(), 0);
            system.releaseConstraint(failed);
            system.preStep();
            EXPECT_EQ(system.getLiveConstraintCount(), 0u);
            EXPECT_EQ(system.getFreeJointRecordCount(), c.records - 1);
            EXPECT_EQ(system.getJointItemCount(), 0u);
        }
    }
}

TEST(PhysicsSystem, WithoutASystemEveryConstraintIsInvalid)
{
    ASSERT_EQ(System::mpInstance, nullptr);
    Constraint::Hinge hinge;
    EXPECT_EQ(hinge.mKind, KIND_INVALID);
    EXPECT_EQ(hinge.getRecord(), nullptr);
    EXPECT_EQ(hinge.getAngularRecord(), nullptr);
}

TEST(PhysicsSystem, CreateRefusesClassesThatAreNoConstraint)
{
    System system(withRecords(4));
    EXPECT_EQ(system.createConstraint(Mass::DTI()), nullptr);
    EXPECT_EQ(system.createConstraint(Constraint::Object::DTI()), nullptr); // abstract
    EXPECT_EQ(system.getLiveConstraintCount(), 0u);
    EXPECT_EQ(system.getFreeJointRecordCount(), 4u);
}

TEST(PhysicsSystem, AllocatedRecordsStartClearWithAFreshItem)
{
    System system(withRecords(1));
    JointRecord* record = system.allocJointRecord();
    ASSERT_NE(record, nullptr);
    record->mRows[0].mAxis.w = 5.0f; // an impulse left by a previous user
    record->mParam[3] = KxVector4(1, 2, 3, 4);
    system.findJointItem(record)->mState = 0x12345;
    system.freeJointRecord(record);

    JointRecord* again = system.allocJointRecord();
    ASSERT_EQ(again, record);
    EXPECT_EQ(again->mRows[0].mAxis.w, 0.0f);
    EXPECT_EQ(again->mParam[3].w, 0.0f);
    const JointItem& item = system.getJointItems()[0];
    EXPECT_EQ(item.mBodyA, 0u);
    EXPECT_EQ(item.mBodyB, 0u);
    EXPECT_EQ(item.mState, 0u);
    EXPECT_EQ(item.mRecordIndex, 0u);
    EXPECT_EQ(system.allocJointRecord(), nullptr);
}

TEST(PhysicsSystem, FreeIgnoresNullForeignAndAlreadyFreeRecords)
{
    System system(withRecords(3));
    JointRecord* a = system.allocJointRecord();
    JointRecord* b = system.allocJointRecord();
    JointRecord foreign;
    system.freeJointRecord(nullptr);
    system.freeJointRecord(&foreign);
    system.freeJointRecord(a);
    system.freeJointRecord(a);
    EXPECT_EQ(system.getJointItemCount(), 1u);
    EXPECT_EQ(system.getFreeJointRecordCount(), 2u);
    EXPECT_EQ(system.getJointItems()[0].mRecordIndex, b->mItem.mRecordIndex);
    EXPECT_EQ(system.findJointItem(a), nullptr);
    EXPECT_EQ(system.findJointItem(&foreign), nullptr);
}

TEST(PhysicsSystem, ReleaseDefersDeletionToThePreStepAndIgnoresRepeats)
{
    System system(withRecords(4));
    Constraint::Object* a = system.createConstraint(Constraint::BallJoint::DTI());
    Constraint::Object* b = system.createConstraint(Constraint::Hinge::DTI());
    system.releaseConstraint(nullptr);
    system.releaseConstraint(b);
    system.releaseConstraint(b);
    EXPECT_EQ(system.getReleasedConstraintCount(), 1u);
    EXPECT_EQ(system.getLiveConstraintCount(), 2u);
    EXPECT_EQ(system.getFreeJointRecordCount(), 1u);
    system.preStep();
    EXPECT_EQ(system.getReleasedConstraintCount(), 0u);
    EXPECT_EQ(system.getLiveConstraintCount(), 1u);
    EXPECT_EQ(system.getLiveConstraints(), a);
    EXPECT_EQ(system.getFreeJointRecordCount(), 3u);
    // a is still live: the system's destructor deletes it (ASan reports a leak otherwise).
}

// Random creation and release of every kind against a model of the pool:
// records are handed out in the order they were freed, the item list stays
// dense and the map points every record in use at its own item.
TEST(PhysicsSystem, RandomCreateAndReleaseMatchAModelOfThePool)
{
    constexpr uint32_t kRecords = 12;
    System system(withRecords(kRecords));
    std::deque<uint32_t> freeModel;
    for (uint32_t i = 0; i < kRecords; ++i)
        freeModel.push_back(i);
    struct Live {
        Constraint::Object* object;
        std::vector<uint32_t> records;
    };
    std::vector<Live> live;
    std::set<uint32_t> everUsed;
    // Records of released constraints, freed at the next pre-step.
    std::vector<uint32_t> pending;
    std::mt19937 rng(27);

    auto recordsOf = [](Constraint::Object* o) {
        std::vector<uint32_t> r{o->getRecord()->mItem.mRecordIndex};
        if (auto* ball = o->castTo(&Constraint::BallJoint::DTI())) {
            if (JointRecord* angular = static_cast<Constraint::BallJoint*>(ball)->getAngularRecord())
                r.push_back(angular->mItem.mRecordIndex);
        }
        return r;
    };

    for (int step = 0; step < 400; ++step) {
        if (rng() % 2 == 0) {
            const KindCase& c = kKinds[rng() % std::size(kKinds)];
            const bool fits = freeModel.size() >= c.records;
            Constraint::Object* o = system.createConstraint(*c.type);
            ASSERT_NE(o, nullptr);
            if (!fits) {
                EXPECT_EQ(o->mKind, KIND_INVALID);
                system.releaseConstraint(o);
            } else {
                ASSERT_EQ(o->mKind, c.kind);
                const std::vector<uint32_t> got = recordsOf(o);
                for (uint32_t r : got) {
                    ASSERT_EQ(r, freeModel.front()) << "records come in the order they were freed";
                    freeModel.pop_front();
                    everUsed.insert(r);
                }
                live.push_back({o, got});
            }
        } else if (!live.empty()) {
            const size_t i = rng() % live.size();
            system.releaseConstraint(live[i].object);
            // Destruction frees the derived kind's angular record first.
            for (auto r = live[i].records.rbegin(); r != live[i].records.rend(); ++r)
                pending.push_back(*r);
            live.erase(live.begin() + static_cast<long>(i));
        }
        if (rng() % 3 != 0 && step != 399)
            continue;
        system.preStep();
        freeModel.insert(freeModel.end(), pending.begin(), pending.end());
        pending.clear();

        uint32_t inUse = 0;
        for (const Live& l : live)
            inUse += static_cast<uint32_t>(l.records.size());
        ASSERT_EQ(system.getJointItemCount(), inUse);
        ASSERT_EQ(system.getFreeJointRecordCount(), freeModel.size());
        std::set<uint32_t> seen;
        for (uint32_t item = 0; item < system.getJointItemCount(); ++item) {
            const uint32_t record = system.getJointItems()[item].mRecordIndex;
            ASSERT_TRUE(seen.insert(record).second) << "one item per record";
            ASSERT_EQ(system.getItemIndexOfRecord(record), item);
        }
        for (uint32_t r : freeModel)
            ASSERT_EQ(system.getItemIndexOfRecord(r), System::kNoItem);
    }
    EXPECT_EQ(everUsed.size(), kRecords) << "freed records are handed out again";
}

} // namespace
