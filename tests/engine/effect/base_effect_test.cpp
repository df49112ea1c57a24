#include "engine/effect/base_effect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_camera.h"

namespace {

void expectQuat(const KxQuaternion& q, float x, float y, float z, float w)
{
    EXPECT_NEAR(q.x, x, 1e-5f);
    EXPECT_NEAR(q.y, y, 1e-5f);
    EXPECT_NEAR(q.z, z, 1e-5f);
    EXPECT_NEAR(q.w, w, 1e-5f);
}

TEST(EffectRandomTables, HoldTheQuotedEntriesAndStayInRange)
{
    EXPECT_EQ(kEffectRandomU32[0], 0xE935AE79u);
    EXPECT_EQ(kEffectRandomU32[1], 0x5766EB6Du);
    EXPECT_EQ(kEffectRandomU32[2], 0x610CAC54u);
    const float first[4] = {0.120002f, 0.98657f, 0.722385f, 0.167307f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kEffectRandomF32[i], first[i]);
    float lo = 1.0f, hi = 0.0f;
    for (float f : kEffectRandomF32) {
        lo = std::fmin(lo, f);
        hi = std::fmax(hi, f);
    }
    EXPECT_EQ(lo, 0.000114f);
    EXPECT_EQ(hi, 0.999874f);
    // A draw reads the entry after the cursor; a range draw advances it
    // even without a spread, and the cursor wraps at 4096.
    int32_t cursor = -1;
    EXPECT_EQ(drawRandomU32(cursor), 0xE935AE79u);
    EXPECT_EQ(pickInRange(cursor, 7, 0), 7u);
    EXPECT_EQ(cursor, 1);
    cursor = 4095;
    EXPECT_EQ(drawRandomF32(cursor), 0.120002f);
    EXPECT_EQ(pickInRange(cursor, 10, 3), 10u + 0x5766EB6Du % 4);
}

TEST(BaseEffect, SetDirTurnsTheAxisOntoTheDirection)
{
    struct Row {
        uint32_t axis;
        KxVector3 dir;
        KxQuaternion q;
    };
    const float h = std::sqrt(0.5f);
    const Row rows[] = {
        // Opposite: 180 degrees about +Y (auxiliary X) and about +Z
        // (auxiliary Y).
        {4, {0, 0, -1}, {0, 1, 0, 0}},
        {0, {-1, 0, 0}, {0, 0, 1, 0}},
        {2, {0, -1, 0}, {0, 0, -1, 0}},
        // Same direction: identity; a quarter turn from +Z to +X.
        {4, {0, 0, 1}, {0, 0, 0, 1}},
        {4, {1, 0, 0}, {0, h, 0, h}},
        // An axis code above 6 is the zero vector: d = 0.
        {9, {1, 0, 0}, {0, 0, 0, h}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.axis);
        uEffect e;
        e.setAxisType(row.axis);
        e.setDir(row.dir);
        expectQuat(e.mQuat, row.q.x, row.q.y, row.q.z, row.q.w);
        EXPECT_EQ(e.mDir.z, row.dir.z);
    }
    // Axis type 6 stores the type without touching mQuat; a zero direction
    // changes nothing else.
    uEffect e;
    e.mQuat = {0.0f, 0.0f, 1.0f, 0.0f};
    e.mDir = {1.0f, 0.0f, 0.0f};
    e.setAxisType(6);
    expectQuat(e.mQuat, 0, 0, 1, 0);
    e.setAxisType(4);
    e.setDir({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(e.mDir.x, 0.0f);
}

TEST(BaseEffect, SetDirWorksInTheParentsSpace)
{
    uEffect parent;
    parent.setState(cUnit::STATE_ACTIVE);
    parent.mQuat = {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    const KxVector3 world = parent.getWorldMatrixRef().transformVector({1.0f, 0.0f, 0.0f});
    uEffect e;
    e.setParent(&parent, -1);
    e.setAxisType(0);
    // The parent's X seen from the parent is +X: no turn.
    e.setDir(world);
    expectQuat(e.mQuat, 0, 0, 0, 1);
    // Relation 2 keeps the world direction.
    e.setRelationType(2);
    e.setDir(world);
    EXPECT_GT(std::fabs(e.mQuat.z), 0.1f);
}

TEST(BaseEffect, ParticleVolumeIsCappedByTheSystemVolume)
{
    sEffect system;
    const struct {
        uint32_t systemVolume, value, stored;
    } rows[] = {{0, 3, 3}, {1, 2, 1}, {2, 1, 1}, {2, 7, 2}};
    for (const auto& row : rows) {
        system.mEffectVolume = row.systemVolume;
        uEffect e;
        e.setParticleVolume(row.value);
        EXPECT_EQ(e.getParticleVolume(), row.stored);
    }
}

TEST(BaseEffect, QuadCornersFollowPivotPlaneAndFlags)
{
    const float ones[4] = {1, 1, 1, 1};
    struct Row {
        uint32_t pivot, plane, flags;
        KxVector3 c[4];
    };
    const float a = 1.0f, b = 2.0f;
    const Row rows[] = {
        {3, 4, 0, {{0, 4, 0}, {2, 4, 0}, {0, 0, 0}, {2, 0, 0}}},
        {0, 4, 0, {{-1, 2, 0}, {1, 2, 0}, {-1, -2, 0}, {1, -2, 0}}},
        {0, 0, 0, {{0, -1, 2}, {0, 1, 2}, {0, -1, -2}, {0, 1, -2}}},
        {0, 1, 0, {{0, 1, 2}, {0, -1, 2}, {0, 1, -2}, {0, -1, -2}}},
        {0, 2, 0, {{1, 0, 2}, {-1, 0, 2}, {1, 0, -2}, {-1, 0, -2}}},
        {0, 5, 0, {{1, 2, 0}, {-1, 2, 0}, {1, -2, 0}, {-1, -2, 0}}},
        {8, 3, 0, {{-2, 0, 2}, {0, 0, 2}, {-2, 0, -2}, {0, 0, -2}}},
        // Other planes and pivot types collapse to the origin.
        {0, 7, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {10, 4, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        // Pivot 9 without a pattern is centred; flag 0x1000 moves slots.
        {9, 4, 0, {{-1, 2, 0}, {1, 2, 0}, {-1, -2, 0}, {1, -2, 0}}},
        {3, 4, 0x1000, {{0, 0, 0}, {0, 4, 0}, {2, 0, 0}, {2, 4, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.pivot << " " << row.plane << " " << row.flags);
        KxVector4 out[4];
        uBaseEffect::makeQuadCorners(out, row.pivot, row.plane, {}, ones, KxMatrix44::IDENTITY, a, b, nullptr,
                                     row.flags);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(out[i].x, row.c[i].x) << i;
            EXPECT_FLOAT_EQ(out[i].y, row.c[i].y) << i;
            EXPECT_FLOAT_EQ(out[i].z, row.c[i].z) << i;
        }
    }
    // Pivot 9 from the pattern position with flips; corner scale and the
    // matrix's translation apply.
    uBaseEffect::PatternSize pattern{4.0f, 8.0f};
    KxMatrix44 m;
    m.setRow(3, {10.0f, 0.0f, 0.0f, 1.0f});
    const float scales[4] = {2, 1, 1, 1};
    KxVector4 out[4];
    // u = 2 * 1 / 4 = 0.5 flipped to 1.5; v = 2 * 2 / 8 = 0.5.
    uBaseEffect::makeQuadCorners(out, 9, 4, {1.0f, 2.0f, 0.0f}, scales, m, a, b, &pattern, 0x100);
    EXPECT_FLOAT_EQ(out[0].x, 10.0f + 2.0f * -1.5f);
    EXPECT_FLOAT_EQ(out[0].y, 2.0f * 1.0f);
    EXPECT_FLOAT_EQ(out[3].x, 10.0f + 0.5f);
    EXPECT_FLOAT_EQ(out[3].y, -3.0f);
}

TEST(BaseEffect, PickColorAndFlipsDrawFromTheCursor)
{
    // Flags 0: the first colour without a draw.
    int32_t cursor = 0;
    EXPECT_EQ(uBaseEffect::pickColor(0x11223344, 0x55667788, 0, cursor), 0x11223344u);
    EXPECT_EQ(cursor, 0);
    // Flag 0x20: one integer draw; entry 1 (0x5766EB6D) has bit 0 set: lo.
    EXPECT_EQ(uBaseEffect::pickColor(0x11223344, 0x55667788, 0x20, cursor), 0x11223344u);
    EXPECT_EQ(cursor, 1);
    // Entry 2 (0x610CAC54) has bit 0 clear: hi.
    EXPECT_EQ(uBaseEffect::pickColor(0x11223344, 0x55667788, 0x20, cursor), 0x55667788u);
    // One float draw for every channel: entry 0 is 0.120002, k = 30.
    cursor = -1;
    const uint32_t one = uBaseEffect::pickColor(0x000000FF, 0xFF0000FF, 0x1, cursor);
    EXPECT_EQ(one, (uint32_t((0xFF * 30) >> 8) << 24) | 0xFF);
    // A falling channel: 0xFF - trunc... with a signed difference.
    cursor = 0;
    const uint32_t down = uBaseEffect::pickColor(0xFF, 0x00, 0x1, cursor);
    EXPECT_EQ(down, uint32_t(0xFF + ((-0xFF * int32_t(0.98657f * 256.0f)) >> 8)) & 0xFF);
    // Flag 0x10: four draws, the first for channel 3.
    cursor = -1;
    const uint32_t four = uBaseEffect::pickColor(0, 0xFFFFFFFF, 0x11, cursor);
    EXPECT_EQ(cursor, 3);
    EXPECT_EQ(four >> 24, uint32_t((255 * int32_t(0.120002f * 256)) >> 8));
    EXPECT_EQ(four & 0xFF, uint32_t((255 * int32_t(0.167307f * 256)) >> 8));

    // Flips: entries 1 (bit set), 2 (clear), 3 for 0x10, 0x800, 0x400.
    cursor = 0;
    const uint32_t flips = uBaseEffect::randomizeFlips(0x10 | 0x800 | 0x400, cursor);
    EXPECT_EQ(cursor, 3);
    EXPECT_EQ(flips & 0x4, 0x4u);
    EXPECT_EQ(flips & 0x200, 0u);
    EXPECT_EQ(flips & 0x100, (kEffectRandomU32[3] & 1) ? 0x100u : 0u);
    cursor = 0;
    EXPECT_EQ(uBaseEffect::randomizeFlips(0x400, cursor), 0x400u | ((kEffectRandomU32[1] & 1) ? 0x100u : 0u));
    EXPECT_EQ(cursor, 1);

    uint32_t out[2];
    uBaseEffect::makeTexFlags(out, {5, 6}, 0x200 | 0x1000);
    EXPECT_EQ(out[0], 5u | 1u << 27 | 1u << 28);
    EXPECT_EQ(out[1], 6u);
}

TEST(BaseEffect, DrawFlagsFollowTheElementBody)
{
    struct Row {
        uint32_t flags;
        uint8_t byte2, byte22;
        uint32_t effectFlags;
        uint32_t expected;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0},
        // Without V none of the fallback blends applies.
        {0x400, 0, 0, 0, 0},
        {0x400, 0, 1, 0, 0x800},
        {0x800, 0, 1, 0, 0x400},
        {0x8, 0, 1, 0, 0x100000},
        {0, 0, 1, 0, 0x200},
        // VBInvalidMode clears V.
        {0, 0, 1, uEffect::EF_VB_INVALID, 0},
        {0x20000000, 0, 1, 0, 0x1 | 0x1000000 | 0x200},
        {0x40000000, 0, 0, 0, 0x1 | 0x2000000},
        {0x10, 0, 0, 0, 0x1},
        {0x4000, 0, 1, 0, 0x200000 | 0x200},
        {0x1000000, 0, 0, 0, 0x1000000},
        {0x2000000, 0, 1, 0, 0x2000000 | 0x200},
        {0x10000000, 0, 1, 0, 0x200001},
        // Body byte 2 bit 1 replaces every blend choice.
        {0x10, 2, 1, 0, 0x20},
        {0xC00000, 0, 0, 0, 0x20000},
        {0x1000, 0, 0, 0, 0x1000},
        {0, 0, 0, uEffect::EF_NO_FOG, 0x1000},
        {0x4000000 | 0x4 | 0x20 | 0x80 | 0x2000 | 0x8000000 | 0x80000000, 2, 0, 0,
         0x10 | 0x100 | 0x2 | 0x8 | 0x40000 | 0x4000000 | 0x4 | 0x20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.flags);
        uEffect e;
        e.mEffectFlags = row.effectFlags;
        uint8_t body[64] = {};
        for (int i = 0; i < 4; ++i)
            body[4 + i] = uint8_t(row.flags >> (8 * i));
        body[2] = row.byte2;
        body[22] = row.byte22;
        EXPECT_EQ(uBaseEffect::makeDrawFlags(e, body, sizeof body), row.expected);
    }
    // The u16 at 60 names a word from the body start: 1 or anything else.
    uEffect e;
    uint8_t body[80] = {};
    body[60] = 72;
    body[72] = 1;
    EXPECT_EQ(uBaseEffect::makeDrawFlags(e, body, sizeof body), 0x20000000u);
    body[72] = 2;
    EXPECT_EQ(uBaseEffect::makeDrawFlags(e, body, sizeof body), 0x40000000u);
    // A link past a short body reads zero.
    EXPECT_EQ(uBaseEffect::makeDrawFlags(e, body, 70), 0x40000000u);
    EXPECT_EQ(uBaseEffect::makeDrawFlags(e, nullptr, 0), 0u);
}

TEST(BaseEffect, WorldMatrixFollowsTheParentByRelationType)
{
    uEffect parent;
    parent.setState(cUnit::STATE_ACTIVE);
    parent.mPos = {10.0f, 0.0f, 0.0f};
    parent.mQuat = {0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)};
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    struct Row {
        uint32_t relation;
        KxVector3 pos;
        float row0x;
    };
    // Offset (1, 0, 0) under a quarter turn about Z lands at (10, 1, 0).
    const Row rows[] = {{0, {10, 1, 0}, 0.0f}, {2, {10, 1, 0}, 1.0f}, {3, {5, 5, 5}, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.relation);
        uEffect e;
        e.setRelationType(row.relation);
        e.mPos = {5.0f, 5.0f, 5.0f};
        e.mScale = {2.0f, 1.0f, 1.0f};
        e.setParent(&parent, -1);
        e.mOfs = {1.0f, 0.0f, 0.0f};
        e.updateWorldMatrix();
        const KxVector4 p = e.getWorldPos();
        EXPECT_NEAR(p.x, row.pos.x, 1e-5f);
        EXPECT_NEAR(p.y, row.pos.y, 1e-5f);
        EXPECT_NEAR(e.getBaseMatrix().m[0][0], row.row0x, 1e-5f);
        // Scale applies to the world rows only.
        EXPECT_NEAR(e.getWorldMatrixRef().m[0][0], 2.0f * row.row0x, 1e-5f);
    }
}

TEST(BaseEffect, DyingParentDetachesAndEndsByEndType)
{
    struct Row {
        uint32_t endType;
        bool endRequested;
    };
    for (const Row& row : {Row{0, false}, Row{1, true}, Row{2, false}, Row{3, false}}) {
        SCOPED_TRACE(row.endType);
        uEffect parent;
        parent.setState(cUnit::STATE_ACTIVE);
        parent.mPos = {3.0f, 4.0f, 0.0f};
        parent.updateLocalMatrix();
        parent.updateWorldMatrix();
        uEffect e;
        e.setMode(uBaseEffect::MODE_END_TYPE_SHIFT, row.endType);
        e.setParent(&parent, -1);
        e.updateWorldMatrix();
        parent.setState(cUnit::STATE_DYING);
        e.mEffectFlags = 0;
        e.updateWorldMatrix();
        EXPECT_EQ(e.getParent(), nullptr);
        EXPECT_TRUE(e.mModes & uBaseEffect::MODE_PLACEMENT_LOST);
        EXPECT_EQ(e.hasEffectFlag(uBaseEffect::EF_END_REQUEST), row.endRequested);
        // It stays where it was.
        EXPECT_FLOAT_EQ(e.mPos.x, 3.0f);
        EXPECT_FLOAT_EQ(e.mPos.y, 4.0f);
        e.updateWorldMatrix();
        EXPECT_FLOAT_EQ(e.getWorldPos().x, 3.0f);
    }
}

TEST(BaseEffect, TimeRateAndTimingReset)
{
    sEffect system;
    system.mEffectFpsEnable = true;
    system.mEffectFps = 60.0f;
    uEffect e;
    e.mBaseFps = 30.0f;
    e.updateTimeRate();
    EXPECT_FLOAT_EQ(e.mDeltaTimeRate, 0.5f);
    e.mDeltaTimeCoef = 2.0f;
    e.mDeltaTime = 1.5f;
    e.updateTimeRate();
    EXPECT_FLOAT_EQ(e.mDeltaTimeRate, 1.5f);

    e.mEffectFlags = 0xFFFFFFFF;
    e.mModes |= uBaseEffect::MODE_PLACEMENT_LOST;
    e.mTimer = 9;
    e.mTimeInterpolationRate = 0.25f;
    e.resetTiming();
    EXPECT_EQ(e.mEffectFlags, 0xFFFFFFFFu & ~(0x2u | 0x10u | 0x20u | (0x1Fu << 24)));
    EXPECT_EQ(e.mModes & uBaseEffect::MODE_PLACEMENT_LOST, 0u);
    EXPECT_EQ(e.mTimer, 0u);
    EXPECT_EQ(e.mTimeInterpolationRate, 1.0f);
    EXPECT_EQ(e.mInterpolation256, 256u);

    // End by end type: 1 asks the caller; sleep instead of kill with the
    // scheduler mode.
    e.setMode(uBaseEffect::MODE_END_TYPE_SHIFT, 1);
    EXPECT_TRUE(e.endByEndType());
    e.setState(cUnit::STATE_ACTIVE);
    e.mEffectFlags = uBaseEffect::EF_SCHEDULER | uBaseEffect::EF_END_REQUEST;
    e.end();
    EXPECT_TRUE(e.getSleepMode());
    EXPECT_EQ(e.getState(), uint32_t(cUnit::STATE_ACTIVE));
    e.mEffectFlags = 0;
    e.end();
    EXPECT_EQ(e.getState(), uint32_t(cUnit::STATE_DYING));
}

} // namespace

namespace {

TEST(ParticleCamera, LockedAxesAreExactAndFallBackWhenParallel)
{
    struct Row {
        const char* name;
        uint32_t mode;
        KxVector3 in[3];
        KxVector3 out[3];
    };
    const Row rows[] = {
        {"mode 3 keeps world y", 3, {{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"mode 3, row 0 along y: from row 2", 7, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"mode 2 keeps world x", 2, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"mode 4 keeps world z", 8, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
        {"mode 5 leaves it", 5, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KxMatrix44 m;
        for (int r = 0; r < 3; ++r)
            m.setRow(r, {row.in[r], 0.5f});
        m.setRow(3, {7, 8, 9, 1});
        lockBasisAxis(m, row.mode);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(m.m[r][0], row.out[r].x, 1e-6f) << r;
            EXPECT_NEAR(m.m[r][1], row.out[r].y, 1e-6f) << r;
            EXPECT_NEAR(m.m[r][2], row.out[r].z, 1e-6f) << r;
            EXPECT_EQ(m.m[r][3], row.mode == 5 ? 0.5f : 0.0f) << r;
        }
        EXPECT_EQ(m.m[3][0], 7.0f);
    }
}

} // namespace
