#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/render/draw.h"
#include "engine/render/occluder.h"
#include "engine/render/occluder_system.h"
#include "tests/fixtures/render_fixture.h"

namespace {

class DrawCamera : public kx::test::RenderFixture {
protected:
    DrawCamera()
    {
        render().createFrameMemory(1u << 20);
        tags.resize(4096);
        list.beginList(tags.data(), uint32_t(tags.size()));
    }
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

void expectNear(const KxMatrix44& a, const KxMatrix44& b, float tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
    }
}

TEST_F(DrawCamera, CameraBlockFields)
{
    KxMatrix44 view, projection;
    const KxVector3 eye{1, 2, 10};
    view.lookAt(eye, {0, 0, 0}, {0, 1, 0});
    projection.setPerspective(0.5f, 200.0f, 1.0f, 16.0f / 9.0f);
    const uint32_t shaderWord = list.getShaderWord();
    list.setCamera(view, projection, {0, 0, 640, 360}, 150.0f);

    expectNear(*list.getViewProjectionMatrix(), view * projection, 1e-6f, "view-projection");
    EXPECT_NEAR(list.getEyePosition()->x, eye.x, 1e-4f);
    EXPECT_NEAR(list.getEyePosition()->y, eye.y, 1e-4f);
    EXPECT_NEAR(list.getEyePosition()->z, eye.z, 1e-4f);
    EXPECT_FLOAT_EQ(list.getNearClip(), 0.5f);
    EXPECT_FLOAT_EQ(list.getFarClip(), 150.0f);
    const KxVector3 forward = (KxVector3{0, 0, 0} - eye).getNormalized();
    EXPECT_NEAR(list.getEyeDirection()->dot(forward), 1.0f, 1e-5f);
    expectNear(*list.getViewMatrix(), view, 0, "view");
    expectNear(*list.getProjectionMatrix(), projection, 0, "projection");
    expectNear(*list.getInverseViewMatrix() * view, KxMatrix44::IDENTITY, 1e-5f, "inverse view");
    expectNear(*list.getInverseProjectionMatrix() * projection, KxMatrix44::IDENTITY, 1e-4f, "inverse projection");
    expectNear(*list.getInverseViewProjectionMatrix() * (view * projection), KxMatrix44::IDENTITY, 1e-4f,
               "inverse view-projection");
    // The far plane's distance: P[3][2] / (P[2][2] + 1) = 200.
    const auto* block = reinterpret_cast<const float*>(list.getViewProjectionMatrix());
    EXPECT_NEAR(block[cDraw::CAMERA_DEPTH_SCALE], std::log2(201.0f), 1e-4f);
    EXPECT_FLOAT_EQ(block[cDraw::CAMERA_INVERSE_DEPTH_SCALE], 1.0f / block[cDraw::CAMERA_DEPTH_SCALE]);
    EXPECT_NEAR(list.getStateEyePosition().z, eye.z, 1e-4f);
    // This projection has P[2][2] < 0: the mirrored rasterizer variant.
    EXPECT_TRUE(list.getPipelineFlags() & cDraw::kPipelineMirror);
    EXPECT_EQ(list.getViewport(), (cDraw::Rect{0, 0, 640, 360}));
    EXPECT_EQ(list.getHalfViewport(), (cDraw::Rect{0, 0, 320, 180}));
    EXPECT_EQ(list.getShaderWord() | cDraw::kShaderDirty, shaderWord | cDraw::kShaderDirty);
    EXPECT_FALSE(list.isOverflowed());

    // A branch keeps the camera of its parent once it closes.
    const KxMatrix44* before = list.getViewMatrix();
    ASSERT_TRUE(list.beginBranch(1, "Inner"));
    list.setCamera(KxMatrix44::IDENTITY, KxMatrix44::IDENTITY, {0, 0, 8, 8}, 1.0f);
    list.endBranch();
    EXPECT_EQ(list.getViewMatrix(), before);
    EXPECT_EQ(list.getViewport(), (cDraw::Rect{0, 0, 640, 360}));
}

// With the identity camera the frustum is the clip box: x and y in
// [-1, 1], z in [0, 1]; planes right, left, top, bottom, far, near.
TEST_F(DrawCamera, FrustumTestsAtThePlanes)
{
    for (float flip : {1.0f, -1.0f}) {
        // flip -1: P[2][2] < 0 (depth from 1 at z = 0 to 0 at z = 1).
        KxMatrix44 projection;
        projection.m[2][2] = flip;
        projection.m[3][2] = flip < 0 ? 1.0f : 0.0f;
        list.setCamera(KxMatrix44::IDENTITY, projection, {0, 0, 100, 100}, 1.0f);
        EXPECT_EQ((list.getPipelineFlags() & cDraw::kPipelineMirror) != 0, flip < 0);
        const struct {
            KxVector3 centre;
            float radius;
            int32_t expected;
        } spheres[] = {
            {{0, 0, 0.5f}, 0.25f, 0x3F},     {{0.5f, 0, 0.5f}, 0.5f, 0x3F}, // touches right and far from inside
            {{1.5f, 0, 0.5f}, 0.5f, 0x3E},                                  // touches right from outside
            {{2.0f, 0, 0.5f}, 0.5f, -1},                                    // wholly right
            {{0, -1.75f, 0.5f}, 1.0f, 0x07},                                // crosses bottom; deeper than far and near
            {{0, 0, -0.51f}, 0.5f, -1},                                     // in front of the near plane
        };
        for (const auto& c : spheres)
            EXPECT_EQ(list.testSphere(KxGeomSphere(c.centre, c.radius)), c.expected)
                << c.centre.x << "," << c.centre.y << "," << c.centre.z << " flip " << flip;
        const struct {
            KxVector3 min, max;
            int32_t expected;
        } boxes[] = {
            {{-0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.75f}, 0x3F},
            {{0, -0.5f, 0.25f}, {1, 0.5f, 0.75f}, 0x3E}, // on the right plane: neither
            {{1, -0.5f, 0.25f}, {2, 0.5f, 0.75f}, 0x3E}, // touching from outside: not outside
            {{1.01f, -0.5f, 0.25f}, {2, 0.5f, 0.75f}, -1},
        };
        for (const auto& c : boxes)
            EXPECT_EQ(list.testAABB(KxGeomAABB(c.min, c.max)), c.expected) << c.min.x << " flip " << flip;
        // A box turned 45 degrees about z reaches sqrt(2) / 2 * 2 * 0.5.
        KxGeomOBB turned;
        const float s = std::sqrt(0.5f);
        turned.mOBB.coord = KxMatrix44({s, s, 0, 0}, {-s, s, 0, 0}, {0, 0, 1, 0}, {0.7f, 0, 0.5f, 1});
        turned.mOBB.extent = {0.25f, 0.25f, 0.1f};
        EXPECT_EQ(list.testOBB(turned), 0x3E) << "corner past the right plane";
        turned.mOBB.coord.m[3][0] = 0.3f;
        EXPECT_EQ(list.testOBB(turned), 0x3F);
        turned.mOBB.coord.m[3][0] = 1.0f + 0.25f * 2 * s + 0.01f;
        EXPECT_EQ(list.testOBB(turned), -1);

        // Masked: planes known inside are skipped and kept.
        const KxGeomSphere outsideRight({2.0f, 0, 0.5f}, 0.5f);
        EXPECT_EQ(list.testSphereMasked(outsideRight, 0x1), 0x3F);
        EXPECT_EQ(list.testSphereMasked(KxGeomSphere({0, -1.75f, 0.5f}, 1.0f), 0x8), 0x0F);
        EXPECT_EQ(list.testAABBMasked(KxGeomAABB({1.01f, -0.5f, 0.25f}, {2, 0.5f, 0.75f}), 0x2), -1);
        EXPECT_EQ(list.testOBBMasked(turned, 0x1), 0x3F);
    }
}

TEST_F(DrawCamera, ProjectToScreen)
{
    list.setCamera(KxMatrix44::IDENTITY, KxMatrix44::IDENTITY, {10, 20, 210, 120}, 1.0f);
    const KxVector4 p = list.projectToScreen({0.5f, 0.5f, 0.25f});
    EXPECT_FLOAT_EQ(p.x, 150.0f);
    EXPECT_FLOAT_EQ(p.y, 25.0f);
    EXPECT_FLOAT_EQ(p.z, 0.25f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);

    KxMatrix44 projection;
    projection.setPerspective(1.0f, 100.0f, 1.0f, 1.0f);
    list.setCamera(KxMatrix44::IDENTITY, projection, {0, 0, 100, 100}, 100.0f);
    const KxVector4 behind = list.projectToScreen({1, 1, 5});
    EXPECT_EQ(behind.w, FLT_EPSILON) << "a point behind the eye";
    EXPECT_TRUE(std::isfinite(behind.x) && std::isfinite(behind.y) && std::isfinite(behind.z));
}

TEST_F(DrawCamera, OcclusionThroughTheListsView)
{
    sOccluder occluders;
    uOccluder wall;
    wall.setShown(true);
    // A 4 x 4 wall 10 units in front of a camera at the origin.
    const float c[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (int i = 0; i < 4; ++i)
        wall.mQuad[i] = {c[i][0], c[i][1], -10, 0};
    KxMatrix44 projection;
    projection.setPerspective(1.0f, 1000.0f, 1.0f, 1.0f);
    const KxGeomSphere hidden({0, 0, -30}, 1.0f), visible({0, 0, -5}, 1.0f), aside({20, 0, -30}, 1.0f);

    list.setCamera(KxMatrix44::IDENTITY, projection, {0, 0, 100, 100}, 1000.0f);
    ASSERT_NE(list.getStatusWord() & cDraw::kStatusViewMask, 0u);
    EXPECT_TRUE(list.isOccludedSphere(hidden));
    EXPECT_FALSE(list.isOccludedSphere(visible));
    EXPECT_FALSE(list.isOccludedSphere(aside));
    EXPECT_TRUE(list.isOccludedAABB(KxGeomAABB({-1, -1, -40}, {1, 1, -20})));
    EXPECT_FALSE(list.isOccludedAABB(KxGeomAABB({-1, -1, -40}, {9, 1, -20})));
    KxGeomOBB box;
    box.mOBB.coord.setRow(3, {0, 0, -30, 1});
    box.mOBB.extent = {1, 1, 1};
    EXPECT_TRUE(list.isOccludedOBB(box));

    occluders.setUseOccluder(false);
    EXPECT_FALSE(list.isOccludedSphere(hidden)) << "occlusion off";
    occluders.setUseOccluder(true);
    list.setLayerMask(0x2); // not a layer that uses occlusion
    list.setCamera(KxMatrix44::IDENTITY, projection, {0, 0, 100, 100}, 1000.0f);
    EXPECT_EQ(list.getStatusWord() & cDraw::kStatusViewMask, 0u);
    EXPECT_FALSE(list.isOccludedSphere(hidden)) << "view 0";
}

// Blocks come from the frame's command memory; a list that cannot have
// them keeps none and reports the overflow.
TEST(DrawCameraMemory, NoCommandMemoryLeavesTheSlotsAndSetsTheOverflow)
{
    cDraw list;
    list.setCamera(KxMatrix44::IDENTITY, KxMatrix44::IDENTITY, {0, 0, 4, 4}, 1.0f);
    EXPECT_TRUE(list.isOverflowed());
    EXPECT_EQ(list.getParam(cDraw::SLOT_VIEW_PROJECTION).mValue, 0u);
    EXPECT_EQ(list.getNearClip(), 0.0f) << "an empty camera is read";
}

} // namespace
