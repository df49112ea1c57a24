#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/math/geometry/geom_plane.h"
#include "engine/math/geometry/geom_plane_xz.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/math/geometry/geom_probe_util.h"

namespace {

using namespace KxGeomTestUtil;
using P = KxProperty;

KxGeomPlane planeThrough(const KxVector3& normal, const KxVector3& point)
{
    KxGeomPlane plane;
    plane.mPlane = {normal.x, normal.y, normal.z, -normal.dot(point)};
    return plane;
}

TEST(KxGeomPlane, FactoriesAndRecordPlaces)
{
    std::unique_ptr<KxGeomPlane> plane(KxGeomPlane::createInstance());
    std::unique_ptr<KxGeomPlaneXZ> planeXZ(KxGeomPlaneXZ::createInstance());
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(planeXZ, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.get()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(planeXZ.get()) % 16, 0u);
    EXPECT_EQ(plane->getType(), 4u);
    EXPECT_EQ(planeXZ->getType(), 20u);
    EXPECT_EQ(plane->getDTI(), &KxGeomPlane::DTI());
    EXPECT_EQ(planeXZ->getDTI(), &KxGeomPlaneXZ::DTI());
    const auto offset = [](const void* field, const void* shape) {
        return static_cast<std::size_t>(static_cast<const std::byte*>(field) - static_cast<const std::byte*>(shape));
    };
    EXPECT_EQ(offset(&plane->mPlane, plane.get()), KxGeometry::kRecordOffset);
    // The horizontal plane's float follows mType directly.
    EXPECT_EQ(offset(&planeXZ->mPlaneXZ, planeXZ.get()), KxGeometry::kPlaneXZOffset);
}

TEST(KxGeomPlane, PropertiesStreamFormAndCopy)
{
    KxGeomPlane plane = planeThrough({0, 1, 0}, {0, 2, 0});
    expectProperties(plane, {kTypeEntry, {"mPlane", P::TYPE_PLANE, 0}});
    KxGeomPlaneXZ planeXZ;
    expectProperties(planeXZ, {kTypeEntry, {"mPlaneXZ", P::TYPE_PLANE_XZ, 0}});

    EXPECT_EQ(floatsOf(writeShape(plane)), (std::vector<float>{0, 1, 0, -2}));
    KxGeomPlane planeBack;
    readShape(planeBack, bytesOf({0.6f, 0.8f, 0, 5}));
    EXPECT_EQ(planeBack.mPlane.x, 0.6f);
    EXPECT_EQ(planeBack.mPlane.y, 0.8f);
    EXPECT_EQ(planeBack.mPlane.d, 5.0f);

    planeXZ.mPlaneXZ.d = -2.0f;
    EXPECT_EQ(floatsOf(writeShape(planeXZ)), (std::vector<float>{-2}));
    KxGeomPlaneXZ planeXZBack;
    readShape(planeXZBack, bytesOf({3.5f}));
    EXPECT_EQ(planeXZBack.mPlaneXZ.d, 3.5f);

    // Normal and distance travel together; the horizontal plane has only d.
    KxGeomPlane copy;
    copy.copy(planeBack);
    EXPECT_EQ(copy.mPlane.x, 0.6f);
    EXPECT_EQ(copy.mPlane.d, 5.0f);
    KxGeomPlaneXZ copyXZ;
    copyXZ.copy(planeXZ);
    EXPECT_EQ(copyXZ.mPlaneXZ.d, -2.0f);

    KxVector3 min;
    KxVector3 max;
    copy.getAABB(&min, &max);
    EXPECT_EQ(min.y, -1.0f);
    EXPECT_EQ(max.y, 1.0f);
    EXPECT_EQ(copyXZ.getBoundingSphere().w, 1.0f);
    EXPECT_FALSE(copy.isDegenerate());
    EXPECT_FALSE(copyXZ.isDegenerate());
}

TEST(KxGeomPlane, SignConventions)
{
    const KxGeomPlane plane = planeThrough({0, 1, 0}, {0, 2, 0});
    EXPECT_EQ(plane.mPlane.d, -2.0f);
    EXPECT_EQ(plane.mPlane.calcDistance({0, 5, 0}), 3.0f);

    // y + d = 0 with d = -2 is the plane y = 2: a sphere resting on it touches.
    KxGeomPlaneXZ planeXZ;
    planeXZ.mPlaneXZ.d = -2.0f;
    const KxGeomSphere resting(KxSphere{0, 3, 0, 1});
    const KxGeomSphere above(KxSphere{0, 3.5f, 0, 1});
    EXPECT_TRUE(resting.test(planeXZ));
    EXPECT_FALSE(above.test(planeXZ));
}

// Planes are only partners: as the first shape they answer false, as the
// partner the first shape's plane operation decides.
TEST(KxGeomPlane, PlanesAreOnlyPartners)
{
    const KxGeomPlane plane = planeThrough({0, 1, 0}, {0, 0, 0});
    KxGeomPlaneXZ planeXZ;
    const KxGeomSphere sphere(KxSphere{0, 0.5f, 0, 1});
    EXPECT_TRUE(sphere.test(plane));
    EXPECT_TRUE(sphere.test(planeXZ));
    KxContactInfo out;
    EXPECT_TRUE(sphere.contact(plane, &out));
    EXPECT_FALSE(plane.test(sphere));
    EXPECT_FALSE(planeXZ.test(sphere));
    EXPECT_FALSE(plane.test(planeXZ));
    EXPECT_FALSE(plane.contact(sphere, &out));
    EXPECT_FALSE(planeXZ.contact(sphere, &out));
    EXPECT_FALSE(plane.sweep(sphere, {0, -1, 0}, &out));
    EXPECT_FALSE(planeXZ.pushOutXZ(sphere, &out));
    EXPECT_FALSE(plane.testPoint({0, 0, 0}));
}

} // namespace
