#include "engine/render/material_sss.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using nDraw::MaterialSSS;

constexpr uint32_t kSettingsSlot = MaterialSSS::kSettingsParameter & 0xFFF;
constexpr uint32_t kChainSlots[6] = {0x38F, 0x390, 0x391, 0x392, 0x393, 0x394};

// A package with the material's slots: its settings array, the kernel
// block (weights given per case), the chain and blur texture slots and the
// blur switch with its options; a list over it.
class MaterialSSSDraw : public kx::test::RenderFixture {
protected:
    MaterialSSSDraw()
    {
        const std::map<uint32_t, char> objects = {{kSettingsSlot, 'b'}, {MaterialSSS::kKernelBlock, 'k'},
                                                  {0x327, 't'},         {0x33D, 't'},
                                                  {0x367, 't'},         {0x38F, 't'},
                                                  {0x390, 't'},         {0x391, 't'},
                                                  {0x392, 't'},         {0x393, 't'},
                                                  {0x394, 't'},         {0x407, 'f'},
                                                  {0x739, 'f'},         {0x73A, 'f'},
                                                  {0x73B, 'f'},         {0x73C, 'f'}};
        for (const auto& [index, kind] : objects) {
            mBuilder.padTo(index);
            const std::string name = "obj" + std::to_string(index);
            const uint32_t added = kind == 'b'   ? mBuilder.buffer(name, 8)
                                   : kind == 'k' ? mBuilder.buffer(name, 24)
                                   : kind == 't' ? mBuilder.texture(name)
                                                 : mBuilder.function(name);
            EXPECT_EQ(added, index);
        }
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        render().createFrameMemory(1u << 20);
        mTags.resize(256);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
    }
    // Bound targets are stamped: frames let their deferred releases run.
    ~MaterialSSSDraw() override
    {
        for (int i = 0; i < 3; ++i)
            frame();
    }
    // Sets the settings parameter's chain length and size, then updates.
    void settle(MaterialSSS& m, float blur, float size)
    {
        float block[8] = {0, 0, 0, blur, size, 0, 0, 0};
        std::vector<uint8_t> data(16 + sizeof(block));
        std::memcpy(data.data() + 16, block, sizeof(block));
        m.setParameterTable({{nDraw::Material::kConstantBlock | kSettingsSlot << 20, 16, 0}}, data, false);
        m.update(1.0f);
    }
    // Puts six weight rows (three channels each) in the list's kernel slot.
    void setWeights(const float (&rows)[6][3])
    {
        float* block = list.newConstantBlock(MaterialSSS::kKernelBlock, 24);
        ASSERT_NE(block, nullptr);
        for (uint32_t r = 0; r < 6; ++r)
            std::copy(rows[r], rows[r] + 3, block + 4 * r);
        list.setParam(MaterialSSS::kKernelBlock, reinterpret_cast<uintptr_t>(block),
                      list.getParam(MaterialSSS::kKernelBlock).mId);
    }
    const float* kernel() const
    {
        return reinterpret_cast<const float*>(list.getParam(MaterialSSS::kKernelBlock).mValue);
    }

    kx::test::ShaderPackageBuilder mBuilder;
    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

TEST_F(MaterialSSSDraw, ChainLengthAndSizeMakeTheTextures)
{
    const struct {
        float blur, size;
        int32_t blurNum, textureSize;
        uint32_t made;
    } cases[] = {
        {2.0f, 64.0f, 2, 64, 2}, {2.9f, 64.7f, 2, 64, 2},        {9.0f, 32.0f, 6, 32, 6},   {-1.0f, 32.0f, 0, 32, 0},
        {1.0f, 0.0f, 1, 0, 0},   {1.0f, 1e9f, 1, 1000000000, 0}, {1.0f, -16.0f, 1, -16, 0}, {6.0f, 16.0f, 6, 16, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blur " << c.blur << " size " << c.size);
        MaterialSSS m;
        EXPECT_EQ(m.getKind(), MaterialSSS::kKind);
        settle(m, c.blur, c.size);
        EXPECT_EQ(m.getBlurNum(), c.blurNum);
        EXPECT_EQ(m.getTextureSize(), c.textureSize);
        const bool textures = c.made > 0 || (c.textureSize > 0 && c.textureSize <= 4096);
        EXPECT_EQ(m.getLightMaskTexture() != nullptr, textures);
        EXPECT_EQ(m.getDistortionTexture() != nullptr, textures);
        EXPECT_EQ(m.getTempTexture() != nullptr, textures);
        for (uint32_t i = 0; i < 6; ++i) {
            const nDraw::Texture* t = m.getDiffuseTexture(i);
            EXPECT_EQ(t != nullptr, i < c.made) << i;
            if (t) {
                EXPECT_EQ(t->getWidth(), uint32_t(c.textureSize));
                EXPECT_EQ(t->getHeight(), uint32_t(c.textureSize));
            }
        }
        list.resetState();
        list.setLayerMask(1);
        if (c.made == 0) {
            EXPECT_EQ(m.setupDraw(&list, 12), 0u) << "an empty chain draws nothing";
        }
    }
}

// Changing only the size makes every texture again at the new size; an
// unchanged parameter keeps them.
TEST_F(MaterialSSSDraw, ASizeChangeRecreatesTheTextures)
{
    MaterialSSS m;
    settle(m, 2.0f, 64.0f);
    const nDraw::Texture* mask = m.getLightMaskTexture();
    const nDraw::Texture* chain = m.getDiffuseTexture(1);
    ASSERT_NE(chain, nullptr);
    m.update(1.0f);
    EXPECT_EQ(m.getLightMaskTexture(), mask);
    EXPECT_EQ(m.getDiffuseTexture(1), chain);
    settle(m, 2.0f, 128.0f);
    ASSERT_NE(m.getLightMaskTexture(), nullptr);
    EXPECT_EQ(m.getLightMaskTexture()->getWidth(), 128u);
    EXPECT_EQ(m.getDistortionTexture()->getWidth(), 128u);
    EXPECT_EQ(m.getTempTexture()->getWidth(), 128u);
    ASSERT_NE(m.getDiffuseTexture(1), nullptr);
    EXPECT_EQ(m.getDiffuseTexture(1)->getWidth(), 128u);
    EXPECT_EQ(m.getDiffuseTexture(2), nullptr);
}

// The normal layers rewrite the kernel: rows 0..B-2 as given over the
// channel's sum, row B-1 the rest of the kernel, the others zero.
TEST_F(MaterialSSSDraw, KernelWeightsAreNormalisedForTheChainLength)
{
    const float rows[6][3] = {{1, 0, 2}, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}, {5, 0, 2}, {5, 0, 2}};
    const struct {
        float blur;
        float red[6];
        float blue[6];
    } cases[] = {
        {1, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {3, {0.05f, 0.1f, 0.85f, 0, 0, 0}, {1 / 6.f, 1 / 6.f, 4 / 6.f, 0, 0, 0}},
        {6, {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.25f}, {1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chain " << c.blur);
        MaterialSSS m;
        settle(m, c.blur, 16.0f);
        list.resetState();
        list.setLayerMask(1);
        setWeights(rows);
        EXPECT_EQ(m.setupDraw(&list, 12), 3u);
        const float* k = kernel();
        for (uint32_t r = 0; r < 6; ++r) {
            EXPECT_NEAR(k[4 * r], c.red[r], 1e-6) << "row " << r;
            EXPECT_EQ(k[4 * r + 1], 0.0f) << "a channel summing to 0, row " << r;
            EXPECT_NEAR(k[4 * r + 2], c.blue[r], 1e-6) << "row " << r;
        }
        // Drawn twice in a frame, the kernel stays as it is.
        EXPECT_EQ(m.setupDraw(&list, 12), 3u);
        for (uint32_t r = 0; r < 6; ++r)
            EXPECT_NEAR(kernel()[4 * r], c.red[r], 1e-6) << "again, row " << r;
    }
    // Outside the normal layers the kernel is left alone.
    MaterialSSS m;
    settle(m, 2.0f, 16.0f);
    list.resetState();
    list.setLayerMask(0x100);
    setWeights(rows);
    EXPECT_EQ(m.setupDraw(&list, 12), 2u);
    EXPECT_EQ(kernel()[0], 1.0f);
}

// Through the list: the chain bound into its six slots, the branches of
// the parts in order, and every branch closed again.
TEST_F(MaterialSSSDraw, PartsOpenTheirBranchesAndBindTheChain)
{
    const struct {
        uint16_t layers;
        uint32_t parts;
        std::vector<std::string> branches;
    } cases[] = {
        {0x1, 3, {"SSSLightMaskClear", "SSSDist", "SSSIrradiance"}},
        {0x100, 2, {"SSSLightMask"}},
        {0x4, 2, {"SSSLightMask"}},
        {0x20, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layers " << c.layers);
        MaterialSSS m;
        settle(m, 2.0f, 32.0f);
        list.resetList();
        list.resetState();
        list.setLayerMask(c.layers);
        list.beginMaterial(&m);
        for (uint32_t i = 0; i < 6; ++i) {
            const nDraw::Texture* t = m.getDiffuseTexture(i);
            EXPECT_EQ(list.getParam(kChainSlots[i]).mValue, reinterpret_cast<uintptr_t>(t)) << i;
            if (t) {
                EXPECT_EQ(list.getParam(kChainSlots[i]).mId,
                          (mShaders->makeObjectCode(kChainSlots[i]) & ~0xFFFu) | (t->getIdentifier() & 0xFFF));
            }
        }
        EXPECT_EQ(list.getListFlags() & (cDraw::LIST_ONE_PART | cDraw::LIST_PARTS),
                  c.parts > 1 ? uint32_t(cDraw::LIST_PARTS) : uint32_t(cDraw::LIST_ONE_PART));
        list.endMaterial();
        EXPECT_FALSE(list.isOverflowed());
        EXPECT_EQ(list.getStackDepth(), 0u);
        ASSERT_EQ(list.getBranchNum(), c.branches.size());
        for (uint32_t i = 0; i < c.branches.size(); ++i)
            EXPECT_EQ(list.getBranch(i)->mpName, c.branches[i]) << i;
    }
}

} // namespace
