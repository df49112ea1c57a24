#include "engine/math/collision/segment_sweep.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "tests/engine/math/collision/sweep_expect.h"
#include "tests/engine/math/collision/sweep_ground_truth.h"

namespace {

using namespace KxCollision;

const float kCapX = std::sqrt(0.75f);

TEST(SegmentSweep, AABBEntersLeavesAndStopsShort)
{
    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    expectCastCases<KxLineSegment>(
        box, sweepSegmentAABB,
        {
            {"through", {{-5, 0, 0}, {5, 0, 0}}, {true, 4, {-1, 0, 0}, {1, 0, 0}}},
            {"ends inside", {{-5, 0, 0}, {0, 0, 0}}, {true, 4, {-1, 0, 0}, {1, 0, 0}}},
            {"ends on the face", {{-5, 0, 0}, {-1, 0, 0}}, {true, 4, {-1, 0, 0}, {1, 0, 0}}},
            // Leaving the box: the exit point, at its distance from p0, with the
            // segment's normal along its travel out of the face.
            {"leaves", {{0, 0, 0}, {5, 0, 0}}, {true, 1, {1, 0, 0}, {1, 0, 0}}},
            {"leaves downwards", {{0.5f, 1, 0}, {0.5f, -6, 0}}, {true, 3, {0.5f, -2, 0}, {0, -1, 0}}},
            {"stops short", {{-5, 0, 0}, {-2, 0, 0}}, {false}},
            {"misses", {{-5, 3, 0}, {5, 3, 0}}, {false}},
            {"point outside", {{-5, 0, 0}, {-5, 0, 0}}, {false}},
        });
}

TEST(SegmentSweep, AABBContainingTheSegmentAnswersAtItsEnd)
{
    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    const KxLineSegment segment{{0, 0, 0}, {0.5f, 0, 0}};
    KxContactInfo reference;
    contactAABBSegment(box, segment, &reference, nullptr);
    ASSERT_LT(reference.depth, 0.0f);
    float distance = 0.0f;
    KxContactInfo info;
    KxContactInfo boxInfo;
    ASSERT_TRUE(sweepSegmentAABB(segment, box, &distance, &info, &boxInfo));
    EXPECT_FLOAT_EQ(distance, 0.5f);
    EXPECT_TRUE(recordNear(info, {{0.5f, 0, 0}, {1, 0, 0}, reference.depth, true}));
    EXPECT_TRUE(recordNear(boxInfo, {{0.5f, 0, 0}, {-1, 0, 0}, reference.depth, true}));
    EXPECT_FLOAT_EQ(info.travelled, 0.5f);
    EXPECT_FLOAT_EQ(boxInfo.travelled, 0.5f);
}

TEST(SegmentSweep, OBBCastsInBoxSpace)
{
    // Box axes x → +y, y → −x; centre (10, 0, 0); world half sizes 2 (x), 1 (y), 3 (z).
    const KxOBB box{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}, {1, 2, 3}};
    expectCastCases<KxLineSegment>(box, sweepSegmentOBB,
                                   {
                                       {"through", {{0, 0, 0}, {20, 0, 0}}, {true, 8, {8, 0, 0}, {1, 0, 0}}},
                                       {"leaves", {{10, 0, 0}, {10, 5, 0}}, {true, 1, {10, 1, 0}, {0, 1, 0}}},
                                       {"stops short", {{0, 0, 0}, {7, 0, 0}}, {false}},
                                   });
    // A segment too short to cast is its point p0 against the box.
    const KxLineSegment point{{10.5f, 0, 0}, {10.5f, 0.01f, 0}};
    float distance = -1.0f;
    KxContactInfo info;
    KxContactInfo boxInfo;
    ASSERT_TRUE(sweepSegmentOBB(point, box, &distance, &info, &boxInfo));
    EXPECT_EQ(distance, 0.0f);
    EXPECT_TRUE(recordNear(boxInfo, {{10.5f, 1, 0}, {0, 1, 0}, -1, true}));
    EXPECT_TRUE(recordNear(info, {{10.5f, 0, 0}, {0, -1, 0}, -1, true}));
    EXPECT_EQ(info.travelled, 0.0f);
    EXPECT_FALSE(sweepSegmentOBB({{20, 0, 0}, {20, 0.01f, 0}}, box, &distance, &info, &boxInfo));
}

TEST(SegmentSweep, SphereEntersLeavesAndStopsShort)
{
    const KxSphere sphere{0, 0, 0, 2};
    expectCastCases<KxLineSegment>(sphere, sweepSegmentSphere,
                                   {
                                       {"through", {{-5, 0, 0}, {5, 0, 0}}, {true, 3, {-2, 0, 0}, {1, 0, 0}, 3}},
                                       {"offset",
                                        {{-5, 1, 0}, {5, 1, 0}},
                                        {true,
                                         5 - std::sqrt(3.0f),
                                         {-std::sqrt(3.0f), 1, 0},
                                         {std::sqrt(3.0f) / 2, -0.5f, 0},
                                         5 - std::sqrt(3.0f)}},
                                       {"leaves", {{0, 0, 0}, {5, 0, 0}}, {true, 2, {2, 0, 0}, {-1, 0, 0}, 2}},
                                       {"stops short", {{-5, 0, 0}, {-3, 0, 0}}, {false}},
                                       {"away", {{-3, 0, 0}, {-8, 0, 0}}, {false}},
                                       {"misses", {{-5, 2.5f, 0}, {5, 2.5f, 0}}, {false}},
                                   });
}

TEST(SegmentSweep, SphereContainingTheSegmentAnswersAtItsEnd)
{
    const KxSphere sphere{0, 0, 0, 2};
    float distance = 0.0f;
    KxContactInfo info;
    KxContactInfo sphereInfo;
    ASSERT_TRUE(sweepSegmentSphere({{0, 0, 0}, {0, 1, 0}}, sphere, &distance, &info, &sphereInfo));
    EXPECT_FLOAT_EQ(distance, 1.0f);
    // depth |p1 − c| − r
    EXPECT_TRUE(recordNear(info, {{0, 1, 0}, {0, 1, 0}, -1, true}));
    EXPECT_TRUE(recordNear(sphereInfo, {{0, 1, 0}, {0, -1, 0}, -1, true}));
    EXPECT_FLOAT_EQ(info.travelled, 1.0f);
    EXPECT_FLOAT_EQ(sphereInfo.travelled, 1.0f);
}

TEST(SegmentSweep, CapsuleSidesCapsAndParallelRuns)
{
    const KxCapsule capsule{{0, 0, 0}, {0, 4, 0}, 1};
    expectCastCases<KxLineSegment>(
        capsule, sweepSegmentCapsule,
        {
            {"side", {{-5, 2, 0}, {5, 2, 0}}, {true, 4, {-1, 2, 0}, {1, 0, 0}, 2}},
            {"cap from the side",
             {{-5, 4.5f, 0}, {5, 4.5f, 0}},
             {true, 5 - kCapX, {-kCapX, 4.5f, 0}, {kCapX, -0.5f, 0}, 4}},
            {"lower cap from the side",
             {{-5, -0.5f, 0}, {5, -0.5f, 0}},
             {true, 5 - kCapX, {-kCapX, -0.5f, 0}, {kCapX, 0.5f, 0}, 0}},
            {"axis from below", {{0, -5, 0}, {0, 10, 0}}, {true, 4, {0, -1, 0}, {0, 1, 0}, 0}},
            {"axis from above", {{0, 10, 0}, {0, -10, 0}}, {true, 5, {0, 5, 0}, {0, -1, 0}, 0}},
            {"side stops short", {{-5, 2, 0}, {-2, 2, 0}}, {false}},
            {"cap stops short", {{-5, 4.5f, 0}, {-1, 4.5f, 0}}, {false}},
            {"axis stops short", {{0, -5, 0}, {0, -3, 0}}, {false}},
            {"away", {{-5, 2, 0}, {-9, 2, 0}}, {false}},
            {"misses", {{-5, 2, 1.5f}, {5, 2, 1.5f}}, {false}},
        });
    const KxCapsule point{{1, 1, 1}, {1, 1, 1}, 1};
    expectCastCases<KxLineSegment>(point, sweepSegmentCapsule,
                                   {
                                       {"degenerate", {{-5, 1, 1}, {5, 1, 1}}, {true, 5, {0, 1, 1}, {1, 0, 0}, 5}},
                                   });
}

TEST(SegmentSweep, CapsuleAroundTheStartAnswersTheStaticContact)
{
    const KxCapsule capsule{{0, 0, 0}, {0, 4, 0}, 1};
    const KxLineSegment segment{{0.5f, 2, 0}, {5, 2, 0}};
    KxContactInfo reference;
    float referencePosition = -1.0f;
    ASSERT_TRUE(contactCapsuleSegment(capsule, segment, &reference, &referencePosition));
    float distance = -1.0f;
    KxContactInfo info;
    KxContactInfo capsuleInfo;
    ASSERT_TRUE(sweepSegmentCapsule(segment, capsule, &distance, &info, &capsuleInfo));
    EXPECT_EQ(distance, referencePosition);
    EXPECT_TRUE(recordNear(capsuleInfo, {reference.point, reference.normal, reference.depth, true}));
    EXPECT_TRUE(recordNear(info, {reference.point, -reference.normal, reference.depth, true}));
    EXPECT_EQ(info.travelled, 0.0f);
}

TEST(SegmentSweep, TriangleCrossingsAndCoplanarEdges)
{
    // Normal (0, −1, 0); the edge p2-p0 lies on x = 0, p1-p2 on x + z = 4.
    const KxTriangle triangle{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
    expectCastCases<KxLineSegment>(
        triangle, sweepSegmentTriangle,
        {
            {"down", {{1, 5, 1}, {1, -5, 1}}, {true, 5, {1, 0, 1}, {0, -1, 0}}},
            {"up", {{1, -2, 1}, {1, 2, 1}}, {true, 2, {1, 0, 1}, {0, 1, 0}}},
            {"just outside an edge", {{-0.001f, 5, 1}, {-0.001f, -5, 1}}, {true, 5, {-0.001f, 0, 1}, {0, -1, 0}}},
            {"outside", {{-3, 5, 1}, {-3, -5, 1}}, {false}},
            {"stops short", {{1, 5, 1}, {1, 1, 1}}, {false}},
            // In the plane: the nearest edge crossed, with the segment's direction as normal.
            {"coplanar entering", {{-2, 0, 1}, {2, 0, 1}}, {true, 2, {0, 0, 1}, {1, 0, 0}}},
            {"coplanar leaving", {{1, 0, 1}, {5, 0, 1}}, {true, 2, {3, 0, 1}, {1, 0, 0}}},
            {"coplanar short", {{-5, 0, 1}, {-3, 0, 1}}, {false}},
            {"parallel above", {{-2, 0.01f, 1}, {2, 0.01f, 1}}, {false}},
        });
}

TEST(SegmentSweep, TriangleWritesThePlaneCrossingWhenOutside)
{
    const KxTriangle triangle{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
    float distance = 0.0f;
    KxContactInfo info;
    KxContactInfo triangleInfo;
    EXPECT_FALSE(sweepSegmentTriangle({{-3, 5, 1}, {-3, -5, 1}}, triangle, &distance, &info, &triangleInfo));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_TRUE(recordNear(info, {{-3, 0, 1}, {0, -1, 0}, 0, true}));
    EXPECT_TRUE(recordNear(triangleInfo, {{-3, 0, 1}, {0, 1, 0}, 0, true}));
}

TEST(SegmentSweep, CylinderSidesAndEndDiscs)
{
    const KxCylinder cylinder{{0, 0, 0}, {0, 4, 0}, 1};
    // Both records carry the segment's direction.
    expectCastCases<KxLineSegment>(
        cylinder, sweepSegmentCylinder,
        {
            {"side", {{-5, 2, 0}, {5, 2, 0}}, {true, 4, {-1, 2, 0}, {1, 0, 0}, 2}},
            {"lower disc along the axis", {{0.5f, -5, 0}, {0.5f, 5, 0}}, {true, 5, {0.5f, 0, 0}, {0, 1, 0}, 0}},
            {"upper disc along the axis", {{0.5f, 10, 0}, {0.5f, -10, 0}}, {true, 6, {0.5f, 4, 0}, {0, -1, 0}, 0}},
            {"lower disc slanted", {{-1.5f, -2, 0}, {4.5f, 6, 0}}, {true, 2.5f, {0, 0, 0}, {0.6f, 0.8f, 0}, 0}},
            {"upper disc slanted", {{-1.5f, 6, 0}, {4.5f, -2, 0}}, {true, 2.5f, {0, 4, 0}, {0.6f, -0.8f, 0}, 4}},
            // The disc is strict: crossing its plane on the rim misses.
            {"rim", {{1, -5, 0}, {1, 5, 0}}, {false}},
            {"side stops short", {{-5, 2, 0}, {-2, 2, 0}}, {false}},
            {"disc stops short", {{0.5f, -5, 0}, {0.5f, -1, 0}}, {false}},
            {"misses", {{-5, 2, 2}, {5, 2, 2}}, {false}},
            {"beyond the end", {{-5, 5, 0}, {5, 5, 0}}, {false}},
            {"point outside", {{3, 2, 0}, {3, 2, 0}}, {false}},
        });
}

TEST(SegmentSweep, CylinderAroundTheStartAnswersWhereTheSegmentLeaves)
{
    const KxCylinder cylinder{{0, 0, 0}, {0, 4, 0}, 1};
    struct Case {
        const char* name;
        KxLineSegment segment;
        float distance;
        KxVector3 point;
        float axial;
    };
    const Case cases[] = {
        {"through the side", {{0, 2, 0}, {5, 2, 0}}, 1, {1, 2, 0}, 2},
        // Along the axis it leaves through the disc ahead of it.
        {"up the axis", {{0, 2, 0}, {0, 10, 0}}, 2, {0, 4, 0}, 0},
        {"down the axis", {{0.5f, 3, 0}, {0.5f, -10, 0}}, 3, {0.5f, 0, 0}, 0},
        {"through the upper disc", {{0, 3.5f, 0}, {3, 7.5f, 0}}, 0.625f, {0.375f, 4, 0}, 4},
        // Ending inside: the end point.
        {"ends inside the side", {{0, 2, 0}, {0.5f, 2, 0}}, 0.5f, {0.5f, 2, 0}, 2},
        {"ends inside along the axis", {{0, 1, 0}, {0, 2, 0}}, 1, {0, 2, 0}, 0},
        {"point", {{0, 2, 0}, {0, 2, 0}}, 0, {0, 2, 0}, 2},
    };
    for (const Case& c : cases) {
        const KxVector3 u = (c.segment.p1 - c.segment.p0).getNormalized();
        float distance = -1.0f;
        KxContactInfo info;
        KxContactInfo cylinderInfo;
        ASSERT_TRUE(sweepSegmentCylinder(c.segment, cylinder, &distance, &info, &cylinderInfo)) << c.name;
        EXPECT_NEAR(distance, c.distance, 1e-5f) << c.name;
        EXPECT_TRUE(recordNear(info, {c.point, u, -c.distance, true})) << c.name;
        EXPECT_TRUE(recordNear(cylinderInfo, {c.point, -u, -c.distance, true})) << c.name;
        EXPECT_NEAR(info.travelled, c.distance, 1e-5f) << c.name;
        EXPECT_NEAR(cylinderInfo.travelled, c.axial, 1e-5f) << c.name;
    }
}

TEST(SegmentSweep, PlanesOfBothKinds)
{
    const KxPlaneXZ ground{-1};
    expectCastCases<KxLineSegment>(ground, sweepSegmentPlaneXZ,
                                   {
                                       {"down", {{3, 5, 2}, {3, -5, 2}}, {true, 4, {3, 1, 2}, {0, -1, 0}, 4}},
                                       {"up", {{0, -1, 0}, {0, 3, 0}}, {true, 2, {0, 1, 0}, {0, 1, 0}, 2}},
                                       {"stops short", {{0, 5, 0}, {0, 2, 0}}, {false}},
                                       {"away", {{0, 5, 0}, {0, 7, 0}}, {false}},
                                       // |Δy| < 0.001: no crossing, even lying in the plane.
                                       {"flat", {{0, 1, 0}, {10, 1.0005f, 0}}, {false}},
                                   });
    const KxPlane plane{0, 1, 0, -1};
    expectCastCases<KxLineSegment>(plane, sweepSegmentPlane,
                                   {
                                       {"down", {{3, 5, 2}, {3, -5, 2}}, {true, 4, {3, 1, 2}, {0, -1, 0}, 4}},
                                       {"stops short", {{0, 5, 0}, {0, 2, 0}}, {false}},
                                   });
    float distance = 0.0f;
    EXPECT_FALSE(sweepSegmentPlane({{0, 5, 0}, {10, 5, 0}}, plane, &distance, nullptr, nullptr));
    EXPECT_EQ(distance, FLT_MAX);
}

// The first contact of random segments ending near each shape against the
// static point-overlap answers stepped along the segment (SteppedCastCheck).
// A segment starting inside expects the exit point, or its end when it
// never leaves.
class SegmentSweepSampled : public SteppedCastTest<KxLineSegment> {
protected:
    static constexpr int kSamples = 150;

    SegmentSweepSampled() : SteppedCastTest(20260915) {}

    // A segment from a random point, or one near the target, to a point near the target.
    KxLineSegment aimedSegment(const KxVector3& target, float spread)
    {
        const KxVector3 p0 = mShapes.uniform(0, 1) < 0.3f ? target + mShapes.point(spread) : mShapes.point();
        return {p0, target + mShapes.point(spread)};
    }

    void expectEnoughCompared() { SteppedCastTest::expectEnoughCompared(kSamples / 4, kSamples / 20); }
};

TEST_F(SegmentSweepSampled, SphereMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxSphere sphere = mShapes.sphere();
        compare(aimedSegment(sphere.getPos(), sphere.r * 1.5f), pointOverlaps(sphere),
                [&](const KxLineSegment& s, float* d) { return sweepSegmentSphere(s, sphere, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(SegmentSweepSampled, CapsuleMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxCapsule capsule = mShapes.capsule();
        // From inside the answer is the static contact, not a first change.
        compare(
            aimedSegment((capsule.p0 + capsule.p1) * 0.5f, capsule.r * 1.5f), pointOverlaps(capsule),
            [&](const KxLineSegment& s, float* d) { return sweepSegmentCapsule(s, capsule, d, nullptr, nullptr); },
            kMinSpan, false);
    }
    expectEnoughCompared();
}

TEST_F(SegmentSweepSampled, AABBMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxAABB box = mShapes.box();
        compare(aimedSegment((box.minpos + box.maxpos) * 0.5f, 2.0f), pointOverlaps(box),
                [&](const KxLineSegment& s, float* d) { return sweepSegmentAABB(s, box, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(SegmentSweepSampled, OBBMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxOBB box = mShapes.obb();
        compare(aimedSegment(box.coord.transformPoint(KxVector3::ZERO), 2.0f), pointOverlaps(box),
                [&](const KxLineSegment& s, float* d) { return sweepSegmentOBB(s, box, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(SegmentSweepSampled, TriangleMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle triangle = mShapes.triangle();
        // Through a point near the centroid, ending up to twice as far.
        const KxVector3 p0 = mShapes.point();
        const KxVector3 target = (triangle.p0 + triangle.p1 + triangle.p2) * (1.0f / 3) + mShapes.point(1.5f);
        const KxLineSegment segment{p0, p0 + (target - p0) * mShapes.uniform(0.5f, 2.0f)};
        compare(
            segment, stepOverlaps(triangle, segment.p0, (segment.p1 - segment.p0).getNormalized()),
            [&](const KxLineSegment& s, float* d) { return sweepSegmentTriangle(s, triangle, d, nullptr, nullptr); },
            0.0f);
    }
    expectEnoughCompared();
}

} // namespace
