#include "engine/physics/static_contact.h"

#include <gtest/gtest.h>

#include <bit>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using namespace nPhysics;

// A floor triangle facing up; edge AC runs along z = -10.
Shape floorTriangle(uint32_t attribute)
{
    const KxVector4 corners[3] = {{-10, 0, -10, 0}, {0, 0, 10, 0}, {10, 0, -10, 0}};
    Shape t;
    Shape::setTriangle(t, corners, {0, 1, 0, 0}, attribute);
    return t;
}

// One sphere of material 7 where the step leaves it; moving lists carry
// their motion over the step.
ShapeList sphereBody(const KxVector3& centre, float radius, const KxVector3& motion)
{
    ShapeList list;
    list.mCount = 1;
    Shape::setSphere(list.mShapes[0], {centre.x, centre.y, centre.z, radius});
    list.mShapes[0].mMaterial = 7;
    if (motion.lengthSq() > 0.0f) {
        list.mFlags = ShapeList::kMoving;
        list.mBounds[2] = KxVector4(motion, 0.0f);
    }
    return list;
}

// The triangle rules: moving shapes need the edge bit of an edge contact
// and a face normal close to the face's; still shapes need neither but must
// touch the front; one-sided triangles refuse a centre behind the plane.
TEST(StaticContact, TriangleRulesForMovingAndStillShapes)
{
    const KxVector3 still(0, 0, 0), down(0, -0.5f, 0);
    const KxVector3 onFace(0, 0.9f, 0), overEdge(0, 0.9f, -10.05f), sunk(0, -0.3f, 0);
    struct Case {
        const char* name;
        KxVector3 centre, motion;
        uint32_t attribute;
        uint32_t filed;
    } const cases[] = {
        {"still on the face", onFace, still, 0, 1},
        {"still on an edge without its bit", overEdge, still, 0, 1},
        {"moving onto an edge without its bit", overEdge, down, 0, 0},
        {"moving onto an edge with its bit", overEdge, down, 1u << 2, 1},
        {"moving onto the face", onFace, down, 0, 1},
        {"still, centre under the face", sunk, still, 0, 1},
        {"still, centre under a one-sided face", sunk, still, kOneSidedTriangle, 0},
        {"moving, above a one-sided face", onFace, down, kOneSidedTriangle, 1},
    };
    for (const Case& c : cases) {
        ContactPoint cache[kStaticContactSlots];
        for (ContactPoint& slot : cache)
            slot.mRows[0].w = kFreeStaticContact;
        EXPECT_EQ(fileStaticContacts(cache, sphereBody(c.centre, 1.0f, c.motion), floorTriangle(c.attribute), 3),
                  c.filed)
            << c.name;
        if (c.filed) {
            EXPECT_LE(cache[0].getDistance(), 0.0f) << c.name;
            EXPECT_EQ(std::bit_cast<uint32_t>(cache[0].mRows[1].w), 7u | (3u << 16)) << c.name;
        }
    }
}

// Primitives are moved by the object's matrix: points projectively, box
// axes turned and normalised with the half extents scaled along.
TEST(StaticContact, PrimitivesTakeTheObjectsMatrix)
{
    KxMatrix44 m;
    m.setRow(0, {0, 2, 0, 0}); // x -> 2y
    m.setRow(1, {-2, 0, 0, 0});
    m.setRow(2, {0, 0, 2, 0});
    m.setRow(3, {10, 0, 0, 1});
    Shape s;

    ASSERT_TRUE(makeStaticPrimitiveShape(KxGeomSphere({1, 0, 0}, 3), m, &s));
    EXPECT_EQ(s.mType, uint32_t(Shape::TYPE_SPHERE));
    const KxSphere sphere = Shape::getSphere(s);
    EXPECT_FLOAT_EQ(sphere.x, 10);
    EXPECT_FLOAT_EQ(sphere.y, 2);
    EXPECT_FLOAT_EQ(sphere.r, 3) << "radius kept";

    ASSERT_TRUE(makeStaticPrimitiveShape(KxGeomCapsule({0, 1, 0}, {0, 0, 1}, 1), m, &s));
    const Shape::Segment axis = Shape::getSegment(s);
    EXPECT_FLOAT_EQ(axis.mP0.x, 8);
    EXPECT_FLOAT_EQ(axis.mP1.z, 2);

    KxOBB box;
    box.coord = KxMatrix44{};
    box.coord.setRow(0, {1, 0, 0, 0});
    box.coord.setRow(1, {0, 1, 0, 0});
    box.coord.setRow(2, {0, 0, 1, 0});
    box.coord.setRow(3, {0, 0, 1, 1});
    box.extent = {1, 2, 3};
    KxGeomOBB obb;
    obb.mOBB = box;
    ASSERT_TRUE(makeStaticPrimitiveShape(obb, m, &s));
    const Shape::BoxShape b = Shape::getBoxShape(s);
    EXPECT_FLOAT_EQ(b.mAxes[0].y, 1) << "unit axis";
    EXPECT_FLOAT_EQ(b.mExtents[0], 2);
    EXPECT_FLOAT_EQ(b.mExtents[2], 6);
    EXPECT_FLOAT_EQ(b.mCentre.x, 10);
    EXPECT_FLOAT_EQ(b.mCentre.z, 2);

    // A fourth coordinate of 0 takes the point to the origin.
    KxMatrix44 flat = m;
    flat.setRow(3, {10, 0, 0, 0});
    ASSERT_TRUE(makeStaticPrimitiveShape(KxGeomSphere({1, 0, 0}, 3), flat, &s));
    EXPECT_FLOAT_EQ(Shape::getSphere(s).x, 0);

    EXPECT_FALSE(makeStaticPrimitiveShape(KxGeomAABB(), m, &s)) << "no contact for other kinds";
}

// A still box resting on a static box primitive files one contact.
TEST(StaticContact, PrimitivesFileTheirContacts)
{
    ContactPoint cache[kStaticContactSlots];
    for (ContactPoint& slot : cache)
        slot.mRows[0].w = kFreeStaticContact;
    Shape ground;
    ASSERT_TRUE(makeStaticPrimitiveShape(KxGeomSphere({0, -10, 0}, 10), KxMatrix44{}, &ground));
    EXPECT_EQ(fileStaticContacts(cache, sphereBody({0, 0.9f, 0}, 1, {}), ground, 5), 1u);
    EXPECT_NEAR(cache[0].getDistance(), -0.1f, 1e-4f);
    EXPECT_EQ(fileStaticContacts(cache, sphereBody({0, 3, 0}, 1, {}), ground, 5), 0u);
}

} // namespace
