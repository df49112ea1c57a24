#include "engine/collision/scroll_collision_sbc.h"

#include <gtest/gtest.h>

#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "tests/engine/collision/collision_fixture.h"

namespace {

// A unit on move line 10 carrying a body it registered, its owner a model on
// line 5 that moves.
class ScrollSbc : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        mResource = newResource();
        mUnit = std::make_unique<uScrollCollisionSbc>();
        mUnit->setMoveLine(10);
        mUnit->setState(cUnit::STATE_ACTIVE);
        mUnit->setResource(mResource);
        mOwner.setMoveLine(5);
        mOwner.setState(cUnit::STATE_ACTIVE);
        mOwner.setMove(true);
        mOwner.mPos = {0, 0, 5};
    }
    void TearDown() override
    {
        mUnit.reset();
        mResource->release();
        CollisionWorld::TearDown();
    }

    struct Frame {
        uint32_t moves;
        uint32_t resets;
    };
    // One frame: the unit's step, the requests it queued, the system's step.
    Frame step()
    {
        mUnit->move();
        const Frame f{mSystem->getRequestCount(sCollision::REQUEST_MOVE, sCollision::getThreadSlot()),
                      mSystem->getRequestCount(sCollision::REQUEST_MOVE_RESET, sCollision::getThreadSlot())};
        mSystem->move();
        return f;
    }
    sCollision::Sbc* body() { return mSystem->getSbcArray().getSbc(uint32_t(mUnit->getSbcHandle())); }

    rCollision* mResource = nullptr;
    std::unique_ptr<uScrollCollisionSbc> mUnit;
    uModel mOwner;
};

TEST_F(ScrollSbc, StillHintsOfAMotionOnBothPaths)
{
    // The owner moves along x for three frames and then rests.
    const float xs[] = {1, 2, 3, 3, 3};
    struct Case {
        bool worldMatrix;
        uint32_t moves[5];
        // The body's still flag after each step: a hint of false lets the
        // body compare, and its first compared placement counts as still.
        uint8_t still[5];
    };
    const Case cases[] = {{false, {1, 1, 1, 1, 0}, {1, 1, 0, 1, 1}}, {true, {1, 1, 1, 0, 0}, {1, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        mUnit = std::make_unique<uScrollCollisionSbc>();
        mUnit->setMoveLine(10);
        mUnit->setState(cUnit::STATE_ACTIVE);
        mUnit->setResource(mResource);
        mUnit->UseJointWorldMatrix = c.worldMatrix;
        mOwner.mPos = {0, 0, 5};
        mOwner.move();
        mUnit->setOwner(&mOwner);
        ASSERT_EQ(mUnit->getOwner(), &mOwner);
        for (int f = 0; f < 5; ++f) {
            mOwner.mPos.x = xs[f];
            mOwner.move();
            const Frame got = step();
            EXPECT_EQ(got.moves, c.moves[f]) << "world matrix " << c.worldMatrix << " frame " << f;
            EXPECT_EQ(got.resets, 0u);
            EXPECT_EQ(body()->mMoveMatrix.mFlgStill, c.still[f]) << "world matrix " << c.worldMatrix << " frame " << f;
        }
        EXPECT_EQ(body()->mMoveMatrix.getMatrix(0)->m[3][0], 3.0f) << "the body follows the owner";
    }
}

TEST_F(ScrollSbc, AnOwnerAtTheOriginResetsInsteadOfMoving)
{
    mOwner.mPos = {};
    mUnit->setOwner(&mOwner);
    for (int f = 0; f < 3; ++f) {
        const Frame got = step();
        EXPECT_EQ(got.moves, 0u) << f;
        EXPECT_EQ(got.resets, 1u) << f;
    }
    EXPECT_FALSE(body()->mMoveMatrix.mFlgValid);
}

TEST_F(ScrollSbc, OwnersMustMoveEarlierInTheFrame)
{
    struct Case {
        uint32_t line;
        bool accepted;
    };
    for (const Case& c : {Case{127, true}, Case{5, true}, Case{10, false}, Case{12, false}}) {
        uModel owner;
        owner.setMoveLine(c.line);
        uScrollCollisionSbc unit;
        unit.setMoveLine(10);
        unit.setOwner(&owner);
        EXPECT_EQ(unit.getOwner() != nullptr, c.accepted) << c.line;
        EXPECT_EQ(unit.mFlgKillWithOwner, c.accepted) << c.line;
    }
}

TEST_F(ScrollSbc, DiesWithItsOwnerUnlessProtected)
{
    struct Case {
        bool dropOwner; // else the owner starts dying
        bool fix;
        uint32_t state;
    };
    const Case cases[] = {
        {true, false, cUnit::STATE_DYING}, {false, false, cUnit::STATE_DYING}, {true, true, cUnit::STATE_ACTIVE}};
    for (const Case& c : cases) {
        uModel owner;
        owner.setState(cUnit::STATE_ACTIVE);
        uScrollCollisionSbc unit;
        unit.setMoveLine(10);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setFix(c.fix);
        unit.setOwner(&owner);
        unit.move();
        EXPECT_EQ(unit.getState(), uint32_t(cUnit::STATE_ACTIVE));
        if (c.dropOwner)
            unit.setOwner(nullptr);
        else
            owner.setState(cUnit::STATE_DYING);
        unit.move();
        EXPECT_EQ(unit.getState(), c.state) << c.dropOwner << c.fix;
    }
}

TEST_F(ScrollSbc, ActiveSwitchAndForcedUpdate)
{
    mOwner.setMove(false);
    mUnit->setOwner(&mOwner);
    EXPECT_FALSE(mUnit->setSbcActive(false)) << "the owner drives the state";
    EXPECT_TRUE(mSystem->isSbcActive(uint32_t(mUnit->getSbcHandle())));

    mUnit->OwnerMoveSyncEnable = false;
    EXPECT_TRUE(mUnit->setSbcActive(false));
    EXPECT_FALSE(mSystem->isSbcActive(uint32_t(mUnit->getSbcHandle())));
    EXPECT_EQ(step().moves, 0u) << "a resting owner sends nothing";
    EXPECT_TRUE(mUnit->setSbcActive(true));
    EXPECT_EQ(step().moves, 1u) << "switched on: placed again once";
    EXPECT_EQ(body()->mMoveMatrix.mFlgStill, 1u);
    EXPECT_EQ(step().moves, 0u);

    uScrollCollisionSbc none;
    none.OwnerMoveSyncEnable = false;
    EXPECT_FALSE(none.setSbcActive(true)) << "no body";
}

TEST_F(ScrollSbc, OtherLimitModesSendNothingButKeepThePose)
{
    mUnit->LimitMode = 3;
    mUnit->setOwner(&mOwner);
    mOwner.mPos.x = 4;
    const Frame got = step();
    EXPECT_EQ(got.moves + got.resets, 0u);
    EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_PARTS_MOVE, sCollision::getThreadSlot()), 0u);
    EXPECT_EQ(mUnit->Pos.x, 4.0f);
    EXPECT_TRUE(mUnit->mFlgOwnerMoving);
}

TEST_F(ScrollSbc, ResourcesAndHandles)
{
    const uint32_t first = uint32_t(mUnit->getSbcHandle());
    const int32_t refs = mResource->getRefCount();
    mUnit->setResource(mResource);
    EXPECT_EQ(uint32_t(mUnit->getSbcHandle()), first) << "the same resource keeps the body";
    EXPECT_EQ(mResource->getRefCount(), refs) << "and the one reference";

    mSystem->setSbcType(first, 0x30);
    mSystem->setSbcGroup(1u << 7, first);
    rCollision* other = newResource();
    mUnit->setResource(other);
    const uint32_t second = uint32_t(mUnit->getSbcHandle());
    EXPECT_NE(second, first);
    EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_UNREGIST, sCollision::getThreadSlot()), 1u)
        << "the old body goes";
    EXPECT_EQ(mSystem->getSbcType(second), 0x30u) << "the new one takes its type";
    EXPECT_EQ(mSystem->getSbcGroupNo(second), 7u) << "and its group";
    mSystem->move();

    // A borrowed body is not unregistered when the unit goes.
    {
        uScrollCollisionSbc borrower;
        borrower.setSbcHandle(int32_t(second));
        EXPECT_EQ(borrower.getResource(), nullptr);
    }
    EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_UNREGIST, sCollision::getThreadSlot()), 0u);
    mUnit.reset();
    EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_UNREGIST, sCollision::getThreadSlot()), 1u)
        << "its own body is";
    other->release();
}

TEST_F(ScrollSbc, JointsByIndexOrNumberFallBackToTheOwner)
{
    mOwner.mJoints.resize(2);
    mOwner.mJoints[1].mWmat.setRow(3, {7, 8, 9, 1});
    mOwner.mJointNumberTable[20] = 1;
    mUnit->setOwner(&mOwner);
    struct Case {
        bool byIndex;
        uint32_t value;
        float x;
    };
    const Case cases[] = {{true, 1, 7}, {true, 2, 0}, {true, 255, 0}, {false, 20, 7}, {false, 21, 0}};
    for (const Case& c : cases) {
        if (c.byIndex) {
            mUnit->setUseJointIndexFlag(true);
            mUnit->JointIndex = c.value;
        } else {
            mUnit->setJointNo(c.value);
        }
        EXPECT_EQ(mUnit->getPos().x, c.x) << c.byIndex << " " << c.value;
    }
    mUnit->connectOff();
    mUnit->OffsetMode = uScrollCollisionSbc::OFFSET_WORLD;
    mUnit->Offset = {1, 0, 0};
    EXPECT_EQ(mUnit->getPos().x, 1.0f);
    EXPECT_EQ(mUnit->getWorldMatrix().m[3][0], 1.0f);
}

} // namespace
