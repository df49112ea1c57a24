#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/effect/projection_effect.h"
#include "engine/render/draw.h"
#include "engine/render/projection_texture.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

// Records the alphas it was drawn with and the camera then in force.
struct CountingGenerator : uEffect::Generator {
    void draw(cDraw* list, float alpha, void* buffer) override
    {
        alphas.push_back(alpha);
        buffers.push_back(buffer);
        const KxMatrix44* camera = list->getViewProjectionMatrix();
        cameras.push_back(camera ? *camera : KxMatrix44());
    }
    std::vector<float> alphas;
    std::vector<void*> buffers;
    std::vector<KxMatrix44> cameras;
};

TEST(ProjectionEffect, OneProjectorTakesEveryForwardedSetting)
{
    uProjectionEffect e;
    e.setViewWidth(300);
    e.setFadeOutStart(500);
    e.setDrawPass(13);
    e.setViewPos({1, 2, 3});
    EXPECT_EQ(e.getProjector(), nullptr);
    e.setProjectionTexture(true);
    uProjectionTexture* p = e.getProjector();
    ASSERT_NE(p, nullptr);
    e.setProjectionTexture(true);
    EXPECT_EQ(e.getProjector(), p) << "on twice makes one projector";
    EXPECT_EQ(p->mWidth, 300.0f);
    EXPECT_EQ(p->mFadeOutStart, 500.0f);
    EXPECT_EQ(p->mDrawPass, 13u);
    EXPECT_EQ(p->mCameraPos.y, 2.0f);
    // Later settings follow; the offset and distance stay with the effect.
    e.setColor({0.5f, 0, 0, 1});
    e.setViewFar(777);
    e.setBlendMode(1);
    EXPECT_EQ(p->mColor.x, 0.5f);
    EXPECT_EQ(p->mFar, 777.0f);
    EXPECT_EQ(p->mBlendMode, 1u);
    e.setProjectionTexture(false);
    EXPECT_EQ(e.getProjector(), nullptr);
}

TEST(ProjectionEffect, ViewDirectionIsNormalisedUnlessTiny)
{
    uProjectionEffect e;
    e.setProjectionTexture(true);
    e.setViewDir({0, 0, 2});
    EXPECT_EQ(e.getViewDir().z, 1.0f);
    EXPECT_EQ(e.getProjector()->mCameraDir.z, 1.0f);
    e.setViewDir({0, 1e-8f, 0});
    EXPECT_EQ(e.getViewDir().y, 1e-8f) << "stored as given";
}

TEST(ProjectionEffect, CalculatedViewPositionMovesOnlyInPostMove)
{
    uProjectionEffect e;
    e.setProjectionTexture(true);
    e.setCalcViewPos(true);
    e.setViewDir({0, -1, 0});
    e.setViewDirDist(100);
    e.setViewOfs({0, 5, 0});
    e.setViewPos({9, 9, 9});
    EXPECT_EQ(e.getProjector()->mCameraPos.x, 0.0f) << "not forwarded while calculated";
    e.mPos = {10, 0, 20};
    e.postMove();
    EXPECT_EQ(e.getViewPos().x, 10.0f);
    EXPECT_EQ(e.getViewPos().y, 105.0f);
    EXPECT_EQ(e.getProjector()->mCameraPos.y, 105.0f);
    EXPECT_EQ(e.getProjector()->mCameraPos.z, 20.0f);
}

TEST(ProjectionEffect, GeneratorsDrawWithTheViewportAlphaUnlessHidden)
{
    uProjectionEffect e;
    CountingGenerator g;
    e.addGenerator(&g);
    e.setTransparency(3, 0.25f);
    e.setTransparency(0, 0.75f);
    cDraw list;
    list.setView(3);
    e.draw(&list);
    list.setView(9);
    e.draw(&list);
    EXPECT_EQ(g.alphas, (std::vector<float>{0.25f, 0.75f})) << "viewports above 7 use entry 0";
    EXPECT_EQ(g.buffers[0], e.getBuffer(&list));
    e.setDrawEffect(false);
    e.draw(&list);
    e.setDrawEffect(true);
    e.mHidden = true;
    e.draw(&list);
    EXPECT_EQ(g.alphas.size(), 2u);
}

// A render system in a frame whose package has the copy technique the
// mip chain is drawn with, and a list over the frame's memory.
class ProjectionEffectDraw : public kx::test::RenderFixture {
protected:
    static constexpr uint32_t kCopyTechnique = 0x2AA49B4A;
    static constexpr uint32_t kScreenQuadLayout = 0x6388DB4B;

    ProjectionEffectDraw()
    {
        kx::test::ShaderPackageBuilder b;
        b.padTo(kCopyTechnique & sShader2::kIndexMask);
        b.technique("TCopy", std::vector<rShader2::Pass>(1));
        b.layout("VertexScreenQuad", 1);
        b.state("SamplerCopy", rShader2::KIND_SAMPLER);
        b.state("SamplerCopySRGB", rShader2::KIND_SAMPLER);
        b.texture("TexCopySource");
        b.buffer("CBCopy", 4);
        EXPECT_EQ(b.id(kCopyTechnique & sShader2::kIndexMask), kCopyTechnique);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        const uint32_t layouts[5] = {kScreenQuadLayout, 0, 0, 0, 0};
        const uint32_t techniques[] = {kCopyTechnique};
        kx::test::cacheTechniquePrograms(*mShaders, 0, techniques, layouts);
        render().createFrameMemory(1u << 22);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        mTags.resize(4096);
        target = new rRenderTargetTexture;
        EXPECT_TRUE(target->createTarget(1, 64, 32, 3, 39, false));
        effect.setEffectListPath("effect\\stain");
        effect.addGenerator(&generator);
        effect.setTransparency(0, 0.5f);
        effect.setRTTexture(target);
    }
    ~ProjectionEffectDraw() override
    {
        effect.setRTTexture(nullptr);
        target->release();
    }
    void beginList(uint16_t passes = 1)
    {
        render().beginFrame();
        list.beginList(mTags.data(), uint32_t(mTags.size()));
        list.setLayerMask(passes);
    }
    // The render target (level) each draw and clear of the branch wrote,
    // with the viewport's size; "clear" marks clears.
    struct Write {
        const void* target;
        int32_t width, height;
        bool clear;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes(const cDraw::BranchCommand& branch)
    {
        std::vector<Write> out;
        for (uint32_t i = 0; i < branch.mTagNum; ++i) {
            const auto* command = static_cast<const uint32_t*>(render().getCommand(branch.mpTags[i].mValue));
            const uint32_t kind = (*command >> cDraw::kKindShift) & cDraw::kKindMask;
            const nDraw::StateSnapshot* s = nullptr;
            if (kind == cDraw::KIND_DRAW)
                s = reinterpret_cast<const cDraw::DrawCommand*>(command)->mpSnapshot;
            else if (kind == cDraw::KIND_CLEAR)
                s = reinterpret_cast<const cDraw::ClearCommand*>(command)->mpTargets;
            if (s)
                out.push_back({s->colour[0], s->viewport.right - s->viewport.left, s->viewport.bottom - s->viewport.top,
                               kind == cDraw::KIND_CLEAR});
        }
        return out;
    }

    std::unique_ptr<sShader2> mShaders;
    std::vector<cDraw::Tag> mTags;
    cDraw list;
    rRenderTargetTexture* target = nullptr;
    CountingGenerator generator;
    uProjectionEffect effect;
};

// The particles go into the cleared target from the orthographic view in
// a branch named by the effect list; its mip chain is then drawn level by
// level through the companion target of level 1's size, kept across
// frames and remade with a new target.
TEST_F(ProjectionEffectDraw, RendersIntoTheTargetThenBuildsItsMipsThroughTheCompanion)
{
    effect.setViewPos({0, 100, 0});
    effect.setViewDir({0, -1, 0});
    effect.setViewUpVec({0, 0, 1});
    effect.setViewWidth(200);
    effect.setViewHeight(100);
    const nDraw::Texture* texture = target->getTexture();
    const void* scratch = nullptr;
    for (int frame = 0; frame < 2; ++frame) {
        beginList();
        effect.draw(&list);
        ASSERT_EQ(list.getBranchNum(), 1u);
        const cDraw::BranchCommand& branch = *list.getBranch(0);
        EXPECT_STREQ(branch.mpName, "effect\\stain");
        const std::vector<Write> w = writes(branch);
        ASSERT_EQ(w.size(), 5u);
        if (frame == 0)
            scratch = w[1].target;
        EXPECT_EQ(w, (std::vector<Write>{{texture->getRenderTargetView(0), 64, 32, true},
                                         {scratch, 32, 16, false},
                                         {texture->getRenderTargetView(1), 32, 16, false},
                                         {scratch, 16, 8, false},
                                         {texture->getRenderTargetView(2), 16, 8, false}}))
            << frame;
        EXPECT_NE(scratch, nullptr);
        // The particles see the branch's camera looking down from the
        // eye: a point 50 below it is centred and within the depth range,
        // one nearer than the near plane is not; the width spans 200.
        const KxMatrix44& viewProjection = generator.cameras.back();
        const KxVector3 centre = viewProjection.transformPoint({0, 50, 0});
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        EXPECT_GT(centre.z, 0.0f);
        EXPECT_LT(centre.z, 1.0f);
        EXPECT_LT(viewProjection.transformPoint({0, 95, 0}).z, 0.0f);
        EXPECT_NEAR(std::abs(viewProjection.transformPoint({100, 50, 0}).x), 1.0f, 1e-5f);
        render().endFrame();
    }
    EXPECT_EQ(generator.alphas, (std::vector<float>{0.5f, 128.0f, 0.5f, 128.0f}))
        << "drawn normally, then into the target with the alpha times 256";

    // A new target of one level: cleared and drawn, no chain.
    auto* flat = new rRenderTargetTexture;
    ASSERT_TRUE(flat->createTarget(1, 16, 16, 1, 39, false));
    effect.setRTTexture(flat);
    beginList();
    effect.draw(&list);
    ASSERT_EQ(list.getBranchNum(), 1u);
    EXPECT_EQ(writes(*list.getBranch(0)).size(), 1u);
    render().endFrame();
    effect.setRTTexture(nullptr);
    flat->release();
}

// Passes without the normal bit, and an effect invisible in the viewport,
// leave the target alone; the projector still draws.
TEST_F(ProjectionEffectDraw, OtherPassesAndInvisibleEffectsLeaveTheTarget)
{
    effect.setDrawEffect(false);
    const struct {
        uint16_t passes;
        float alpha;
        uint32_t branches;
    } rows[] = {{1, 0.5f, 1}, {0x20, 0.5f, 0}, {1, 0.003f, 0}, {1, 0.0f, 0}};
    for (const auto& row : rows) {
        effect.setTransparency(0, row.alpha);
        beginList(row.passes);
        effect.draw(&list);
        EXPECT_EQ(list.getBranchNum(), row.branches) << row.passes << " " << row.alpha;
        render().endFrame();
    }
    EXPECT_EQ(generator.alphas, (std::vector<float>{128.0f}));
}

} // namespace
