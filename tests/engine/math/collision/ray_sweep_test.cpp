#include "engine/math/collision/ray_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/sweep_expect.h"
#include "tests/engine/math/collision/sweep_ground_truth.h"

namespace {

using namespace KxCollision;

const float kRoot2 = std::sqrt(2.0f);
const float kRoot3 = std::sqrt(3.0f);
const KxVector3 kDiagonalXY{1.0f / kRoot2, 1.0f / kRoot2, 0.0f};

TEST(RaySweep, AABBEntersFromOutsideAndLeavesFromInside)
{
    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    expectCastCases<KxRay>(box, sweepRayAABB,
                           {
                               {"x face", {{-5, 0, 0}, {1, 0, 0}}, {true, 4, {-1, 0, 0}, {1, 0, 0}}},
                               {"y face", {{0, 5, 0}, {0, -1, 0}}, {true, 3, {0, 2, 0}, {0, -1, 0}}},
                               {"z face", {{0, 0, -10}, {0, 0, 1}}, {true, 7, {0, 0, -3}, {0, 0, 1}}},
                               {"diagonal", {{-3, -3, 0}, kDiagonalXY}, {true, 2 * kRoot2, {-1, -1, 0}, {1, 0, 0}}},
                               // From inside the exit face: the box record carries its outward normal.
                               {"inside +x", {{0, 0, 0}, {1, 0, 0}}, {true, 1, {1, 0, 0}, {-1, 0, 0}}},
                               {"inside -y", {{0.5f, 0, 0}, {0, -1, 0}}, {true, 2, {0.5f, -2, 0}, {0, 1, 0}}},
                               {"on face leaving", {{1, 0, 0}, {1, 0, 0}}, {true, 0, {1, 0, 0}, {-1, 0, 0}}},
                               // An edge point counts (|q_j| = h_j).
                               {"along edge", {{-5, 2, 3}, {1, 0, 0}}, {true, 4, {-1, 2, 3}, {1, 0, 0}}},
                               // A component below 1e-5 never selects its face.
                               {"near-parallel y", {{-5, 0, 0}, {1, 1e-6f, 0}}, {true, 4, {-1, 0, 0}, {1, 0, 0}}},
                               {"behind", {{5, 0, 0}, {1, 0, 0}}, {false}},
                               {"beside", {{-5, 2.01f, 0}, {1, 0, 0}}, {false}},
                               {"parallel outside slab", {{0, 5, 0}, {1, 0, 0}}, {false}},
                           });
}

TEST(RaySweep, OBBCastsInBoxSpaceAndReturnsWorldRecords)
{
    // Box axes x → +y, y → −x; centre (10, 0, 0); world half sizes 2 (x), 1 (y), 3 (z).
    const KxMatrix44 coord{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}};
    const KxOBB box{coord, {1, 2, 3}};
    expectCastCases<KxRay>(box, sweepRayOBB,
                           {
                               {"x face", {{0, 0, 0}, {1, 0, 0}}, {true, 8, {8, 0, 0}, {1, 0, 0}}},
                               {"y face", {{10, -5, 1}, {0, 1, 0}}, {true, 4, {10, -1, 1}, {0, 1, 0}}},
                               {"inside", {{10, 0, 0}, {1, 0, 0}}, {true, 2, {12, 0, 0}, {-1, 0, 0}}},
                               {"miss", {{0, 1.5f, 0}, {1, 0, 0}}, {false}},
                           });
}

TEST(RaySweep, OBBWithSingularMatrixCastsAgainstTheUnplacedBox)
{
    const KxMatrix44 singular{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 0, 0, 1}};
    const KxOBB box{singular, {1, 1, 1}};
    float distance = 0.0f;
    EXPECT_TRUE(sweepRayOBB({{-5, 0, 0}, {1, 0, 0}}, box, &distance, nullptr, nullptr));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_FALSE(sweepRayOBB({{-5, 3, 0}, {1, 0, 0}}, box, &distance, nullptr, nullptr));
}

TEST(RaySweep, SphereEntryExitGrazeAndMiss)
{
    const KxSphere sphere{0, 0, 0, 2};
    expectCastCases<KxRay>(
        sphere, sweepRaySphere,
        {
            {"centre line", {{-5, 0, 0}, {1, 0, 0}}, {true, 3, {-2, 0, 0}, {1, 0, 0}}},
            {"offset", {{-5, 1, 0}, {1, 0, 0}}, {true, 5 - kRoot3, {-kRoot3, 1, 0}, {kRoot3 / 2, -0.5f, 0}}},
            // From inside the exit point, at a positive distance, whichever side the centre lies.
            {"inside at centre", {{0, 0, 0}, {1, 0, 0}}, {true, 2, {2, 0, 0}, {-1, 0, 0}}},
            {"inside centre ahead", {{1, 0, 0}, {-1, 0, 0}}, {true, 3, {-2, 0, 0}, {1, 0, 0}}},
            {"inside centre behind", {{1, 0, 0}, {1, 0, 0}}, {true, 1, {2, 0, 0}, {-1, 0, 0}}},
            // r² − q² = 8e-5 ≤ 0.0001: the tangent point.
            {"graze", {{-5, 1.99998f, 0}, {1, 0, 0}}, {true, 5, {0, 1.99998f, 0}, {0, -1, 0}}},
            {"tangent", {{-5, 2, 0}, {1, 0, 0}}, {true, 5, {0, 2, 0}, {0, -1, 0}}},
            {"closest point behind", {{3, 0, 0}, {1, 0, 0}}, {false}},
            {"passes outside", {{-5, 2.01f, 0}, {1, 0, 0}}, {false}},
        });
}

TEST(RaySweep, CapsuleSidesCapsAndInsideStarts)
{
    const KxCapsule capsule{{0, 0, 0}, {0, 4, 0}, 1};
    const float capX = std::sqrt(0.75f);
    // From inside the cylinder part, leaving through the p1 cap: the exit of
    // the cap sphere (x² + (y − 4)² = 1 along y = 3.5 + x).
    const float exitT = (1 / kRoot2 + std::sqrt(3.5f)) / 2;
    const KxVector3 exitPoint{exitT / kRoot2, 3.5f + exitT / kRoot2, 0};
    const KxVector3 exitNormal = -(exitPoint - capsule.p1);
    expectCastCases<KxRay>(
        capsule, sweepRayCapsule,
        {
            {"side", {{-5, 2, 0}, {1, 0, 0}}, {true, 4, {-1, 2, 0}, {1, 0, 0}, 2}},
            {"cap from the side", {{-5, 4.5f, 0}, {1, 0, 0}}, {true, 5 - capX, {-capX, 4.5f, 0}, {capX, -0.5f, 0}, 4}},
            // Along the axis: the near cap from outside, the far one from inside.
            {"axis below", {{0, -5, 0}, {0, 1, 0}}, {true, 4, {0, -1, 0}, {0, 1, 0}, 0}},
            {"axis above", {{0, 10, 0}, {0, -1, 0}}, {true, 5, {0, 5, 0}, {0, -1, 0}, 0}},
            {"axis inside", {{0, 2, 0}, {0, 1, 0}}, {true, 3, {0, 5, 0}, {0, -1, 0}, 0}},
            {"inside through side", {{0, 2, 0}, {1, 0, 0}}, {true, 1, {1, 2, 0}, {-1, 0, 0}, 2}},
            {"inside through cap", {{0, 3.5f, 0}, kDiagonalXY}, {true, exitT, exitPoint, exitNormal, 4}},
            {"behind", {{-5, 2, 0}, {-1, 0, 0}}, {false}},
            {"passes outside", {{-5, 2, 1.01f}, {1, 0, 0}}, {false}},
            {"beyond the cap", {{-5, 5.5f, 0}, {1, 0, 0}}, {false}},
            {"axis off to the side", {{1.5f, -5, 0}, {0, 1, 0}}, {false}},
        });
    // A capsule without length is its sphere at p0.
    const KxCapsule point{{1, 1, 1}, {1, 1, 1}, 1};
    expectCastCases<KxRay>(point, sweepRayCapsule,
                           {
                               {"degenerate", {{-5, 1, 1}, {1, 0, 0}}, {true, 5, {0, 1, 1}, {1, 0, 0}, 0}},
                           });
}

TEST(RaySweep, PlaneFromEitherSideAndParallel)
{
    const KxPlane plane{0, 1, 0, -1};
    expectCastCases<KxRay>(plane, sweepRayPlane,
                           {
                               {"front", {{0, 5, 0}, {0, -1, 0}}, {true, 4, {0, 1, 0}, {0, -1, 0}, 4}},
                               // From behind, the plane's record faces the ray.
                               {"behind", {{2, -3, 0}, {0, 1, 0}}, {true, 4, {2, 1, 0}, {0, 1, 0}, 4}},
                               {"slanted",
                                {{0, 3, 0}, {kRoot2 / 2, -kRoot2 / 2, 0}},
                                {true, 2 * kRoot2, {2, 1, 0}, {0, -1, 0}, 2 * kRoot2}},
                               {"parallel", {{0, 5, 0}, {1, 5e-6f, 0}}, {false}},
                               {"away", {{0, 5, 0}, {0, 1, 0}}, {false}},
                           });
    const KxPlaneXZ ground{-1};
    expectCastCases<KxRay>(ground, sweepRayPlaneXZ,
                           {
                               {"down", {{3, 5, 2}, {0, -1, 0}}, {true, 4, {3, 1, 2}, {0, -1, 0}, 4}},
                               {"up from below", {{3, -1, 2}, {0, 1, 0}}, {true, 2, {3, 1, 2}, {0, 1, 0}, 2}},
                               {"flat", {{0, 5, 0}, {1, 0.0005f, 0}}, {false}},
                               {"away", {{0, 5, 0}, {0, 1, 0}}, {false}},
                           });
}

TEST(RaySweep, TriangleCountsHitsJustOutsideAnEdge)
{
    // Normal (0, −1, 0); the edge p2-p0 lies on x = 0.
    const KxTriangle triangle{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
    expectCastCases<KxRay>(
        triangle, sweepRayTriangle,
        {
            {"inside", {{1, 5, 1}, {0, -1, 0}}, {true, 5, {1, 0, 1}, {0, -1, 0}, 5}},
            {"from below", {{1, -2, 1}, {0, 1, 0}}, {true, 2, {1, 0, 1}, {0, 1, 0}, 2}},
            // Edge value −0.004, within the −0.01 tolerance.
            {"just outside", {{-0.001f, 5, 1}, {0, -1, 0}}, {true, 5, {-0.001f, 0, 1}, {0, -1, 0}, 5}},
            {"outside", {{-0.01f, 5, 1}, {0, -1, 0}}, {false}},
            {"parallel", {{-1, 0, 1}, {1, 0, 0}}, {false}},
            {"away", {{1, 5, 1}, {0, 1, 0}}, {false}},
        });
}

TEST(RaySweep, TriangleWritesThePlaneCrossingWhenOutside)
{
    const KxTriangle triangle{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};
    float distance = 0.0f;
    KxContactInfo ray;
    KxContactInfo tri;
    EXPECT_FALSE(sweepRayTriangle({{-3, 5, 1}, {0, -1, 0}}, triangle, &distance, &ray, &tri));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_TRUE(recordNear(ray, {{-3, 0, 1}, {0, -1, 0}, 0.0f, true}));
    EXPECT_TRUE(recordsMirror(ray, tri));
}

// The first-hit distance of random rays aimed near each shape against the
// static point-overlap answers stepped along the ray (SteppedCastCheck).
class RaySweepSampled : public SteppedCastTest<KxRay> {
protected:
    static constexpr int kSamples = 120;

    RaySweepSampled() : SteppedCastTest(20260914) {}

    // A ray from a random point aimed at a point near the target.
    KxRay aimedRay(const KxVector3& target, float spread)
    {
        const KxVector3 from = mShapes.point();
        KxVector3 dir = (target + mShapes.point(spread) - from).normalize();
        if (dir.lengthSq() < 0.5f)
            dir = mShapes.direction();
        return {from, dir};
    }

    void expectEnoughCompared() { SteppedCastTest::expectEnoughCompared(kSamples / 4, 0); }
};

TEST_F(RaySweepSampled, SphereMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxSphere sphere = mShapes.sphere();
        compare(aimedRay(sphere.getPos(), sphere.r * 1.3f), pointOverlaps(sphere),
                [&](const KxRay& r, float* d) { return sweepRaySphere(r, sphere, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(RaySweepSampled, CapsuleMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxCapsule capsule = mShapes.capsule();
        const KxVector3 middle = (capsule.p0 + capsule.p1) * 0.5f;
        compare(aimedRay(middle, capsule.r + (capsule.p1 - capsule.p0).length() * 0.5f), pointOverlaps(capsule),
                [&](const KxRay& r, float* d) { return sweepRayCapsule(r, capsule, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(RaySweepSampled, AABBMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxAABB box = mShapes.box();
        compare(aimedRay((box.minpos + box.maxpos) * 0.5f, 2.0f), pointOverlaps(box),
                [&](const KxRay& r, float* d) { return sweepRayAABB(r, box, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(RaySweepSampled, OBBMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxOBB box = mShapes.obb();
        compare(aimedRay(box.coord.transformPoint(KxVector3::ZERO), 2.0f), pointOverlaps(box),
                [&](const KxRay& r, float* d) { return sweepRayOBB(r, box, d, nullptr, nullptr); });
    }
    expectEnoughCompared();
}

TEST_F(RaySweepSampled, TriangleMatchesSteppedOverlap)
{
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle triangle = mShapes.triangle();
        const KxRay ray = aimedRay((triangle.p0 + triangle.p1 + triangle.p2) * (1.0f / 3), 2.0f);
        compare(
            ray, stepOverlaps(triangle, ray.from, ray.dir),
            [&](const KxRay& r, float* d) { return sweepRayTriangle(r, triangle, d, nullptr, nullptr); }, 0.0f);
    }
    expectEnoughCompared();
}

} // namespace
