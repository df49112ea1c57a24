#include "engine/model/constraint.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Joint = uModel::Joint;

// Joints 0-3 numbered 30-33: 0 and 2 roots, 1 under 0, 3 under 2.
class ChainModel : public uModel {
public:
    ChainModel()
    {
        const uint8_t parents[] = {0xFF, 0, 0xFF, 2};
        mJoints.resize(4);
        for (uint8_t i = 0; i < 4; ++i) {
            mJoints[i].mParent = parents[i];
            mJoints[i].mNo = uint8_t(30 + i);
            mJoints[i].mpOwner = this;
            mJointNumberTable[30 + i] = i;
        }
        setState(STATE_ACTIVE);
        updateJointOrder();
    }
};

// Logs its id when it runs; reads the joints given as sources.
class LoggingUnit : public uConstraint {
public:
    LoggingUnit(std::vector<int>* log, int id, std::vector<Joint*> sources = {})
        : mpLog(log), mId(id), mSources(std::move(sources))
    {}
    void update(Joint&, uModel&) override { mpLog->push_back(mId); }
    uint32_t getSourceNum() const override { return uint32_t(mSources.size()); }
    Joint* getSource(uint32_t i) const override { return mSources[i]; }

private:
    std::vector<int>* mpLog;
    int mId;
    std::vector<Joint*> mSources;
};

} // namespace

TEST(Constraint, UnitsChainByPriorityOnTheirJoint)
{
    ChainModel model;
    std::vector<int> log;
    LoggingUnit a(&log, 5), b(&log, 1), c(&log, 3);
    a.setPriority(5), b.setPriority(1), c.setPriority(3);
    EXPECT_FALSE(a.attachByJointNo(&model, 256));
    EXPECT_FALSE(a.attachByJointNo(&model, 34)) << "no such joint";
    for (LoggingUnit* u : {&a, &b, &c})
        ASSERT_TRUE(u->attachByJointNo(&model, 31));
    Joint& joint = model.mJoints[1];
    ASSERT_NE(joint.mpConstraint, nullptr);
    EXPECT_EQ(joint.mpConstraint->getChain(), &b) << "the lowest priority first";
    EXPECT_NE(model.mMotionCalcFlag & uModel::CALC_CONSTRAINTS, 0u);

    model.updateJointMatrices(model.getCalcOrder(), model.getJointNum(), 0);
    EXPECT_EQ(log, (std::vector<int>{1, 3, 5}));

    log.clear();
    b.setPriority(9);
    c.detach();
    joint.mpConstraint->apply(joint, model);
    EXPECT_EQ(log, (std::vector<int>{5, 1})) << "re-sorted, and without the detached unit";
    a.detach();
    EXPECT_EQ(joint.mpConstraint->getChain(), &b);
    b.detach();
    EXPECT_EQ(joint.mpConstraint, nullptr) << "the last unit takes the hook with it";
}

// The dependency depth of a joint counts the sources of every unit of its
// chain, not only the first unit's.
TEST(Constraint, DependencyDepthCountsEveryUnitOfTheChain)
{
    ChainModel model;
    std::vector<int> log;
    LoggingUnit first(&log, 1), second(&log, 2, {&model.mJoints[3]});
    first.setPriority(0), second.setPriority(1);
    ASSERT_TRUE(first.attachByJointNo(&model, 31));
    ASSERT_TRUE(second.attachByJointNo(&model, 31));
    EXPECT_EQ(model.mJoints[1].mpConstraint->getSourceNum(), 0u) << "the hook answers for its first unit";
    model.requestJointDependency();
    model.updateJointMatrices(model.getCalcOrder(), model.getJointNum(), 0);
    EXPECT_EQ(model.mJoints[1].mDepth, 2u) << "after joint 3 (depth 1)";
    EXPECT_EQ(model.getCalcOrder()[3], 1u);
    EXPECT_TRUE(model.mJoints[2].mbPath) << "the source's ancestors join the path";
}

TEST(Constraint, MoveBlendsAndLeavesAnInactiveModel)
{
    ChainModel model;
    uConstraint unit;
    unit.mBlendWeight = 0.0f;
    unit.mBlend = 1.0f;
    unit.mBlendSpeed = 0.25f;
    unit.setModel(&model);
    ASSERT_TRUE(unit.attach() == false) << "joint number 0 names no joint";
    unit.mAttachJointNo = 30;
    unit.setModelAndAttach(&model);
    ASSERT_EQ(unit.getJoint(), &model.mJoints[0]);
    model.mDeltaTime = 2.0f;
    unit.move();
    EXPECT_FLOAT_EQ(unit.mBlendWeight, 0.5f) << "speed x the model's delta time";
    unit.move();
    unit.move();
    EXPECT_FLOAT_EQ(unit.mBlendWeight, 1.0f) << "stops at mBlend";
    unit.mBlend = 0.0f;
    unit.mbSnap = true;
    unit.move();
    EXPECT_EQ(unit.mBlendWeight, 0.0f);

    model.setState(cUnit::STATE_DYING);
    unit.move();
    EXPECT_EQ(unit.getModel(), nullptr);
    EXPECT_EQ(model.mJoints[0].mpConstraint, nullptr);
}

// Every constraint, base or derived, starts enabled at full weight with
// blend speed 0.02 and priority 1000, unbound: a fresh unit joining a
// chain of default units goes behind them.
TEST(Constraint, FreshUnitsStartFromTheConstraintDefaults)
{
    ChainModel model;
    std::vector<int> log;
    uConstraint base;
    LoggingUnit derived(&log, 1);
    for (uConstraint* unit : {&base, static_cast<uConstraint*>(&derived)}) {
        EXPECT_TRUE(unit->mEnable);
        EXPECT_EQ(unit->mBlendWeight, 1.0f);
        EXPECT_EQ(unit->mBlend, 1.0f);
        EXPECT_FLOAT_EQ(unit->mBlendSpeed, 0.02f);
        EXPECT_EQ(unit->getPriority(), 1000);
        EXPECT_EQ(unit->mChainIndex, -1);
        EXPECT_FALSE(unit->mbSnap);
        EXPECT_EQ(unit->getModel(), nullptr);
        EXPECT_EQ(unit->getJoint(), nullptr);
        EXPECT_EQ(unit->getNext(), nullptr);
        EXPECT_EQ(unit->getPrev(), nullptr);
    }
    LoggingUnit early(&log, 0);
    early.setPriority(999);
    ASSERT_TRUE(derived.attachByJointNo(&model, 30));
    ASSERT_TRUE(early.attachByJointNo(&model, 30));
    EXPECT_EQ(model.mJoints[0].mpConstraint->getChain(), &early);
}

TEST(Constraint, CheckJointNoAndDetachFrom)
{
    ChainModel model;
    model.mJointNumberTable[40] = 7; // past the four joints
    struct Case {
        uModel* model;
        uint32_t no;
        bool ok;
    } const cases[] = {
        {nullptr, 0, true}, {nullptr, 255, true}, {nullptr, 256, false}, {&model, 30, true},
        {&model, 33, true}, {&model, 34, false},  {&model, 40, false},   {&model, 256 + 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uConstraint::checkJointNo(c.model, c.no), c.ok) << (c.model ? "model " : "none ") << c.no;

    std::vector<int> log;
    LoggingUnit unit(&log, 1);
    ASSERT_TRUE(unit.attachByJointNo(&model, 32));
    unit.detachFrom(nullptr, 99);
    EXPECT_EQ(unit.getJoint(), nullptr) << "the arguments are not read";
    EXPECT_EQ(model.mJoints[2].mpConstraint, nullptr);
}
