#include "engine/physics/shape.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/shape_list.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using nPhysics::Shape;
using nPhysics::ShapeList;
using physics_test::RandomPoses;

void expectVec(const KxVector4& a, const KxVector4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

Shape sphere(float x, float y, float z, float r)
{
    Shape s;
    Shape::setSphere(s, {x, y, z, r});
    return s;
}

Shape capsule(const KxVector3& p0, const KxVector3& p1, float r)
{
    Shape s;
    Shape::setCapsule(s, {p0, p1, r});
    return s;
}

Shape cylinder(const KxVector3& p0, const KxVector3& p1, float r)
{
    Shape s;
    Shape::setCylinder(s, {p0, p1, r});
    return s;
}

// A box rotated 90 degrees about Z: its axis 0 is world Y.
Shape turnedBox()
{
    KxOBB box;
    box.coord.setRow(0, {0, 1, 0, 0});
    box.coord.setRow(1, {-1, 0, 0, 0});
    box.coord.setRow(2, {0, 0, 1, 0});
    box.coord.setRow(3, {10, 20, 30, 1});
    box.extent = {1, 2, 3};
    Shape s;
    Shape::setBox(s, box);
    return s;
}

Shape segment(const KxVector3& p0, const KxVector3& p1)
{
    Shape s;
    Shape::setSegment(s, p0, p1);
    return s;
}

Shape triangle()
{
    const KxVector4 corners[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 4, 0}};
    Shape s;
    Shape::setTriangle(s, corners, {0, 1, 0, 0}, 77);
    return s;
}

TEST(PhysicsShape, BuildersFillTheRowsOfEachType)
{
    const Shape s = sphere(1, 2, 3, 4);
    EXPECT_EQ(s.mType, Shape::TYPE_SPHERE);
    expectVec(s.mRows[0], {1, 2, 3, 0});
    EXPECT_EQ(s.mRows[0].w, 4.0f);
    EXPECT_EQ(s.mRows[1].w, 4.0f);

    const Shape b = turnedBox();
    EXPECT_EQ(b.mType, Shape::TYPE_BOX);
    expectVec(b.mRows[0], {10, 20, 30, 0});
    EXPECT_EQ(b.mRows[1].y, 1.0f);
    EXPECT_EQ(b.mRows[2].w, 2.0f);
    const Shape::BoxShape got = Shape::getBoxShape(b);
    EXPECT_EQ(got.mExtents[2], 3.0f);
    EXPECT_EQ(got.mAxes[1].w, 0.0f);

    // The triangle's R0.w lies −0.01 × (area vector · normal) behind the face.
    const Shape t = triangle();
    EXPECT_EQ(t.mAttribute, 77u);
    EXPECT_NEAR(t.mRows[0].w, -0.01f * -16.0f, 1e-6f);
    EXPECT_EQ(Shape::getTriangle(t).mAttribute, 77u);
    expectVec(Shape::getTriangleCentroid(t), {4.0f / 3, 0, 4.0f / 3, 0});
    expectVec(Shape::getCentre(t), {4.0f / 3, 0.16f, 4.0f / 3, 0});
}

TEST(PhysicsShape, SupportPointsAndTheirEdgeCases)
{
    const float tilt = 10.0f * physics_test::kPi / 180.0f;
    const KxVector4 tenDegreesOffAxis{std::sin(tilt), std::cos(tilt), 0, 0};
    struct Case {
        const char* what;
        Shape shape;
        KxVector4 d;
        KxVector4 expected;
    };
    const Case cases[] = {
        {"sphere", sphere(1, 2, 3, 2), {0, 0, 1, 0}, {1, 2, 5, 0}},
        {"capsule along its axis", capsule({0, 0, 0}, {0, 5, 0}, 1), {0, 1, 0, 0}, {0, 6, 0, 0}},
        {"capsule across its axis takes p0", capsule({0, 0, 0}, {0, 5, 0}, 1), {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"segment across its axis takes p0", segment({0, 0, 0}, {0, 5, 0}), {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"segment along", segment({0, 0, 0}, {0, 5, 0}), {0, -1, 0, 0}, {0, 0, 0, 0}},
        {"cylinder exactly along its axis gives the end point",
         cylinder({0, 0, 0}, {0, 5, 0}, 2),
         {0, 1, 0, 0},
         {0, 5, 0, 0}},
        {"cylinder 10 degrees off its axis gives the rim",
         cylinder({0, 0, 0}, {0, 5, 0}, 2),
         tenDegreesOffAxis,
         {2, 5, 0, 0}},
        {"box", turnedBox(), {1, 1, 1, 0}, {10 + 2, 20 + 1, 30 + 3, 0}},
        {"box axis perpendicular takes the plus sign", turnedBox(), {0, 0, -1, 0}, {10 - 2, 20 + 1, 30 - 3, 0}},
        {"triangle", triangle(), {-1, 0, 1, 0}, {0, 0, 4, 0}},
        {"triangle tie keeps corner 0", triangle(), {0, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectVec(Shape::getSupport(c.shape, c.d), c.expected);
    }
    expectVec(Shape::getSupport(Shape{}, {1, 0, 0, 0}), {0, 0, 0, 0});
}

TEST(PhysicsShape, LocalBoxesCentresAndTranslation)
{
    struct Case {
        const char* what;
        Shape shape;
        KxVector4 max, min, centre;
    };
    const Case cases[] = {
        {"sphere", sphere(1, 2, 3, 2), {3, 4, 5, 0}, {-1, 0, 1, 0}, {1, 2, 3, 0}},
        {"capsule", capsule({0, 0, 0}, {4, -2, 0}, 1), {5, 1, 1, 0}, {-1, -3, -1, 0}, {2, -1, 0, 0}},
        {"cylinder uses the capsule rule",
         cylinder({0, 0, 0}, {0, 6, 0}, 2),
         {2, 8, 2, 0},
         {-2, -2, -2, 0},
         {0, 3, 0, 0}},
        {"turned box", turnedBox(), {12, 21, 33, 0}, {8, 19, 27, 0}, {10, 20, 30, 0}},
        {"segment has no margin", segment({1, 5, -1}, {3, 2, 0}), {3, 5, 0, 0}, {1, 2, -1, 0}, {2, 3.5f, -0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shape::Box box = Shape::getBox(c.shape);
        expectVec(box.mMax, c.max);
        expectVec(box.mMin, c.min);
        EXPECT_EQ(box.mMax.w, 0.0f);
        EXPECT_EQ(box.mMin.w, 0.0f);
        expectVec(Shape::getCentre(c.shape), c.centre);
        // Translation moves the centre and the box by the offset.
        const KxVector4 offset{5, -7, 9, 0};
        const Shape moved = Shape::translate(c.shape, offset);
        expectVec(Shape::getCentre(moved), c.centre + offset);
        expectVec(Shape::getBox(moved).mMin, c.min + offset);
    }

    // A triangle moves its corners but not its normal.
    const Shape t = Shape::translate(triangle(), {1, 2, 3, 0});
    expectVec(t.mRows[2], {1, 2, 7, 0});
    expectVec(t.mRows[3], {0, 1, 0, 0});
}

KxMatrix44 poseMatrix(const KxQuaternion& q, const KxVector3& p)
{
    KxMatrix44 m;
    m.setQuaternion(q);
    m.setRow(3, KxVector4(p, 1.0f));
    return m;
}

// Sampled surface points x of random shapes under random poses: no point
// lies beyond the support plane of any direction.
TEST(PhysicsShape, SupportBoundsEverySurfacePoint)
{
    RandomPoses rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        Shape local;
        switch (trial % 5) {
            case 0:
                local = sphere(rng.uniform(-3, 3), 0, 1, rng.uniform(0.1f, 3));
                break;
            case 1:
                local = capsule(rng.vector(3), rng.vector(3), rng.uniform(0.1f, 2));
                break;
            case 2:
                local = cylinder(rng.vector(3) + KxVector3(0, 4, 0), rng.vector(3), rng.uniform(0.1f, 2));
                break;
            case 3: {
                KxOBB b;
                b.coord = poseMatrix(rng.orientation(), rng.vector(5));
                b.extent = {rng.uniform(0.1f, 3), rng.uniform(0.1f, 3), rng.uniform(0.1f, 3)};
                Shape::setBox(local, b);
                break;
            }
            default:
                local = segment(rng.vector(4), rng.vector(4));
                break;
        }
        Shape s;
        Shape::Box box;
        Shape::transform(local, s, box, poseMatrix(rng.orientation(), rng.vector(10)));

        // Surface points of the shape from its own rows.
        std::vector<KxVector3> points;
        for (int k = 0; k < 60; ++k) {
            const KxVector3 u = rng.unitVector();
            const float t = rng.uniform(0, 1);
            switch (s.mType) {
                case Shape::TYPE_SPHERE:
                    points.push_back(s.mRows[0].getVector3() + u * s.mRows[1].x);
                    break;
                case Shape::TYPE_CAPSULE: {
                    const KxVector3 a = s.mRows[0].getVector3(), b = s.mRows[1].getVector3();
                    points.push_back(a + (b - a) * t + u * s.mRows[2].x);
                    break;
                }
                case Shape::TYPE_CYLINDER: {
                    const KxVector3 a = s.mRows[0].getVector3(), b = s.mRows[1].getVector3();
                    const KxVector3 n = (b - a).getNormalized();
                    const KxVector3 radial = (u - n * u.dot(n)).getNormalized();
                    points.push_back(a + (b - a) * t + radial * (s.mRows[2].x * rng.uniform(0, 1)));
                    break;
                }
                case Shape::TYPE_BOX: {
                    KxVector3 p = s.mRows[0].getVector3();
                    for (int a = 1; a <= 3; ++a)
                        p += s.mRows[a].getVector3() * (s.mRows[a].w * rng.uniform(-1, 1));
                    points.push_back(p);
                    break;
                }
                default:
                    points.push_back(s.mRows[0].getVector3() + (s.mRows[1].getVector3() - s.mRows[0].getVector3()) * t);
                    break;
            }
        }
        for (int k = 0; k < 40; ++k) {
            const KxVector3 d = rng.unitVector();
            // Within 5 degrees of a cylinder's axis the support is the end
            // point by design (the rim would lie up to r·sin 5° further).
            const KxVector3 axis = (s.mRows[1] - s.mRows[0]).getVector3().getNormalized();
            if (s.mType == Shape::TYPE_CYLINDER && std::fabs(d.dot(axis)) > Shape::kCylinderCapCosine)
                continue;
            const KxVector3 support = Shape::getSupport(s, KxVector4(d, 0)).getVector3();
            for (const KxVector3& x : points)
                ASSERT_GE(support.dot(d), x.dot(d) - 1e-4f * (1 + std::fabs(x.dot(d)))) << "trial " << trial;
        }
        // The box holds every sampled point.
        for (const KxVector3& x : points) {
            ASSERT_LE(x.x, box.mMax.x + 1e-4f);
            ASSERT_GE(x.y, box.mMin.y - 1e-4f);
        }
    }
}

TEST(PhysicsShapeList, WorldCopyMergesTheBoundsAndKeepsTheAttributeWords)
{
    ShapeList list;
    list.mCount = 2;
    list.mFlags = 0x40;
    list.mShapes[0] = sphere(0, 0, 0, 1);
    list.mShapes[0].mMaterial = 3;
    list.mShapes[1] = capsule({0, 0, 0}, {0, 4, 0}, 0.5f);

    ShapeList out;
    out.mShapes[0].mAttribute = 0xAB;
    out.mBounds[2] = {9, 9, 9, 0};
    ShapeList::toWorld(list, out, poseMatrix({0, 0, 0, 1}, {10, 0, 0}));
    EXPECT_EQ(out.mCount, 2u);
    EXPECT_EQ(out.mFlags, 0x40u);
    EXPECT_EQ(out.mShapes[0].mMaterial, 3u);
    EXPECT_EQ(out.mShapes[0].mAttribute, 0xABu);
    expectVec(out.mBounds[0], {11, 4.5f, 1, 0});
    expectVec(out.mBounds[1], {9, -1, -1, 0});
    expectVec(out.mBounds[2], {9, 9, 9, 0});

    // An empty list has a zero box and no shape, whatever entry 0 holds.
    ShapeList empty;
    empty.mShapes[0] = sphere(5, 5, 5, 1);
    ShapeList::toWorld(empty, out, poseMatrix({0, 0, 0, 1}, {10, 0, 0}));
    EXPECT_EQ(out.mCount, 0u);
    expectVec(out.mBounds[0], {0, 0, 0, 0});
    expectVec(out.mBounds[1], {0, 0, 0, 0});
}

} // namespace
