#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/framework/unit_system.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/screen_space.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

// Counts its draws into the screen-space branch.
class CountingUnit : public cUnit {
public:
    void draw(cDraw*) override { ++mDraws; }
    int mDraws = 0;
};

// Keeps the camera of the list it draws into.
class CameraProbe : public cUnit {
public:
    CameraProbe()
    {
        setState(STATE_ACTIVE);
        setDrawView(1u << 7);
        setDrawMode(1);
    }
    void draw(cDraw* list) override
    {
        mView = *list->getViewMatrix();
        mProjection = *list->getProjectionMatrix();
        mViewport = list->getViewport();
    }
    KxMatrix44 mView{};
    KxMatrix44 mProjection{};
    nDraw::DrawRect mViewport;
};

class ScreenSpaceTest : public kx::test::RenderFixture {
protected:
    ScreenSpaceTest()
    {
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 18);
        frame();
        render().beginFrame();
        list.beginList(tags.data(), uint32_t(tags.size()));
    }
    ~ScreenSpaceTest() override { render().endFrame(); }

    std::vector<cDraw::Tag> tags = std::vector<cDraw::Tag>(4096);
    cDraw list;
    sPrimitive primitives{1u << 20, 48 * 256};
};

TEST_F(ScreenSpaceTest, TheDefaultViewIsShownAsAQuadInPass23)
{
    sUnit units(4, 64);
    auto* probe = new CameraProbe;
    units.addBottom(1, probe, 0);
    uScreenSpace unit;
    EXPECT_TRUE(unit.getDraw());
    EXPECT_EQ(unit.getDrawMode(), 1u) << "its mTransMode";
    EXPECT_EQ(unit.getColorTarget(), nullptr) << "textures come with init";
    unit.init();
    ASSERT_NE(unit.getColorTarget(), nullptr);
    EXPECT_EQ(unit.getColorTarget()->getWidth(), 512u);
    EXPECT_EQ(unit.getColorTarget()->getHeight(), 512u);
    EXPECT_EQ(unit.getColorTarget()->getFormat(), uScreenSpace::kColourFormat);
    ASSERT_NE(unit.getDepthTexture(), nullptr);
    EXPECT_EQ(unit.getDepthTexture()->getFormat(), uScreenSpace::kDepthFormat);
    ASSERT_NE(unit.getTempColor(), nullptr);
    EXPECT_EQ(unit.getDistortionTexture(), nullptr);

    ASSERT_EQ(sPrimitive::begin(&list, nullptr, 0, 0), 0u);
    unit.draw(&list);
    ASSERT_EQ(list.getBranchNum(), 1u);
    EXPECT_STREQ(list.getBranch(0)->mpName, "Screen Space");
    EXPECT_GT(list.getBranch(0)->mTagNum, 0u) << "its clears";
    // Units drew under the camera from (0, 0, -100) towards the origin
    // with a 45 degree field of view, over the whole 512 x 512 target.
    EXPECT_FLOAT_EQ(std::abs(probe->mView.m[3][2]), 100.0f);
    EXPECT_NEAR(probe->mProjection.m[1][1], 1.0f / std::tan(22.5f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_EQ(probe->mViewport, (nDraw::DrawRect{0, 0, 512, 512}));

    // The quad, field by field.
    const cPrim& prim = *primitives.getPrim(0);
    ASSERT_EQ(prim.getTagList().getTopNum(), 1u);
    const PrimTagKey& key = prim.getTagList().getTopKeys()[0];
    const PrimTag& tag = *primitives.getTagManager()->getTag(key.mTag);
    EXPECT_EQ(tag.getKind(), 11u);
    EXPECT_EQ(tag.getBlendMode(), 0u);
    ASSERT_NE(tag.getTextureHandle(), 0u);
    const PrimTexSet& set = primitives.getTexHandleManager()->getEntry(tag.getTextureHandle());
    EXPECT_EQ(set.mFlags, PrimTexSet::TEXTURE0_DEVICE);
    EXPECT_EQ(set.mpTexture[0], unit.getColorTarget());
    EXPECT_EQ(tag.mFlags, 12u);
    EXPECT_EQ(tag.mVertexNum, 4u);
    EXPECT_EQ(tag.mIndexNum, 6u);
    EXPECT_EQ(key.mKey >> PrimTag::kPassShift, 23u);
    EXPECT_EQ(key.mKey >> PrimTag::kDepthShift & PrimTag::kDepthMask, 0u) << "automatic depth";
    const float corners[4][2] = {{50, 50}, {50, 250}, {250, 50}, {250, 250}};
    const uint32_t uv[4] = {0, 4096u << 16, 4096u, 4096u | 4096u << 16};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t words[8];
        std::memcpy(words, tag.mpVertex + i * cPrimBuffer::kVertexSize, sizeof(words));
        float position[3];
        std::memcpy(position, words, sizeof(position));
        EXPECT_FLOAT_EQ(position[0], corners[i][0]) << i;
        EXPECT_FLOAT_EQ(position[1], corners[i][1]) << i;
        EXPECT_EQ(words[3], unit.getPoint(3).mColor) << i;
        EXPECT_EQ(words[4], uv[i]) << i;
        EXPECT_EQ(words[5], uScreenSpace::kQuadWord) << i;
    }
    sPrimitive::draw(&list, nullptr, 0);
}

TEST_F(ScreenSpaceTest, QuadDepthRules)
{
    const struct {
        int32_t depth;
        uint32_t tags;
        uint32_t key;
    } cases[] = {{uScreenSpace::kAutomaticDepth, 1, 0}, {40, 1, 40}, {-1, 0, 0}, {40000, 1, 32766}};
    for (const auto& c : cases) {
        uScreenSpace unit;
        unit.init();
        unit.mDepth = c.depth;
        unit.mPass = 17;
        sPrimitive::begin(&list, nullptr, 0, 0);
        unit.draw(&list);
        const cPrimTagList& tagList = primitives.getPrim(0)->getTagList();
        ASSERT_EQ(tagList.getTopNum(), c.tags) << c.depth;
        if (c.tags) {
            EXPECT_EQ(tagList.getTopKeys()[0].mKey >> PrimTag::kDepthShift & PrimTag::kDepthMask, c.key) << c.depth;
        }
        sPrimitive::draw(&list, nullptr, 0);
    }
}

TEST_F(ScreenSpaceTest, SizeAndRenderTargetChangesRemakeTheTextures)
{
    uScreenSpace unit;
    unit.init();
    unit.setTextureSizeIndex(0);
    ASSERT_NE(unit.getColorTarget(), nullptr);
    EXPECT_EQ(unit.getColorTarget()->getWidth(), 128u);
    unit.setTextureSizeIndex(6);
    EXPECT_EQ(unit.getTextureSizeIndex(), 0u) << "no such size: ignored";
    EXPECT_EQ(unit.getColorTarget()->getWidth(), 128u);
    unit.setDistortionEnabled(true);
    ASSERT_NE(unit.getDistortionTexture(), nullptr);
    EXPECT_EQ(unit.getDistortionTexture()->getWidth(), 128u);
    unit.setTextureSizeIndex(5);
    EXPECT_EQ(unit.getColorTarget(), nullptr) << "size 0: no own textures";
    EXPECT_EQ(unit.getDepthTexture(), nullptr);
    EXPECT_EQ(unit.getDistortionTexture(), nullptr);
    unit.setTextureSizeIndex(3);
    EXPECT_EQ(unit.getColorTarget()->getWidth(), 1024u);

    auto* target = new rRenderTargetTexture;
    ASSERT_TRUE(target->createTarget(1, 64, 32, 1, 39, false));
    unit.setRenderTarget(target);
    EXPECT_EQ(target->getRefCount(), 2);
    EXPECT_EQ(unit.getColorTarget(), nullptr);
    ASSERT_NE(unit.getDepthTexture(), nullptr);
    EXPECT_EQ(unit.getDepthTexture()->getWidth(), 64u);
    EXPECT_EQ(unit.getDepthTexture()->getHeight(), 32u);
    EXPECT_EQ(unit.getDistortionTexture()->getWidth(), 64u);
    unit.setTextureSizeIndex(1);
    EXPECT_EQ(unit.getTextureSizeIndex(), 3u) << "a target is set: no change";
    EXPECT_EQ(unit.getColorTarget(), nullptr);
    unit.setRenderTarget(nullptr);
    EXPECT_EQ(target->getRefCount(), 1);
    ASSERT_NE(unit.getColorTarget(), nullptr) << "own textures back at the current size";
    EXPECT_EQ(unit.getColorTarget()->getWidth(), 1024u);
    target->release();
}

TEST_F(ScreenSpaceTest, OnlyMatchingUnitsDrawIntoTheView)
{
    sUnit units(4, 64);
    uScreenSpace* view = new uScreenSpace;
    view->setState(cUnit::STATE_ACTIVE);
    view->mSceneView = 0x6; // two views: the list's view stays
    view->mSceneDrawMode = 0x3;
    units.addBottom(0, view, 0);
    const struct {
        const char* what;
        uint32_t state;
        uint32_t views;
        uint32_t mode;
        bool draw;
        bool shown;
        int draws;
    } cases[] = {
        {"matching", cUnit::STATE_ACTIVE, 0x4, 0x2, true, true, 1},
        {"other view", cUnit::STATE_ACTIVE, 0x1, 0x2, true, true, 0},
        {"other mode", cUnit::STATE_ACTIVE, 0x2, 0x4, true, true, 0},
        {"not drawn", cUnit::STATE_ACTIVE, 0x2, 0x1, false, true, 0},
        {"hidden", cUnit::STATE_ACTIVE, 0x2, 0x1, true, false, 0},
        {"initialising", cUnit::STATE_INIT, 0x2, 0x1, true, true, 0},
    };
    std::vector<CountingUnit*> added;
    for (const auto& c : cases) {
        auto* u = new CountingUnit;
        u->setState(c.state);
        u->setDrawView(c.views);
        u->setDrawMode(c.mode);
        u->setDraw(c.draw);
        u->setShown(c.shown);
        units.addBottom(1, u, 0);
        added.push_back(u);
    }
    view->init();
    list.setView(5);
    sPrimitive::begin(&list, nullptr, 0, 0);
    view->draw(&list);
    sPrimitive::draw(&list, nullptr, 0);
    for (uint32_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(added[i]->mDraws, cases[i].draws) << cases[i].what;
    EXPECT_EQ(list.getView(), 5u) << "more than one view bit";
}

} // namespace

namespace {

TEST_F(ScreenSpaceTest, PostStepsFilterThroughTheTemporaryTextureAndWriteDepthIntoAlpha)
{
    kx::test::ShaderPackageBuilder b;
    const uint32_t fxaa = b.id(b.technique("TScreenSpaceFXAA", std::vector<rShader2::Pass>(1)));
    const uint32_t toAlpha[2] = {b.id(b.technique("TScreenSpaceDepthToAlpha", std::vector<rShader2::Pass>(1))),
                                 b.id(b.technique("TScreenSpaceDepthToAlphaFXAA", std::vector<rShader2::Pass>(1)))};
    const uint32_t source = b.id(b.texture("TexScreenSpaceSource"));
    const uint32_t depthInput = b.id(b.texture("TexScreenSpaceDepth"));
    const uint32_t quadLayout[5] = {b.id(b.layout("VertexScreenQuad", 1))};
    sShader2 shaders(b.build(), false);
    // The render system's screen quads name their layout by a fixed code.
    const uint32_t screenLayout[5] = {0x6388DB4B};
    const uint32_t inputs[2] = {source, depthInput};
    kx::test::cacheTechniquePrograms(shaders, 0, {&fxaa, 1}, screenLayout, inputs);
    kx::test::cacheTechniquePrograms(shaders, 1, toAlpha, quadLayout, inputs);

    list.resetState();
    uScreenSpace unit;
    unit.setTextureSizeIndex(0); // 128 x 128
    nDraw::Texture* colour = unit.getColorTarget();
    ASSERT_NE(colour, nullptr);
    const struct {
        bool fxaa;
        bool depthToAlpha;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& row : rows) {
        unit.mFXAA = row.fxaa;
        unit.mDepthToAlpha = row.depthToAlpha;
        list.resetList();
        unit.draw(&list);
        ASSERT_EQ(list.getBranchNum(), 1u);
        const cDraw::BranchCommand* branch = list.getBranch(0);
        const std::span<const cDraw::Tag> tags(branch->mpTags, branch->mTagNum);
        uint32_t copies = 0;
        for (const cDraw::Tag& tag : tags) {
            const auto* copy = static_cast<const cDraw::CopyCommand*>(render().getCommand(tag.mValue));
            if ((copy->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_COPY &&
                copy->mpTexture == unit.getTempColor())
                ++copies;
        }
        EXPECT_EQ(copies, row.fxaa ? 1u : 0u) << "the view copied for FXAA";
        const std::vector<const cDraw::DrawCommand*> drawn = draws(tags);
        ASSERT_EQ(drawn.size(), uint32_t(row.fxaa) + uint32_t(row.depthToAlpha)) << row.fxaa << row.depthToAlpha;
        for (const cDraw::Tag& tag : tags) {
            const auto* draw = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
            if (std::find(drawn.begin(), drawn.end(), draw) != drawn.end()) {
                EXPECT_EQ(tag.mKey >> 27, 24u) << "after the units";
            }
        }
        if (row.fxaa) {
            // The filter reads the copy and writes the view with its depth.
            EXPECT_EQ(drawn[0]->mpSnapshot->colour[0], colour->getRenderTargetView(0));
            EXPECT_NE(drawn[0]->mpSnapshot->depth, nullptr);
            ASSERT_EQ(drawn[0]->mpShader->valueNum, 2u);
            EXPECT_EQ(drawn[0]->mpShader->values[0], reinterpret_cast<uintptr_t>(unit.getTempColor()));
        }
        if (row.depthToAlpha) {
            // The colour view alone, the depth texture as input, the
            // film's strip.
            const cDraw::DrawCommand* d = drawn.back();
            EXPECT_EQ(d->mpSnapshot->colour[0], colour->getRenderTargetView(0));
            EXPECT_EQ(d->mpSnapshot->depth, nullptr);
            ASSERT_EQ(d->mpShader->valueNum, 2u);
            EXPECT_EQ(d->mpShader->values[1], reinterpret_cast<uintptr_t>(unit.getDepthTexture()));
            const kx::test::Quad expected = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
            EXPECT_EQ(quads(tags).back(), expected);
        }
    }
}

} // namespace
