#include "engine/math/collision/sphere_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <span>

#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/triangle_distance.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/sweep_ground_truth.h"
#include "tests/engine/math/math_expect.h"

namespace {

using KxCollision::sweepSphereAABB;

constexpr float kTol = 1e-4f;

KxVector3 unit(float x, float y, float z)
{
    return KxVector3{x, y, z}.getNormalized();
}

// One moving-contact expectation: the answer, the travelled distance, and the
// sphere's record (point, normal into the partner).
struct SweepCase {
    const char* name;
    KxSphere sphere;
    KxVector3 move;
    bool hit;
    float travelled;
    KxVector3 point;
    KxVector3 normal;
    float depth;
};

::testing::AssertionResult matches(const SweepCase& c, bool hit, float travelled, const KxContactInfo& sphere,
                                   const KxContactInfo& other)
{
    if (hit != c.hit)
        return ::testing::AssertionFailure() << "answer " << hit;
    if (!hit)
        return ::testing::AssertionSuccess();
    if (std::fabs(travelled - c.travelled) > kTol) {
        return ::testing::AssertionFailure() << "travelled " << travelled;
    }
    if (std::fabs(sphere.travelled - travelled) > kTol) {
        return ::testing::AssertionFailure() << "record travelled " << sphere.travelled;
    }
    if (auto r = vectorNear(sphere.point, c.point, kTol); !r)
        return r << " (point)";
    if (auto r = vectorNear(sphere.normal, c.normal, kTol); !r)
        return r << " (normal)";
    if (auto r = vectorNear(other.normal, -c.normal, kTol); !r)
        return r << " (partner normal)";
    if (std::fabs(sphere.depth - c.depth) > kTol) {
        return ::testing::AssertionFailure() << "depth " << sphere.depth;
    }
    if (!sphere.hit || !other.hit)
        return ::testing::AssertionFailure() << "hit flag clear";
    return ::testing::AssertionSuccess();
}

// A test's own checks of one case's answer and records (sphere, partner).
using CaseCheck = std::function<void(const SweepCase&, bool, const KxContactInfo&, const KxContactInfo&)>;

// Runs each case through sweep(sphere, partner, move, &travelled,
// &sphereRecord, &partnerRecord) and checks it with matches, then with more.
template <class Partner, class Sweep>
void expectSweepCases(const Partner& partner, Sweep sweep, std::span<const SweepCase> cases,
                      const CaseCheck& more = nullptr)
{
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        KxContactInfo a, b;
        float travelled = -1.0f;
        const bool hit = sweep(c.sphere, partner, c.move, &travelled, &a, &b);
        EXPECT_TRUE(matches(c, hit, travelled, a, b));
        if (more)
            more(c, hit, a, b);
    }
}

TEST(SphereSweep, SphereAgainstSphere)
{
    const KxSphere other{5.0f, 0.0f, 0.0f, 1.0f};
    const SweepCase cases[] = {
        {"head on stops at ra + rb", {0, 0, 0, 1}, {4, 0, 0}, true, 3.0f, {4, 0, 0}, {1, 0, 0}, 0},
        {"overlap at start is the static contact",
         {3.5f, 0, 0, 1},
         {-9, 0, 0},
         true,
         0.0f,
         {4.5f, 0, 0},
         {1, 0, 0},
         -0.5f},
        {"tiny motion is the static test", {2.9f, 0, 0, 1}, {1e-4f, 0, 0}, false, 0, {}, {}, 0},
        {"passing beside misses", {0, 2.5f, 0, 1}, {10, 0, 0}, false, 0, {}, {}, 0},
        {"oblique",
         {0, 1, 0, 1},
         {8, 0, 0},
         true,
         5.0f - std::sqrt(3.0f),
         {5.0f - std::sqrt(3.0f) + std::sqrt(3.0f) / 2, 0.5f, 0},
         unit(std::sqrt(3.0f), -1, 0),
         0},
    };
    expectSweepCases(other, KxCollision::sweepSphereSphere, cases,
                     [](const SweepCase& c, bool hit, const KxContactInfo&, const KxContactInfo& b) {
                         // At a moving contact both records hold the same point.
                         if (hit && c.travelled > 0.0f) {
                             EXPECT_TRUE(vectorNear(b.point, c.point, kTol));
                         }
                     });
}

TEST(SphereSweep, SphereContactBeyondMotionFillsRecordsButAnswersFalse)
{
    KxContactInfo a, b;
    float travelled = -1.0f;
    EXPECT_FALSE(KxCollision::sweepSphereSphere({0, 0, 0, 1}, {5, 0, 0, 1}, {2, 0, 0}, &travelled, &a, &b));
    EXPECT_NEAR(travelled, 3.0f, kTol);
    EXPECT_TRUE(vectorNear(a.point, {4, 0, 0}, kTol));
    EXPECT_FALSE(a.hit);
    EXPECT_FALSE(b.hit);
}

// Box [-1, 1]³, sphere radius 0.5: faces, edges, corners, the short-motion
// rule and the corner hit that lies beyond the motion.
TEST(SphereSweep, SphereAgainstBoxFeatures)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const float corner = std::sqrt(12.0f) - 0.5f; // centre-to-corner distance minus r
    const SweepCase cases[] = {
        {"straight down onto the top face", {0, 3, 0, 0.5f}, {0, -4, 0}, true, 1.5f, {0, 1, 0}, {0, -1, 0}, 0},
        {"onto the top face obliquely",
         {0.5f, 3, -1, 0.5f},
         {0, -3, 1.5f},
         true,
         0.5f * std::sqrt(11.25f),
         {0.5f, 1, -0.25f},
         {0, -1, 0},
         0},
        {"obliquely over the top edge without touching", {0.5f, 3, 0, 0.5f}, {0, -3, 3}, false, 0, {}, {}, 0},
        {"across the top edge", {0, 1.3f, 3, 0.5f}, {0, 0, -4}, true, 1.6f, {0, 1, 1}, {0, -0.6f, -0.8f}, 0},
        {"skimming past an edge enters by the corner sphere",
         {-3, 1.3f, 1.3f, 0.5f},
         {4, 0, 0},
         true,
         2.0f - 0.2645751f,
         {-1, 1, 1},
         unit(0.2645751f, -0.3f, -0.3f),
         0},
        {"diagonally onto a corner",
         {3, 3, 3, 0.5f},
         {-2.5f, -2.5f, -2.5f},
         true,
         corner,
         {1, 1, 1},
         unit(-1, -1, -1),
         0},
        {"corner hit beyond the motion", {3, 3, 3, 0.5f}, {-1.6f, -1.6f, -1.6f}, false, 0, {}, {}, 0},
        {"already touching", {0, 1.4f, 0, 0.5f}, {0, -3, 0}, true, 0.0f, {0, 0.9f, 0}, {0, -1, 0}, -0.1f},
        {"short motion answers only the static contact", {0, 1.6f, 0, 0.5f}, {0, -0.02f, 0}, false, 0, {}, {}, 0},
        {"short motion touching", {0, 1.4f, 0, 0.5f}, {0, -0.02f, 0}, true, 0.0f, {0, 0.9f, 0}, {0, -1, 0}, -0.1f},
        {"passing beside misses", {3, 3, 0, 0.5f}, {0, -6, 0}, false, 0, {}, {}, 0},
        {"moving away misses", {0, 3, 0, 0.5f}, {0, 4, 0}, false, 0, {}, {}, 0},
    };
    expectSweepCases(box, sweepSphereAABB, cases,
                     [](const SweepCase& c, bool hit, const KxContactInfo& a, const KxContactInfo& b) {
                         if (hit && c.travelled > 0.0f) {
                             EXPECT_TRUE(vectorNear(b.point, a.point, kTol));
                             EXPECT_EQ(b.travelled, 0.0f);
                             EXPECT_EQ(b.depth, 0.0f);
                         }
                     });
}

// A centre that starts inside the box grown by r but clear of the box (an
// edge margin) and runs nearly along the edge still finds the edge.
TEST(SphereSweep, SphereStartingInEdgeMarginFindsTheEdge)
{
    const KxAABB box{{-1, -1, -5}, {1, 1, 5}};
    const KxSphere sphere{-1.4f, -1.4f, 0, 0.5f};
    const KxVector3 move{0.06f, 0.06f, 1.5f};
    const float fraction = (0.4f - 0.5f / std::sqrt(2.0f)) / 0.06f;
    KxContactInfo a;
    float travelled = -1.0f;
    ASSERT_TRUE(sweepSphereAABB(sphere, box, move, &travelled, &a, nullptr));
    EXPECT_NEAR(travelled, fraction * move.length(), kTol);
    EXPECT_TRUE(vectorNear(a.normal, unit(1, 1, 0), kTol));
    EXPECT_TRUE(vectorNear(a.point, {-1, -1, fraction * 1.5f}, kTol));
}

TEST(SphereSweep, NullOutputsAreSkipped)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    EXPECT_TRUE(sweepSphereAABB({0, 3, 0, 0.5f}, box, {0, -4, 0}, nullptr, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::sweepSphereSphere({0, 0, 0, 1}, {5, 0, 0, 1}, {4, 0, 0}, nullptr, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::sweepSphereCapsule({0, 3, 0, 0.5f}, {{-1, 0, 0}, {1, 0, 0}, 0.5f}, {0, -4, 0}, nullptr,
                                                nullptr, nullptr));
    EXPECT_TRUE(KxCollision::sweepSphereMeshTriangle({1, 3, 1, 0.5f}, {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, {0, 1, 0},
                                                     {0, -4, 0}, nullptr, true, true, true));
}

// The box turned by 90° about Y is the axis-aligned box with x and z extents
// swapped: the same travelled distances, normals and points in world space.
TEST(SphereSweep, TurnedBoxEqualsItsAxisAlignedTwin)
{
    const KxVector3 centre{3, 1, -2};
    KxOBB turned;
    turned.coord.setEulerTranslation({0, std::numbers::pi_v<float> / 2, 0}, centre);
    turned.extent = {2, 0.5f, 1};
    const KxAABB twin{centre - KxVector3{1, 0.5f, 2}, centre + KxVector3{1, 0.5f, 2}};
    const struct {
        KxSphere sphere;
        KxVector3 move;
    } motions[] = {
        {{3, 4, -2, 0.5f}, {0, -5, 0}},  {{-1, 1, -1, 0.3f}, {5, 0, 0}},      {{3, 1.2f, 3, 0.4f}, {0, 0, -5}},
        {{6, 4, 2, 0.5f}, {-3, -3, -3}}, {{3, 1.9f, 1, 0.5f}, {0.2f, 0, -4}}, {{3, 1.2f, -2, 0.5f}, {0, 3, 0}},
        {{9, 9, 9, 0.5f}, {1, 0, 0}},
    };
    for (const auto& m : motions) {
        SCOPED_TRACE(::testing::Message() << "from " << m.sphere.x << ", " << m.sphere.y << ", " << m.sphere.z);
        KxContactInfo aObb, bObb, aBox, bBox;
        float sObb = -1.0f, sBox = -1.0f;
        const bool hitObb = KxCollision::sweepSphereOBB(m.sphere, turned, m.move, &sObb, &aObb, &bObb);
        const bool hitBox = sweepSphereAABB(m.sphere, twin, m.move, &sBox, &aBox, &bBox);
        ASSERT_EQ(hitObb, hitBox);
        if (!hitBox)
            continue;
        EXPECT_NEAR(sObb, sBox, kTol);
        EXPECT_TRUE(vectorNear(aObb.point, aBox.point, kTol));
        EXPECT_TRUE(vectorNear(aObb.normal, aBox.normal, kTol));
        EXPECT_TRUE(vectorNear(bObb.normal, bBox.normal, kTol));
        EXPECT_NEAR(aObb.depth, aBox.depth, kTol);
    }
}

TEST(SphereSweep, SphereAgainstCapsule)
{
    const KxCapsule capsule{{-2, 0, 0}, {2, 0, 0}, 0.5f};
    const SweepCase cases[] = {
        {"down onto the side", {1, 3, 0, 0.5f}, {0, -4, 0}, true, 2.0f, {1, 0.5f, 0}, {0, -1, 0}, 0},
        {"along the axis onto the cap", {-6, 0, 0, 0.5f}, {5, 0, 0}, true, 3.0f, {-2.5f, 0, 0}, {1, 0, 0}, 0},
        {"already touching", {1, 0.8f, 0, 0.5f}, {0, 4, 0}, true, 0.0f, {1, 0.3f, 0}, {0, -1, 0}, -0.2f},
        {"stops short", {1, 3, 0, 0.5f}, {0, -1.5f, 0}, false, 0, {}, {}, 0},
        {"short motion", {1, 1.01f, 0, 0.5f}, {0, -0.02f, 0}, false, 0, {}, {}, 0},
    };
    expectSweepCases(capsule, KxCollision::sweepSphereCapsule, cases);
    // The capsule's record carries the axial position of the contact.
    KxContactInfo b;
    ASSERT_TRUE(KxCollision::sweepSphereCapsule({1, 3, 0, 0.5f}, capsule, {0, -4, 0}, nullptr, nullptr, &b));
    EXPECT_NEAR(b.travelled, 3.0f, kTol);
}

TEST(SphereSweep, ZeroLengthCapsuleIsASphere)
{
    const KxCapsule point{{5, 0, 0}, {5, 0, 0}, 1.0f};
    KxContactInfo a1, b1, a2, b2;
    float s1 = -1.0f, s2 = -1.0f;
    const bool hit1 = KxCollision::sweepSphereCapsule({0, 0.5f, 0, 1}, point, {6, 0, 0}, &s1, &a1, &b1);
    const bool hit2 = KxCollision::sweepSphereSphere({0, 0.5f, 0, 1}, {5, 0, 0, 1}, {6, 0, 0}, &s2, &a2, &b2);
    ASSERT_TRUE(hit1);
    ASSERT_EQ(hit1, hit2);
    EXPECT_EQ(s1, s2);
    EXPECT_TRUE(vectorNear(a1.point, a2.point, 0.0f));
    EXPECT_TRUE(vectorNear(a1.normal, a2.normal, 0.0f));
}

// Plane y = 0 (two-sided), sphere radius 1.
TEST(SphereSweep, SphereAgainstPlane)
{
    const KxPlane plane{0, 1, 0, 0};
    const SweepCase cases[] = {
        {"from the front", {0, 3, 0, 1}, {0, -4, 0}, true, 2.0f, {0, 0, 0}, {0, -1, 0}, 0},
        {"from the back with the flipped normal", {0, -3, 0, 1}, {0, 4, 0}, true, 2.0f, {0, 0, 0}, {0, 1, 0}, 0},
        {"oblique", {0, 3, 0, 1}, {4, -4, 0}, true, 2.0f * std::sqrt(2.0f), {2, 0, 0}, {0, -1, 0}, 0},
        {"touching at the start", {0, 0.5f, 0, 1}, {0, 4, 0}, true, 0.0f, {0, -0.5f, 0}, {0, -1, 0}, -0.5f},
        {"moving away", {0, 3, 0, 1}, {0, 4, 0}, false, 0, {}, {}, 0},
    };
    expectSweepCases(plane, KxCollision::sweepSpherePlane, cases);
}

TEST(SphereSweep, PlaneParallelMotionClearsRecords)
{
    KxContactInfo a, b;
    a.set({1, 2, 3}, {0, 1, 0}, 5.0f, 5.0f, true);
    b = a;
    EXPECT_FALSE(KxCollision::sweepSpherePlane({0, 3, 0, 1}, {0, 1, 0, 0}, {4, 0.00005f, 0}, nullptr, &a, &b));
    for (const KxContactInfo* r : {&a, &b}) {
        EXPECT_TRUE(vectorNear(r->point, KxVector3::ZERO, 0.0f));
        EXPECT_TRUE(vectorNear(r->normal, KxVector3::ZERO, 0.0f));
        EXPECT_EQ(r->depth, 0.0f);
        EXPECT_EQ(r->travelled, 0.0f);
        EXPECT_FALSE(r->hit);
    }
}

TEST(SphereSweep, PlaneTouchOutsideMotionFillsRecordsButAnswersFalse)
{
    KxContactInfo a, b;
    float travelled = -1.0f;
    EXPECT_FALSE(KxCollision::sweepSpherePlane({0, 3, 0, 1}, {0, 1, 0, 0}, {0, -1, 0}, &travelled, &a, &b));
    EXPECT_NEAR(travelled, 2.0f, kTol);
    EXPECT_NEAR(a.travelled, 2.0f, kTol);
    EXPECT_TRUE(vectorNear(a.point, {0, 0, 0}, kTol));
    EXPECT_FALSE(a.hit);
    EXPECT_FALSE(b.hit);
}

// Plane y − 1 = 0: a sphere resting within r of it (touching included)
// answers true whatever the motion and the static test say.
TEST(SphereSweep, HorizontalPlaneRestingRule)
{
    const KxPlaneXZ plane{-1.0f};
    const SweepCase cases[] = {
        {"resting inside r, no motion", {0, 1.8f, 0, 1}, {0, 0, 0}, true, 0.0f, {0, 0.8f, 0}, {0, -1, 0}, -0.2f},
        {"exactly touching, moving away", {0, 2, 0, 1}, {0, 3, 0}, true, 0.0f, {0, 1, 0}, {0, -1, 0}, 0.0f},
        {"from above", {0, 4, 0, 1}, {0, -4, 0}, true, 2.0f, {0, 1, 0}, {0, -1, 0}, 0},
        {"from below", {0, -2, 0, 1}, {0, 4, 0}, true, 2.0f, {0, 1, 0}, {0, 1, 0}, 0},
        {"level motion", {0, 4, 0, 1}, {5, 0.0005f, 0}, false, 0, {}, {}, 0},
    };
    expectSweepCases(plane, KxCollision::sweepSpherePlaneXZ, cases);
}

// Triangle in the plane y = 0 spanning x, z ∈ [0, 4], sphere radius 0.5.
const KxTriangle kFloor{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}};

TEST(SphereSweep, SphereAgainstTriangle)
{
    const SweepCase cases[] = {
        {"onto the face", {1, 3, 1, 0.5f}, {0, -4, 0}, true, 2.5f, {1, 0, 1}, {0, -1, 0}, 0},
        {"past edge p2-p0 takes its capsule",
         {-0.3f, 3, 1, 0.5f},
         {0, -4, 0},
         true,
         2.6f,
         {0, 0, 1},
         {0.6f, -0.8f, 0},
         0},
        {"past the hypotenuse",
         {2.3f, 3, 2.3f, 0.5f},
         {0, -4, 0},
         true,
         3.0f - 0.2645751f,
         {2, 0, 2},
         unit(-0.3f, -0.2645751f, -0.3f),
         0},
        {"beyond the edge's reach", {-0.8f, 3, 1, 0.5f}, {0, -4, 0}, false, 0, {}, {}, 0},
        {"moving away", {1, 3, 1, 0.5f}, {0, 4, 0}, false, 0, {}, {}, 0},
        {"resting on the face is the static contact",
         {1, 0.3f, 1, 0.5f},
         {0, 4, 0},
         true,
         0.0f,
         {1, -0.2f, 1},
         {0, -1, 0},
         -0.2f},
    };
    expectSweepCases(kFloor, KxCollision::sweepSphereTriangle, cases);
}

// The plane contact lies past vertex p2, but the oblique path meets edge
// p1-p2 first, not the edge p2-p0 that the vertex region names.
TEST(SphereSweep, ObliquePathPastAVertexMeetsTheOtherEdgeFirst)
{
    const KxTriangle triangle{
        {0.381704f, -1.564726f, 1.898228f}, {-1.599634f, 0.549177f, -2.516548f}, {-1.405281f, -1.614483f, 1.148178f}};
    const KxSphere sphere{-3.1040542f, -3.1439142f, 0.112483f, 1.1466907f};
    const KxVector3 move{1.7381196f, 2.1811054f, -0.1823772f};
    const auto truth = sampleFirstContact(
        [&](float f) {
            return std::sqrt(KxCollision::distSqPointTriangle(triangle, sphere.getPos() + move * f)) - sphere.r;
        },
        move.length(), 4000, 1e-3f);
    ASSERT_EQ(truth.kind, SampledContact::Kind::HIT);
    float travelled = -1.0f;
    KxContactInfo a;
    const bool hit = KxCollision::sweepSphereTriangle(sphere, triangle, move, &travelled, &a, nullptr);
    EXPECT_TRUE(agreesWithSampling(truth, hit, travelled, 1e-3f));
    EXPECT_NEAR(std::sqrt(KxCollision::distSqPointTriangle(triangle, a.point)), 0.0f, 1e-3f);
}

// Mesh triangles: a set edge flag tests the edge as a capsule; a clear one
// keeps the plane contact only within squared distance 0.001 of the edge.
TEST(SphereSweep, MeshTriangleEdgeFlags)
{
    const struct {
        const char* name;
        KxSphere sphere;
        bool edgeFlag;
        bool hit;
        float travelled;
    } cases[] = {
        {"capsule of a tested edge", {-0.3f, 3, 1, 0.5f}, true, true, 2.6f},
        {"untested edge, plane contact off it", {-0.3f, 3, 1, 0.5f}, false, false, 0},
        {"untested edge, plane contact on it", {-0.02f, 3, 1, 0.5f}, false, true, 2.5f},
        {"tested edge near the plane contact", {-0.02f, 3, 1, 0.5f}, true, true, 3.0f - std::sqrt(0.25f - 0.0004f)},
        {"inside the face ignores flags", {1, 3, 1, 0.5f}, false, true, 2.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KxContactInfo info;
        // Edge p2-p0 is the one the plane contacts fall past.
        const bool hit = KxCollision::sweepSphereMeshTriangle(c.sphere, kFloor, {0, 1, 0}, {0, -4, 0}, &info, true,
                                                              true, c.edgeFlag);
        ASSERT_EQ(hit, c.hit);
        if (hit) {
            EXPECT_NEAR(info.travelled, c.travelled, kTol);
        }
    }
}

// The quad and the rectangle describe the same face: x ∈ [0, 4], z ∈ [0, 2]
// at y = 0, normal +Y; the region bits are x < 0, x > 4, z < 0, z > 2.
const KxQuadFace kQuad{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}, {0, 1, 0}, 4.0f, 2.0f, {1, 0, 0}, {0, 0, 1}};
const KxRectXZ kRect{{{0, 0}, {0, 2}, {4, 0}, {4, 2}}, 0.0f};

TEST(SphereSweep, QuadAndRectangleRegions)
{
    const struct {
        const char* name;
        KxSphere sphere;
        KxVector3 move;
        bool backFace;
        bool hit;
        uint32_t region; // expected when the plane is reached
        float travelled;
        KxVector3 point;
    } cases[] = {
        {"onto the face", {1, 3, 1, 0.5f}, {0, -4, 0}, true, true, 0, 2.5f, {1, 0, 1}},
        {"edge x = 0", {-0.3f, 3, 1, 0.5f}, {0, -4, 0}, true, true, 1, 2.6f, {0, 0, 1}},
        {"edge x = 4", {4.3f, 3, 1, 0.5f}, {0, -4, 0}, true, true, 2, 2.6f, {4, 0, 1}},
        {"edge z = 0", {1, 3, -0.3f, 0.5f}, {0, -4, 0}, true, true, 4, 2.6f, {1, 0, 0}},
        {"edge z = 2", {1, 3, 2.3f, 0.5f}, {0, -4, 0}, true, true, 8, 2.6f, {1, 0, 2}},
        {"corner p0", {-0.3f, 3, -0.3f, 0.5f}, {0, -4, 0}, true, true, 5, 3.0f - 0.2645751f, {0, 0, 0}},
        {"corner p2", {4.3f, 3, -0.3f, 0.5f}, {0, -4, 0}, true, true, 6, 3.0f - 0.2645751f, {4, 0, 0}},
        {"corner p1", {-0.3f, 3, 2.3f, 0.5f}, {0, -4, 0}, true, true, 9, 3.0f - 0.2645751f, {0, 0, 2}},
        {"corner p3", {4.3f, 3, 2.3f, 0.5f}, {0, -4, 0}, true, true, 10, 3.0f - 0.2645751f, {4, 0, 2}},
        {"corner out of reach", {-1, 3, -1, 0.5f}, {0, -4, 0}, true, false, 5, 0, {}},
        {"from behind without the back-face flag", {1, -3, 1, 0.5f}, {0, 4, 0}, false, true, 0, 2.5f, {1, 0, 1}},
        {"from behind with the back-face flag", {1, -3, 1, 0.5f}, {0, 4, 0}, true, false, 99, 0, {}},
    };
    for (const auto& c : cases) {
        for (const bool rect : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (rect ? " (rectangle)" : " (quad)"));
            KxContactInfo info;
            uint32_t region = 99;
            const bool hit = rect ? KxCollision::sweepSphereRectXZ(c.sphere, kRect, c.move, &info, &region, c.backFace)
                                  : KxCollision::sweepSphereQuad(c.sphere, kQuad, c.move, &info, &region, c.backFace);
            ASSERT_EQ(hit, c.hit);
            EXPECT_EQ(region, c.region);
            if (!hit) {
                continue;
            }
            EXPECT_NEAR(info.travelled, c.travelled, kTol);
            EXPECT_TRUE(vectorNear(info.point, c.point, kTol));
        }
    }
}

// A sphere already overlapping an edge of the face (its plane contact lies
// past the edge): the edge's nearest point, the normal towards it and the
// penetration depth.
TEST(SphereSweep, QuadEdgeOverlapAtStart)
{
    for (const bool rect : {false, true}) {
        SCOPED_TRACE(rect ? "rectangle" : "quad");
        const KxSphere sphere{-0.3f, 0.1f, 1, 0.5f};
        KxContactInfo info;
        uint32_t region = 99;
        const bool hit = rect ? KxCollision::sweepSphereRectXZ(sphere, kRect, {0, -1, 0}, &info, &region, true)
                              : KxCollision::sweepSphereQuad(sphere, kQuad, {0, -1, 0}, &info, &region, true);
        ASSERT_TRUE(hit);
        EXPECT_EQ(region, 1u);
        EXPECT_TRUE(vectorNear(info.point, {0, 0, 1}, kTol));
        EXPECT_TRUE(vectorNear(info.normal, unit(0.3f, -0.1f, 0), kTol));
        EXPECT_NEAR(info.depth, std::sqrt(0.1f) - 0.5f, kTol);
    }
}

// Random sphere casts against the sampled reference: the sphere is stepped
// along d and its clearance from the partner measured with the static
// distance routines.
template <class Make, class Sweep, class Distance>
void checkAgainstSampling(const char* partnerName, Make makePartner, Sweep sweep, Distance distance)
{
    checkCastsAgainstSampling(
        partnerName, 7, 400, makePartner, [](RandomShapes& r) { return r.sphere(); }, sweep,
        [&](const auto& partner, const KxSphere& sphere, const KxVector3& shift) {
            return distance(partner, sphere.getPos() + shift) - sphere.r;
        });
}

TEST(SphereSweepSampling, AgreesWithSteppedDistances)
{
    checkAgainstSampling(
        "sphere", [](RandomShapes& r) { return r.sphere(); },
        [](const KxSphere& s, const KxSphere& o, const KxVector3& d, float* t) {
            return KxCollision::sweepSphereSphere(s, o, d, t, nullptr, nullptr);
        },
        [](const KxSphere& o, const KxVector3& c) { return (c - o.getPos()).length() - o.r; });
    checkAgainstSampling(
        "box", [](RandomShapes& r) { return r.box(); },
        [](const KxSphere& s, const KxAABB& o, const KxVector3& d, float* t) {
            return sweepSphereAABB(s, o, d, t, nullptr, nullptr);
        },
        [](const KxAABB& o, const KxVector3& c) { return std::sqrt(KxCollision::distSqPointAABB(o, c)); });
    checkAgainstSampling(
        "oriented box", [](RandomShapes& r) { return r.obb(); },
        [](const KxSphere& s, const KxOBB& o, const KxVector3& d, float* t) {
            return KxCollision::sweepSphereOBB(s, o, d, t, nullptr, nullptr);
        },
        [](const KxOBB& o, const KxVector3& c) {
            KxVector3 closest;
            return std::sqrt(KxCollision::closestPointOBB(o, c, &closest));
        });
    checkAgainstSampling(
        "capsule", [](RandomShapes& r) { return r.capsule(); },
        [](const KxSphere& s, const KxCapsule& o, const KxVector3& d, float* t) {
            return KxCollision::sweepSphereCapsule(s, o, d, t, nullptr, nullptr);
        },
        [](const KxCapsule& o, const KxVector3& c) {
            return std::sqrt(KxCollision::distSqPointSegment({o.p0, o.p1}, c)) - o.r;
        });
    checkAgainstSampling(
        "triangle", [](RandomShapes& r) { return r.triangle(); },
        [](const KxSphere& s, const KxTriangle& o, const KxVector3& d, float* t) {
            return KxCollision::sweepSphereTriangle(s, o, d, t, nullptr, nullptr);
        },
        [](const KxTriangle& o, const KxVector3& c) { return std::sqrt(KxCollision::distSqPointTriangle(o, c)); });
}

} // namespace
