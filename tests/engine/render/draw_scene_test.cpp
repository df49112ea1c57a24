#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/framework/resource_system.h"
#include "engine/render/draw.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using S = nDraw::Scene;

// Objects of the package the full-screen passes use.
constexpr uint32_t kClearTechnique = 0xA583BB41;
constexpr uint32_t kEdgeTechnique = 0x47BF2B43;
constexpr uint32_t kScreenQuadLayout = 0x6388DB4B;
// Slots the passes' programs read: the source texture and the stencil
// marks' offset block.
constexpr uint32_t kSourceSlot = 807;
constexpr uint32_t kOffsetSlot = 458;

// A view's scene branch recorded into a list over a package that has the
// scene-wide parameter slots and the techniques of the full-screen passes
// (a program per variant and target format); the branch's clears, copies
// and draws read back as "pass:priority kind ..." lines in record order.
class DrawScene : public kx::test::RenderFixture {
protected:
    DrawScene()
    {
        kx::test::ShaderPackageBuilder b;
        b.padTo(cDraw::SLOT_HDR_FACTOR);
        b.buffer("CBHDRFactor", 4);
        b.padTo(378);
        b.state("BlendCompose", rShader2::KIND_BLEND);
        // The blend state the pass-12 draws bake with into pass 2.
        b.padTo(392);
        b.state("BlendBake", rShader2::KIND_BLEND);
        b.padTo(432);
        b.state("DepthStencilMark", rShader2::KIND_DEPTHSTENCIL);
        b.padTo(457);
        b.buffer("CBEmphasis", 4);
        b.buffer("CBStencilOffset", 4);
        for (const uint32_t slot : {807u, 812u, 813u, 858u, 900u, 901u, 902u}) {
            b.padTo(slot);
            b.texture("TexScene" + std::to_string(slot));
        }
        // The scene-wide slots and their partners hold blocks, so that each
        // default is a value of its own.
        for (const uint32_t slot : {1017u, 1018u, 1023u, 1024u, 1025u, 1298u, 1299u, 1303u, 1304u, 1305u, 1306u, 1308u,
                                    1309u, 1310u, 1311u, 1780u, 1781u, 1799u, 1814u}) {
            b.padTo(slot);
            b.buffer("CBScene" + std::to_string(slot), 4);
        }
        b.padTo(1029);
        b.texture("TexEdge1");
        b.texture("TexEdge2");
        // Each variant's pass names a function of its own, so that each
        // has a key of its own.
        auto passes = [](uint32_t n, uint32_t first) {
            std::vector<rShader2::Pass> out(n);
            for (uint32_t v = 0; v < n; ++v)
                out[v].mFunction[rShader2::STAGE_VERTEX] = (first + v) << 12;
            return out;
        };
        b.padTo(kClearTechnique & 0xFFF);
        b.technique("TClear", passes(25, 1));
        b.padTo(kEdgeTechnique & 0xFFF);
        b.technique("TEdge", passes(4, 100));
        b.padTo(kScreenQuadLayout & 0xFFF);
        b.layout("VertexScreenQuad", 1);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        render().beginFrame();
        mTags.resize(4096);
    }
    ~DrawScene() override { render().endFrame(); }

    // Programs of both techniques for every variant and for the target
    // formats of the scene's passes (one target of any format, and each
    // pass's own combination).
    void cachePrograms(const S& scene)
    {
        auto classOf = [](const nDraw::Texture* t) {
            const nDraw::RenderTargetView* v = t ? t->getRenderTargetView(0) : nullptr;
            return v ? (v->getFormatWord() >> 20) & 0xF : cDraw::kNoTargetFormat;
        };
        std::vector<uint32_t> formats;
        for (uint32_t f = 0; f < 16; ++f)
            formats.push_back(f);
        for (uint32_t p = 0; p < S::kPassCount; ++p) {
            const S::Pass& pass = scene.getPass(p);
            if (!pass.targets[1])
                continue;
            uint32_t word = 0;
            for (uint32_t i = 0; i < 4; ++i)
                word |= classOf(pass.targets[i]) << (4 * i);
            formats.push_back(word);
        }
        auto params = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        const uint32_t layouts[5] = {kScreenQuadLayout, 0, 0, 0, 0};
        auto* cache = new rShaderPackage;
        mPrograms.clear();
        const uint32_t objects[2] = {kSourceSlot, kOffsetSlot};
        for (const auto& [technique, name, variants] :
             {std::tuple{kClearTechnique, "clear", 25u}, std::tuple{kEdgeTechnique, "edge", 4u}}) {
            for (uint32_t v = 0; v < variants; ++v) {
                for (const uint32_t f : formats) {
                    uint32_t check = 0;
                    const uint32_t key = mShaders->makeShaderKey(technique, v, *params, layouts, f, &check);
                    nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, objects);
                    if (cache->addProgram(key, check, program, {}))
                        mPrograms[program] = std::string(name) + ":" + std::to_string(v);
                    else
                        nDraw::ShaderProgram::destroy(program);
                }
            }
        }
        mShaders->setExtraCache(0, cache);
        cache->release();
    }

    std::string nameOf(const nDraw::Texture* t) const
    {
        const S& s = *mScene;
        const std::pair<const char*, const nDraw::Texture*> names[] = {
            {"main", s.mpRTMainTarget}, {"hdr", s.mpHDRTarget},       {"quarter", s.mpHDRQuarterTarget},
            {"post", s.mpPostTarget},   {"rtpost", s.mpRTPostTarget}, {"reduced", s.mpMainTargetReduction},
            {"gbt", s.mpGBufferTrans},  {"depth", s.mpReadableDepth}};
        for (const auto& [name, member] : names) {
            if (t && t == member)
                return name;
        }
        return t ? "other" : "none";
    }

    S* makeScene(uint32_t attributes, int32_t antiAlias = 0)
    {
        nDraw::SceneDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.attributes = attributes;
        desc.antiAlias = antiAlias;
        desc.clearColor = 0x80FF0000; // red, half alpha
        mScene.reset(new S(desc));
        cachePrograms(*mScene);
        return mScene.get();
    }

    // inside runs with the branch still open. Draws read "pass draw
    // technique:variant target viewport source", the stencil marks with
    // their reference and offsets.
    std::vector<std::string> record(uint32_t attributes, uint32_t group, const std::function<void()>& inside = {})
    {
        makeScene(attributes);
        return recordScene(group, inside);
    }
    std::vector<std::string> recordScene(uint32_t group, const std::function<void()>& inside = {})
    {
        list.beginList(mTags.data(), uint32_t(mTags.size()));
        list.setView(group);
        list.setViewport({0, 0, 64, 32});
        EXPECT_TRUE(list.drawScene(mScene.get(), 1, "Scene"));
        if (inside)
            inside();
        list.endScene();
        std::vector<std::string> out;
        const cDraw::BranchCommand* branch = list.getBranch(0);
        EXPECT_NE(branch, nullptr);
        for (uint32_t i = 0; branch && i < branch->mTagNum; ++i) {
            const cDraw::Tag& tag = branch->mpTags[i];
            const void* command = render().getCommand(tag.mValue);
            const uint32_t kind = (*static_cast<const uint32_t*>(command) >> cDraw::kKindShift) & cDraw::kKindMask;
            std::ostringstream line;
            line << (tag.mKey >> 27) << ((tag.mKey & 0x7FFFFFF) == 0x7FFFFFF ? " top" : "");
            if (kind == cDraw::KIND_CLEAR) {
                const auto* c = static_cast<const cDraw::ClearCommand*>(command);
                line << " clear " << c->mFlags << " " << c->mColor[0] << "," << c->mColor[1] << "," << c->mColor[2]
                     << "," << c->mColor[3] << " s" << c->mStencil;
            } else if (kind == cDraw::KIND_COPY) {
                const auto* c = static_cast<const cDraw::CopyCommand*>(command);
                line << " copy " << (c->mpTexture == mScene->getPass(23).result ? "final" : "other");
            } else if (kind == cDraw::KIND_DRAW) {
                const auto* d = static_cast<const cDraw::DrawCommand*>(command);
                const nDraw::RenderTargetView* target = d->mpSnapshot->colour[0];
                const nDraw::DrawRect& v = d->mpSnapshot->viewport;
                line << " draw " << mPrograms[d->mpShader->program] << " "
                     << nameOf(target ? target->getOwner() : nullptr) << " " << v.left << "," << v.top << "," << v.right
                     << "," << v.bottom << " "
                     << nameOf(reinterpret_cast<const nDraw::Texture*>(d->mpShader->values[0]));
                if (mPrograms[d->mpShader->program] == "clear:24") {
                    const auto* offset = reinterpret_cast<const float*>(d->mpShader->values[1] & ~uintptr_t(0xF));
                    line << " s" << (d->mpPipeline->flags & 0xFF) << " " << offset[0] << "," << offset[1];
                }
            } else {
                continue;
            }
            out.push_back(line.str());
        }
        return out;
    }

    struct SceneDeleter {
        void operator()(S* s) const { s->release(); }
    };
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<S, SceneDeleter> mScene;
    std::map<const nDraw::ShaderProgram*, std::string> mPrograms;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

constexpr uint32_t kDeferred = S::ATTR_LIGHT_PREPASS | S::ATTR_TRANSPARENT | S::ATTR_AMBIENT_MASK | S::ATTR_TANGENT |
                               S::ATTR_LIGHT_MASK | S::ATTR_HDR_REDUCTION;

TEST_F(DrawScene, PassesClearDrawFullScreenPassesAndResolveInOrder)
{
    // A reduced transparent pass 19 and a readable depth: every pass of a
    // deferred view.
    std::vector<std::string> passes = record(kDeferred | S::ATTR_REDUCTION | S::ATTR_READABLE_DEPTH, 0);
    ASSERT_TRUE(mScene->getLightingMode() == 3) << "white light buffers below";
    ASSERT_EQ(mScene->getHDREmphasis(), 0.0f);
    EXPECT_EQ(passes,
              (std::vector<std::string>{
                  "3 clear 63 1,1,1,0 s0", "6 clear 15 0,0,0,0 s0", "4 clear 15 0,0,0,0 s0", "7 clear 15 1,1,1,1 s0",
                  "7 top clear 32 0,0,0,0 s0", "11 clear 15 0.5,0.5,0.5,1 s0", "8 clear 63 0,0,0,0 s1",
                  "8 draw clear:5 gbt 0,0,64,32 depth", "8 draw clear:24 gbt 0,0,64,32 depth s2 1,0",
                  "8 draw clear:24 gbt 0,0,64,32 depth s3 0,1", "8 draw clear:24 gbt 0,0,64,32 depth s4 1,1",
                  "9 clear 15 1,1,1,1 s0", "10 clear 15 0,0,0,0 s0", "12 clear 15 0,0,0,0.501961 s0",
                  "19 clear 63 0,0,0,1 s0", "19 draw clear:5 reduced 0,0,64,32 depth",
                  "20 draw clear:2 hdr 0,0,32,16 none", "20 draw clear:23 quarter 0,0,16,8 hdr", "23 top copy final"}));

    // A back-face depth starts with pass 2.
    passes = record(kDeferred | S::ATTR_BACK_FACE_DEPTH, 0);
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[0], "2 clear 63 1,1,1,0 s0");
    EXPECT_EQ(passes[1], "3 clear 63 1,1,1,0 s0");
    // Pass 19 on the main target keeps pass 12's colour: nothing there.
    for (const std::string& line : passes)
        EXPECT_NE(line.rfind("19 ", 0), 0u) << line;
}

TEST_F(DrawScene, FullSizeTransparentPassNeedsNoStencilMarks)
{
    nDraw::SceneDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.attributes = kDeferred;
    desc.transparentMode = 2;
    mScene.reset(new S(desc));
    cachePrograms(*mScene);
    const std::vector<std::string> passes = recordScene(0);
    EXPECT_EQ(
        std::count_if(passes.begin(), passes.end(), [](const std::string& l) { return l.rfind("8 draw", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(passes.begin(), passes.end(),
                            [](const std::string& l) { return l.find("clear:24") != std::string::npos; }),
              0);
}

// Pass 12's clear: its depth too where pass 3 did not clear it, the colour
// raised to 2.2 on a linear target of an sRGB output and scaled for an
// encoded target by the tone-map block's first value.
TEST_F(DrawScene, Pass12ClearColourAndFlagsFollowTheMainTarget)
{
    ASSERT_TRUE(render().isSRGB());
    const struct {
        const char* name;
        uint32_t attributes;
        int32_t hdr, antiAlias;
        uint32_t flags;
        float red, green, alpha;
    } cases[] = {
        {"sRGB 8-bit", 0, 0, 0, 15, 1.0f, 0.25098f, 0.50196f},
        {"encoded sRGB 8-bit", 0, 1, 0, 15, 0.5f, 0.12549f, 0.50196f},
        {"encoded float", 0, 2, 0, 15, 0.5f, 0.02389f, 0.50196f},
        {"multisampled with readable depth", S::ATTR_READABLE_DEPTH, 0, 2, 63, 1.0f, 0.25098f, 0.50196f},
    };
    const uint32_t caps = render().getFormatCaps();
    for (const auto& c : cases) {
        // Float targets for the float case only.
        render().setFormatCaps(c.hdr == 2 ? caps | 2 : caps & ~2u);
        nDraw::SceneDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.hdr = c.hdr;
        desc.antiAlias = c.antiAlias;
        desc.attributes = c.attributes;
        desc.clearColor = 0x80FF4000;
        mScene.reset(new S(desc));
        cachePrograms(*mScene);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
        // The tone-map block: 0.5 for encoded targets' first value.
        auto* factor = static_cast<float*>(list.allocBlock(4 * sizeof(float)));
        factor[0] = 0.5f;
        factor[1] = 2.0f;
        factor[2] = 4.0f;
        factor[3] = 1.0f;
        list.setParam(cDraw::SLOT_HDR_FACTOR, reinterpret_cast<uintptr_t>(factor), cDraw::SLOT_HDR_FACTOR);
        list.setViewport({0, 0, 64, 32});
        ASSERT_TRUE(list.drawScene(mScene.get(), 1, "Scene"));
        list.endScene();
        const cDraw::BranchCommand* branch = list.getBranch(0);
        const cDraw::ClearCommand* clear = nullptr;
        for (uint32_t i = 0; i < branch->mTagNum; ++i) {
            const auto* c12 = static_cast<const cDraw::ClearCommand*>(render().getCommand(branch->mpTags[i].mValue));
            if (branch->mpTags[i].mKey >> 27 == 12 &&
                (c12->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_CLEAR)
                clear = c12;
        }
        ASSERT_NE(clear, nullptr) << c.name;
        EXPECT_EQ(clear->mFlags, c.flags) << c.name;
        EXPECT_NEAR(clear->mColor[0], c.red, 1e-4f) << c.name;
        EXPECT_NEAR(clear->mColor[1], c.green, 1e-4f) << c.name;
        EXPECT_EQ(clear->mColor[2], 0.0f) << c.name;
        EXPECT_NEAR(clear->mColor[3], c.alpha, 1e-4f) << c.name << ": alpha is never raised or scaled";
    }
    render().setFormatCaps(caps);
}

// Pass 20 hands the reduction's inputs to the draws after it: the
// emphasis, the transparent image and the scene image; an emphasis picks
// the other half-size variant.
TEST_F(DrawScene, HDRPassesLeaveTheirSlotsAndFollowTheEmphasis)
{
    nDraw::SceneDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.attributes = kDeferred | S::ATTR_REDUCTION;
    desc.hdrEmphasis = 0.75f;
    mScene.reset(new S(desc));
    cachePrograms(*mScene);
    const std::vector<std::string> passes = recordScene(0, [&] {
        const auto* emphasis = reinterpret_cast<const float*>(list.getParam(457).mValue & ~uintptr_t(0xF));
        ASSERT_NE(emphasis, nullptr);
        EXPECT_EQ(emphasis[0], 0.75f);
        EXPECT_EQ(list.getParam(812).mValue, reinterpret_cast<uintptr_t>(mScene->getPass(19).result));
        EXPECT_EQ(list.getParam(807).mValue, reinterpret_cast<uintptr_t>(mScene->getPass(18).result));
        EXPECT_EQ(list.getParam(813).mValue, 0u);
    });
    EXPECT_NE(std::find(passes.begin(), passes.end(), "20 draw clear:22 hdr 0,0,32,16 none"), passes.end());
    EXPECT_NE(std::find(passes.begin(), passes.end(), "20 draw clear:23 quarter 0,0,16,8 hdr"), passes.end());
}

// Pass 21's edge filter by "AltAntiAlias": none at 0, the luminance pass
// and the filter's own variant otherwise; the distortion flag resolves the
// view into the post texture between them.
TEST_F(DrawScene, EdgeFilterFollowsTheSetting)
{
    const struct {
        int32_t value;
        uint32_t attributes;
        std::vector<std::string> lines;
        uint32_t slot;
    } cases[] = {
        {0, 0, {}, 0},
        {1, 0, {"21 draw clear:4 rtpost 0,0,64,32 none", "21 draw edge:1 rtpost 0,0,64,32 none"}, 1029},
        {3, 0, {"21 draw clear:4 rtpost 0,0,64,32 none", "21 draw edge:3 rtpost 0,0,64,32 none"}, 1030},
        {2,
         S::ATTR_DISTORTION,
         {"21 draw clear:4 rtpost 0,0,64,32 none", "21 copy final", "21 draw edge:2 rtpost 0,0,64,32 none"},
         1030},
    };
    for (const auto& c : cases) {
        render().setAltAntiAlias(c.value);
        std::vector<std::string> lines;
        uintptr_t bound = 0;
        for (const std::string& line :
             record(c.attributes, 0, [&] { bound = c.slot ? list.getParam(c.slot).mValue : 0; })) {
            if (line.rfind("21 ", 0) == 0)
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.value;
        if (c.slot) {
            EXPECT_EQ(bound, reinterpret_cast<uintptr_t>(mScene->mpPostTarget)) << c.value;
        }
    }
    render().setAltAntiAlias(0);
}

TEST_F(DrawScene, ForcedForwardRenderingSkipsTheLightPassesAndResolvesPass19)
{
    render().setDeferredLightingForcedForwardRendering(true);
    const std::vector<std::string> passes = record(kDeferred, 3);
    for (const std::string& line : passes) {
        const uint32_t p = uint32_t(std::stoul(line));
        EXPECT_TRUE(p != 4 && p != 7 && p != 8 && p != 9 && p != 11 && p != 18) << line;
    }
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "19 top copy other"), 1);
    EXPECT_EQ(std::count_if(passes.begin(), passes.end(), [](const std::string& l) { return l.rfind("19", 0) == 0; }),
              1);
    EXPECT_EQ(passes.back(), "23 top copy final");
}

TEST_F(DrawScene, RenderSystemGroupsGetTheBranchAndAlphaSetUpOnly)
{
    for (const uint32_t group : {8u, 9u}) {
        uint32_t word = 0;
        uintptr_t lightingModelId = 0;
        EXPECT_TRUE(record(kDeferred, group,
                           [&] {
                               word = list.getShaderWord();
                               lightingModelId = list.getParam(1017).mValue;
                           })
                        .empty())
            << group;
        EXPECT_EQ(list.getBranchNum(), 1u);
        EXPECT_EQ((word >> cDraw::kAlphaFuncShift) & 0xFF, 7u);
        EXPECT_EQ(word & cDraw::kShaderAlphaTest, 0u);
        EXPECT_NE(word & cDraw::kShaderDeviceAlpha, 0u);
        EXPECT_EQ(lightingModelId, mShaders->getDefaults()[1017].mValue) << "no scene-wide parameters";
    }
}

TEST_F(DrawScene, SceneWideSlotsTakeTheirPartnersDefaultsBySetting)
{
    // The fixture's device output is sRGB and the scene's mode value is 3.
    ASSERT_TRUE(render().isSRGB());
    const struct {
        uint32_t slot, from;
    } cases[] = {{1017, 1018}, {1298, 1299}, {1305, 1814}, {1306, 1308}, {1303, 1304},
                 {1799, 1799}, {1309, 1309}, {1310, 1310}, {1780, 1780}, {1023, 1023}};
    record(kDeferred, 0, [&] {
        for (const auto& c : cases) {
            EXPECT_EQ(list.getParam(c.slot).mValue, mShaders->getDefaults()[c.from].mValue) << c.slot;
            if (c.from != c.slot) {
                EXPECT_EQ(list.getParam(c.slot).mId, mShaders->makeObjectCode(c.from)) << c.slot;
            }
        }
    });
    record(kDeferred | 0x400, 0,
           [&] { EXPECT_EQ(list.getParam(1023).mId, mShaders->makeObjectCode(1025)) << "lighting-model flag"; });
    makeScene(kDeferred | 0x400)->setSubKind(6);
    recordScene(0, [&] { EXPECT_EQ(list.getParam(1023).mId, mShaders->makeObjectCode(1024)) << "sub-record kind 6"; });
    makeScene(kDeferred)->setSubKind(6);
    recordScene(0, [&] { EXPECT_EQ(list.getParam(1023).mValue, mShaders->getDefaults()[1023].mValue) << "no flag"; });
}

// Every view binds the scene system's compare texture and its three lookup
// cubes, stamped for the frames in flight, under their slots' ids.
TEST_F(DrawScene, ViewsBindTheSceneSystemsLookupTextures)
{
    TempFolder folder;
    sResource resources(sResource::kDefaultRingSize);
    resources.setRootDirectory(folder.path().c_str());
    resources.setForceBackGround(false);
    for (const auto& [path, cube] :
         {std::pair{sScene::kFontPath, false}, {sScene::kDefaultCubePath, true}, {sScene::kComparePath, false}}) {
        kx::test::TexDesc desc;
        if (cube) {
            desc.type = 6;
            desc.faces = 6;
        }
        std::string relative = path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::vector<uint8_t> bytes = kx::test::writeTex(desc);
        const std::filesystem::path file = folder / ("nativePCVosk/" + relative + ".tex");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    {
        sScene system(16);
        const struct {
            uint32_t slot, texture;
        } cases[] = {{858, sScene::TEX_COMPARE},
                     {900, sScene::TEX_AXIS_CUBE},
                     {901, sScene::TEX_FACE_CUBE},
                     {902, sScene::TEX_FACE_COORD_CUBE}};
        record(kDeferred, 0, [&] {
            for (const auto& c : cases) {
                nDraw::Texture* texture = system.getSystemTexture(c.texture);
                ASSERT_NE(texture, nullptr) << c.slot;
                EXPECT_EQ(list.getParam(c.slot).mValue, reinterpret_cast<uintptr_t>(texture)) << c.slot;
                EXPECT_EQ(list.getParam(c.slot).mId,
                          (mShaders->makeObjectCode(c.slot) & ~0xFFFu) | (texture->getIdentifier() & 0xFFF))
                    << c.slot;
                EXPECT_EQ(texture->getRefFrame(), int32_t(render().getFrame() + render().getFramesInFlight()));
            }
        });
    }
}

TEST_F(DrawScene, PartialViewportOfAWholeFinalSceneKeepsTheFinalImage)
{
    makeScene(0x40);
    list.beginList(mTags.data(), uint32_t(mTags.size()));
    list.setView(0);
    list.setViewport({0, 0, 32, 32});
    list.drawScene(mScene.get(), 1, "Scene");
    EXPECT_EQ(list.getViewport(), (nDraw::DrawRect{0, 0, 32, 32})) << "the opening's viewport again";
    list.endScene();
    const cDraw::BranchCommand* branch = list.getBranch(0);
    ASSERT_NE(branch, nullptr);
    for (uint32_t i = 0; i < branch->mTagNum; ++i)
        EXPECT_NE(branch->mpTags[i].mKey >> 27, 23u);
}

} // namespace
