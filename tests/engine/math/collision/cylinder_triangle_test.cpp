#include "engine/math/collision/cylinder_triangle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/triangle_distance.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/cylinder_oracle.h"
#include "tests/engine/math/math_expect.h"

namespace {

using namespace KxCollision;

// Upright from the origin to (0, 4, 0), radius 1.
const KxCylinder kCylinder{{0, 0, 0}, {0, 4, 0}, 1};

// A wide horizontal triangle at height y about the Y axis.
KxTriangle floorAt(float y, float x = 0.0f)
{
    return {{x - 30, y, -30}, {x + 30, y, -30}, {x, y, 30}};
}

TEST(CylinderFrame, CarriesTheAxisOntoY)
{
    // Straight up: the shortest arc is no rotation at all.
    EXPECT_TRUE(matrixNear(getCylinderFrame({0, 1, 0}), KxMatrix44::IDENTITY, 0.0f));
    const KxVector3 axes[] = {
        {0, -1, 0},                                       // half-turn about X
        KxVector3{0.04f, -1, 0.01f}.getNormalized(),      // half-turn about Z, then a short arc
        KxVector3{0.005f, -1, 0.03f}.getNormalized(),     // half-turn about X, then a short arc
        KxVector3{0.05f, -0.9987492f, 0}.getNormalized(), // just outside the half-turn cone
        {1, 0, 0},
        KxVector3{1, 2, 3}.getNormalized(),
    };
    for (const KxVector3& u : axes) {
        const KxMatrix44 frame = getCylinderFrame(u);
        EXPECT_TRUE(vectorNear(frame.transformVector(u), {0, 1, 0}, 2e-6f)) << u.x << " " << u.y;
        // A rotation: lengths and right angles are kept.
        const KxVector3 side = u.cross({0.3f, 0.4f, 0.5f}).getNormalized();
        EXPECT_NEAR(frame.transformVector(side).length(), 1.0f, 1e-6f);
        EXPECT_NEAR(frame.transformVector(side).dot(frame.transformVector(u)), 0.0f, 1e-6f);
    }
}

TEST(CylinderTriangle, HalfTurnFrameForAxesPointingDown)
{
    const KxCylinder down{{0, 4, 0}, {0, 0, 0}, 1};
    EXPECT_TRUE(testCylinderTriangle(down, floorAt(2)));
    EXPECT_FALSE(testCylinderTriangle(down, floorAt(5)));
    EXPECT_FALSE(testCylinderTriangle(down, {{1.2f, 1, 0}, {3, 1, 0}, {2, 3, 0}}));
    // Tilted 2.3° off −Y: the half-turn alone would leave the far end 0.4 off
    // the frame's Y axis; a triangle beside it, 0.2 outside the surface there,
    // stays apart, one 0.2 inside it overlaps.
    const KxCylinder tilted{{0, 10, 0}, {0.4f, 0, 0}, 1};
    const float surfaceX = 0.4f * 0.9f + 1.0f / std::cos(std::atan(0.04f));
    EXPECT_FALSE(testCylinderTriangle(
        tilted, {{surfaceX + 0.2f, 1, -0.5f}, {surfaceX + 2, 1, -0.5f}, {surfaceX + 0.2f, 1, 0.5f}}));
    EXPECT_TRUE(testCylinderTriangle(
        tilted, {{surfaceX - 0.2f, 1, -0.5f}, {surfaceX + 2, 1, -0.5f}, {surfaceX - 0.2f, 1, 0.5f}}));
}

TEST(CylinderTriangle, CrossingCornersEdgesAndSlices)
{
    struct Case {
        const char* what;
        KxCylinder cylinder;
        KxTriangle triangle;
        bool overlap;
    };
    const Case cases[] = {
        {"pierced by the axis", kCylinder, floorAt(2), true},
        {"pierced by the axis of a needle", {{0, 0, 0}, {0, 4, 0}, 0}, floorAt(2), true},
        {"beyond the p1 end", kCylinder, floorAt(4.01f), false},
        {"corner inside", kCylinder, {{0.5f, 2, 0}, {5, 2, 0}, {5, 3, 0}}, true},
        // Corners over the end discs are beyond the cylinder.
        {"small triangle over p1", kCylinder, {{0.1f, 5, 0.1f}, {0.3f, 5, 0.1f}, {0.1f, 5.2f, 0.3f}}, false},
        {"small triangle under p0", kCylinder, {{0.1f, -1, 0.1f}, {0.3f, -1, 0.1f}, {0.1f, -1, 0.3f}}, false},
        {"edge through the side", kCylinder, {{-3, 2, 0.5f}, {3, 2, 0.5f}, {0, 3, 5}}, true},
        {"edge beside the side", kCylinder, {{-3, 2, 1.1f}, {3, 2, 1.1f}, {0, 3, 5}}, false},
        // Near the p0 end point but under the p0 plane.
        {"edge under the p0 disc", kCylinder, {{-3, -0.2f, 0.5f}, {3, -0.2f, 0.5f}, {0, -1, 5}}, false},
        {"edge through the p1 disc", kCylinder, {{0.8f, 3.9f, -3}, {0.8f, 4.1f, 3}, {3, 5, 0}}, true},
        // A cylinder lying in a floor: no edge, corner or axis reaches it.
        {"slice along the axis", {{-2, 0.5f, 0}, {2, 0.5f, 0}, 1}, floorAt(0), true},
        {"floor under a lying cylinder", {{-2, 1.01f, 0}, {2, 1.01f, 0}, 1}, floorAt(0), false},
        // The plane y = 0.5 + 0.6x passes under the axis and over the rim at x = 1.
        {"slope cut by the p0 rim only",
         {{0, 1, 0}, {0, 5, 0}, 1},
         {{-30, -17.5f, -30}, {30, 18.5f, -30}, {0, 0.5f, 30}},
         true},
        {"slope under the p0 rim",
         {{0, 1, 0}, {0, 5, 0}, 1},
         {{-30, -17.7f, -30}, {30, 18.3f, -30}, {0, 0.3f, 30}},
         false},
        // Zero-length edges: the triangle is its remaining edge or its point.
        {"collapsed to an edge through the side", kCylinder, {{-3, 2, 0.5f}, {-3, 2, 0.5f}, {3, 2, 0.5f}}, true},
        {"collapsed to an edge beside", kCylinder, {{-3, 2, 1.5f}, {-3, 2, 1.5f}, {3, 2, 1.5f}}, false},
        {"collapsed to a point inside", kCylinder, {{0.2f, 1, 0}, {0.2f, 1, 0}, {0.2f, 1, 0}}, true},
        // A zero-length axis is the disc facing X.
        {"disc crossed by a triangle", {{0, 0, 0}, {0, 0, 0}, 1}, {{-1, 0.5f, -3}, {1, 0.5f, -3}, {0, 0.5f, 3}}, true},
        {"disc beside a triangle", {{0, 0, 0}, {0, 0, 0}, 1}, {{0.1f, -3, -3}, {0.1f, 3, -3}, {0.1f, 0, 3}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testCylinderTriangle(c.cylinder, c.triangle), c.overlap) << c.what;
    }
}

// Random pairs against the brute-force distance of the triangle's sample
// points from the cylinder, outside a band of 0.02 plus the sample spacing.
// Half the cylinders point within the half-turn cone of −Y.
TEST(CylinderTriangle, MatchesSampledReference)
{
    RandomShapes shapes(4242, 3.0f);
    int judged[2] = {0, 0};
    for (int i = 0; i < 400; ++i) {
        KxCylinder cylinder = randomCylinder(shapes);
        if (i % 2) {
            const KxVector3 tilt{shapes.uniform(-0.04f, 0.04f), 0, shapes.uniform(-0.04f, 0.04f)};
            cylinder.p1 = cylinder.p0 + (KxVector3{0, -1, 0} + tilt).getNormalized() * shapes.uniform(0.5f, 4.0f);
        }
        const KxTriangle triangle = shapes.triangle();
        const Samples samples = sampleTriangle(triangle, 100);
        const float least = sampledDistance(cylinder, samples);
        const bool overlap = testCylinderTriangle(cylinder, triangle);
        if (least < -0.02f) {
            EXPECT_TRUE(overlap) << i << " sampled depth " << -least;
            ++judged[1];
        } else if (least - samples.spacing > 0.02f) {
            EXPECT_FALSE(overlap) << i << " sampled gap " << least;
            ++judged[0];
        }
    }
    EXPECT_GE(judged[0], 10);
    EXPECT_GE(judged[1], 10);
}

} // namespace
