#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gui/gui_draw.h"
#include "engine/render/draw.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "tests/engine/gui/gui_shader_package.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using nGUI::Draw;

// A list in a frame over the GUI's package objects.
class GUIDrawShaders : public kx::test::RenderFixture {
protected:
    GUIDrawShaders()
    {
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        render().beginFrame();
        mTags.resize(1024);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
        mVertices = new nDraw::VertexBuffer(4 * sizeof(nGUI::Vertex));
    }
    ~GUIDrawShaders() override
    {
        mVertices->release();
        render().endFrame();
    }
    // What one recorded draw read.
    struct Seen {
        const float* block;
        uintptr_t texture;
        uintptr_t pixel, sampling;
    };
    std::vector<Seen> seen()
    {
        std::vector<Seen> out;
        for (const cDraw::DrawCommand* d : draws(list.getTags())) {
            const uintptr_t* v = d->mpShader->values;
            out.push_back({reinterpret_cast<const float*>(v[0] & ~uintptr_t(0xF)), v[1], v[2], v[3]});
        }
        return out;
    }
    uintptr_t defaultOf(uint32_t index) const { return mPackage.defaultOf(index); }
    // Draws a quad, noting the technique in force.
    bool draw(Draw& context)
    {
        const bool drawn = context.drawBuffers(cDraw::KIND_DRAW, mVertices, 0, nullptr, 4, 0);
        techniques.push_back(list.getState().techniqueId);
        return drawn;
    }
    std::vector<uint32_t> techniques;

    GUIShaderPackage mPackage;
    std::vector<cDraw::Tag> mTags;
    nDraw::VertexBuffer* mVertices = nullptr;
    cDraw list;
};

// Each draw carries the context's technique, the constants in force, the
// bound texture and the pixel and sampling variants; a block is written
// again only after a constant changed.
TEST_F(GUIDrawShaders, DrawsCarryTheTechniqueConstantsTextureAndVariants)
{
    auto* texture = new nDraw::Texture(64, 16, 1, 1, 39, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0);
    Draw context(&list, false);
    context.setTransform2D({0.5f, -0.25f, -1.0f, 1.0f});
    context.bindTexture(texture);
    context.setSamplerState(1, true);
    ASSERT_TRUE(draw(context));
    ASSERT_TRUE(draw(context));
    context.pushColorTransform({1, 1, 1, 0.5f}, {0.25f, 0, 0, 0});
    context.pushColorTransform({0.5f, 1, 1, 1}, {0.5f, 0, 0, 0});
    ASSERT_TRUE(draw(context));
    context.popColorTransform();
    context.popColorTransform();
    context.setAlphaChange(true, 0.75f);
    ASSERT_TRUE(draw(context));
    const std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(techniques, std::vector<uint32_t>(4, mPackage.builder.id(mPackage.technique[0])));
    for (const Seen& d : s) {
        EXPECT_EQ(d.texture & ~uintptr_t(0xF), reinterpret_cast<uintptr_t>(texture));
        EXPECT_EQ(d.sampling, defaultOf(mPackage.samplingOption[1])) << "odd sampler modes with wrapping";
    }
    // 2D transform, texel reciprocals, colour transform, pixel constant.
    EXPECT_EQ(std::vector<float>(s[0].block, s[0].block + 16),
              (std::vector<float>{0.5f, -0.25f, -1, 1, 1.0f / 64, 1.0f / 16, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(s[1].block, s[0].block) << "nothing changed, no new block";
    EXPECT_EQ(s[0].pixel, defaultOf(mPackage.pixel));
    // Nested: scale 0.5 x (1, 1, 1, 0.5), offset 0.25 + 1 x 0.5.
    EXPECT_EQ(std::vector<float>(s[2].block + 8, s[2].block + 16),
              (std::vector<float>{0.5f, 1, 1, 0.5f, 0.75f, 0, 0, 0}));
    EXPECT_EQ(s[2].pixel, defaultOf(mPackage.pixelOption[Draw::PS_COLOR_TRANSFORM]));
    EXPECT_EQ(std::vector<float>(s[3].block + 8, s[3].block + 20),
              (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 0.75f, 0.75f, 0.75f, 0}));
    EXPECT_EQ(s[3].pixel, defaultOf(mPackage.pixelOption[Draw::PS_ALPHA_CHANGE]));
    texture->release();
}

TEST_F(GUIDrawShaders, ThreeDimensionalContextsUseTheirTechnique)
{
    Draw flat(&list, false);
    ASSERT_TRUE(draw(flat));
    Draw deep(&list, true);
    ASSERT_TRUE(draw(deep));
    const std::vector<Seen> s = seen();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(techniques, (std::vector<uint32_t>{mPackage.builder.id(mPackage.technique[0]),
                                                 mPackage.builder.id(mPackage.technique[1])}));
    EXPECT_EQ(s[1].texture, 0u) << "no texture bound";
    EXPECT_EQ(s[1].sampling, defaultOf(mPackage.sampling));
}

} // namespace
