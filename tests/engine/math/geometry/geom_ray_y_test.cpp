#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/math/geometry/geom_ray_y.h"
#include "tests/engine/math/geometry/geom_probe_util.h"

namespace {

using namespace KxGeomTestUtil;
using P = KxProperty;

KxGeomRayY makeRayY(float x, float y, float z, float dir)
{
    KxGeomRayY ray;
    ray.mRayY = {x, y, z, dir};
    return ray;
}

TEST(KxGeomRayY, FactoryPropertiesAndStreamForm)
{
    std::unique_ptr<KxGeomRayY> ray(KxGeomRayY::createInstance());
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ray.get()) % 16, 0u);
    EXPECT_EQ(ray->getType(), 21u);
    EXPECT_EQ(ray->getDTI(), &KxGeomRayY::DTI());
    expectProperties(*ray, {kTypeEntry, {"from", P::TYPE_FLOAT3, 0}, {"dir", P::TYPE_F32, 0}});

    // Five floats with dir twice; reading takes the fifth as dir.
    EXPECT_EQ(floatsOf(writeShape(makeRayY(1, 2, 3, -4))), (std::vector<float>{1, 2, 3, -4, -4}));
    readShape(*ray, bytesOf({5, 6, 7, 8, -9}));
    EXPECT_EQ(ray->mRayY.x, 5.0f);
    EXPECT_EQ(ray->mRayY.z, 7.0f);
    EXPECT_EQ(ray->mRayY.dir, -9.0f);

    KxGeomRayY copy;
    copy.copy(*ray);
    EXPECT_EQ(copy.mRayY.y, 6.0f);
    EXPECT_EQ(copy.mRayY.dir, -9.0f);
    KxVector3 min;
    KxVector3 max;
    copy.getAABB(&min, &max);
    EXPECT_EQ(max.y, 1.0f);
}

struct BoxCase {
    float x, y, z, dir;
    bool hit;
};

TEST(KxGeomRayY, OverlapWithABox)
{
    const KxAABB box{{-1, 0, -1}, {1, 1, 1}};
    const BoxCase cases[] = {
        {0, 5, 0, -1, true},      {0, 5, 0, 1, false},       {0, -5, 0, 1, true},
        {0, -5, 0, -1, false},    {0, 0.5f, 0, 1, true}, // starts inside
        {1, 5, 0, -1, true},                             // on the x border
        {0, 5, -1, -1, true},                            // on the z border
        {1.01f, 5, 0, -1, false}, {0, 5, -1.01f, -1, false},
    };
    for (const BoxCase& c : cases) {
        const KxGeomRayY ray = makeRayY(c.x, c.y, c.z, c.dir);
        EXPECT_EQ(ray.testAABB(box), c.hit) << c.x << " " << c.y << " " << c.z << " " << c.dir;
    }
    // Partner dispatch reaches the same operation.
    KxGeomRayY down = makeRayY(0, 5, 0, -1);
    EXPECT_FALSE(down.testSphere({0, 0, 0, 1}));
    EXPECT_FALSE(down.contactAABB(box, nullptr));
}

TEST(KxGeomRayY, SweepAgainstAPlane)
{
    const KxPlane ground{0, 1, 0, 0};
    const KxVector3 ignored{5, 5, 5};
    KxContactInfo out;
    // t counts in units of dir.
    ASSERT_TRUE(makeRayY(0, 5, 0, -2).sweepPlane(ground, ignored, &out));
    EXPECT_NEAR(out.point.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.point.y, 0.0f, 1e-6f);
    EXPECT_EQ(out.normal.y, -1.0f);
    EXPECT_NEAR(out.travelled, 2.5f, 1e-6f);
    EXPECT_EQ(out.depth, 0.0f);
    EXPECT_TRUE(out.hit);
    EXPECT_FALSE(makeRayY(0, 5, 0, 2).sweepPlane(ground, ignored, &out));

    // From below the normal faces up, towards the plane.
    ASSERT_TRUE(makeRayY(3, -4, 1, 1).sweepPlane(ground, ignored, &out));
    EXPECT_EQ(out.normal.y, 1.0f);
    EXPECT_EQ(out.point.x, 3.0f);
    EXPECT_NEAR(out.travelled, 4.0f, 1e-6f);

    // No upper limit: |dir| does not bound the ray.
    EXPECT_TRUE(makeRayY(0, 100, 0, -1).sweepPlane(ground, ignored, nullptr));

    // A vertical plane runs along the ray.
    EXPECT_FALSE(makeRayY(0, 5, 0, -1).sweepPlane({1, 0, 0, 0}, ignored, &out));
}

TEST(KxGeomRayY, SweepsUseTheSignOfDir)
{
    KxContactInfo out;
    const KxAABB box{{-1, 0, -1}, {1, 1, 1}};
    ASSERT_TRUE(makeRayY(0, 5, 0, -1).sweepAABB(box, {}, &out));
    EXPECT_NEAR(out.point.y, 1.0f, 1e-5f);
    EXPECT_FALSE(makeRayY(0, 5, 0, 1).sweepAABB(box, {}, &out));
    ASSERT_TRUE(makeRayY(0, 5, 0, -1).sweepPlaneXZ({-2.0f}, {}, &out));
    EXPECT_NEAR(out.point.y, 2.0f, 1e-5f);
    ASSERT_TRUE(makeRayY(0, 5, 0, -1).sweepSphere({0, 0, 0, 1}, {}, &out));
    EXPECT_NEAR(out.point.y, 1.0f, 1e-5f);
}

} // namespace
