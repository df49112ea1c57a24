#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_aabb4.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_line.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_line_segment4.h"
#include "engine/math/geometry/geom_line_swept_sphere.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_plane.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

namespace {

using ShapePtr = std::unique_ptr<KxGeometry>;

template <class T>
const T& as(const ShapePtr& shape)
{
    return static_cast<const T&>(*shape);
}

void expectVector(const KxVector3& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, 0.0f);
}

TEST(KxGeometryCreate, EveryClassComesWithItsDefaultRecord)
{
    const struct {
        uint32_t type;
        KxDTI* record;
        bool convex;
    } classes[] = {
        {1, &KxGeomLine::DTI(), false},
        {2, &KxGeomLineSegment::DTI(), true},
        {3, &KxGeomRay::DTI(), false},
        {4, &KxGeomPlane::DTI(), false},
        {5, &KxGeomSphere::DTI(), true},
        {6, &KxGeomCapsule::DTI(), true},
        {7, &KxGeomAABB::DTI(), true},
        {8, &KxGeomOBB::DTI(), true},
        {9, &KxGeomCylinder::DTI(), true},
        {11, &KxGeomTriangle::DTI(), true},
        {17, &KxGeomLineSegment4::DTI(), true},
        {18, &KxGeomAABB4::DTI(), false},
        {19, &KxGeomLineSweptSphere::DTI(), true},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.type);
        ShapePtr shape(KxGeometry::createByType(c.type));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getType(), c.type);
        EXPECT_EQ(shape->getDTI(), c.record);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(shape.get()) % 16, 0u);
        if (c.convex) {
            EXPECT_EQ(static_cast<const KxGeomConvex&>(*shape).getMargin(), 0.04f);
        }
    }

    ShapePtr line(KxGeometry::createByType(1));
    expectVector(as<KxGeomLine>(line).mLine.from, 0, 0, 0);
    expectVector(as<KxGeomLine>(line).mLine.dir, 0, 1, 0);
    ShapePtr segment(KxGeometry::createByType(2));
    expectVector(as<KxGeomLineSegment>(segment).mLineSegment.p1, 100, 0, 0);
    ShapePtr ray(KxGeometry::createByType(3));
    expectVector(as<KxGeomRay>(ray).mRay.dir, 0, 1, 0);

    ShapePtr plane(KxGeometry::createByType(4));
    const KxPlane& p = as<KxGeomPlane>(plane).mPlane;
    EXPECT_EQ(p.y, 1.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.d, 0.0f);
    EXPECT_TRUE(std::signbit(p.d)); // -(normal·o)

    ShapePtr sphere(KxGeometry::createByType(5));
    EXPECT_EQ(as<KxGeomSphere>(sphere).mSphere.r, 100.0f);
    EXPECT_EQ(as<KxGeomSphere>(sphere).mSphere.y, 0.0f);
    ShapePtr capsule(KxGeometry::createByType(6));
    expectVector(as<KxGeomCapsule>(capsule).mCapsule.p0, 0, 0, 0);
    expectVector(as<KxGeomCapsule>(capsule).mCapsule.p1, 0, 100, 0);
    EXPECT_EQ(as<KxGeomCapsule>(capsule).mCapsule.r, 100.0f);
    ShapePtr aabb(KxGeometry::createByType(7));
    expectVector(as<KxGeomAABB>(aabb).mAABB.minpos, -100, -100, -100);
    expectVector(as<KxGeomAABB>(aabb).mAABB.maxpos, 100, 100, 100);
    ShapePtr obb(KxGeometry::createByType(8));
    EXPECT_EQ(std::memcmp(&as<KxGeomOBB>(obb).mOBB.coord, &KxMatrix44::IDENTITY, sizeof(KxMatrix44)), 0);
    expectVector(as<KxGeomOBB>(obb).mOBB.extent, 100, 100, 100);
    ShapePtr cylinder(KxGeometry::createByType(9));
    expectVector(as<KxGeomCylinder>(cylinder).mCylinder.p1, 0, 100, 0);
    EXPECT_EQ(as<KxGeomCylinder>(cylinder).mCylinder.r, 100.0f);
    ShapePtr triangle(KxGeometry::createByType(11));
    expectVector(as<KxGeomTriangle>(triangle).mTriangle.p0, 0, 0, 0);
    expectVector(as<KxGeomTriangle>(triangle).mTriangle.p1, 0, 100, 0);
    expectVector(as<KxGeomTriangle>(triangle).mTriangle.p2, 100, 0, 0);
    ShapePtr swept(KxGeometry::createByType(19));
    expectVector(as<KxGeomLineSweptSphere>(swept).mCapsule.p0, 0, 0, 0);
    expectVector(as<KxGeomLineSweptSphere>(swept).mCapsule.p1, 0, 0, 0);
    EXPECT_EQ(as<KxGeomLineSweptSphere>(swept).mCapsule.r, 100.0f);
}

// Numbers without a class, and the classes this way cannot make.
TEST(KxGeometryCreate, OtherNumbersGiveNull)
{
    for (uint32_t type : {0u, 10u, 12u, 13u, 14u, 15u, 16u, 20u, 21u, 22u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(KxGeometry::createByType(type), nullptr) << type;
    }
}

} // namespace
