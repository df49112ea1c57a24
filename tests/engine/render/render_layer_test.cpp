#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/camera_system.h"
#include "engine/framework/free_camera.h"
#include "engine/framework/unit_system.h"
#include "engine/render/draw.h"
#include "engine/render/material.h"
#include "engine/render/scene.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_code_writer.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

// The copy objects of the package, as the render system names them.
constexpr uint32_t kCopyTechnique = 0x2AA49B4A;
constexpr uint32_t kScreenQuadLayout = 0x6388DB4B;
constexpr uint32_t kCopySampler = 0xCAD6CB4C;
constexpr uint32_t kCopySamplerSRGB = 0xCD2D1B4D;
constexpr uint32_t kCopySource = 0xB616CB4E;
constexpr uint32_t kCopyConstants = 0xEE617B4F;

using kx::test::Quad;

void expectQuad(const Quad& actual, const Quad& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "float " << i;
}

platform::gfx::ReferenceConfig withModes()
{
    platform::gfx::ReferenceConfig config;
    config.modes = {{1280, 720, 60, platform::gfx::Format::X8R8G8B8},
                    {1920, 1200, 60, platform::gfx::Format::X8R8G8B8}};
    return config;
}

// The render system's layer draw over a package that has the copy
// technique with a cached program, on the reference device.
class LayerDraw : public kx::test::RenderFixture {
protected:
    LayerDraw() : RenderFixture(withModes(), 1280, 720)
    {
        render().enumDisplayModes();
        kx::test::ShaderPackageBuilder b;
        auto at = [&](uint32_t id, uint32_t index) {
            ASSERT_EQ(index, id & 0xFFF);
            ASSERT_EQ(b.id(index), id);
        };
        b.padTo(kCopyTechnique & 0xFFF);
        at(kCopyTechnique, b.technique("TCopy", std::vector<rShader2::Pass>(1)));
        at(kScreenQuadLayout, b.layout("VertexScreenQuad", 1));
        at(kCopySampler, b.state("SamplerCopy", rShader2::KIND_SAMPLER));
        at(kCopySamplerSRGB, b.state("SamplerCopySRGB", rShader2::KIND_SAMPLER));
        at(kCopySource, b.texture("TexCopySource"));
        at(kCopyConstants, b.buffer("CBCopy", 4));
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        auto params = std::make_unique<sShader2::ParamTable>(mShaders->getDefaults());
        const uint32_t layouts[5] = {kScreenQuadLayout, 0, 0, 0, 0};
        // The variant for every target format the copies draw into, with
        // device shaders and a declaration made once.
        auto blob = [](uint32_t hash, bool pixel) {
            std::vector<uint8_t> out = kx::test::buildShaderCode(pixel, {}, pixel ? 1 : 0);
            out.insert(out.begin(), {uint8_t(hash), 0, 0, 0});
            return out;
        };
        const nDraw::ShaderProgram* device =
            mShaders->createProgram(1, 1, blob(1, false), blob(2, true), layouts, false);
        EXPECT_NE(device, nullptr);
        auto* cache = new rShaderPackage;
        for (uint32_t formats = 0; device && formats < 16; ++formats) {
            uint32_t check = 0;
            const uint32_t key = mShaders->makeShaderKey(kCopyTechnique, 0, *params, layouts, formats, &check);
            nDraw::ShaderProgram* program = nDraw::ShaderProgram::create({}, {});
            program->mpVertexShader = device->mpVertexShader;
            program->mpPixelShader = device->mpPixelShader;
            program->mpDeclaration = device->mpDeclaration;
            cache->addProgram(key, check, program, {});
        }
        mShaders->setExtraCache(0, cache);
        cache->release();
    }
    ~LayerDraw() override { render().reset(); }

    // One frame; the device calls that start with one of the prefixes.
    std::vector<std::string> frame(std::vector<std::string> prefixes)
    {
        device().clearCommands();
        render().beginFrame();
        render().move();
        render().endFrame();
        std::vector<std::string> out;
        for (const std::string& line : device().getCommands()) {
            for (const std::string& p : prefixes) {
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
            }
        }
        return out;
    }
    // The names of the main list's branches after a recording, in order.
    std::vector<std::string> branches()
    {
        std::vector<std::string> names;
        cDraw& list = render().getDraw();
        for (uint32_t i = 0; i < list.getBranchNum(); ++i)
            names.emplace_back(list.getBranch(i)->mpName);
        return names;
    }
    // A list of its own over the frame's memory.
    void beginList()
    {
        render().beginFrame();
        mTags.resize(4096);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
    }

    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

TEST_F(LayerDraw, LayersGoIntoOneListInOrder)
{
    render().createPrimaryScene();
    sCamera cameras;
    frame({});
    EXPECT_EQ(branches(), (std::vector<std::string>{"Common", "Scene", "Overlay", "SysMenu"}));
}

TEST_F(LayerDraw, CompositionCopiesTheSceneAndLetterboxesTheBackBuffer)
{
    render().setBackBufferSize({1920, 1200});
    render().setAspect(sRender::ASPECT_16_9);
    render().updateDisplay();
    ASSERT_EQ(render().getPresentRect(), (sRender::Rect{0, 60, 1920, 1140}));
    ASSERT_NE(render().getPrimaryScene(), nullptr) << "made after the reset";
    const std::vector<std::string> stream = frame({"SetViewport", "Clear", "StretchRect", "DrawPrimitive"});
    // The scene's pass-24 target goes into its final image, then the back
    // buffer is cleared black whole and the image drawn over the rows of
    // the present rectangle.
    const auto copy =
        std::find_if(stream.begin(), stream.end(), [](auto& l) { return l.rfind("StretchRect", 0) == 0; });
    ASSERT_NE(copy, stream.end());
    const std::vector<std::string> tail(copy + 1, stream.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetViewport 0 0 1920 1200 0 1", "Clear 1 0xFF000000 1 0",
                                              "DrawPrimitive 5 0 2"}));

    beginList();
    render().drawDisplay(&list, 0);
    const std::vector<Quad> drawn = quads(list.getTags());
    ASSERT_EQ(drawn.size(), 1u);
    // Top left, bottom left, top right, bottom right: rows 60 and 1140 of
    // 1200, the whole source.
    expectQuad(drawn[0], {-1, 0.9f, 0, 0, -1, -0.9f, 0, 1, 1, 0.9f, 1, 0, 1, -0.9f, 1, 1});
    render().endFrame();
}

TEST_F(LayerDraw, ScreenQuadMapsTheSourceRectangleAndSamplesTheDisplayByMode)
{
    // A display check makes the displays' back-buffer views.
    render().requestDisplayChange(sRender::DISPLAY_SIZE);
    render().updateDisplay();
    beginList();
    auto* texture = new nDraw::Texture(256, 128, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    list.setRenderTarget(texture->getRenderTargetView(0), nullptr, 0);
    // The quad draws with the list's technique.
    list.setTechniqueId(kCopyTechnique);
    list.setSamplerWord(0, kScreenQuadLayout);
    render().drawScreenQuad(&list, {10, 20, 110, 70}, {64, 32, 192, 96}, {256, 128}, 0, false);
    EXPECT_EQ(list.getViewport(), (nDraw::DrawRect{10, 20, 110, 70}));
    ASSERT_EQ(quads(list.getTags()).size(), 1u);
    expectQuad(quads(list.getTags())[0],
               {-1, 1, 0.25f, 0.25f, -1, -1, 0.25f, 0.75f, 1, 1, 0.75f, 0.25f, 1, -1, 0.75f, 0.75f});

    // In a window the copy reads through the sRGB sampler with 1 / gamma
    // (in full screen the device ramp applies gamma).
    render().setGamma(2.0f);
    render().drawDisplay(&list, 0);
    EXPECT_EQ(list.getParam(kCopySampler).mValue, mShaders->getDefaults()[kCopySamplerSRGB & 0xFFF].mValue);
    const auto* constants = reinterpret_cast<const float*>(list.getParam(kCopyConstants).mValue);
    ASSERT_NE(constants, nullptr);
    EXPECT_FLOAT_EQ(constants[0], 0.5f);
    EXPECT_EQ(list.getStateWord() >> 5, sRender::kPriorityAll);
    texture->release();
    render().endFrame();
}

TEST_F(LayerDraw, MipLevelsHalveDownToOneAndTheClearedTailIsWhite)
{
    auto* texture = new nDraw::Texture(256, 64, 9, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(texture->getLevelCount(), 9u);
    for (const bool clearTail : {false, true}) {
        beginList();
        std::vector<nDraw::DrawRect> viewports;
        render().generateMipmaps(&list, texture, nullptr, kCopySampler, clearTail);
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* command = static_cast<const uint32_t*>(render().getCommand(tag.mValue));
            const uint32_t kind = (*command >> cDraw::kKindShift) & cDraw::kKindMask;
            if (kind == cDraw::KIND_DRAW)
                viewports.push_back(
                    static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue))->mpSnapshot->viewport);
            if (kind == cDraw::KIND_CLEAR) {
                const auto* clear = static_cast<const cDraw::ClearCommand*>(render().getCommand(tag.mValue));
                EXPECT_EQ(clear->mFlags, uint32_t(cDraw::CLEAR_COLOR_MASK));
                EXPECT_EQ(clear->mColor[0], 1.0f);
                EXPECT_EQ(clear->mpTargets->viewport, (nDraw::DrawRect{0, 0, 1, 1}));
                EXPECT_EQ(clear->mpTargets->colour[0], texture->getRenderTargetView(8));
                viewports.push_back({-1, -1, -1, -1});
            }
        }
        const std::vector<nDraw::DrawRect> expected{
            {0, 0, 128, 32}, {0, 0, 64, 16},
            {0, 0, 32, 8},   {0, 0, 16, 4},
            {0, 0, 8, 2},    {0, 0, 4, 1},
            {0, 0, 2, 1},    clearTail ? nDraw::DrawRect{-1, -1, -1, -1} : nDraw::DrawRect{0, 0, 1, 1}};
        EXPECT_EQ(viewports, expected) << "clear tail " << clearTail;
        render().endFrame();
    }
    texture->release();
}

TEST_F(LayerDraw, FrameCacheIsTakenOnceRequestedAndDrawnOnlyWhileHeld)
{
    render().createPrimaryScene();
    beginList();
    render().drawFrameCache(&list, nullptr, nullptr);
    EXPECT_EQ(list.getTagNum(), 0u) << "nothing held";
    render().endFrame();

    render().beginFrameCache();
    EXPECT_EQ(render().getFrameCacheState(), uint32_t(sRender::FRAME_CACHE_REQUESTED));
    const std::vector<std::string> stream = frame({"StretchRect"});
    EXPECT_EQ(render().getFrameCacheState(), uint32_t(sRender::FRAME_CACHE_HELD));
    EXPECT_EQ(stream.size(), 2u) << "the cache's copy and the final image's";

    beginList();
    const nDraw::DrawRect destination{100, 50, 420, 230};
    render().drawFrameCache(&list, &destination, nullptr);
    ASSERT_EQ(quads(list.getTags()).size(), 1u);
    EXPECT_EQ(list.getViewport(), destination);
    EXPECT_EQ(list.getParam(kCopySource).mValue, reinterpret_cast<uintptr_t>(render().getFrameCacheBuffer()));
    render().endFrameCache();
    const uint32_t tags = list.getTagNum();
    render().drawFrameCache(&list, nullptr, nullptr);
    EXPECT_EQ(list.getTagNum(), tags);
    render().endFrame();
}

// A switch to full screen after recorded frames: the primary scene's
// targets, stamped by the frames, are deleted before the reset (the device
// refuses a reset while default-pool objects live; a refused reset ends
// the program) and a new scene is made after it.
TEST_F(LayerDraw, SwitchToFullScreenAfterFramesDeletesTheSceneBeforeTheReset)
{
    render().createPrimaryScene();
    sCamera cameras;
    frame({});
    render().setFullScreenAllowed(true);
    frame({});
    render().resetDevice(true, render().getBackBufferSize(), false);
    render().updateDisplay();
    EXPECT_EQ(render().getDeferredCount(), 0u);
    EXPECT_NE(render().getPrimaryScene(), nullptr);
    EXPECT_EQ(frame({"Reset"}), std::vector<std::string>{}) << "no second reset";
}

// A unit that sets its material up in every list it draws into and, when
// it draws, clears the stencil to its mark in the material's pass.
class MaterialUnit : public cUnit {
public:
    static constexpr uint32_t kMark = 0x77;
    MaterialUnit()
    {
        setDrawMode(1);
        setState(STATE_ACTIVE);
    }
    void draw(cDraw* list) override
    {
        static constexpr float kNone[4] = {};
        list->beginMaterial(&mMaterial);
        if (list->getListFlags() & cDraw::LIST_ONE_PART)
            list->clear(cDraw::CLEAR_STENCIL, kNone, 1.0f, kMark);
        list->endMaterial();
    }
    nDraw::Material mMaterial{0x1234A001};
};

// A whole frame: two viewports side by side, a unit drawing a material and
// a second display. Each viewport's scene branch holds the unit's material
// set-up in pass 12; the stream clears both viewports' scenes in their
// halves (pass 12 to the scene background, the unit's stencil mark after
// it), copies the final image once and draws it into both back buffers.
TEST_F(LayerDraw, FrameOfTwoViewportsAMaterialUnitAndASecondDisplay)
{
    ASSERT_TRUE(render().addDisplay(77));
    // Low dynamic range: the post targets share the main targets' images.
    render().setHDR(0);
    render().clearDisplayChange();
    render().resetDevice(false, {1280, 720}, true);
    render().updateDisplay();
    ASSERT_NE(render().getPrimaryScene(), nullptr);
    sUnit units(8, 64);
    auto* unit = new MaterialUnit;
    units.addBottom(0, unit, 0);
    sCamera cameras;
    uFreeCamera left, right;
    for (uFreeCamera* c : {&left, &right}) {
        c->mTargetPos = {0, 0, 100};
        c->setState(cUnit::STATE_ACTIVE);
    }
    cameras.getViewport(0).mpCamera = &left;
    cameras.getViewport(0).mMode = sCamera::MODE_LEFT;
    cameras.getViewport(1).mpCamera = &right;
    cameras.getViewport(1).mMode = sCamera::MODE_RIGHT;
    cameras.getViewport(1).mVisible = true;
    cameras.update();

    const std::vector<std::string> stream = frame({"Clear", "StretchRect", "DrawPrimitive", "SetViewport"});
    EXPECT_EQ(branches(), (std::vector<std::string>{"Common", "Scene", "Scene", "Overlay", "SysMenu", "SubDisplay"}));
    cDraw& list = render().getDraw();
    for (uint32_t b : {1u, 2u}) {
        const cDraw::BranchCommand* scene = list.getBranch(b);
        const cDraw::Tag* begin = scene->mpTags;
        const cDraw::Tag* end = begin + scene->mTagNum;
        const auto mark = std::find_if(begin, end, [&](const cDraw::Tag& t) {
            const auto* c = static_cast<const cDraw::ClearCommand*>(render().getCommand(t.mValue));
            return (c->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_CLEAR &&
                   c->mStencil == MaterialUnit::kMark;
        });
        ASSERT_NE(mark, end) << "branch " << b;
        EXPECT_EQ(mark->mKey >> 27, 12u) << "the material's pass";
    }
    const auto count = [&](const std::string& prefix) {
        return std::count_if(stream.begin(), stream.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // Per viewport its half is set and its scene cleared; the final image
    // is copied once and drawn into each display.
    EXPECT_NE(std::find(stream.begin(), stream.end(), "SetViewport 0 0 640 720 0 1"), stream.end());
    EXPECT_NE(std::find(stream.begin(), stream.end(), "SetViewport 640 0 640 720 0 1"), stream.end());
    EXPECT_EQ(count("Clear 1 0xFF404040 1 0"), 2);
    EXPECT_EQ(count("Clear 4 0x00000000 1 119"), 2);
    EXPECT_EQ(count("DrawPrimitive 5"), 2);
    EXPECT_EQ(count("StretchRect"), 1) << "the second display reuses the copy";

    // The final image read back holds the scene's background in both
    // halves: nothing after pass 12 wiped the colour on the main target.
    nDraw::Texture* image = render().getPrimaryScene()->getPass(23).result;
    ASSERT_NE(image, nullptr);
    const nDraw::Texture::LockResult texels = image->lock(0, 0, nullptr);
    ASSERT_NE(texels.bits, nullptr);
    const auto texel = [&](uint32_t x, uint32_t y) {
        uint32_t argb = 0;
        std::memcpy(&argb, texels.bits + size_t(y) * texels.pitch + 4 * x, 4);
        return argb;
    };
    for (const auto& [x, y] : {std::pair{0u, 0u}, {639u, 360u}, {640u, 0u}, {1279u, 719u}})
        EXPECT_EQ(texel(x, y), 0xFF404040u) << x << "," << y;
    image->unlock(0);
}

} // namespace
