#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/projection_effect.h"
#include "engine/render/draw.h"
#include "engine/render/projection_texture.h"

namespace {

// Records the alphas it was drawn with.
struct CountingGenerator : uEffect::Generator {
    void draw(cDraw*, float alpha, void* buffer) override
    {
        alphas.push_back(alpha);
        buffers.push_back(buffer);
    }
    std::vector<float> alphas;
    std::vector<void*> buffers;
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
    e.setAlpha(3, 0.25f);
    e.setAlpha(0, 0.75f);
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

} // namespace
