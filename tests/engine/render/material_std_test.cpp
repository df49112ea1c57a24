#include "engine/render/material_std.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/scene.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using nDraw::MaterialStd;
using nDraw::Scene;

constexpr uint32_t kLightPrePass = Scene::ATTR_LIGHT_PREPASS;
constexpr uint32_t kTransparent = Scene::ATTR_LIGHT_PREPASS | Scene::ATTR_TRANSPARENT;

// A package with the standard material's slots and options at their
// indices, a list over it and a scene set-up made per case.
class MaterialStdDraw : public kx::test::RenderFixture {
protected:
    MaterialStdDraw()
    {
        const std::map<uint32_t, char> objects = {
            {0x20C, 'b'}, {0x358, 't'}, {0x359, 't'}, {0x35B, 't'}, {0x54F, 'f'}, {0x550, 'f'}, {0x551, 'f'},
            {0x553, 'f'}, {0x554, 'f'}, {0x555, 'f'}, {0x556, 'f'}, {0x557, 'f'}, {0x558, 'f'}, {0x559, 'f'},
            {0x565, 'f'}, {0x56F, 'f'}, {0x577, 'f'}, {0x581, 'f'}, {0x58E, 'f'}, {0x5B6, 'f'}, {0x5BC, 'f'},
            {0x5C0, 'f'}, {0x5CB, 'f'}, {0x5D7, 'f'}, {0x6ED, 'f'}, {0x6EE, 'f'}, {0x6EF, 'f'}, {0x89A, 'f'}};
        for (const auto& [index, kind] : objects) {
            mBuilder.padTo(index);
            const std::string name = "obj" + std::to_string(index);
            const uint32_t added = kind == 'b'   ? mBuilder.buffer(name, 4)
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
    ~MaterialStdDraw() override
    {
        mScene.reset();
        for (int i = 0; i < 3; ++i)
            frame();
    }
    // A set-up of attributes, variant (transparent mode) and mode (light
    // accumulation layout), current on the list in pass.
    void useScene(uint32_t attributes, int32_t variant, int32_t mode, uint32_t pass)
    {
        nDraw::SceneDesc d;
        d.width = 64;
        d.height = 32;
        d.attributes = attributes;
        d.transparentMode = variant;
        d.lightAccumulationLayout = mode;
        mScene = std::make_unique<Scene>(d);
        list.setScene(mScene.get());
        list.setScenePass(pass, true);
    }
    // The option a switch slot holds (its index), as set by rule.
    uint32_t optionIn(uint32_t slot) const { return list.getParam(slot).mId & sShader2::kIndexMask; }
    uint32_t pass() const { return list.getStateWord() & 0x1F; }
    // A material with settings word 1 (the offset row in bits 23-24),
    // word 2 and word 3.
    static std::unique_ptr<MaterialStd> material(uint32_t word1, uint32_t word2, uint32_t word3)
    {
        auto m = std::make_unique<MaterialStd>();
        m->setSettings(word1, word2, word3);
        return m;
    }

    kx::test::ShaderPackageBuilder mBuilder;
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<Scene> mScene;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
};

TEST_F(MaterialStdDraw, PartCountsByPassLayerAndSceneSetUp)
{
    const struct {
        const char* name;
        uint32_t attributes;
        uint32_t pass;
        uint16_t layers;
        uint32_t word2, word3;
        bool tangentRendering, suppressed, otherShading, noScene;
        uint32_t parts;
    } cases[] = {
        {"pass 12 with a light pre-pass set-up", kLightPrePass, 12, 1, 0, 0, false, false, false, false, 2},
        {"environment cubes too", kLightPrePass, 13, 0x10, 0, 0, false, false, false, false, 2},
        {"pass 15", kLightPrePass, 15, 1, 0, 0, false, false, false, false, 2},
        {"no scene set-up", kLightPrePass, 12, 1, 0, 0, false, false, false, true, 1},
        {"a set-up without the pre-pass", 0, 12, 1, 0, 0, false, false, false, false, 1},
        {"another layer", kLightPrePass, 12, 0x20, 0, 0, false, false, false, false, 1},
        {"render system switch on", kLightPrePass, 12, 1, 0, 0, false, true, false, false, 1},
        {"shading switch on another option", kLightPrePass, 12, 1, 0, 0, false, false, true, false, 1},
        {"pass 14", kLightPrePass, 14, 1, 0, 0, false, false, false, false, 1},
        {"pass 17 transparent with word 2 bit 30", kTransparent, 17, 1, 1u << 30, 0, false, false, false, false, 2},
        {"pass 17 without word 2 bit 30", kTransparent, 17, 1, 0, 0, false, false, false, false, 1},
        {"pass 17 without transparent targets", kLightPrePass, 17, 1, 1u << 30, 0, false, false, false, false, 1},
        {"pass-11 part", kLightPrePass | Scene::ATTR_TANGENT, 12, 1, 0, 1, true, false, false, false, 3},
        {"pass-11 part, switch off", kLightPrePass | Scene::ATTR_TANGENT, 12, 1, 0, 1, false, false, false, false, 2},
        {"pass-11 part alone", Scene::ATTR_TANGENT, 13, 1, 0, 1, true, false, false, false, 2},
        {"pass-11 part not in pass 15", kLightPrePass | Scene::ATTR_TANGENT, 15, 1, 0, 1, true, false, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.resetState();
        render().setTangentRendering(c.tangentRendering);
        render().setMaterialSetupPartOff(c.suppressed);
        useScene(c.attributes, 0, 0, c.pass);
        if (c.noScene)
            list.setScene(nullptr);
        list.setLayerMask(c.layers);
        if (c.otherShading)
            list.setRuleSlot(0x54F, 0x551);
        else
            list.setRuleSlot(0x54F, 0x550);
        EXPECT_EQ(material(0, c.word2, c.word3)->setupDraw(&list, c.pass), c.parts);
    }
}

// The base draws nothing in the scene-only layer: there the scene set-up
// alone draws the material, in passes 12 and 13, under mode 3.
TEST_F(MaterialStdDraw, SceneOnlyLayerDrawsUnderTheSetUpAlone)
{
    const struct {
        uint32_t pass, parts;
    } cases[] = {{12, 1}, {13, 1}, {14, 0}, {17, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass);
        list.resetState();
        useScene(kLightPrePass, 0, 0, c.pass);
        list.setLayerMask(0x4000);
        EXPECT_EQ(material(0, 0, 0)->setupDraw(&list, c.pass), c.parts);
        EXPECT_EQ(list.getVariant(), c.parts ? 3 : 255);
        EXPECT_EQ(list.getState().techniqueId, c.parts ? MaterialStd::kKind : 0u);
    }
}

// The set-up part binds by the set-up's variant and mode: pass 17 its
// transparent targets and offset row, the other passes the opaque ones.
TEST_F(MaterialStdDraw, SetUpPartBindingsByVariantModeAndOffsetRow)
{
    const struct {
        uint32_t pass;
        int32_t variant, mode;
        uint32_t row;
        uint32_t transparentOption, lightingOption;
        uint32_t accumulation[2];
        uint32_t expectedRow;
    } cases[] = {
        {17, 0, 0, 0, 0x554, 0x557, {9, 0}, 0}, {17, 1, 1, 1, 0x555, 0x558, {9, 0}, 1},
        {17, 2, 2, 2, 0x556, 0x559, {9, 0}, 2}, {17, 7, 2, 3, 0x556, 0x559, {9, 0}, 2},
        {12, 0, 0, 0, 0x553, 0x557, {7, 0}, 0}, {13, 1, 2, 0, 0x553, 0x559, {7, 0}, 0},
        {15, 0, 5, 0, 0x553, 0x551, {7, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << " variant " << c.variant << " mode " << c.mode
                                        << " row " << c.row);
        list.resetState();
        useScene(kTransparent, c.variant, c.mode, c.pass);
        list.setRuleSlot(0x54F, 0x54F);
        ASSERT_EQ(material(c.row << 23, 1u << 30, 0)->setupDraw(&list, c.pass), 2u);
        EXPECT_EQ(optionIn(0x553), c.transparentOption);
        EXPECT_EQ(optionIn(0x551), c.lightingOption);
        // A layout outside 0-2 makes no accumulation target: the slot
        // is emptied.
        const nDraw::Texture* accumulation = mScene->getPass(c.accumulation[0]).targets[c.accumulation[1]];
        EXPECT_EQ(list.getParam(0x358).mValue, reinterpret_cast<uintptr_t>(accumulation));
        if (accumulation) {
            EXPECT_EQ(list.getParam(0x358).mId,
                      (mShaders->makeObjectCode(0x358) & ~0xFFFu) | (accumulation->getIdentifier() & 0xFFF));
        }
        if (c.pass == 17) {
            EXPECT_EQ(list.getParam(0x35B).mValue, reinterpret_cast<uintptr_t>(mScene->getPass(8).targets[1]));
            const auto* block = reinterpret_cast<const float*>(list.getParam(0x20C).mValue);
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(block[k], MaterialStd::kOffsetTable[c.expectedRow][k]) << k;
        } else {
            EXPECT_EQ(list.getParam(0x35B).mValue, mShaders->getDefaults()[0x35B].mValue);
        }
        const nDraw::Texture* second = mScene->getPass(c.pass == 17 ? 9 : 7).targets[1];
        if (c.mode == 2) {
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(list.getParam(0x359).mValue, reinterpret_cast<uintptr_t>(second));
        } else {
            EXPECT_EQ(list.getParam(0x359).mValue, mShaders->getDefaults()[0x359].mValue);
        }
    }
}

// Further parts: part 1 is the pass-11 part when the draw has one, any
// other part the set-up part, which moves pass 17's copies to pass 8 in
// reverse order, pass 15's to pass 5 and the rest to pass 4.
TEST_F(MaterialStdDraw, FurtherPartsSwitchPassStateAndStreams)
{
    const struct {
        const char* name;
        uint32_t pass, attributes, part, word3;
        bool altAttribute, noExtraPart;
        bool draws;
        uint32_t newPass, variant, shading;
        cDraw::StockStream stream;
        int32_t streamByte;
        bool reversed;
    } cases[] = {
        {"pass 11 part", 12, Scene::ATTR_TANGENT, 1, 1, false, false, true, 11, 0, 0x6ED, cDraw::STREAM_PASS11, 0,
         false},
        {"set-up part in pass 12", 12, 0, 1, 0, false, false, true, 4, 1, 0x6ED, cDraw::STREAM_NUM, -1, false},
        {"alternative shading", 12, 0, 2, 2, true, false, true, 4, 1, 0x6EE, cDraw::STREAM_NUM, -1, false},
        {"alternative shading needs the attribute", 13, 0, 1, 2, false, false, true, 4, 1, 0x6ED, cDraw::STREAM_NUM, -1,
         false},
        {"pass 15", 15, 0, 1, 0, false, false, true, 5, 1, 0x6EF, cDraw::STREAM_MAIN, 0, false},
        {"pass 17", 17, 0, 1, 0, false, false, true, 8, 2, 0x6ED, cDraw::STREAM_SECOND, 3, true},
        {"no extra part", 12, 0, 1, 0, false, true, false, 12, 255, 0x6ED, cDraw::STREAM_NUM, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.resetState();
        render().setTangentRendering(true);
        render().setSceneAttribute(c.altAttribute ? 1u << 21 : 0);
        useScene(c.attributes, 0, 0, c.pass);
        list.setListFlag(cDraw::LIST_NO_EXTRA_PART, c.noExtraPart);
        list.setListFlag(cDraw::LIST_REVERSE_PART, false);
        list.setRuleSlot(0x551, 0x558);
        auto m = material(1u << 23, 0, c.word3);
        EXPECT_EQ(m->setupPart(&list, c.part), c.draws);
        EXPECT_EQ(pass(), c.newPass);
        EXPECT_EQ(list.getVariant(), c.variant);
        EXPECT_EQ(optionIn(0x551), c.newPass == 11 ? 0x577u : 0x551u);
        if (c.draws) {
            EXPECT_EQ(list.getState().techniqueId, MaterialStd::kKind);
            EXPECT_EQ(optionIn(0x6ED), c.newPass == 11 ? 0x6EDu : c.shading);
        }
        if (c.stream != cDraw::STREAM_NUM) {
            EXPECT_EQ(list.getStockStream(c.stream), c.streamByte);
        }
        EXPECT_EQ((list.getListFlags() & cDraw::LIST_REVERSE_PART) != 0, c.reversed);
        if (c.newPass == 11) {
            EXPECT_EQ(optionIn(0x5D7), 0x89Au);
            m->endPart(&list, c.part);
            EXPECT_EQ(optionIn(0x5D7), 0x5D7u) << "back to its default";
        }
    }
    // Pass 17 with a set-up of another variant binds the first stream.
    list.resetState();
    list.setListFlag(cDraw::LIST_NO_EXTRA_PART, false);
    useScene(0, 1, 0, 17);
    ASSERT_TRUE(material(0, 0, 0)->setupPart(&list, 1));
    EXPECT_EQ(list.getStockStream(cDraw::STREAM_FIRST), 0);
    EXPECT_EQ(list.getStockStream(cDraw::STREAM_SECOND), -1);
    EXPECT_EQ(list.getStockStream(cDraw::STREAM_FIXED), 0);
}

} // namespace
