#include "engine/render/texture_blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr uint32_t kA8R8G8B8 = 39;

// The package's blend objects; each draw's shader block keeps the factor
// block, the level block, the two plain sources and the two cube sources,
// in that order.
struct TextureBlend : kx::test::RenderFixture {
    TextureBlend()
    {
        kx::test::ShaderPackageBuilder b;
        const uint32_t plain = b.id(b.technique("TTextureBlend", std::vector<rShader2::Pass>(1)));
        const uint32_t cube = b.id(b.technique("TTextureBlendCube", std::vector<rShader2::Pass>(1)));
        const uint32_t sources[2] = {b.id(b.texture("TexBlendSource0")), b.id(b.texture("TexBlendSource1"))};
        const uint32_t cubeSources[2] = {b.id(b.texture("TexBlendCubeSource0")),
                                         b.id(b.texture("TexBlendCubeSource1"))};
        const uint32_t factor = b.id(b.buffer("CBTextureBlend", 4));
        const uint32_t level = b.id(b.buffer("CBTextureBlendLevel", 4));
        const uint32_t layouts[5] = {b.id(b.layout("VertexTextureBlend", 2))};
        shaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        const uint32_t techniques[] = {plain, cube};
        const uint32_t objects[] = {factor, level, sources[0], sources[1], cubeSources[0], cubeSources[1]};
        kx::test::cacheTechniquePrograms(*shaders, 0, techniques, layouts, objects);
    }
    ~TextureBlend() override
    {
        for (rRenderTargetTexture* texture : made)
            texture->release();
    }
    // A render-target texture: type 1 two-dimensional, 6 cube.
    rRenderTargetTexture* target(uint32_t type, uint32_t width, uint32_t height, uint32_t levels)
    {
        auto* texture = new rRenderTargetTexture;
        EXPECT_TRUE(texture->createTarget(type, width, height, levels, kA8R8G8B8, false));
        made.push_back(texture);
        return texture;
    }
    // Draws once; the draws of the "Texture Blend" branch, none without one.
    std::vector<const cDraw::DrawCommand*> drawOnce()
    {
        list = std::make_unique<cDraw>();
        list->beginList(tags.data(), uint32_t(tags.size()));
        unit.draw(list.get());
        if (list->getBranchNum() == 0)
            return {};
        const cDraw::BranchCommand* branch = list->getBranch(0);
        EXPECT_STREQ(branch->mpName, "Texture Blend");
        return draws({branch->mpTags, branch->mTagNum});
    }
    // Vertex i of a draw.
    uTextureBlend::BlitVertex vertex(const cDraw::DrawCommand* draw, uint32_t i)
    {
        uTextureBlend::BlitVertex v;
        const auto* base = static_cast<const std::byte*>(render().getVertexLock()) + draw->mpStream->offsets[0] +
                           size_t(draw->mFirst + i) * draw->mpStream->strides[0];
        std::memcpy(&v, base, sizeof(v));
        return v;
    }
    static float firstWord(uintptr_t block) { return reinterpret_cast<const float*>(block)[0]; }

    std::unique_ptr<sShader2> shaders;
    std::vector<rRenderTargetTexture*> made;
    std::vector<cDraw::Tag> tags = std::vector<cDraw::Tag>(1024);
    std::unique_ptr<cDraw> list;
    uTextureBlend unit;
};

} // namespace

TEST_F(TextureBlend, EveryLevelAndFaceIsRenderedAtItsSize)
{
    struct Case {
        const char* name;
        uint32_t type, width, height, levels;
        std::vector<std::pair<int32_t, int32_t>> sizes; // per level
    };
    const Case cases[] = {
        {"plain 8 x 4", 1, 8, 4, 3, {{8, 4}, {4, 2}, {2, 1}}},
        // The device makes no more levels than halving gives; a side of 1
        // stays 1.
        {"plain 4 x 1", 1, 4, 1, 3, {{4, 1}, {2, 1}, {1, 1}}},
        {"cube 4", 6, 4, 4, 2, {{4, 4}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rRenderTargetTexture* dest = target(c.type, c.width, c.height, c.levels);
        unit.setDestTexture(dest);
        unit.setSourceTexture(0, target(c.type, c.width, c.height, 1));
        unit.setSourceTexture(1, target(c.type, c.width, c.height, 1));
        unit.mBlendFactor = 0.25f;
        render().beginFrame();
        const std::vector<const cDraw::DrawCommand*> drawn = drawOnce();
        const uint32_t faces = c.type == 6 ? 6 : 1;
        ASSERT_EQ(drawn.size(), c.levels * faces);
        nDraw::Texture* texture = dest->getTexture();
        for (uint32_t level = 0; level < c.levels; ++level) {
            for (uint32_t face = 0; face < faces; ++face) {
                SCOPED_TRACE(level * 10 + face);
                const cDraw::DrawCommand* draw = drawn[level * faces + face];
                const nDraw::RenderTargetView* view = draw->mpSnapshot->colour[0];
                EXPECT_EQ(view, texture->getRenderTargetView(face * c.levels + level));
                const auto [w, h] = c.sizes[level];
                EXPECT_EQ(draw->mpSnapshot->viewport, (nDraw::DrawRect{0, 0, w, h}));
                ASSERT_EQ(draw->mpShader->valueNum, 6u);
                const uintptr_t* values = draw->mpShader->values;
                EXPECT_EQ(firstWord(values[0]), 0.25f);
                EXPECT_EQ(firstWord(values[1]), float(level));
                // Sources in the pair of their kind only.
                const uint32_t pair = faces == 6 ? 4 : 2;
                EXPECT_EQ(values[pair], reinterpret_cast<uintptr_t>(unit.getSourceTexture(0)->getTexture()));
                EXPECT_EQ(values[pair + 1], reinterpret_cast<uintptr_t>(unit.getSourceTexture(1)->getTexture()));
                EXPECT_EQ(values[6 - pair] | values[7 - pair], 0u);
                EXPECT_EQ(draw->mCount, 4u);
            }
        }
        render().endFrame();
    }
}

TEST_F(TextureBlend, MissingTexturesAndKindMismatchesDrawNothing)
{
    rRenderTargetTexture* cube = target(6, 4, 4, 1);
    rRenderTargetTexture* flat = target(1, 4, 4, 1);
    struct Case {
        const char* name;
        rRenderTargetTexture *dest, *source0, *source1;
    };
    const Case cases[] = {
        {"cube destination, two-dimensional sources", cube, flat, flat},
        {"two-dimensional destination, one cube source", flat, flat, cube},
        {"second source unset", flat, flat, nullptr},
        {"destination unset", nullptr, flat, flat},
    };
    render().beginFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit.setDestTexture(c.dest);
        unit.setSourceTexture(0, c.source0);
        unit.setSourceTexture(1, c.source1);
        unit.mBlendFactor = 0.0f;
        drawOnce();
        EXPECT_EQ(list->getBranchNum(), 0u);
    }
    render().endFrame();
}

TEST_F(TextureBlend, CubeCornersPointAtTheirOwnFaceAndTexel)
{
    // Each corner's direction lies on the face drawn and, addressed the
    // way a cube map is, at the corner's texture coordinate.
    rRenderTargetTexture* dest = target(6, 2, 2, 1);
    unit.setDestTexture(dest);
    unit.setSourceTexture(0, target(6, 2, 2, 1));
    unit.setSourceTexture(1, target(6, 2, 2, 1));
    render().beginFrame();
    const std::vector<const cDraw::DrawCommand*> drawn = drawOnce();
    ASSERT_EQ(drawn.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(face * 10 + i);
            const uTextureBlend::BlitVertex v = vertex(drawn[face], i);
            const float d[3] = {v.dx, v.dy, v.dz};
            // On the face's own axis, with the face's sign.
            EXPECT_EQ(d[face / 2], face % 2 ? -1.0f : 1.0f);
            // The face's s and t axes, as a cube map is addressed.
            const float s[6] = {-d[2], d[2], d[0], d[0], d[0], -d[0]};
            const float t[6] = {-d[1], -d[1], d[2], -d[2], -d[1], -d[1]};
            EXPECT_EQ((s[face] + 1) / 2, v.u);
            EXPECT_EQ((t[face] + 1) / 2, v.v);
            EXPECT_EQ(v.x, v.u * 2 - 1);
            EXPECT_EQ(v.y, 1 - v.v * 2);
        }
    }
    render().endFrame();
    // A plain destination uses face 0's directions.
    unit.setDestTexture(target(1, 2, 2, 1));
    unit.setSourceTexture(0, target(1, 2, 2, 1));
    unit.setSourceTexture(1, target(1, 2, 2, 1));
    render().beginFrame();
    const std::vector<const cDraw::DrawCommand*> plain = drawOnce();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(vertex(plain[0], 1).dz, -1.0f);
    render().endFrame();
}

TEST_F(TextureBlend, TexturePropertiesHoldTheirReferences)
{
    // The resource system brings the "resource" property type.
    sResource resources;
    KxPropertyList props;
    unit.registerProperties(&props);
    const struct {
        const char* name;
        std::function<rTexture*()> held;
    } members[] = {
        {"mpDestTex", [&] { return unit.getDestTexture(); }},
        {"mpSrcTex0", [&] { return unit.getSourceTexture(0); }},
        {"mpSrcTex1", [&] { return unit.getSourceTexture(1); }},
    };
    rTexture texture;
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        KxProperty* p = props.find(m.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(KxProperty::getCustomType(p->mType), KxProperty::findCustomType("resource"));
        p->setData(&texture);
        EXPECT_EQ(m.held(), &texture);
        EXPECT_EQ(p->getData(), &texture);
    }
    EXPECT_EQ(texture.getRefCount(), 4);
    rShaderPackage other;
    props.find("mpSrcTex1")->setData(&other);
    EXPECT_EQ(unit.getSourceTexture(1), nullptr) << "another resource class is refused";
    EXPECT_EQ(texture.getRefCount(), 3);
    unit.setDestTexture(nullptr);
    unit.setSourceTexture(0, nullptr);
    EXPECT_EQ(texture.getRefCount(), 1);
    EXPECT_EQ(props.find("mBlendFactor")->getF32(), 0.5f);
    EXPECT_EQ(props.find("mBlendMode")->getU32(), 0u);
}
