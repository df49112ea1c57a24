#include "engine/math/collision/segment_sweep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/collision/triangle_distance.h"

namespace KxCollision {

namespace {

// Squared box-space length below which an oriented-box cast treats the
// segment as its point p0.
constexpr float kShortSegmentSq = 0.001f;
// Squared-length allowance of the end-disc crossing of the cylinder cast.
constexpr float kDiscCrossingTolerance = 0.1f;
// Distance from a triangle's plane within which a parallel segment lies in it.
constexpr float kCoplanarBand = 0.001f;
// Smallest |p1.y − p0.y| that still crosses a horizontal plane.
constexpr float kPlaneXZParallelLimit = 0.001f;

bool isInsideAABB(const KxAABB& box, const KxVector3& point)
{
    return distSqPointAABB(box, point) == 0.0f;
}

} // namespace

bool sweepSegmentAABB(const KxLineSegment& segment, const KxAABB& box, float* distance, KxContactInfo* segmentInfo,
                      KxContactInfo* boxInfo)
{
    const auto [u, length] = getSegmentAxis(segment.p0, segment.p1);
    const bool in0 = isInsideAABB(box, segment.p0);
    if (in0 && isInsideAABB(box, segment.p1)) {
        KxContactInfo contact;
        contactAABBSegment(box, segment, &contact, nullptr);
        if (distance)
            *distance = length;
        if (segmentInfo)
            segmentInfo->set(segment.p1, u, contact.depth, length, true);
        if (boxInfo)
            boxInfo->set(segment.p1, -u, contact.depth, length, true);
        return true;
    }
    // A segment leaving the box is cast backwards from its outside end.
    const KxRay ray = in0 ? KxRay{segment.p1, -u} : KxRay{segment.p0, u};
    float s = 0.0f;
    KxContactInfo hit;
    if (!sweepRayAABB(ray, box, &s, &hit, nullptr) || s > length)
        return false;
    // Run backwards, the cast meets the exit face from outside.
    const KxVector3 normal = in0 ? -hit.normal : hit.normal;
    const float travelled = in0 ? length - s : s;
    if (distance)
        *distance = travelled;
    if (segmentInfo)
        segmentInfo->set(hit.point, normal, 0.0f, travelled, true);
    if (boxInfo)
        boxInfo->set(hit.point, -normal, 0.0f, 0.0f, true);
    return true;
}

bool sweepSegmentOBB(const KxLineSegment& segment, const KxOBB& box, float* distance, KxContactInfo* segmentInfo,
                     KxContactInfo* boxInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxLineSegment local{inverse.transformPoint(segment.p0), inverse.transformPoint(segment.p1)};
    const KxAABB localBox = getOBBLocalBox(box);
    if ((local.p1 - local.p0).lengthSq() > kShortSegmentSq) {
        if (!sweepSegmentAABB(local, localBox, distance, segmentInfo, boxInfo))
            return false;
        carryRecordOutOfOBB(box.coord, segmentInfo);
        carryRecordOutOfOBB(box.coord, boxInfo);
        return true;
    }
    KxContactInfo contact;
    if (!contactAABBPoint(localBox, local.p0, &contact))
        return false;
    carryRecordOutOfOBB(box.coord, &contact);
    if (distance)
        *distance = 0.0f;
    if (boxInfo)
        boxInfo->copyFrom(contact);
    if (segmentInfo)
        segmentInfo->set(segment.p0, -contact.normal, contact.depth, 0.0f, true);
    return true;
}

bool sweepSegmentSphere(const KxLineSegment& segment, const KxSphere& sphere, float* distance,
                        KxContactInfo* segmentInfo, KxContactInfo* sphereInfo)
{
    const KxVector3 centre = sphere.getPos();
    const auto [u, length] = getSegmentAxis(segment.p0, segment.p1);
    const bool in0 = testSpherePoint(sphere, segment.p0);
    if (in0 && testSpherePoint(sphere, segment.p1)) {
        const float depth = (segment.p1 - centre).length() - sphere.r;
        if (distance)
            *distance = length;
        if (segmentInfo)
            segmentInfo->set(segment.p1, u, depth, length, true);
        if (sphereInfo)
            sphereInfo->set(segment.p1, -u, depth, length, true);
        return true;
    }
    // A segment leaving the sphere is cast backwards from its outside end.
    const KxVector3 origin = in0 ? segment.p1 : segment.p0;
    const KxVector3 dir = in0 ? -u : u;
    float p = 0.0f;
    const float distSq = distSqPointLine(KxLine{origin, dir}, centre, &p);
    if (p < 0.0f || distSq > sphere.r * sphere.r)
        return false;
    const float s = p - calcSphereHalfChord(sphere.r * sphere.r, distSq);
    if (s > length)
        return false;
    const KxVector3 point = origin + dir * s;
    const float travelled = in0 ? length - s : s;
    const KxVector3 n = (point - centre).normalize();
    if (distance)
        *distance = travelled;
    if (segmentInfo)
        segmentInfo->set(point, -n, 0.0f, travelled, true);
    if (sphereInfo)
        sphereInfo->set(point, n, 0.0f, travelled, true);
    return true;
}

bool sweepSegmentCapsule(const KxLineSegment& segment, const KxCapsule& capsule, float* distance,
                         KxContactInfo* segmentInfo, KxContactInfo* capsuleInfo)
{
    const KxVector3& c0 = capsule.p0;
    const KxVector3& c1 = capsule.p1;
    const float r = capsule.r;
    const KxVector3 a = c1 - c0;
    const float axisLengthSq = a.lengthSq();
    if (axisLengthSq < FLT_EPSILON) {
        return sweepSegmentSphere(segment, KxSphere{c0.x, c0.y, c0.z, r}, distance, segmentInfo, capsuleInfo);
    }
    if (testCapsulePoint(capsule, segment.p0)) {
        KxContactInfo contact;
        contactCapsuleSegment(capsule, segment, &contact, distance);
        if (capsuleInfo)
            capsuleInfo->copyFrom(contact);
        if (segmentInfo)
            segmentInfo->set(contact.point, -contact.normal, contact.depth, 0.0f, true);
        return true;
    }

    const auto [u, length] = getSegmentAxis(segment.p0, segment.p1);
    const float axisLength = std::sqrt(axisLengthSq);
    const KxVector3 axisDir = a * (1.0f / axisLength);
    const float along = u.dot(axisDir);
    KxVector3 capCentre;
    float capsuleTravelled = 0.0f;
    if (1.0f - std::fabs(along) <= kParallelTolerance) {
        if (closestSegmentSegment(KxLineSegment{c0, c1}, segment, nullptr, nullptr, kParallelTolerance) > r * r) {
            return false;
        }
        // Running along the axis the segment meets the cap facing it.
        capCentre = along <= 0.0f ? c1 : c0;
    } else {
        float entry = 0.0f;
        float exit = 0.0f;
        if (!rootsLineCylinder(segment.p0, u, c0, a, r, &entry, &exit))
            return false;
        const KxVector3 q = segment.p0 + u * entry;
        const float z = axisDir.dot(q - c0);
        if (z <= 0.0f) {
            capCentre = c0;
        } else if (z >= axisLength) {
            capCentre = c1;
            capsuleTravelled = axisLength;
        } else {
            if (entry < 0.0f || entry > length)
                return false;
            const KxVector3 inward = (c0 + axisDir * z - q).normalize();
            if (distance)
                *distance = entry;
            if (segmentInfo)
                segmentInfo->set(q, inward, 0.0f, entry, true);
            if (capsuleInfo)
                capsuleInfo->set(q, -inward, 0.0f, std::clamp(z, 0.0f, axisLength), true);
            return true;
        }
    }

    float s = 0.0f;
    KxContactInfo capRay;
    KxContactInfo capSphere;
    if (!sweepRaySphere(KxRay{segment.p0, u}, KxSphere{capCentre.x, capCentre.y, capCentre.z, r}, &s, &capRay,
                        &capSphere)) {
        return false;
    }
    const bool reached = s > 0.0f && s < length;
    if (distance)
        *distance = s;
    if (segmentInfo)
        segmentInfo->set(capRay.point, capRay.normal, 0.0f, s, reached);
    if (capsuleInfo) {
        capsuleInfo->set(capSphere.point, capSphere.normal, 0.0f, capsuleTravelled, reached);
    }
    return reached;
}

bool sweepSegmentTriangle(const KxLineSegment& segment, const KxTriangle& triangle, float* distance,
                          KxContactInfo* segmentInfo, KxContactInfo* triangleInfo)
{
    const KxVector3 n = (triangle.p1 - triangle.p0).cross(triangle.p2 - triangle.p0).normalize();
    const KxPlane plane{n.x, n.y, n.z, -n.dot(triangle.p0)};
    float crossing = 0.0f;
    KxContactInfo hit;
    bool answer = false;
    if (sweepSegmentPlane(segment, plane, &crossing, &hit, nullptr)) {
        answer = isWithinTriangleEdges(triangle, n, hit.point);
    } else {
        // Only a segment parallel to the plane (crossing FLT_MAX) and lying in
        // it can still meet the triangle, through one of its edges.
        if (crossing != FLT_MAX || std::fabs(plane.calcDistance(segment.p0)) > kCoplanarBand) {
            return false;
        }
        const auto [u, length] = getSegmentAxis(segment.p0, segment.p1);
        const KxVector3* corner[3] = {&triangle.p0, &triangle.p1, &triangle.p2};
        float best = FLT_MAX;
        for (int i = 0; i < 3; ++i) {
            const KxVector3& start = *corner[i];
            const auto [edgeDir, edgeLength] = getSegmentAxis(start, *corner[(i + 1) % 3]);
            float s = 0.0f;
            float w = 0.0f;
            const float distSq =
                contactLineLine(KxLine{segment.p0, u}, KxLine{start, edgeDir}, &s, &w, kParallelTolerance);
            if (distSq < best && s >= 0.0f && s <= length && w >= 0.0f && w <= edgeLength) {
                best = distSq;
                crossing = s;
                hit.set(start + edgeDir * w, u, 0.0f, s, true);
            }
        }
        answer = hit.hit;
    }
    if (distance)
        *distance = crossing;
    if (segmentInfo)
        segmentInfo->copyFrom(hit);
    if (triangleInfo)
        triangleInfo->set(hit.point, -hit.normal, hit.depth, 0.0f, hit.hit);
    return answer;
}

bool sweepSegmentCylinder(const KxLineSegment& segment, const KxCylinder& cylinder, float* distance,
                          KxContactInfo* segmentInfo, KxContactInfo* cylinderInfo)
{
    const KxVector3& c0 = cylinder.p0;
    const KxVector3& c1 = cylinder.p1;
    const float r = cylinder.r;
    const auto [u, length] = getSegmentAxis(segment.p0, segment.p1);
    const bool inside = testCylinderPoint(cylinder, segment.p0);
    if (length == 0.0f && !inside)
        return false;
    const KxVector3 a = c1 - c0;
    const auto [axisDir, axisLength] = getSegmentAxis(c0, c1);
    const float along = u.dot(axisDir);

    KxVector3 point;
    float travelled = 0.0f;
    float axial = 0.0f;
    bool reached = false;
    bool onDisc = true;
    KxVector3 discCentre;
    if (1.0f - std::fabs(along) <= kParallelTolerance) {
        if (closestSegmentLine(KxLineSegment{c0, c1}, KxLine{segment.p0, u}, nullptr, nullptr, kParallelTolerance) >
            r * r) {
            return false;
        }
        // Along the axis the segment enters through the disc turned against it,
        // or from inside leaves through the one ahead.
        discCentre = inside == (along > 0.0f) ? c1 : c0;
    } else {
        float entry = 0.0f;
        float exit = 0.0f;
        if (!rootsLineCylinder(segment.p0, u, c0, a, r, &entry, &exit))
            return false;
        const float root = inside ? exit : entry;
        const float z = axisDir.dot(segment.p0 + u * root - c0);
        if (z <= 0.0f) {
            discCentre = c0;
        } else if (z >= axisLength) {
            discCentre = c1;
            axial = axisLength;
        } else {
            onDisc = false;
            axial = z;
            if (root > length) {
                point = segment.p1;
                travelled = length;
                reached = inside;
            } else if (root < 0.0f) {
                point = segment.p0;
                reached = inside;
            } else {
                point = segment.p0 + u * root;
                travelled = root;
                reached = true;
            }
        }
    }
    if (onDisc) {
        const bool crossing =
            paramSegmentPlane(segment, getCylinderEndPlane(axisDir, discCentre), &travelled, kDiscCrossingTolerance);
        point = segment.p0 + u * travelled;
        reached = crossing && (point - discCentre).lengthSq() < r * r;
        if (travelled > length) {
            point = segment.p1;
            travelled = length;
            reached = inside;
        }
    }

    const float depth = inside ? -travelled : 0.0f;
    if (distance)
        *distance = travelled;
    if (segmentInfo)
        segmentInfo->set(point, u, depth, travelled, reached);
    if (cylinderInfo)
        cylinderInfo->set(point, -u, depth, axial, reached);
    return inside || reached;
}

bool sweepSegmentPlaneXZ(const KxLineSegment& segment, const KxPlaneXZ& plane, float* distance,
                         KxContactInfo* segmentInfo, KxContactInfo* planeInfo)
{
    const KxVector3 e = segment.p1 - segment.p0;
    if (std::fabs(e.y) < kPlaneXZParallelLimit)
        return false;
    const float height = plane.d + segment.p0.y;
    const float t = -height / e.y;
    if (t < 0.0f || t > 1.0f)
        return false;
    const KxVector3 up = KxVector3::AXES[1];
    const KxVector3 facing = height >= 0.0f ? up : -up;
    const KxVector3 point = segment.p0 + e * t;
    const float travelled = t * e.length();
    if (distance)
        *distance = travelled;
    if (segmentInfo)
        segmentInfo->set(point, -facing, 0.0f, travelled, true);
    if (planeInfo)
        planeInfo->set(point, facing, 0.0f, travelled, true);
    return true;
}

} // namespace KxCollision
