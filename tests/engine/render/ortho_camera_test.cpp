#include <gtest/gtest.h>

#include "engine/render/ortho_camera.h"

namespace {

// The extents of an orthographic projection, from its scale terms.
float width(const KxMatrix44& p)
{
    return 2.0f / p.m[0][0];
}

float height(const KxMatrix44& p)
{
    return 2.0f / p.m[1][1];
}

TEST(OrthoCamera, VolumeFollowsHeightZoomAndAspect)
{
    const struct {
        float viewHeight, scale, aspect;
        float width, height;
    } rows[] = {
        {500, 1, 1, 500, 500},
        {500, 2, 1, 250, 250},
        {720, 1, 16.0f / 9.0f, 1280, 720},
        {720, 0.5f, 16.0f / 9.0f, 2560, 1440},
    };
    for (const auto& row : rows) {
        uOrthoCamera camera;
        camera.mViewHeight = row.viewHeight;
        camera.mScale = row.scale;
        camera.mAspect = row.aspect;
        const KxMatrix44 p = camera.getProjectionMatrix();
        EXPECT_FLOAT_EQ(width(p), row.width) << row.viewHeight << " " << row.scale;
        EXPECT_FLOAT_EQ(height(p), row.height) << row.viewHeight << " " << row.scale;
        EXPECT_NE(p.m[3][3], 0.0f) << "orthographic";
    }
}

TEST(OrthoCamera, DefaultsLookFromBehindAtTheOrigin)
{
    uOrthoCamera camera;
    const KxMatrix44 p = camera.getProjectionMatrix();
    EXPECT_FLOAT_EQ(width(p), 500.0f);
    // Depth 0 at the near plane (16), 1 at the far plane (4,000,000).
    for (const float d : {16.0f, 4000000.0f}) {
        const KxVector4 clip = p.transform({0, 0, -d, 1});
        EXPECT_NEAR(clip.z / clip.w, d == 16.0f ? 0.0f : 1.0f, 1e-5f) << d;
    }
    const KxMatrix44 v = camera.getViewMatrix();
    const KxVector3 origin = v.transformPoint({0, 0, 0});
    EXPECT_FLOAT_EQ(origin.z, -700.0f) << "the origin lies 700 ahead";
    const KxVector3 up = v.transformVector({0, 1, 0});
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    EXPECT_EQ(camera.mCameraPos.y, 0.0f);
}

} // namespace
