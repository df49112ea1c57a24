// The distance routines, and the distances the contact tests report for
// separated shapes, checked against an independent, well-known geometry
// library (FCL, in double precision) over random inputs, outside the bands
// within which the routines approximate on purpose. A point is measured as a
// sphere of radius 0, a segment as a capsule of radius 0, a line or ray as a
// long capsule whose closest point lies well inside it.
//
// The build defines KX_HAVE_FCL when it links the library.

#include <gtest/gtest.h>

#if KX_HAVE_FCL

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/capsule.h>
#include <fcl/geometry/shape/sphere.h>
#include <fcl/narrowphase/distance.h>

#include <cmath>
#include <memory>

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/collision/triangle_point.h"
#include "tests/engine/math/collision/collision_samples.h"

namespace {

constexpr int kSamples = 300;
constexpr float kTol = 0.001f;
// Float routines against a double library: distances of a few units agree
// to about 1e-5; the margin also covers the library's iterative solvers.
constexpr double kAgree = 1e-3;
// Half length of the capsule that stands for a line, and the largest line or
// ray parameter it represents faithfully.
constexpr float kLong = 500.0f;
constexpr float kFaithful = 400.0f;

fcl::Vector3d toFcl(const KxVector3& v)
{
    return {v.x, v.y, v.z};
}

// A library shape with its placement.
struct Placed {
    std::shared_ptr<fcl::CollisionGeometryd> shape;
    fcl::Transform3d pose = fcl::Transform3d::Identity();
};

Placed referencePoint(const KxVector3& p, double radius = 0.0)
{
    Placed placed{std::make_shared<fcl::Sphered>(radius)};
    placed.pose.translation() = toFcl(p);
    return placed;
}

// The library's capsule runs along its local z axis, centred on the origin.
Placed referenceSegment(const KxVector3& a, const KxVector3& b, double radius = 0.0)
{
    const fcl::Vector3d from = toFcl(a), to = toFcl(b);
    const double length = (to - from).norm();
    if (length == 0.0)
        return referencePoint(a, radius);
    Placed placed{std::make_shared<fcl::Capsuled>(radius, length)};
    placed.pose.linear() = Eigen::Quaterniond::FromTwoVectors(fcl::Vector3d::UnitZ(), to - from).toRotationMatrix();
    placed.pose.translation() = 0.5 * (from + to);
    return placed;
}
Placed referenceShape(const KxLineSegment& s)
{
    return referenceSegment(s.p0, s.p1);
}
Placed referenceShape(const KxRay& r)
{
    return referenceSegment(r.from, r.from + r.dir * kLong);
}
Placed referenceShape(const KxLine& l)
{
    return referenceSegment(l.from - l.dir * kLong, l.from + l.dir * kLong);
}

Placed referenceShape(const KxSphere& s)
{
    return referencePoint(s.getPos(), s.r);
}
Placed referenceShape(const KxCapsule& c)
{
    return referenceSegment(c.p0, c.p1, c.r);
}

Placed referenceShape(const KxAABB& box)
{
    const KxVector3 size = box.maxpos - box.minpos;
    Placed placed{std::make_shared<fcl::Boxd>(size.x, size.y, size.z)};
    placed.pose.translation() = toFcl((box.minpos + box.maxpos) * 0.5f);
    return placed;
}

// Row-vector box matrix: its rows are the columns of the library's rotation.
Placed referenceShape(const KxOBB& box)
{
    Placed placed{std::make_shared<fcl::Boxd>(2.0 * box.extent.x, 2.0 * box.extent.y, 2.0 * box.extent.z)};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            placed.pose.linear()(c, r) = box.coord.m[r][c];
    }
    placed.pose.translation() = toFcl(box.coord.getRow(3).getVector3());
    return placed;
}

// The library measures shapes against triangles of a mesh.
Placed referenceShape(const KxTriangle& t)
{
    auto mesh = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    mesh->beginModel();
    mesh->addTriangle(toFcl(t.p0), toFcl(t.p1), toFcl(t.p2));
    mesh->endModel();
    return {mesh};
}

double referenceDistance(const Placed& a, const Placed& b)
{
    fcl::DistanceRequestd request;
    fcl::DistanceResultd result;
    return fcl::distance(a.shape.get(), a.pose, b.shape.get(), b.pose, request, result);
}

// A thin pair against the library, outside the parallel band and where the
// long capsules stand for the lines and rays faithfully.
template <class A, class B>
void checkThinPair(const char* what, RandomShapes& random, A (RandomShapes::*makeA)(), B (RandomShapes::*makeB)(),
                   float (*routine)(const A&, const B&, float*, float*, float), KxVector3 (*dirA)(const A&),
                   KxVector3 (*dirB)(const B&))
{
    int compared = 0;
    for (int i = 0; i < kSamples; ++i) {
        const A a = (random.*makeA)();
        const B b = (random.*makeB)();
        if (nearlyParallel(dirA(a), dirB(b)))
            continue;
        float s, t;
        const float distSq = routine(a, b, &s, &t, kTol);
        if (std::fabs(s) > kFaithful || std::fabs(t) > kFaithful)
            continue;
        ++compared;
        ASSERT_NEAR(std::sqrt(distSq), referenceDistance(referenceShape(a), referenceShape(b)), kAgree)
            << what << " sample " << i;
    }
    EXPECT_GT(compared, kSamples * 8 / 10) << what;
}

KxVector3 dirOf(const KxLine& l)
{
    return l.dir;
}
KxVector3 dirOf(const KxRay& r)
{
    return r.dir;
}
KxVector3 dirOf(const KxLineSegment& s)
{
    return (s.p1 - s.p0).getNormalized();
}

TEST(ReferenceDistance, PointRoutinesMatch)
{
    RandomShapes r(7u);
    for (int i = 0; i < kSamples; ++i) {
        const KxVector3 p = r.point();
        const KxLineSegment segment = r.segment();
        const KxRay ray = r.ray();
        const KxLine line = r.line();
        ASSERT_NEAR(std::sqrt(KxCollision::distSqPointSegment(segment, p)),
                    referenceDistance(referencePoint(p), referenceShape(segment)), kAgree)
            << i;
        ASSERT_NEAR(std::sqrt(KxCollision::distSqPointRay(ray, p)),
                    referenceDistance(referencePoint(p), referenceShape(ray)), kAgree)
            << i;
        ASSERT_NEAR(std::sqrt(KxCollision::distSqPointLine(line, p)),
                    referenceDistance(referencePoint(p), referenceShape(line)), kAgree)
            << i;
    }
}

TEST(ReferenceDistance, ThinPairRoutinesMatch)
{
    RandomShapes r(11u);
    checkThinPair<KxLineSegment, KxLineSegment>("segment-segment", r, &RandomShapes::segment, &RandomShapes::segment,
                                                &KxCollision::closestSegmentSegment, &dirOf, &dirOf);
    checkThinPair<KxRay, KxLineSegment>("ray-segment", r, &RandomShapes::ray, &RandomShapes::segment,
                                        &KxCollision::closestRaySegment, &dirOf, &dirOf);
    checkThinPair<KxLineSegment, KxLine>("segment-line", r, &RandomShapes::segment, &RandomShapes::line,
                                         &KxCollision::closestSegmentLine, &dirOf, &dirOf);
    checkThinPair<KxRay, KxLine>("ray-line", r, &RandomShapes::ray, &RandomShapes::line, &KxCollision::closestRayLine,
                                 &dirOf, &dirOf);
    checkThinPair<KxRay, KxRay>("ray-ray", r, &RandomShapes::ray, &RandomShapes::ray, &KxCollision::closestRayRay,
                                &dirOf, &dirOf);
    checkThinPair<KxLine, KxLine>("line-line", r, &RandomShapes::line, &RandomShapes::line,
                                  &KxCollision::closestLineLine, &dirOf, &dirOf);
}

// Separated shapes only: the library reports penetration differently, and a
// shape grazing a box is within the band.
constexpr double kApart = 0.01;

TEST(ReferenceDistance, BoxRoutinesMatch)
{
    RandomShapes r(13u);
    int compared = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxAABB box = r.box();
        const KxOBB obb = r.obb();
        const KxVector3 p = r.point();
        const KxLineSegment segment = r.segment();
        const KxRay ray = r.ray();
        const KxLine line = r.line();

        const double pointBox = std::sqrt(KxCollision::distSqPointAABB(box, p));
        if (pointBox > kApart) {
            ASSERT_NEAR(pointBox, referenceDistance(referencePoint(p), referenceShape(box)), kAgree) << i;
        }
        KxVector3 closest;
        const double pointObb = std::sqrt(KxCollision::closestPointOBB(obb, p, &closest));
        if (pointObb > kApart) {
            ASSERT_NEAR(pointObb, referenceDistance(referencePoint(p), referenceShape(obb)), kAgree) << i;
        }
        if (!nearAxis(dirOf(segment))) {
            const double d = std::sqrt(KxCollision::distSqAABBSegment(box, segment));
            if (d > kApart) {
                ++compared;
                ASSERT_NEAR(d, referenceDistance(referenceShape(segment), referenceShape(box)), kAgree) << i;
            }
        }
        if (!nearAxis(ray.dir)) {
            float t;
            const double d = std::sqrt(KxCollision::distSqAABBRay(box, ray, &t));
            if (d > kApart && t < kFaithful) {
                ++compared;
                ASSERT_NEAR(d, referenceDistance(referenceShape(ray), referenceShape(box)), kAgree) << i;
            }
        }
        if (!nearAxis(line.dir)) {
            float t;
            const double d = std::sqrt(KxCollision::distSqAABBLine(box, line, &t));
            if (d > kApart && std::fabs(t) < kFaithful) {
                ++compared;
                ASSERT_NEAR(d, referenceDistance(referenceShape(line), referenceShape(box)), kAgree) << i;
            }
        }
    }
    EXPECT_GT(compared, kSamples);
}

TEST(ReferenceDistance, TriangleRoutinesMatch)
{
    RandomShapes r(17u);
    int compared = 0;
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle triangle = r.triangle();
        const KxVector3 p = r.point();
        const KxLineSegment segment = r.segment();
        ASSERT_NEAR(std::sqrt(KxCollision::distSqPointTriangle(triangle, p)),
                    referenceDistance(referencePoint(p), referenceShape(triangle)), kAgree)
            << i;
        // Outside the band of the crossing test's edge tolerance and of segments
        // nearly parallel to an edge.
        const KxVector3 u = dirOf(segment);
        if (nearlyParallel(u, dirOf(KxLineSegment{triangle.p0, triangle.p1})) ||
            nearlyParallel(u, dirOf(KxLineSegment{triangle.p1, triangle.p2})) ||
            nearlyParallel(u, dirOf(KxLineSegment{triangle.p2, triangle.p0}))) {
            continue;
        }
        const double d = std::sqrt(KxCollision::distSqTriangleSegment(triangle, segment));
        if (d > 0.05) {
            ++compared;
            ASSERT_NEAR(d, referenceDistance(referenceShape(segment), referenceShape(triangle)), kAgree) << i;
        }
    }
    EXPECT_GT(compared, kSamples / 2);
}

// The contact tests' distance between separated shapes.
TEST(ReferenceDistance, ContactDistancesMatch)
{
    RandomShapes r(19u);
    int compared = 0;
    auto compare = [&](float distance, const Placed& a, const Placed& b, const char* what, int i) {
        if (distance <= kApart)
            return;
        ++compared;
        ASSERT_NEAR(distance, referenceDistance(a, b), kAgree) << what << " sample " << i;
    };
    for (int i = 0; i < kSamples; ++i) {
        const KxSphere sphere = r.sphere(), otherSphere = r.sphere();
        const KxAABB box = r.box(), otherBox = r.box();
        const KxCapsule capsule = r.capsule(), otherCapsule = r.capsule();
        const KxLineSegment segment = r.segment();
        const KxTriangle triangle = r.triangle();
        KxContactInfo info;
        KxCollision::contactSphereSphere(sphere, otherSphere, &info, nullptr);
        compare(info.depth, referenceShape(sphere), referenceShape(otherSphere), "sphere-sphere", i);
        KxCollision::contactSphereAABB(sphere, box, &info, nullptr);
        compare(info.depth, referenceShape(sphere), referenceShape(box), "sphere-box", i);
        KxCollision::contactSphereSegment(sphere, segment, &info, nullptr);
        compare(info.depth, referenceShape(sphere), referenceShape(segment), "sphere-segment", i);
        KxCollision::contactAABBAABB(box, otherBox, &info, nullptr, true, true);
        compare(info.depth, referenceShape(box), referenceShape(otherBox), "box-box", i);
        KxCollision::contactCapsuleSphere(capsule, sphere, &info, nullptr);
        compare(info.depth, referenceShape(capsule), referenceShape(sphere), "capsule-sphere", i);
        KxCollision::contactTriangleSphere(triangle, sphere, &info, nullptr);
        compare(info.depth, referenceShape(triangle), referenceShape(sphere), "triangle-sphere", i);
        // Nearly parallel axes and axes along a box axis sit on the routines'
        // tolerances: not compared.
        const KxVector3 axis = dirOf(KxLineSegment{capsule.p0, capsule.p1});
        if (!nearlyParallel(axis, dirOf(KxLineSegment{otherCapsule.p0, otherCapsule.p1}))) {
            KxCollision::contactCapsuleCapsule(capsule, otherCapsule, &info, nullptr);
            compare(info.depth, referenceShape(capsule), referenceShape(otherCapsule), "capsule-capsule", i);
        }
        if (!nearlyParallel(axis, dirOf(segment))) {
            KxCollision::contactCapsuleSegment(capsule, segment, &info, nullptr);
            compare(info.depth, referenceShape(capsule), referenceShape(segment), "capsule-segment", i);
        }
        if (!nearAxis(axis)) {
            KxCollision::contactAABBCapsule(box, capsule, &info, nullptr);
            compare(info.depth, referenceShape(box), referenceShape(capsule), "box-capsule", i);
        }
        if (!nearAxis(dirOf(segment))) {
            KxCollision::contactAABBSegment(box, segment, &info, nullptr);
            compare(info.depth, referenceShape(box), referenceShape(segment), "box-segment", i);
        }
    }
    EXPECT_GT(compared, kSamples * 5);
}

} // namespace

#else

TEST(ReferenceDistance, NeedsTheReferenceLibrary)
{
    GTEST_SKIP() << "built without KX_HAVE_FCL: the reference geometry library is not linked";
}

#endif
