#include "engine/effect/effect_joint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "tests/engine/core/base/test_allocator.h"
#include "tests/engine/effect/effect_unit_fixture.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;

// A list whose joint 0 has the given definition (one kind-4 element on it).
rEffectList* listWithJoint(const EflRecord& def)
{
    EflWriter w;
    w.joints = {w.addRecord(def)};
    const uint32_t body = w.addRecord(EflRecord::body());
    w.elements = {{0, 4, 0, 0, 0, body, 0, 0}};
    return loadList(w);
}

// A vector curve of one key at frame 0 in the key's linear form: base b
// and slope s (times the random input) per component.
void addVectorCurve(EflRecord& def, uint32_t at, const KxVector3& base, const KxVector3& slope, uint32_t source = 1)
{
    def.reserve(at + 4 + 28);
    def.u32(at, 1u | 3u << 27 | source << 24);
    def.u32(at + 4, 0);
    const float b[3] = {base.x, base.y, base.z};
    const float s[3] = {slope.x, slope.y, slope.z};
    for (int k = 0; k < 3; ++k) {
        def.f32(at + 8 + 8 * k, b[k]);
        def.f32(at + 12 + 8 * k, s[k]);
    }
}

struct JointRig {
    sEffect system;
    ListRef list;
    uEffect effect;
    cEffectJoint joint;

    explicit JointRig(const EflRecord& def) : list(listWithJoint(def))
    {
        effect.setResource(list.list);
        joint.bind(&effect, 0, 0);
    }
    bool start()
    {
        if (!joint.allocateBlocks())
            return false;
        joint.pickSeed();
        joint.reset();
        return true;
    }
};

TEST(EffectJoint, BindAndResetTakeTheDefinition)
{
    EflRecord def = jointDef();
    // Orders 1 (bits 8-11) and 5 (bits 20-23), reference mode 2, scale
    // field 1, second-transform fields 0x3A.
    def.u32(cEffectJoint::DEF_MODES, 1u << 8 | 2u << 12 | 1u << 16 | 5u << 20 | 0x3Au << 24);
    def.u32(cEffectJoint::DEF_FLAGS, 0x1 | 0x4 | 0x10 | 0x20 | 0x20000);
    def.f32(cEffectJoint::DEF_OFFSET, 1.0f).f32(cEffectJoint::DEF_OFFSET + 8, 3.0f);
    def.u32(cEffectJoint::DEF_ATTACH, 17);
    def.f32(cEffectJoint::DEF_SCALE, 2.0f).f32(cEffectJoint::DEF_SCALE + 4, 1.0f);
    def.u32(cEffectJoint::DEF_SEED, 100);
    def.u16(cEffectJoint::DEF_DELAY, 4).u16(cEffectJoint::DEF_DELAY_SPREAD, 2);
    JointRig rig(def);
    rig.effect.mWaitFrame = 3;
    ASSERT_TRUE(rig.list.list);
    EXPECT_EQ(rig.joint.mFlags & 0xFF, cEffectJoint::FLAG_USED | cEffectJoint::FLAG_ALWAYS);
    ASSERT_TRUE(rig.start());
    cEffectJoint& j = rig.joint;
    EXPECT_EQ(j.getOrder1(), 1u);
    EXPECT_EQ(j.getOrder2(), 5u);
    EXPECT_EQ(j.getReferenceMode(), 2u);
    EXPECT_EQ(j.getScaleInherit(), 1u);
    EXPECT_EQ(j.mFlags >> 24, 0x3Au);
    EXPECT_EQ(j.mState & 0x3FF0u, cEffectJoint::STATE_HALF_NOT | cEffectJoint::STATE_MIRROR_REQUEST |
                                      cEffectJoint::STATE_SECOND | cEffectJoint::STATE_SCALE_OFFSET |
                                      cEffectJoint::STATE_FACE_VIEW | (1u << 13));
    EXPECT_EQ(j.mOffset.z, 3.0f);
    EXPECT_EQ(j.mAttachNo, 17u);
    EXPECT_EQ(j.mSeed, 100);
    // Scale factors: draws 101-103 (x has base 2 and range 1).
    EXPECT_FLOAT_EQ(j.mScaleFactor[0], kEffectRandomF32[101] + 2.0f);
    EXPECT_FLOAT_EQ(j.mScaleFactor[1], 0.0f * kEffectRandomF32[102] + 1.0f);
    // Delay: base + draw 104 mod 3 + the effect's wait frames.
    EXPECT_EQ(j.mDelay, 4 + kEffectRandomU32[104] % 3 + 3);
    EXPECT_EQ(j.mRandom, 104);
    // No curves and no jitter: no block.
    EXPECT_EQ(j.getCurveRandom(), nullptr);
    EXPECT_FALSE(j.hasJitter());
    EXPECT_FALSE(j.hasCurves());
}

TEST(EffectJoint, TimerWaitsTheTruncatedDelay)
{
    struct Row {
        float coef;
        uint16_t delay;
        uint32_t waits;
    };
    for (const Row& row : {Row{1.9f, 10, 10}, Row{0.5f, 10, 0}, Row{1.0f, 0, 0}, Row{2.0f, 3, 6}}) {
        SCOPED_TRACE(::testing::Message() << row.coef << " " << row.delay);
        JointRig rig(jointDef());
        ASSERT_TRUE(rig.start());
        rig.effect.mWaitFrameCoef = row.coef;
        rig.joint.mDelay = row.delay;
        uint32_t waited = 0;
        for (int step = 0; step < 20 && rig.joint.getTimerState() != cEffectJoint::TIMER_RUNNING; ++step) {
            rig.joint.stepTimer();
            if (rig.joint.getTimerState() == cEffectJoint::TIMER_WAITING)
                ++waited;
        }
        EXPECT_EQ(waited, row.waits);
        EXPECT_EQ(rig.joint.mAge, 1u);
        rig.joint.stepTimer();
        EXPECT_EQ(rig.joint.mAge, 2u);
    }
}

TEST(EffectJoint, JitterIntegratesWithDamping)
{
    for (const float damping : {1.0f, 0.0f}) {
        SCOPED_TRACE(damping);
        EflRecord def = jointDef();
        def.u16(cEffectJoint::DEF_JITTER, 112);
        def.reserve(112 + 56);
        // Angle x base 0.5; angular velocity x base 0.1; fixed seed 0.
        def.f32(112 + 0, 0.5f).f32(112 + 24, 0.1f).f32(112 + 48, damping).u32(112 + 52, 0);
        JointRig rig(def);
        ASSERT_TRUE(rig.start());
        cEffectJoint& j = rig.joint;
        ASSERT_TRUE(j.hasJitter());
        EXPECT_TRUE(j.mFlags & cEffectJoint::FLAG_ALWAYS);
        EXPECT_FLOAT_EQ(j.getJitter()[0].x, 0.5f);
        EXPECT_FLOAT_EQ(j.getJitter()[2].x, 0.1f);
        j.stepJitter();
        EXPECT_TRUE(j.mState & cEffectJoint::STATE_HALF);
        EXPECT_FLOAT_EQ(j.getJitter()[1].x, 0.6f);
        j.stepJitter();
        EXPECT_FLOAT_EQ(j.getJitter()[0].x, damping == 1.0f ? 0.7f : 0.6f);
        // Halfway between the halves.
        KxMatrix44 rot;
        KxVector4 off;
        j.buildTransformFull(rot, off, 0.5f);
        const float angle = damping == 1.0f ? 0.65f : 0.6f;
        EXPECT_NEAR(rot.m[1][1], std::cos(angle), 1e-5f);
    }
}

TEST(EffectJoint, MirroringNegatesTheSecondAndThirdAnglesOfTheOrder)
{
    // Order 1 (XZY): a turn about X stays, a turn about Z flips.
    struct Row {
        KxVector3 angles;
        bool same;
    };
    for (const Row& row : {Row{{0.4f, 0.0f, 0.0f}, true}, Row{{0.0f, 0.0f, 0.4f}, false}}) {
        EflRecord def = jointDef();
        def.u32(cEffectJoint::DEF_MODES, 1u << 8);
        JointRig rig(def);
        ASSERT_TRUE(rig.start());
        cEffectJoint& j = rig.joint;
        j.mRotation = cEffectJoint::eulerToQuaternion(row.angles, 1);
        KxMatrix44 plain, mirrored;
        KxVector4 off;
        j.buildTransform(plain, off);
        j.mState |= cEffectJoint::STATE_MIRRORED;
        j.buildTransform(mirrored, off);
        const KxMatrix44 expected =
            uEffect::eulerToMatrix(row.same ? row.angles : KxVector3{row.angles.x, -row.angles.y, -row.angles.z}, 1);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(mirrored.m[r][c], expected.m[r][c], 1e-5f) << r << c;
        EXPECT_EQ(std::fabs(mirrored.m[0][1] - plain.m[0][1]) < 1e-5f, row.same);
    }
}

TEST(EffectJoint, CurvesTakeBlocksAndBlendBetweenFrames)
{
    EflRecord def = jointDef();
    def.u16(cEffectJoint::DEF_OFFSET_CURVE, 112);
    // Offset x = 10; scale (2, 3, 4).
    addVectorCurve(def, 112, {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    def.u16(cEffectJoint::DEF_SCALE_CURVE, 160);
    addVectorCurve(def, 160, {2.0f, 3.0f, 4.0f}, {0.0f, 0.0f, 0.0f});
    JointRig rig(def);
    ASSERT_TRUE(rig.start());
    cEffectJoint& j = rig.joint;
    ASSERT_NE(j.getCurveRandom(), nullptr);
    EXPECT_TRUE(j.mFlags & cEffectJoint::FLAG_OFFSET_CURVE);
    EXPECT_TRUE(j.mFlags & cEffectJoint::FLAG_SCALE_CURVE);
    // Scale curve: three draws into the factors, then the offset's three,
    // stored reversed.
    EXPECT_EQ(j.mScaleFactor[0], kEffectRandomF32[j.mSeed + 1]);
    EXPECT_EQ(j.getCurveRandom()[0].x, kEffectRandomF32[(j.mSeed + 6) & 0xFFF]);
    rig.effect.mScale = {2.0f, 1.0f, 1.0f};
    KxMatrix44 rot;
    KxVector4 off;
    j.buildTransformFull(rot, off, 0.0f);
    EXPECT_FLOAT_EQ(off.x, 10.0f);
    EXPECT_FLOAT_EQ(j.mScale.x, 4.0f);
    EXPECT_FLOAT_EQ(j.mMaxScale, 4.0f);

    // Failed block allocation.
    JointRig failing(def);
    TestAllocator allocator;
    allocator.failing = true;
    ScopedRecordAllocator scoped(uEffect::DTI(), &allocator);
    EXPECT_FALSE(failing.joint.allocateBlocks());
}

TEST(EffectJoint, UnitModeWithoutDefinitionIsTheIdentity)
{
    JointRig rig(jointDef());
    rig.joint.bindUnitMode(&rig.effect);
    ASSERT_TRUE(rig.start());
    KxMatrix44 rot;
    KxVector4 off;
    rig.joint.buildTransform(rot, off);
    EXPECT_FLOAT_EQ(rot.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(rig.joint.mScale.y, 1.0f);
    EXPECT_EQ(off.x, 0.0f);
}

TEST(EffectJoint, AxisCodesAndScaledMatrix)
{
    const float expected[8][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                  {0, 0, 1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 0}};
    for (uint32_t code = 0; code < 8; ++code) {
        const KxVector4 a = axisByCode(code);
        EXPECT_EQ(a.x, expected[code][0]);
        EXPECT_EQ(a.y, expected[code][1]);
        EXPECT_EQ(a.z, expected[code][2]);
        EXPECT_EQ(a.w, 0.0f);
    }
    cEffectJoint j;
    j.mMatrix.setRow(3, {5.0f, 6.0f, 7.0f, 1.0f});
    j.mScale = {2.0f, 3.0f, 4.0f, 0.0f};
    KxMatrix44 m;
    copyScaledJointMatrix(j, m);
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[2][2], 4.0f);
    EXPECT_EQ(m.m[3][0], 5.0f);
}

} // namespace
