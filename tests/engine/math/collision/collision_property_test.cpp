// Properties of the collision primitive routines over random inputs (fixed
// seed, bounded count): every distance matches an independent scan along one
// shape, closest points lie on their shapes, overlap answers agree with the
// distance outside a small band, and degenerate input never gives a NaN or
// an infinity. The bands leave out what the routines approximate on purpose:
// directions within the parallel tolerances and shapes within a hair of
// touching.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/triangle_distance.h"
#include "tests/engine/math/collision/collision_samples.h"

namespace {

constexpr int kSamples = 1000;
constexpr uint32_t kSeed = 1234567u;
constexpr float kTol = 0.001f; // the routines' parallel tolerance
constexpr float kBand = 2e-3f; // distances this close to a threshold are not judged

float distSqPointThin(const KxLine& l, const KxVector3& p)
{
    return KxCollision::distSqPointLine(l, p);
}
float distSqPointThin(const KxRay& r, const KxVector3& p)
{
    return KxCollision::distSqPointRay(r, p);
}
float distSqPointThin(const KxLineSegment& s, const KxVector3& p)
{
    return KxCollision::distSqPointSegment(s, p);
}

// The scanned distance between two thin shapes: along A, the point routine against B.
template <class A, class B>
float scanDistance(const A& a, const B& b)
{
    const Thin ta = thinOf(a);
    return std::sqrt(scanMin([&](float s) { return distSqPointThin(b, ta.at(s)); }, ta.lo, ta.hi));
}

// One thin-pair routine checked against the scan, with its parameters.
template <class A, class B>
void checkPair(const char* what, RandomShapes& random, A (RandomShapes::*makeA)(), B (RandomShapes::*makeB)(),
               float (*routine)(const A&, const B&, float*, float*, float))
{
    int judged = 0;
    for (int i = 0; i < kSamples; ++i) {
        const A a = (random.*makeA)();
        const B b = (random.*makeB)();
        float s = NAN, t = NAN;
        const float distSq = routine(a, b, &s, &t, kTol);
        const Thin ta = thinOf(a), tb = thinOf(b);
        // The parameters name points of the shapes that realise the distance.
        ASSERT_GE(s, ta.lo - 1e-4f) << what << " sample " << i;
        ASSERT_LE(s, ta.hi + 1e-4f) << what << " sample " << i;
        ASSERT_GE(t, tb.lo - 1e-4f) << what << " sample " << i;
        ASSERT_LE(t, tb.hi + 1e-4f) << what << " sample " << i;
        ASSERT_NEAR((ta.at(s) - tb.at(t)).lengthSq(), distSq, 1e-3f * (1.0f + distSq)) << what << " sample " << i;
        if (nearlyParallel(ta.dir, tb.dir))
            continue;
        ++judged;
        ASSERT_NEAR(std::sqrt(distSq), scanDistance(a, b), kBand) << what << " sample " << i;
    }
    EXPECT_GT(judged, kSamples * 9 / 10) << what;
}

TEST(CollisionProperty, ThinPairsFindTheDistanceAndPointsOnBothShapes)
{
    RandomShapes r(kSeed);
    checkPair<KxLine, KxLine>("line-line", r, &RandomShapes::line, &RandomShapes::line, &KxCollision::closestLineLine);
    checkPair<KxLineSegment, KxLine>("segment-line", r, &RandomShapes::segment, &RandomShapes::line,
                                     &KxCollision::closestSegmentLine);
    checkPair<KxRay, KxLine>("ray-line", r, &RandomShapes::ray, &RandomShapes::line, &KxCollision::closestRayLine);
    checkPair<KxRay, KxRay>("ray-ray", r, &RandomShapes::ray, &RandomShapes::ray, &KxCollision::closestRayRay);
    checkPair<KxRay, KxLineSegment>("ray-segment", r, &RandomShapes::ray, &RandomShapes::segment,
                                    &KxCollision::closestRaySegment);
    checkPair<KxLineSegment, KxLineSegment>("segment-segment", r, &RandomShapes::segment, &RandomShapes::segment,
                                            &KxCollision::closestSegmentSegment);
}

TEST(CollisionProperty, SegmentPairsAgreeInBothOrders)
{
    RandomShapes r(kSeed);
    for (int i = 0; i < kSamples; ++i) {
        const KxLineSegment a = r.segment(), b = r.segment();
        if (nearlyParallel(thinOf(a).dir, thinOf(b).dir))
            continue;
        float s1, t1, s2, t2;
        const float forward = KxCollision::closestSegmentSegment(a, b, &s1, &t1, kTol);
        const float backward = KxCollision::closestSegmentSegment(b, a, &s2, &t2, kTol);
        ASSERT_NEAR(forward, backward, 1e-4f * (1.0f + forward)) << i;
        // Equal parameters unless the closest points are not unique (crossing).
        if (forward > 1e-3f) {
            ASSERT_NEAR(s1, t2, 1e-2f) << i;
            ASSERT_NEAR(t1, s2, 1e-2f) << i;
        }
    }
}

TEST(CollisionProperty, ClosestPointsOfBoxesAndSegmentsLieOnThem)
{
    RandomShapes r(kSeed);
    for (int i = 0; i < kSamples; ++i) {
        const KxVector3 p = r.point(6.0f);
        const KxAABB box = r.box();
        KxVector3 q;
        const float boxDistSq = KxCollision::closestPointAABB(box, p, &q);
        ASSERT_TRUE(q.x >= box.minpos.x && q.x <= box.maxpos.x && q.y >= box.minpos.y && q.y <= box.maxpos.y &&
                    q.z >= box.minpos.z && q.z <= box.maxpos.z);
        ASSERT_NEAR((p - q).lengthSq(), boxDistSq, 1e-4f * (1.0f + boxDistSq));

        // Unit axes: box space is world space rotated, and no box point is nearer.
        const KxOBB obb = r.obb();
        const float obbDistSq = KxCollision::closestPointOBB(obb, p, &q);
        const KxVector3 local = obb.coord.getInverse().transformPoint(q);
        ASSERT_LE(std::fabs(local.x), obb.extent.x + 1e-4f);
        ASSERT_LE(std::fabs(local.y), obb.extent.y + 1e-4f);
        ASSERT_LE(std::fabs(local.z), obb.extent.z + 1e-4f);
        ASSERT_NEAR((p - q).lengthSq(), obbDistSq, 1e-3f * (1.0f + obbDistSq));
        const KxVector3 other = obb.coord.transformPoint(
            {r.uniform(-1, 1) * obb.extent.x, r.uniform(-1, 1) * obb.extent.y, r.uniform(-1, 1) * obb.extent.z});
        ASSERT_LE(obbDistSq, (p - other).lengthSq() + 1e-3f);

        const KxLineSegment segment = r.segment();
        KxVector3 offset, closest;
        float s;
        const float segDistSq = KxCollision::closestPointSegment(segment, p, &offset, &closest, &s);
        const Thin thin = thinOf(segment);
        ASSERT_TRUE(s >= 0.0f && s <= thin.hi + 1e-4f);
        ASSERT_LT((closest - thin.at(s)).length(), 1e-4f);
        ASSERT_NEAR(offset.lengthSq(), segDistSq, 1e-6f * (1.0f + segDistSq));
    }
}

// A box distance routine against the scan of the point-box distance along
// the shape; the parameter names a point at the reported distance.
template <class Shape>
void checkBoxDistance(const char* what, RandomShapes& random, Shape (RandomShapes::*make)(),
                      float (*routine)(const KxAABB&, const Shape&, float*))
{
    int judged = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxAABB box = random.box();
        const Shape shape = (random.*make)();
        const Thin thin = thinOf(shape);
        if (nearAxis(thin.dir))
            continue;
        ++judged;
        float param = NAN;
        const float distSq = routine(box, shape, &param);
        const float scanned = std::sqrt(
            scanMin([&](float t) { return KxCollision::distSqPointAABB(box, thin.at(t)); }, thin.lo, thin.hi));
        ASSERT_NEAR(std::sqrt(distSq), scanned, kBand) << what << " sample " << i;
        if (distSq > 0.0f) {
            ASSERT_GE(param, thin.lo - 1e-4f) << what << " sample " << i;
            ASSERT_LE(param, thin.hi + 1e-4f) << what << " sample " << i;
            ASSERT_NEAR(std::sqrt(KxCollision::distSqPointAABB(box, thin.at(param))), std::sqrt(distSq), kBand)
                << what << " sample " << i;
        }
    }
    EXPECT_GT(judged, kSamples * 9 / 10) << what;
}

TEST(CollisionProperty, BoxDistancesMatchAScanAlongTheShape)
{
    RandomShapes r(kSeed);
    checkBoxDistance<KxLine>("box-line", r, &RandomShapes::line, &KxCollision::distSqAABBLine);
    checkBoxDistance<KxRay>("box-ray", r, &RandomShapes::ray, &KxCollision::distSqAABBRay);
    checkBoxDistance<KxLineSegment>("box-segment", r, &RandomShapes::segment, &KxCollision::distSqAABBSegment);
}

TEST(CollisionProperty, TriangleDistancesMatchAScanAlongTheSegment)
{
    RandomShapes r(kSeed);
    int crossings = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle triangle = r.triangle();
        const KxLineSegment segment = r.segment();
        const Thin thin = thinOf(segment);
        float s = NAN;
        const float distSq = KxCollision::distSqTriangleSegment(triangle, segment, &s);
        const float scanned = std::sqrt(
            scanMin([&](float t) { return KxCollision::distSqPointTriangle(triangle, thin.at(t)); }, thin.lo, thin.hi));
        ASSERT_TRUE(s >= 0.0f && s <= thin.hi + 1e-4f) << i;
        // Nearly parallel to an edge, the segment-segment routine measures from
        // the ends (its parallel tolerance): no judgement there.
        const KxVector3 edgeDirs[3] = {triangle.p1 - triangle.p0, triangle.p2 - triangle.p1, triangle.p0 - triangle.p2};
        bool alongEdge = false;
        for (const KxVector3& e : edgeDirs)
            alongEdge |= nearlyParallel(thin.dir, e.getNormalized());
        if (alongEdge)
            continue;
        // Crossings within the edge tolerance report 0 a little outside: no judgement there.
        if (scanned < 0.05f && distSq == 0.0f) {
            ++crossings;
            continue;
        }
        ASSERT_NEAR(std::sqrt(distSq), scanned, kBand) << "sample " << i;
        ASSERT_NEAR(std::sqrt(KxCollision::distSqPointTriangle(triangle, thin.at(s))), std::sqrt(distSq), kBand)
            << "sample " << i;
    }
    EXPECT_GT(crossings, 0);
}

// Expects the overlap answer from the independent distance, outside the band.
void judge(bool answer, float distance, float reach, const char* what, int i, int* judged)
{
    if (std::fabs(distance - reach) <= kBand)
        return;
    ++*judged;
    ASSERT_EQ(answer, distance < reach) << what << " sample " << i << " distance " << distance << " reach " << reach;
}

TEST(CollisionProperty, OverlapAnswersAgreeWithTheDistance)
{
    RandomShapes r(kSeed);
    int judged = 0, overlapping = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxAABB box = r.box();
        const KxLineSegment segment = r.segment();
        const KxRay ray = r.ray();
        const KxLine line = r.line();
        const KxCapsule capsule = r.capsule();
        const KxCapsule other = r.capsule();
        const KxSphere sphere = r.sphere();
        const Thin axis = thinOf(KxLineSegment{capsule.p0, capsule.p1});
        auto alongAxis = [&](const std::function<float(const KxVector3&)>& distSq) {
            return std::sqrt(scanMin([&](float t) { return distSq(axis.at(t)); }, axis.lo, axis.hi));
        };
        // Slab tests: false beyond the band, true when the shape passes through
        // the box shrunk by the band.
        const KxVector3 band{kBand, kBand, kBand};
        const KxAABB shrunk{box.minpos + band, box.maxpos - band};
        auto judgeSlab = [&](bool answer, const Thin& thin, const char* what) {
            if (nearAxis(thin.dir))
                return;
            auto scan = [&](const KxAABB& b) {
                return scanMin([&](float t) { return KxCollision::distSqPointAABB(b, thin.at(t)); }, thin.lo, thin.hi);
            };
            if (std::sqrt(scan(box)) > kBand) {
                ++judged;
                ASSERT_FALSE(answer) << what << " sample " << i;
            } else if (scan(shrunk) == 0.0f) {
                ++judged;
                ASSERT_TRUE(answer) << what << " sample " << i;
            }
        };
        judgeSlab(KxCollision::testAABBSegment(box, segment), thinOf(segment), "box-segment");
        judgeSlab(KxCollision::testAABBRay(box, ray), thinOf(ray), "box-ray");
        judgeSlab(KxCollision::testAABBLine(box, line), thinOf(line), "box-line");

        // Capsules: the scanned distance from the axis against the radius.
        const bool capsuleOverlapsBox = KxCollision::testCapsuleAABB(capsule, box);
        overlapping += capsuleOverlapsBox ? 1 : 0;
        if (!nearAxis(axis.dir)) {
            judge(capsuleOverlapsBox,
                  alongAxis([&](const KxVector3& p) { return KxCollision::distSqPointAABB(box, p); }), capsule.r,
                  "capsule-box", i, &judged);
        }
        const KxLineSegment otherAxis{other.p0, other.p1};
        if (!nearlyParallel(axis.dir, thinOf(otherAxis).dir)) {
            judge(KxCollision::testCapsuleCapsule(capsule, other),
                  alongAxis([&](const KxVector3& p) { return KxCollision::distSqPointSegment(otherAxis, p); }),
                  capsule.r + other.r, "capsule-capsule", i, &judged);
            judge(KxCollision::testCapsuleSegment(capsule, otherAxis),
                  alongAxis([&](const KxVector3& p) { return KxCollision::distSqPointSegment(otherAxis, p); }),
                  capsule.r, "capsule-segment", i, &judged);
        }
        if (!nearlyParallel(axis.dir, line.dir)) {
            judge(KxCollision::testCapsuleLine(capsule, line),
                  alongAxis([&](const KxVector3& p) { return KxCollision::distSqPointLine(line, p); }), capsule.r,
                  "capsule-line", i, &judged);
        }
        if (!nearlyParallel(axis.dir, ray.dir)) {
            judge(KxCollision::testCapsuleRay(capsule, ray),
                  alongAxis([&](const KxVector3& p) { return KxCollision::distSqPointRay(ray, p); }), capsule.r,
                  "capsule-ray", i, &judged);
        }
        judge(KxCollision::testCapsuleSphere(capsule, sphere),
              alongAxis([&](const KxVector3& p) { return (p - sphere.getPos()).lengthSq(); }), capsule.r + sphere.r,
              "capsule-sphere", i, &judged);

        // Planes: a crossing overlaps; otherwise the nearer end decides.
        const KxPlane plane{axis.dir.x, axis.dir.y, axis.dir.z, r.uniform(-3, 3)};
        const KxVector3 n = r.direction();
        const KxPlane random{n.x, n.y, n.z, r.uniform(-3, 3)};
        for (const KxPlane& p : {plane, random}) {
            const float h0 = p.calcDistance(capsule.p0), h1 = p.calcDistance(capsule.p1);
            const float planeDistance = (h0 <= 0) != (h1 <= 0) ? 0.0f : std::fmin(std::fabs(h0), std::fabs(h1));
            if (std::fabs(p.getNormal().dot(axis.dir)) > 2.0f * kTol) {
                judge(KxCollision::testCapsulePlane(capsule, p), planeDistance, capsule.r + 1e-6f, "capsule-plane", i,
                      &judged);
            }
            judge(KxCollision::testAABBPlane(box, p), boxPlaneDistance(box, p), 0.0f, "box-plane", i, &judged);
        }

        // Sphere against a unit-axis oriented box: the world distance to its closest point.
        const KxOBB obb = r.obb();
        KxVector3 q;
        KxCollision::closestPointOBB(obb, sphere.getPos(), &q);
        judge(KxCollision::testSphereOBB(sphere, obb), (sphere.getPos() - q).length(), sphere.r, "sphere-obb", i,
              &judged);
    }
    EXPECT_GT(overlapping, kSamples / 10);
    EXPECT_LT(overlapping, kSamples * 9 / 10);
    EXPECT_GT(judged, kSamples * 10);
}

TEST(CollisionProperty, DegenerateInputNeverGivesNaNOrInfinity)
{
    RandomShapes r(kSeed);
    const KxVector3 zero = KxVector3::ZERO;
    for (int i = 0; i < kSamples / 4; ++i) {
        const KxVector3 p = r.point();
        const KxVector3 tiny = r.direction() * 1e-4f; // squared length 1e-8 < FLT_EPSILON
        const KxLineSegment segments[] = {{p, p}, {p, p + tiny}, r.segment()};
        const KxLine lines[] = {{p, zero}, r.line()};
        const KxRay rays[] = {{p, zero}, r.ray()};
        const KxTriangle triangles[] = {{p, p, p},
                                        {p, p + tiny, p + tiny * 2.0f},
                                        {p, p + r.direction(), p + r.direction() * 1e-7f},
                                        {p, p + KxVector3{1, 0, 0}, p + KxVector3{2, 0, 0}},
                                        r.triangle()};
        const KxAABB boxes[] = {{p, p}, r.box()};
        KxMatrix44 flat;
        flat.setRow(1, {0, 0, 0, 0});
        const KxOBB obbs[] = {{flat, {1, 1, 1}}, {KxMatrix44(), {0, 0, 0}}, r.obb()};
        const KxPlane planes[] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, -p.x}};
        const KxVector3 q = r.point();

        auto finiteF = [&](float v, const char* what) { ASSERT_TRUE(std::isfinite(v)) << what << " " << i; };
        for (const KxLineSegment& s : segments) {
            float a = 0, b = 0;
            finiteF(KxCollision::distSqPointSegment(s, q, &a), "point-segment");
            finiteF(a, "s");
            KxVector3 off, cl;
            finiteF(KxCollision::closestPointSegment(s, q, &off, &cl, &a), "closest point segment");
            ASSERT_TRUE(finite(off) && finite(cl));
            for (const KxLineSegment& t : segments) {
                finiteF(KxCollision::closestSegmentSegment(s, t, &a, &b, kTol), "segment-segment");
                finiteF(a, "s");
                finiteF(b, "t");
            }
            for (const KxLine& l : lines) {
                finiteF(KxCollision::closestSegmentLine(s, l, &a, &b, kTol), "segment-line");
                finiteF(a, "s");
                finiteF(b, "t");
            }
            for (const KxRay& ray : rays) {
                finiteF(KxCollision::closestRaySegment(ray, s, &a, &b, kTol), "ray-segment");
                finiteF(a, "s");
                finiteF(b, "t");
            }
            for (const KxAABB& box : boxes) {
                finiteF(KxCollision::distSqAABBSegment(box, s, &a), "box-segment");
                finiteF(a, "s");
                KxCollision::testAABBSegment(box, s);
            }
            for (const KxTriangle& tri : triangles) {
                finiteF(KxCollision::distSqTriangleSegment(tri, s, &a), "triangle-segment");
                finiteF(a, "s");
            }
            for (const KxPlane& plane : planes) {
                a = 0;
                KxCollision::paramSegmentPlane(s, plane, &a, 0.1f);
                finiteF(a, "segment-plane");
                KxContactInfo si, pi;
                a = 0;
                KxCollision::intersectSegmentPlane(s, plane, &a, &si, &pi);
                finiteF(a, "segment-plane crossing");
                ASSERT_TRUE(finite(si.point) && finite(si.normal) && finite(pi.point) && finite(pi.normal));
            }
            const KxCapsule capsule{s.p0, s.p1, 0.5f};
            for (const KxPlane& plane : planes)
                KxCollision::testCapsulePlane(capsule, plane);
        }
        for (const KxLine& l : lines) {
            float a = 0, b = 0;
            finiteF(KxCollision::distSqPointLine(l, q, &a), "point-line");
            for (const KxLine& m : lines) {
                finiteF(KxCollision::closestLineLine(l, m, &a, &b, kTol), "line-line");
                finiteF(a, "s");
                finiteF(b, "t");
            }
            for (const KxRay& ray : rays) {
                finiteF(KxCollision::closestRayLine(ray, l, &a, &b, kTol), "ray-line");
                finiteF(a, "s");
                finiteF(b, "t");
            }
            for (const KxAABB& box : boxes) {
                finiteF(KxCollision::distSqAABBLine(box, l, &a), "box-line");
                finiteF(a, "t");
            }
        }
        for (const KxRay& ray : rays) {
            float a = 0, b = 0;
            finiteF(KxCollision::distSqPointRay(ray, q, &a), "point-ray");
            for (const KxRay& other : rays) {
                finiteF(KxCollision::closestRayRay(ray, other, &a, &b, kTol), "ray-ray");
                finiteF(a, "s");
                finiteF(b, "t");
            }
            for (const KxAABB& box : boxes) {
                finiteF(KxCollision::distSqAABBRay(box, ray, &a), "box-ray");
                finiteF(a, "t");
            }
        }
        for (const KxTriangle& tri : triangles) {
            float w0 = 0, w1 = 0, w2 = 0;
            KxCollision::barycentricTriangle(tri, q, &w0, &w1, &w2);
            finiteF(w0, "w0");
            finiteF(w1, "w1");
            finiteF(w2, "w2");
            finiteF(KxCollision::distSqPointTriangle(tri, q), "point-triangle");
        }
        for (const KxOBB& obb : obbs) {
            KxVector3 cl;
            finiteF(KxCollision::closestPointOBB(obb, q, &cl), "point-obb");
            ASSERT_TRUE(finite(cl));
            KxCollision::testSphereOBB({q.x, q.y, q.z, 1}, obb);
        }
        for (const KxPlane& a : planes) {
            for (const KxPlane& b : planes) {
                KxLine l{zero, zero};
                KxCollision::intersectPlanePlane(a, b, &l);
                ASSERT_TRUE(finite(l.from) && finite(l.dir)) << i;
            }
        }
    }
}

} // namespace
