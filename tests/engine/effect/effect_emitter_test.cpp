#include "engine/effect/effect_emitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_manager.h"
#include "engine/framework/unit_system.h"
#include "tests/engine/effect/effect_unit_fixture.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;
using kx::test::ScopedKinds;

rEffectList* lineList()
{
    EflWriter w;
    w.joints = {w.addRecord(jointDef())};
    EflRecord common = EflRecord::common("", "", "");
    common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF);
    w.elements = {{0, 4, 0, 0, w.addRecord(common), w.addRecord(EflRecord::body()), 0, 0}};
    return loadList(w);
}

struct EmitterRig {
    sEffect system;
    sUnit units{64, 8};
    ScopedKinds kinds{4};
    ListRef list{lineList()};
    uEffectEmitter emitter;

    EmitterRig()
    {
        emitter.setState(cUnit::STATE_ACTIVE);
        emitter.setMoveLine(10);
        emitter.setEffectList(list.list);
    }
    // Effects on a line, in order.
    std::vector<uEffect*> effectsOn(uint32_t line)
    {
        std::vector<uEffect*> out;
        for (cUnit* u = units.getLine(line).getHead(); u; u = u->getNext())
            out.push_back(static_cast<uEffect*>(u));
        return out;
    }
};

TEST(EffectEmitter, OneShotEmissionsPlayOnBoundToTheEmitter)
{
    EmitterRig rig;
    rig.emitter.mPos = {1.0f, 2.0f, 3.0f};
    rig.emitter.mKillNo = 7;
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    EXPECT_FALSE(rig.emitter.mEmitFlag);
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    const std::vector<uEffect*> effects = rig.effectsOn(rig.emitter.getEffectMoveLine());
    ASSERT_EQ(effects.size(), 2u);
    for (uEffect* e : effects) {
        EXPECT_TRUE(e->isActive());
        EXPECT_EQ(e->mpBindUnit, &rig.emitter);
        EXPECT_EQ(e->mKillNo, 7);
        EXPECT_EQ(e->mPos.y, 2.0f);
        EXPECT_EQ(e->getAxisType(), 6u);
        EXPECT_EQ(e->mGeneratorNum, 1);
    }
    EXPECT_EQ(rig.emitter.getKeptEffect(), nullptr);
    // Without a list nothing is emitted.
    rig.emitter.setEffectList(nullptr);
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    EXPECT_EQ(rig.effectsOn(rig.emitter.getEffectMoveLine()).size(), 2u);
}

TEST(EffectEmitter, ControlledEffectIsEndedWhenTheFlagDrops)
{
    struct Row {
        uint32_t endType;
        bool killed;
        bool holdKept;
    };
    for (const Row& row : {Row{0, false, false}, Row{1, true, true}, Row{2, false, false}, Row{3, false, true}}) {
        SCOPED_TRACE(row.endType);
        EmitterRig rig;
        rig.emitter.mControlFlag = 0x1001;
        rig.emitter.mEndType = uint8_t(row.endType);
        rig.emitter.mEmitFlag = true;
        rig.emitter.move();
        uEffect* kept = rig.emitter.getKeptEffect();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->mpBindUnit, nullptr);
        kept->mpGenerators->mType |= cParticleManager::TYPE_KEEP_HOLD;
        // Still raised: the same effect is kept.
        rig.emitter.move();
        EXPECT_EQ(rig.emitter.getKeptEffect(), kept);
        rig.emitter.mEmitFlag = false;
        rig.emitter.move();
        EXPECT_EQ(rig.emitter.getKeptEffect(), nullptr);
        EXPECT_EQ(kept->isActive(), !row.killed);
        EXPECT_EQ((kept->mpGenerators->mType & cParticleManager::TYPE_KEEP_HOLD) != 0, row.holdKept);
    }
    // A kept effect that dies clears the request.
    EmitterRig rig;
    rig.emitter.mControlFlag = 0x2;
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    rig.emitter.getKeptEffect()->kill();
    rig.emitter.move();
    EXPECT_FALSE(rig.emitter.mEmitFlag);
    EXPECT_EQ(rig.emitter.getKeptEffect(), nullptr);
}

TEST(EffectEmitter, ControlBitsCopySettingsEveryFrame)
{
    EmitterRig rig;
    rig.emitter.mControlFlag = 0x2 | 0x100 | 0x200 | 0x800 | 0x10;
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    uEffect* e = rig.emitter.getKeptEffect();
    ASSERT_NE(e, nullptr);
    rig.emitter.mPlaySpeed = 0.5f;
    rig.emitter.mGeneratorScale = {2.0f, 2.0f, 2.0f};
    rig.emitter.mTimer = 44;
    rig.emitter.mParentNo = 3;
    rig.emitter.mChainResetFlag = true;
    rig.emitter.mParticleScale = 9.0f;
    e->mEffectFlags &= ~uEffect::EF_CHAIN_RESET;
    rig.emitter.move();
    EXPECT_EQ(e->mDeltaTimeCoef, 0.5f);
    EXPECT_EQ(e->mScale.x, 2.0f);
    EXPECT_EQ(e->mParentNo, 3);
    EXPECT_TRUE(e->hasEffectFlag(uEffect::EF_CHAIN_RESET));
    EXPECT_FALSE(rig.emitter.mChainResetFlag);
    // The timer only under the effect's timer control; scale bit 10 off.
    EXPECT_NE(e->mTimer, 44u);
    EXPECT_EQ(e->mParticleScale, 1.0f);
    e->setEffectFlag(uEffect::EF_TIMER_CONTROL, true);
    rig.emitter.move();
    EXPECT_EQ(e->mTimer, 44u);
}

TEST(EffectEmitter, HandsOverSettingsAndKeepsLoopFrameInRange)
{
    struct Row {
        uint16_t loopFrame;
        uint16_t expected;
    };
    for (const Row& row : {Row{0, 1}, Row{601, 1}, Row{600, 600}, Row{5, 5}}) {
        EmitterRig rig;
        rig.emitter.mLoopFrame = row.loopFrame;
        rig.emitter.mLifeFrame = 30;
        rig.emitter.mRelationType = 0x32;
        rig.emitter.mEndType = 2;
        rig.emitter.mEventMode = false;
        rig.emitter.mEffectTrans = false;
        rig.emitter.mEmitFlag = true;
        rig.emitter.move();
        const std::vector<uEffect*> effects = rig.effectsOn(rig.emitter.getEffectMoveLine());
        ASSERT_EQ(effects.size(), 1u);
        const uEffect& e = *effects[0];
        EXPECT_EQ(e.mLoopFrame, row.expected);
        EXPECT_EQ(e.mLifeLeft, 30);
        EXPECT_EQ(e.getRelationType(), 2u);
        EXPECT_EQ(e.getEndType(), 2u);
        EXPECT_FALSE(e.hasEffectFlag(uEffect::EF_EVENT));
        EXPECT_FALSE(e.getDraw());
        EXPECT_EQ(e.getDrawMode(), 1u);
    }
}

TEST(EffectEmitter, EffectsMoveOnALaterLine)
{
    struct Row {
        uint32_t own, requested, line;
    };
    for (const Row& row : {Row{63, 5, 63}, Row{10, 5, 11}, Row{10, 20, 20}, Row{10, 10, 11}}) {
        EmitterRig rig;
        rig.emitter.setMoveLine(row.own);
        rig.emitter.setEffectMoveLine(row.requested);
        EXPECT_EQ(rig.emitter.getEffectMoveLine(), row.line) << row.own << " " << row.requested;
    }
}

TEST(EffectEmitter, ProtectedEmitterLosesItsEffectAndList)
{
    EmitterRig rig;
    rig.emitter.mControlFlag = 0x1;
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    uEffect* kept = rig.emitter.getKeptEffect();
    ASSERT_NE(kept, nullptr);
    rig.emitter.setFix(true);
    rig.emitter.kill();
    EXPECT_TRUE(rig.emitter.isActive());
    EXPECT_FALSE(kept->isActive());
    EXPECT_EQ(rig.emitter.getEffectList(), nullptr);
    rig.emitter.setFix(false);
    rig.emitter.kill();
    EXPECT_EQ(rig.emitter.getState(), uint32_t(cUnit::STATE_DYING));
}

TEST(EffectEmitter, ParentPlacementByConstType)
{
    EmitterRig rig;
    uEffect parent;
    parent.setState(cUnit::STATE_ACTIVE);
    parent.mPos = {10.0f, 0.0f, 0.0f};
    parent.mQuat = {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
    parent.updateWorldMatrix();
    rig.emitter.mpParent = &parent;
    rig.emitter.mOfs = {1.0f, 0.0f, 0.0f};
    rig.emitter.mParentConstType = 2;
    rig.emitter.mControlFlag = 0x1000;
    rig.emitter.mEmitFlag = true;
    rig.emitter.move();
    uEffect* e = rig.emitter.getKeptEffect();
    ASSERT_NE(e, nullptr);
    // At start: (mOfs, 1) under the parent: (10, 1, 0), not attached.
    EXPECT_NEAR(e->mPos.x, 10.0f, 1e-5f);
    EXPECT_NEAR(e->mPos.y, 1.0f, 1e-5f);
    EXPECT_EQ(e->getParent(), nullptr);
    // The placement update takes the parent's translation alone.
    rig.emitter.move();
    EXPECT_NEAR(e->mPos.y, 0.0f, 1e-5f);
    // Type 1: the parent matrix itself.
    const KxMatrix44 m = rig.emitter.calcParentMatrix(-1);
    EXPECT_NEAR(m.m[3][1], 1.0f, 1e-5f);
    EXPECT_NEAR(m.m[0][1], 1.0f, 1e-5f);
    // A dead parent is dropped; placement falls back to mPos.
    parent.setState(cUnit::STATE_DYING);
    rig.emitter.mPos = {0.0f, 0.0f, 5.0f};
    rig.emitter.move();
    EXPECT_EQ(rig.emitter.mpParent, nullptr);
    EXPECT_EQ(e->mPos.z, 5.0f);
}

TEST(EffectEmitter, CameraMatrixFacesAwayFromTheEye)
{
    // Without a camera the frame is the identity: (mOfs, 1) turned by mQuat.
    EmitterRig rig;
    rig.emitter.mOfs = {0.0f, 0.0f, 4.0f};
    rig.emitter.mCameraConstType = 2;
    const KxMatrix44 m = rig.emitter.calcCameraMatrix();
    EXPECT_EQ(m.m[3][2], 4.0f);
    EXPECT_EQ(m.m[0][0], 1.0f);
    // Angles through the emitter's own order.
    rig.emitter.mOrder = 1;
    rig.emitter.setAngle({0.3f, 0.0f, 0.0f});
    EXPECT_NEAR(rig.emitter.getAngle().x, 0.3f, 1e-5f);
}

} // namespace
