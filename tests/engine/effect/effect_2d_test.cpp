#include "engine/effect/effect_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_system.h"
#include "engine/framework/little_endian.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/e2d_writer.h"

namespace {

using kx::test::E2dRecord;
using kx::test::E2dWriter;
using Emitter = uEffect2D::Emitter;

// An entry of the given kind (3, the coloured strip, needs no side
// resources), group and material masks and particle count.
struct EntrySpec {
    uint8_t kind = 3;
    uint32_t group = 1;
    uint32_t material = 1;
    uint32_t count = 4;
    bool header = true;
    bool kindRecord = true;
    uint8_t placement = 0;
    int32_t joint = -1;
};

rEffect2D* makeEffect(const std::vector<EntrySpec>& specs, float fps = 60.0f)
{
    E2dWriter w;
    w.baseFps = fps;
    w.common.u32(4, 12);
    for (const EntrySpec& s : specs) {
        E2dRecord header = E2dRecord::header(s.group, s.material, s.count);
        header.f32(16, 5.0f).f32(20, 7.0f).u32(60, uint32_t(s.joint));
        E2dRecord kind = E2dRecord::kind(s.kind);
        if (s.kind == 3)
            kind.u32(80, (4 << 8) | (1 << 4)); // 4 points, subdivision 1: 7 drawn
        const uint32_t h = s.header ? w.addRecord(header) : 0;
        const uint32_t k = s.kindRecord ? w.addRecord(kind) : 0;
        const uint32_t b = w.addRecord(E2dRecord(16));
        w.entries.push_back({{h, k, 0, b}, {0, s.kind, 0, s.placement}});
    }
    auto* e = new rEffect2D;
    EXPECT_TRUE(kx::test::loadFrom(*e, w.build()));
    return e;
}

class Effect2DUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSystem.mEffectFpsEnable = true;
        mSystem.mEffectFps = 60.0f;
    }
    void TearDown() override
    {
        for (uEffect2D* u : mUnits)
            delete u;
        for (rEffect2D* e : mEffects)
            e->release();
    }

    // A live unit playing an effect of these entries (set up at once unless
    // scheduler mode is asked for).
    uEffect2D* play(const std::vector<EntrySpec>& specs, bool scheduler = false, float fps = 60.0f)
    {
        rEffect2D* effect = makeEffect(specs, fps);
        mEffects.push_back(effect);
        auto* u = new uEffect2D;
        mUnits.push_back(u);
        u->setState(cUnit::STATE_ACTIVE);
        u->setSchedulerMode(scheduler);
        u->setResource(effect);
        return u;
    }

    static bool ended(const uEffect2D* u) { return u->getState() == cUnit::STATE_DYING; }

    sEffect mSystem;
    std::vector<uEffect2D*> mUnits;
    std::vector<rEffect2D*> mEffects;
};

} // namespace

TEST_F(Effect2DUnit, SetUpEnablesEntriesByMaskAndReportsFailures)
{
    struct Case {
        const char* name;
        std::vector<EntrySpec> entries;
        uint32_t groupFlag, materialFlag;
        bool ok;
        uint16_t failure;
        uint32_t emitters;
    };
    EntrySpec noHeader;
    noHeader.header = false;
    EntrySpec noKind;
    noKind.kindRecord = false;
    EntrySpec sprite; // no resource system: no texture
    sprite.kind = 0;
    EntrySpec unknown;
    unknown.kind = 7;
    EntrySpec otherGroup;
    otherGroup.group = 2;
    const Case cases[] = {
        {"all enabled", {{}, {}}, ~0u, ~0u, true, 0, 2},
        {"group flag 0", {{}, {}}, 0, ~0u, false, uEffect2D::STATE_UNUSABLE, 0},
        {"material flag misses", {{}}, ~0u, 2, false, uEffect2D::STATE_UNUSABLE, 0},
        {"group selects one", {{}, otherGroup}, 2, ~0u, true, 0, 1},
        {"entry without header is not enabled", {noHeader, {}}, ~0u, ~0u, true, 0, 1},
        {"no list entry", {}, ~0u, ~0u, false, uEffect2D::STATE_UNUSABLE, 0},
        {"unknown kind", {{}, unknown}, ~0u, ~0u, false, uEffect2D::STATE_UNUSABLE, 0},
        {"no kind record", {{}, noKind}, ~0u, ~0u, false, uEffect2D::STATE_SETUP_FAILED, 0},
        {"unusable side resources", {sprite}, ~0u, ~0u, false, uEffect2D::STATE_SETUP_FAILED, 0},
    };
    for (const Case& c : cases) {
        rEffect2D* effect = makeEffect(c.entries);
        uEffect2D u;
        u.setResource(effect, c.groupFlag, c.materialFlag);
        EXPECT_EQ(u.isSetUp(), c.ok) << c.name;
        EXPECT_EQ(u.getState2D() & 0x7000, c.failure) << c.name;
        EXPECT_EQ(u.getEmitterNum(), c.emitters) << c.name;
        EXPECT_EQ(u.setupEmitters(), c.ok) << c.name << ": again";
        effect->release();
    }
    uEffect2D none;
    none.setResource(nullptr);
    EXPECT_EQ(none.getState2D() & uEffect2D::STATE_UNUSABLE, uEffect2D::STATE_UNUSABLE);
}

TEST_F(Effect2DUnit, PoolsPastFourGigabytesFailWithoutWrapping)
{
    // 280 pools of 65535 records of 240 bytes: 4.4 GB, which 32-bit sums
    // wrap to a small buffer.
    EntrySpec big;
    big.count = 65535;
    uEffect2D* u = play(std::vector<EntrySpec>(280, big));
    EXPECT_FALSE(u->isSetUp());
    EXPECT_EQ(u->getState2D() & 0x7000, uEffect2D::STATE_NO_BUFFER);
    EXPECT_EQ(u->getEmitterNum(), 0u);
    EXPECT_EQ(u->getGeneratorBuffSize(), 0u);
}

TEST_F(Effect2DUnit, EmittersOwnFreeListsInPoolOrderAndTheEntryLayout)
{
    EntrySpec one;
    one.count = 1;
    EntrySpec none;
    none.count = 0;
    uEffect2D* u = play({{}, one, none});
    ASSERT_TRUE(u->isSetUp());
    EXPECT_EQ(u->mDrawPriority, 12u);
    EXPECT_EQ(u->getGeneratorMoveNum(), 3u);
    EXPECT_EQ(u->getDrawWorkSize(), 7u * 72u) << "7 drawn points of 64 + 8 bytes";
    const uint32_t size = 128 + 96 + 16; // base, 4 points × 24, block B
    Emitter* e = u->getEmitter(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mParticleSize, size);
    EXPECT_EQ(e->mKind, 3);
    EXPECT_EQ(e->mNo, 0);
    EXPECT_EQ(e->mEntry, 0);
    EXPECT_EQ(e->mBlockBOffset, 128 + 96);
    // Four free records linked in pool order.
    Particle2D* p = e->mpFreeHead;
    for (uint32_t i = 0; i < 4; ++i, p = p->mpNext) {
        ASSERT_EQ(p, e->particle(i));
        EXPECT_EQ(p->mIndex, i);
        EXPECT_EQ(p->mpPrev, i ? e->particle(i - 1) : nullptr);
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(e->mpFreeTail, e->particle(3));
    Emitter* single = u->getEmitter(1);
    EXPECT_EQ(single->mpFreeHead, single->mpFreeTail);
    EXPECT_EQ(single->mpFreeHead->mpPrev, nullptr);
    EXPECT_EQ(single->mpFreeHead->mpNext, nullptr);
    Emitter* empty = u->getEmitter(2);
    EXPECT_EQ(empty->mpFreeHead, nullptr);
    EXPECT_EQ(emitScripted2D(empty, {}), nullptr) << "an empty pool never emits";
    // Pools follow the emitters, each rounded up to 16 bytes.
    EXPECT_EQ(u->getGeneratorBuffSize(), ((3 * sizeof(Emitter) + 15) & ~size_t(15)) + 4 * size + size);
    EXPECT_EQ(u->getEmitter(3), nullptr);
}

TEST_F(Effect2DUnit, FramesFollowTheLoopFrameAndTheTimeBase)
{
    struct Case {
        const char* name;
        uint16_t loopFrame;
        float baseFps;
        std::vector<uint32_t> frames;  // per update
        std::vector<uint32_t> weights; // interpolation weight after it
    };
    const Case cases[] = {
        {"loop frame 0 runs nothing first", 0, 60.0f, {0, 1, 1}, {0, 0, 0}},
        {"loop frame 300 is an 8-bit count", 300, 60.0f, {44, 1}, {0, 0}},
        {"half the effect rate", 1, 30.0f, {1, 0, 1, 0}, {0, 128, 0, 128}},
        {"twice the effect rate", 2, 120.0f, {2, 2}, {0, 0}},
    };
    for (const Case& c : cases) {
        uEffect2D* u = play({{}}, false, c.baseFps);
        u->mLoopFrame = c.loopFrame;
        uint32_t timer = 0;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            u->postMove();
            EXPECT_EQ(u->getFramesThisStep(), c.frames[i]) << c.name << " update " << i;
            EXPECT_EQ(u->getInterpolationWeight(), c.weights[i]) << c.name << " update " << i;
            timer += c.frames[i];
            EXPECT_EQ(u->getTimer(), timer) << c.name;
        }
        EXPECT_FALSE(ended(u)) << c.name << ": the emitters still emit";
    }
    // A file's rate can push the time past every integer: the frames are
    // still taken (no out-of-range conversion) and no fraction is left.
    for (const float fps :
         {1e15f, -1e15f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        uEffect2D* u = play({{}}, false, fps);
        for (int i = 0; i < 3; ++i) {
            u->postMove();
            EXPECT_EQ(u->getInterpolationWeight(), 0u) << fps << " update " << i;
        }
    }
    uEffect2D* u = play({{}});
    u->mLoopFrame = 0;
    u->finish();
    u->postMove();
    EXPECT_EQ(u->getGeneratorMoveNum(), 1u) << "no frame: set-up's count stands";
    EXPECT_FALSE(ended(u));
    u->postMove();
    EXPECT_TRUE(ended(u)) << "finished, nothing live";
}

TEST_F(Effect2DUnit, LifeEndsByTheEndType)
{
    struct Case {
        uint32_t endType;
        uint32_t endsInUpdate; // 0: never within 12
        uint32_t timerAtEnd;
        bool holdAfterLife;
        bool emittingAfterLife;
    };
    const Case cases[] = {
        {0, 10, 10, false, false}, // finish: nothing live, ends after stepping
        {1, 10, 9, true, true},    // ends before stepping its emitters
        {2, 0, 0, false, true},    // hold off only
        {3, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        uEffect2D* u = play({{}});
        u->setLifeFrame(10);
        u->setEndType(c.endType);
        uint32_t endedIn = 0;
        for (uint32_t i = 1; i <= 12 && !endedIn; ++i) {
            u->postMove();
            if (ended(u))
                endedIn = i;
        }
        EXPECT_EQ(endedIn, c.endsInUpdate) << "end type " << c.endType;
        if (endedIn) {
            EXPECT_EQ(u->getTimer(), c.timerAtEnd) << "end type " << c.endType;
        }
        EXPECT_EQ(u->getEmitter(0)->mbHold, c.holdAfterLife) << "end type " << c.endType;
        EXPECT_EQ(u->getEmitter(0)->mbEmitting, c.emittingAfterLife) << "end type " << c.endType;
        EXPECT_EQ(u->getLifeRemaining(), 0u);
    }
    uEffect2D* u = play({{}});
    u->setLifeFrame(10);
    u->setLifeFrame(10);
    u->postMove();
    EXPECT_EQ(u->getLifeRemaining(), 9u) << "setting the same life keeps what remains";
}

TEST_F(Effect2DUnit, SchedulerModeSetsUpOnMoveAndSleepsInsteadOfDying)
{
    uEffect2D* u = play({{}}, true);
    EXPECT_FALSE(u->isSetUp()) << "set up by the next move";
    u->postMove();
    EXPECT_FALSE(ended(u));
    u->move();
    ASSERT_TRUE(u->isSetUp());
    u->finish();
    u->postMove();
    EXPECT_FALSE(ended(u));
    EXPECT_TRUE(u->getSleepMode()) << "ended: asleep, not killed";
    u->setRestartFlag(true);
    u->setSleepMode(false);
    u->postMove();
    EXPECT_FALSE(u->getRestartFlag());
    EXPECT_FALSE(u->getSleepMode());
    EXPECT_TRUE(u->getEmitter(0)->mbEmitting) << "restarted";

    // A scheduler-mode unit whose set-up fails ends in its move.
    uEffect2D* failing = play({{}}, true);
    failing->mGroupFlag = 0;
    failing->move();
    EXPECT_TRUE(failing->getSleepMode());
}

TEST_F(Effect2DUnit, KillNumbersInsideTheSystemsWindowEndTheUnit)
{
    mSystem.setKillNoMin(5);
    mSystem.setKillNoMax(9);
    for (const auto& [killNo, ends] : std::vector<std::pair<uint32_t, bool>>{
             {0, false}, {4, false}, {5, true}, {9, true}, {10, false}, {0x10007, true}}) {
        uEffect2D* u = play({{}});
        u->setKillNo(killNo);
        u->move();
        EXPECT_EQ(ended(u), ends) << killNo;
    }
    uEffect2D* u = play({{}});
    u->setKillNo(6);
    u->releaseEmitters();
    EXPECT_EQ(u->getKillNo(), 0u) << "releasing the emitters clears it";
}

TEST_F(Effect2DUnit, ParentDyingBeforeAndAfterSetUp)
{
    // Before set-up: dropped, and the unit ends.
    uCoord parent;
    parent.setState(cUnit::STATE_ACTIVE);
    uEffect2D* early = play({{}}, true);
    early->setSchedulerMode(false);
    early->setParent(&parent, -1);
    parent.setState(cUnit::STATE_DYING);
    early->move();
    EXPECT_EQ(early->getParent(), nullptr);
    EXPECT_TRUE(ended(early));
    EXPECT_FALSE(early->isSetUp());

    // After set-up the end type decides: 0 finishes (nothing live, so the
    // unit ends after its frame), 1 asks for the end, which the same update
    // carries out, 2 only lets go of the hold.
    struct Case {
        uint32_t endType;
        bool hold;
        bool emitting;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}}) {
        parent.setState(cUnit::STATE_ACTIVE);
        uEffect2D* u = play({{}});
        u->setEndType(c.endType);
        u->setParent(&parent, -1);
        EXPECT_TRUE(u->getWorldPosMode());
        u->postMove();
        const uint32_t timer = u->getTimer();
        parent.setState(cUnit::STATE_DYING);
        u->postMove();
        EXPECT_EQ(u->getParent(), nullptr) << c.endType;
        EXPECT_TRUE(u->getWorldPosMode()) << "dropping the parent keeps world mode";
        EXPECT_EQ(u->getEmitter(0)->mbHold, c.hold) << c.endType;
        EXPECT_EQ(u->getEmitter(0)->mbEmitting, c.emitting) << c.endType;
        EXPECT_EQ(ended(u), c.endType != 2) << c.endType;
        EXPECT_EQ(u->getTimer(), c.endType == 1 ? timer : timer + 1) << c.endType << ": stepped or not";
    }
}

TEST_F(Effect2DUnit, ParentPlacesTheUnitAndItsWorldAnchors)
{
    uCoord parent;
    parent.setState(cUnit::STATE_ACTIVE);
    parent.mPos = KxVector3(3.0f, 4.0f, 5.0f);
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    EntrySpec jointed;
    jointed.joint = 2;
    uEffect2D* u = play({{}, jointed});
    u->mScreenPos.x = 100.0f;
    u->mScreenPos.y = 50.0f;
    u->setParent(&parent, -1);
    u->postMove();
    EXPECT_EQ(u->mPos.x, 3.0f);
    EXPECT_EQ(u->mPos.z, 5.0f);
    EXPECT_EQ(u->getEmitter(0)->mWorldAnchor.y, 4.0f) << "no joint: the unit's position";
    EXPECT_EQ(u->getEmitter(1)->mWorldAnchor.y, 4.0f) << "the parent's joint matrix";
    EXPECT_EQ(u->getEmitter(0)->mScreenOrigin[0], 105.0f);
    EXPECT_EQ(u->getEmitter(0)->mScreenOrigin[1], 57.0f);

    u->shiftOrigin(KxVector3(1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(u->mPos.x, 4.0f);
    EXPECT_EQ(u->getWorldMatrixRef().getRow(3).y, 5.0f);
    EXPECT_EQ(u->getEmitter(1)->mWorldAnchor.z, 6.0f);

    u->setParent(nullptr, -1);
    EXPECT_EQ(u->getParent(), nullptr);
    EXPECT_TRUE(u->getWorldPosMode()) << "null leaves world mode on";
}

TEST_F(Effect2DUnit, RestartReturnsLiveParticlesInLiveOrder)
{
    uEffect2D* u = play({{}});
    Emitter* e = u->getEmitter(0);
    // Emit records 0, 1, 2, then free 1 by its life so the live order is 0, 2.
    Particle2D* a = emitScripted2D(e, {});
    ScriptedParticle2D shortLived;
    shortLived.life = 1;
    Particle2D* b = emitScripted2D(e, shortLived);
    Particle2D* c = emitScripted2D(e, {});
    ASSERT_TRUE(a && b && c);
    u->postMove();
    EXPECT_FALSE(b->mFlags & Particle2D::FLAG_ALIVE);
    EXPECT_EQ(e->mpFreeHead, e->particle(3));
    EXPECT_EQ(e->mpFreeTail, b);
    u->finish();
    u->restart();
    EXPECT_EQ(e->mpLiveHead, nullptr);
    std::vector<Particle2D*> free;
    for (Particle2D* p = e->mpFreeHead; p; p = p->mpNext)
        free.push_back(p);
    EXPECT_EQ(free, (std::vector<Particle2D*>{e->particle(3), b, a, c}));
    EXPECT_FALSE(a->mFlags & Particle2D::FLAG_ALIVE);
    EXPECT_TRUE(e->mbEmitting);
    EXPECT_EQ(u->getTimer(), 0u);
    EXPECT_EQ(u->getGeneratorMoveNum(), 1u);
    EXPECT_EQ(u->getInterpolationWeight(), 256u);
}

TEST_F(Effect2DUnit, TimerControlModeFreezesTheTimer)
{
    uEffect2D* u = play({{}});
    u->setTimer(50);
    EXPECT_EQ(u->getTimer(), 0u) << "ignored without timer control";
    u->postMove();
    EXPECT_EQ(u->getTimer(), 1u);
    u->setTimerControlMode(true);
    u->setTimer(50);
    u->postMove();
    EXPECT_EQ(u->getTimer(), 50u) << "the unit does not advance it";
}

TEST_F(Effect2DUnit, PlacementTypeThreeFollowsTheScreenOrigin)
{
    EntrySpec placed;
    placed.placement = 3;
    uEffect2D* u = play({placed});
    Emitter* e = u->getEmitter(0);
    u->mScreenPos.x = 10.0f;
    u->postMove();
    ASSERT_EQ(e->mScreenOrigin[0], 15.0f);
    Particle2D* p = emitScripted2D(e, {});
    ASSERT_NE(p, nullptr);
    uint8_t* block = reinterpret_cast<uint8_t*>(p) + e->mBlockBOffset;
    const float first[2] = {1.0f, 2.0f};
    const float second[2] = {30.0f, 40.0f};
    u->placeParticle(e, p, block, first, second);
    EXPECT_EQ(p->mPos[0][0], 16.0f);
    EXPECT_EQ(p->mPos[1][1], 9.0f);
    float stored[4];
    std::memcpy(stored, block, sizeof(stored));
    EXPECT_EQ(stored[0], 30.0f) << "the second pair in the first half";
    EXPECT_EQ(stored[3], 2.0f) << "the first pair in the second half";
    u->mScreenPos.x = 20.0f;
    u->postMove();
    EXPECT_EQ(p->mPos[p->current()][0], 26.0f) << "moved with the origin";
    EXPECT_EQ(p->mPos[p->previous()][0], 16.0f);
}

TEST(Effect2DEmitter, InterpolationHelpersAndTheDefaultModelView)
{
    alignas(16) uint8_t record[256] = {};
    auto* p = new (record) Particle2D;
    p->mFlags = Particle2D::FLAG_SLOT_CURRENT; // current 1, previous 0
    p->mColour[0] = 0x00FF2080;
    p->mColour[1] = 0xFF0020C0;
    EXPECT_EQ(lerpColour2D(p, 128), 0x7F7F20A0u);
    EXPECT_EQ(lerpColour2D(p, 256), 0xFF0020C0u);
    EXPECT_EQ(lerpColour2D(p, 0), 0x00FF2080u);
    p->mPos[0][0] = 10.0f;
    p->mPos[1][0] = 20.0f;
    float at[2];
    lerpPosition2D(p, 0.25f, at);
    EXPECT_EQ(at[0], 12.5f);
    const float block[2][2] = {{0.75f, -0.25f}, {1.25f, 0.25f}};
    float off[2];
    lerpOffset2D(block, 1, 0.5f, off);
    EXPECT_FLOAT_EQ(off[0], 0.0f) << "1.0 wraps to 0";
    EXPECT_FLOAT_EQ(off[1], 0.0f);
    lerpOffset2D(block, 0, 0.25f, off);
    EXPECT_FLOAT_EQ(off[0], 0.125f); // 1.25 + (0.75 - 1.25) / 4 = 1.125
    EXPECT_FLOAT_EQ(off[1], 0.125f); // 0.25 - 0.125

    // The pattern follows the two slots and stops at the last index.
    auto* part = reinterpret_cast<Sprite2DPart*>(record + kParticle2DBody);
    new (part) Sprite2DPart;
    part->mPattern[0] = 2;
    part->mPattern[1] = 6;
    part->mPatternLast = 5;
    EXPECT_EQ(choosePattern2D(part, 0, 1, 0.5f), 4u);
    EXPECT_EQ(choosePattern2D(part, 0, 1, 1.0f), 5u) << "clamped to the last";
    EXPECT_EQ(choosePattern2D(part, 1, 0, 1.0f), 2u);

    // Fills: alpha times strength, nothing for an alpha that comes to 0.
    namespace le = nLittleEndian;
    uint8_t records[2 * 64] = {};
    EXPECT_FALSE(fillStrip2D(records, 2, 0.5f, 0x01FFFFFF, 128, 7));
    EXPECT_EQ(le::read32(records + 12), 0u) << "nothing written";
    EXPECT_TRUE(fillRibbon2D(records, 2, 0.5f, 0xFF102030, 128, 7, 1.5f));
    EXPECT_EQ(le::read32(records + 64 + 12), 0x7F102030u);
    EXPECT_EQ(le::readF32(records + 64 + 16), 1.5f);
    EXPECT_EQ(le::read16(records + 20), 7u);
    EXPECT_TRUE(fillStrip2D(records, 2, 0.25f, 0xFF102030, 256, 7));
    EXPECT_EQ(le::readF32(records + 8), 0.25f);
    EXPECT_EQ(le::readF32(records + 64 + 24), 1.0f) << "u runs along the line";
    EXPECT_TRUE(fillGradient2D(records, 1, 0.25f, 0x80FFFFFF, 256, 7));
    EXPECT_EQ(le::read32(records + 12), 0x80FFFFFFu);

    Model2DView model;
    model.mCamera.mEye = KxVector3(1.0f, 2.0f, 3.0f);
    model.mCamera.mFOV = 90.0f;
    model.mTransform.m[3][0] = 7.0f;
    initModelView2D(model);
    const cPrim::ModelCamera& view = model.mCamera;
    EXPECT_EQ(view.mEye.z, -500.0f);
    EXPECT_EQ(view.mEye.x, 0.0f);
    EXPECT_EQ(view.mUp.y, 1.0f);
    EXPECT_EQ(view.mTarget.z, 0.0f);
    EXPECT_EQ(view.mNear, 1.0f);
    EXPECT_EQ(view.mFar, 1000.0f);
    EXPECT_EQ(view.mFOV, 45.0f);
    EXPECT_EQ(model.mTransform.m[3][0], 0.0f);

    // The transform scales first, then turns in the order: a quarter turn
    // about z after one about x (order XYZ is x first) takes the x axis,
    // scaled by 2, to y.
    const float quarter = 1.5707964f;
    buildModelTransform2D(model, KxVector4(2.0f, 3.0f, 4.0f, 1.0f), KxVector4(quarter, 0.0f, quarter, 0.0f), 0);
    const KxVector3 x = model.mTransform.transformVector(KxVector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::abs(x.y), 2.0f, 1e-5f);
    EXPECT_NEAR(x.z, 0.0f, 1e-5f);
    // y (scaled by 3) goes to z under x's turn, and z's turn leaves it.
    const KxVector3 y = model.mTransform.transformVector(KxVector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(std::abs(y.z), 3.0f, 1e-5f);
    buildModelTransform2D(model, KxVector4(2.0f, 3.0f, 4.0f, 1.0f), KxVector4(quarter, 0.0f, quarter, 0.0f), 9);
    EXPECT_EQ(model.mTransform.m[0][0], 2.0f) << "an unknown order does not turn";
    EXPECT_EQ(model.mTransform.m[2][2], 4.0f);
}

TEST_F(Effect2DUnit, PropertiesReachTheUnitsSettingsAndEvents)
{
    mSystem.mDefaultSizeAdjustType = 2;
    const uEffect2D fresh;
    EXPECT_EQ(fresh.getSizeAdjustType(), 2u) << "from the effect system";
    EXPECT_EQ(fresh.getPassNum(), 1u);
    EXPECT_EQ(fresh.mRTBaseMapColor, 0xFF000000u);
    EXPECT_EQ(fresh.mRTNormalMapColor, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.getState2D(), uEffect2D::STATE_FIRST_STEP);
    EXPECT_EQ(fresh.mLoopFrame, 1u);
    EXPECT_EQ(fresh.getInterpolationWeight(), 256u);

    uEffect2D* u = play({{}, {}});
    KxPropertyList list;
    u->registerProperties(&list);
    for (const char* name : {"mPos",
                             "mParentNo",
                             "mpParent",
                             "mScreenPos",
                             "SleepMode",
                             "SchedulerMode",
                             "EventMode",
                             "TimerControlMode",
                             "WorldPosMode",
                             "RestartFlag",
                             "mDeltaTimeCoef",
                             "mBaseFps",
                             "mTimeInterpolationRate",
                             "mEndType",
                             "mTimer",
                             "mLoopFrame",
                             "mLifeFrame",
                             "mWaitFrame",
                             "mKillNo",
                             "mSizeAdjustType",
                             "mEffectScale",
                             "mDrawPriority",
                             "mAlphaRate",
                             "Group",
                             "Material",
                             "mGroupFlag",
                             "mMaterialFlag",
                             "mpEffect2D",
                             "Finish",
                             "Restart",
                             "Clear",
                             "KeepHoldOff",
                             "mGeneratorNum",
                             "mGeneratorMoveNum",
                             "mGeneratorBuffSize",
                             "mRTBaseMapColor",
                             "mRTNormalMapColor",
                             "mRTMaskMapAlpha"}) {
        EXPECT_NE(list.find(name), nullptr) << name;
    }
    EXPECT_EQ(list.find("mQuat"), nullptr) << "the transform's own are not registered";

    list.find("mTimer")->setU32(7);
    EXPECT_EQ(u->getTimer(), 0u) << "only under timer control";
    list.find("mEndType")->setU32(0x12);
    EXPECT_EQ(u->getEndType(), 2u) << "the field's low bits";
    list.find("mLifeFrame")->setU32(30);
    EXPECT_EQ(u->getLifeRemaining(), 30u);
    list.find("mKillNo")->setU32(0x12345);
    EXPECT_EQ(u->getKillNo(), 0x2345u);
    const KxProperty* group = list.find("Group");
    ASSERT_EQ(group->getCount(), 32u);
    KxProperty element = *group;
    element.mIndex = 3;
    element.setBool(0);
    EXPECT_EQ(u->mGroupFlag, ~0u & ~8u);
    EXPECT_EQ(list.find("mGeneratorNum")->getU32(), 2u);
    EXPECT_EQ(u->mRTBaseMapColor, 0u) << "set-up takes the common header's fill colour";
    u->mRTBaseMapColor = 0xFF102030;
    EXPECT_EQ(list.find("mRTBaseMapColor")->getColor(), (KxColor{0x10, 0x20, 0x30, 0xFF}));
    list.find("mRTNormalMapColor")->setColor(KxColor{0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(u->mRTNormalMapColor, 0x44112233u);
    list.find("Finish")->callEvent();
    EXPECT_FALSE(u->getEmitter(0)->mbEmitting);
    EXPECT_EQ(list.find("mpEffect2D")->getData(), u->getResource());
    list.find("mpEffect2D")->setData(nullptr);
    EXPECT_EQ(u->getResource(), nullptr);
    EXPECT_EQ(u->getEmitterNum(), 0u);
}
