#include "engine/render/vtx_displacement_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/object/crc32.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr uint32_t kR32F = 14;
constexpr uint32_t kA16B16G16R16F = 2;
constexpr uint32_t kR16F = 16;

struct VtxDisplacementCtrl : kx::test::RenderFixture {
    explicit VtxDisplacementCtrl(const platform::gfx::ReferenceConfig& config = platform::gfx::ReferenceConfig())
        : RenderFixture(config)
    {
        render().createFrameMemory(1u << 20);
        // Curve 1 starts at 0.5, so a texel at x 0 tells a sample from 0.
        for (int i = 0; i < KxHermiteCurve::kKeyCount; ++i) {
            unit.mCurve.x[i] = i == 0 ? 0.0f : 1.0f;
            unit.mCurve.y[i] = i == 0 ? 0.5f : 1.0f;
            unit.mCurve2.x[i] = i == 0 ? 0.0f : 1.0f;
            unit.mCurve2.y[i] = i == 0 ? 1.0f : 0.25f;
        }
    }
    // Draws once; the branches recorded.
    uint32_t draw()
    {
        std::vector<cDraw::Tag> tags(256);
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        unit.draw(&list);
        if (list.getBranchNum() > 0) {
            EXPECT_STREQ(list.getBranch(0)->mpName, "Tattoo");
        }
        return list.getBranchNum();
    }
    // The float at byte offset of row y of the staging texture drawn into.
    float texel(uint32_t y, uint32_t offset)
    {
        nDraw::Texture* staging = unit.getStaging(render().getBufferIndex());
        const nDraw::Texture::LockResult locked = staging->lock(0, 0);
        float value = -1.0f;
        if (locked.bits)
            std::memcpy(&value, locked.bits + y * locked.pitch + offset, sizeof(value));
        staging->unlock(0);
        return value;
    }
    uVtxDisplacementCtrl unit;
};

// A device that renders into half-float single-channel targets.
platform::gfx::ReferenceConfig withHalfFloatTargets()
{
    platform::gfx::ReferenceConfig config;
    config.renderTargetFormats.push_back(platform::gfx::Format::R16F);
    return config;
}

struct VtxDisplacementCtrlNarrow : VtxDisplacementCtrl {
    VtxDisplacementCtrlNarrow() : VtxDisplacementCtrl(withHalfFloatTargets()) {}
};

// A package holding the copy technique with a program cached for every
// target format, so the copy pass records its draw.
struct VtxDisplacementCtrlQuad : VtxDisplacementCtrl {
    VtxDisplacementCtrlQuad()
    {
        kx::test::ShaderPackageBuilder b;
        b.padTo(uVtxDisplacementCtrl::kTextureSlot & sShader2::kIndexMask);
        b.texture("TexVtxDisplacement");
        const uint32_t index = uVtxDisplacementCtrl::kTechnique & sShader2::kIndexMask;
        b.padTo(index);
        std::string name;
        for (uint32_t i = 0; name.empty(); ++i) {
            const std::string candidate = "TCopy" + std::to_string(i);
            if ((calcCrc32(candidate.c_str(), 0xFFFFFFFF) & 0xFFFFF) == uVtxDisplacementCtrl::kTechnique >> 12)
                name = candidate;
        }
        EXPECT_EQ(b.technique(name, std::vector<rShader2::Pass>(1)), index);
        shaders = std::make_unique<sShader2>(b.build(), false);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        // The unit names no stream layout.
        const uint32_t layouts[5] = {};
        const uint32_t technique[] = {uVtxDisplacementCtrl::kTechnique};
        kx::test::cacheTechniquePrograms(*shaders, 0, technique, layouts);
    }
    std::unique_ptr<sShader2> shaders;
};

} // namespace

TEST_F(VtxDisplacementCtrlQuad, CopiesTheWholeStagingTextureOverTheWholeTarget)
{
    // With and without the second curve's row: the quad maps the whole
    // staging texture onto the whole target.
    const uint32_t sizes[][2] = {{16, 4}, {32, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0] * 100 + size[1]);
        auto* target = new rRenderTargetTexture;
        ASSERT_TRUE(target->createTarget(1, size[0], size[1], 1, kR32F, false));
        unit.setRTTexture(target);
        render().beginFrame();
        std::vector<cDraw::Tag> tags(256);
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        unit.draw(&list);
        ASSERT_EQ(list.getBranchNum(), 1u);
        const cDraw::BranchCommand* branch = list.getBranch(0);
        const std::span<const cDraw::Tag> tattoo(branch->mpTags, branch->mTagNum);
        const std::vector<const cDraw::DrawCommand*> drawn = draws(tattoo);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0]->mpSnapshot->colour[0], target->getTexture()->getRenderTargetView(0));
        EXPECT_EQ(drawn[0]->mpSnapshot->viewport, (nDraw::DrawRect{0, 0, int32_t(size[0]), int32_t(size[1])}));
        // Top left, bottom left, top right, bottom right: x, y, u, v.
        const kx::test::Quad expected = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
        const kx::test::Quad quad = quads(tattoo)[0];
        for (size_t i = 0; i < quad.size(); ++i)
            EXPECT_FLOAT_EQ(quad[i], expected[i]) << "float " << i;
        render().endFrame();
        unit.setRTTexture(nullptr);
        target->release();
    }
}

TEST_F(VtxDisplacementCtrl, SamplesTheCurvesAtTheFormatsStrideAndRows)
{
    struct Case {
        uint32_t format, width, height, stride;
    };
    const Case cases[] = {{kR32F, 8, 1, 4}, {kR32F, 8, 4, 4}, {kA16B16G16R16F, 4, 4, 8}, {kR32F, 1, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format * 1000 + c.width * 10 + c.height);
        auto* target = new rRenderTargetTexture;
        ASSERT_TRUE(target->createTarget(1, c.width, c.height, 1, c.format, false));
        unit.setRTTexture(target);
        ASSERT_NE(unit.getStaging(0), nullptr);
        EXPECT_EQ(unit.getStaging(1)->getWidth(), c.width);
        EXPECT_EQ(unit.getStaging(1)->getFormat(), c.format);
        EXPECT_EQ(draw(), 1u);
        for (uint32_t i = 0; i < c.width; ++i) {
            // Width 1: 0/0 is not at most 1, so the texel is 0.
            const float x = c.width == 1 ? -1.0f : float(i) / float(c.width - 1);
            EXPECT_FLOAT_EQ(texel(0, i * c.stride), x < 0 ? 0.0f : unit.mCurve.evaluate(x)) << i;
            if (c.height == 4) {
                EXPECT_FLOAT_EQ(texel(3, i * c.stride), x < 0 ? 0.0f : unit.mCurve2.evaluate(x)) << i;
            }
        }
        EXPECT_FLOAT_EQ(texel(0, 0), c.width == 1 ? 0.0f : 0.5f);
        unit.setRTTexture(nullptr);
        EXPECT_EQ(target->getRefCount(), 1);
        target->release();
    }
}

TEST_F(VtxDisplacementCtrlNarrow, NarrowFormatsGetNoSamplesButThePassRuns)
{
    auto* target = new rRenderTargetTexture;
    ASSERT_TRUE(target->createTarget(1, 8, 4, 1, kR16F, false));
    unit.setRTTexture(target);
    nDraw::Texture* staging = unit.getStaging(render().getBufferIndex());
    ASSERT_NE(staging, nullptr);
    {
        const nDraw::Texture::LockResult locked = staging->lock(0, 0);
        ASSERT_NE(locked.bits, nullptr);
        std::memset(locked.bits, 0x5A, locked.pitch * 4);
        staging->unlock(0);
    }
    EXPECT_EQ(draw(), 1u);
    const nDraw::Texture::LockResult locked = staging->lock(0, 0);
    ASSERT_NE(locked.bits, nullptr);
    EXPECT_EQ(locked.bits[0], 0x5A);
    EXPECT_EQ(locked.bits[7], 0x5A);
    staging->unlock(0);
    unit.setRTTexture(nullptr);
    target->release();
}

TEST_F(VtxDisplacementCtrl, WithoutATargetThereIsNoStagingAndNoPass)
{
    EXPECT_EQ(unit.getStaging(0), nullptr);
    EXPECT_EQ(draw(), 0u);
    auto* target = new rRenderTargetTexture;
    ASSERT_TRUE(target->createTarget(1, 4, 1, 1, kR32F, false));
    unit.setRTTexture(target);
    EXPECT_EQ(target->getRefCount(), 2);
    unit.setRTTexture(nullptr);
    EXPECT_EQ(unit.getStaging(0), nullptr);
    EXPECT_EQ(unit.getStaging(1), nullptr);
    EXPECT_EQ(draw(), 0u);
    EXPECT_EQ(target->getRefCount(), 1);
    target->release();
}
