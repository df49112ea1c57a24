#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/serial/rect3d_collision.h"

namespace {

void expectNear(const KxVector3& v, const KxVector3& expected, const char* what)
{
    EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
    EXPECT_EQ(v.w, 0.0f) << what;
}

TEST(KxRect3dCollision, BuildsCornersFromNormalCentreAndSizes)
{
    struct Case {
        KxVector3 normal;
        KxVector3 center;
        float sizeX;
        float sizeY;
        KxVector3 p0; // c - U - V
    };
    const Case cases[] = {
        // Up: U along +X, V along +Z.
        {{0, 1, 0}, {0, 0, 0}, 2, 4, {-1, 0, -2}},
        // Down: a half turn about Z takes +X to -X.
        {{0, -1, 0}, {1, 2, 3}, 2, 4, {2, 2, 1}},
        // +X: the shortest arc from +Y turns +X to -Y.
        {{1, 0, 0}, {0, 0, 0}, 2, 2, {0, 1, -1}},
    };
    for (const Case& c : cases) {
        const KxRect3dCollision::Record r = KxRect3dCollision::build(c.normal, c.center, c.sizeX, c.sizeY);
        expectNear(r.head[0], c.p0, "p0");
        // p0 + e1 = p2, p0 + e2 = p1, p0 + e1 + e2 = p3.
        expectNear(r.head[0] + r.edge[0], r.head[2], "p2");
        expectNear(r.head[0] + r.edge[1], r.head[1], "p1");
        expectNear(r.head[0] + r.edge[0] + r.edge[1], r.head[3], "p3");
        EXPECT_NEAR(r.edge[0].dot(c.normal), 0.0f, 1e-6f);
        EXPECT_NEAR(r.edge[1].dot(c.normal), 0.0f, 1e-6f);
        EXPECT_NEAR(r.edge[0].dot(r.edge[1]), 0.0f, 1e-5f);
        expectNear(KxRect3dCollision::getNormal(r), c.normal, "normal");
        EXPECT_FLOAT_EQ(r.plane.w, -c.center.dot(c.normal));
        expectNear(KxRect3dCollision::getCenter(r), c.center, "centre");
        const KxRect3dCollision::Size size = KxRect3dCollision::getSize(r);
        EXPECT_FLOAT_EQ(size.x, c.sizeX);
        EXPECT_FLOAT_EQ(size.y, c.sizeY);
        expectNear(r.tail[0], r.edge[0] * (1.0f / c.sizeX), "unit e1");
        expectNear(r.tail[1], r.edge[1] * (1.0f / c.sizeY), "unit e2");
        EXPECT_EQ(r.unused[0], 0u);
        EXPECT_EQ(r.unused[1], 0u);
    }
}

TEST(KxRect3dCollision, SideOfLengthZeroKeepsAZeroUnitEdge)
{
    const KxRect3dCollision::Record r = KxRect3dCollision::build({0, 1, 0}, {0, 0, 0}, 0, 2);
    EXPECT_EQ(r.size[0], 0.0f);
    expectNear(r.tail[0], {0, 0, 0}, "no direction for a side of length 0");
    expectNear(r.tail[1], {0, 0, 1}, "unit e2");
}

} // namespace
