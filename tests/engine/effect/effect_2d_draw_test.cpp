#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/effect/effect_2d.h"
#include "engine/effect/effect_2d_emitter.h"
#include "engine/effect/effect_2d_resource.h"
#include "engine/effect/effect_system.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/resource_system.h"
#include "engine/render/prim_tag.h"
#include "engine/render/primitive_system.h"
#include "engine/render/texture_resource.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/e2d_writer.h"
#include "tests/fixtures/effect_resource_writers.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace le = nLittleEndian;
using kx::test::E2dRecord;
using kx::test::E2dWriter;

// One drawn sprite vertex.
struct Vertex {
    float x, y, depth;
    uint32_t colour;
    uint16_t u, v, zero, blend;
    uint32_t word24;
    uint8_t bytes28[4];
};

Vertex vertexAt(const uint8_t* p)
{
    Vertex v;
    v.x = le::readF32(p);
    v.y = le::readF32(p + 4);
    v.depth = le::readF32(p + 8);
    v.colour = le::read32(p + 12);
    v.u = le::read16(p + 16);
    v.v = le::read16(p + 18);
    v.zero = le::read16(p + 20);
    v.blend = le::read16(p + 22);
    v.word24 = le::read32(p + 24);
    std::memcpy(v.bytes28, p + 28, 4);
    return v;
}

// What the sprite's file says beyond the defaults.
struct SpriteFile {
    uint16_t flags = 0;
    uint32_t drawFlags = 0;
    uint16_t designWidth = 0;
    uint16_t designHeight = 0;
    float fade[4] = {};
    int32_t pivot[2] = {};
    bool secondTexture = false;
    uint16_t clip = 0;
    uint8_t kind = 0;
    uint32_t pointWord = 0;
    uint32_t lineFlags = 0;
};

// A sprite effect drawn into a reference device's list through the
// primitive system, with a cached texture and an animation file.
class Effect2DDraw : public kx::test::RenderFixture {
protected:
    Effect2DDraw()
    {
        render().createFrameMemory(1u << 20);
        mTags.resize(64);
        mList.beginList(mTags.data(), uint32_t(mTags.size()));
        viewport(1280, 720, 0.0f);
        mpResources = new sResource();
        mpResources->setRootDirectory(mFolder.path().c_str());
        mpResources->setForceBackGround(false);
        kx::test::EanWriter anim;
        // Pattern 0: origin (10, 20), 16 × 16; pattern 1: (0, 0), 8 × 8.
        anim.data = kx::test::EanWriter::animation({{10, 20, 16, 16}, {0, 0, 8, 8}}, 16, 16);
        write("nativePCVosk/effect/anim.ean", anim.build());
        mpTexture = mpResources->createPlaceholder(&rTexture::DTI(), "tex\\a", 0, 2);
        mpTexture2 = mpResources->createPlaceholder(&rTexture::DTI(), "tex\\b", 0, 2);
        mSystem.mEffectFpsEnable = true;
    }
    ~Effect2DDraw() override
    {
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        mpTexture->release();
        mpTexture2->release();
        delete mpResources;
    }

    void write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = mFolder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // The camera sits `distance` along +z from the origin.
    void viewport(int32_t w, int32_t h, float distance)
    {
        KxMatrix44 view = KxMatrix44::IDENTITY;
        view.m[3][2] = -distance;
        mList.setCamera(view, KxMatrix44::IDENTITY, {0, 0, w, h}, 1000.0f);
    }

    uEffect2D& play(const SpriteFile& f = {})
    {
        E2dWriter w;
        w.common.u16(2, f.flags).u16(24, f.designWidth).u16(26, f.designHeight);
        for (uint32_t i = 0; i < 4; ++i)
            w.common.f32(48 + 4 * i, f.fade[i]);
        E2dRecord header = E2dRecord::header(1, 1, 8);
        header.f32(24, 0.5f).u32(56, f.drawFlags);
        E2dRecord kind = E2dRecord::kind(f.kind);
        if (f.kind != 0)
            kind.u32(24, f.lineFlags);
        if (f.kind == 3) {
            kind.u32(80, f.pointWord);
        } else {
            kind.u32(96, uint32_t(f.pivot[0])).u32(100, uint32_t(f.pivot[1]));
            kind.path(112, "tex\\a").path(304, "effect\\anim");
            if (f.kind != 0)
                kind.u32(368, f.pointWord);
        }
        if (f.secondTexture)
            kind.path(176, "tex\\b");
        if (f.clip) {
            kind.u16(72, f.clip);
            kind.u32(f.clip + 4, 0x44).f32(f.clip + 8, 8.0f).f32(f.clip + 12, 12.0f);
            kind.f32(f.clip + 16, 16.0f).f32(f.clip + 20, 20.0f).u32(f.clip + 24, 0x24);
        }
        w.entries = {{{w.addRecord(header), w.addRecord(kind), 0, 0}, {0, f.kind, 0, 0}}};
        mpEffect = new rEffect2D;
        EXPECT_TRUE(kx::test::loadFrom(*mpEffect, w.build()));
        mpUnit = new uEffect2D;
        mpUnit->setResource(mpEffect);
        EXPECT_TRUE(mpUnit->isSetUp());
        return *mpUnit;
    }

    Particle2D* emit(float x, float y, uint32_t colour = 0xFF102030, uint32_t w0 = 0x3, uint32_t w1 = 0)
    {
        ScriptedParticle2D s;
        s.pos[0] = s.previousPos[0] = x;
        s.pos[1] = s.previousPos[1] = y;
        s.colour = s.previousColour = colour;
        s.blend = 40;
        for (auto& pass : s.material) {
            pass[0] = w0;
            pass[1] = w1;
        }
        return emitScripted2D(mpUnit->getEmitter(0), s);
    }

    cPrim& prim() { return *mPrimitives.getPrim(mList.getWorkerNo()); }

    // The tags recorded since the last call.
    std::vector<PrimTag> drawn()
    {
        cPrim& p = prim();
        if (p.getLayerNum() == 0)
            p.pushLayer(1);
        const uint32_t before = p.getTagList().getTopNum();
        mpUnit->draw(&mList);
        std::vector<PrimTag> out;
        for (uint32_t i = before; i < p.getTagList().getTopNum(); ++i)
            out.push_back(*mPrimitives.getTagManager()->getTag(p.getTagList().getTopKeys()[i].mTag));
        return out;
    }

    static std::vector<Vertex> vertices(const PrimTag& t)
    {
        std::vector<Vertex> out;
        for (uint32_t i = 0; i < t.mVertexNum; ++i)
            out.push_back(vertexAt(t.mpVertex + 32 * i));
        return out;
    }

    std::vector<cDraw::Tag> mTags;
    cDraw mList;
    sPrimitive mPrimitives{1u << 20, 48 * 256};
    sEffect mSystem;
    TempFolder mFolder;
    sResource* mpResources = nullptr;
    cResource* mpTexture = nullptr;
    cResource* mpTexture2 = nullptr;
    rEffect2D* mpEffect = nullptr;
    uEffect2D* mpUnit = nullptr;
};

} // namespace

TEST_F(Effect2DDraw, SpriteRecordFieldByField)
{
    uEffect2D& u = play();
    u.mAlphaRate = 0.5f;
    u.mDrawPriority = 9;
    emit(100.0f, 50.0f, 0xFF102030, 0x3 | (5u << 5) | (0x3FFu << 16) | 0x10, 0x20);
    const std::vector<PrimTag> tags = drawn();
    ASSERT_EQ(tags.size(), 1u);
    const PrimTag& t = tags[0];
    const uint32_t slot = prim().mTexHandle & PrimTag::kTextureMask;
    EXPECT_NE(slot, 0u);
    EXPECT_EQ(t.mHeader, 13u | (5u << 5) | (slot << 16)) << "type 13, the texture slot, the material's blend";
    EXPECT_EQ(t.mFlags, 0x20u | (1u << 22));
    EXPECT_EQ(t.mKey, PrimTag::makeKey(17, 9, prim().mOwnerKey)) << "layer 17, sort value 0 + 9";
    EXPECT_EQ(t.mVertexNum, 4u);
    EXPECT_EQ(t.mIndexNum, 6u);
    EXPECT_NE(t.mpParam, nullptr) << "flag 0x20 asks for the parameter block";
    const std::vector<Vertex> v = vertices(t);
    const float xy[4][2] = {{100, 50}, {116, 50}, {100, 66}, {116, 66}};
    const uint16_t uv[4][2] = {{10, 20}, {26, 20}, {10, 36}, {26, 36}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, xy[i][1]) << i;
        EXPECT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_EQ(v[i].v, uv[i][1]) << i;
        EXPECT_EQ(v[i].depth, 0.5f);
        EXPECT_EQ(v[i].colour, 0x7F102030u) << "alpha 255 under strength 128";
        EXPECT_EQ(v[i].zero, 0u);
        EXPECT_EQ(v[i].blend, 40u + 32768u);
        EXPECT_EQ(v[i].word24, 0x80008100u);
        EXPECT_EQ(v[i].bytes28[0], 0x80);
        EXPECT_EQ(v[i].bytes28[1], 0x80);
        EXPECT_EQ(v[i].bytes28[2], 0x90);
    }
}

TEST_F(Effect2DDraw, SpriteMirrorsTurnsScalesAndPivots)
{
    struct Case {
        const char* name;
        uint32_t w0;
        float scale, angle;
        int32_t pivot[2];
        float xy[4][2];
        uint16_t uv[4][2];
    };
    const Case cases[] = {
        {"mirror u",
         1u << 26,
         1,
         0,
         {0, 0},
         {{0, 0}, {16, 0}, {0, 16}, {16, 16}},
         {{25, 20}, {9, 20}, {25, 36}, {9, 36}}},
        {"mirror v",
         1u << 27,
         1,
         0,
         {0, 0},
         {{0, 0}, {16, 0}, {0, 16}, {16, 16}},
         {{10, 35}, {26, 35}, {10, 19}, {26, 19}}},
        {"quarter turn",
         1u << 28,
         1,
         0,
         {0, 0},
         {{0, 0}, {16, 0}, {0, 16}, {16, 16}},
         {{25, 20}, {26, 36}, {10, 20}, {11, 36}}},
        {"double size about the pivot",
         0,
         2,
         0,
         {8, 8},
         {{-16, -16}, {16, -16}, {-16, 16}, {16, 16}},
         {{10, 20}, {26, 20}, {10, 36}, {26, 36}}},
        {"quarter turn of the quad",
         0,
         1,
         1.571f,
         {0, 0},
         {{0, 0}, {0, 16}, {-16, 0}, {-16, 16}},
         {{10, 20}, {26, 20}, {10, 36}, {26, 36}}},
    };
    for (const Case& c : cases) {
        SpriteFile f;
        f.pivot[0] = c.pivot[0];
        f.pivot[1] = c.pivot[1];
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        play(f);
        Particle2D* p = emit(0.0f, 0.0f, 0xFFFFFFFF, 0x3 | c.w0);
        Sprite2DPart* s = spritePart(p);
        s->mScaleX[0] = s->mScaleX[1] = s->mScaleY[0] = s->mScaleY[1] = c.scale;
        s->mAngle[0] = s->mAngle[1] = c.angle;
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), 1u) << c.name;
        const std::vector<Vertex> v = vertices(tags[0]);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, c.xy[i][0], 1e-4) << c.name << " " << i;
            EXPECT_NEAR(v[i].y, c.xy[i][1], 1e-4) << c.name << " " << i;
            EXPECT_EQ(v[i].u, c.uv[i][0]) << c.name << " " << i;
            EXPECT_EQ(v[i].v, c.uv[i][1]) << c.name << " " << i;
        }
    }
}

TEST_F(Effect2DDraw, ParticlesSkippedByAlphaAnimationAndPass)
{
    uEffect2D& u = play();
    emit(0, 0, 0x00FFFFFF);                  // alpha 0
    emit(0, 0, 0x01FFFFFF);                  // alpha 1 × 256 >> 8 = 1
    emit(0, 0)->mAnimNo = 3;                 // past the animation data
    spritePart(emit(0, 0))->mPattern[1] = 9; // clamped to the last pattern, 0
    const std::vector<PrimTag> tags = drawn();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(vertices(tags[0])[0].colour, 0x01FFFFFFu);
    EXPECT_EQ(vertices(tags[1])[1].u, 26u);

    // Pass 1 needs the element's second texture, and draws white with blend
    // 256.
    cPrim& p = prim();
    const uint32_t before = p.getTagList().getTopNum();
    u.drawEmitter(u.getEmitter(0), &mList, &p, 256, 1, nullptr);
    EXPECT_EQ(p.getTagList().getTopNum(), before) << "no texture for pass 1";
    delete mpUnit;
    mpEffect->release();
    SpriteFile two;
    two.secondTexture = true;
    uEffect2D& v = play(two);
    emit(0, 0, 0x80102030);
    v.drawEmitter(v.getEmitter(0), &mList, &p, 256, 1, nullptr);
    ASSERT_EQ(p.getTagList().getTopNum(), before + 1);
    const PrimTag& t = *mPrimitives.getTagManager()->getTag(p.getTagList().getTopKeys()[before].mTag);
    EXPECT_EQ(vertexAt(t.mpVertex).colour, 0x80FFFFFFu);
    EXPECT_EQ(vertexAt(t.mpVertex).blend, 256u + 32768u);

    // Asleep: nothing.
    v.setSleepMode(true);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Effect2DDraw, DistanceFadeSetsTheStrength)
{
    struct Case {
        uint16_t flags;
        float distance;
        uint32_t strength;
    };
    // Fade 10, 20, 80, 100; "mAlphaRate" 0.5.
    const Case cases[] = {
        {0, 15, 128},       {1, 15, 64}, {1 | 0x400, 15, 0}, {1, 50, 128}, {1, 90, 64},
        {1 | 0x800, 90, 0}, {1, 10, 0},  {1, 100, 0},        {1, 5, 0},    {1, 19.999f, 127},
    };
    for (const Case& c : cases) {
        SpriteFile f;
        f.flags = c.flags;
        f.fade[0] = 10;
        f.fade[1] = 20;
        f.fade[2] = 80;
        f.fade[3] = 100;
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        uEffect2D& u = play(f);
        u.mAlphaRate = 0.5f;
        viewport(1280, 720, c.distance);
        EXPECT_EQ(u.getFadeStrength(&mList), c.strength) << c.flags << " at " << c.distance;
        emit(0, 0);
        EXPECT_EQ(drawn().size(), c.strength ? 1u : 0u) << c.flags << " at " << c.distance;
    }
}

TEST_F(Effect2DDraw, SortValueLimits)
{
    struct Case {
        uint32_t priority;
        int32_t key; // -1: not drawn
    };
    for (const Case& c : {Case{0, 0}, Case{32767, 0}, Case{32766, 32766}, Case{40000, 32766}, Case{0xFFFFFFFF, -1}}) {
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        uEffect2D& u = play();
        u.mDrawPriority = c.priority;
        EXPECT_EQ(u.getSortValue(u.getEmitter(0)), c.key) << c.priority;
        emit(0, 0);
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), c.key < 0 ? 0u : 1u) << c.priority;
        if (c.key >= 0) {
            EXPECT_EQ((tags[0].mKey >> PrimTag::kDepthShift) & PrimTag::kDepthMask, uint32_t(c.key)) << c.priority;
        }
    }
}

TEST_F(Effect2DDraw, ScreenScaleFollowsTheViewportAndTheAdjustType)
{
    struct Case {
        int32_t w, h;
        uint32_t type;
        float pos[2], size;
    };
    // Default screen 1280 × 720, "mEffectScale" 2.
    const Case cases[] = {
        {1280, 720, 3, {2, 2}, 2}, {640, 360, 0, {2, 2}, 2},  {640, 360, 3, {1, 1}, 1},  {1280, 360, 1, {2, 1}, 2},
        {1280, 360, 2, {2, 1}, 1}, {1280, 360, 3, {2, 1}, 1}, {1280, 360, 4, {2, 1}, 2},
    };
    for (const Case& c : cases) {
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        uEffect2D& u = play();
        u.mEffectScale = 2.0f;
        u.setSizeAdjustType(c.type);
        viewport(c.w, c.h, 0.0f);
        const uEffect2D::ScreenTransform t = u.getScreenTransform(u.getEmitter(0), &mList);
        EXPECT_EQ(t.pos[0], c.pos[0]) << c.w << "x" << c.h << " type " << c.type;
        EXPECT_EQ(t.pos[1], c.pos[1]) << c.w << "x" << c.h << " type " << c.type;
        EXPECT_EQ(t.size, c.size) << c.w << "x" << c.h << " type " << c.type;
        emit(100, 100);
        const std::vector<Vertex> v = vertices(drawn().at(0));
        EXPECT_EQ(v[0].x, 100 * c.pos[0]);
        EXPECT_EQ(v[3].y - v[0].y, 16 * c.size);
    }
}

TEST_F(Effect2DDraw, WrapAroundCopies)
{
    struct Case {
        const char* name;
        uint32_t drawFlags;
        float x, y;
        std::vector<std::array<float, 2>> corners; // first vertex of each record
    };
    // Design 200 × 100, sprite 16 × 16.
    const Case cases[] = {
        {"inside", 3, 50, 50, {{50, 50}}},
        {"-0.5 stays and gets a copy at W - 0.5", 1, -0.5f, 50, {{-0.5f, 50}, {199.5f, 50}}},
        {"-1.5 counts back from W", 1, -1.5f, 50, {{198.5f, 50}, {-1.5f, 50}}},
        {"past W is taken modulo W", 1, 205.25f, 50, {{5.25f, 50}}},
        {"wrap off", 0, -1.5f, 50, {{-1.5f, 50}}},
        {"both ways with the diagonal", 3, 195, 90, {{195, 90}, {-5, 90}, {195, -10}, {-5, -10}}},
    };
    for (const Case& c : cases) {
        SpriteFile f;
        f.drawFlags = c.drawFlags;
        f.designWidth = 200;
        f.designHeight = 100;
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        play(f);
        emit(c.x, c.y);
        const std::vector<PrimTag> tags = drawn();
        ASSERT_EQ(tags.size(), c.corners.size()) << c.name;
        for (size_t i = 0; i < tags.size(); ++i) {
            const Vertex v = vertices(tags[i])[0];
            EXPECT_FLOAT_EQ(v.x, c.corners[i][0]) << c.name << " " << i;
            EXPECT_FLOAT_EQ(v.y, c.corners[i][1]) << c.name << " " << i;
        }
    }
}

TEST_F(Effect2DDraw, ClipRecordBecomesTheClipParameterWhenThePassWordAsks)
{
    SpriteFile f;
    f.clip = 24;
    uEffect2D& u = play(f);
    emit(0, 0, 0xFFFFFFFF, 0x3, 0x20);
    std::vector<PrimTag> tags = drawn();
    ASSERT_EQ(tags.size(), 1u);
    const void* before = tags[0].mpParam ? tags[0].mpParam[6] : nullptr;
    EXPECT_EQ(before, nullptr) << "pass word without bits 29-30";
    u.getEmitter(0)->mPassWord[0] = 1u << 30;
    tags = drawn();
    ASSERT_EQ(tags.size(), 1u);
    ASSERT_NE(tags[0].mpParam, nullptr);
    const auto* block = static_cast<const uint8_t*>(tags[0].mpParam[6]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(le::readF32(block), 8.0f);
    EXPECT_EQ(le::readF32(block + 4), 12.0f);
    EXPECT_EQ(le::read32(block + 8), 0x44u);
    EXPECT_EQ(le::readF32(block + 12), 16.0f);
    EXPECT_EQ(le::readF32(block + 16), 20.0f);
    EXPECT_EQ(le::read32(block + 20), 0x24u);
}

TEST_F(Effect2DDraw, RibbonRecordAndVertices)
{
    SpriteFile f;
    f.kind = 1;
    f.pointWord = (4 << 8) | (2 << 4) | 1; // 4 points, 2 between each two: 10
    uEffect2D& u = play(f);
    EXPECT_EQ(u.getDrawWorkSize(), 10u * 72u);
    Particle2D* p = emit(100.0f, 50.0f, 0xFF405060, 0x3 | (1u << 4), 0x1);
    for (uint32_t i = 0; i < 4; ++i)
        linePoint2D(u.getEmitter(0), p, f.pointWord, i)[0] = 30.0f * float(i);
    spritePart(p)->mScaleY[0] = spritePart(p)->mScaleY[1] = 1.5f;
    const std::vector<PrimTag> tags = drawn();
    ASSERT_EQ(tags.size(), 1u);
    const PrimTag& t = tags[0];
    const uint32_t slot = prim().mTexHandle & PrimTag::kTextureMask;
    EXPECT_EQ(t.mHeader, 10u | (slot << 16)) << "type 10 with the texture slot";
    EXPECT_EQ(t.mFlags, 0x1u | (1u << 22));
    EXPECT_EQ(t.mVertexNum, 20u);
    EXPECT_EQ(t.mIndexNum, 22u);
    const std::vector<Vertex> v = vertices(t);
    for (uint32_t i = 0; i < 10; ++i) {
        for (uint32_t side = 0; side < 2; ++side) {
            const Vertex& q = v[2 * i + side];
            const uint8_t* raw = t.mpVertex + 32 * (2 * i + side);
            EXPECT_FLOAT_EQ(q.x, 100.0f + 10.0f * float(i)) << i;
            EXPECT_FLOAT_EQ(q.y, 50.0f) << i;
            EXPECT_EQ(q.colour, 0xFF405060u);
            EXPECT_EQ(q.zero, 0u);
            EXPECT_EQ(q.blend, 40u + 32768u);
            EXPECT_EQ(q.u, side ? 26u : 10u) << i;
            EXPECT_EQ(q.v, uint16_t(20 + 16 * i / 9)) << i;
            EXPECT_EQ(int16_t(le::read16(raw + 24)), side ? 24 : -24) << "width 1.5";
            EXPECT_EQ(raw[28], 255) << "horizontal";
            EXPECT_EQ(raw[29], 127);
            EXPECT_EQ(raw[30], 0);
        }
    }
}

TEST_F(Effect2DDraw, StripsTexturedAndColoured)
{
    struct Case {
        uint8_t kind;
        uint32_t pass;
        bool drawn;
    };
    for (const Case& c : {Case{2, 0, true}, Case{2, 1, false}, Case{3, 0, true}, Case{3, 1, true}}) {
        SpriteFile f;
        f.kind = c.kind;
        f.pointWord = 3 << 8;
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        uEffect2D& u = play(f);
        Particle2D* p = emit(10.0f, 20.0f, 0xFF405060, 0x3FF0000 | 0x1F, 0x4);
        for (uint32_t i = 0; i < 3; ++i)
            linePoint2D(u.getEmitter(0), p, f.pointWord, i)[1] = 5.0f * float(i);
        cPrim& pr = prim();
        if (pr.getLayerNum() == 0)
            pr.pushLayer(1);
        const uint32_t before = pr.getTagList().getTopNum();
        std::vector<uint8_t> work(u.getDrawWorkSize());
        u.drawEmitter(u.getEmitter(0), &mList, &pr, 256, c.pass, nullptr);
        EXPECT_EQ(pr.getTagList().getTopNum(), before) << "no work buffer, nothing drawn";
        u.drawEmitter(u.getEmitter(0), &mList, &pr, 256, c.pass, work.data());
        ASSERT_EQ(pr.getTagList().getTopNum(), before + (c.drawn ? 1 : 0)) << int(c.kind) << " pass " << c.pass;
        if (!c.drawn)
            continue;
        const PrimTag& t = *mPrimitives.getTagManager()->getTag(pr.getTagList().getTopKeys()[before].mTag);
        const uint32_t slot = c.kind == 2 ? (pr.mTexHandle & PrimTag::kTextureMask) : 0;
        EXPECT_EQ(t.mHeader, 9u | 0x8u | (slot << 16)) << int(c.kind) << ": type 9, texture only when textured";
        EXPECT_EQ(t.mFlags, 0x4u);
        EXPECT_EQ(t.mVertexNum, 3u);
        EXPECT_EQ(t.mIndexNum, 5u);
        const std::vector<Vertex> v = vertices(t);
        const uint32_t colour = c.pass == 0 ? 0xFF405060u : 0xFFFFFFFFu;
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, 10.0f);
            EXPECT_FLOAT_EQ(v[i].y, 20.0f + 5.0f * float(i));
            EXPECT_EQ(v[i].colour, colour);
            EXPECT_EQ(v[i].u, c.kind == 2 ? uint16_t(2048 * i) : 0u) << i;
            EXPECT_EQ(v[i].zero, 0u);
            EXPECT_EQ(v[i].blend, (c.pass == 0 ? 40u : 256u) + 32768u);
        }
    }
}

// A closed line runs back to its first point: n = 3 with one point between
// each two draws 3 + 3 + 1 points, the work buffer sized for them.
TEST_F(Effect2DDraw, ClosedLinesReturnToTheirFirstPoint)
{
    SpriteFile f;
    f.kind = 3;
    f.pointWord = (3 << 8) | (1 << 4);
    f.lineFlags = 1u << 17;
    uEffect2D& u = play(f);
    EXPECT_EQ(u.getDrawWorkSize(), 7u * 72u);
    Particle2D* p = emit(0.0f, 0.0f);
    const float corners[3][2] = {{0, 0}, {20, 0}, {0, 40}};
    for (uint32_t i = 0; i < 3; ++i) {
        linePoint2D(u.getEmitter(0), p, f.pointWord, i)[0] = corners[i][0];
        linePoint2D(u.getEmitter(0), p, f.pointWord, i)[1] = corners[i][1];
    }
    const std::vector<PrimTag> tags = drawn();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].mVertexNum, 7u);
    const std::vector<Vertex> v = vertices(tags[0]);
    const float xy[7][2] = {{0, 0}, {10, 0}, {20, 0}, {10, 20}, {0, 40}, {0, 20}, {0, 0}};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, xy[i][1]) << i;
    }
}
