#include "engine/math/collision/obb_slice.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/obb_samples.h"

namespace {

TEST(SliceOBBByPlane, CountsOneSegmentPerCutFace)
{
    const KxOBB cube = makeOBB({0, 0, 0}, {1, 1, 1});
    const struct {
        const char* what;
        KxPlane plane;
        uint32_t count;
    } cases[] = {
        {"through the middle: the four side faces", {0, 1, 0, 0}, 4},
        {"missing the box", {0, 1, 0, -3}, 0},
        {"touching a corner: three zero-length segments", {0.57735027f, 0.57735027f, 0.57735027f, -1.73205081f}, 3},
        {"containing the top face: its outline", {0, 1, 0, -1}, 4},
        {"cutting a corner off", {1, 1, 1, -2.5f}, 3},
        {"a hexagon through the centre", {1, 1, 1, 0}, 6},
    };
    for (const auto& c : cases) {
        KxLineSegment segments[6];
        EXPECT_EQ(KxCollision::sliceOBBByPlane(cube, c.plane, segments), c.count) << c.what;
    }
}

TEST(SliceOBBByPlane, MidplaneCutJoinsTheVerticalEdgesInFaceOrder)
{
    const KxOBB cube = makeOBB({0, 0, 0}, {1, 1, 1});
    KxLineSegment segments[6];
    ASSERT_EQ(KxCollision::sliceOBBByPlane(cube, {0, 1, 0, 0}, segments), 4u);
    // Faces −z, +z, −x, +x; each from its earlier listed edge to the later.
    const KxLineSegment expected[4] = {
        {{1, 0, -1}, {-1, 0, -1}}, {{1, 0, 1}, {-1, 0, 1}}, {{-1, 0, -1}, {-1, 0, 1}}, {{1, 0, -1}, {1, 0, 1}}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(vectorNear(segments[k].p0, expected[k].p0)) << k;
        EXPECT_TRUE(vectorNear(segments[k].p1, expected[k].p1)) << k;
    }
}

// Every segment end lies on the plane and on the surface of the box.
TEST(SliceOBBByPlane, SegmentsLieOnThePlaneAndTheBoxSurface)
{
    RandomShapes shapes(9, 2.0f);
    int cut = 0;
    for (int n = 0; n < 300; ++n) {
        const KxOBB box = shapes.obb();
        const KxVector3 normal = shapes.direction();
        const KxPlane plane{normal.x, normal.y, normal.z, -normal.dot(shapes.point(1.0f))};
        KxLineSegment segments[6];
        const uint32_t count = KxCollision::sliceOBBByPlane(box, plane, segments);
        ASSERT_LE(count, 6u);
        cut += count > 0;
        const KxMatrix44 inverse = box.coord.getInverse();
        for (uint32_t k = 0; k < count; ++k) {
            for (const KxVector3& p : {segments[k].p0, segments[k].p1}) {
                EXPECT_NEAR(plane.calcDistance(p), 0.0f, 1e-4f) << n;
                const KxVector3 local = inverse.transformPoint(p);
                float outside = -1e9f; // the largest of |local| − extent: 0 on the surface
                for (int a = 0; a < 3; ++a)
                    outside = std::fmax(outside, std::fabs(local[a]) - box.extent[a]);
                EXPECT_NEAR(outside, 0.0f, 1e-4f) << n;
            }
        }
    }
    EXPECT_GT(cut, 50);
}

TEST(SliceOBBByPlane, ScaledAndFlatBoxes)
{
    // Axes of length 2: the box reaches ±2 in the world.
    const KxOBB scaled = makeScaledOBB(2.0f, {0, 0, 0}, {1, 1, 1});
    KxLineSegment segments[6];
    EXPECT_EQ(KxCollision::sliceOBBByPlane(scaled, {1, 0, 0, -1.5f}, segments), 4u);
    EXPECT_NEAR(segments[0].p0.x, 1.5f, 1e-6f);
    EXPECT_EQ(KxCollision::sliceOBBByPlane(scaled, {1, 0, 0, -2.5f}, segments), 0u);
    // A flat box: its zero-length edges never cross; the two big faces and the
    // two flat side faces (zero-length segments) are cut.
    const KxOBB flat = makeOBB({0, 0, 0}, {1, 0, 1});
    EXPECT_EQ(KxCollision::sliceOBBByPlane(flat, {1, 0, 0, 0}, segments), 4u);
    EXPECT_TRUE(finiteVector(segments[0].p0) && finiteVector(segments[1].p1));
}

} // namespace
