#include "engine/effect/simple_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/effect/effect_random.h"
#include "tests/engine/effect/simple_effect_fixture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace le = nLittleEndian;

using kx::test::AnimFrame;
using kx::test::EflRecord;
using kx::test::simpleList;
using kx::test::SimpleScene;
using kx::test::SimpleView;
namespace b = kx::test::simple_body;

constexpr uint8_t kBillboard = 0;
constexpr uint8_t kPolygon = 2;
constexpr uint8_t kSizeBillboard = 20;
constexpr float kPi = 3.14159265f;

// Fields of one recorded vertex.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    uint16_t u, v;
    int16_t word, value, s24, s26, s28, s30;
    uint8_t b28, b29, b30, b31;
};

Vertex vertexAt(const uint8_t* p)
{
    Vertex v;
    v.x = le::readF32(p);
    v.y = le::readF32(p + 4);
    v.z = le::readF32(p + 8);
    v.colour = le::read32(p + 12);
    v.u = le::read16(p + 16);
    v.v = le::read16(p + 18);
    v.word = int16_t(le::read16(p + 20));
    v.value = int16_t(le::read16(p + 22));
    v.s24 = int16_t(le::read16(p + 24));
    v.s26 = int16_t(le::read16(p + 26));
    v.s28 = int16_t(le::read16(p + 28));
    v.s30 = int16_t(le::read16(p + 30));
    v.b28 = p[28];
    v.b29 = p[29];
    v.b30 = p[30];
    v.b31 = p[31];
    return v;
}

std::vector<Vertex> verticesOf(const PrimTag& t)
{
    std::vector<Vertex> out;
    for (uint32_t i = 0; i < t.mVertexNum; ++i)
        out.push_back(vertexAt(t.mpVertex + 32 * i));
    return out;
}

class SimpleEffectTest : public kx::test::RenderFixture {
protected:
    SimpleEffectTest() : mScene(mFolder.path())
    {
        render().createFrameMemory(1u << 20);
        mpView = std::make_unique<SimpleView>(mPrimitives);
        // Animation 0: a 64 x 32 frame at (8, 16); animation 1: a 4 x 4
        // frame at (10, 20) then two more.
        mScene.writeAnimation({{{8, 16, 64, 32, 0.25f, 0.5f, 0.75f, 1.0f}},
                               {{10, 20, 4, 4, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1}}});
    }
    ~SimpleEffectTest() override
    {
        mUnit.reset();
        if (mpList)
            mpList->release();
        if (mpVertices)
            mpVertices->release();
    }

    // Plays element 0 of the list at mPos over the vertices, one move.
    uSimpleEffect& play(kx::test::EflWriter writer, const std::vector<std::array<float, 3>>& points = {{0, 0, 0}},
                        const KxVector3& at = {0, 0, 0})
    {
        mpList = SimpleScene::listOf(writer.build());
        EXPECT_NE(mpList, nullptr);
        mpVertices = SimpleScene::verticesOf(points);
        mUnit = std::make_unique<uSimpleEffect>();
        mUnit->setState(cUnit::STATE_ACTIVE);
        mUnit->mPos = at;
        mUnit->setResource(mpList);
        mUnit->setVertices(mpVertices);
        mUnit->move();
        return *mUnit;
    }
    std::vector<PrimTag> drawn() { return mpView->draw(*mUnit); }

    TempFolder mFolder;
    SimpleScene mScene;
    sPrimitive mPrimitives{1u << 20, 48 * 256};
    std::unique_ptr<SimpleView> mpView;
    rEffectList* mpList = nullptr;
    rVertices* mpVertices = nullptr;
    std::unique_ptr<uSimpleEffect> mUnit;
};

TEST_F(SimpleEffectTest, SetUpAcceptsThreeKindsAndChoosesVariantAndPass)
{
    struct Row {
        const char* name;
        uint8_t kind;
        uint32_t flags, orientation;
        bool fade;
        uint8_t blend;
        bool ready;
        uint8_t variant, pass;
    };
    const Row rows[] = {
        {"billboard", kBillboard, 0, 0, false, 0, true, 0, 17},
        {"pivot billboard", kBillboard, 1u << 16, 0, false, 1, true, 1, 21},
        {"world polygon", kPolygon, 0, 0x7, false, 2, true, 2, 19},
        {"facing polygon", kPolygon, 0, 0x100000, false, 3, true, 3, 15},
        {"size billboard", kSizeBillboard, 0, 0, false, 4, true, 4, 17},
        {"pivot size billboard", kSizeBillboard, 1u << 16, 0, false, 9, true, 5, 17},
        {"faded billboard", kBillboard, 0, 0, true, 0, true, 6, 17},
        {"faded facing polygon", kPolygon, 0, 0x300000, true, 0, true, 9, 17},
        {"faded pivot size billboard", kSizeBillboard, 1u << 16, 0, true, 0, true, 11, 17},
        {"polyline refused", 1, 0, 0, false, 0, false, 0, 17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto writer = simpleList(row.kind, [&](EflRecord& body) {
            body.u8(b::kBlend, row.blend).u32(b::kFlags, row.flags);
            if (row.kind == kPolygon)
                body.u32(b::kOrientation, row.orientation);
            if (row.fade)
                body.u8(b::kFadeBit, 1).u16(b::kFade, 0x140).u16(0x140 + 2, 0x2000);
        });
        uSimpleEffect& unit = play(writer);
        EXPECT_EQ(unit.isElementReady(), row.ready);
        EXPECT_EQ((unit.mEffectFlags & uSimpleEffect::EF_SETUP_FAILED) != 0, !row.ready);
        EXPECT_EQ(unit.getKind(), row.kind);
        if (row.ready) {
            EXPECT_EQ(unit.getDrawVariant(), row.variant);
            EXPECT_EQ(unit.getPass(), row.pass);
            EXPECT_EQ(unit.getDrawMode() & 1, 1u);
        } else {
            EXPECT_TRUE(drawn().empty());
        }
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, ElementNumbersWrapPastTheLast)
{
    uSimpleEffect& unit = play(simpleList(
        kBillboard, [](EflRecord&) {}, true, {0, 0, 0}, 3));
    unit.setListNo(5);
    EXPECT_EQ(unit.getListNo(), 2u);
    unit.setListNo(1);
    unit.setListNo(5);
    EXPECT_EQ(unit.getListNo(), 0u);
    EXPECT_TRUE(unit.isReinitPending());
    // Without a list every number past 0 wraps to 0.
    uSimpleEffect bare;
    bare.setListNo(3);
    EXPECT_EQ(bare.getListNo(), 0u);
}

TEST_F(SimpleEffectTest, ParticlesFollowTheVerticesAndCountEveryCreation)
{
    uSimpleEffect& unit = play(simpleList(kBillboard, [](EflRecord&) {}), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    EXPECT_EQ(unit.getParticleNum(), 4u);
    EXPECT_EQ(unit.getParticleCreateNum(), 4u);
    EXPECT_EQ(unit.getParticleBuffSize(), 4 * uSimpleEffect::kParticleSize);
    // Newest first: the last vertex heads the list.
    EXPECT_EQ(unit.getParticles()->mPos.x, 3.0f);
    unit.setVertices(mpVertices);
    EXPECT_EQ(unit.getParticleNum(), 4u);
    EXPECT_EQ(unit.getParticleCreateNum(), 8u);
    EXPECT_EQ(unit.getParticleBuffSize(), 4 * uSimpleEffect::kParticleSize);
    unit.setVertices(nullptr);
    EXPECT_EQ(unit.getParticleNum(), 0u);
}

TEST_F(SimpleEffectTest, InitialisationDrawsInItsOrderFromTheSeed)
{
    // A fixed seed (one candidate, 100): every draw is the next table entry.
    auto writer = simpleList(kBillboard, [](EflRecord& body) {
        body.u16(b::kStart, 1).u16(b::kStart + 2, 5).u8(b::kAnimNo, 0).u8(b::kAnimNo + 1, 1);
        body.f32(b::kValue, 1.0f).f32(b::kValue + 4, 2.0f).u8(22, 3).u8(23, 4);
        body.f32(b::kKindA, 0.5f).f32(b::kKindA + 4, 1.0f).f32(b::kSize, 8.0f).f32(b::kSize + 4, 4.0f);
        body.f32(b::kKindC, 1.0f).f32(b::kKindC + 4, 2.0f);
    });
    for (const bool event : {false, true}) {
        SCOPED_TRACE(event);
        mpList = SimpleScene::listOf(writer.build());
        mpVertices = SimpleScene::verticesOf({{0, 0, 0}});
        mUnit = std::make_unique<uSimpleEffect>();
        mUnit->setEffectFlag(uSimpleEffect::EF_EVENT, event);
        mUnit->setResource(mpList);
        mUnit->setVertices(mpVertices);
        const uSimpleEffect::Particle& p = *mUnit->getParticles();
        // The common record's one seed is 0.
        auto u = [](uint32_t k) { return kEffectRandomU32[k]; };
        auto r = [](uint32_t k) { return kEffectRandomF32[k]; };
        EXPECT_EQ(p.mFrame, float(1 + u(1) % 6));
        EXPECT_EQ(p.mAnimNo, u(2) % 2);
        EXPECT_EQ(p.mValue, uint16_t(int32_t(256.0f * (r(3) * 2.0f + 1.0f))));
        EXPECT_EQ(p.mExtra, 3 + u(4) % 4);
        EXPECT_EQ(p.mAngle, r(5) * 1.0f + 0.5f);
        EXPECT_EQ(p.mSize, r(6) * 4.0f + 8.0f);
        EXPECT_EQ(p.mThird, r(7) * 2.0f + 1.0f);
        EXPECT_EQ(mUnit->getRandomCursor(), 7);
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, AnimationsStepStopAndWrap)
{
    struct Row {
        const char* name;
        uint16_t flags;
        uint8_t anim;
        float speed;
        float frameAfter;
    };
    // Animation 1 has three frames; 10 moves at 60 fps.
    const Row rows[] = {
        {"forward stops on the last frame", 0x1, 1, 0.5f, 2.99999f},
        {"looping wraps", 0x3, 1, 0.5f, 2.0f},
        {"still", 0x0, 1, 0.5f, 0.0f},
        {"no animation: fractional step", 0x3, 7, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uSimpleEffect& unit = play(simpleList(kBillboard, [&](EflRecord& body) {
            body.u16(b::kAnimFlags, row.flags).u8(b::kAnimNo, row.anim).f32(b::kSpeed, row.speed);
        }));
        for (int i = 0; i < 9; ++i)
            unit.move();
        const uSimpleEffect::Particle& p = *unit.getParticles();
        EXPECT_NEAR(p.mFrame, row.frameAfter, 1e-5f);
        EXPECT_EQ(p.mDisplayFrame, p.mFrame);
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, KillWindowKillsOrPutsToSleep)
{
    for (const bool scheduler : {false, true}) {
        uSimpleEffect& unit = play(simpleList(kBillboard, [](EflRecord&) {}));
        mScene.mSystem.setKillNoMax(9);
        mScene.mSystem.setKillNoMin(5);
        unit.mKillNo = 7;
        unit.setEffectFlag(uBaseEffect::EF_SCHEDULER, scheduler);
        unit.move();
        EXPECT_EQ(unit.getSleepMode(), scheduler);
        EXPECT_EQ(unit.getState() == cUnit::STATE_ACTIVE, scheduler);
        if (scheduler) {
            EXPECT_TRUE(drawn().empty());
        }
        mScene.mSystem.setKillNoMin(1);
        mScene.mSystem.setKillNoMax(1);
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, BillboardCornersTexelsAndWords)
{
    struct Row {
        const char* name;
        uint8_t kind;
        uint32_t flags;
        uint16_t animFlags;
        int32_t corner[4][2];
        uint16_t texel[4][2];
    };
    const Row rows[] = {
        {"centred 64 x 32",
         kBillboard,
         0,
         0,
         {{120, 132}, {136, 132}, {120, 124}, {136, 124}},
         {{8, 16}, {72, 16}, {8, 48}, {72, 48}}},
        {"pivot at the origin",
         kBillboard,
         1u << 16,
         0,
         {{128, 128}, {144, 128}, {128, 120}, {144, 120}},
         {{8, 16}, {72, 16}, {8, 48}, {72, 48}}},
        {"flipped in u",
         kBillboard,
         0,
         0x100,
         {{120, 132}, {136, 132}, {120, 124}, {136, 124}},
         {{71, 16}, {7, 16}, {71, 48}, {7, 48}}},
        {"size billboard 20 x 10",
         kSizeBillboard,
         0,
         0,
         {{-10, 5}, {10, 5}, {-10, -5}, {10, -5}},
         {{8, 16}, {72, 16}, {8, 48}, {72, 48}}},
        {"size billboard pivot a quarter in",
         kSizeBillboard,
         1u << 16,
         0,
         {{-5, 2}, {15, 2}, {-5, -7}, {15, -7}},
         {{8, 16}, {72, 16}, {8, 48}, {72, 48}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        play(simpleList(row.kind, [&](EflRecord& body) {
            body.u32(b::kFlags, row.flags).u16(b::kAnimFlags, row.animFlags).u32(b::kVertexWord, 0x12345);
            body.f32(b::kValue, 2.0f).f32(b::kKindA, kPi / 2).u8(31, 0).u8(22, 9);
            if (row.kind == kBillboard) {
                body.f32(b::kSize, 1.5f).f32(b::kKindC, 0.5f);
            } else {
                body.f32(b::kSize, 2.0f).f32(b::kKindC, 10.0f).f32(b::kKindD, 5.0f);
                body.f32(b::kOrientation, 0.25f).f32(b::kOrientation + 4, 0.25f);
            }
        }));
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), 1u);
        const PrimTag& t = tags[0];
        EXPECT_EQ(t.getKind(), 4u);
        EXPECT_EQ(t.getTextureHandle(), mpView->prim().mTexHandle & PrimTag::kTextureMask);
        EXPECT_EQ((t.mFlags & 0x400000) != 0, row.kind == kBillboard);
        EXPECT_EQ(t.mVertexNum, 4u);
        EXPECT_EQ(t.mIndexNum, 6u);
        // Depth 100 under the camera at z 100.
        EXPECT_EQ(t.mKey >> PrimTag::kDepthShift & PrimTag::kDepthMask, 100u);
        const std::vector<Vertex> v = verticesOf(t);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(v[i].z, 0.0f);
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
            EXPECT_EQ(v[i].u, row.texel[i][0]);
            EXPECT_EQ(v[i].v, row.texel[i][1]);
            EXPECT_EQ(v[i].word, 0x2345);
            EXPECT_EQ(v[i].value, 512 - 32768);
            if (row.kind == kBillboard) {
                EXPECT_EQ(v[i].b28, row.corner[i][0]);
                EXPECT_EQ(v[i].b29, row.corner[i][1]);
                EXPECT_EQ(v[i].s24, 384 - 32768);
                EXPECT_EQ(v[i].s26, 1024 - 32768);
                EXPECT_EQ(v[i].b30, 136);
                EXPECT_EQ(v[i].b31, 9);
            } else {
                EXPECT_EQ(v[i].s26, row.corner[i][0]);
                EXPECT_EQ(v[i].s28, row.corner[i][1]);
                EXPECT_EQ(v[i].s24, 1024);
                EXPECT_EQ(v[i].s30, 9 - 128);
            }
        }
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, DistanceFadeScalesOrHidesTheAlpha)
{
    struct Row {
        float distance;
        uint16_t flags;
        int32_t alpha; // -1: not drawn
    };
    const Row rows[] = {{15, 0x2000, 100}, {150, 0x2000, 100}, {50, 0x2000, 200}, {10, 0x2000, -1},
                        {200, 0x2000, -1}, {15, 0x6000, -1},   {150, 0xA000, -1}, {150, 0x6000, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.distance << " " << row.flags);
        play(simpleList(kBillboard,
                        [&](EflRecord& body) {
                            body.u32(b::kColour, 0xC8102030).u8(b::kFadeBit, 1).u16(b::kFade, 0x140);
                            body.u16(0x142, row.flags).f32(0x150, 10).f32(0x154, 20).f32(0x158, 100).f32(0x15C, 200);
                        }),
             {{0, 0, 0}}, {0, 0, 100 - row.distance});
        const std::vector<PrimTag> tags = drawn();
        if (row.alpha < 0) {
            EXPECT_TRUE(tags.empty());
        } else {
            ASSERT_EQ(tags.size(), 1u);
            EXPECT_EQ(verticesOf(tags[0])[0].colour, uint32_t(row.alpha) << 24 | 0x102030);
            EXPECT_EQ(mUnit->getParticles()->mColour, 0xC8102030u) << "the stored colour stays";
        }
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, BillboardsSkipWhatCannotBeSeenOrStored)
{
    struct Row {
        const char* name;
        uint32_t colour;
        KxVector3 at;
        uint32_t group;
        bool animated;
        uint8_t anim;
        bool drawn;
    };
    const Row rows[] = {
        {"visible", 0xFFFFFFFF, {0, 0, 0}, 8, true, 0, true},
        {"alpha 0", 0x00FFFFFF, {0, 0, 0}, 8, true, 0, false},
        {"behind the camera", 0xFFFFFFFF, {0, 0, 200}, 8, true, 0, false},
        {"beyond the far plane", 0xFFFFFFFF, {0, 0, -2000}, 8, true, 0, false},
        {"culled by group 0", 0xFFFFFFFF, {0, 0, 0}, 0, true, 0, false},
        {"group 12 acts as 8", 0xFFFFFFFF, {0, 0, 0}, 12, true, 0, true},
        {"animation outside the data", 0xFFFFFFFF, {0, 0, 0}, 8, true, 9, false},
        {"no animation", 0xFFFFFFFF, {0, 0, 0}, 8, false, 0, false},
    };
    mScene.mSystem.setCullDist(50.0f, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uSimpleEffect& unit =
            play(simpleList(
                     kBillboard, [&](EflRecord& body) { body.u32(b::kColour, row.colour).u8(b::kAnimNo, row.anim); },
                     row.animated),
                 {{0, 0, 0}}, row.at);
        unit.setMode(uBaseEffect::MODE_CULLING_GROUP_SHIFT, row.group);
        EXPECT_EQ(drawn().size(), row.drawn ? 1u : 0u);
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, OffsetsPlaceParticlesFromTheJointUnlessInvalid)
{
    for (const bool invalid : {false, true}) {
        SCOPED_TRACE(invalid);
        auto writer = simpleList(kBillboard, [](EflRecord&) {}, true, {1, 2, 3});
        uSimpleEffect& unit = play(writer, {{10, 0, 0}}, {5, 0, 0});
        unit.setOfsInvalidMode(invalid);
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), 1u);
        const Vertex v = verticesOf(tags[0])[0];
        EXPECT_EQ(v.x, invalid ? 15.0f : 16.0f);
        EXPECT_EQ(v.y, invalid ? 0.0f : 2.0f);
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, ExhaustedVertexMemorySkipsTheParticles)
{
    uSimpleEffect& unit = play(simpleList(kBillboard, [](EflRecord&) {}), {{0, 0, 0}, {1, 0, 0}});
    // A vertex pool smaller than one quad.
    sPrimitive small(64, 48 * 256);
    SimpleView view(small);
    EXPECT_TRUE(view.draw(unit).empty());
    EXPECT_EQ(view.prim().getBuffer().getBlockUsed(), 0u);
}

TEST_F(SimpleEffectTest, FullTagListLosesOnlyThatPrimitive)
{
    std::vector<std::array<float, 3>> points(300, {0, 0, 0});
    uSimpleEffect& unit = play(simpleList(kBillboard, [](EflRecord&) {}), points);
    (void)unit;
    const std::vector<PrimTag> tags = drawn();
    // The recorder's share of 256 tags.
    EXPECT_EQ(tags.size(), mpView->prim().getTagList().getTagSize());
    EXPECT_LT(tags.size(), 300u);
    // Every particle's vertices were still written.
    EXPECT_GE(mpView->prim().getBuffer().getBlockUsed(), 300u * 128u);
}

} // namespace

namespace {

// A 4 x 2 polygon quad in plane 4 (x, y) or 3 (x, z) with unit corner
// scales, drawn without an animation.
kx::test::EflWriter polygonList(uint32_t orientation, uint16_t animFlags = 0)
{
    return simpleList(
        kPolygon,
        [&](EflRecord& body) {
            body.u32(b::kOrientation, orientation).u16(b::kAnimFlags, animFlags).f32(b::kSize, 1.0f);
            body.f32(b::kPolygonWidth, 2.0f).f32(b::kPolygonHeight, 1.0f);
            for (uint32_t i = 0; i < 4; ++i)
                body.f32(b::kCornerScales + 4 * i, 1.0f);
        },
        false);
}

TEST_F(SimpleEffectTest, WorldPolygonsPlaceFinishedCornersWithTheWholeTexture)
{
    struct Row {
        const char* name;
        uint32_t orientation;
        uint16_t animFlags;
        float corners[4][3];
        uint16_t uv[4][2];
        uint32_t depth;
    };
    const Row rows[] = {
        {"plane x y",
         0x4,
         0,
         {{3, 1, 0}, {7, 1, 0}, {3, -1, 0}, {7, -1, 0}},
         {{0, 0}, {4096, 0}, {0, 4096}, {4096, 4096}},
         100},
        {"flipped in u and v",
         0x4,
         0x300,
         {{3, 1, 0}, {7, 1, 0}, {3, -1, 0}, {7, -1, 0}},
         {{4096, 4096}, {0, 4096}, {4096, 0}, {0, 0}},
         100},
        // The sort key comes from corner 0, one unit nearer the camera.
        {"plane x z",
         0x3,
         0,
         {{3, 0, 1}, {7, 0, 1}, {3, 0, -1}, {7, 0, -1}},
         {{0, 0}, {4096, 0}, {0, 4096}, {4096, 4096}},
         99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        play(polygonList(row.orientation, row.animFlags), {{5, 0, 0}});
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].getKind(), 3u);
        EXPECT_EQ(tags[0].mKey >> PrimTag::kDepthShift & PrimTag::kDepthMask, row.depth);
        const std::vector<Vertex> v = verticesOf(tags[0]);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(v[i].x, row.corners[i][0], 1e-5f);
            EXPECT_NEAR(v[i].y, row.corners[i][1], 1e-5f);
            EXPECT_NEAR(v[i].z, row.corners[i][2], 1e-5f);
            EXPECT_EQ(v[i].u, row.uv[i][0]);
            EXPECT_EQ(v[i].v, row.uv[i][1]);
            EXPECT_EQ(v[i].s24, 0) << "unused bytes are zero";
        }
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

TEST_F(SimpleEffectTest, FacingPolygonsTurnTowardTheCamera)
{
    // A camera at (100, 0, 0) looking at the origin: a facing quad lies in
    // the plane x = its position's x.
    KxMatrix44 view, projection;
    view.lookAt({100, 0, 0}, {0, 0, 0}, {0, 1, 0});
    projection.setPerspective(1.0f, 1000.0f, 1.0f, 1.0f);
    mpView->list().setCamera(view, projection, {0, 0, 1280, 720}, 1000.0f);
    for (const uint32_t orientation : {0x4u, 0x100004u}) {
        SCOPED_TRACE(orientation);
        play(polygonList(orientation), {{5, 0, 0}});
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), 1u);
        const std::vector<Vertex> v = verticesOf(tags[0]);
        for (uint32_t i = 0; i < 4; ++i) {
            if (orientation & 0xF00000) {
                EXPECT_NEAR(v[i].x, 5.0f, 1e-5f) << i;
                EXPECT_NEAR(std::fabs(v[i].z), 2.0f, 1e-5f) << i;
            } else {
                EXPECT_NEAR(v[i].z, 0.0f, 1e-5f) << i;
            }
        }
        mUnit.reset();
        mpList->release();
        mpList = nullptr;
        mpVertices->release();
        mpVertices = nullptr;
    }
}

} // namespace
