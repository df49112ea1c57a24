#include "engine/render/material.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/animation.h"
#include "engine/render/cbuffer.h"
#include "engine/render/draw.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "tests/fixtures/animation_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using nDraw::Material;
using Parameter = Material::Parameter;

// Package slots the material reads, at their indices.
enum : uint32_t {
    kFloatArraySlot = 350,
    kBlend = 373,
    kTranslucentBlend = 376,
    kConstantBlend = 384,
    kOutlineBlend = 386,
    kDepthStencil = 425,
    kOutlineDepth = 427,
    kRasterizer = 434,
    kMaterialBlockSlot = 510,
    kOutlineBlock = 581,
    kOutlineOutput = 582,
    kOutlineStencil = 583,
    kOutlineStencilBack = 584,
    kDepthMapMode = 587,
    kDepthMapSkip = 588,
    kShadowRasterizers = 589,
    kBaseTextureSlot = 861,
    kSceneTexture = 907,
    kAltLighting = 1359,
    kAltLightingOption = 1360,
    kLighting = 1361,
    kTranslucent = 1489,
    kSceneTextureSwitch = 1815,
    kDepthMapSwitch = 1895,
    kFullLighting = 2207,
    kApproximateLighting = 2209,
    kOther = 2300, // an ordinary switch of the material
};

uint32_t entryWord(uint32_t kind, uint32_t slot)
{
    return kind | slot << Material::kSlotShift;
}

// Float member code: offset, rows and columns.
constexpr uint32_t member(uint32_t offset, uint32_t rows = 1, uint32_t columns = 1)
{
    return offset << 12 | (columns - 1) << 10 | (rows - 1) << 8;
}

// A package with every slot the draw-time set-up reads and a draw list
// over it.
class MaterialDraw : public kx::test::RenderFixture {
protected:
    MaterialDraw()
    {
        const std::map<uint32_t, char> objects = {
            {kFloatArraySlot, '8'},
            {kBlend, 'B'},
            {kTranslucentBlend, 'B'},
            {kConstantBlend, 'B'},
            {kOutlineBlend, 'B'},
            {kDepthStencil, 'D'},
            {kOutlineDepth, 'D'},
            {kRasterizer, 'R'},
            {kMaterialBlockSlot, 'm'},
            {kOutlineBlock, 'o'},
            {kOutlineOutput, '8'},
            {kOutlineStencil, 'D'},
            {kOutlineStencilBack, 'D'},
            {kDepthMapMode, '4'},
            {kDepthMapSkip, '4'},
            {kShadowRasterizers, 'x'},
            {602, 'B'},
            {603, 'B'},
            {604, 'B'},
            {605, 'B'},
            {606, 'B'},
            {607, 'B'},
            {608, 'B'},
            {609, 'B'},
            {kBaseTextureSlot, 't'},
            {kSceneTexture, 't'},
            {kAltLighting, 'f'},
            {kAltLightingOption, 'f'},
            {kLighting, 'f'},
            {kTranslucent, 'f'},
            {kSceneTextureSwitch, 'f'},
            {1816, 'f'},
            {kDepthMapSwitch, 'f'},
            {kFullLighting, 'f'},
            {kApproximateLighting, 'f'},
            {kOther, 'f'},
            {kOther + 1, 'f'},
            {kOther + 2, 'R'},
            {kOther + 3, 'R'},
            {kOther + 4, 'R'},
        };
        for (const auto& [index, kind] : objects) {
            mBuilder.padTo(index);
            const std::string name = "obj" + std::to_string(index);
            uint32_t added = 0;
            switch (kind) {
                case 'B':
                    added = mBuilder.state(name, rShader2::KIND_BLEND);
                    break;
                case 'D':
                    added = mBuilder.state(name, rShader2::KIND_DEPTHSTENCIL);
                    break;
                case 'R':
                    added = mBuilder.state(name, rShader2::KIND_RASTERIZER);
                    break;
                case 't':
                    added = mBuilder.texture(name);
                    break;
                case 'f':
                    added = mBuilder.function(name);
                    break;
                case 'm':
                    added = mBuilder.buffer(name, 16);
                    break;
                case 'o':
                    added = mBuilder.buffer(name, 44);
                    break;
                case '8':
                    added = mBuilder.buffer(name, 8);
                    break;
                case '4':
                    added = mBuilder.buffer(name, 4);
                    break;
                default:
                    added = mBuilder.other(name);
                    break;
            }
            EXPECT_EQ(added, index);
        }
        // Rasterizers of cull fields 1 and 2 for the shadow-cast table.
        for (uint32_t cull : {1u, 2u}) {
            rShader2::Object& o = mBuilder.at(kOther + 2 + cull);
            o.mDesc.assign(nDraw::RasterizerState::kDescSize, 0);
            o.mDesc[0] = uint8_t(cull << 3);
        }
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        mScenes = std::make_unique<sScene>();
        render().createFrameMemory(1u << 20);
        mTags.resize(256);
        list.beginList(mTags.data(), uint32_t(mTags.size()));
    }
    ~MaterialDraw() override
    {
        for (int i = 0; i < 3; ++i)
            frame();
    }

    uintptr_t defaultOf(uint32_t slot) const { return mShaders->getDefaults()[slot].mValue; }
    // A material with a material constant block (base colour white) and
    // a switch, built from a definition.
    static std::unique_ptr<Material> withBlock(float alpha = 1.0f)
    {
        auto m = std::make_unique<Material>(0x1234A001);
        std::vector<uint8_t> data(32 + 16 * 4);
        const float colour[4] = {1.0f, 1.0f, 1.0f, alpha};
        std::memcpy(data.data() + 32, colour, sizeof(colour));
        m->setParameterTable({{entryWord(Material::PARAM_BLOCK, kMaterialBlockSlot), 32, 0},
                              {entryWord(Material::PARAM_SWITCH, kOther), 0x77, kOther}},
                             data, true);
        return m;
    }
    // The list's state for a set-up: layers, scene pass, ROP value.
    void prepare(uint16_t layers, float rop = 1.0f)
    {
        list.resetState();
        list.setLayerMask(layers);
        list.setROPTestValue(rop);
    }
    uint32_t pass() const { return list.getStateWord() & 0x1F; }

    kx::test::ShaderPackageBuilder mBuilder;
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<sScene> mScenes;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

TEST_F(MaterialDraw, NewMaterialAndAbsentBlocks)
{
    Material m(0x1234A001);
    EXPECT_EQ(m.getSettings(1), 0xB2002800u);
    EXPECT_EQ(m.getSettings(2), 1u << 30);
    EXPECT_EQ(m.getSettings(3), 0u);
    EXPECT_EQ(m.getAnimationSpeed(), 1.0f);
    EXPECT_EQ(m.getBlendFactor()[3], 1.0f);
    EXPECT_EQ(m.getBlendState() & 0xFFF, kBlend);
    EXPECT_EQ(m.getDepthStencilState() & 0xFFF, kDepthStencil);
    EXPECT_EQ(m.getRasterizerState() & 0xFFF, kRasterizer);
    EXPECT_TRUE(m.isBake());

    // Without the material block: white, (0, 0), setters ignored.
    m.setBaseColor({0.5f, 0.5f, 0.5f, 0.5f});
    m.setUVOffset({2.0f, 3.0f});
    m.setFloatArrayElement(member(2), 4.0f);
    const KxVector4 c = m.getBaseColor();
    EXPECT_EQ(c.x + c.y + c.z + c.w, 4.0f);
    EXPECT_EQ(m.getUVOffset(), (Material::UV{0.0f, 0.0f}));
    EXPECT_EQ(m.getUVScale(), (Material::UV{0.0f, 0.0f}));
    EXPECT_EQ(m.getFloatArrayElement(member(2)), 0.0f);
    EXPECT_EQ(m.getFloatArrayElementRef(member(2)), 0.0f);
    EXPECT_EQ(m.getBaseTexture(), nullptr);
    EXPECT_FALSE(m.setSwitch(kOther, kOther + 1));
    EXPECT_EQ(m.getSwitchOption(kOther), 0u);
}

// Entries are found by slot: one or two of a kind by a scan, more by a
// binary search that finds the first, middle and last.
TEST_F(MaterialDraw, LookupByScanAndBinarySearch)
{
    for (uint32_t n : {1u, 2u, 3u, 4u, 7u, 8u}) {
        SCOPED_TRACE(testing::Message() << n << " entries");
        std::vector<Parameter> entries;
        // Slots 100, 200, ... given in reverse, a block entry between.
        for (uint32_t i = n; i-- > 0;) {
            entries.push_back({entryWord(Material::PARAM_SWITCH, 100 * (i + 1)), 1000 + i, 0});
            entries.push_back({entryWord(Material::PARAM_BLOCK, 100 * (i + 1)), 0, 0});
        }
        Material m;
        m.setParameterTable(entries, {}, false);
        for (uint32_t i = 0; i < n; ++i) {
            const Parameter* p = m.findEntry(Material::PARAM_SWITCH, 0xABCDE000 | 100 * (i + 1));
            ASSERT_NE(p, nullptr) << i;
            EXPECT_EQ(p->mValue, 1000 + i);
        }
        for (uint32_t absent : {50u, 150u, 100 * n + 50, 0xFFFu})
            EXPECT_EQ(m.findEntry(Material::PARAM_SWITCH, absent), nullptr) << absent;
        EXPECT_EQ(m.findEntry(Material::PARAM_TEXTURE, 100), nullptr);
        EXPECT_EQ(m.findParameter(100), nullptr) << "a block entry without data counts as absent";
    }
}

TEST_F(MaterialDraw, ConstantMembersStayInsideTheirBlock)
{
    auto m = withBlock();
    float* block = m->findParameter(kMaterialBlockSlot);
    ASSERT_NE(block, nullptr);
    m->setBaseColor({0.25f, 0.5f, 0.75f, 0.125f});
    m->setUVScale({2.0f, 3.0f});
    m->setUVOffset({4.0f, 5.0f});
    EXPECT_EQ(block[3], 0.125f);
    EXPECT_EQ(block[8], 2.0f);
    EXPECT_EQ(block[13], 3.0f);
    EXPECT_EQ(block[11], 4.0f);
    EXPECT_EQ(block[15], 5.0f);
    EXPECT_EQ(m->getUVScale(), (Material::UV{2.0f, 3.0f}));

    const uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two rows of three columns: rows lie four floats apart.
    m->setMemberRows(kMaterialBlockSlot, member(4, 2, 3), words);
    EXPECT_EQ(std::bit_cast<uint32_t>(block[4]), 1u);
    EXPECT_EQ(std::bit_cast<uint32_t>(block[6]), 3u);
    EXPECT_EQ(block[7], 0.0f) << "the fourth column is not the member's";
    EXPECT_EQ(std::bit_cast<uint32_t>(block[8]), 4u);
    m->setIntMember(kMaterialBlockSlot, member(12), 7);
    EXPECT_EQ(std::bit_cast<int32_t>(block[12]), 7);

    // A member reaching past float 15 writes nothing.
    const std::vector<float> before(block, block + 16);
    m->setMember(kMaterialBlockSlot, member(14, 1, 4), words);
    m->setMemberRows(kMaterialBlockSlot, member(10, 2, 4), words);
    m->setFloatMember(kMaterialBlockSlot, member(16), 9.0f);
    EXPECT_EQ(std::vector<float>(block, block + 16), before);
}

// setupDraw by layer mask and pass: the part count, the scene pass, and
// the technique and variant it leaves on the list.
TEST_F(MaterialDraw, SetupDrawByLayerAndPass)
{
    constexpr uint32_t kOwn = 0x1234A001;
    const struct {
        const char* name;
        uint16_t layers;
        uint32_t pass;
        float alpha, rop;
        bool translucentOther, depthSwitchOther, velocityOff;
        uint32_t parts, scenePass, technique, variant;
    } cases[] = {
        {"common", 0x1, 12, 1.0f, 1.0f, false, false, false, 1, 12, kOwn, 0},
        {"alpha just visible", 0x1, 12, 0.001f, 1.0f, false, false, false, 1, 12, kOwn, 0},
        {"alpha invisible", 0x1, 12, 0.0009f, 1.0f, false, false, false, 0, 12, 0, 255},
        {"pass 24 as given", 0x800, 24, 1.0f, 1.0f, false, false, false, 1, 24, kOwn, 0},
        {"pass 25 takes the default pass", 0x2, 25, 1.0f, 1.0f, false, false, false, 1, 12, kOwn, 0},
        {"translucent moves to pass 17", 0x1, 12, 1.0f, 0.5f, false, false, false, 1, 17, kOwn, 0},
        {"translucent, switch set: pass 13", 0x1, 12, 1.0f, 0.5f, true, false, false, 1, 13, kOwn, 0},
        {"pass 17, switch set: pass 13", 0x1, 17, 1.0f, 1.0f, true, false, false, 1, 13, kOwn, 0},
        {"velocity", 0x20, 12, 1.0f, 1.0f, false, false, false, 1, 12, Material::kVelocityTechnique, 1},
        {"velocity off in status", 0x20, 13, 1.0f, 1.0f, false, false, true, 1, 13, Material::kVelocityTechnique, 0},
        {"velocity pass 14", 0x20, 14, 1.0f, 1.0f, false, false, false, 0, 14, 0, 255},
        {"shadow cast pass 12", 0x8, 12, 1.0f, 1.0f, false, false, false, 1, 12, Material::kShadowCastTechnique, 0},
        {"shadow cast pass 21", 0x200, 21, 1.0f, 1.0f, false, false, false, 1, 21, Material::kShadowCastTechnique, 1},
        {"shadow cast pass 11", 0x8, 11, 1.0f, 1.0f, false, false, false, 0, 11, 0, 255},
        {"depth map pass 12", 0x4, 12, 1.0f, 1.0f, false, false, false, 1, 6, Material::kDepthMapTechnique, 0},
        {"point map pass 13", 0x100, 13, 1.0f, 1.0f, false, false, false, 1, 6, Material::kDepthMapTechnique, 3},
        {"depth map pass 17", 0x4, 17, 1.0f, 1.0f, false, false, false, 1, 6, Material::kDepthMapTechnique, 4},
        {"depth map translucent 12 to 17", 0x4, 12, 1.0f, 0.5f, false, false, false, 1, 6, Material::kDepthMapTechnique,
         4},
        {"depth map 17 with switch set", 0x4, 17, 1.0f, 1.0f, true, false, false, 1, 6, Material::kDepthMapTechnique,
         2},
        {"depth map 17, depth switch off", 0x4, 17, 1.0f, 1.0f, false, true, false, 0, 6, 0, 255},
        {"other layer", 0x40, 12, 1.0f, 1.0f, false, false, false, 0, 12, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.layers, c.rop);
        if (c.translucentOther)
            list.setRuleSlot(kTranslucent, kOther + 1);
        if (c.depthSwitchOther)
            list.setRuleSlot(kDepthMapSwitch, kOther + 1);
        if (c.velocityOff)
            list.setStatusWord(list.getStatusWord() | 1u << 10);
        auto m = withBlock(c.alpha);
        EXPECT_EQ(m->setupDraw(&list, c.pass), c.parts);
        EXPECT_EQ(pass(), c.scenePass);
        EXPECT_EQ(list.getState().techniqueId, c.technique);
        EXPECT_EQ(list.getVariant(), c.variant);
        if (c.parts) {
            EXPECT_EQ(list.getParam(kOther).mValue, 0x77u) << "parameters written";
            EXPECT_EQ(list.getState().techniqueIndexWord, (c.technique & 0xFFF) | c.variant << 16);
        }
    }
}

// Normal layers: technique and key, states, packed factor, alpha bits,
// the draw-wide blend slot, the lighting options and the blend switches.
TEST_F(MaterialDraw, RenderStatesOfTheNormalLayers)
{
    auto m = withBlock();
    // Stencil 0x33, alpha test on, function 5, alternative mode, ref 0x80.
    m->setSettings(0x33 | 1u << 8 | 5u << 9 | 1u << 13 | 0x80u << 14 | 12u << 26, 0, 0);
    m->setBlendState(mShaders->makeObjectCode(kBlend), {0.5f, 2.0f, -1.0f, 1.0f});
    prepare(0x1);
    ASSERT_EQ(m->setupDraw(&list, 12), 1u);
    const nDraw::DrawState& s = list.getState();
    EXPECT_EQ(s.materialKey, Material::kMaterialKey);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.blend), defaultOf(kBlend));
    EXPECT_EQ(s.blendFactor, 0x7Fu | 0xFFu << 8 | 0u << 16 | 0xFFu << 24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.depthStencil), defaultOf(kDepthStencil));
    EXPECT_EQ(s.pipelineFlags & 0xFF, 0x33u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.rasterizer), defaultOf(kRasterizer));
    const uint32_t word = list.getShaderWord();
    EXPECT_TRUE(word & cDraw::kShaderAlphaTest);
    EXPECT_TRUE(word & cDraw::kShaderDeviceAlpha);
    EXPECT_EQ((word >> cDraw::kAlphaFuncShift) & 0xFF, 5u);
    EXPECT_EQ((word >> cDraw::kAlphaRefShift) & 0xFF, 0x80u);
    EXPECT_EQ(list.getParam(kSceneTextureSwitch).mId & 0xFFF, kSceneTextureSwitch);
    EXPECT_EQ(list.getParam(kSceneTexture).mValue, 0u);

    // A draw-wide value of the blend slot wins over the material's.
    list.setParam(kBlend, defaultOf(kTranslucentBlend), 0);
    m->setupDraw(&list, 12);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().blend), defaultOf(kTranslucentBlend));

    const struct {
        const char* name;
        bool bruteForce, approximate, altOption, altAttribute, constantBlend;
        uint32_t lighting, altLighting;
        uint32_t blendSlot, factor;
    } cases[] = {
        {"plain", false, false, false, false, false, kLighting, kAltLighting, kBlend, 0xFF000000},
        {"brute force, full", true, false, false, false, false, kFullLighting, kAltLighting, kBlend, 0xFF000000},
        {"brute force, approximate", true, true, false, false, false, kApproximateLighting, kAltLighting, kBlend,
         0xFF000000},
        {"option bit without attribute", false, false, true, false, false, kLighting, kAltLighting, kBlend, 0xFF000000},
        {"option bit and attribute", false, false, true, true, false, kLighting, kAltLightingOption, kBlend,
         0xFF000000},
        {"constant blend", false, false, false, false, true, kLighting, kAltLighting, kConstantBlend, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = withBlock();
        plain->setSettings((c.constantBlend ? Material::kFlagConstantBlend : 0) | 12u << 26, 0,
                           c.altOption ? Material::kOptionAltLighting : 0);
        mScenes->mUseBruteForceLighting = c.bruteForce;
        mScenes->setUseApproximateLighting(c.approximate);
        render().setSceneAttribute(c.altAttribute ? 1u << 21 : 0);
        prepare(0x1);
        ASSERT_EQ(plain->setupDraw(&list, 12), 1u);
        EXPECT_EQ(list.getParam(kLighting).mId & 0xFFF, c.lighting);
        EXPECT_EQ(list.getParam(kLighting).mValue, defaultOf(c.lighting));
        EXPECT_EQ(list.getParam(kAltLighting).mId & 0xFFF, c.altLighting);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().blend), defaultOf(c.blendSlot));
        EXPECT_EQ(list.getState().blendFactor, c.factor);
    }
    mScenes->mUseBruteForceLighting = false;
    render().setSceneAttribute(0);
}

// Outline: channel ranges against StencilRef / 255, weights, the output
// block and the states of both variants.
TEST_F(MaterialDraw, OutlineChannels)
{
    const struct {
        const char* name;
        uint8_t stencil;
        float weights[4];
        uint32_t variantWord, stencilWord;
        bool draws;
        float outputs[4];
        uint32_t depthSlot;
    } cases[] = {
        {"no weights", 51, {0, 0, 0, 0}, 0, 0, false, {}, 0},
        {"in channel 1's range", 51, {1, 1, 0, 0}, 0, 0, true, {0, 1, 0, 0}, kOutlineDepth},
        {"in no enabled range", 51, {1, 0, 1, 1}, 0, 0, false, {}, 0},
        {"stencil switch", 51, {0, 0.5f, 0, 0}, 0, 1, true, {0, 1, 0, 0}, kOutlineStencil},
        {"variant 1", 255, {0, 0, 0, 2}, 1, 0, true, {0, 0, 0, 1}, kDepthStencil},
        {"variant 1 with stencil", 255, {0, 0, 0, 2}, 1, 1, true, {0, 0, 0, 1}, kOutlineStencilBack},
    };
    // Ranges: [0, 0.1], [0.15, 0.25], [0.5, 0.6], [0.9, 1].
    float outline[44] = {0.0f, 0.1f, 0, 0, 0.15f, 0.25f, 0, 0, 0.5f, 0.6f, 0, 0, 0.9f, 1.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(0x1000);
        outline[41] = std::bit_cast<float>(c.variantWord);
        outline[40] = std::bit_cast<float>(c.stencilWord);
        float channels[8] = {0, 0, 0, 0, c.weights[0], c.weights[1], c.weights[2], c.weights[3]};
        list.setParam(kOutlineBlock, reinterpret_cast<uintptr_t>(outline), 1);
        list.setParam(kOutlineOutput, reinterpret_cast<uintptr_t>(channels), 2);
        auto m = withBlock();
        m->setDepthStencilState(mShaders->makeObjectCode(kDepthStencil), c.stencil);
        ASSERT_EQ(m->setupDraw(&list, 12), c.draws ? 1u : 0u);
        EXPECT_EQ(list.getState().techniqueId, Material::kOutlineTechnique);
        EXPECT_EQ(list.getVariant(), c.variantWord);
        if (!c.draws)
            continue;
        const auto* block = reinterpret_cast<const float*>(list.getParam(kOutlineOutput).mValue);
        ASSERT_NE(block, channels) << "a new block in command memory";
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(block[k], c.outputs[k]) << k;
            EXPECT_EQ(block[4 + k], c.weights[k]) << k;
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().depthStencil), defaultOf(c.depthSlot));
        EXPECT_EQ(list.getState().pipelineFlags & 0xFF, c.stencil);
        if (c.variantWord == 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().blend), defaultOf(kOutlineBlend));
        }
    }
}

// Depth map: the blend table by layer and mode, and the skip switch; shadow
// cast: the rasterizer table by the material's cull field.
TEST_F(MaterialDraw, DepthMapBlendAndShadowCastRasterizerTables)
{
    const struct {
        uint16_t layers;
        uint32_t pass, mode, blendSlot;
    } blends[] = {
        {0x4, 12, 0, 602}, {0x100, 12, 0, 603}, {0x4, 13, 1, 606}, {0x100, 13, 1, 607},
        {0x4, 17, 0, 604}, {0x100, 21, 0, 605}, {0x4, 21, 1, 608}, {0x100, 17, 1, 609},
    };
    for (const auto& c : blends) {
        SCOPED_TRACE(testing::Message() << "layers " << c.layers << " pass " << c.pass << " mode " << c.mode);
        prepare(c.layers);
        const uint32_t mode[4] = {c.mode, 0, 0, 0};
        list.setParam(kDepthMapMode, reinterpret_cast<uintptr_t>(mode), 1);
        auto m = withBlock();
        ASSERT_EQ(m->setupDraw(&list, c.pass), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().blend), defaultOf(c.blendSlot));
        EXPECT_EQ(list.getState().blendFactor, 0xFFFFFFFFu);
    }
    // Flag bit 25 (set on a new material) skips passes 12 and 13 while
    // slot 588's first word is set.
    const uint32_t skip[4] = {1, 0, 0, 0};
    for (bool bit25 : {true, false}) {
        prepare(0x4);
        list.setParam(kDepthMapSkip, reinterpret_cast<uintptr_t>(skip), 1);
        auto m = withBlock();
        if (!bit25)
            m->setSettings(12u << 26, 0, 0);
        EXPECT_EQ(m->setupDraw(&list, 12), bit25 ? 0u : 1u) << bit25;
        EXPECT_EQ(m->setupDraw(&list, 17), 1u) << "translucent passes are not skipped";
    }

    nDraw::RasterizerState* table[3] = {reinterpret_cast<nDraw::RasterizerState*>(defaultOf(kOther + 2)),
                                        reinterpret_cast<nDraw::RasterizerState*>(defaultOf(kOther + 3)),
                                        reinterpret_cast<nDraw::RasterizerState*>(defaultOf(kOther + 4))};
    const struct {
        uint32_t rasterizer;
        bool withTable;
        nDraw::RasterizerState* expected;
    } rasterizers[] = {
        {kRasterizer, true, table[0]}, // cull field 0
        {kOther + 3, true, table[1]},  // cull field 1
        {kOther + 4, true, table[2]},  // cull field 2
        {0, true, table[2]},           // no rasterizer reads as 2
        {kOther + 3, false, reinterpret_cast<nDraw::RasterizerState*>(defaultOf(kOther + 3))},
    };
    for (const auto& c : rasterizers) {
        SCOPED_TRACE(testing::Message() << "rasterizer " << c.rasterizer << " table " << c.withTable);
        prepare(0x8);
        if (c.withTable)
            list.setParam(kShadowRasterizers, reinterpret_cast<uintptr_t>(table), 1);
        auto m = withBlock();
        m->setRasterizerState(c.rasterizer ? mShaders->makeObjectCode(c.rasterizer) : 0);
        ASSERT_EQ(m->setupDraw(&list, 13), 1u);
        EXPECT_EQ(list.getState().rasterizer, c.expected);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.getState().depthStencil), defaultOf(kDepthStencil));
        EXPECT_EQ(list.getState().pipelineFlags & 0xFF, 0u);
    }
}

// Textures and state objects are held by reference; replacing by the same
// changes nothing, none clears; a clone shares them by reference and has
// its own constant data.
TEST_F(MaterialDraw, TextureReplacementAndClone)
{
    auto* a = new nDraw::Texture(8, 8, 1, 1, 21, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0);
    auto* b = new nDraw::Texture(8, 8, 1, 1, 21, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0);
    const uint32_t baseTexture = mShaders->makeObjectCode(kBaseTextureSlot);
    {
        auto m = withBlock();
        std::vector<Parameter> entries = m->getParameters();
        entries[0].mValue = 32;
        entries.push_back(
            {entryWord(Material::PARAM_TEXTURE, kBaseTextureSlot), reinterpret_cast<uintptr_t>(a), baseTexture});
        entries.push_back({entryWord(Material::PARAM_TEXTURE, kSceneTexture), 0, 0});
        entries.push_back({entryWord(Material::PARAM_STATE, kOther + 2), defaultOf(kOther + 2),
                           mShaders->makeObjectCode(kOther + 2)});
        std::vector<uint8_t> data(96);
        std::memcpy(data.data() + 32, m->findParameter(kMaterialBlockSlot), 64);
        m->setParameterTable(entries, data, true);
        EXPECT_EQ(a->getRefCount(), 2);
        auto* state = reinterpret_cast<nDraw::RasterizerState*>(defaultOf(kOther + 2));
        EXPECT_EQ(state->getRefCount(), 2);

        m->setBaseTexture(a);
        EXPECT_EQ(a->getRefCount(), 2) << "the same texture changes nothing";
        m->setBaseTexture(b);
        EXPECT_EQ(a->getRefCount(), 1);
        EXPECT_EQ(b->getRefCount(), 2);
        EXPECT_EQ(m->getBaseTexture(), b);
        EXPECT_EQ(m->findEntry(Material::PARAM_TEXTURE, kBaseTextureSlot)->mId,
                  (Material::kBaseTexture & ~0xFFFu) | (b->getIdentifier() & 0xFFF));
        nDraw::Texture* out[4] = {};
        EXPECT_EQ(m->getTextures(out, 4), 1u) << "empty entries are skipped";
        EXPECT_TRUE(m->setStateObject(kOther + 2, mShaders->makeObjectCode(kOther + 3)));
        EXPECT_EQ(state->getRefCount(), 1);

        m->setSettings(m->getSettings(1) | 0x5A | Material::kFlagConstantBlend, m->getSettings(2) | 0x7Fu << 22, 3);
        m->setAnimationSpeed(-2.0f);
        m->setBlendState(mShaders->makeObjectCode(kConstantBlend), {1.0f, 1.0f, 1.0f, 1.0f});
        m->setBaseColor({0.5f, 0.25f, 1.0f, 1.0f});
        std::unique_ptr<Material> copy(m->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(b->getRefCount(), 3);
        EXPECT_EQ(copy->getBaseTexture(), b);
        EXPECT_EQ(copy->getStencilRef(), 0x5A);
        EXPECT_EQ(copy->getId(), 0x7Fu);
        EXPECT_EQ(copy->getSettings(3), 3u);
        EXPECT_FALSE(copy->getSettings(1) & Material::kFlagConstantBlend) << "bit 22 is a new material's";
        EXPECT_EQ(copy->getAnimationSpeed(), -2.0f);
        EXPECT_EQ(copy->getBlendState(), m->getBlendState());
        EXPECT_EQ(copy->getBlendFactor()[0], 0.0f) << "the blend factor is a new material's";
        EXPECT_EQ(copy->getBaseColor().y, 0.25f);
        copy->setBaseColor({0, 0, 0, 1});
        EXPECT_EQ(m->getBaseColor().y, 0.25f) << "own constant data";
        EXPECT_NE(copy->findEntry(Material::PARAM_SWITCH, kOther), nullptr) << "lists rebuilt";

        m->setBaseTexture(nullptr);
        const Parameter* cleared = m->findEntry(Material::PARAM_TEXTURE, kBaseTextureSlot);
        EXPECT_EQ(cleared->mValue, 0u);
        EXPECT_EQ(cleared->mId, 0u);
        EXPECT_EQ(b->getRefCount(), 2);
    }
    EXPECT_EQ(b->getRefCount(), 1) << "the materials let go of their textures";
    a->release();
    b->release();
}

// The switches, by option.
TEST_F(MaterialDraw, SwitchSelection)
{
    auto m = withBlock();
    ASSERT_TRUE(m->setSwitch(mShaders->makeObjectCode(kOther), mShaders->makeObjectCode(kOther + 1)));
    const Parameter* p = m->findEntry(Material::PARAM_SWITCH, kOther);
    EXPECT_EQ(p->mValue, defaultOf(kOther + 1));
    EXPECT_EQ(p->mId, sShader2::selectId(mShaders->makeObjectCode(kOther), mShaders->makeObjectCode(kOther + 1)));
    EXPECT_EQ(m->getSwitchOption(kOther), mShaders->makeObjectCode(kOther + 1));
}

// Animation: four auto-play slots, loop, stop and backwards, the values
// written into the material, and both ways they reach a draw.
class MaterialPlayback : public MaterialDraw {
protected:
    // A float track writing keys (0, 0) and (10, 1), linear, to base
    // colour red.
    static std::vector<uint32_t> redTrack(uint32_t block)
    {
        return {block,
                Animation::TRACK_FLOAT | Animation::INTERP_LINEAR << 4 | 2u << 8,
                member(0),
                0,
                std::bit_cast<uint32_t>(0.0f),
                10,
                std::bit_cast<uint32_t>(1.0f)};
    }
    using Animation = nDraw::Animation;
    Animation* make(std::vector<kx::test::AnimationSequenceDesc> sequences)
    {
        const std::vector<uint8_t> block = kx::test::buildAnimationBlock(sequences);
        Animation* a = Animation::create(block, {});
        if (a)
            a->resolveCodes(*mShaders);
        return a;
    }
};

TEST_F(MaterialPlayback, SlotsPlayLoopStopAndRunBackwards)
{
    const uint32_t block = mShaders->makeObjectCode(kMaterialBlockSlot);
    std::vector<kx::test::AnimationSequenceDesc> sequences;
    for (uint32_t i = 0; i < 6; ++i)
        sequences.push_back({"s" + std::to_string(i), 100, i == 2 ? 0u : Animation::kSequenceAutoPlay, {}, {}});
    Animation* five = make(sequences);
    ASSERT_NE(five, nullptr);
    auto m = withBlock();
    m->setAnimation(five);
    five->release();
    const int16_t expected[4] = {0, 1, 3, 4};
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(m->getAnimationSlot(s).sequence, expected[s]) << s;
    EXPECT_EQ(m->getCBufferSystem(), nullptr) << "no animated blocks, no buffers";

    const struct {
        const char* name;
        uint32_t flags;
        float speed, start, dt, after, red;
    } cases[] = {
        {"looping wraps", Animation::kSequenceLoop, 1.0f, 90.0f, 30.0f, 20.0f, 1.0f},
        {"non-looping stops", 0, 1.0f, 90.0f, 30.0f, 100.0f, 1.0f},
        {"backwards through 0", Animation::kSequenceLoop, -1.0f, 5.0f, 10.0f, 95.0f, 0.5f},
        {"backwards stops at 0", 0, -2.0f, 5.0f, 10.0f, 0.0f, 0.5f},
        {"half way", 0, 1.0f, 2.5f, 1.0f, 3.5f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Animation* a = make({{"run", 100, c.flags, {block}, {redTrack(block)}}});
        ASSERT_NE(a, nullptr);
        auto mat = withBlock();
        mat->setAnimation(a);
        a->release();
        ASSERT_NE(mat->getCBufferSystem(), nullptr);
        EXPECT_TRUE(mat->hasAnimatedConstants());
        mat->setAnimationSlot(0, 0);
        mat->setAnimationSpeed(c.speed);
        // Reach the start time in one step, then evaluate and advance.
        mat->updateAnimation(c.start / c.speed);
        EXPECT_FLOAT_EQ(mat->getAnimationSlot(0).time, c.start);
        mat->updateAnimation(c.dt);
        EXPECT_FLOAT_EQ(mat->getAnimationSlot(0).time, c.after);
        EXPECT_FLOAT_EQ(mat->getBaseColor().x, c.red);
    }
}

TEST_F(MaterialPlayback, AnimatedBlocksReachDrawsByBakeOrBuffers)
{
    const uint32_t block = mShaders->makeObjectCode(kMaterialBlockSlot);
    const uint32_t other = mShaders->makeObjectCode(kOutlineOutput); // animated, but not the material's
    Animation* a = make({{"run", 100, Animation::kSequenceAutoPlay, {block, other}, {redTrack(block)}}});
    ASSERT_NE(a, nullptr);
    auto m = withBlock();
    m->setAnimation(a);
    a->release();
    m->updateAnimation(5.0f);
    m->updateAnimation(0.0f);
    ASSERT_FLOAT_EQ(m->getBaseColor().x, 0.5f);
    const float* own = m->findParameter(kMaterialBlockSlot);

    // Bake: a copy of the slot's block in command memory per draw.
    prepare(0x1);
    ASSERT_EQ(m->setupDraw(&list, 12), 1u);
    const auto* baked = reinterpret_cast<const float*>(list.getParam(kMaterialBlockSlot).mValue);
    ASSERT_NE(baked, nullptr);
    EXPECT_NE(baked, own);
    EXPECT_EQ(std::vector<float>(baked, baked + 16), std::vector<float>(own, own + 16));

    // Buffers: this parity's region; a block the material lacks keeps its
    // (empty) region too.
    m->setBake(false);
    m->applyAnimationToBuffers();
    prepare(0x1);
    ASSERT_EQ(m->setupDraw(&list, 12), 1u);
    nDraw::CBuffer* buffer = m->getCBufferSystem()->getAnimatedBuffer();
    const float* region = buffer->findRegion(block, render().getBufferIndex());
    EXPECT_EQ(list.getParam(kMaterialBlockSlot).mValue, reinterpret_cast<uintptr_t>(region));
    EXPECT_EQ(std::vector<float>(region, region + 16), std::vector<float>(own, own + 16));
    EXPECT_EQ(list.getParam(kOutlineOutput).mValue,
              reinterpret_cast<uintptr_t>(buffer->findRegion(other, render().getBufferIndex())));
}

} // namespace
