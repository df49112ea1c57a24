// A 2D effect whose resource names render targets, drawn on the reference
// device: its scratch textures, and per target the branch, the fill, the
// stretched plain texture, the emitters with the target's pass, the
// normal-map composition and the mip chain, read from the recorded stream.
#include <gtest/gtest.h>

#include <array>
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
#include "engine/render/render_target_texture.h"
#include "engine/render/shader_program.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/texture_view.h"
#include "tests/engine/effect/effect_resource_bytes.h"
#include "tests/fixtures/e2d_writer.h"
#include "tests/fixtures/effect_resource_writers.h"
#include "tests/fixtures/marked_programs.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/platform/temp_folder.h"

namespace {

namespace le = nLittleEndian;
using kx::test::E2dRecord;
using kx::test::E2dWriter;

constexpr uint32_t kCopyTechnique = 0x2AA49B4A;
constexpr uint32_t kScreenQuadLayout = 0x6388DB4B;
constexpr uint32_t kSizes[3][2] = {{64, 32}, {32, 32}, {16, 8}};

// The tags of the recorder of every layer drawn, taken before the draw.
class CapturingPrimitives : public sPrimitive {
public:
    using sPrimitive::sPrimitive;
    uint32_t drawLayer(cDraw* list, cDraw* const* lists, uint32_t listCount) override
    {
        std::vector<PrimTag> tags;
        const cPrim* prim = getPrim(list->getWorkerNo());
        const cPrimTagList& l = prim->getTagList();
        for (uint32_t i = 0; i < l.getTopNum(); ++i)
            tags.push_back(*getTagManager()->getTag(l.getTopKeys()[i].mTag));
        layers.push_back(tags);
        return sPrimitive::drawLayer(list, lists, listCount);
    }
    std::vector<std::vector<PrimTag>> layers;
};

// What the file says beyond one sprite entry with a texture per pass.
struct TargetFile {
    std::array<const char*, 3> targets{"rt\\base", "rt\\normal", "rt\\mask"};
    std::array<const char*, 3> plain{"tex\\plain", "", ""};
    uint32_t normalMode = 2;
    uint32_t maskAlpha = 0x33;
    float mipF = 0.25f;
};

class Effect2DTargets : public kx::test::RenderFixture {
protected:
    Effect2DTargets()
    {
        kx::test::ShaderPackageBuilder b;
        b.padTo(kCopyTechnique & sShader2::kIndexMask);
        mTechniques.push_back(b.id(b.technique("TCopy", std::vector<rShader2::Pass>(1))));
        b.layout("VertexScreenQuad", 1);
        b.state("SamplerCopy", rShader2::KIND_SAMPLER);
        b.state("SamplerCopySRGB", rShader2::KIND_SAMPLER);
        mSource = b.texture("TexCopySource");
        b.buffer("CBCopy", 4);
        // Each technique its own pass, so that each has programs of its own.
        for (const char* name : {"TE2DNormalCompose", "TE2DNormalCompose1", "TE2DNormalCompose2", "TE2DNormalCompose3",
                                 "TE2DNormalCompose4"}) {
            rShader2::Pass pass;
            pass.mFunction[0] = b.id(b.function(std::string(name) + "Vertex"));
            mTechniques.push_back(b.id(b.technique(name, {pass})));
        }
        mComposeBlock = b.buffer("CBE2DNormalCompose", 4);
        mMipBlock = b.buffer("CBE2DMipParam", 8);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        const uint32_t layouts[5] = {kScreenQuadLayout, 0, 0, 0, 0};
        const uint32_t objects[] = {mSource, mComposeBlock, mMipBlock};
        kx::test::cacheMarkedTechniquePrograms(*mShaders, 0, mTechniques, layouts, objects);
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        mTags.resize(4096);

        mpResources = new sResource();
        mpResources->setRootDirectory(mFolder.path().c_str());
        mpResources->setForceBackGround(false);
        kx::test::EanWriter anim;
        anim.data = kx::test::EanWriter::animation({{0, 0, 8, 8}}, 8, 8);
        write("nativePCVosk/effect/anim.ean", anim.build());
        const char* targets[3] = {"rt\\base", "rt\\normal", "rt\\mask"};
        for (uint32_t i = 0; i < 3; ++i) {
            auto* t = static_cast<rRenderTargetTexture*>(
                mpResources->createPlaceholder(&rRenderTargetTexture::DTI(), targets[i], 0, 2));
            EXPECT_TRUE(t->createTarget(1, kSizes[i][0], kSizes[i][1], 2, 39, false));
            mpTargets[i] = t;
        }
        for (const char* name : {"tex\\a", "tex\\b", "tex\\c", "tex\\plain"})
            mPlaced.push_back(mpResources->createPlaceholder(&rTexture::DTI(), name, 0, 2));
        static_cast<rTexture*>(mPlaced.back())
            ->setTexture(new nDraw::Texture(8, 8, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0));
        mSystem.mEffectFpsEnable = true;
    }
    ~Effect2DTargets() override
    {
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        for (cResource* r : mPlaced)
            r->release();
        for (rRenderTargetTexture* t : mpTargets)
            t->release();
        delete mpResources;
    }

    void write(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = mFolder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    uEffect2D& play(const TargetFile& f = {})
    {
        delete mpUnit;
        if (mpEffect)
            mpEffect->release();
        E2dWriter w;
        w.common.u32(8, 0x80FF4000).u32(12, 0x40102030).u32(16, 0x12345678).f32(20, f.mipF);
        w.common.u32(28, f.normalMode | f.maskAlpha << 8);
        for (uint32_t i = 0; i < 3; ++i) {
            w.renderTargets[i] = f.targets[i];
            w.textures[i] = f.plain[i];
        }
        E2dRecord kind = E2dRecord::kind(0);
        kind.path(112, "tex\\a").path(176, "tex\\b").path(240, "tex\\c").path(304, "effect\\anim");
        w.entries = {{{w.addRecord(E2dRecord::header(1, 1, 4)), w.addRecord(kind), 0, 0}, {0, 0, 0, 0}}};
        mpEffect = new rEffect2D;
        mpEffect->setPath("effect2d\\glow");
        EXPECT_TRUE(kx::test::loadFrom(*mpEffect, w.build()));
        mpUnit = new uEffect2D;
        mpUnit->setResource(mpEffect);
        return *mpUnit;
    }

    void emit(uint32_t colour)
    {
        ScriptedParticle2D s;
        s.colour = s.previousColour = colour;
        s.blend = 40;
        for (auto& pass : s.material)
            pass[0] = 0x3;
        ASSERT_NE(emitScripted2D(mpUnit->getEmitter(0), s), nullptr);
    }

    void beginList(uint16_t views = 1)
    {
        render().beginFrame();
        mList.beginList(mTags.data(), uint32_t(mTags.size()));
        mList.setLayerMask(views);
        mPrimitives.layers.clear();
    }

    // One draw or clear of a branch: the colour and depth views written,
    // the viewport's size, the technique, and the values the program kept
    // (copy source, composition block, mip block).
    struct Write {
        const void* colour;
        const void* depth;
        int32_t width, height;
        bool clear;
        uint32_t technique;
        uintptr_t values[3];
        const float* clearColour;
    };
    std::vector<Write> writes(const cDraw::BranchCommand& branch)
    {
        std::vector<Write> out;
        for (uint32_t i = 0; i < branch.mTagNum; ++i) {
            const auto* command = static_cast<const uint32_t*>(render().getCommand(branch.mpTags[i].mValue));
            const uint32_t kind = (*command >> cDraw::kKindShift) & cDraw::kKindMask;
            Write w{};
            const nDraw::StateSnapshot* s = nullptr;
            if (kind == cDraw::KIND_DRAW) {
                const auto* d = reinterpret_cast<const cDraw::DrawCommand*>(command);
                s = d->mpSnapshot;
                const nDraw::ShaderProgram* program = d->mpShader->program;
                w.technique = program && program->mObjectNum == 4 ? program->mpObjects[3] : 0;
                for (uint32_t k = 0; k < 3 && k < d->mpShader->valueNum; ++k)
                    w.values[k] = d->mpShader->values[k];
            } else if (kind == cDraw::KIND_CLEAR) {
                const auto* c = reinterpret_cast<const cDraw::ClearCommand*>(command);
                s = c->mpTargets;
                w.clear = true;
                EXPECT_EQ(c->mFlags, 63u);
                EXPECT_EQ(c->mDepth, 1.0f);
                EXPECT_EQ(c->mStencil, 0u);
                w.clearColour = c->mColor;
            }
            if (!s)
                continue;
            w.colour = s->colour[0];
            w.depth = s->depth;
            w.width = s->viewport.right - s->viewport.left;
            w.height = s->viewport.bottom - s->viewport.top;
            out.push_back(w);
        }
        return out;
    }
    uint32_t techniqueIndex(uint32_t i) const { return mTechniques[i] & sShader2::kIndexMask; }

    std::unique_ptr<sShader2> mShaders;
    std::vector<uint32_t> mTechniques;
    uint32_t mSource = 0, mComposeBlock = 0, mMipBlock = 0;
    std::vector<cDraw::Tag> mTags;
    cDraw mList;
    CapturingPrimitives mPrimitives{1u << 20, 48 * 256};
    sEffect mSystem;
    TempFolder mFolder;
    sResource* mpResources = nullptr;
    rRenderTargetTexture* mpTargets[3] = {};
    std::vector<cResource*> mPlaced;
    rEffect2D* mpEffect = nullptr;
    uEffect2D* mpUnit = nullptr;
};

} // namespace

// Three passes, layer 0, draw mode 1; a depth scratch of each target's size
// under the shared names, the normal map's intermediate of target 2's size;
// clear releases them, a plain resource makes none.
TEST_F(Effect2DTargets, SetUpMakesTheScratchTexturesOfEachTarget)
{
    TargetFile f;
    f.targets = {"rt\\base", "", "rt\\mask"};
    uEffect2D& u = play(f);
    ASSERT_TRUE(u.isSetUp());
    EXPECT_EQ(u.getPassNum(), 3u);
    EXPECT_EQ(u.mLayer, 0u);
    EXPECT_EQ(u.getDrawMode(), 1u);
    EXPECT_EQ(u.getNormalScratch(), nullptr) << "no target 2";
    EXPECT_EQ(u.getDepthScratch(1), nullptr);
    for (uint32_t i : {0u, 2u}) {
        const nDraw::Texture* d = u.getDepthScratch(i);
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(d->getWidth(), kSizes[i][0]);
        EXPECT_EQ(d->getHeight(), kSizes[i][1]);
        EXPECT_EQ(d->getFormat(), 15u);
        EXPECT_NE(d->getDepthStencilView(0), nullptr);
    }
    EXPECT_EQ(u.mRTBaseMapColor, 0x80FF4000u);
    EXPECT_EQ(u.mRTNormalMapColor, 0x40102030u);
    EXPECT_EQ(u.mRTMaskMapAlpha, 0x33u);

    uEffect2D& v = play();
    ASSERT_TRUE(v.isSetUp());
    const nDraw::Texture* n = v.getNormalScratch();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getWidth(), kSizes[1][0]);
    EXPECT_EQ(n->getFormat(), 39u);
    EXPECT_NE(n->getRenderTargetView(0), nullptr);
    v.clear();
    EXPECT_EQ(v.getNormalScratch(), nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(v.getDepthScratch(i), nullptr) << i;
}

// A named target whose resource holds no texture fails the set-up.
TEST_F(Effect2DTargets, TargetWithoutSurfaceFailsTheSetUp)
{
    cResource* bare = mpResources->createPlaceholder(&rRenderTargetTexture::DTI(), "rt\\bare", 0, 2);
    TargetFile f;
    f.targets = {"rt\\base", "rt\\bare", ""};
    uEffect2D& u = play(f);
    EXPECT_FALSE(u.isSetUp());
    EXPECT_EQ(u.getDepthScratch(0), nullptr) << "released with the failed set-up";
    bare->release();
}

// Each target: a branch named by the resource, its camera over the whole
// target, the fill into the target (target 2: its intermediate) with its
// depth scratch, the plain texture stretched over it, the emitters drawn
// with the target's pass, target 2's composition back into the target, and
// its mip chain with the mip parameters.
TEST_F(Effect2DTargets, EachTargetIsFilledDrawnComposedAndMipped)
{
    uEffect2D& u = play();
    ASSERT_TRUE(u.isSetUp());
    u.mAlphaRate = 0.5f;
    emit(0xFF102030);
    beginList();
    u.draw(&mList);
    ASSERT_EQ(mList.getBranchNum(), 3u);

    const float fills[3][4] = {{1.0f, 64 / 255.0f, 0.0f, 128 / 255.0f},
                               {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f},
                               {0.0f, 0.0f, 0.0f, 0x33 / 255.0f}};
    const float mips[3][5] = {{1, 1, 1, 1, 0}, {0, 0, 1, 1, 0.75f}, {1, 1, 1, 1, 0}};
    const nDraw::Texture* plain = static_cast<rTexture*>(mPlaced.back())->getTexture();
    for (uint32_t i = 0; i < 3; ++i) {
        const cDraw::BranchCommand& branch = *mList.getBranch(i);
        EXPECT_STREQ(branch.mpName, "effect2d\\glow");
        const nDraw::Texture* target = mpTargets[i]->getTexture();
        const nDraw::Texture* filled = i == 1 ? u.getNormalScratch() : target;
        const std::vector<Write> w = writes(branch);
        size_t at = 0;
        ASSERT_GE(w.size(), 2u) << i;
        ASSERT_TRUE(w[at].clear) << i;
        EXPECT_EQ(w[at].colour, filled->getRenderTargetView(0)) << i;
        EXPECT_EQ(w[at].depth, u.getDepthScratch(i)->getDepthStencilView(0)) << i;
        EXPECT_EQ(w[at].width, int32_t(kSizes[i][0])) << i;
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(w[at].clearColour[c], fills[i][c]) << i << " component " << c;
        ++at;
        if (i == 0) {
            ASSERT_LT(at, w.size());
            EXPECT_EQ(w[at].technique, techniqueIndex(0)) << "the copy";
            EXPECT_EQ(w[at].values[0], reinterpret_cast<uintptr_t>(plain));
            EXPECT_EQ(w[at].colour, target->getRenderTargetView(0));
            ++at;
        }
        if (i == 1) {
            ASSERT_LT(at, w.size());
            EXPECT_EQ(w[at].technique, techniqueIndex(3)) << "mode 2's composition";
            EXPECT_EQ(w[at].colour, target->getRenderTargetView(0));
            EXPECT_EQ(w[at].values[0], reinterpret_cast<uintptr_t>(u.getNormalScratch()));
            const auto* compose = reinterpret_cast<const float*>(w[at].values[1]);
            ASSERT_NE(compose, nullptr);
            EXPECT_EQ(le::read32(reinterpret_cast<const uint8_t*>(compose)), 0x12345678u);
            ++at;
        }
        // Two levels: one down-sampled draw into level 1.
        ASSERT_EQ(w.size(), at + 1) << i;
        EXPECT_EQ(w[at].technique, techniqueIndex(0)) << "the render system's down-sampling";
        EXPECT_EQ(w[at].colour, target->getRenderTargetView(1));
        EXPECT_EQ(w[at].width, int32_t(kSizes[i][0] / 2));
        const auto* mip = reinterpret_cast<const float*>(w[at].values[2]);
        ASSERT_NE(mip, nullptr);
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(mip[k], mips[i][k]) << i << " mip parameter " << k;
    }

    // The emitters drew once per target, layer 17, strength 128, with the
    // target's pass: its own texture, white and blend 256 past pass 0.
    ASSERT_EQ(mPrimitives.layers.size(), 3u);
    uint32_t slots[3];
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(mPrimitives.layers[i].size(), 1u) << i;
        const PrimTag& t = mPrimitives.layers[i][0];
        EXPECT_EQ(t.mKey >> PrimTag::kPassShift, 17u) << i;
        slots[i] = (t.mHeader >> PrimTag::kTextureShift) & PrimTag::kTextureMask;
        EXPECT_EQ(le::read32(t.mpVertex + 12), i == 0 ? 0x7F102030u : 0x7FFFFFFFu) << i;
        EXPECT_EQ(le::read16(t.mpVertex + 22), (i == 0 ? 40u : 256u) + 32768u) << i;
    }
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_NE(slots[1], slots[2]);
    render().endFrame();
}

// Target 2's fill and mip parameters by normal-map mode; the composition
// technique by mode (other values share one).
TEST_F(Effect2DTargets, NormalMapModeChoosesFillCompositionAndMips)
{
    struct Case {
        uint32_t mode;
        float fill[4];
        uint32_t technique; // 0: none drawn
        float mip[5];
    };
    const float normal[4] = {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f};
    const Case cases[] = {
        {0, {0.5f, 0.5f, 1, 1}, 1, {1, 1, 1, 1, 0}},
        {1, {normal[0], normal[1], normal[2], normal[3]}, 2, {0, 0, 1, 1, 0.75f}},
        {4, {normal[0], normal[1], normal[2], normal[3]}, 5, {0, 0, 1, 1, 0.75f}},
        {5, {0.5f, 0.5f, 1, 1}, 1, {0, 0, 1, 1, 0.75f}},
        {9, {normal[0], normal[1], normal[2], normal[3]}, 1, {0, 0, 1, 1, 0.75f}},
    };
    for (const Case& c : cases) {
        TargetFile f;
        f.targets = {"", "rt\\normal", ""};
        f.plain = {"", "", ""};
        f.normalMode = c.mode;
        uEffect2D& u = play(f);
        ASSERT_TRUE(u.isSetUp());
        beginList();
        u.draw(&mList);
        ASSERT_EQ(mList.getBranchNum(), 1u) << c.mode;
        const std::vector<Write> w = writes(*mList.getBranch(0));
        ASSERT_EQ(w.size(), 3u) << c.mode;
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(w[0].clearColour[k], c.fill[k]) << c.mode << " fill " << k;
        EXPECT_EQ(w[1].technique, techniqueIndex(c.technique)) << c.mode;
        const auto* mip = reinterpret_cast<const float*>(w[2].values[2]);
        ASSERT_NE(mip, nullptr);
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(mip[k], c.mip[k]) << c.mode << " mip " << k;
        render().endFrame();
    }
}

// Only the main view draws into the targets, and only with a strength;
// the distance fade does not apply.
TEST_F(Effect2DTargets, OnlyTheMainViewWithStrengthDraws)
{
    uEffect2D& u = play();
    emit(0xFFFFFFFF);
    const struct {
        uint16_t views;
        float alpha;
        uint32_t branches;
    } rows[] = {{1, 1.0f, 3}, {0x3, 1.0f, 3}, {0x2, 1.0f, 0}, {0x80, 1.0f, 0}, {1, 0.003f, 0}, {1, 0.0f, 0}};
    for (const auto& row : rows) {
        u.mAlphaRate = row.alpha;
        beginList(row.views);
        u.draw(&mList);
        EXPECT_EQ(mList.getBranchNum(), row.branches) << row.views << " " << row.alpha;
        render().endFrame();
    }
}
