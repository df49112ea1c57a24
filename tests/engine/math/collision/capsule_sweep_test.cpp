#include "engine/math/collision/capsule_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_distance.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/sweep_ground_truth.h"
#include "tests/engine/math/math_expect.h"

namespace {

constexpr float kTol = 1e-4f;

// Both calls answered the same, to the bit: answer, travelled, both records.
::testing::AssertionResult sameSweep(bool hitA, float sA, const KxContactInfo (&a)[2], bool hitB, float sB,
                                     const KxContactInfo (&b)[2])
{
    if (hitA != hitB)
        return ::testing::AssertionFailure() << "answers " << hitA << " " << hitB;
    if (!hitA)
        return ::testing::AssertionSuccess();
    if (sA != sB)
        return ::testing::AssertionFailure() << "travelled " << sA << " " << sB;
    for (int i = 0; i < 2; ++i) {
        if (auto r = vectorNear(a[i].point, b[i].point, 0.0f); !r)
            return r << " (point " << i << ")";
        if (auto r = vectorNear(a[i].normal, b[i].normal, 0.0f); !r) {
            return r << " (normal " << i << ")";
        }
        if (a[i].depth != b[i].depth || a[i].travelled != b[i].travelled || a[i].hit != b[i].hit) {
            return ::testing::AssertionFailure() << "record " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Motions from a few starting centres; the sphere's and the zero-length
// capsule's answers must agree exactly, hit or miss.
struct Motion {
    KxVector3 from;
    KxVector3 move;
};
const Motion kMotions[] = {
    {{0, 4, 0}, {0, -6, 0}},   {{-5, 0.5f, 0.2f}, {8, 0, 0}}, {{3, 3, 3}, {-3, -3, -3}},
    {{0, 1.2f, 0}, {0, 2, 0}}, {{4, 4, 0}, {0, 3, 0}},        {{0.2f, 3, -4}, {0, -2, 5}},
};

template <class Partner, class CapsuleSweep, class SphereSweep>
void expectZeroLengthCapsuleIsSphere(const Partner& partner, CapsuleSweep capsuleSweep, SphereSweep sphereSweep)
{
    int hits = 0;
    for (const Motion& m : kMotions) {
        SCOPED_TRACE(::testing::Message() << "from " << m.from.x << ", " << m.from.y << ", " << m.from.z);
        const KxCapsule capsule{m.from, m.from, 0.5f};
        const KxSphere sphere{m.from.x, m.from.y, m.from.z, 0.5f};
        KxContactInfo a[2], b[2];
        float sA = -1.0f, sB = -1.0f;
        const bool hitA = capsuleSweep(capsule, partner, m.move, &sA, &a[0], &a[1]);
        const bool hitB = sphereSweep(sphere, partner, m.move, &sB, &b[0], &b[1]);
        EXPECT_TRUE(sameSweep(hitA, sA, a, hitB, sB, b));
        hits += hitA ? 1 : 0;
    }
    EXPECT_GT(hits, 1);
}

TEST(CapsuleSweep, ZeroLengthCapsuleIsTheSphereTestOfItsRow)
{
    KxOBB obb;
    obb.coord.setEulerTranslation({0.3f, 0.5f, 0}, {0, 0, 0});
    obb.extent = {1, 0.7f, 1.2f};
    {
        SCOPED_TRACE("box");
        expectZeroLengthCapsuleIsSphere(KxAABB{{-1, -1, -1}, {1, 1, 1}}, KxCollision::sweepCapsuleAABB,
                                        KxCollision::sweepSphereAABB);
    }
    {
        SCOPED_TRACE("oriented box");
        expectZeroLengthCapsuleIsSphere(obb, KxCollision::sweepCapsuleOBB, KxCollision::sweepSphereOBB);
    }
    {
        SCOPED_TRACE("sphere");
        expectZeroLengthCapsuleIsSphere(KxSphere{0, 0, 0, 1}, KxCollision::sweepCapsuleSphere,
                                        KxCollision::sweepSphereSphere);
    }
    {
        SCOPED_TRACE("triangle");
        expectZeroLengthCapsuleIsSphere(KxTriangle{{-2, 0, -2}, {2, 0, -2}, {0, 0, 3}},
                                        KxCollision::sweepCapsuleTriangle, KxCollision::sweepSphereTriangle);
    }
    {
        SCOPED_TRACE("capsule");
        expectZeroLengthCapsuleIsSphere(KxCapsule{{-2, 0, 0}, {2, 0, 0}, 0.5f}, KxCollision::sweepCapsuleCapsule,
                                        KxCollision::sweepSphereCapsule);
    }
    {
        SCOPED_TRACE("two points");
        const auto capsuleSweep = [](const KxCapsule& a, const KxSphere& b, const KxVector3& d, float* s,
                                     KxContactInfo* ia, KxContactInfo* ib) {
            return KxCollision::sweepCapsuleCapsule(a, {b.getPos(), b.getPos(), b.r}, d, s, ia, ib);
        };
        expectZeroLengthCapsuleIsSphere(KxSphere{0, 0, 0, 1}, capsuleSweep, KxCollision::sweepSphereSphere);
    }
}

// A capsule already touching its partner answers the static contact with
// travelled 0, whatever the motion; one apart with |d|² < 0.001 answers false.
TEST(CapsuleSweep, StartOverlapAndShortMotion)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const KxCapsule touching{{-3, 1.3f, 0}, {3, 1.3f, 0}, 0.5f};
    const KxCapsule apart{{-3, 1.6f, 0}, {3, 1.6f, 0}, 0.5f};
    for (const KxVector3& move : {KxVector3{0, 5, 0}, KxVector3{0, 0, 0}, KxVector3{7, -1, 2}}) {
        KxContactInfo capsuleInfo, boxInfo, expectCapsule, expectBox;
        float travelled = -1.0f;
        ASSERT_TRUE(KxCollision::sweepCapsuleAABB(touching, box, move, &travelled, &capsuleInfo, &boxInfo));
        ASSERT_TRUE(KxCollision::contactAABBCapsule(box, touching, &expectBox, &expectCapsule));
        EXPECT_EQ(travelled, 0.0f);
        EXPECT_TRUE(vectorNear(capsuleInfo.normal, expectCapsule.normal, 0.0f));
        EXPECT_EQ(capsuleInfo.depth, expectCapsule.depth);
        EXPECT_TRUE(vectorNear(boxInfo.point, expectBox.point, 0.0f));
    }
    EXPECT_FALSE(KxCollision::sweepCapsuleAABB(apart, box, {0, -0.03f, 0}, nullptr, nullptr, nullptr));
    EXPECT_FALSE(KxCollision::sweepCapsuleCapsule(apart, {{0, 0, -2}, {0, 0, 2}, 0.5f}, {0, -0.03f, 0}, nullptr,
                                                  nullptr, nullptr));
}

// The contact comes from the sphere at the axis point that touches first,
// swept from the capsule's starting place.
TEST(CapsuleSweep, MovingContacts)
{
    const struct {
        const char* name;
        KxCapsule capsule;
        KxVector3 move;
        float travelled;
        KxVector3 normal;
    } boxCases[] = {
        {"sideways at the top edge", {{3, 1.3f, -2}, {3, 1.3f, 2}, 0.5f}, {-3, 0, 0}, 1.6f, {-0.8f, -0.6f, 0}},
        {"sideways onto a face", {{3, 2, 0}, {3, -0.5f, 0}, 0.5f}, {-3, 0, 0}, 1.5f, {-1, 0, 0}},
        {"end first onto the top", {{0.2f, 5, 0.1f}, {0.2f, 3, 0.1f}, 0.5f}, {0, -4, 0}, 1.5f, {0, -1, 0}},
        {"tilted, lower end first", {{0, 2, -0.5f}, {0, 4, 0.5f}, 0.5f}, {0, -3, 0}, 0.5f, {0, -1, 0}},
    };
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    for (const auto& c : boxCases) {
        SCOPED_TRACE(c.name);
        KxContactInfo a, b;
        float travelled = -1.0f;
        ASSERT_TRUE(KxCollision::sweepCapsuleAABB(c.capsule, box, c.move, &travelled, &a, &b));
        EXPECT_NEAR(travelled, c.travelled, kTol);
        EXPECT_NEAR(a.travelled, c.travelled, kTol);
        EXPECT_TRUE(vectorNear(a.normal, c.normal, kTol));
        EXPECT_TRUE(vectorNear(b.normal, -c.normal, kTol));
        EXPECT_EQ(b.travelled, 0.0f);
        EXPECT_TRUE(a.hit && b.hit);
        // The contact point lies on the box's surface.
        EXPECT_NEAR(KxCollision::distSqPointAABB(box, a.point), 0.0f, kTol);
    }

    // Crossed capsules, the moving one above.
    KxContactInfo a, b;
    float travelled = -1.0f;
    ASSERT_TRUE(KxCollision::sweepCapsuleCapsule({{-2, 3, 0}, {2, 3, 0}, 0.5f}, {{0, 0, -2}, {0, 0, 2}, 0.5f},
                                                 {0, -4, 0}, &travelled, &a, &b));
    EXPECT_NEAR(travelled, 2.0f, kTol);
    EXPECT_TRUE(vectorNear(a.point, {0, 0.5f, 0}, kTol));
    EXPECT_TRUE(vectorNear(a.normal, {0, -1, 0}, kTol));

    // Stopping short misses.
    EXPECT_FALSE(KxCollision::sweepCapsuleCapsule({{-2, 3, 0}, {2, 3, 0}, 0.5f}, {{0, 0, -2}, {0, 0, 2}, 0.5f},
                                                  {0, -1.5f, 0}, nullptr, nullptr, nullptr));
    // A capsule against a sphere partner and a triangle partner.
    ASSERT_TRUE(KxCollision::sweepCapsuleSphere({{-1, 3, 0}, {1, 3, 0}, 0.5f}, {0.5f, 0, 0, 1}, {0, -3, 0}, &travelled,
                                                &a, nullptr));
    EXPECT_NEAR(travelled, 1.5f, kTol);
    EXPECT_TRUE(vectorNear(a.normal, {0, -1, 0}, kTol));
    ASSERT_TRUE(KxCollision::sweepCapsuleTriangle({{0, 2, 0}, {1, 3, 1}, 0.5f}, {{-2, 0, -2}, {2, 0, -2}, {0, 0, 3}},
                                                  {0, -3, 0}, &travelled, &a, nullptr));
    EXPECT_NEAR(travelled, 1.5f, kTol);
    EXPECT_TRUE(vectorNear(a.point, {0, 0, 0}, kTol));
}

// The oriented box turned by 90° about Y against its axis-aligned twin.
TEST(CapsuleSweep, TurnedBoxEqualsItsAxisAlignedTwin)
{
    KxOBB turned;
    turned.coord.setEulerTranslation({0, std::numbers::pi_v<float> / 2, 0}, {1, 0, 0});
    turned.extent = {2, 0.5f, 1};
    const KxAABB twin{{0, -0.5f, -2}, {2, 0.5f, 2}};
    const KxCapsule capsule{{-3, 0.2f, -1}, {-3, 1.5f, 1}, 0.4f};
    for (const KxVector3& move : {KxVector3{5, 0, 0}, KxVector3{4, -1, 1}, KxVector3{3, 0, 3}}) {
        float sObb = -1.0f, sBox = -1.0f;
        KxContactInfo aObb, aBox;
        const bool hitObb = KxCollision::sweepCapsuleOBB(capsule, turned, move, &sObb, &aObb, nullptr);
        const bool hitBox = KxCollision::sweepCapsuleAABB(capsule, twin, move, &sBox, &aBox, nullptr);
        ASSERT_EQ(hitObb, hitBox);
        if (!hitBox) {
            continue;
        }
        EXPECT_NEAR(sObb, sBox, 1e-3f);
        EXPECT_TRUE(vectorNear(aObb.normal, aBox.normal, 1e-3f));
    }
}

// Random capsule casts against the sampled reference: the capsule's axis is
// stepped along d and its clearance measured with the static distance
// routines.
template <class Make, class Sweep, class Distance>
void checkAgainstSampling(const char* partnerName, Make makePartner, Sweep sweep, Distance axisDistance)
{
    checkCastsAgainstSampling(
        partnerName, 11, 300, makePartner, [](RandomShapes& r) { return r.capsule(); }, sweep,
        [&](const auto& partner, const KxCapsule& capsule, const KxVector3& shift) {
            return axisDistance(partner, KxLineSegment{capsule.p0 + shift, capsule.p1 + shift}) - capsule.r;
        });
}

TEST(CapsuleSweepSampling, AgreesWithSteppedDistances)
{
    checkAgainstSampling(
        "sphere", [](RandomShapes& r) { return r.sphere(); },
        [](const KxCapsule& c, const KxSphere& o, const KxVector3& d, float* t) {
            return KxCollision::sweepCapsuleSphere(c, o, d, t, nullptr, nullptr);
        },
        [](const KxSphere& o, const KxLineSegment& axis) {
            return std::sqrt(KxCollision::distSqPointSegment(axis, o.getPos())) - o.r;
        });
    checkAgainstSampling(
        "capsule", [](RandomShapes& r) { return r.capsule(); },
        [](const KxCapsule& c, const KxCapsule& o, const KxVector3& d, float* t) {
            return KxCollision::sweepCapsuleCapsule(c, o, d, t, nullptr, nullptr);
        },
        [](const KxCapsule& o, const KxLineSegment& axis) {
            return std::sqrt(KxCollision::closestSegmentSegment(axis, {o.p0, o.p1}, nullptr, nullptr, 1e-7f)) - o.r;
        });
    checkAgainstSampling(
        "box", [](RandomShapes& r) { return r.box(); },
        [](const KxCapsule& c, const KxAABB& o, const KxVector3& d, float* t) {
            return KxCollision::sweepCapsuleAABB(c, o, d, t, nullptr, nullptr);
        },
        [](const KxAABB& o, const KxLineSegment& axis) { return std::sqrt(KxCollision::distSqAABBSegment(o, axis)); });
    checkAgainstSampling(
        "oriented box", [](RandomShapes& r) { return r.obb(); },
        [](const KxCapsule& c, const KxOBB& o, const KxVector3& d, float* t) {
            return KxCollision::sweepCapsuleOBB(c, o, d, t, nullptr, nullptr);
        },
        [](const KxOBB& o, const KxLineSegment& axis) {
            const KxMatrix44 inverse = o.coord.getInverse();
            const KxLineSegment local{inverse.transformPoint(axis.p0), inverse.transformPoint(axis.p1)};
            return std::sqrt(KxCollision::distSqAABBSegment({-o.extent, o.extent}, local));
        });
    checkAgainstSampling(
        "triangle", [](RandomShapes& r) { return r.triangle(); },
        [](const KxCapsule& c, const KxTriangle& o, const KxVector3& d, float* t) {
            return KxCollision::sweepCapsuleTriangle(c, o, d, t, nullptr, nullptr);
        },
        [](const KxTriangle& o, const KxLineSegment& axis) {
            return std::sqrt(KxCollision::distSqTriangleSegment(o, axis));
        });
}

} // namespace

// The quad and the rectangle describe the same face: x ∈ [0, 4], z ∈ [0, 2]
// at y = 0, normal +Y.
const KxQuadFace kQuad{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}, {0, 1, 0}, 4.0f, 2.0f, {1, 0, 0}, {0, 0, 1}};
const KxRectXZ kRect{{{0, 0}, {0, 2}, {4, 0}, {4, 2}}, 0.0f};

TEST(CapsuleSweep, QuadAndRectangle)
{
    const struct {
        const char* name;
        KxCapsule capsule;
        KxVector3 move;
        bool backFace;
        bool hit;
        float travelled;
    } cases[] = {
        {"lying flat, dropping onto the face", {{1, 3, 1}, {3, 3, 1}, 0.5f}, {0, -4, 0}, true, true, 2.5f},
        {"upright, dropping onto the face", {{1, 3, 1}, {1, 5, 1}, 0.5f}, {0, -4, 0}, true, true, 2.5f},
        {"from behind with the back-face flag", {{1, -3, 1}, {3, -3, 1}, 0.5f}, {0, 4, 0}, true, false, 0},
        {"stopping short", {{1, 3, 1}, {3, 3, 1}, 0.5f}, {0, -1, 0}, true, false, 0},
        {"passing beside", {{6, 3, 1}, {8, 3, 1}, 0.5f}, {0, -4, 0}, true, false, 0},
    };
    for (const auto& c : cases) {
        for (const bool rect : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (rect ? " (rectangle)" : " (quad)"));
            KxContactInfo info;
            uint32_t region = 99;
            const bool hit = rect
                                 ? KxCollision::sweepCapsuleRectXZ(c.capsule, kRect, c.move, &info, &region, c.backFace)
                                 : KxCollision::sweepCapsuleQuad(c.capsule, kQuad, c.move, &info, &region, c.backFace);
            ASSERT_EQ(hit, c.hit);
            if (!hit) {
                continue;
            }
            EXPECT_EQ(region, 0u);
            EXPECT_NEAR(info.travelled, c.travelled, kTol);
            EXPECT_TRUE(vectorNear(info.normal, {0, -1, 0}, kTol));
        }
    }
}

// An axis within r of the face that does not cross it: the rectangle takes
// it as the start overlap, the quad runs its cast and still meets the face.
TEST(CapsuleSweep, AxisWithinRadiusOfTheFace)
{
    const KxCapsule capsule{{1, 0.3f, 1}, {3, 0.3f, 1}, 0.5f};
    const KxVector3 move{0, -1, 0};
    KxContactInfo rectInfo;
    uint32_t region = 99;
    ASSERT_TRUE(KxCollision::sweepCapsuleRectXZ(capsule, kRect, move, &rectInfo, &region, true));
    EXPECT_NEAR(rectInfo.depth, -0.2f, kTol);
    EXPECT_TRUE(vectorNear(rectInfo.normal, {0, -1, 0}, kTol));
    KxContactInfo quadInfo;
    EXPECT_TRUE(KxCollision::sweepCapsuleQuad(capsule, kQuad, move, &quadInfo, &region, true));
}
