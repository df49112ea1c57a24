#include "engine/math/collision/cylinder_overlap.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/cylinder_oracle.h"

namespace {

using namespace KxCollision;

// Upright from the origin to (0, 4, 0), radius 1.
const KxCylinder kCylinder{{0, 0, 0}, {0, 4, 0}, 1};
// A zero-length axis: the disc of radius 1 about the origin facing X.
const KxCylinder kDisc{{0, 0, 0}, {0, 0, 0}, 1};

TEST(CylinderOverlap, SpheresTouchingTheSideOrAnEndDisc)
{
    struct Case {
        const char* what;
        KxSphere sphere;
        bool overlap;
    };
    const Case cases[] = {
        {"touching the side exactly", {1.5f, 2, 0, 0.5f}, true},
        {"just off the side", {1.51f, 2, 0, 0.5f}, false},
        {"on the axis beyond p1, touching the disc", {0, 4.5f, 0, 0.5f}, true},
        {"on the axis beyond p1, a little farther", {0, 4.51f, 0, 0.5f}, false},
        {"on the axis beyond p0, touching the disc", {0, -0.5f, 0, 0.5f}, true},
        // Beyond the rim the nearest point is the rim, not the end plane.
        {"diagonal beyond the rim", {1.3f, 4.3f, 0, 0.4f}, false},
        {"diagonal touching the rim", {1.3f, 4.3f, 0, 0.43f}, true},
        {"centre inside", {0.2f, 1, 0, 0.01f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testCylinderSphere(kCylinder, c.sphere), c.overlap) << c.what;
}

TEST(CylinderOverlap, PointsOnTheSurfaceAreInside)
{
    struct Case {
        const char* what;
        KxVector3 point;
        bool overlap;
    };
    const Case cases[] = {
        {"on the p1 disc", {0.5f, 4, 0}, true},
        {"on the p0 disc", {0, 0, 0.3f}, true},
        {"on the side", {0, 2, -1}, true},
        {"on the p1 rim", {1, 4, 0}, true},
        {"on the axis just beyond p1", {0, 4.001f, 0}, false},
        {"on the axis just beyond p0", {0, -0.001f, 0}, false},
        {"just outside the side", {0, 2, 1.001f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testCylinderPoint(kCylinder, c.point), c.overlap) << c.what;
}

TEST(CylinderOverlap, ThinShapesMustCrossAnEndDiscBeyondTheSide)
{
    struct Case {
        const char* what;
        std::function<bool()> test;
        bool overlap;
    };
    const Case cases[] = {
        {"line along the axis at 0.5 r",
         [] {
             return testCylinderLine(kCylinder, {{0.5f, 9, 0}, {0, -1, 0}});
         },
         true},
        {"line along the axis at 1.5 r",
         [] {
             return testCylinderLine(kCylinder, {{1.5f, 9, 0}, {0, -1, 0}});
         },
         false},
        {"line over the p1 disc and down outside the rim",
         [] {
             return testCylinderLine(kCylinder, {{0.9f, 5, 0}, {0, -0.6f, 0.8f}});
         },
         false},
        {"line slanting through the p1 disc",
         [] {
             return testCylinderLine(kCylinder, {{0, 4.5f, 0}, {0.6f, -0.8f, 0}});
         },
         true},
        // Nearest the axis line over the disc, it crosses the p1 plane outside the rim.
        {"line crossing the p1 plane just outside the rim",
         [] {
             return testCylinderLine(kCylinder, {{0.9f, 4, 0.5f}, {0, -0.8f, 0.6f}});
         },
         false},
        {"line across the side",
         [] {
             return testCylinderLine(kCylinder, {{-5, 2, 0.9f}, {1, 0, 0}});
         },
         true},
        // The rim point counts for the point test but the disc test is strict.
        {"segment leaving the p1 rim outwards",
         [] {
             return testCylinderSegment(kCylinder, {{1, 4, 0}, {2, 5, 0}});
         },
         false},
        {"segment ending inside through the p0 disc",
         [] {
             return testCylinderSegment(kCylinder, {{0.3f, -2, 0}, {0.3f, 0.5f, 0}});
         },
         true},
        {"segment stopping short of the p0 disc",
         [] {
             return testCylinderSegment(kCylinder, {{0.3f, -2, 0}, {0.3f, -0.1f, 0}});
         },
         false},
        {"segment inside the side region",
         [] {
             return testCylinderSegment(kCylinder, {{0.2f, 1, 0}, {0.2f, 2, 0.3f}});
         },
         true},
        {"ray into the p1 disc",
         [] {
             return testCylinderRay(kCylinder, {{0.2f, 6, 0}, {0, -1, 0}});
         },
         true},
        {"ray away from the p1 disc",
         [] {
             return testCylinderRay(kCylinder, {{0.2f, 6, 0}, {0, 1, 0}});
         },
         false},
        {"ray starting inside",
         [] {
             return testCylinderRay(kCylinder, {{0, 2, 0}, {1, 0, 0}});
         },
         true},
        {"ray passing beside",
         [] {
             return testCylinderRay(kCylinder, {{-3, 2, 1.2f}, {1, 0, 0}});
         },
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(), c.overlap) << c.what;
}

TEST(CylinderOverlap, BoxesAndPlanesFacingTheEnds)
{
    struct Case {
        const char* what;
        std::function<bool()> test;
        bool overlap;
    };
    const Case cases[] = {
        {"wide box beyond p0",
         [] {
             return testCylinderAABB(kCylinder, {{-3, -2, -3}, {3, -0.01f, 3}});
         },
         false},
        {"wide box beyond p1",
         [] {
             return testCylinderAABB(kCylinder, {{-3, 4.01f, -3}, {3, 6, 3}});
         },
         false},
        {"box over the p1 rim, reached by the disc",
         [] {
             return testCylinderAABB(kCylinder, {{0.8f, 3.9f, -0.1f}, {2, 6, 0.1f}});
         },
         true},
        {"box diagonal off the p1 rim",
         [] {
             return testCylinderAABB(kCylinder, {{0.75f, 4.01f, 0.75f}, {2, 6, 2}});
         },
         false},
        {"box beside the side",
         [] {
             return testCylinderAABB(kCylinder, {{1.01f, 1, -1}, {2, 2, 1}});
         },
         false},
        {"box touching the side",
         [] {
             return testCylinderAABB(kCylinder, {{1, 1, -1}, {2, 2, 1}});
         },
         true},
        {"box around the cylinder",
         [] {
             return testCylinderAABB(kCylinder, {{-5, -5, -5}, {5, 9, 5}});
         },
         true},
        {"plane across the axis",
         [] {
             return testCylinderPlane(kCylinder, {0, 1, 0, -2});
         },
         true},
        {"plane beyond p1 at right angles",
         [] {
             return testCylinderPlane(kCylinder, {0, 1, 0, -4.5f});
         },
         false},
        {"plane parallel to the axis at r",
         [] {
             return testCylinderPlane(kCylinder, {1, 0, 0, -1});
         },
         false},
        {"plane parallel to the axis inside r",
         [] {
             return testCylinderPlane(kCylinder, {1, 0, 0, -0.9f});
         },
         true},
        // Tilted 45° about Z just beyond p1: the rim dips below it.
        {"tilted plane cut by the p1 rim",
         [] {
             return testCylinderPlane(kCylinder, {0.70710678f, 0.70710678f, 0, -3.2f});
         },
         true},
        {"tilted plane clear of the p1 rim",
         [] {
             return testCylinderPlane(kCylinder, {0.70710678f, 0.70710678f, 0, -3.6f});
         },
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(), c.overlap) << c.what;
}

TEST(CylinderOverlap, CylindersTouchWithinTheSolverMargin)
{
    EXPECT_TRUE(testCylinderCylinder(kCylinder, {{1.5f, 1, 0}, {1.5f, 3, 0}, 1}));
    EXPECT_TRUE(testCylinderCylinder(kCylinder, {{2.05f, 1, 0}, {2.05f, 3, 0}, 1}));
    EXPECT_FALSE(testCylinderCylinder(kCylinder, {{2.3f, 1, 0}, {2.3f, 3, 0}, 1}));
    // Crossing over the p1 face, and clear above it.
    EXPECT_TRUE(testCylinderCylinder(kCylinder, {{-3, 4.3f, 0}, {3, 4.3f, 0}, 0.5f}));
    EXPECT_FALSE(testCylinderCylinder(kCylinder, {{-3, 4.8f, 0}, {3, 4.8f, 0}, 0.5f}));
}

// Exact: the capsule's sphere nearest the axis may miss an end disc that
// another part of the capsule reaches.
TEST(CylinderOverlap, CapsulesReachingPastTheirPointNearestTheAxis)
{
    EXPECT_TRUE(testCylinderCapsule(kCylinder, {{-3, 2, 1.4f}, {3, 2, 1.4f}, 0.5f}));
    EXPECT_FALSE(testCylinderCapsule(kCylinder, {{-3, 2, 1.6f}, {3, 2, 1.6f}, 0.5f}));
    EXPECT_TRUE(testCylinderCapsule(kCylinder, {{-3, 4.4f, 0}, {3, 4.4f, 0}, 0.5f}));
    EXPECT_FALSE(testCylinderCapsule(kCylinder, {{-3, 4.6f, 0}, {3, 4.6f, 0}, 0.5f}));
    // Rising towards the axis over a wide p1 face: nearest the axis it is 2.7
    // above the face, but 1.6 from the rim further out.
    const KxCylinder wide{{0, 0, 0}, {0, 10, 0}, 3};
    EXPECT_TRUE(testCylinderCapsule(wide, {{5, 10.5f, 0}, {0, 14, 0}, 1.7f}));
    EXPECT_FALSE(testCylinderCapsule(wide, {{5, 10.5f, 0}, {0, 14, 0}, 1.5f}));
}

// A zero-length axis leaves the disc of radius r about p0 facing X.
TEST(CylinderOverlap, ZeroLengthAxisIsADisc)
{
    struct Case {
        const char* what;
        std::function<bool()> test;
        bool overlap;
    };
    const Case cases[] = {
        {"point on the disc",
         [] {
             return testCylinderPoint(kDisc, {0, 0.5f, 0.5f});
         },
         true},
        {"point off the disc plane",
         [] {
             return testCylinderPoint(kDisc, {0.1f, 0, 0});
         },
         false},
        {"point in the plane beyond the rim",
         [] {
             return testCylinderPoint(kDisc, {0, 1.1f, 0});
         },
         false},
        {"sphere touching the face",
         [] {
             return testCylinderSphere(kDisc, {0.5f, 0.2f, 0, 0.5f});
         },
         true},
        {"sphere off the face",
         [] {
             return testCylinderSphere(kDisc, {0.6f, 0.2f, 0, 0.5f});
         },
         false},
        {"segment through the face",
         [] {
             return testCylinderSegment(kDisc, {{-1, 0.5f, 0}, {1, 0.5f, 0}});
         },
         true},
        {"segment through the plane beyond the rim",
         [] {
             return testCylinderSegment(kDisc, {{-1, 1.5f, 0}, {1, 1.5f, 0}});
         },
         false},
        {"line through the face",
         [] {
             return testCylinderLine(kDisc, {{3, 0.2f, 0.2f}, {-1, 0, 0}});
         },
         true},
        {"ray pointing away",
         [] {
             return testCylinderRay(kDisc, {{3, 0.2f, 0.2f}, {1, 0, 0}});
         },
         false},
        {"plane cutting the face",
         [] {
             return testCylinderPlane(kDisc, {0, 1, 0, -0.5f});
         },
         true},
        {"plane parallel to the face",
         [] {
             return testCylinderPlane(kDisc, {1, 0, 0, -0.5f});
         },
         false},
        {"box through the face",
         [] {
             return testCylinderAABB(kDisc, {{-1, 0.5f, -1}, {1, 2, 1}});
         },
         true},
        {"box beside the face",
         [] {
             return testCylinderAABB(kDisc, {{0.1f, -1, -1}, {1, 1, 1}});
         },
         false},
        // The solver sees the disc, not the ball of its radius.
        {"needle through the face",
         [] {
             return testCylinderCylinder(kDisc, {{-1, 0.5f, 0}, {1, 0.5f, 0}, 0.1f});
         },
         true},
        {"needle in front of the face",
         [] {
             return testCylinderCylinder(kDisc, {{0.5f, 0, 0}, {2, 0, 0}, 0.1f});
         },
         false},
        {"needle along the face",
         [] {
             return testCylinderCylinder(kDisc, {{0.5f, -2, 0}, {0.5f, 2, 0}, 0.1f});
         },
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(), c.overlap) << c.what;
}

// Random pairs against the brute-force distance of the other shape's sample
// points from the cylinder: a sample inside by more than the band must
// overlap; a shape farther than its sample spacing plus the band must not.
// Pairs inside the band are not judged.
class CylinderOverlapOracle : public ::testing::Test {
protected:
    static constexpr float kBand = 0.02f;
    static constexpr int kPairs = 400;

    // test(cylinder, shapes) returns the routine's answer and fills the samples
    // and the radius grown around them.
    // separatedBand: the band on the far side, for tests that let shapes touch
    // a little before they meet.
    void check(const char* what, const std::function<bool(const KxCylinder&, RandomShapes&, Samples&, float&)>& test,
               float separatedBand = kBand)
    {
        RandomShapes shapes(12345, 3.0f);
        int judged[2] = {0, 0};
        for (int i = 0; i < kPairs; ++i) {
            const KxCylinder cylinder = randomCylinder(shapes);
            Samples samples;
            float grow = 0.0f;
            const bool overlap = test(cylinder, shapes, samples, grow);
            const float least = sampledDistance(cylinder, samples) - grow;
            if (least < -kBand) {
                EXPECT_TRUE(overlap) << what << " pair " << i << " sampled depth " << -least;
                ++judged[1];
            } else if (least - samples.spacing > separatedBand) {
                EXPECT_FALSE(overlap) << what << " pair " << i << " sampled gap " << least;
                ++judged[0];
            }
        }
        // Both answers must have been exercised.
        EXPECT_GE(judged[0], 10) << what;
        EXPECT_GE(judged[1], 10) << what;
    }
};

TEST_F(CylinderOverlapOracle, Sphere)
{
    check("sphere", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float& grow) {
        const KxSphere sphere = shapes.sphere();
        s.points = {sphere.getPos()};
        grow = sphere.r;
        return testCylinderSphere(c, sphere);
    });
}

// The solver has cylinders touch within its margin of 0.08 and a squared
// separation of 0.002.
TEST_F(CylinderOverlapOracle, Cylinder)
{
    check(
        "cylinder",
        [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
            const KxCylinder other = randomCylinder(shapes);
            s = sampleCylinderSurface(other, 60);
            // A cylinder wholly inside the other meets none of its surface.
            if (cylinderDistance(other, c.p0) <= 0.0f)
                s.points.push_back(c.p0);
            return testCylinderCylinder(c, other);
        },
        0.15f);
}

TEST_F(CylinderOverlapOracle, Point)
{
    check("point", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
        const KxVector3 p = shapes.point(2.5f);
        s.points = {p};
        return testCylinderPoint(c, p);
    });
}

TEST_F(CylinderOverlapOracle, Capsule)
{
    check("capsule", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float& grow) {
        const KxCapsule capsule = shapes.capsule();
        s = sampleSegment(capsule.p0, capsule.p1, 2000);
        grow = capsule.r;
        return testCylinderCapsule(c, capsule);
    });
}

TEST_F(CylinderOverlapOracle, Segment)
{
    check("segment", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
        const KxLineSegment segment = shapes.segment();
        s = sampleSegment(segment.p0, segment.p1, 2000);
        return testCylinderSegment(c, segment);
    });
}

TEST_F(CylinderOverlapOracle, Line)
{
    check("line", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
        const KxLine line = shapes.line();
        const float t = line.dir.dot(cylinderCentre(c) - line.from);
        const float reach = cylinderReach(c) + 1.0f;
        s = sampleSegment(line.from + line.dir * (t - reach), line.from + line.dir * (t + reach), 2000);
        return testCylinderLine(c, line);
    });
}

TEST_F(CylinderOverlapOracle, Ray)
{
    check("ray", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
        const KxRay ray = shapes.ray();
        const float t = ray.dir.dot(cylinderCentre(c) - ray.from);
        const float reach = cylinderReach(c) + 1.0f;
        s = sampleSegment(ray.from + ray.dir * std::fmax(0.0f, t - reach),
                          ray.from + ray.dir * std::fmax(0.0f, t + reach), 2000);
        return testCylinderRay(c, ray);
    });
}

TEST_F(CylinderOverlapOracle, AABB)
{
    check("box", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
        const KxAABB box = shapes.box();
        s = sampleBoxSurface(box, 40);
        // A cylinder wholly inside the box meets none of its faces.
        const KxVector3& p = c.p0;
        if (box.minpos.x <= p.x && p.x <= box.maxpos.x && box.minpos.y <= p.y && p.y <= box.maxpos.y &&
            box.minpos.z <= p.z && p.z <= box.maxpos.z) {
            s.points.push_back(p);
        }
        return testCylinderAABB(c, box);
    });
}

TEST_F(CylinderOverlapOracle, Plane)
{
    check("plane", [](const KxCylinder& c, RandomShapes& shapes, Samples& s, float&) {
        const KxVector3 n = shapes.direction();
        const KxVector3 through = shapes.point(3.0f);
        const KxPlane plane{n.x, n.y, n.z, -n.dot(through)};
        // A square of the plane about the cylinder's centre, wider than the cylinder.
        const KxVector3 centre = cylinderCentre(c);
        const KxVector3 foot = centre - n * plane.calcDistance(centre);
        const KxVector3 e1 = n.cross(std::fabs(n.x) < 0.9f ? KxVector3{1, 0, 0} : KxVector3{0, 1, 0}).getNormalized();
        const KxVector3 e2 = n.cross(e1);
        const float half = cylinderReach(c) + 0.5f;
        s = sampleSheet(foot - e1 * half - e2 * half, e1 * (2 * half), e2 * (2 * half), 80, false);
        return testCylinderPlane(c, plane);
    });
}

} // namespace
