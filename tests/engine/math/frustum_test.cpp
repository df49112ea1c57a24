#include "engine/math/frustum.h"

#include <gtest/gtest.h>

#include "tests/engine/math/math_expect.h"

namespace {

constexpr float kHalfPi = 1.57079637f;

KxAABB pointBox(const KxVector3& p)
{
    return {p, p};
}
KxAABB cube(const KxVector3& c, float half)
{
    return {c - KxVector3{half, half, half}, c + KxVector3{half, half, half}};
}

// fovY 90°, aspect 1, near 1: the side planes are x = ±z and y = ±z.
class KxFrustumTest : public ::testing::Test {
protected:
    KxFrustum withFar{kHalfPi, 1.0f, 1.0f, 100.0f};
    KxFrustum fivePlanes{kHalfPi, 1.0f, 1.0f};
};

TEST_F(KxFrustumTest, BuildsViewSpacePlanesInOrder)
{
    const float s = 0.70710678f;
    const KxVector4 expected[6] = {{0, s, -s, 0},  {0, -s, -s, 0},       {s, 0, -s, 0},
                                   {-s, 0, -s, 0}, {0, 0, -1.0f, -1.0f}, {0, 0, 1.0f, 100.0f}};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(vectorNear(withFar.planes[i], expected[i], 1e-6f)) << i;
    EXPECT_FALSE(withFar.noFar);
    EXPECT_TRUE(fivePlanes.noFar);
    EXPECT_EQ(fivePlanes.getPlaneCount(), 5u);
}

TEST_F(KxFrustumTest, ClassifiesPointsBoxesAndSpheres)
{
    struct Case {
        const char* what;
        KxAABB box;
        bool withFar, fivePlanes;
    };
    const Case cases[] = {
        {"point in the middle", pointBox({0, 0, -50}), true, true},
        {"point past the far plane", pointBox({0, 0, -150}), false, true},
        {"point right of the right plane", pointBox({60, 0, -50}), false, false},
        {"point above the top plane", pointBox({0, 60, -50}), false, false},
        {"point behind the eye", pointBox({0, 0, 5}), false, false},
        {"box far beyond the far plane", cube({0, 0, -1000}, 1), false, true},
        {"box straddling the right plane", cube({50, 0, -49}, 2), true, true},
        // Between the eye and the near plane, its far face exactly on the near plane.
        {"box touching the near plane", {{-0.1f, -0.1f, -1.0f}, {0.1f, 0.1f, 0.0f}}, true, true},
        {"box just short of the near plane", {{-0.1f, -0.1f, -0.99f}, {0.1f, 0.1f, 0.0f}}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withFar.testAABB(c.box), c.withFar) << c.what;
        EXPECT_EQ(fivePlanes.testAABB(c.box), c.fivePlanes) << c.what;
        const KxOBB obb{translationMatrix((c.box.minpos + c.box.maxpos) * 0.5f), (c.box.maxpos - c.box.minpos) * 0.5f};
        EXPECT_EQ(withFar.testOBB(obb), c.withFar) << c.what;
        EXPECT_EQ(fivePlanes.testOBB(obb), c.fivePlanes) << c.what;
    }
}

TEST_F(KxFrustumTest, SphereExactlyItsRadiusBehindAPlaneIsOutside)
{
    struct Case {
        KxSphere sphere;
        bool withFar, fivePlanes;
    };
    const Case cases[] = {
        {{0, 0, -50, 1}, true, true},         {{0, 0, -1000, 1}, false, true},
        {{0, 0, -0.5f, 0.5f}, false, false},                                  // centre 0.5 in front of the near plane
        {{0, 0, -0.5f, 0.5001f}, true, true}, {{0, 0, -101, 1}, false, true}, // touches the far plane from outside
        {{0, 0, -100.5f, 1}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withFar.testSphere(c.sphere), c.withFar) << c.sphere.z << " r " << c.sphere.r;
        EXPECT_EQ(fivePlanes.testSphere(c.sphere), c.fivePlanes) << c.sphere.z << " r " << c.sphere.r;
    }
}

TEST_F(KxFrustumTest, OrientedBoxIsTestedInItsOwnFrame)
{
    // A thin box 0.707 outside the right plane (x + z = 0 at the edge), lying
    // along the plane, is outside although its axis-aligned bounds cross it;
    // turned across the plane it is inside.
    const KxVector3 centre{6.0f, 0.0f, -5.0f};
    const KxVector3 extent{0.1f, 0.1f, 5.0f};
    KxOBB along{{}, extent};
    along.coord.setEulerTranslation({0.0f, 3.0f * kHalfPi / 2.0f, 0.0f}, centre);
    KxOBB across{{}, extent};
    across.coord.setEulerTranslation({0.0f, kHalfPi / 2.0f, 0.0f}, centre);
    EXPECT_FALSE(withFar.testOBB(along));
    EXPECT_TRUE(withFar.testOBB(across));
    EXPECT_TRUE(withFar.testAABB(cube(centre, 3.6f)));
}

TEST_F(KxFrustumTest, TransformMovesPlanesIntoTheCameraWorldSpace)
{
    withFar.transform(translationMatrix({0.0f, 0.0f, 10.0f}));
    EXPECT_TRUE(vectorNear(withFar.planes[KxFrustum::NEAR_PLANE], {0, 0, -1, 9}, 1e-6f));
    EXPECT_TRUE(vectorNear(withFar.planes[KxFrustum::FAR_PLANE], {0, 0, 1, 90}, 1e-5f));

    // A camera at (5, 0, 0) turned to look down world -X: the view's -Z axis
    // becomes world -X, so a point 50 units ahead is inside.
    KxMatrix44 camera;
    camera.setEulerTranslation({0.0f, kHalfPi, 0.0f}, {5.0f, 0.0f, 0.0f});
    ASSERT_TRUE(vectorNear(camera.transformVector({0, 0, -1}), {-1, 0, 0}, 1e-6f));
    KxFrustum world = fivePlanes;
    world.transform(camera);
    EXPECT_TRUE(world.testAABB(pointBox({-45.0f, 0.0f, 0.0f})));
    EXPECT_FALSE(world.testAABB(pointBox({55.0f, 0.0f, 0.0f})));
    EXPECT_FALSE(world.testAABB(pointBox({-45.0f, 0.0f, 60.0f})));
    EXPECT_TRUE(world.testAABB(cube({-3000.0f, 0.0f, 0.0f}, 1.0f))); // still five planes
    EXPECT_EQ(world.planes[KxFrustum::FAR_PLANE].w, fivePlanes.planes[KxFrustum::FAR_PLANE].w);
}

TEST_F(KxFrustumTest, TransformBySingularMatrixOnlyRescalesPlanes)
{
    for (KxVector4& p : withFar.planes)
        p = p * 3.0f;
    KxMatrix44 flat;
    flat.setRow(2, KxVector4{}); // squashes Z: determinant 0
    withFar.transform(flat);
    EXPECT_TRUE(vectorNear(withFar.planes[KxFrustum::NEAR_PLANE], {0, 0, -1, -1}, 1e-6f));
    EXPECT_TRUE(vectorNear(withFar.planes[KxFrustum::LEFT], {0.70710678f, 0, -0.70710678f, 0}, 1e-6f));
}

TEST_F(KxFrustumTest, CopyKeepsTheFivePlaneMode)
{
    KxFrustum copy = withFar;
    copy = fivePlanes;
    EXPECT_TRUE(copy.noFar);
    // With the far plane copied as live, it would sit at the near plane and
    // reject everything past it.
    EXPECT_TRUE(copy.testAABB(cube({0, 0, -50}, 1)));
}

} // namespace
