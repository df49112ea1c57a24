#include "engine/effect/particle_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/color_curve.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "tests/engine/effect/effect_unit_fixture.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;
using kx::test::RecordingManager;
using kx::test::ScopedKinds;

constexpr uint32_t kLineKind = 4;

// One element: common record and body as given, joint 0, second-record
// selectors 0x35.
rEffectList* oneElement(const EflRecord& common, const EflRecord& body, uint8_t kind = kLineKind)
{
    EflWriter w;
    w.joints = {w.addRecord(jointDef())};
    const uint32_t c = w.addRecord(common);
    const uint32_t b = w.addRecord(body);
    w.elements = {{0, kind, 0x35, 0, c, b, 0, 0}};
    return loadList(w);
}

EflRecord commonRecord()
{
    return EflRecord::common("", "", "");
}

struct ManagerRig {
    sEffect system;
    ListRef list;
    uEffect effect;
    RecordingManager manager;

    ManagerRig(const EflRecord& common, const EflRecord& body, uint8_t kind = kLineKind)
        : list(oneElement(common, body, kind))
    {
        effect.setResource(list.list);
    }
    bool setup() { return manager.setup(&effect, 0, 0); }
};

TEST(ParticleManager, SetupBindsTheElementOrRefusesMissingResources)
{
    ManagerRig rig(commonRecord(), EflRecord::body());
    ASSERT_TRUE(rig.list.list);
    rig.effect.setParticleVolume(1);
    ASSERT_TRUE(rig.setup());
    EXPECT_EQ(rig.manager.mJointNo, 0);
    EXPECT_EQ(rig.manager.mType, 27u | 0x5u << 8);
    EXPECT_EQ(rig.manager.mCullByte >> 4, 1);
    EXPECT_NE(rig.manager.mCommonOffset, 0u);
    // A billboard without its animation path misses a resource.
    ManagerRig missing(commonRecord(), EflRecord::body(), 0);
    EXPECT_FALSE(missing.setup());
}

TEST(ParticleManager, LoadElementTakesCullingAndBodyFields)
{
    EflRecord common = commonRecord();
    common.reserve(300);
    common.u32(cParticleManager::COMMON_FLAGS, 1u << 27);
    common.u32(cParticleManager::COMMON_CULL_TESTS, 0x5u << 16);
    common.u16(cParticleManager::COMMON_CULL_BLOCK, 240);
    common.f32(240, -1.0f).f32(240 + 16 + 4, 2.0f).f32(240 + 32, 3.0f).f32(240 + 36, 400.0f);
    EflRecord body = EflRecord::body();
    body.u8(0, 0x6).u8(1, 2).u32(4, 0x123).u32(8, 77).u32(24, 0x3 | 1u << 17 | 0x40u << 24);
    struct Row {
        uint8_t passCode;
        uint8_t scenePass;
    };
    for (const Row& row : {Row{0, 17}, Row{1, 23}, Row{2, 19}, Row{3, 15}, Row{9, 17}}) {
        body.u8(1, row.passCode);
        ManagerRig rig(common, body);
        ASSERT_TRUE(rig.setup());
        rig.manager.mBodyOffset = rig.list->getIndexWord(0, 1) >> 8;
        rig.manager.mFlags = 0xFFFFFFFF;
        rig.manager.loadElement();
        EXPECT_EQ(rig.manager.mScenePass, row.scenePass);
        EXPECT_EQ(rig.manager.mFlags & 0x3FF70u, 0u);
        EXPECT_EQ(rig.manager.mCullByte & 0xF, 0x5);
        EXPECT_EQ(rig.manager.mCullMin.x, -1.0f);
        EXPECT_EQ(rig.manager.mCullMax.y, 2.0f);
        EXPECT_EQ(rig.manager.mCullRadius, 3.0f);
        EXPECT_EQ(rig.manager.mCullDistance, 400.0f);
        EXPECT_TRUE(rig.manager.mType & cParticleManager::TYPE_SQUARE_ENVELOPE);
        EXPECT_TRUE(rig.manager.mType & cParticleManager::TYPE_DEPTH_OFFSET);
        EXPECT_EQ((rig.manager.mType >> 24) & 0xF, 0x3u);
        EXPECT_EQ(rig.manager.mPassMask, 0x6);
        EXPECT_EQ(rig.manager.mDrawFlags, 0x123u);
        EXPECT_EQ(rig.manager.mAlignFlags, 0x40);
        EXPECT_EQ(rig.manager.mBodyWord8, 77u);
    }
    // Texture omission zeroes word 8; no body: pass mask 0 and pass 17.
    ManagerRig rig(commonRecord(), body);
    ASSERT_TRUE(rig.setup());
    rig.effect.setEffectFlag(uEffect::EF_TEXTURE_OMIT, true);
    rig.manager.loadElement();
    EXPECT_EQ(rig.manager.mBodyWord8, 0u);
    EXPECT_EQ(rig.manager.mCullByte & 0xF, 0);
    rig.manager.mBodyOffset = 0;
    rig.manager.loadElement();
    EXPECT_EQ(rig.manager.mPassMask, 0);
    EXPECT_EQ(rig.manager.mScenePass, 17);
    EXPECT_EQ(rig.manager.mType & cParticleManager::TYPE_DEPTH_OFFSET, 0u);
}

TEST(ParticleManager, PickSeedDrawsOnlyForTwoOrMoreSeeds)
{
    struct Row {
        uint8_t count;
        int32_t seeds[3];
        bool drawsFirst;
    };
    const Row rows[] = {{0, {33, 44, 55}, false}, {1, {33, 44, 55}, false}, {3, {33, 44, 55}, true}, {1, {-5}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.count));
        EflRecord common = commonRecord();
        common.u8(cParticleManager::COMMON_SEED_NUM, row.count);
        for (int i = 0; i < 3; ++i)
            common.u32(cParticleManager::COMMON_SEEDS + 4 * i, uint32_t(row.seeds[i]));
        ManagerRig rig(common, EflRecord::body());
        ASSERT_TRUE(rig.setup());
        rig.effect.setEffectFlag(uEffect::EF_EVENT, true);
        rig.system.setEventRandomSeed(1234);
        const uint32_t first = rig.system.getRandom(true);
        rig.system.setEventRandomSeed(1234);
        rig.manager.pickSeed();
        if (row.count >= 2) {
            EXPECT_EQ(rig.manager.mSeed, uint16_t(row.seeds[first % row.count]));
        } else if (row.seeds[0] < 0) {
            EXPECT_EQ(rig.manager.mSeed, first & 0xFFF);
        } else {
            EXPECT_EQ(rig.manager.mSeed, uint16_t(row.seeds[0]));
            // No draw was taken from the stream.
            EXPECT_EQ(rig.system.getRandom(true), first);
        }
        EXPECT_EQ(rig.manager.mRandomA, rig.manager.mSeed);
        EXPECT_EQ(rig.manager.mRandomB, rig.manager.mSeed);
    }
}

TEST(ParticleManager, RestartKeepsTheSeedAndReplaysTheSequence)
{
    EflRecord common = commonRecord();
    common.u8(cParticleManager::COMMON_SEED_NUM, 1).u32(cParticleManager::COMMON_SEEDS, 900);
    ManagerRig rig(common, EflRecord::body());
    ASSERT_TRUE(rig.setup());
    cParticleManager& m = rig.manager;
    m.pickSeed();
    const uint32_t a = drawRandomU32(m.mRandomA);
    const float b = drawRandomF32(m.mRandomB);
    m.mFlags = 0x80000000u | 0x100u;
    m.mEmitState = 4;
    m.restart();
    EXPECT_EQ(m.mFlags, 0x107u);
    EXPECT_EQ(m.mEmitState, 0);
    EXPECT_EQ(drawRandomU32(m.mRandomA), a);
    EXPECT_EQ(drawRandomF32(m.mRandomB), b);
    EXPECT_EQ(m.mSeed, 900);
    // Keep-hold ends only with true.
    m.mType |= cParticleManager::TYPE_KEEP_HOLD;
    m.setKeepHoldOff(false);
    EXPECT_TRUE(m.mType & cParticleManager::TYPE_KEEP_HOLD);
    m.setKeepHoldOff(true);
    EXPECT_FALSE(m.mType & cParticleManager::TYPE_KEEP_HOLD);
}

TEST(ParticleManager, CurveClocksFollowTheHeaderSource)
{
    ManagerRig rig(commonRecord(), EflRecord::body());
    ASSERT_TRUE(rig.setup());
    uEffect parent;
    rig.effect.mTimer = 50;
    parent.mTimer = 70;
    for (int i = 0; i < 3; ++i)
        rig.system.update();
    const uint32_t counter = rig.system.getFrameCounter();
    rig.manager.mAge = 20;
    struct Row {
        uint32_t source;
        uint32_t curve, curveFrame, sourceTime, sourceFrame;
    };
    const uint32_t particleAge = 5;
    const Row rows[] = {
        {0, 5, 5, 20, 19},
        {1, 20, 19, 20, 20},
        {2, 50, 49, 50, 49},
        {3, 50, 49, 50, 49},
        {4, counter, counter - 1, counter, counter - 1},
        {5, 5, 5, 20, 19},
        {7, 5, 5, 20, 19},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        const uint32_t header = row.source << 24;
        EXPECT_EQ(rig.manager.getCurveTime(header, particleAge), row.curve);
        EXPECT_EQ(rig.manager.getCurveFrame(header, particleAge), row.curveFrame);
        EXPECT_EQ(rig.manager.getSourceTime(header), row.sourceTime);
        EXPECT_EQ(rig.manager.getSourceFrame(header), row.sourceFrame);
    }
    // The parent effect's timer; a zero clock stays zero.
    rig.effect.mpParentEffect = &parent;
    EXPECT_EQ(rig.manager.getSourceTime(3u << 24), 70u);
    rig.manager.mAge = 0;
    EXPECT_EQ(rig.manager.getSourceFrame(0), 0u);
    EXPECT_EQ(rig.manager.getCurveFrame(2u << 24, 0), 49u);
    rig.effect.mTimer = 0;
    EXPECT_EQ(rig.manager.getCurveFrame(2u << 24, 0), 0u);
}

TEST(ParticleManager, BlendedCurvesInterpolateBetweenFrames)
{
    ManagerRig rig(commonRecord(), EflRecord::body());
    ASSERT_TRUE(rig.setup());
    // Colour keys at frames 0 (0x00000000) and 10 (0xFF...); scalar keys
    // 0 -> 0.0, 10 -> 10.0, both linear, clock source 1 (manager age).
    std::vector<uint8_t> colour(4 + 2 * kColorKeySize, 0);
    const uint32_t colourHeader = 2u | 1u << 24;
    std::memcpy(colour.data(), &colourHeader, 4);
    const uint32_t ten = 10, white = 0xFF80FF40;
    std::memcpy(colour.data() + 4 + kColorKeySize, &ten, 4);
    std::memcpy(colour.data() + 8 + kColorKeySize, &white, 4);
    std::memcpy(colour.data() + 12 + kColorKeySize, &white, 4);
    ParamCurve colourCurve;
    ASSERT_TRUE(readParamCurve(colour, 0, kColorKeySize, colourCurve));
    std::vector<uint8_t> scalar(4 + 2 * kScalarKeySize, 0);
    std::memcpy(scalar.data(), &colourHeader, 4);
    const float tenF = 10.0f;
    std::memcpy(scalar.data() + 4 + kScalarKeySize, &ten, 4);
    std::memcpy(scalar.data() + 8 + kScalarKeySize, &tenF, 4);
    ParamCurve scalarCurve;
    ASSERT_TRUE(readParamCurve(scalar, 0, kScalarKeySize, scalarCurve));

    rig.manager.mAge = 4;
    rig.effect.mStepCount = 1;
    // Rate 0: exactly the value at age + steps.
    rig.effect.mTimeInterpolationRate = 0.0f;
    EXPECT_FLOAT_EQ(rig.manager.evalScalarBlended(scalarCurve, 0.0f), 5.0f);
    uint32_t at5 = 0;
    evalColorCurve(at5, colourCurve, 5, 0);
    EXPECT_EQ(rig.manager.evalColorBlended(colourCurve, 0), at5);
    // Just below 1: k = 255, so a full channel step lands one short.
    rig.effect.mTimeInterpolationRate = 0.9999f;
    EXPECT_NEAR(rig.manager.evalScalarBlended(scalarCurve, 0.0f), 6.0f, 1e-3f);
    uint32_t at6 = 0;
    evalColorCurve(at6, colourCurve, 6, 0);
    const uint32_t blended = rig.manager.evalColorBlended(colourCurve, 0);
    for (int c = 0; c < 4; ++c) {
        const int32_t a = int32_t((at5 >> (8 * c)) & 0xFF), b = int32_t((at6 >> (8 * c)) & 0xFF);
        EXPECT_EQ((blended >> (8 * c)) & 0xFF, uint32_t(a + (((b - a) * 255) >> 8)) & 0xFF) << c;
    }
    // The effect timer under outside control is evaluated once.
    const uint32_t timerHeader = 2u | 2u << 24;
    std::memcpy(scalar.data(), &timerHeader, 4);
    ASSERT_TRUE(readParamCurve(scalar, 0, kScalarKeySize, scalarCurve));
    rig.effect.mTimer = 3;
    rig.effect.setEffectFlag(uEffect::EF_TIMER_CONTROL, true);
    EXPECT_FLOAT_EQ(rig.manager.evalScalarBlended(scalarCurve, 0.0f), 2.0f);
}

TEST(ParticleManager, ViewStateFollowsTheBoundaryType)
{
    // No camera sees the joint: every tested view culls.
    struct Row {
        uint32_t tests, boundary;
        bool finished, keepHold;
        uint32_t state;
        bool inView;
    };
    const Row rows[] = {
        {1, 1, false, false, 1, false}, {1, 1, true, false, 0, true},  {1, 1, true, true, 1, false},
        {1, 2, true, false, 2, true},   {1, 3, false, false, 3, true}, {1, 0, false, false, 4, true},
        {0, 2, false, false, 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.tests << " " << row.boundary);
        ManagerRig rig(commonRecord(), EflRecord::body());
        ASSERT_TRUE(rig.setup());
        rig.effect.mEffectFlags = 0;
        rig.effect.setMode(uBaseEffect::MODE_BOUNDARY_TYPE_SHIFT, row.boundary);
        rig.manager.mCullByte = uint8_t(row.tests);
        rig.manager.mCullDistance = 1e9f;
        rig.manager.mFlags = (row.finished ? cParticleManager::FLAG_FINISHED : 0u) | 3u;
        rig.manager.mType |= row.keepHold ? cParticleManager::TYPE_KEEP_HOLD : 0u;
        EXPECT_EQ(rig.manager.updateViewState(), row.state);
        EXPECT_EQ((rig.manager.mFlags & cParticleManager::FLAG_IN_VIEW) != 0, row.inView);
    }
    // Boundary 4 and above leave the in-view bit.
    ManagerRig rig(commonRecord(), EflRecord::body());
    ASSERT_TRUE(rig.setup());
    rig.effect.mEffectFlags = 0;
    rig.effect.setMode(uBaseEffect::MODE_BOUNDARY_TYPE_SHIFT, 9);
    rig.manager.mCullByte = 1;
    rig.manager.mFlags = 0;
    EXPECT_EQ(rig.manager.updateViewState(), 0u);
    EXPECT_EQ(rig.manager.mFlags, 0u);
    // Without tests, a boundary state of 1 hides a manager still running.
    rig.manager.mCullByte = 0;
    rig.effect.mModes = (rig.effect.mModes & 0x0FFFFFFF) | 1u << 28;
    EXPECT_EQ(rig.manager.updateViewState(), 1u);
    // Only the distance test, with no camera to measure from: not culled.
    rig.manager.mCullByte = cParticleManager::CULL_DISTANCE;
    EXPECT_FALSE(rig.manager.isCulledInViewport(0));
    rig.manager.mCullByte = cParticleManager::CULL_SPHERE;
    EXPECT_TRUE(rig.manager.isCulledInViewport(0));
}

TEST(ParticleManager, CreationTableMakesKindsAndEmptyEntriesFail)
{
    ScopedKinds kinds({0, 25});
    for (const uint32_t kind : {0u, 25u}) {
        for (const uint32_t variant : {0u, 1u}) {
            cParticleManager* m = cParticleManager::create(kind, variant);
            ASSERT_NE(m, nullptr);
            delete m;
        }
    }
    EXPECT_EQ(cParticleManager::create(1, 0), nullptr);
    EXPECT_EQ(cParticleManager::create(27, 0), nullptr);
    EXPECT_EQ(cParticleManager::create(255, 1), nullptr);
}

TEST(ParticleManager, DirectionTurnsTheAxisThenTheBase)
{
    cParticleManager::Direction d;
    KxMatrix44 base;
    base.setQuaternion({0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)});
    // Axis +X (code 0) turned a quarter about Z (order 0 angles).
    cParticleManager::makeDirection(d, 0u << 8, {0.0f, 0.0f, 1.57079633f}, base);
    EXPECT_NEAR(d.local.x, 0.0f, 1e-6f);
    EXPECT_NEAR(d.local.y, 1.0f, 1e-6f);
    EXPECT_NEAR(d.world[0].x, -1.0f, 1e-6f);
    EXPECT_EQ(d.world[1].x, d.world[0].x);
    EXPECT_EQ(d.world[0].w, 0.0f);
    // Code 9: zero.
    cParticleManager::makeDirection(d, 9u << 8, {}, base);
    EXPECT_EQ(d.local.x + d.local.y + d.local.z, 0.0f);
}

} // namespace
