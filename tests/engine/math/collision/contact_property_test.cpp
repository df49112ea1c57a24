// Properties of the contact tests over random inputs (fixed seed, bounded
// count): the reported distance agrees with an independent measurement (a
// closed form or a scan along one shape) outside a band about touching, the
// hit answers whether the shapes meet there, separated shapes get the two
// closest points (pB = pA + n·distance), the two records of every contact
// mirror each other, and no output is NaN or infinite, degenerate input
// included.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/pair_dispatch.h"
#include "engine/math/collision/plane_segment_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/collision/triangle_point.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

constexpr int kSamples = 1000;
constexpr uint32_t kSeed = 7654321u;
constexpr float kBand = 2e-3f;  // distances this close to touching are not judged
constexpr float kAgree = 2e-3f; // float routines against the scans and closed forms

bool finiteRecord(const KxContactInfo& info)
{
    return finite(info.point) && finite(info.normal) && std::isfinite(info.depth) && std::isfinite(info.travelled);
}

// One contact record against the independent signed distance: apart beyond
// the band, no hit and the same distance; overlapping beyond it, a hit with a
// distance not above 0, the same distance where the test measures
// penetration like the reference (exactInside).
::testing::AssertionResult judge(bool result, const KxContactInfo& info, float reference, bool exactInside, int* judged)
{
    if (!finiteRecord(info))
        return ::testing::AssertionFailure() << "not finite";
    if (info.hit != result)
        return ::testing::AssertionFailure() << "record flag differs";
    if (std::fabs(reference) <= kBand)
        return ::testing::AssertionSuccess();
    ++*judged;
    if (result != (reference < 0.0f)) {
        return ::testing::AssertionFailure() << "hit " << result << " at distance " << reference;
    }
    if (reference > 0.0f || exactInside) {
        if (!(std::fabs(info.depth - reference) <= kAgree)) {
            return ::testing::AssertionFailure() << "distance " << info.depth << " reference " << reference;
        }
    } else if (!(info.depth <= kAgree)) {
        return ::testing::AssertionFailure() << "overlapping at distance " << info.depth;
    }
    return ::testing::AssertionSuccess();
}

// Separated shapes: the second record's point is the first's moved along the
// normal by the distance.
::testing::AssertionResult closestPointsAgree(const KxContactInfo& a, const KxContactInfo& b)
{
    if (a.depth <= kBand)
        return ::testing::AssertionSuccess();
    return vectorNear(b.point, a.point + a.normal * a.depth, kAgree);
}

float signedPointBox(const KxAABB& box, const KxVector3& p)
{
    const float outside = KxCollision::distSqPointAABB(box, p);
    if (outside > 0.0f)
        return std::sqrt(outside);
    float depth = FLT_MAX;
    for (int k = 0; k < 3; ++k)
        depth = std::fmin(depth, std::fmin(p[k] - box.minpos[k], box.maxpos[k] - p[k]));
    return -depth;
}

// Gap of two boxes, or minus their least penetration over the three axes.
float signedBoxBox(const KxAABB& a, const KxAABB& b)
{
    float gapSq = 0.0f, depth = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        const float gap = std::fmax(b.minpos[k] - a.maxpos[k], a.minpos[k] - b.maxpos[k]);
        if (gap > 0.0f)
            gapSq += gap * gap;
        depth = std::fmin(depth, std::fmin(a.maxpos[k] - b.minpos[k], b.maxpos[k] - a.minpos[k]));
    }
    return gapSq > 0.0f ? std::sqrt(gapSq) : -depth;
}

// Distance of a point set along a thin shape from a point-wise measure.
float scanAlong(const Thin& thin, const std::function<float(const KxVector3&)>& distSq)
{
    return std::sqrt(scanMin([&](float t) { return distSq(thin.at(t)); }, thin.lo, thin.hi));
}

// A thin shape against a box: the gap, or (negative) a sign of passing
// through the box shrunk by the band, or 0 within the band.
float signedThinBox(const KxAABB& box, const Thin& thin)
{
    const float gap = scanAlong(thin, [&](const KxVector3& q) { return KxCollision::distSqPointAABB(box, q); });
    if (gap > 0.0f)
        return gap;
    const KxVector3 band{2 * kBand, 2 * kBand, 2 * kBand};
    const KxAABB shrunk{box.minpos + band, box.maxpos - band};
    const float inner = scanAlong(thin, [&](const KxVector3& q) { return KxCollision::distSqPointAABB(shrunk, q); });
    return inner == 0.0f ? -2 * kBand : 0.0f;
}

// A segment against a two-sided plane as the push-out sees it: the nearer
// end's distance, negative when the segment crosses.
float signedSegmentPlane(const KxLineSegment& s, const KxPlane& plane)
{
    const float h0 = plane.calcDistance(s.p0), h1 = plane.calcDistance(s.p1);
    const float nearer = std::fmin(std::fabs(h0), std::fabs(h1));
    return (h0 < 0.0f) != (h1 < 0.0f) ? -nearer : nearer;
}

KxPlane randomPlane(RandomShapes& r)
{
    const KxVector3 n = r.direction();
    return {n.x, n.y, n.z, r.uniform(-3, 3)};
}

TEST(ContactProperty, SphereContactsMatchTheDistance)
{
    RandomShapes r(kSeed);
    int judged = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxSphere a = r.sphere(), b = r.sphere();
        const KxVector3 ca = a.getPos();
        KxContactInfo infoA, infoB;
        bool result = KxCollision::contactSphereSphere(a, b, &infoA, &infoB);
        ASSERT_TRUE(judge(result, infoA, (b.getPos() - ca).length() - a.r - b.r, true, &judged))
            << "sphere-sphere " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "sphere-sphere " << i;
        ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "sphere-sphere " << i;

        const KxAABB box = r.box();
        result = KxCollision::contactSphereAABB(a, box, &infoA, &infoB);
        ASSERT_TRUE(judge(result, infoA, signedPointBox(box, ca) - a.r, true, &judged)) << "sphere-box " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "sphere-box " << i;
        ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "sphere-box " << i;

        const KxPlane plane = randomPlane(r);
        result = KxCollision::contactSpherePlane(a, plane, &infoA, &infoB);
        ASSERT_TRUE(judge(result, infoA, std::fabs(plane.calcDistance(ca)) - a.r, true, &judged))
            << "sphere-plane " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "sphere-plane " << i;
        ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "sphere-plane " << i;
        const KxPlaneXZ ground{r.uniform(-3, 3)};
        result = KxCollision::contactSpherePlaneXZ(a, ground, &infoA, &infoB);
        ASSERT_TRUE(judge(result, infoA, std::fabs(ca.y + ground.d) - a.r, true, &judged)) << "sphere-planeXZ " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "sphere-planeXZ " << i;

        // Thin shapes and points: the sphere's point moved along the normal by
        // the distance lies on the other shape.
        const KxVector3 p = r.point();
        result = KxCollision::contactSpherePoint(a, p, &infoA);
        ASSERT_TRUE(judge(result, infoA, (p - ca).length() - a.r, true, &judged)) << "sphere-point " << i;
        const KxLine line = r.line();
        const KxLineSegment segment = r.segment();
        const KxRay ray = r.ray();
        result = KxCollision::contactSphereLine(a, line, &infoA, nullptr);
        ASSERT_TRUE(judge(result, infoA, std::sqrt(KxCollision::distSqPointLine(line, ca)) - a.r, true, &judged))
            << "sphere-line " << i;
        ASSERT_NEAR(KxCollision::distSqPointLine(line, infoA.point + infoA.normal * infoA.depth), 0, kAgree)
            << "sphere-line " << i;
        result = KxCollision::contactSphereSegment(a, segment, &infoA, nullptr);
        ASSERT_TRUE(judge(result, infoA, std::sqrt(KxCollision::distSqPointSegment(segment, ca)) - a.r, true, &judged))
            << "sphere-segment " << i;
        ASSERT_NEAR(KxCollision::distSqPointSegment(segment, infoA.point + infoA.normal * infoA.depth), 0, kAgree)
            << "sphere-segment " << i;
        result = KxCollision::contactSphereRay(a, ray, &infoA, nullptr);
        ASSERT_TRUE(judge(result, infoA, std::sqrt(KxCollision::distSqPointRay(ray, ca)) - a.r, true, &judged))
            << "sphere-ray " << i;
    }
    EXPECT_GT(judged, kSamples * 7);
}

TEST(ContactProperty, BoxContactsMatchTheDistance)
{
    RandomShapes r(kSeed + 1);
    int judged = 0, hits = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxAABB a = r.box(), b = r.box();
        KxContactInfo infoA, infoB;
        bool result = KxCollision::contactAABBAABB(a, b, &infoA, &infoB, true, true);
        hits += result ? 1 : 0;
        ASSERT_TRUE(judge(result, infoA, signedBoxBox(a, b), true, &judged)) << "box-box " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "box-box " << i;
        ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "box-box " << i;
        // Each point lies on its own box.
        ASSERT_LT(KxCollision::distSqPointAABB(a, infoA.point), 1e-6f) << "box-box " << i;
        ASSERT_LT(KxCollision::distSqPointAABB(b, infoB.point), 1e-6f) << "box-box " << i;

        const KxVector3 p = r.point();
        result = KxCollision::contactAABBPoint(a, p, &infoA);
        ASSERT_TRUE(judge(result, infoA, signedPointBox(a, p), true, &judged)) << "box-point " << i;

        const KxPlane plane = randomPlane(r);
        result = KxCollision::contactAABBPlane(a, plane, &infoA, &infoB, false);
        ASSERT_TRUE(judge(result, infoA, boxPlaneDistance(a, plane), true, &judged)) << "box-plane " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "box-plane " << i;
        ASSERT_TRUE(vectorNear(infoB.point, infoA.point + infoA.normal * infoA.depth, kAgree)) << "box-plane " << i;
        const KxPlaneXZ ground{r.uniform(-3, 3)};
        result = KxCollision::contactAABBPlaneXZ(a, ground, &infoA, &infoB);
        ASSERT_TRUE(judge(result, infoA, boxPlaneDistance(a, {0, 1, 0, ground.d}), true, &judged))
            << "box-planeXZ " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "box-planeXZ " << i;

        // Thin shapes along a box axis sit on the slab tests' tolerance: not judged.
        const KxLine line = r.line();
        const KxRay ray = r.ray();
        const KxLineSegment segment = r.segment();
        const KxCapsule capsule = r.capsule();
        auto toBox = [&](const KxVector3& q) { return KxCollision::distSqPointAABB(a, q); };
        if (!nearAxis(line.dir)) {
            result = KxCollision::contactAABBLine(a, line, &infoA, nullptr);
            ASSERT_TRUE(judge(result, infoA, signedThinBox(a, thinOf(line)), false, &judged)) << "box-line " << i;
        }
        if (!nearAxis(ray.dir)) {
            result = KxCollision::contactAABBRay(a, ray, &infoA, nullptr);
            ASSERT_TRUE(judge(result, infoA, signedThinBox(a, thinOf(ray)), false, &judged)) << "box-ray " << i;
        }
        if (!nearAxis(thinOf(segment).dir)) {
            float t = NAN;
            result = KxCollision::contactAABBSegment(a, segment, &infoA, &t);
            ASSERT_TRUE(judge(result, infoA, signedThinBox(a, thinOf(segment)), false, &judged)) << "box-segment " << i;
            ASSERT_TRUE(t >= 0.0f && t <= thinOf(segment).hi + 1e-4f) << "box-segment " << i;
            // A crossing segment moved along the normal by 110 % of its depth is clear of the box.
            if (infoA.depth < -kBand) {
                const KxVector3 shift = infoA.normal * (-infoA.depth * 1.1f);
                ASSERT_GT(signedThinBox(a, thinOf(KxLineSegment{segment.p0 + shift, segment.p1 + shift})), 0.0f)
                    << "box-segment " << i;
            }
        }
        const Thin axis = thinOf(KxLineSegment{capsule.p0, capsule.p1});
        if (!nearAxis(axis.dir)) {
            result = KxCollision::contactAABBCapsule(a, capsule, &infoA, &infoB);
            ASSERT_TRUE(judge(result, infoA, scanAlong(axis, toBox) - capsule.r, false, &judged))
                << "box-capsule " << i;
            ASSERT_TRUE(recordsMirror(infoA, infoB)) << "box-capsule " << i;
            ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "box-capsule " << i;
        }
    }
    EXPECT_GT(hits, kSamples / 20);
    EXPECT_GT(judged, kSamples * 7);
}

TEST(ContactProperty, CapsuleContactsMatchTheDistance)
{
    RandomShapes r(kSeed + 2);
    int judged = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxCapsule a = r.capsule(), b = r.capsule();
        const KxLineSegment axisA{a.p0, a.p1}, axisB{b.p0, b.p1};
        const Thin thinA = thinOf(axisA);
        auto along = [&](const std::function<float(const KxVector3&)>& distSq) { return scanAlong(thinA, distSq); };
        KxContactInfo infoA, infoB;
        bool result;
        if (!nearlyParallel(thinA.dir, thinOf(axisB).dir)) {
            result = KxCollision::contactCapsuleCapsule(a, b, &infoA, &infoB);
            const float d = along([&](const KxVector3& q) { return KxCollision::distSqPointSegment(axisB, q); });
            ASSERT_TRUE(judge(result, infoA, d - a.r - b.r, true, &judged)) << "capsule-capsule " << i;
            ASSERT_TRUE(recordsMirror(infoA, infoB)) << "capsule-capsule " << i;
            ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "capsule-capsule " << i;
            result = KxCollision::contactCapsuleSegment(a, axisB, &infoA, nullptr);
            ASSERT_TRUE(judge(result, infoA, d - a.r, true, &judged)) << "capsule-segment " << i;
        }
        const KxLine line = r.line();
        if (!nearlyParallel(thinA.dir, line.dir)) {
            result = KxCollision::contactCapsuleLine(a, line, &infoA, nullptr);
            const float d = along([&](const KxVector3& q) { return KxCollision::distSqPointLine(line, q); });
            ASSERT_TRUE(judge(result, infoA, d - a.r, true, &judged)) << "capsule-line " << i;
        }
        const KxRay ray = r.ray();
        if (!nearlyParallel(thinA.dir, ray.dir)) {
            result = KxCollision::contactCapsuleRay(a, ray, &infoA, nullptr);
            const float d = along([&](const KxVector3& q) { return KxCollision::distSqPointRay(ray, q); });
            ASSERT_TRUE(judge(result, infoA, d - a.r, true, &judged)) << "capsule-ray " << i;
        }
        const KxSphere sphere = r.sphere();
        result = KxCollision::contactCapsuleSphere(a, sphere, &infoA, &infoB);
        const float toCentre = along([&](const KxVector3& q) { return (q - sphere.getPos()).lengthSq(); });
        ASSERT_TRUE(judge(result, infoA, toCentre - a.r - sphere.r, true, &judged)) << "capsule-sphere " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << "capsule-sphere " << i;
        ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "capsule-sphere " << i;
        const KxVector3 p = r.point();
        result = KxCollision::contactCapsulePoint(a, p, &infoA);
        ASSERT_TRUE(
            judge(result, infoA, along([&](const KxVector3& q) { return (q - p).lengthSq(); }) - a.r, true, &judged))
            << "capsule-point " << i;

        // Planes: the axis within the parallel tolerance measures from p0.
        const KxPlane plane = randomPlane(r);
        if (std::fabs(plane.getNormal().dot(thinA.dir)) > 0.002f) {
            result = KxCollision::contactCapsulePlane(a, plane, &infoA, &infoB);
            ASSERT_TRUE(judge(result, infoA, signedSegmentPlane(axisA, plane) - a.r, true, &judged))
                << "capsule-plane " << i;
            ASSERT_TRUE(recordsMirror(infoA, infoB)) << "capsule-plane " << i;
            ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << "capsule-plane " << i;
        }
    }
    EXPECT_GT(judged, kSamples * 5);
}

TEST(ContactProperty, PlaneAndTriangleContactsMatchTheDistance)
{
    RandomShapes r(kSeed + 3);
    int judged = 0, crossings = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxPlane plane = randomPlane(r);
        const KxLineSegment segment = r.segment();
        const Thin thin = thinOf(segment);
        KxContactInfo info, other;
        if (std::fabs(plane.getNormal().dot(thin.dir)) > 0.002f) {
            float h0, h1, along = NAN;
            const bool result = KxCollision::contactPlaneSegment(plane, segment, &h0, &h1, &info, &along, false);
            const float reference = signedSegmentPlane(segment, plane);
            crossings += reference < 0.0f ? 1 : 0;
            ASSERT_TRUE(judge(result, info, reference, true, &judged)) << "plane-segment " << i;
            // The plane's point lies on the plane; the segment's point at along
            // lies the distance away along the normal.
            ASSERT_NEAR(plane.calcDistance(info.point), 0.0f, 1e-4f) << "plane-segment " << i;
            ASSERT_TRUE(vectorNear(info.point + info.normal * info.depth, thin.at(along), kAgree))
                << "plane-segment " << i;
        }
        const KxVector3 p = r.point();
        bool result = KxCollision::contactPlanePoint(plane, p, &info);
        ASSERT_TRUE(finiteRecord(info) && info.hit == result);
        ASSERT_NEAR(info.depth, std::fabs(plane.calcDistance(p)), 1e-5f) << "plane-point " << i;
        ASSERT_TRUE(vectorNear(info.point + info.normal * info.depth, p, 1e-4f)) << i;

        const KxRay ray = r.ray();
        float t = NAN;
        result = KxCollision::contactRayPlane(ray, plane, &t, &info);
        const float slope = plane.getNormal().dot(ray.dir);
        if (std::fabs(slope) > 0.002f) {
            ASSERT_EQ(result, -plane.calcDistance(ray.from) / slope >= 0.0f) << "ray-plane " << i;
            if (result) {
                ASSERT_NEAR(plane.calcDistance(ray.from + ray.dir * t), 0.0f, 1e-3f) << "ray-plane " << i;
            }
        }
        ASSERT_TRUE(finiteRecord(info) && info.hit == result) << "ray-plane " << i;

        // Triangles: within the touch tolerance (√0.001) the distance reads 0.
        const KxTriangle triangle = r.triangle();
        const float toPoint = std::sqrt(KxCollision::distSqPointTriangle(triangle, p));
        result = KxCollision::contactTrianglePoint(triangle, p, &info);
        ASSERT_TRUE(finiteRecord(info) && info.hit == result) << "triangle-point " << i;
        if (toPoint > 0.04f) {
            ++judged;
            ASSERT_FALSE(result) << "triangle-point " << i;
            ASSERT_NEAR(info.depth, toPoint, kAgree) << "triangle-point " << i;
            ASSERT_TRUE(vectorNear(info.point + info.normal * info.depth, p, kAgree)) << i;
        }
        const KxSphere sphere = r.sphere();
        const float toCentre = std::sqrt(KxCollision::distSqPointTriangle(triangle, sphere.getPos()));
        // The overlap tests' tolerance is on d² − r² (0.001): a wider band.
        if (std::fabs(toCentre - sphere.r) > 0.01f) {
            ++judged;
            ASSERT_EQ(KxCollision::testTriangleSphere(triangle, sphere), toCentre < sphere.r)
                << "triangle-sphere overlap " << i;
        }
        const KxCapsule capsule = r.capsule();
        const float toAxis = scanAlong(thinOf(KxLineSegment{capsule.p0, capsule.p1}), [&](const KxVector3& q) {
            return KxCollision::distSqPointTriangle(triangle, q);
        });
        if (std::fabs(toAxis - capsule.r) > 0.01f) {
            ++judged;
            ASSERT_EQ(KxCollision::testTriangleCapsule(triangle, capsule), toAxis < capsule.r)
                << "triangle-capsule overlap " << i;
        }
        result = KxCollision::contactTriangleSphere(triangle, sphere, &info, &other);
        ASSERT_TRUE(recordsMirror(info, other)) << "triangle-sphere " << i;
        if (toCentre > 0.04f) {
            ASSERT_TRUE(judge(result, info, toCentre - sphere.r, true, &judged)) << "triangle-sphere " << i;
            ASSERT_TRUE(closestPointsAgree(info, other)) << "triangle-sphere " << i;
        }
    }
    EXPECT_GT(crossings, kSamples / 20);
    EXPECT_GT(judged, kSamples * 2);
}

// Both orders of every pair that two shapes serve reach one test with the
// same operands; each fills its own record, and the two mirror each other.
template <class A, class B, class MakeA, class MakeB>
void expectPairMirrors(const char* what, MakeA makeA, MakeB makeB)
{
    int hits = 0;
    for (int i = 0; i < kSamples / 2; ++i) {
        const A a = makeA();
        const B b = makeB();
        KxContactInfo infoA, infoB;
        const bool forward = KxCollision::contactPair(a, b, &infoA);
        ASSERT_EQ(forward, KxCollision::contactPair(b, a, &infoB)) << what << " sample " << i;
        ASSERT_EQ(infoA.hit, forward) << what << " sample " << i;
        ASSERT_TRUE(finiteRecord(infoA) && finiteRecord(infoB)) << what << " sample " << i;
        ASSERT_TRUE(recordsMirror(infoA, infoB)) << what << " sample " << i;
        ASSERT_TRUE(closestPointsAgree(infoA, infoB)) << what << " sample " << i;
        hits += forward ? 1 : 0;
    }
    EXPECT_GT(hits, 0) << what;
    EXPECT_LT(hits, kSamples / 2) << what;
}

TEST(ContactProperty, BothOrdersOfEveryContactPairMirrorEachOther)
{
    RandomShapes r(kSeed + 4, 2.5f);
    auto box = [&] { return r.box(); };
    auto sphere = [&] { return r.sphere(); };
    auto capsule = [&] { return r.capsule(); };
    auto segment = [&] { return r.segment(); };
    auto line = [&] { return r.line(); };
    auto ray = [&] { return r.ray(); };
    auto triangle = [&] { return r.triangle(); };
    expectPairMirrors<KxAABB, KxSphere>("box-sphere", box, sphere);
    expectPairMirrors<KxAABB, KxCapsule>("box-capsule", box, capsule);
    expectPairMirrors<KxAABB, KxLineSegment>("box-segment", box, segment);
    expectPairMirrors<KxAABB, KxLine>("box-line", box, line);
    expectPairMirrors<KxAABB, KxRay>("box-ray", box, ray);
    expectPairMirrors<KxSphere, KxCapsule>("sphere-capsule", sphere, capsule);
    expectPairMirrors<KxSphere, KxLineSegment>("sphere-segment", sphere, segment);
    expectPairMirrors<KxSphere, KxLine>("sphere-line", sphere, line);
    expectPairMirrors<KxSphere, KxRay>("sphere-ray", sphere, ray);
    expectPairMirrors<KxSphere, KxTriangle>("sphere-triangle", sphere, triangle);
    expectPairMirrors<KxCapsule, KxLineSegment>("capsule-segment", capsule, segment);
    expectPairMirrors<KxCapsule, KxLine>("capsule-line", capsule, line);
    expectPairMirrors<KxCapsule, KxRay>("capsule-ray", capsule, ray);
}

TEST(ContactProperty, DegenerateInputNeverGivesNaNOrInfinity)
{
    RandomShapes r(kSeed + 5);
    const KxVector3 zero = KxVector3::ZERO;
    for (int i = 0; i < kSamples / 10; ++i) {
        const KxVector3 p = r.point();
        const KxVector3 tiny = r.direction() * 1e-4f;      // squared length below FLT_EPSILON
        const KxVector3 shortAxis = r.direction() * 0.02f; // squared length below 0.001
        const KxSphere spheres[] = {{p.x, p.y, p.z, 0}, r.sphere()};
        const KxAABB boxes[] = {{p, p}, {p, p + KxVector3{1, 1, 0}}, r.box()};
        const KxLineSegment segments[] = {{p, p}, {p, p + tiny}, r.segment()};
        const KxCapsule capsules[] = {
            {p, p, 0.5f}, {p, p + tiny, 0.5f}, {p, p + shortAxis, 0.5f}, {p, p + r.direction(), 0}, r.capsule()};
        const KxLine lines[] = {{p, zero}, r.line()};
        const KxRay rays[] = {{p, zero}, r.ray()};
        const KxPlane planes[] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, -p.x}};
        const KxTriangle triangles[] = {{p, p, p},
                                        {p, p + tiny, p + tiny * 2.0f},
                                        {p, p + KxVector3{1, 0, 0}, p + KxVector3{2, 0, 0}},
                                        r.triangle()};
        const KxVector3 q = r.point();
        KxContactInfo a, b;
        float t = 0.0f, h0 = 0.0f, h1 = 0.0f;
        auto check = [&](bool twoRecords, const char* what) {
            ASSERT_TRUE(finiteRecord(a)) << what << " " << i;
            if (twoRecords) {
                ASSERT_TRUE(finiteRecord(b)) << what << " " << i;
            }
            ASSERT_TRUE(std::isfinite(t)) << what << " " << i;
        };
        for (const KxSphere& s : spheres) {
            for (const KxSphere& o : spheres) {
                KxCollision::contactSphereSphere(s, o, &a, &b);
                check(true, "sphere-sphere");
            }
            KxCollision::contactSpherePoint(s, {s.x, s.y, s.z}, &a);
            check(false, "sphere-point");
            for (const KxAABB& box : boxes) {
                KxCollision::contactSphereAABB(s, box, &a, &b);
                check(true, "sphere-box");
            }
            for (const KxLineSegment& seg : segments) {
                KxCollision::contactSphereSegment(s, seg, &a, &t);
                check(false, "sphere-segment");
            }
            for (const KxLine& l : lines) {
                KxCollision::contactSphereLine(s, l, &a, &t);
                check(false, "sphere-line");
            }
            for (const KxRay& ray : rays) {
                KxCollision::contactSphereRay(s, ray, &a, &t);
                check(false, "sphere-ray");
            }
            for (const KxPlane& plane : planes) {
                KxCollision::contactSpherePlane(s, plane, &a, &b);
                check(true, "sphere-plane");
            }
            for (const KxTriangle& tri : triangles) {
                KxCollision::contactTriangleSphere(tri, s, &a, &b);
                check(true, "triangle-sphere");
            }
        }
        for (const KxAABB& box : boxes) {
            for (const KxAABB& other : boxes) {
                KxCollision::contactAABBAABB(box, other, &a, &b, true, true);
                check(true, "box-box");
            }
            KxCollision::contactAABBPoint(box, q, &a);
            check(false, "box-point");
            for (const KxLineSegment& seg : segments) {
                KxCollision::contactAABBSegment(box, seg, &a, &t);
                check(false, "box-segment");
            }
            for (const KxLine& l : lines) {
                t = 0.0f;
                KxCollision::contactAABBLine(box, l, &a, nullptr);
                check(false, "box-line");
            }
            for (const KxRay& ray : rays) {
                KxCollision::contactAABBRay(box, ray, &a, &t);
                check(false, "box-ray");
            }
            for (const KxCapsule& c : capsules) {
                KxCollision::contactAABBCapsule(box, c, &a, &b);
                check(true, "box-capsule");
            }
            for (const KxPlane& plane : planes) {
                KxCollision::contactAABBPlane(box, plane, &a, &b, false);
                check(true, "box-plane");
            }
        }
        for (const KxCapsule& c : capsules) {
            for (const KxCapsule& o : capsules) {
                KxCollision::contactCapsuleCapsule(c, o, &a, &b);
                check(true, "capsule-capsule");
            }
            KxCollision::contactCapsulePoint(c, c.p0, &a);
            check(false, "capsule-point");
            KxCollision::contactCapsuleSphere(c, {c.p0.x, c.p0.y, c.p0.z, 1}, &a, &b);
            check(true, "capsule-sphere");
            for (const KxLineSegment& seg : segments) {
                KxCollision::contactCapsuleSegment(c, seg, &a, &t);
                check(false, "capsule-segment");
            }
            for (const KxLine& l : lines) {
                KxCollision::contactCapsuleLine(c, l, &a, &t);
                check(false, "capsule-line");
            }
            for (const KxRay& ray : rays) {
                KxCollision::contactCapsuleRay(c, ray, &a, &t);
                check(false, "capsule-ray");
            }
            for (const KxPlane& plane : planes) {
                KxCollision::contactCapsulePlane(c, plane, &a, &b);
                check(true, "capsule-plane");
            }
        }
        for (const KxPlane& plane : planes) {
            for (const KxLineSegment& seg : segments) {
                KxCollision::contactPlaneSegment(plane, seg, &h0, &h1, &a, &t, false);
                check(false, "plane-segment");
                ASSERT_TRUE(std::isfinite(h0) && std::isfinite(h1));
            }
            for (const KxRay& ray : rays) {
                KxCollision::contactRayPlane(ray, plane, &t, &a);
                check(false, "ray-plane");
            }
            KxCollision::contactPlanePoint(plane, q, &a);
            check(false, "plane-point");
        }
        for (const KxTriangle& tri : triangles) {
            KxCollision::contactTrianglePoint(tri, q, &a);
            check(false, "triangle-point");
            KxCollision::contactTrianglePoint(tri, tri.p0, &a);
            check(false, "triangle-point on a corner");
        }
    }
}

} // namespace
