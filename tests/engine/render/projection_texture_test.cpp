#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/infinite_light.h"
#include "engine/render/ortho_camera.h"
#include "engine/render/projection_texture.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/spot_light.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

TEST(ProjectionTexture, FadeTermsStayBetweenThePlanesInOrder)
{
    const struct {
        float fadeIn, fadeOut;
        float a, b;
    } rows[] = {
        {100, 9900, 90.0f / 9990.0f, 9890.0f / 9990.0f},
        {5000, 3000, 4990.0f / 9990.0f, 4990.0f / 9990.0f}, // fade-out before fade-in: b = a
        {5, 9900, 0.0f, 9890.0f / 9990.0f},                 // before the near plane
        {20000, 30000, 1.0f, 1.0f},                         // beyond the far plane
    };
    for (const auto& row : rows) {
        uProjectionTexture p;
        p.mFadeInEnd = row.fadeIn;
        p.mFadeOutStart = row.fadeOut;
        float a = 0, b = 0;
        p.getFadeTerms(&a, &b);
        EXPECT_FLOAT_EQ(a, row.a) << row.fadeIn;
        EXPECT_FLOAT_EQ(b, row.b) << row.fadeIn;
    }
}

TEST(ProjectionTexture, TextureMatrixMapsTheFrustumOntoTheTexture)
{
    uProjectionTexture p;
    p.mCameraPos = {0, 0, 0};
    p.mCameraDir = {0, 0, -1};
    p.mProjectionMode = 0;
    p.mWidth = 200;
    p.mHeight = 100;
    const KxMatrix44 t = p.getTextureMatrix();
    // The top-left of the view volume maps to (0, 0), the bottom-right to
    // (1, 1).
    const KxVector4 topLeft = t.transform({-100, 50, -500, 1});
    const KxVector4 bottomRight = t.transform({100, -50, -500, 1});
    EXPECT_FLOAT_EQ(topLeft.x / topLeft.w, 0.0f);
    EXPECT_FLOAT_EQ(topLeft.y / topLeft.w, 0.0f);
    EXPECT_FLOAT_EQ(bottomRight.x / bottomRight.w, 1.0f);
    EXPECT_FLOAT_EQ(bottomRight.y / bottomRight.w, 1.0f);
    KxVector3 corners[8];
    p.getFrustumCorners(corners);
    EXPECT_NEAR(corners[0].x, -100.0f, 1e-3f);
    EXPECT_NEAR(corners[0].z, -10.0f, 1e-3f) << "near plane";
    EXPECT_NEAR(corners[7].z, -10000.0f, 1e-1f) << "far plane";
}

TEST(ProjectionTexture, FollowsAnActiveCamera)
{
    uOrthoCamera camera;
    camera.setState(cUnit::STATE_ACTIVE);
    camera.mCameraPos = {10, 20, 30};
    camera.mTargetPos = {10, 20, 0};
    camera.mViewHeight = 300;
    camera.mAspect = 2;
    camera.mNearPlane = 5;
    camera.mFarPlane = 600;
    uProjectionTexture p;
    p.mProjectionMode = 1;
    p.setCamera(&camera);
    p.move();
    EXPECT_NEAR(p.mCameraPos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.mCameraPos.z, 30.0f, 1e-4f);
    EXPECT_NEAR(p.mCameraDir.z, -1.0f, 1e-6f);
    EXPECT_NEAR(p.mUpVector.y, 1.0f, 1e-6f);
    EXPECT_EQ(p.mNear, 5.0f);
    EXPECT_EQ(p.mFar, 600.0f);
    EXPECT_EQ(p.mProjectionMode, 0u) << "an orthographic camera";
    EXPECT_FLOAT_EQ(p.mWidth, 600.0f);
    EXPECT_FLOAT_EQ(p.mHeight, 300.0f);
    // A camera that leaves the active states is forgotten.
    camera.setState(cUnit::STATE_DYING);
    p.mNear = 1;
    p.move();
    EXPECT_EQ(p.getCamera(), nullptr);
    EXPECT_EQ(p.mNear, 1.0f);
}

TEST(ProjectionShadow, FollowsLightsAndWritesOneGroupsChannels)
{
    uProjectionShadow s;
    EXPECT_FALSE(s.isKindOf(&uProjectionTexture::DTI())) << "its type record's parent is cUnit";
    EXPECT_TRUE(s.isKindOf(&cUnit::DTI()));
    // Group 0 writes nothing of the first target, 1 red and blue, 2 green
    // and alpha, 3 all; the other targets everything; ONE, ONE, MAX.
    const uint8_t masks[4] = {0, 5, 10, 15};
    for (uint32_t g = 0; g < 4; ++g) {
        const uint8_t* desc = s.getBlendState(g)->getDesc();
        EXPECT_EQ(desc[8], masks[g]) << g;
        EXPECT_EQ(desc[9], 15);
        EXPECT_EQ(desc[6], 4) << "alpha MAX";
        EXPECT_EQ((desc[3] >> 1) & 0x7F, 4) << "colour MAX";
    }

    uInfiniteLight sun;
    sun.setState(cUnit::STATE_ACTIVE);
    sun.mDir = {0, -1, 0};
    s.setLight(&sun);
    s.mProjectionMode = 1;
    s.move();
    EXPECT_EQ(s.mCameraDir.y, 1.0f);
    EXPECT_EQ(s.mProjectionMode, 0u);

    uSpotLight spot;
    spot.setState(cUnit::STATE_ACTIVE);
    spot.mEnd = 1234;
    spot.mCone = 25;
    s.setLight(&spot);
    s.move();
    EXPECT_EQ(s.mFar, 1234.0f);
    EXPECT_EQ(s.mFov, 25.0f);
    EXPECT_EQ(s.mProjectionMode, 1u);
    EXPECT_EQ(s.mAspectRatio, 1.0f);
    spot.setState(cUnit::STATE_DYING);
    s.move();
    EXPECT_EQ(s.getLight(), nullptr);
}

// A projector over a list with a scene set-up: drawn as the projected
// volume strip from outside the frustum and as the full-screen rectangle
// from inside it.
class ProjectionDraw : public kx::test::RenderFixture {
protected:
    ProjectionDraw()
    {
        mBuilder.padTo(8);
        mBuilder.buffer("CBProjection", 28);
        mBuilder.buffer("CBProjectionClip", 4);
        for (const char* name : {"SProjection", "FProjection"})
            mBuilder.function(name);
        mBuilder.texture("tProjection");
        mBuilder.texture("tProjectionScene");
        mTechnique = mBuilder.technique("TProjection", {rShader2::Pass{}});
        mShaders = std::make_unique<sShader2>(mBuilder.build(), false);
        render().createFrameMemory(4u << 20);
        render().createDynamicBuffers(1u << 20, 1u << 16);
        frame();
        render().beginFrame();
        const uint32_t layouts[5] = {};
        const uint32_t techniques[1] = {mBuilder.id(mTechnique)};
        kx::test::cacheTechniquePrograms(*mShaders, 0, techniques, layouts);
        nDraw::SceneDesc desc;
        desc.width = 64;
        desc.height = 64;
        desc.attributes = nDraw::Scene::ATTR_DISTORTION;
        mScene = std::make_unique<nDraw::Scene>(desc);
        mTexture = new rTexture;
        mTexture->setTexture(new nDraw::Texture(8, 8, 1, 1, 21, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0));
        mTags.resize(4096);
    }
    ~ProjectionDraw() override
    {
        mTexture->release();
        render().endFrame();
    }
    void begin(const KxVector3& eye)
    {
        mList.beginList(mTags.data(), uint32_t(mTags.size()));
        KxMatrix44 view, projection;
        view.lookAt(eye, {eye.x, eye.y - 1, eye.z}, {0, 0, -1});
        projection.setPerspective(1.0f, 100000.0f, 1.0f, 1.0f);
        mList.setCamera(view, projection, {0, 0, 64, 64}, 100000.0f);
        mList.setScene(mScene.get());
    }
    // The draws recorded, by kind.
    std::vector<const cDraw::DrawCommand*> drawsOf(uint32_t kind)
    {
        std::vector<const cDraw::DrawCommand*> out;
        for (const cDraw::Tag& tag : mList.getTags()) {
            const void* command = render().getCommand(tag.mValue);
            if (command && (*static_cast<const uint32_t*>(command) >> cDraw::kKindShift & 0xF) == kind)
                out.push_back(static_cast<const cDraw::DrawCommand*>(command));
        }
        return out;
    }

    kx::test::ShaderPackageBuilder mBuilder;
    uint32_t mTechnique = 0;
    std::unique_ptr<sShader2> mShaders;
    std::unique_ptr<nDraw::Scene> mScene;
    rTexture* mTexture = nullptr;
    std::vector<cDraw::Tag> mTags;
    cDraw mList;
};

TEST_F(ProjectionDraw, VolumeFromOutsideFullScreenFromInside)
{
    ASSERT_NE(mScene->mpTempDistortionTex, nullptr);
    uProjectionTexture p;
    p.mCameraPos = {0, 1000, 0};
    p.mCameraDir = {0, -1, 0};
    p.mUpVector = {0, 0, -1};
    p.mNear = 10;
    p.mFar = 900;
    // Nothing without a projected texture.
    begin({0, 5000, 0});
    p.draw(&mList);
    EXPECT_EQ(mList.getTagNum(), 0u);
    p.setTexture(mTexture);

    // From high above the projector: the eight corners as one strip of 18
    // indices.
    begin({0, 5000, 0});
    p.draw(&mList);
    const auto volume = drawsOf(cDraw::KIND_DRAW_INDEXED);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(volume[0]->mCount, 18u);
    EXPECT_TRUE(drawsOf(cDraw::KIND_DRAW).empty());
    EXPECT_EQ(mList.getStateWord() & 31, 12u) << "the list's state is restored";

    // From inside the frustum: the full-screen rectangle.
    begin({0, 500, 0});
    p.draw(&mList);
    const auto full = drawsOf(cDraw::KIND_DRAW);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0]->mCount, 4u);
    EXPECT_TRUE(drawsOf(cDraw::KIND_DRAW_INDEXED).empty());

    // Nothing without the scene set-up's scene texture.
    begin({0, 5000, 0});
    mList.setScene(nullptr);
    p.draw(&mList);
    EXPECT_EQ(mList.getTagNum(), 0u);
}

} // namespace
