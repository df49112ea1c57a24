#include "engine/effect/particle_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit_generator.h"
#include "engine/effect/particle_envelope.h"
#include "engine/render/pattern_animation.h"
#include "tests/engine/effect/effect_unit_fixture.h"
#include "tests/engine/effect/particle_scene.h"
#include "tests/fixtures/test_particle_kind.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;
using kx::test::jointDef;
using kx::test::ListRef;
using kx::test::loadList;
using kx::test::TestGeneratorRig;

constexpr uint8_t kLineKind = 4;
using G = cParticleGenerator;

bool same(const KxVector3& a, const KxVector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The records of one element; the rig builds its list from them.
struct Element {
    EflRecord common = EflRecord::common("", "", "");
    EflRecord body = EflRecord::body();
    EflRecord second{64};
    EflRecord move = EflRecord::move("", false, "", "");
    uint8_t envelope = 0;
    uint8_t motion = 1;
    bool withBody = true;
    bool withMove = true;

    Element()
    {
        // One particle per step, forever, each interval one step.
        common.u16(G::COMMON_CAPACITY, 16).u16(G::COMMON_COUNT, 1).u16(G::COMMON_INTERVAL, 1);
        common.f32(G::COMMON_SHAPE_SCALE, 1.0f).f32(G::COMMON_SHAPE_SCALE + 8, 1.0f);
        common.f32(G::COMMON_SHAPE_SCALE + 16, 1.0f).f32(G::COMMON_SIZE, 1.0f);
    }
};

rEffectList* buildList(const Element& e)
{
    EflWriter w;
    w.joints = {w.addRecord(jointDef())};
    const uint32_t c = w.addRecord(e.common);
    const uint32_t b = e.withBody ? w.addRecord(e.body) : 0;
    const uint32_t s = w.addRecord(e.second);
    const uint32_t m = e.withMove ? w.addRecord(e.move) : 0;
    w.elements = {{0, kLineKind, uint8_t(e.envelope << 4), e.motion, c, b, s, m}};
    return loadList(w);
}

struct Scene {
    sEffect system;
    ListRef list;
    std::unique_ptr<TestGeneratorRig> rig;

    explicit Scene(const Element& e, uint32_t volume = 2) : list(buildList(e))
    {
        rig = std::make_unique<TestGeneratorRig>(list.list, volume);
    }
    G& gen() { return rig->generator; }
    ParticleMotion& motion(const Particle* p) { return *gen().motionOf(*p); }
};

TEST(ParticleGenerator, CapacityShrinksWithParticleVolume)
{
    struct Row {
        uint16_t base, spread;
        uint32_t volume;
        bool noLod;
        uint16_t capacity;
    };
    const Row rows[] = {
        {2, 2, 0, false, 31}, {2, 2, 1, false, 56},  {2, 2, 2, false, 100}, {2, 2, 0, true, 100},
        {2, 2, 1, true, 100}, {1, 2, 0, false, 100}, {1, 0, 1, false, 100}, {1, 1, 1, false, 56},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.volume * 100 + row.base * 10 + row.spread);
        Element e;
        e.common.u16(G::COMMON_CAPACITY, 100).u16(G::COMMON_COUNT, row.base).u16(G::COMMON_COUNT + 2, row.spread);
        e.common.u32(G::COMMON_FLAGS, row.noLod ? G::ELEM_NO_LOD : 0);
        Scene s(e, row.volume);
        ASSERT_TRUE(s.gen().setup(&s.rig->effect, 0, 0));
        EXPECT_EQ(s.gen().capacity, row.capacity);
    }
    // A capacity of 3 under volume 0 leaves no pool at all.
    Element e;
    e.common.u16(G::COMMON_CAPACITY, 3).u16(G::COMMON_COUNT, 4);
    Scene s(e, 0);
    ASSERT_TRUE(s.rig->start());
    EXPECT_EQ(s.gen().capacity, 0);
    EXPECT_EQ(s.gen().mBlockSize, 0u);
}

TEST(ParticleGenerator, PoolLayoutFollowsStridesAndBlockSizes)
{
    struct Row {
        uint8_t motion, envelope;
        uint32_t header, extra;
        uint16_t dirFlags;
        uint16_t headerSize, stride;
        uint32_t motionOffset, envelopeOffset, extraOffset, block;
    };
    const Row rows[] = {
        {1, 0, 176, 0, 0, 176, 176, 1760, 2880, 0, 2928}, {1, 0, 100, 20, 0, 112, 144, 1440, 2560, 0, 2608},
        {8, 7, 16, 0, 0, 16, 16, 160, 1760, 0, 2240},     {2, 3, 16, 0, 0x84, 16, 16, 160, 1120, 1280, 1760},
        {12, 1, 16, 0, 0, 16, 16, 160, 160, 0, 320},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.motion) * 10 + row.envelope);
        Element e;
        e.common.u16(G::COMMON_CAPACITY, 10);
        e.motion = row.motion;
        e.envelope = row.envelope;
        e.body.u16(G::BODY_DIR_FLAGS, row.dirFlags);
        Scene s(e);
        ASSERT_TRUE(s.gen().setup(&s.rig->effect, 0, 0));
        ASSERT_TRUE(s.gen().computePoolLayout(row.header, row.extra));
        EXPECT_EQ(s.gen().headerSize, row.headerSize);
        EXPECT_EQ(s.gen().recordStride, row.stride);
        EXPECT_EQ(s.gen().motionOffset, row.motionOffset);
        EXPECT_EQ(s.gen().envelopeOffset, row.envelopeOffset);
        EXPECT_EQ(s.gen().extraOffset, row.extraOffset);
        EXPECT_EQ(s.gen().mBlockSize, row.block);
    }
    Scene s{Element()};
    ASSERT_TRUE(s.gen().setup(&s.rig->effect, 0, 0));
    EXPECT_FALSE(s.gen().computePoolLayout(0, 32));
}

TEST(ParticleGenerator, ThinningSkipsAndCarriesByVolume)
{
    struct Row {
        uint32_t volume;
        std::vector<uint32_t> in, out;
    };
    const Row rows[] = {
        {0, {6, 6, 6}, {1, 3, 1}},       {0, {1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 0, 0}},
        {0, {2, 5, 0, 5}, {1, 0, 0, 1}}, {1, {3, 3}, {1, 2}},
        {1, {1, 1, 1, 1}, {1, 0, 1, 0}}, {2, {7, 0, 3}, {7, 0, 3}},
    };
    for (const Row& row : rows) {
        Element e;
        e.common.u16(G::COMMON_COUNT, 1);
        Scene s(e, row.volume);
        ASSERT_TRUE(s.gen().setup(&s.rig->effect, 0, 0));
        std::vector<uint32_t> got;
        for (uint32_t n : row.in)
            got.push_back(s.gen().thinCount(n));
        EXPECT_EQ(got, row.out) << "volume " << row.volume;
    }
}

TEST(ParticleGenerator, FreedRecordsComeBackFirstInFirstOut)
{
    Element e;
    e.common.u16(G::COMMON_CAPACITY, 3);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    G& g = s.gen();
    ASSERT_EQ(g.freeHead, g.recordAt(0));
    ASSERT_EQ(g.freeTail, g.recordAt(2));
    Particle* a = g.allocParticle(7);
    Particle* b = g.allocParticle(8);
    Particle* c = g.allocParticle(9);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(g.allocParticle(10), nullptr);
    EXPECT_EQ(g.freeTail, nullptr);
    EXPECT_EQ(c->serial, 9);
    EXPECT_EQ(c->slotBits, Particle::SLOT_PREVIOUS | Particle::SLOT_IN_USE);
    // Freeing the middle one hands back its successor and keeps the links.
    EXPECT_EQ(g.freeParticle(b), c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(g.freeParticle(c), nullptr);
    EXPECT_EQ(g.liveTail, a);
    EXPECT_EQ(g.freeParticle(a), nullptr);
    EXPECT_EQ(g.liveHead, nullptr);
    EXPECT_EQ(g.liveTail, nullptr);
    // Reuse in the order of freeing.
    EXPECT_EQ(g.allocParticle(0), b);
    EXPECT_EQ(g.allocParticle(0), c);
    EXPECT_EQ(g.allocParticle(0), a);
    // A pool of one record: it is both ends of the free list.
    Element one;
    one.common.u16(G::COMMON_CAPACITY, 1);
    Scene single(one);
    ASSERT_TRUE(single.rig->start());
    EXPECT_EQ(single.gen().freeHead, single.gen().freeTail);
}

TEST(ParticleGenerator, SideBufferAndVariantSwitch)
{
    struct Row {
        uint8_t motion;
        uint32_t moveFlags;
        uint16_t dirFlags;
        bool prepared;
        uint32_t variant;
        uint32_t memory;
    };
    const Row rows[] = {
        {1, 0, 0, true, 1, 0},         {1, 1u << 24, 0, true, 9, 0},
        {2, 1u << 24, 0, true, 10, 0}, {8, 1u << 24, 0x41, true, 11, 48},
        {7, 1u << 24, 0, true, 7, 0},  {0, 0, 0, false, 0, 0},
        {3, 0, 0, false, 3, 0},        {5, 0, 0, false, 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.motion));
        Element e;
        e.motion = row.motion;
        e.move.u32(G::MOVE_FLAGS, row.moveFlags);
        e.body.u16(G::BODY_DIR_FLAGS, row.dirFlags);
        Scene s(e);
        EXPECT_EQ(s.rig->start(), row.prepared);
        if (!row.prepared)
            continue;
        EXPECT_EQ(s.gen().getMotionVariant(), row.variant);
        EXPECT_EQ(s.gen().getMotionLayout(), row.motion);
        EXPECT_EQ(s.gen().mMemoryUsed, row.memory);
        EXPECT_EQ(s.gen().directionRecord != nullptr, row.memory == 48);
    }
    // Layout 2 keeps its 96-byte motion block under variant 10.
    Element e;
    e.motion = 2;
    e.move.u32(G::MOVE_FLAGS, 1u << 24);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    EXPECT_EQ(s.gen().motionStride, 96);
}

TEST(ParticleGenerator, StopEmissionLoopsOrFinishes)
{
    struct Row {
        uint32_t elementFlags;
        bool immediate;
        uint8_t state;
        bool finished;
        bool marked;
    };
    const Row rows[] = {
        {0, false, G::EMIT_STOPPED, true, false},
        {G::ELEM_LOOP, false, G::EMIT_LOOPING, false, false},
        {G::ELEM_LOOP | G::ELEM_MARK_ON_STOP, true, G::EMIT_STOPPED, true, true},
    };
    for (const Row& row : rows) {
        Element e;
        e.common.u32(G::COMMON_FLAGS, row.elementFlags);
        Scene s(e);
        ASSERT_TRUE(s.rig->start());
        s.gen().mFlags &= ~cParticleManager::FLAG_FINISHED;
        s.gen().stopEmission(row.immediate);
        EXPECT_EQ(s.gen().mEmitState, row.state);
        EXPECT_EQ((s.gen().mFlags & cParticleManager::FLAG_FINISHED) != 0, row.finished);
        EXPECT_EQ((s.gen().mFlags & cParticleManager::FLAG_END_REQUEST) != 0, row.marked);
    }
}

// Counts per step of a scene over n steps.
std::vector<uint32_t> emittedPerStep(Scene& s, uint32_t n)
{
    std::vector<uint32_t> out;
    uint32_t before = 0;
    for (uint32_t i = 0; i < n; ++i) {
        s.rig->step();
        out.push_back(s.gen().emittedCount - before);
        before = s.gen().emittedCount;
    }
    return out;
}

TEST(ParticleGenerator, ScheduleStatesRunWaitsIntervalsPausesAndLoops)
{
    struct Row {
        const char* name;
        uint16_t count, repeat, interval, pause, loopDelay;
        uint32_t flags;
        float waitCoef;
        uint16_t delay;
        std::vector<uint32_t> counts;
        uint8_t endState;
    };
    const Row rows[] = {
        {"unlimited repeats", 2, 0, 1, 0, 0, 0, 1.0f, 0, {2, 2, 2, 2, 2}, G::EMIT_INTERVAL},
        {"two intervals then stop", 1, 2, 2, 0, 0, 0, 1.0f, 0, {1, 1, 1, 1, 0, 0}, G::EMIT_STOPPED},
        {"pause between intervals", 1, 0, 2, 1, 0, 0, 1.0f, 0, {1, 1, 0, 1, 1, 0}, G::EMIT_INTERVAL},
        {"start delay truncates the coefficient", 1, 0, 1, 0, 0, 0, 1.9f, 3, {0, 0, 0, 1, 1}, G::EMIT_INTERVAL},
        {"loop waits then restarts", 1, 1, 1, 0, 2, G::ELEM_LOOP, 1.0f, 0, {1, 0, 0, 0, 1, 0}, G::EMIT_WAIT},
        {"interval drawing 0 lasts a step", 1, 0, 0, 0, 0, 0, 1.0f, 0, {1, 1, 1}, G::EMIT_INTERVAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Element e;
        e.common.u16(G::COMMON_COUNT, row.count).u16(G::COMMON_REPEAT, row.repeat);
        e.common.u16(G::COMMON_INTERVAL, row.interval).u16(G::COMMON_PAUSE, row.pause);
        e.common.u16(G::COMMON_LOOP_DELAY, row.loopDelay).u32(G::COMMON_FLAGS, row.flags | G::ELEM_NO_LOD);
        e.common.u16(G::COMMON_CAPACITY, 64);
        Scene s(e);
        s.rig->effect.mWaitFrameCoef = row.waitCoef;
        s.rig->joint.mDelay = row.delay;
        ASSERT_TRUE(s.rig->start());
        EXPECT_EQ(emittedPerStep(s, uint32_t(row.counts.size())), row.counts);
        EXPECT_EQ(s.gen().mEmitState, row.endState);
    }
}

TEST(ParticleGenerator, IntervalsGrowUntilTheyClamp)
{
    struct Row {
        float step;
        std::vector<uint16_t> lengths;
    };
    const Row rows[] = {{1.5f, {4, 5, 7, 7, 7}}, {-1.5f, {7, 5, 4, 4}}, {0.0f, {4, 4}}};
    for (const Row& row : rows) {
        Element e;
        e.common.u16(G::COMMON_INTERVAL, 4).u16(G::COMMON_INTERVAL + 2, row.step == 0.0f ? 0 : 3);
        e.common.f32(G::COMMON_INTERVAL_STEP, row.step);
        Scene s(e);
        ASSERT_TRUE(s.rig->start());
        std::vector<uint16_t> got;
        for (size_t i = 0; i < row.lengths.size(); ++i) {
            s.gen().nextInterval();
            got.push_back(s.gen().scheduleDelay);
        }
        EXPECT_EQ(got, row.lengths) << row.step;
    }
}

TEST(ParticleGenerator, UnitModeBirthsOneParticlePerRun)
{
    Element e;
    e.common.u16(G::COMMON_COUNT, 5);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    s.rig->joint.mDelay = 2;
    s.gen().mType |= 1u << 8;
    EXPECT_EQ(emittedPerStep(s, 6), (std::vector<uint32_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(s.gen().mEmitState, G::EMIT_STOPPED);
}

TEST(ParticleGenerator, BirthsOfOneStepSpreadBackAlongTheEmitterPath)
{
    Element e;
    e.common.u16(G::COMMON_COUNT, 3).u8(G::COMMON_INHERIT, 1);
    e.motion = 12;
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    s.rig->joint.mMatrix.setRow(3, {3.0f, 0.0f, 0.0f, 1.0f});
    s.rig->joint.mPrevPos = {0.0f, 0.0f, 0.0f, 1.0f};
    s.rig->step();
    const auto live = s.rig->generator.live();
    ASSERT_EQ(live.size(), 3u);
    const float xs[] = {3.0f, 2.0f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(live[i]->pos[0].x, xs[i]);
        EXPECT_EQ(live[i]->pos[0].x, live[i]->pos[1].x);
    }
    // Without a shape or inheritance every birth is at the joint.
    Element plain;
    plain.common.u16(G::COMMON_COUNT, 2);
    plain.motion = 12;
    Scene p(plain);
    ASSERT_TRUE(p.rig->start());
    p.rig->joint.mMatrix.setRow(3, {1.0f, 2.0f, 3.0f, 1.0f});
    p.rig->step();
    for (const Particle* q : p.rig->generator.live())
        EXPECT_TRUE(same(q->pos[q->current()].getVector3(), KxVector3(1.0f, 2.0f, 3.0f)));
}

TEST(ParticleGenerator, ShapePointsSpreadBySerialOrDraw)
{
    Element e;
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    G& g = s.gen();
    const float box[6] = {2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    const float xs[] = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f, -2.0f};
    for (uint32_t serial = 0; serial < 6; ++serial) {
        KxVector4 out;
        g.shapePoint(out, serial, 1, 4, box, nullptr);
        EXPECT_FLOAT_EQ(out.x, xs[serial]) << serial;
        EXPECT_LE(std::fabs(out.y), 1.0f);
    }
    // A ring of base radius 3 and no ranges: four particles a quarter apart.
    const float ring[6] = {3.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f};
    const float ringXs[] = {0.0f, 3.0f, 0.0f, -3.0f};
    const float ringZs[] = {3.0f, 0.0f, -3.0f, 0.0f};
    for (uint32_t serial = 0; serial < 4; ++serial) {
        KxVector4 out;
        g.shapePoint(out, serial, 5, 4, ring, nullptr);
        EXPECT_NEAR(out.x, ringXs[serial], 1e-5f);
        EXPECT_NEAR(out.z, ringZs[serial], 1e-5f);
        EXPECT_FLOAT_EQ(std::hypot(out.x, out.z), 3.0f);
    }
    // The sphere's height stays within its y base plus range.
    const float sphere[6] = {1.0f, 1.0f, 2.0f, 0.5f, 1.0f, 1.0f};
    for (uint32_t serial = 0; serial < 50; ++serial) {
        KxVector4 out;
        g.shapePoint(out, serial, 7, 0, sphere, nullptr);
        EXPECT_LE(std::fabs(out.y), 2.5f);
    }
    // Other kinds give the origin, and the scale multiplies every result.
    KxVector4 none{9, 9, 9, 9};
    g.shapePoint(none, 3, 9, 4, box, nullptr);
    EXPECT_TRUE(same(none.getVector3(), KxVector3::ZERO));
    g.shapeScale = {2.0f, 1.0f, 1.0f, 0.0f};
    KxVector4 scaled;
    g.shapePoint(scaled, 4, 1, 4, box, nullptr);
    EXPECT_FLOAT_EQ(scaled.x, 4.0f);
    // One serial and one counter give one point; a shared emitter counter
    // replaces the generator's cursor.
    ParticleEmitCounter a{77};
    ParticleEmitCounter b{77};
    const int32_t cursor = g.mRandomA;
    KxVector4 p1;
    KxVector4 p2;
    g.shapePoint(p1, 0, 7, 0, sphere, &a);
    g.shapePoint(p2, 0, 7, 0, sphere, &b);
    EXPECT_TRUE(same(p1.getVector3(), p2.getVector3()));
    EXPECT_EQ(g.mRandomA, cursor);
    EXPECT_EQ(a.random, 81);
}

TEST(ParticleGenerator, AlignAxisTurnsTheAxisOntoTheDirection)
{
    struct Row {
        uint32_t code;
        KxVector3 dir;
    };
    const Row rows[] = {{4, {0, 0, 1}}, {4, {0, 0, -1}}, {2, {0, -1, 0}}, {0, {0, 1, 0}}, {5, {0.6f, 0.8f, 0}}};
    for (const Row& row : rows) {
        const KxMatrix44 m = G::alignAxis(row.code, row.dir);
        const KxVector3 turned = m.transformVector(axisByCode(row.code).getVector3());
        EXPECT_NEAR(turned.x, row.dir.x, 1e-5f);
        EXPECT_NEAR(turned.y, row.dir.y, 1e-5f);
        EXPECT_NEAR(turned.z, row.dir.z, 1e-5f);
        EXPECT_TRUE(same(m.getRow(3).getVector3(), KxVector3::ZERO));
    }
    const KxMatrix44 identity = G::alignAxis(4, {0, 0, 1});
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(same(identity.getRow(r).getVector3(), KxVector3::AXES[r]));
}

// Fade envelope values per step until expiry (the last entry -1).
std::vector<float> fadeRun(Scene& s, Particle& p, void* block, uint32_t steps)
{
    std::vector<float> out{*static_cast<float*>(block)};
    for (uint32_t i = 0; i < steps; ++i) {
        if (!stepEnvelope(s.gen(), p, block)) {
            out.push_back(-1.0f);
            break;
        }
        out.push_back(*static_cast<float*>(block));
    }
    return out;
}

TEST(ParticleEnvelope, FadeCurveAndPeriodicTypesStepAndExpire)
{
    struct Row {
        const char* name;
        uint8_t type;
        std::vector<std::pair<uint32_t, uint32_t>> fields;
        uint32_t lifeVolume;
        bool keepHold;
        std::vector<float> values;
    };
    const Row rows[] = {
        {"fade 3 0 2", 1, {{0, 3}, {8, 2}}, 2, false, {0.25f, 0.5f, 0.75f, 1.0f, 0.5f, -1.0f}},
        {"no fade in, no hold", 1, {{8, 3}}, 2, false, {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, -1.0f}},
        {"nothing at all", 2, {}, 2, false, {1.0f, -1.0f}},
        {"hold 2", 1, {{4, 2}, {8, 1}}, 2, false, {1.0f, 1.0f, 1.0f, -1.0f}},
        {"quarter life volume", 1, {{0, 3}, {8, 8}}, 0, false, {0.5f, 1.0f, 0.5f, -1.0f}},
        {"delay 2", 5, {{0, 1}, {8, 1}, {16, 2}}, 2, false, {0.0f, 0.0f, 0.5f, 1.0f, -1.0f}},
        {"periodic non-looping", 7, {{32, 2}}, 2, true, {1.0f, 0.5f, -1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Element e;
        e.envelope = row.type;
        e.motion = 12;
        for (auto [at, v] : row.fields)
            e.second.u16(at, uint16_t(v));
        if (row.type == 7) {
            // Keys at 0, 0.5, 0.75; values 1, 0.5, 0.25, 0; no loop.
            e.second.f32(0, 0.0f).f32(4, 0.5f).f32(8, 0.75f).u32(12, 0);
            e.second.f32(16, 1.0f).f32(20, 0.5f).f32(24, 0.25f).f32(28, 0.0f).u16(32, 2);
        }
        if (row.type != 7)
            e.second.u32(G::SECOND_FLAGS, row.keepHold ? 1 : 0);
        Scene s(e);
        s.rig->effect.setMode(uBaseEffect::MODE_LIFE_FRAME_VOLUME_SHIFT, row.lifeVolume);
        ASSERT_TRUE(s.rig->start());
        Particle* p = s.gen().allocParticle(0);
        ASSERT_TRUE(p);
        startEnvelope(s.gen(), *p, s.gen().envelopeOf(*p));
        const auto got = fadeRun(s, *p, s.gen().envelopeOf(*p), uint32_t(row.values.size()));
        ASSERT_EQ(got.size(), row.values.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.values[i], 1e-6f) << i;
    }
}

TEST(ParticleEnvelope, KeepHoldHoldsUntilReleased)
{
    Element e;
    e.envelope = 1;
    e.motion = 12;
    e.second.u16(8, 1).u32(G::SECOND_FLAGS, 1);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    Particle* p = s.gen().allocParticle(0);
    void* block = s.gen().envelopeOf(*p);
    startEnvelope(s.gen(), *p, block);
    auto& fade = *static_cast<FadeEnvelope*>(block);
    EXPECT_EQ(fade.state, ENVELOPE_FADE_OUT);
    // Fade-in 1 enters a held hold of one step that sustain 0 keeps.
    e.second.u16(0, 1);
    Scene held(e);
    ASSERT_TRUE(held.rig->start());
    Particle* q = held.gen().allocParticle(0);
    void* b = held.gen().envelopeOf(*q);
    startEnvelope(held.gen(), *q, b);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(stepEnvelope(held.gen(), *q, b));
    EXPECT_EQ(static_cast<FadeEnvelope*>(b)->state, ENVELOPE_HOLD);
    EXPECT_EQ(getEnvelopeRemaining(held.gen(), b), -1);
    held.gen().setKeepHoldOff(true);
    EXPECT_TRUE(stepEnvelope(held.gen(), *q, b));
    EXPECT_EQ(static_cast<FadeEnvelope*>(b)->state, ENVELOPE_FADE_OUT);
    EXPECT_FALSE(stepEnvelope(held.gen(), *q, b));
}

TEST(ParticleEnvelope, LoopingPeriodicEnvelopeWrapsAndTakesPeriodZeroAsOne)
{
    for (uint16_t period : {uint16_t(3), uint16_t(0)}) {
        Element e;
        e.envelope = 8;
        e.motion = 12;
        e.second.f32(0, 0.25f).f32(4, 0.5f).f32(8, 0.75f).u32(12, 1);
        e.second.f32(16, 0.2f).f32(20, 0.4f).f32(24, 0.6f).f32(28, 0.8f).u16(32, period);
        e.second.u32(G::SECOND_FLAGS, 1);
        Scene s(e);
        ASSERT_TRUE(s.rig->start());
        Particle* p = s.gen().allocParticle(0);
        void* block = s.gen().envelopeOf(*p);
        startEnvelope(s.gen(), *p, block);
        auto& env = *static_cast<PeriodicEnvelope*>(block);
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(stepEnvelope(s.gen(), *p, block)) << i;
            EXPECT_LT(env.time, std::max<uint16_t>(period, 1));
            EXPECT_GE(env.value, 0.0f);
            EXPECT_LE(env.value, 1.0f);
        }
    }
}

TEST(ParticleEnvelope, FadeKeysEndsAndMiddle)
{
    const float open[8] = {0.0f, 0.4f, 0.7f, 0.0f, 0.1f, 0.6f, 0.9f, 0.3f};
    float looped[8] = {0.0f, 0.4f, 0.7f, 0.0f, 0.1f, 0.6f, 0.9f, 0.3f};
    looped[3] = std::bit_cast<float>(1u);
    EXPECT_FLOAT_EQ(evalFadeKeys(open, -1.0f), 0.1f);
    EXPECT_FLOAT_EQ(evalFadeKeys(open, 1.0f), 0.3f);
    EXPECT_FLOAT_EQ(evalFadeKeys(looped, 1.0f), 0.1f);
    // At the inner keys the cubic passes through their values.
    EXPECT_NEAR(evalFadeKeys(open, 0.4f), 0.6f, 1e-5f);
    EXPECT_NEAR(evalFadeKeys(open, 0.7f), 0.9f, 1e-5f);
    for (float x = 0.01f; x < 1.0f; x += 0.07f) {
        EXPECT_GE(evalFadeKeys(open, x), 0.0f);
        EXPECT_LE(evalFadeKeys(looped, x), 1.0f);
    }
}

// A scene of one flying particle: speed along +Z (the default axis).
Element flight(uint8_t motion)
{
    Element e;
    e.motion = motion;
    e.common.u16(G::COMMON_CAPACITY, 8).u16(G::COMMON_REPEAT, 1).u16(G::COMMON_INTERVAL, 1);
    e.move.u32(G::MOVE_WORD4, 4u << 8).f32(40, 2.0f);
    return e;
}

TEST(ParticleUpdate, FlightVariantsMoveDragAndFall)
{
    struct Row {
        uint8_t motion;
        float drag, gravity;
        std::vector<float> zs;
        std::vector<float> ys;
    };
    const Row rows[] = {
        {1, 0.0f, 0.0f, {2, 4, 6, 8}, {0, 0, 0, 0}},        {1, 1.0f, 0.0f, {2, 5, 9, 14}, {0, 0, 0, 0}},
        {2, 0.5f, 0.0f, {2, 3, 3.5f, 3.75f}, {0, 0, 0, 0}}, {1, 0.0f, 1.0f, {2, 4, 6, 8}, {0, -1, -3, -6}},
        {9, 1.0f, 0.0f, {2, 5, 9, 14}, {0, 0, 0, 0}},       {10, 0.5f, 1.0f, {2, 3, 3.5f, 3.75f}, {0, -1, -3, -6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.motion));
        Element e = flight(row.motion >= 9 ? row.motion - 8 : row.motion);
        if (row.motion >= 9)
            e.move.u32(G::MOVE_FLAGS, 1u << 24);
        e.move.f32(64, row.drag).f32(48, row.gravity);
        Scene s(e);
        ASSERT_TRUE(s.rig->start());
        ASSERT_EQ(s.gen().getMotionVariant(), row.motion);
        std::vector<float> zs;
        std::vector<float> ys;
        for (size_t i = 0; i < row.zs.size(); ++i) {
            s.rig->step();
            const auto live = s.rig->generator.live();
            ASSERT_EQ(live.size(), 1u);
            zs.push_back(live[0]->pos[live[0]->current()].z);
            ys.push_back(live[0]->pos[live[0]->current()].y);
            // Born and moved in the same step.
            EXPECT_EQ(live[0]->age, i + 1);
        }
        EXPECT_EQ(zs, row.zs);
        EXPECT_EQ(ys, row.ys);
    }
}

TEST(ParticleUpdate, RunStatesJumpAndFollow)
{
    Scene s(flight(1));
    ASSERT_TRUE(s.rig->start());
    s.rig->step();
    s.rig->step();
    Particle* p = s.gen().liveHead;
    ASSERT_TRUE(p);
    ParticleMotion& m = s.motion(p);
    // Frozen: no move, still ages, both slots equal.
    m.runState = ParticleMotion::RUN_FROZEN;
    const KxVector4 at = p->pos[p->current()];
    const uint32_t age = p->age;
    EXPECT_TRUE(s.gen().updateParticle(*p, m));
    EXPECT_TRUE(same(p->pos[p->current()].getVector3(), at.getVector3()));
    EXPECT_TRUE(same(p->pos[p->previous()].getVector3(), at.getVector3()));
    EXPECT_EQ(p->age, age + 1);
    // Jump wins over follow on its step: marked, no follow offset.
    m.runState = ParticleMotion::RUN_MOVE;
    m.motionFlags = ParticleMotion::MF_JUMP | ParticleMotion::MF_FOLLOW;
    s.rig->joint.mDelta = {0.0f, 5.0f, 0.0f, 0.0f};
    EXPECT_TRUE(s.gen().updateParticle(*p, m));
    EXPECT_TRUE(p->frameFlags & 0x800);
    EXPECT_EQ(m.motionFlags, ParticleMotion::MF_FOLLOW);
    EXPECT_EQ(p->pos[p->current()].y, 0.0f);
    // Then follow moves both slots with the joint.
    EXPECT_TRUE(s.gen().updateParticle(*p, m));
    EXPECT_EQ(p->pos[p->current()].y, 5.0f);
    EXPECT_EQ(p->pos[p->previous()].y, 5.0f);
    // Dead dies.
    m.runState = ParticleMotion::RUN_DEAD;
    EXPECT_FALSE(s.gen().updateParticle(*p, m));
}

TEST(ParticleUpdate, FreeingDuringTheWalkStillUpdatesTheSuccessor)
{
    Element e = flight(1);
    e.common.u16(G::COMMON_COUNT, 3);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    s.rig->step();
    auto live = s.rig->generator.live();
    ASSERT_EQ(live.size(), 3u);
    s.motion(live[0]).runState = ParticleMotion::RUN_DEAD;
    s.motion(live[1]).runState = ParticleMotion::RUN_DEAD;
    const uint32_t age = live[2]->age;
    s.gen().update();
    EXPECT_EQ(s.rig->generator.live().size(), 1u);
    EXPECT_EQ(live[2]->age, age + 1);
    EXPECT_EQ(s.gen().liveHead, live[2]);
    EXPECT_EQ(s.gen().drawnCount, 1);
}

TEST(ParticleUpdate, VariantsWithoutMotionStillRunEnvelopesAndTheGeneratorEnds)
{
    Element e;
    e.motion = 12;
    e.envelope = 1;
    e.second.u16(8, 3);
    e.common.u16(G::COMMON_REPEAT, 1);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    std::vector<size_t> counts;
    std::vector<bool> alive;
    for (int i = 0; i < 5; ++i) {
        alive.push_back(s.rig->step());
        counts.push_back(s.rig->generator.live().size());
        for (const Particle* p : s.rig->generator.live())
            EXPECT_EQ(p->age, 0u);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 0, 0, 0}));
    EXPECT_EQ(alive, (std::vector<bool>{true, true, false, false, false}));
}

// One flying particle falling onto the ground plane at y = -1.
Element falling(uint32_t collisionFlags, uint8_t bounces)
{
    Element e = flight(1);
    e.move.u32(G::MOVE_WORD4, (2u << 8) | (4u << 12)).f32(40, 0.0f);
    e.move.f32(48, 2.0f).u16(G::MOVE_COLLISION, 140);
    e.move.reserve(200);
    e.move.u32(140, collisionFlags | (1u << 14)).f32(140 + 16, 0.5f).u8(140 + 24, bounces);
    e.move.f32(140 + 36, -1.0f);
    return e;
}

TEST(ParticleCollision, GroundPlaneBouncesAndStops)
{
    struct Row {
        const char* name;
        uint32_t flags;
        uint8_t bounces;
        uint32_t result;
        uint8_t run;
    };
    const Row rows[] = {
        {"bounce", 0, 1, 0x30, ParticleMotion::RUN_COLLIDE},
        {"marked bounce", 1u << 13, 1, 0x2030, ParticleMotion::RUN_COLLIDE},
        {"stop and die", 0, 0, 0x10, ParticleMotion::RUN_DEAD},
        {"stop and freeze with reactions", 1 | (0x7u << 8), 0, 0x1E, ParticleMotion::RUN_FROZEN},
        {"keep moving", 2, 0, 0x10, ParticleMotion::RUN_MOVE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scene s(falling(row.flags, row.bounces));
        ASSERT_TRUE(s.rig->start());
        s.rig->step();
        Particle* p = s.gen().liveHead;
        ASSERT_TRUE(p);
        ParticleMotion& m = s.motion(p);
        ASSERT_EQ(m.runState & ParticleMotion::RUN_MASK, ParticleMotion::RUN_COLLIDE);
        EXPECT_EQ(m.bouncesLeft, row.bounces);
        KxVector3 to{0.0f, -2.0f, 0.0f};
        KxVector3 next{0.0f, -4.0f, 0.0f};
        const uint32_t result = s.gen().collideParticle(m, KxVector3::ZERO, {0.0f, -2.0f, 0.0f}, to, next);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(m.runState & ParticleMotion::RUN_MASK, row.run);
        if (row.bounces) {
            EXPECT_TRUE(same(next, KxVector3(0.0f, 1.0f, 0.0f)));
            EXPECT_NEAR(to.y, -0.9f, 1e-6f);
        } else if (row.run != ParticleMotion::RUN_MOVE) {
            EXPECT_EQ(to.y, -1.0f);
        }
    }
}

TEST(ParticleCollision, SkipGrowthAndMissedPlanes)
{
    Scene s(falling(0, 0));
    ASSERT_TRUE(s.rig->start());
    s.rig->step();
    ParticleMotion& m = s.motion(s.gen().liveHead);
    KxVector3 to{0.0f, -2.0f, 0.0f};
    KxVector3 next{0.0f, -4.0f, 0.0f};
    // Skipped steps test nothing even through the plane.
    m.collisionSkip = 2;
    EXPECT_EQ(s.gen().collideParticle(m, KxVector3::ZERO, {0, -2, 0}, to, next), 0u);
    EXPECT_EQ(s.gen().collideParticle(m, KxVector3::ZERO, {0, -2, 0}, to, next), 0u);
    EXPECT_EQ(m.collisionSkip, 0);
    // Above the plane: no hit.
    KxVector3 above{0.0f, -0.5f, 0.0f};
    EXPECT_EQ(s.gen().collideParticle(m, KxVector3::ZERO, {0, -0.5f, 0}, above, next), 0u);
    // A radius shrinking below zero kills at the first step, high above
    // the ground; one that stays positive keeps the particle.
    for (float growth : {-1.0f, -0.25f}) {
        Element shrinking = falling(0, 0);
        shrinking.move.f32(140 + 4, growth).f32(140 + 8, 0.5f);
        Scene t(shrinking);
        ASSERT_TRUE(t.rig->start());
        t.rig->step();
        EXPECT_EQ(t.gen().liveHead == nullptr, growth == -1.0f);
    }
}

TEST(ParticleCollision, HeightPlaneTests)
{
    HeightPlaneHit hit;
    ASSERT_TRUE(segmentHitsHeightPlane({0, 1, 0}, {0, -3, 0}, 1.0f, hit));
    EXPECT_TRUE(same(hit.point, KxVector3(0, -1, 0)));
    EXPECT_TRUE(same(hit.normal, KxVector3(0, 1, 0)));
    EXPECT_FLOAT_EQ(hit.param, 0.5f);
    ASSERT_TRUE(segmentHitsHeightPlane({0, -3, 0}, {0, 1, 0}, 1.0f, hit));
    EXPECT_TRUE(same(hit.normal, KxVector3(0, -1, 0)));
    EXPECT_FALSE(segmentHitsHeightPlane({0, 1, 0}, {5, 1, 0}, 1.0f, hit));
    EXPECT_FALSE(segmentHitsHeightPlane({0, 1, 0}, {0, 0, 0}, 1.0f, hit));
    ASSERT_TRUE(sphereSweepHitsHeightPlane({0, 2, 0}, 0.5f, 1.0f, {0, -4, 0}, hit));
    EXPECT_NEAR(hit.point.y, -1.0f, 1e-6f);
    EXPECT_TRUE(same(hit.normal, KxVector3(0, 1, 0)));
    EXPECT_FALSE(sphereSweepHitsHeightPlane({0, 2, 0}, 0.5f, 1.0f, {0, -1, 0}, hit));
}

TEST(ParticleGenerator, RestartReplaysTheSameParticles)
{
    Element e = flight(1);
    e.common.u16(G::COMMON_COUNT, 2).u16(G::COMMON_COUNT + 2, 3).u16(G::COMMON_REPEAT, 0);
    e.common.u8(G::COMMON_SHAPE_KIND, 7).f32(96, 1.0f).f32(100, 2.0f).f32(104, 1.0f).f32(112, 1.0f);
    e.move.f32(16, 0.0f).f32(20, 3.0f).f32(24, 0.0f).f32(28, 3.0f).f32(44, 1.0f).f32(52, 0.1f);
    e.common.u16(G::COMMON_CAPACITY, 64);
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    auto run = [&]() {
        std::vector<float> out;
        for (int i = 0; i < 12; ++i) {
            s.rig->step();
            for (const Particle* p : s.rig->generator.live())
                for (int k = 0; k < 2; ++k)
                    out.insert(out.end(), {p->pos[k].x, p->pos[k].y, p->pos[k].z});
        }
        return out;
    };
    const auto first = run();
    s.gen().restart();
    EXPECT_EQ(s.gen().liveHead, nullptr);
    const auto second = run();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

} // namespace

namespace {

// A started scene with one live particle, for the attribute draws.
struct AttrScene : Scene {
    Particle* p = nullptr;
    explicit AttrScene(const Element& e) : Scene(e)
    {
        if (rig->start())
            p = gen().allocParticle(0);
    }
    // The next float of cursor B without moving it.
    float peekB(uint32_t ahead = 1) const
    {
        return kEffectRandomF32[uint32_t(rig->generator.mRandomB + int32_t(ahead)) & kEffectRandomMask];
    }
};

TEST(ParticleAttributes, SizeAndLevelDraws)
{
    Element e;
    e.body.f32(40, 1.0f).f32(48, 0.0f);
    AttrScene s(e);
    ASSERT_TRUE(s.p);
    // The minimum applies after the range; a zero rate sets no flag.
    EXPECT_EQ(s.gen().drawSize(*s.p, 2.0f), 2.0f);
    EXPECT_EQ(s.p->size[0], 2.0f);
    EXPECT_EQ(s.p->attrFlags & 0x100, 0u);
    // A plain level of 200 is not clamped.
    s.gen().levelBase = 200.0f;
    s.gen().levelRange = 0.0f;
    s.gen().drawLevel(*s.p);
    EXPECT_EQ(s.p->level, 200.0f);
    EXPECT_EQ(s.p->levelFixed[0], 51200u);
    // A delta size falling under the minimum is clamped and reported.
    s.p->attrFlags |= 0x100;
    s.p->size[s.p->previous()] = 1.0f;
    s.p->sizeRate = -0.75f;
    EXPECT_FALSE(s.gen().updateSizeAttr(*s.p, 0.5f));
    EXPECT_EQ(s.p->size[s.p->current()], 0.5f);
    s.p->sizeRate = 0.25f;
    EXPECT_TRUE(s.gen().updateSizeAttr(*s.p, 0.5f));
    EXPECT_EQ(s.p->size[s.p->current()], 1.25f);
}

TEST(ParticleAttributes, ColourDrawsBlendPickOrKeep)
{
    Element e;
    AttrScene s(e);
    ASSERT_TRUE(s.p);
    G& g = s.gen();
    g.colorMin = 0x00000000;
    g.colorMax = 0xFFFFFFFF;
    auto channel = [](float r) { return uint32_t((255 * int32_t(r * 256.0f)) >> 8); };
    // One draw for every channel.
    g.randomMode = 0x1;
    const float r = s.peekB();
    uint32_t out = 0;
    g.drawColor(out);
    EXPECT_EQ(out, channel(r) * 0x01010101u);
    // One draw per channel, the first to the highest byte.
    g.randomMode = 0x11;
    const float r1 = s.peekB(1);
    const float r4 = s.peekB(4);
    g.drawColor(out);
    EXPECT_EQ(out >> 24, channel(r1));
    EXPECT_EQ(out & 0xFF, channel(r4));
    // Picking an end gives exactly one of them.
    g.randomMode = 0x20;
    for (int i = 0; i < 8; ++i) {
        g.drawColor(out);
        EXPECT_TRUE(out == 0u || out == 0xFFFFFFFFu);
    }
    // Neither: the first colour, no draw.
    g.randomMode = 0;
    const int32_t cursor = g.mRandomB;
    g.color2Min = 0x12345678;
    g.drawColor2(out);
    EXPECT_EQ(out, 0x12345678u);
    EXPECT_EQ(g.mRandomB, cursor);
    EXPECT_EQ(g.colorMin, 0u);
}

TEST(ParticleAttributes, PatternsExtentsRotationAndMirroring)
{
    Element e;
    e.body.u16(80, 0x100);
    AttrScene s(e);
    ASSERT_TRUE(s.p);
    G& g = s.gen();
    // No pattern count: the base, cursor B untouched.
    g.patternBase = 5;
    const int32_t cursor = g.mRandomB;
    g.pickPattern(*s.p);
    EXPECT_EQ(s.p->pattern, 5);
    EXPECT_EQ(g.mRandomB, cursor);
    g.patternCount = 3;
    g.pickPattern(*s.p);
    EXPECT_GE(s.p->pattern, 5);
    EXPECT_LT(s.p->pattern, 8);
    // Without curves and rates an extent sets no flags.
    const uint32_t flags = s.p->attrFlags;
    ExtentSpec spec;
    spec.xBase = 2.0f;
    spec.copied = 77;
    EXPECT_FALSE(g.drawExtent(*s.p, spec, sizeof(Particle)));
    EXPECT_EQ(s.p->attrFlags, flags);
    const ExtentBlock& block = G::fieldAt<ExtentBlock>(*s.p, sizeof(Particle));
    EXPECT_EQ(block.value[0][0], 2.0f);
    EXPECT_EQ(block.value[1][0], 2.0f);
    EXPECT_EQ(block.copied, 77u);
    // A mirrored particle flips pattern flag 0x100 and negates y and z.
    PatternAnimStart start;
    g.drawPatternAnim(*s.p, start);
    EXPECT_EQ(start.animFlags, 0x100u);
    g.particleFlagWord = 0x4000;
    g.drawPatternAnim(*s.p, start);
    EXPECT_EQ(start.animFlags, 0u);
    RangeSet angles;
    angles.pair[0][0] = 0.1f;
    angles.pair[1][0] = 0.2f;
    angles.pair[2][0] = 0.3f;
    g.drawRotation(*s.p, angles, RangeSet(), 0);
    const RotationFields& rot = G::fieldAt<RotationFields>(*s.p, sizeof(Particle));
    EXPECT_FLOAT_EQ(rot.rotAngles[0].x, 0.1f);
    EXPECT_FLOAT_EQ(rot.rotAngles[0].y, -0.2f);
    EXPECT_FLOAT_EQ(rot.rotAngles[1].z, -0.3f);
}

TEST(ParticleAttributes, AnimationFramesAndScrollWrap)
{
    struct Row {
        uint16_t flags;
        float x;
        float frame;
        bool result;
    };
    const Row rows[] = {{0x2, 4.5f, 0.5f, true},      {0x2, -0.5f, 3.5f, true},  {0x2, 13.0f, 1.0f, true},
                        {0x0, -3.0f, 0.0f, true},     {0x8, -3.0f, 0.0f, false}, {0x0, 9.0f, 3.99999f, true},
                        {0x8, 4.0f, 3.99999f, false}, {0x8, 2.0f, 2.0f, true}};
    for (const Row& row : rows) {
        PatternAnimBlock anim{row.flags, 0, 4, 3, 0.0f, 0.0f};
        EXPECT_EQ(G::setAnimFrame(anim, row.x), row.result) << row.x;
        EXPECT_FLOAT_EQ(anim.frame, row.frame) << row.x;
    }
    Element e;
    AttrScene s(e);
    ASSERT_TRUE(s.p);
    // Delta mode: current = previous + rate; a pair beyond 2 wraps together.
    struct Scroll {
        float previous, rate;
        float after[2];
    };
    const Scroll scrolls[] = {{2.1f, 0.4f, {0.5f, 0.1f}}, {1.9f, 0.6f, {2.5f, 1.9f}}, {-3.0f, 0.5f, {-0.5f, -1.0f}}};
    for (const Scroll& sc : scrolls) {
        ScrollRecord& r = G::fieldAt<ScrollRecord>(*s.p, sizeof(Particle));
        r = {};
        r.scroll[s.p->previous()][0] = sc.previous;
        r.scrollRate[0] = sc.rate;
        r.damping = 0.5f;
        s.p->attrFlags = 0x800;
        s.gen().updateScrollPair(*s.p, ScrollSource(), sizeof(Particle));
        EXPECT_NEAR(r.scroll[s.p->current()][0], sc.after[0], 1e-6f);
        EXPECT_NEAR(r.scroll[s.p->previous()][0], sc.after[1], 1e-6f);
        EXPECT_FLOAT_EQ(r.scrollRate[0], sc.rate * 0.5f);
    }
}

} // namespace

namespace {

TEST(EffectUnitGenerator, FollowRecordsFlyAndExpireAndChildrenAreSpawnedOncePerRun)
{
    sEffect system;
    EflWriter w;
    w.joints = {w.addRecord(jointDef())};
    Element e = flight(1);
    const uint32_t c = w.addRecord(e.common);
    const uint32_t m = w.addRecord(e.move);
    w.elements = {{0, kLineKind, 0, 1, c, 0, 0, m}};
    ListRef list(loadList(w));
    ASSERT_TRUE(list.list);
    kx::test::TestEffect effect;
    effect.setResource(list.list);
    cEffectJoint joint;
    joint.mScale = {1.0f, 1.0f, 1.0f, 0.0f};
    joint.mMaxScale = 1.0f;
    cEffectUnitGenerator gen;
    gen.mpJoint = &joint;
    ASSERT_TRUE(gen.setup(&effect, 0, 0));
    // The unit common record of the list is absent: the element's stands in.
    gen.mMoveOffset = list->getIndexWord(0, 3) >> 8;
    gen.mType = (gen.mType & ~(0xFFu << 16)) | 0x11u << 16;
    gen.pickSeed();
    gen.loadElement();
    gen.resetRandom();
    ASSERT_TRUE(gen.prepare());
    std::vector<uint8_t> record(gen.getUnitRecordSize() + 16);
    void* at = record.data() + (16 - reinterpret_cast<uintptr_t>(record.data()) % 16) % 16;
    gen.startUnitRecord(at, 3, 2.0f, nullptr);
    auto state = gen.getUnitRecordState(at);
    EXPECT_EQ(state.current.z, 4.0f);
    EXPECT_EQ(state.previous.z, 2.0f);
    gen.stepUnitRecord(at);
    state = gen.getUnitRecordState(at);
    EXPECT_EQ(state.current.z, 6.0f);
    EXPECT_EQ(state.frameFlags & 0x1, 0u);
    gen.shiftUnitRecord(at, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(gen.getUnitRecordState(at).previous.x, 1.0f);
    static_cast<ParticleMotion*>(static_cast<void*>(static_cast<uint8_t*>(at) + gen.headerSize))->runState =
        ParticleMotion::RUN_DEAD;
    gen.stepUnitRecord(at);
    EXPECT_EQ(gen.getUnitRecordState(at).frameFlags & 0x1, 0x1u);
    // One child per run; none beyond the child level limit.
    gen.beginFrame();
    for (int i = 0; i < 4; ++i)
        gen.step();
    EXPECT_EQ(effect.mChildren.size(), 1u);
    EXPECT_EQ(effect.mChildren[0]->mpParentEffect, &effect);
    EXPECT_EQ(effect.mChildren[0]->mChildLevel, 1);
    effect.mChildLevel = 10;
    gen.restart();
    for (int i = 0; i < 4; ++i)
        gen.step();
    EXPECT_EQ(effect.mChildren.size(), 1u);
}

} // namespace

namespace {

TEST(ParticleScene, ReplaysBitForBitAcrossRunsRestartsAndThreads)
{
    sEffect system;
    kx::test::ParticleScene first;
    ASSERT_TRUE(first.ready());
    first.run(300, 1);
    const uint64_t expected = first.hash();
    EXPECT_GT(first.live(), 50u);
    first.restart();
    first.run(300, 1);
    EXPECT_EQ(first.hash(), expected) << "after restart";
    for (uint32_t threads : {1u, 2u, 8u}) {
        kx::test::ParticleScene scene;
        ASSERT_TRUE(scene.ready());
        scene.run(300, threads);
        EXPECT_EQ(scene.hash(), expected) << threads << " threads";
    }
}

} // namespace

namespace {

TEST(ParticleBases, BuildersRotateScaleAlignAndStretch)
{
    Element e;
    Scene s(e);
    ASSERT_TRUE(s.rig->start());
    G& g = s.gen();
    g.drawMatrix = KxMatrix44();
    g.drawScale = {1.0f, 1.0f, 1.0f, 0.0f};
    // Order 6: no rotation; no alignment: the draw matrix rows.
    g.orientWord = (g.orientWord & ~0x0FFF0000u) | 6u << 16 | 6u << 24;
    KxMatrix44 m;
    g.buildBasisScaled(m, 0, {1.0f, 2.0f, 3.0f}, {}, {2.0f, 3.0f, 4.0f});
    EXPECT_TRUE(same(m.getRow(0).getVector3(), {2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(same(m.getRow(2).getVector3(), {0.0f, 0.0f, 4.0f}));
    EXPECT_EQ(m.getRow(3).lengthSq(), 0.0f);
    // +Z aligned to a world direction along +Y, scaled by size.
    g.orientWord = (g.orientWord & ~0x0F000000u) | 4u << 24;
    g.buildBasis(m, 0x180, {}, {0.0f, 1.0f, 0.0f}, 2.0f);
    const KxVector3 z = m.transformVector({0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(z.x, 0.0f, 1e-6f);
    EXPECT_NEAR(z.y, 2.0f, 1e-6f);
    EXPECT_NEAR(z.z, 0.0f, 1e-6f);
    // Without the align flag the draw matrix stands.
    g.drawMatrix.setRow(3, {5.0f, 5.0f, 5.0f, 1.0f});
    g.buildBasis(m, 0x100, {}, {0.0f, 1.0f, 0.0f}, 1.0f);
    EXPECT_TRUE(same(m.getRow(2).getVector3(), {0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(m.getRow(3).lengthSq(), 0.0f);
    // Stretched along a span of zero length: the shape collapses to a plane.
    g.mAlignFlags = 0x6;
    s.rig->joint.mMatrix2 = s.rig->joint.mMatrix;
    g.buildBasisStretched(m, 0, {}, {}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(m.transformVector({0.0f, 0.0f, 1.0f}).lengthSq(), 0.0f);
    EXPECT_NEAR(m.transformVector({1.0f, 0.0f, 0.0f}).length(), 1.0f, 1e-6f);
    // A span of 200 with the length scale 0.01 stretches the axis to 2,
    // turned onto the span's direction (+X).
    s.rig->joint.mMatrix2.setRow(3, {200.0f, 0.0f, 0.0f, 1.0f});
    g.buildBasisStretched(m, 0, {}, {}, {1.0f, 1.0f, 1.0f});
    const KxVector3 stretched = m.transformVector({0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(stretched.x, 2.0f, 1e-5f);
    EXPECT_NEAR(stretched.y, 0.0f, 1e-5f);
}

} // namespace
