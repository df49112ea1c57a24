#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/object/crc32.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/scene.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

TEST(DrawRect, IntersectKeepsTheCommonPartAndCollapsesEmptyAxes)
{
    using R = nDraw::DrawRect;
    const struct {
        R a, b, expected;
    } cases[] = {
        {{0, 0, 100, 50}, {20, 10, 200, 40}, {20, 10, 100, 40}},
        {{20, 10, 200, 40}, {0, 0, 100, 50}, {20, 10, 100, 40}},
        // Touching edges leave an empty span, not a collapse.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        {{0, 0, 10, 10}, {30, 0, 40, 10}, {0, 0, 0, 10}},
        {{0, 0, 10, 10}, {0, 30, 10, 40}, {0, 0, 10, 0}},
        {{0, 0, 10, 10}, {30, 30, 40, 40}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        R r = c.a;
        r.intersect(c.b);
        EXPECT_EQ(r, c.expected) << c.a.left << "," << c.a.top << " with " << c.b.left << "," << c.b.top;
        EXPECT_NE(r, (R{1, 2, 3, 4}));
    }
}

// A list over a package whose slots with fixed roles exist: the viewport
// and alpha-test buffers, the gamma partners, the alpha slots, and one
// technique with a cached variant.
class DrawState : public kx::test::RenderFixture {
protected:
    DrawState()
    {
        auto& b = mBuilder;
        b.padTo(cDraw::SLOT_SCREEN);
        b.buffer("CBScreen", 12);
        b.padTo(cDraw::SLOT_ROP_TEST);
        b.buffer("CBROPTest", 8);
        b.padTo(1100);
        mOption = b.function("OptA");
        mTechnique = b.technique("TMain", {rShader2::Pass{}});
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 20);
        tags.resize(256);
        list.beginList(tags.data(), uint32_t(tags.size()));
        platform::gfx::Surface* surface = nullptr;
        device().getBackBuffer(0, &surface);
        mScreen = std::make_unique<nDraw::RenderTargetView>(surface, nDraw::ViewSize{1280, 720});
        surface->release();
    }
    const float* screenBlock() const
    {
        return reinterpret_cast<const float*>(list.getParam(cDraw::SLOT_SCREEN).mValue);
    }
    uintptr_t defaultOf(uint32_t slot) const { return mShaders->getDefaults()[slot].mValue; }
    // A cache holding the technique's variant under the list's current
    // parameters; the program references the objects' slots.
    nDraw::ShaderProgram* cacheVariant(std::vector<uint32_t> objects = {cDraw::SLOT_ROP_TEST, 700})
    {
        const nDraw::DrawState& s = list.getState();
        const uint32_t layouts[5] = {};
        uint32_t check = 0;
        auto params = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        const uint32_t key =
            mShaders->makeShaderKey(mBuilder.id(mTechnique), 0, *params, layouts, s.targetFormats, &check);
        nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, objects);
        auto* cache = new rShaderPackage;
        cache->addProgram(key, check, program, {});
        mShaders->setExtraCache(0, cache);
        cache->release();
        return program;
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mOption = 0, mTechnique = 0;
    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    std::unique_ptr<nDraw::RenderTargetView> mScreen;
};

TEST_F(DrawState, ScreenConstantsForWholeAndHalfViewports)
{
    const float* before = screenBlock();
    list.setViewport({100, 50, 740, 410});
    EXPECT_EQ(screenBlock(), before) << "no target size yet: no block";

    for (uint32_t flags : {0u, uint32_t(cDraw::TARGET_HALF)}) {
        list.resetState();
        list.setRenderTarget(mScreen.get(), nullptr, flags);
        list.setViewport({100, 50, 740, 410});
        const float* c = screenBlock();
        ASSERT_NE(c, before);
        const bool half = flags != 0;
        const float l = half ? 50 : 100, t = half ? 25 : 50, r = half ? 370 : 740, bm = half ? 205 : 410;
        const float sx = (r - l) / 1280 * 0.5f, sy = (bm - t) / 720 * 0.5f;
        const float expected[10] = {
            (l / 1280) / sx + 1, -((t / 720) / sy + 1), sx, -sy, 1280, 720, 1.0f / 1280, 1.0f / 720, 1.0f / 640,
            1.0f / 360};
        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ(c[i], expected[i]) << "[" << i << "] half " << half;
    }
    // Rebinding at the same size rewrites only the size constants.
    const float* bound = screenBlock();
    list.setRenderTarget(mScreen.get(), nullptr, 0);
    ASSERT_NE(screenBlock(), bound);
    EXPECT_FLOAT_EQ(screenBlock()[2], bound[2]);
    EXPECT_FLOAT_EQ(screenBlock()[4], 1280.0f);
}

TEST_F(DrawState, SnapshotsAreWrittenOnlyWhenTargetsChange)
{
    list.setTechniqueId(mBuilder.id(mTechnique));
    list.setRenderTarget(mScreen.get(), nullptr, 0);
    cacheVariant();
    ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
    const nDraw::StateSnapshot* first = list.getState().snapshotBlock;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->colour[0], mScreen.get());
    EXPECT_EQ(first->targetWord & cDraw::kTargetCountMask, 1u);
    EXPECT_EQ(first->width, 1280);

    list.setRenderTarget(mScreen.get(), nullptr, 0);
    ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
    EXPECT_EQ(list.getState().snapshotBlock, first) << "the same single target: no new snapshot";

    list.setRenderTarget(mScreen.get(), nullptr, cDraw::TARGET_SOURCE);
    ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
    EXPECT_NE(list.getState().snapshotBlock, first) << "other flags";
    EXPECT_EQ(list.getState().sourceColour, mScreen.get());
}

TEST_F(DrawState, ShaderBlocksCarryTheProgramsSlotsAndAreShared)
{
    list.setRenderTarget(mScreen.get(), nullptr, 0);
    nDraw::ShaderProgram* program = cacheVariant();
    ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
    const nDraw::ShaderBlock* block = list.getState().shaderBlock;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->program, program);
    ASSERT_EQ(block->valueNum, 2u);
    EXPECT_EQ(block->values[0], list.getParam(cDraw::SLOT_ROP_TEST).mValue);
    EXPECT_EQ(block->values[1], defaultOf(700));

    // A change back to the same values writes an equal block: the old one
    // stays.
    list.setParam(700, 1, 0);
    list.setParam(700, defaultOf(700), 0);
    ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
    EXPECT_EQ(list.getState().shaderBlock, block);
    list.setParam(700, 42, 0);
    ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
    ASSERT_NE(list.getState().shaderBlock, block);
    EXPECT_EQ(list.getState().shaderBlock->values[1], 42u);

    // No variant: the technique counts as missing.
    list.setParam(mOption, 5, 0x12345000 | mOption);
    mShaders->setExtraCache(0, nullptr);
    EXPECT_FALSE(list.selectTechnique(mBuilder.id(mTechnique), 1));
    EXPECT_TRUE(list.getStatusWord() & cDraw::kStatusNoTechnique);
    list.setTechniqueId(mBuilder.id(mTechnique));
    list.setTechnique();
    EXPECT_TRUE(list.getListFlags() & cDraw::LIST_NO_TECHNIQUE);
    list.flushState();
    EXPECT_FALSE(list.getListFlags() & cDraw::LIST_NO_TECHNIQUE);
}

TEST_F(DrawState, PartialAndWholeSavesRestoreTheirShare)
{
    for (bool whole : {false, true}) {
        list.resetState();
        const cDraw::Param world = list.getParam(cDraw::SLOT_WORLD);
        const uintptr_t other = list.getParam(700).mValue;
        ASSERT_TRUE(list.saveState(whole));
        list.setParam(cDraw::SLOT_WORLD, 0x1230, world.mId);
        list.setParam(700, 0x4560, list.getParam(700).mId);
        list.setViewport({1, 2, 3, 4});
        list.setPriority(9);
        ASSERT_TRUE(list.restoreState(whole));
        EXPECT_EQ(list.getParam(cDraw::SLOT_WORLD).mValue, world.mValue) << whole;
        EXPECT_EQ(list.getParam(700).mValue, whole ? other : 0x4560u) << "only a whole save keeps other slots";
        EXPECT_EQ(list.getViewport(), cDraw::Rect{});
        EXPECT_EQ(list.getStateWord(), 12u);
    }
    EXPECT_FALSE(list.isOverflowed());
    // Saves and branches share the stack; each pop takes its own kind.
    ASSERT_TRUE(list.beginBranch(1, "Branch"));
    EXPECT_FALSE(list.restoreState(false));
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_NE(list.endBranch(), nullptr);
    ASSERT_TRUE(list.saveState(true));
    EXPECT_EQ(list.endBranch(), nullptr);
    EXPECT_FALSE(list.restoreState(false)) << "a whole save popped as a partial one";
    EXPECT_TRUE(list.restoreState(true));
    // Five deep: a clear needs one more level for its own state.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(list.saveState(false));
    const uint32_t tags = list.getTagNum();
    const float black[4] = {0, 0, 0, 1};
    EXPECT_FALSE(list.clear(0x10, black, 1.0f, 0));
    EXPECT_EQ(list.getTagNum(), tags);
    EXPECT_EQ(list.getStackDepth(), 5u);
}

// Each further part of a material redraws every part-0 draw with the
// slots that draw saw (rebuilt from the log), its own changes on top, and
// every part starts from where part 0 ended.
TEST_F(DrawState, MaterialPartsRedrawEachDrawWithTheStateItSaw)
{
    struct Parts : nDraw::Material {
        uint32_t setupDraw(cDraw*, uint32_t) override { return 3; }
        bool setupPart(cDraw* l, uint32_t part) override
        {
            l->setParam(701, 100 + part, l->getParam(701).mId);
            l->setScenePass(part);
            return true;
        }
    } material;
    list.setRenderTarget(mScreen.get(), nullptr, 0);
    cacheVariant({700, 701});
    list.setTechniqueId(mBuilder.id(mTechnique));
    list.setScenePass(0);
    const uint32_t id = list.getParam(700).mId;
    list.beginMaterial(&material);
    for (uintptr_t value : {10u, 20u}) {
        list.setParam(700, value, id);
        ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
        ASSERT_NE(list.writeCommand(cDraw::KIND_DRAW, sizeof(cDraw::DrawCommand)), nullptr);
    }
    EXPECT_GE(list.getUndoNum(), 2u);
    list.endMaterial();
    ASSERT_EQ(list.getTagNum(), 6u);
    const struct {
        uint32_t pass;
        uintptr_t slot700;
        uintptr_t slot701;
    } expected[] = {{1, 10, 101}, {1, 20, 101}, {2, 10, 102}, {2, 20, 102}};
    for (uint32_t i = 0; i < 4; ++i) {
        const cDraw::Tag tag = list.getTags()[2 + i];
        EXPECT_EQ(tag.mKey >> 27, expected[i].pass) << i;
        const auto* copy = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
        ASSERT_EQ(copy->mHeader >> cDraw::kKindShift & cDraw::kKindMask, cDraw::KIND_DRAW) << i;
        ASSERT_NE(copy->mpShader, nullptr);
        EXPECT_EQ(copy->mpShader->values[0], expected[i].slot700) << i;
        EXPECT_EQ(copy->mpShader->values[1], expected[i].slot701) << i;
        EXPECT_EQ(copy->mpSnapshot, list.getState().snapshotBlock);
    }
    EXPECT_EQ(list.getParam(700).mValue, 20u) << "the state part 0 ended with";
    EXPECT_EQ(list.getUndoNum(), 0u);
}

// A part that asks for it sorts its copies in reverse (0xFFFFF000 less the
// priority, in the part's pass); the next part sorts as recorded again.
TEST_F(DrawState, MaterialPartCopiesSortInReverseWhenThePartAsks)
{
    struct Parts : nDraw::Material {
        uint32_t setupDraw(cDraw*, uint32_t) override { return 3; }
        bool setupPart(cDraw* l, uint32_t part) override
        {
            l->setScenePass(7 + part);
            l->setListFlag(cDraw::LIST_REVERSE_PART, part == 1);
            return true;
        }
    } material;
    list.setRenderTarget(mScreen.get(), nullptr, 0);
    cacheVariant({700});
    list.setTechniqueId(mBuilder.id(mTechnique));
    list.setScenePass(0);
    list.beginMaterial(&material);
    for (uint32_t priority : {5u, 9u}) {
        list.setPriority(priority);
        ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
        ASSERT_NE(list.writeCommand(cDraw::KIND_DRAW, sizeof(cDraw::DrawCommand)), nullptr);
    }
    list.endMaterial();
    ASSERT_EQ(list.getTagNum(), 6u);
    const uint32_t expected[4] = {8u << 27 | (0x7FFF000 - 5), 8u << 27 | (0x7FFF000 - 9), 9u << 27 | 5, 9u << 27 | 9};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.getTags()[2 + i].mKey, expected[i]) << i;
    EXPECT_EQ(list.getListFlags() & cDraw::LIST_REVERSE_PART, 0u);
}

// The alpha-test slot follows the alpha test, blending and function.
TEST_F(DrawState, AlphaTestSlots)
{
    cacheVariant();
    const uint8_t enabled[nDraw::BlendState::kDescSize] = {0x2};
    nDraw::BlendState blend(enabled);
    const struct {
        bool test;
        bool blending;
        uint32_t function;
        uint32_t expectedSlot;
    } cases[] = {
        {false, false, 0, 1068}, {true, true, 3, 1078},  {true, false, 0, 1070},
        {true, false, 1, 1073},  {true, false, 5, 1076}, {true, false, 7, 1068},
    };
    for (const auto& c : cases) {
        list.setBlendState(c.blending ? &blend : nullptr, 0xFFFFFFFF);
        list.setShaderWord((c.test ? cDraw::kShaderAlphaTest : 0) | (c.blending ? cDraw::kShaderBlend : 0) |
                           c.function << cDraw::kAlphaFuncShift | 128u << cDraw::kAlphaRefShift);
        ASSERT_TRUE(list.selectTechnique(mBuilder.id(mTechnique), 0));
        EXPECT_EQ((list.getState().shaderBlock->shaderWord >> cDraw::kAlphaFuncShift) & 0xFF, c.function);
        EXPECT_EQ(list.getParam(cDraw::SLOT_ALPHA).mValue, defaultOf(c.expectedSlot))
            << c.test << c.blending << c.function;
        if (c.test) {
            const auto* rop = reinterpret_cast<const float*>(list.getParam(cDraw::SLOT_ROP_TEST).mValue);
            EXPECT_FLOAT_EQ(rop[0], 128.0f / 255.0f);
            EXPECT_FLOAT_EQ(rop[3], 1.0f / (1.001f - 128.0f / 255.0f));
            EXPECT_FLOAT_EQ(rop[4], 1.0f);
        }
    }
}

TEST_F(DrawState, ROPTestValueAndGammaPairs)
{
    const uintptr_t before = list.getParam(cDraw::SLOT_ROP_TEST).mValue;
    list.setROPTestValue(1.0f);
    EXPECT_EQ(list.getParam(cDraw::SLOT_ROP_TEST).mValue, before) << "equal: nothing written";
    list.setROPTestValue(0.25f);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(list.getParam(cDraw::SLOT_ROP_TEST).mValue)[4], 0.25f);

    // The back-buffer view is a gamma target when the render system
    // writes sRGB.
    ASSERT_TRUE(mScreen->getFormatWord() & 0x80000000);
    list.setRenderTarget(mScreen.get(), nullptr, 0);
    const struct {
        uint32_t slot;
        uint32_t partner;
    } pairs[] = {{376, 419}, {382, 420}, {406, 419}, {478, 419}, {477, 420}, {491, 419}, {490, 420}, {374, 375}};
    for (const auto& p : pairs)
        EXPECT_EQ(list.getParam(p.slot).mValue, defaultOf(p.partner)) << p.slot;
    nDraw::RenderTargetView linear;
    list.setRenderTarget(&linear, nullptr, 0);
    for (const auto& p : pairs)
        EXPECT_EQ(list.getParam(p.slot).mValue, defaultOf(p.slot)) << p.slot;
    EXPECT_EQ(list.getState().targetFormats, 0u);
    list.setRenderTarget(nullptr, nullptr, 0);
    EXPECT_EQ(list.getState().targetFormats, cDraw::kNoTargetFormat);
}

TEST_F(DrawState, ScenePassesBindTheScenesTargets)
{
    using nDraw::Scene;
    constexpr uint32_t kLightPrePass = Scene::ATTR_LIGHT_PREPASS | Scene::ATTR_TRANSPARENT;
    constexpr uint32_t kBase = cDraw::TARGET_SOURCE | cDraw::TARGET_READABLE_DEPTH;
    const struct {
        const char* name;
        uint32_t attributes;
        int32_t lightingMode;
        bool halfPass19;
        uint32_t pass;
        uint32_t count; // colour targets bound
        uint32_t flags;
    } cases[] = {
        {"main pass", 0, 1, false, 12, 1, kBase},
        {"main pass baking into pass 2", Scene::ATTR_BACK_FACE_DEPTH, 1, false, 13, 1, kBase | cDraw::TARGET_BAKE},
        {"baking only in passes 12 and 13", Scene::ATTR_BACK_FACE_DEPTH, 1, false, 14, 1, kBase},
        {"two lighting targets at half size", kLightPrePass, 1, false, 8, 2, kBase | cDraw::TARGET_HALF},
        {"mode 2 keeps the full size", kLightPrePass, 2, false, 9, 2, kBase},
        {"half size needs both flags", Scene::ATTR_LIGHT_PREPASS, 1, false, 7, 2, kBase},
        {"pass 19 at half size", 0, 1, true, 19, 1, kBase | cDraw::TARGET_HALF},
        {"pass 19 switch off", 0, 1, false, 19, 1, kBase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nDraw::SceneDesc d;
        d.width = 64;
        d.height = 32;
        d.attributes = c.attributes;
        d.lightingMode = c.lightingMode;
        d.lightAccumulationLayout = 2;
        Scene scene(d);
        scene.mbHalfPass19 = c.halfPass19;
        cDraw draw;
        draw.resetState();
        draw.setScene(&scene);
        draw.setScenePass(c.pass, true);
        EXPECT_EQ(draw.getStateWord() & 0x1F, c.pass);
        const Scene::Pass& p = scene.getPass(c.pass);
        const nDraw::StateSnapshot& s = draw.getState().snapshot;
        EXPECT_EQ(s.targetWord & cDraw::kTargetCountMask, c.count);
        EXPECT_EQ((s.targetWord >> cDraw::kTargetFlagShift) & 0xFFF, c.flags);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(s.colour[i], i < c.count ? p.targets[i]->getRenderTargetView(0) : nullptr) << i;
        EXPECT_EQ(s.depth, p.depth ? p.depth->getDepthStencilView(0) : nullptr);
    }
}

TEST_F(DrawState, ScenePassRebindsOnlyWhenNewOrForced)
{
    nDraw::SceneDesc d;
    d.width = 64;
    d.height = 32;
    nDraw::Scene scene(d);
    cDraw draw;
    draw.resetState();
    draw.setScene(&scene);
    draw.setScenePass(12);
    EXPECT_EQ(draw.getState().snapshot.colour[0], nullptr) << "pass 12 is current after reset";
    draw.setScenePass(13);
    const nDraw::RenderTargetView* main = draw.getState().snapshot.colour[0];
    ASSERT_NE(main, nullptr);

    draw.setRenderTarget(mScreen.get(), nullptr, 0);
    draw.setScenePass(13);
    EXPECT_EQ(draw.getState().snapshot.colour[0], mScreen.get()) << "the current pass: nothing bound";
    draw.setScenePass(13, true);
    EXPECT_EQ(draw.getState().snapshot.colour[0], main) << "forced";

    // A pass of the scene without targets leaves the bound ones.
    ASSERT_EQ(scene.getPass(0).targets[0], nullptr);
    ASSERT_EQ(scene.getPass(0).depth, nullptr);
    draw.setScenePass(0);
    EXPECT_EQ(draw.getStateWord() & 0x1F, 0u);
    EXPECT_EQ(draw.getState().snapshot.colour[0], main);

    // A branch starts without a scene and gets it back when it closes.
    ASSERT_TRUE(draw.beginBranch(1, "branch"));
    EXPECT_EQ(draw.getScene(), nullptr);
    draw.setRenderTarget(mScreen.get(), nullptr, 0);
    draw.setScenePass(12);
    EXPECT_EQ(draw.getState().snapshot.colour[0], mScreen.get());
}

} // namespace

namespace {

// A package with the clear technique (its id is fixed: a name with that
// hash is searched for) and the state objects a clear binds by slot.
class DrawClear : public kx::test::RenderFixture {
protected:
    DrawClear()
    {
        auto& b = mBuilder;
        auto stateAt = [&](uint32_t slot, uint32_t kind) {
            b.padTo(slot);
            ASSERT_EQ(b.state("state" + std::to_string(slot), kind), slot);
        };
        stateAt(373, rShader2::KIND_BLEND);
        stateAt(387, rShader2::KIND_BLEND);
        for (uint32_t slot : {424u, 428u, 429u, 432u})
            stateAt(slot, rShader2::KIND_DEPTHSTENCIL);
        stateAt(433, rShader2::KIND_RASTERIZER);
        for (uint32_t slot = 460; slot <= 473; ++slot)
            stateAt(slot, rShader2::KIND_BLEND);
        const uint32_t clearIndex = kClearTechnique & 0xFFF;
        b.padTo(clearIndex);
        std::string name;
        for (uint32_t i = 0; name.empty(); ++i) {
            const std::string candidate = "TClear" + std::to_string(i);
            if ((calcCrc32(candidate.c_str(), 0xFFFFFFFF) & 0xFFFFF) == kClearTechnique >> 12)
                name = candidate;
        }
        EXPECT_EQ(b.technique(name, std::vector<rShader2::Pass>(17)), clearIndex);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 20);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        render().beginFrame();
        tags.resize(256);
        list.beginList(tags.data(), uint32_t(tags.size()));
    }
    ~DrawClear() override { render().endFrame(); }
    // Caches the clear technique's variant for one target.
    void cacheClear()
    {
        auto params = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        const uint32_t layouts[5] = {0x7FA75002, 0, 0, 0, 0};
        uint32_t check = 0;
        const uint32_t key =
            mShaders->makeShaderKey(kClearTechnique, 1, *params, layouts, list.getState().targetFormats, &check);
        auto* cache = new rShaderPackage;
        cache->addProgram(key, check, nDraw::ShaderProgram::create({}, {}), {});
        mShaders->setExtraCache(0, cache);
        cache->release();
    }
    const cDraw::ClearCommand* lastClear()
    {
        return static_cast<const cDraw::ClearCommand*>(render().getCommand(list.getTags().back().mValue));
    }
    uintptr_t at(uint32_t slot) const { return mShaders->getDefaults()[slot].mValue; }

    static constexpr uint32_t kClearTechnique = 0xA583BB41;
    kx::test::ShaderPackageBuilder mBuilder;
    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

TEST_F(DrawClear, StatesBySlotAndTheQuad)
{
    cacheClear();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const struct {
        uint32_t flags;
        uint32_t blend;
        uint32_t depthStencil;
        uint32_t stencilReference;
    } cases[] = {
        {0x01, 460, 424, 0}, {0x0F, 373, 424, 0}, {0x11, 460, 428, 0}, {0x30, 387, 429, 9},
        {0x20, 387, 432, 9}, {0x0E, 473, 424, 0}, {0x1F, 373, 428, 0},
    };
    const uint32_t tagsBefore = list.getTagNum();
    uint32_t n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(list.clear(c.flags, color, 0.5f, 9));
        EXPECT_EQ(list.getTagNum(), tagsBefore + ++n) << "one tag per clear: the quad's is replaced";
        const cDraw::ClearCommand* clear = lastClear();
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->mFlags, c.flags);
        ASSERT_NE(clear->mpQuad, nullptr) << c.flags;
        const nDraw::PipelineBlock* p = clear->mpQuad->mpPipeline;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->blend), at(c.blend)) << std::hex << c.flags;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->depthStencil), at(c.depthStencil)) << std::hex << c.flags;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->rasterizer), at(433));
        EXPECT_EQ(p->flags & 0xFF, c.stencilReference) << std::hex << c.flags;
        EXPECT_EQ(p->blendFactor, 0xFFFFFFFFu);
        EXPECT_EQ(clear->mpQuad->mCount, 4u);
        EXPECT_EQ(clear->mpQuad->mpStream->strides[0], 28);
    }
    // The list's own state is back.
    EXPECT_EQ(list.getState().blend, nullptr);
    EXPECT_EQ(list.getState().samplerWords[0], 0u);
}

TEST_F(DrawClear, WithoutItsTechniqueAClearHasNoQuad)
{
    const float color[4] = {1, 0, 0, 1};
    ASSERT_TRUE(list.clear(0x11, color, 1.0f, 0));
    EXPECT_EQ(lastClear()->mpQuad, nullptr);
}

// Draws of one stride share their stream command; the next draw's first
// vertex follows the last one's.
TEST_F(DrawClear, VertexDataSharesStreamsByStride)
{
    void* a = list.allocVertexData(3, 16);
    ASSERT_NE(a, nullptr);
    const auto* first = static_cast<const cDraw::DrawCommand*>(render().getCommand(list.getTags().back().mValue));
    void* b = list.allocVertexData(5, 16);
    const auto* second = static_cast<const cDraw::DrawCommand*>(render().getCommand(list.getTags().back().mValue));
    EXPECT_EQ(static_cast<std::byte*>(b), static_cast<std::byte*>(a) + 48);
    EXPECT_EQ(second->mpStream, first->mpStream);
    EXPECT_EQ(second->mFirst, 3u);
    list.allocVertexData(2, 12);
    const auto* third = static_cast<const cDraw::DrawCommand*>(render().getCommand(list.getTags().back().mValue));
    EXPECT_NE(third->mpStream, first->mpStream) << "another stride";
    EXPECT_EQ(third->mFirst, 0u);
    EXPECT_EQ(third->mpStream->offsets[0], first->mpStream->offsets[0] + 128);

    uint16_t* indices = nullptr;
    ASSERT_NE(list.allocIndexData(2, 4, 6, 12, &indices), nullptr);
    ASSERT_NE(indices, nullptr);
    const auto* indexed = static_cast<const cDraw::DrawCommand*>(render().getCommand(list.getTags().back().mValue));
    EXPECT_EQ(indexed->mHeader >> cDraw::kKindShift & cDraw::kKindMask, cDraw::KIND_DRAW_INDEXED);
    EXPECT_EQ(indexed->mBaseVertex, 2u + 2u);
    EXPECT_EQ(indexed->mCount, 6u);

    list.setTechniqueId(kClearTechnique);
    list.setTechnique(); // no variant cached
    EXPECT_EQ(list.allocVertexData(3, 16), nullptr) << "no technique: no draws";
    EXPECT_EQ(list.allocIndexData(0, 3, 3, 16, &indices), nullptr);
    EXPECT_EQ(indices, nullptr);
}

// Draws of a technique closed over a readable depth are copied into a
// second scene pass with their own blocks.
class DrawSecondPass : public kx::test::RenderFixture {
protected:
    DrawSecondPass()
    {
        auto& b = mBuilder;
        b.padTo(cDraw::SLOT_ROP_TEST);
        b.buffer("CBROPTest", 8);
        for (uint32_t slot : {373u, 388u, 389u, 390u, 391u, 392u}) {
            b.padTo(slot);
            b.state("blend" + std::to_string(slot), rShader2::KIND_BLEND);
        }
        b.padTo(431);
        b.state("depth431", rShader2::KIND_DEPTHSTENCIL);
        b.padTo(1100);
        mTechnique = b.id(b.technique("TMain", {rShader2::Pass{}}));
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 20);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        render().beginFrame();
    }
    ~DrawSecondPass() override { render().endFrame(); }
    // One program for the technique over targets of these formats.
    void cacheVariant(uint32_t targetFormats)
    {
        auto params = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        const uint32_t layouts[5] = {};
        uint32_t check = 0;
        const uint32_t key = mShaders->makeShaderKey(mTechnique, 0, *params, layouts, targetFormats, &check);
        const uint32_t objects[] = {cDraw::SLOT_ROP_TEST};
        auto* cache = new rShaderPackage;
        cache->addProgram(key, check, nDraw::ShaderProgram::create({}, objects), {});
        mShaders->setExtraCache(0, cache);
        cache->release();
    }
    uintptr_t at(uint32_t slot) const { return mShaders->getDefaults()[slot].mValue; }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mTechnique = 0;
    std::unique_ptr<sShader2> mShaders;
};

uint32_t descWord(const nDraw::DepthStencilState& s, uint32_t i)
{
    return s.getDescWord(i);
}

TEST_F(DrawSecondPass, TableOfPassesAndConditions)
{
    constexpr uint32_t kDepth = 0x3;
    constexpr uint32_t kStencil = 0x3 | 0x40 | 0xFFu << 15;
    const struct {
        const char* name;
        uint32_t pass;
        uint32_t targetFlags;
        uint32_t sceneAttributes;
        uint32_t depthDesc[2];
        bool secondPassOn;
        uint32_t second; // 0: no copies
        uint32_t blendSlot;
        uint32_t stencilReference;
    } cases[] = {
        {"12 with a source pair", 12, cDraw::TARGET_SOURCE, 0, {kDepth, 0}, true, 3, 392, 7},
        {"13 needs flag 1", 13, cDraw::TARGET_READABLE_DEPTH, 0, {kDepth, 0}, true, 0, 0, 0},
        {"16 into itself", 16, cDraw::TARGET_READABLE_DEPTH, 0, {kDepth, 0}, true, 16, 392, 7},
        {"17 into 18", 17, cDraw::TARGET_READABLE_DEPTH, 0, {kDepth, 0}, true, 18, 392, 7},
        {"21 into 18 by scene flag", 21, cDraw::TARGET_READABLE_DEPTH, 0x8000, {kDepth, 0}, true, 18, 392, 7},
        {"21 without the scene flag", 21, cDraw::TARGET_READABLE_DEPTH, 0, {kDepth, 0}, true, 0, 0, 0},
        {"14 never", 14, 0x3, 0x8000, {kDepth, 0}, true, 0, 0, 0},
        {"depth not written", 12, cDraw::TARGET_SOURCE, 0, {0x1, 0}, true, 0, 0, 0},
        {"status bit 8 off", 12, cDraw::TARGET_SOURCE, 0, {kDepth, 0}, false, 0, 0, 0},
        {"stencil use 1", 12, cDraw::TARGET_SOURCE, 0, {kStencil, 1}, true, 3, 388, 7},
        {"stencil use 2", 12, cDraw::TARGET_SOURCE, 0, {kStencil, 2}, true, 3, 373, 7},
        {"stencil use 6", 12, cDraw::TARGET_SOURCE, 0, {kStencil, 6}, true, 3, 389, 1},
        {"stencil use 4", 12, cDraw::TARGET_SOURCE, 0, {kStencil, 4}, true, 3, 390, 1},
        {"stencil use 5", 12, cDraw::TARGET_SOURCE, 0, {kStencil, 5}, true, 3, 391, 255},
        {"stencil without a mask", 12, cDraw::TARGET_SOURCE, 0, {0x43, 5}, true, 3, 392, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nDraw::SceneDesc d;
        d.width = 64;
        d.height = 32;
        d.attributes = nDraw::Scene::ATTR_READABLE_DEPTH | c.sceneAttributes;
        nDraw::Scene scene(d);
        uint8_t desc[8] = {};
        for (uint32_t i = 0; i < 8; ++i)
            desc[i] = uint8_t(c.depthDesc[i / 4] >> (8 * (i % 4)));
        nDraw::DepthStencilState depthState(desc);
        ASSERT_EQ(descWord(depthState, 0), c.depthDesc[0]);

        std::vector<cDraw::Tag> tags(64);
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setScene(&scene);
        list.setStateWord(c.pass);
        if (!c.secondPassOn)
            list.setStatusWord(list.getStatusWord() & ~cDraw::kStatusSecondPass);
        list.setRenderTarget(scene.getPass(12).targets[0]->getRenderTargetView(0),
                             scene.mpDepthStencil->getDepthStencilView(0), c.targetFlags);
        list.setDepthStencilState(&depthState, 7);
        cacheVariant(list.getState().targetFormats);
        list.setTechniqueId(mTechnique);
        list.setTechnique();
        ASSERT_TRUE(list.getListFlags() & cDraw::LIST_TECHNIQUE);
        ASSERT_NE(list.allocVertexData(3, 16), nullptr);
        const cDraw::Tag original = list.getTags().back();
        list.flushState();

        const auto tagsAfter = list.getTags();
        if (c.second == 0) {
            EXPECT_EQ(tagsAfter.size(), 1u);
            continue;
        }
        ASSERT_EQ(tagsAfter.size(), 2u);
        EXPECT_EQ(tagsAfter[1].mKey, c.second << 27 | (original.mKey & 0x7FFFFFF));
        const auto* from = static_cast<const cDraw::DrawCommand*>(render().getCommand(original.mValue));
        const auto* copy = static_cast<const cDraw::DrawCommand*>(render().getCommand(tagsAfter[1].mValue));
        EXPECT_EQ(copy->mCount, from->mCount);
        EXPECT_EQ(copy->mpStream, from->mpStream);
        const nDraw::Scene::Pass& target = scene.getPass(c.second == 16 ? 18 : c.second);
        ASSERT_NE(copy->mpSnapshot, nullptr);
        EXPECT_EQ(copy->mpSnapshot->colour[0], target.targets[0]->getRenderTargetView(0));
        EXPECT_EQ(copy->mpSnapshot->depth, target.depth->getDepthStencilView(0));
        EXPECT_EQ(copy->mpSnapshot->targetWord & cDraw::kTargetCountMask, 1u);
        ASSERT_NE(copy->mpPipeline, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->mpPipeline->blend), at(c.blendSlot));
        EXPECT_EQ(copy->mpPipeline->flags & 0xFF, c.stencilReference);
        const bool pass21 = c.pass == 21;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->mpPipeline->depthStencil),
                  pass21 ? at(431) : reinterpret_cast<uintptr_t>(&depthState));
        ASSERT_NE(copy->mpShader, nullptr);
        const auto* rop = reinterpret_cast<const float*>(copy->mpShader->values[0]);
        EXPECT_FLOAT_EQ(rop[1], float(c.stencilReference) / 255.0f);
        EXPECT_FLOAT_EQ(rop[2], c.second == 3 ? 0.0079062497f : 0.0f);
        EXPECT_FLOAT_EQ(rop[4], 1.0f);
        // The technique's own blocks are untouched.
        EXPECT_EQ(from->mpSnapshot->colour[0], scene.getPass(12).targets[0]->getRenderTargetView(0));
        EXPECT_EQ(from->mpPipeline->depthStencil, &depthState);
        EXPECT_EQ(list.getState().depthStencil, &depthState);

        // The next technique over the same state reuses the copies' blocks.
        list.setTechnique();
        ASSERT_NE(list.allocVertexData(3, 16), nullptr);
        list.flushState();
        ASSERT_EQ(list.getTags().size(), 4u);
        const auto* again = static_cast<const cDraw::DrawCommand*>(render().getCommand(list.getTags()[3].mValue));
        EXPECT_EQ(again->mpSnapshot, copy->mpSnapshot);
        EXPECT_EQ(again->mpPipeline, copy->mpPipeline);
        EXPECT_EQ(again->mpShader, copy->mpShader);
    }
}

TEST_F(DrawSecondPass, BakingCopiesIntoPassTwo)
{
    nDraw::SceneDesc d;
    d.width = 64;
    d.height = 32;
    d.attributes = nDraw::Scene::ATTR_READABLE_DEPTH | nDraw::Scene::ATTR_BACK_FACE_DEPTH;
    nDraw::Scene scene(d);
    const nDraw::Scene::Pass& two = scene.getPass(2);
    ASSERT_NE(two.depth, nullptr);
    std::vector<cDraw::Tag> tags(64);
    cDraw list;
    list.beginList(tags.data(), uint32_t(tags.size()));
    list.setScene(&scene);
    list.setScenePass(12, true);
    ASSERT_TRUE((list.getTargetWord() >> cDraw::kTargetFlagShift) & cDraw::TARGET_BAKE);
    cacheVariant(list.getState().targetFormats);
    list.setTechniqueId(mTechnique);
    list.setTechnique();
    ASSERT_NE(list.allocVertexData(3, 16), nullptr);
    const cDraw::Tag original = list.getTags().back();
    list.flushState();

    ASSERT_EQ(list.getTags().size(), 2u) << "no depth-stencil state: baked, no second pass";
    EXPECT_EQ(list.getTags()[1].mKey, 2u << 27 | (original.mKey & 0x7FFFFFF));
    const auto* from = static_cast<const cDraw::DrawCommand*>(render().getCommand(original.mValue));
    const auto* baked = static_cast<const cDraw::DrawCommand*>(render().getCommand(list.getTags()[1].mValue));
    EXPECT_EQ(baked->mpSnapshot->colour[0], two.targets[0] ? two.targets[0]->getRenderTargetView(0) : nullptr);
    EXPECT_EQ(baked->mpSnapshot->depth, two.depth->getDepthStencilView(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(baked->mpPipeline->blend), at(392));
    EXPECT_EQ(baked->mpPipeline->flags & cDraw::kPipelineMirror,
              (from->mpPipeline->flags & cDraw::kPipelineMirror) ^ cDraw::kPipelineMirror);
    const auto* rop = reinterpret_cast<const float*>(baked->mpShader->values[0]);
    EXPECT_FLOAT_EQ(rop[3], 1.1f) << "1.1 / (1 - reference / 255), reference 0";
    EXPECT_EQ(list.getState().blend, nullptr) << "the list's own state is back";
}

} // namespace

namespace {

TEST(DeviceClear, OnlyExactColoursOnEveryBoundTarget)
{
    nDraw::StateSnapshot two;
    two.targetWord = 2;
    cDraw::DrawCommand quad{};
    quad.mpSnapshot = &two;
    const struct {
        uint32_t flags;
        float color[4];
        const cDraw::DrawCommand* quad;
        bool device;
    } cases[] = {
        {0x01, {0.5f, 0.5f, 0.5f, 1.0f}, nullptr, false}, // 127 / 255 is not 0.5
        {0x01, {1, 0, 0, 1}, nullptr, true},
        {0x30, {0.5f, 0.5f, 0.5f, 1.0f}, nullptr, true}, // depth and stencil only
        {0x01, {1, 0, 0, 1}, &quad, false},              // one of two targets
        {0x03, {1, 0, 0, 1}, &quad, true},
        {0x13, {0, 1.0f / 255.0f * 51.0f, 0, 1}, &quad, true},
    };
    for (const auto& c : cases) {
        cDraw::ClearCommand clear{};
        clear.mFlags = c.flags;
        std::copy(std::begin(c.color), std::end(c.color), clear.mColor);
        clear.mpQuad = c.quad;
        EXPECT_EQ(sRender::isDeviceClear(clear), c.device) << std::hex << c.flags << " " << c.color[0];
    }
}

} // namespace
