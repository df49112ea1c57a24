#include "engine/math/collision/sphere_sweep.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/collision/segment_sweep.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_point.h"

namespace KxCollision {

namespace {

// |n·d| below which a sphere moves parallel to a plane.
constexpr float kPlaneParallelMotion = 0.0001f;
// |d.y| below which a sphere moves parallel to a horizontal plane.
constexpr float kPlaneXZParallelMotion = 0.001f;
// Squared distance from an edge of a mesh triangle within which a plane
// contact past that edge still stands when the edge is not tested itself.
constexpr float kMeshEdgeTouchSq = 0.001f;

KxSphere makeSphere(const KxVector3& centre, float r)
{
    return {centre.x, centre.y, centre.z, r};
}

void clearRecord(KxContactInfo* info)
{
    if (info)
        info->set(KxVector3::ZERO, KxVector3::ZERO, 0.0f, 0.0f, false);
}

void copyRecord(KxContactInfo* info, const KxContactInfo& source)
{
    if (info)
        info->copyFrom(source);
}

// The records of a moving contact at point, normal from the sphere into the partner.
void setMovingContact(const KxVector3& point, const KxVector3& normal, float distance, KxContactInfo* sphereInfo,
                      KxContactInfo* otherInfo)
{
    if (sphereInfo)
        sphereInfo->set(point, normal, 0.0f, distance, true);
    if (otherInfo)
        otherInfo->set(point, -normal, 0.0f, 0.0f, true);
}

// The centre path (c, unit(d)) against the plane shifted by r towards the
// centre's side. height is the centre's signed distance n·c + dist and
// approach n·d. Writes the records and the travelled output whatever the answer.
bool crossShiftedPlane(const KxSphere& sphere, const KxVector3& normal, float height, float approach,
                       const KxVector3& move, float* travelled, KxContactInfo* sphereInfo, KxContactInfo* planeInfo)
{
    const bool front = height >= 0.0f;
    const KxVector3 facing = front ? normal : -normal;
    const float t = (front ? height - sphere.r : height + sphere.r) / -approach;
    const KxVector3 point = sphere.getPos() + move * t - facing * sphere.r;
    const bool hit = t >= 0.0f && t <= 1.0f;
    const float distance = move.length() * t;
    if (travelled)
        *travelled = distance;
    if (sphereInfo)
        sphereInfo->set(point, -facing, 0.0f, distance, hit);
    if (planeInfo)
        planeInfo->set(point, facing, 0.0f, 0.0f, hit);
    return hit;
}

// Casts the centre path against capsules of radius r along box edges; the
// nearest hit within maxDistance counts, the later candidate on a tie.
bool castEdgeCapsules(const KxRay& path, float maxDistance, float r, const KxLineSegment* edges, uint32_t count,
                      float* best, KxContactInfo* found)
{
    bool any = false;
    *best = FLT_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        KxContactInfo candidate;
        float s = 0.0f;
        const KxCapsule capsule{edges[i].p0, edges[i].p1, r};
        if (!sweepRayCapsule(path, capsule, &s, &candidate, nullptr))
            continue;
        if (s > maxDistance || s > *best)
            continue;
        *best = s;
        *found = candidate;
        any = true;
    }
    return any;
}

// A centre that starts inside the box grown by r without touching the box
// lies in an edge or corner margin; its first contact, if any, is on one of
// the edge capsules (their caps are the corner spheres).
bool castAllEdges(const KxAABB& box, const KxRay& path, float maxDistance, float r, float* best, KxContactInfo* found)
{
    uint8_t mask[kAABBEdgeCount];
    edgeMaskOfAABB(0, mask);
    KxLineSegment edges[kAABBEdgeCount];
    for (uint32_t i = 0; i < kAABBEdgeCount; ++i)
        edgeOfAABBByIndex(box, mask, i, &edges[i]);
    return castEdgeCapsules(path, maxDistance, r, edges, kAABBEdgeCount, best, found);
}

// The edge whose capsule answers a plane contact outside the triangle: the
// region's own edge, and for a vertex region the edge leaving that vertex
// (3 p0-p1, 5 p1-p2, 6 p2-p0), as an edge region code of classifyTrianglePoint.
uint32_t edgeRegionOf(uint32_t region)
{
    switch (region) {
        case 3:
            return 1;
        case 5:
            return 4;
        case 6:
            return 2;
        default:
            return region;
    }
}

// A sphere whose plane contact falls outside the triangle first touches an
// edge; on an oblique path that need not be the edge of the contact's region,
// so the centre path is cast against all three edge capsules and the earliest
// hit wins (the region's edge on a tie).
bool castTriangleEdges(const KxSphere& sphere, const KxTriangle& triangle, uint32_t firstEdge, const KxVector3& move,
                       float* distance, KxContactInfo* found)
{
    const KxVector3 centre = sphere.getPos();
    const KxLineSegment path{centre, centre + move};
    constexpr uint32_t kEdgeRegions[3] = {1, 4, 2};
    const int first = firstEdge == 1 ? 0 : (firstEdge == 4 ? 1 : 2);
    bool hit = false;
    float best = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        const KxLineSegment edge = getTriangleRegionEdge(triangle, kEdgeRegions[(first + k) % 3]);
        KxContactInfo candidate;
        float s = 0.0f;
        if (sweepSegmentCapsule(path, {edge.p0, edge.p1, sphere.r}, &s, &candidate, nullptr) && s < best) {
            best = s;
            *found = candidate;
            hit = true;
        }
    }
    if (hit)
        *distance = best;
    return hit;
}

KxPlane makePlane(const KxVector3& normal, const KxVector3& point)
{
    return {normal.x, normal.y, normal.z, -normal.dot(point)};
}

// Edge or corner of a face region past the plane contact: the feature grown
// by r is a capsule (a corner is a capsule of zero length, its sphere). A
// centre already within r of it answers at once with the feature's nearest
// point; otherwise the centre path is cast against it and the contact moved
// from the centre onto the feature.
bool sweepSphereFaceFeature(const KxSphere& sphere, const KxVector3 (&corner)[4], uint32_t code, const KxVector3& move,
                            KxContactInfo* info)
{
    KxLineSegment feature;
    switch (code) {
        case kFaceBelowFirst:
            feature = {corner[0], corner[1]};
            break;
        case kFaceAboveFirst:
            feature = {corner[2], corner[3]};
            break;
        case kFaceBelowSecond:
            feature = {corner[0], corner[2]};
            break;
        case kFaceAboveSecond:
            feature = {corner[1], corner[3]};
            break;
        case kFaceBelowFirst | kFaceBelowSecond:
            feature = {corner[0], corner[0]};
            break;
        case kFaceAboveFirst | kFaceBelowSecond:
            feature = {corner[2], corner[2]};
            break;
        case kFaceBelowFirst | kFaceAboveSecond:
            feature = {corner[1], corner[1]};
            break;
        case kFaceAboveFirst | kFaceAboveSecond:
            feature = {corner[3], corner[3]};
            break;
        default:
            return false;
    }
    const KxCapsule grown{feature.p0, feature.p1, sphere.r};
    const KxVector3 centre = sphere.getPos();
    KxContactInfo contact;
    if (contactCapsulePoint(grown, centre, &contact)) {
        // The capsule's record points from the feature towards the centre.
        const KxVector3 nearest = contact.point - contact.normal * sphere.r;
        if (info)
            info->set(nearest, -contact.normal, contact.depth, 0.0f, true);
        return true;
    }
    contact.reset();
    if (!sweepSegmentCapsule({centre, centre + move}, grown, nullptr, &contact, nullptr)) {
        return false;
    }
    contact.point += contact.normal * sphere.r;
    copyRecord(info, contact);
    return true;
}

} // namespace

bool sweepSphereSphere(const KxSphere& sphere, const KxSphere& other, const KxVector3& move, float* travelled,
                       KxContactInfo* sphereInfo, KxContactInfo* otherInfo)
{
    const float moveSq = move.lengthSq();
    if (testSphereSphere(sphere, other) || moveSq < FLT_EPSILON) {
        if (travelled)
            *travelled = 0.0f;
        return contactSphereSphere(sphere, other, sphereInfo, otherInfo);
    }
    const KxRay path{sphere.getPos(), move * (1.0f / std::sqrt(moveSq))};
    KxContactInfo centre;
    float s = 0.0f;
    if (!sweepRaySphere(path, makeSphere(other.getPos(), sphere.r + other.r), &s, &centre, otherInfo)) {
        return false;
    }
    if (travelled)
        *travelled = s;
    const bool hit = s * s < moveSq;
    // From the centre at contact onto the sphere's surface.
    const KxVector3 offset = centre.normal * sphere.r;
    if (sphereInfo)
        sphereInfo->set(centre.point + offset, centre.normal, 0.0f, s, hit);
    if (otherInfo)
        otherInfo->set(otherInfo->point + offset, otherInfo->normal, 0.0f, 0.0f, hit);
    return hit;
}

bool sweepSphereAABB(const KxSphere& sphere, const KxAABB& box, const KxVector3& move, float* travelled,
                     KxContactInfo* sphereInfo, KxContactInfo* boxInfo)
{
    const float moveSq = move.lengthSq();
    if (moveSq < kSweepShortMotionSq) {
        if (travelled)
            *travelled = 0.0f;
        return contactSphereAABB(sphere, box, sphereInfo, boxInfo);
    }
    KxContactInfo startSphere;
    KxContactInfo startBox;
    if (contactSphereAABB(sphere, box, &startSphere, &startBox)) {
        if (travelled)
            *travelled = 0.0f;
        copyRecord(sphereInfo, startSphere);
        copyRecord(boxInfo, startBox);
        return true;
    }

    const float r = sphere.r;
    const float moveLength = std::sqrt(moveSq);
    const KxRay path{sphere.getPos(), move * (1.0f / moveLength)};
    const KxVector3 margin{r, r, r};
    const KxAABB grown{box.minpos - margin, box.maxpos + margin};
    KxContactInfo found;
    float s = 0.0f;
    if (outcodeAABB(grown, path.from) == 0) {
        if (!castAllEdges(box, path, moveLength, r, &s, &found))
            return false;
    } else {
        KxContactInfo entry;
        float h = 0.0f;
        if (!sweepRayAABB(path, grown, &h, &entry, nullptr) || h > moveLength)
            return false;
        const uint32_t code = outcodeAABB(box, entry.point);
        switch (std::popcount(code)) {
            case 1:
                s = h;
                found = entry;
                break;
            case 2: {
                KxLineSegment edge;
                edgeOfAABB(box, code, &edge);
                if (!castEdgeCapsules(path, moveLength, r, &edge, 1, &s, &found))
                    return false;
                break;
            }
            case 3: {
                KxVector3 corner;
                cornerOfAABB(box, code, &corner);
                if (sweepRaySphere(path, makeSphere(corner, r), &s, &found, nullptr) && s <= moveLength) {
                    break;
                }
                KxLineSegment edges[4];
                const uint32_t count = nearFeaturesOfAABB(box, code, edges);
                found.reset();
                if (!castEdgeCapsules(path, moveLength, r, edges, count, &s, &found))
                    return false;
                break;
            }
            default:
                return false;
        }
    }
    if (s < 0.0f)
        return false;
    if (travelled)
        *travelled = s;
    setMovingContact(found.point + found.normal * r, found.normal, s, sphereInfo, boxInfo);
    return true;
}

bool sweepSphereOBB(const KxSphere& sphere, const KxOBB& box, const KxVector3& move, float* travelled,
                    KxContactInfo* sphereInfo, KxContactInfo* boxInfo)
{
    if (move.lengthSq() < kSweepShortMotionSq) {
        if (travelled)
            *travelled = 0.0f;
        return contactOBBSphere(box, sphere, boxInfo, sphereInfo);
    }
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxSphere local = makeSphere(inverse.transformPoint(sphere.getPos()), sphere.r * getOBBRadiusScale(inverse));
    if (!sweepSphereAABB(local, getOBBLocalBox(box), inverse.transformVector(move), travelled, sphereInfo, boxInfo)) {
        return false;
    }
    carryRecordOutOfOBB(box.coord, sphereInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return true;
}

bool sweepSphereCapsule(const KxSphere& sphere, const KxCapsule& capsule, const KxVector3& move, float* travelled,
                        KxContactInfo* sphereInfo, KxContactInfo* capsuleInfo)
{
    const float moveSq = move.lengthSq();
    if (moveSq < kSweepShortMotionSq) {
        if (travelled)
            *travelled = 0.0f;
        return contactCapsuleSphere(capsule, sphere, capsuleInfo, sphereInfo);
    }
    if (isDegenerateSegment(capsule.p0, capsule.p1)) {
        return sweepSphereSphere(sphere, makeSphere(capsule.p0, capsule.r), move, travelled, sphereInfo, capsuleInfo);
    }
    if (testCapsuleSphere(capsule, sphere)) {
        contactCapsuleSphere(capsule, sphere, capsuleInfo, sphereInfo);
        if (capsuleInfo)
            capsuleInfo->hit = true;
        if (sphereInfo)
            sphereInfo->hit = true;
        if (travelled)
            *travelled = 0.0f;
        return true;
    }
    const KxVector3 centre = sphere.getPos();
    const KxCapsule grown{capsule.p0, capsule.p1, capsule.r + sphere.r};
    KxContactInfo centreInfo;
    KxContactInfo grownInfo;
    float s = 0.0f;
    if (!sweepSegmentCapsule({centre, centre + move}, grown, &s, &centreInfo, &grownInfo) || s * s > moveSq) {
        return false;
    }
    if (travelled)
        *travelled = s;
    if (sphereInfo) {
        sphereInfo->set(centreInfo.point + centreInfo.normal * sphere.r, centreInfo.normal, 0.0f, s, true);
    }
    if (capsuleInfo) {
        const KxVector3 point = grownInfo.point - grownInfo.normal * sphere.r;
        float axial = 0.0f;
        distSqPointSegment({capsule.p0, capsule.p1}, point, &axial);
        capsuleInfo->set(point, grownInfo.normal, 0.0f, axial, true);
    }
    return true;
}

bool sweepSpherePlane(const KxSphere& sphere, const KxPlane& plane, const KxVector3& move, float* travelled,
                      KxContactInfo* sphereInfo, KxContactInfo* planeInfo)
{
    if (contactSpherePlane(sphere, plane, sphereInfo, planeInfo)) {
        if (travelled)
            *travelled = 0.0f;
        return true;
    }
    const KxVector3 normal = plane.getNormal();
    const float approach = normal.dot(move);
    if (std::fabs(approach) < kPlaneParallelMotion) {
        clearRecord(sphereInfo);
        clearRecord(planeInfo);
        return false;
    }
    return crossShiftedPlane(sphere, normal, plane.calcDistance(sphere.getPos()), approach, move, travelled, sphereInfo,
                             planeInfo);
}

bool sweepSpherePlaneXZ(const KxSphere& sphere, const KxPlaneXZ& plane, const KxVector3& move, float* travelled,
                        KxContactInfo* sphereInfo, KxContactInfo* planeInfo)
{
    const float height = sphere.y + plane.d;
    // Resting on the plane (touching included) counts whatever the motion.
    if (sphere.r >= std::fabs(height)) {
        contactSpherePlaneXZ(sphere, plane, sphereInfo, planeInfo);
        if (sphereInfo)
            sphereInfo->hit = true;
        if (planeInfo)
            planeInfo->hit = true;
        if (travelled)
            *travelled = 0.0f;
        return true;
    }
    if (std::fabs(move.y) < kPlaneXZParallelMotion)
        return false;
    return crossShiftedPlane(sphere, KxVector3::AXES[1], height, move.y, move, travelled, sphereInfo, planeInfo);
}

bool sweepSphereTriangle(const KxSphere& sphere, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                         KxContactInfo* sphereInfo, KxContactInfo* triangleInfo)
{
    const KxVector3 normal = calcTriangleNormal(triangle);
    KxContactInfo planeContact;
    if (!sweepSpherePlane(sphere, makePlane(normal, triangle.p0), move, nullptr, &planeContact, nullptr)) {
        return false;
    }
    const uint32_t region = classifyTrianglePoint(triangle, planeContact.point);
    if (region == 0) {
        if (planeContact.travelled == 0.0f) {
            planeContact.reset();
            contactTriangleSphere(triangle, sphere, nullptr, &planeContact);
        }
    } else {
        const bool touching = planeContact.travelled < sphere.r &&
                              (planeContact.reset(), contactTriangleSphere(triangle, sphere, nullptr, &planeContact));
        if (!touching) {
            float s = 0.0f;
            KxContactInfo cast;
            const bool hit = castTriangleEdges(sphere, triangle, edgeRegionOf(region), move, &s, &cast);
            if (travelled)
                *travelled = s;
            const KxVector3 point = cast.point + cast.normal * sphere.r;
            if (sphereInfo)
                sphereInfo->set(point, cast.normal, cast.depth, cast.travelled, hit);
            if (triangleInfo)
                triangleInfo->set(point, -cast.normal, cast.depth, cast.travelled, hit);
            return hit;
        }
    }
    planeContact.hit = true;
    if (travelled)
        *travelled = planeContact.travelled;
    copyRecord(sphereInfo, planeContact);
    if (triangleInfo) {
        triangleInfo->set(planeContact.point, -planeContact.normal, planeContact.depth, 0.0f, true);
    }
    return true;
}

bool sweepSphereMeshTriangle(const KxSphere& sphere, const KxTriangle& triangle, const KxVector3& normal,
                             const KxVector3& move, KxContactInfo* info, bool edge01, bool edge12, bool edge20)
{
    KxContactInfo contact;
    if (!sweepSpherePlane(sphere, makePlane(normal, triangle.p0), move, nullptr, &contact, nullptr)) {
        return false;
    }
    const uint32_t region = classifyTrianglePoint(triangle, contact.point);
    if (region == 0) {
        copyRecord(info, contact);
        return true;
    }
    if (testTriangleSphere(triangle, sphere)) {
        if (contact.travelled == 0.0f) {
            contact.reset();
            contactTriangleSphere(triangle, sphere, nullptr, &contact);
        }
        copyRecord(info, contact);
        return true;
    }
    if (move.lengthSq() < FLT_EPSILON)
        return contactTriangleSphere(triangle, sphere, nullptr, info);

    const uint32_t edgeRegion = edgeRegionOf(region);
    const bool tested = edgeRegion == 1 ? edge01 : (edgeRegion == 4 ? edge12 : edge20);
    const KxLineSegment edge = getTriangleRegionEdge(triangle, edgeRegion);
    if (!tested) {
        // An edge shared with a neighbour: the plane contact stands only on it.
        copyRecord(info, contact);
        return distSqPointSegment(edge, contact.point) < kMeshEdgeTouchSq;
    }
    const KxVector3 centre = sphere.getPos();
    contact.reset();
    const bool hit =
        sweepSegmentCapsule({centre, centre + move}, {edge.p0, edge.p1, sphere.r}, nullptr, &contact, nullptr);
    contact.point += contact.normal * sphere.r;
    copyRecord(info, contact);
    return hit;
}

bool sweepSphereQuad(const KxSphere& sphere, const KxQuadFace& face, const KxVector3& move, KxContactInfo* info,
                     uint32_t* region, bool backFace)
{
    if (backFace && move.dot(face.normal) > 0.0f)
        return false;
    KxContactInfo contact;
    if (!sweepSpherePlane(sphere, makePlane(face.normal, face.p0), move, nullptr, &contact, nullptr)) {
        return false;
    }
    const KxVector3 offset = contact.point - face.p0;
    const float s1 = face.axis1.dot(offset);
    const float s2 = face.axis2.dot(offset);
    const uint32_t code = (s1 < 0.0f ? kFaceBelowFirst : 0u) | (s1 > face.len1 ? kFaceAboveFirst : 0u) |
                          (s2 < 0.0f ? kFaceBelowSecond : 0u) | (s2 > face.len2 ? kFaceAboveSecond : 0u);
    if (region)
        *region = code;
    if (code == 0) {
        copyRecord(info, contact);
        return true;
    }
    const KxVector3 corner[4] = {face.p0, face.p1, face.p2, face.p3};
    return sweepSphereFaceFeature(sphere, corner, code, move, info);
}

bool sweepSphereRectXZ(const KxSphere& sphere, const KxRectXZ& rect, const KxVector3& move, KxContactInfo* info,
                       uint32_t* region, bool backFace)
{
    if (backFace && move.y > 0.0f)
        return false;
    KxContactInfo contact;
    const KxPlane plane{0.0f, 1.0f, 0.0f, -rect.height};
    if (!sweepSpherePlane(sphere, plane, move, nullptr, &contact, nullptr))
        return false;
    const KxVector3& q = contact.point;
    const uint32_t code =
        (q.x < rect.corner[0].x ? kFaceBelowFirst : 0u) | (q.x > rect.corner[3].x ? kFaceAboveFirst : 0u) |
        (q.z < rect.corner[0].y ? kFaceBelowSecond : 0u) | (q.z > rect.corner[3].y ? kFaceAboveSecond : 0u);
    if (region)
        *region = code;
    if (code == 0) {
        copyRecord(info, contact);
        return true;
    }
    KxVector3 corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = {rect.corner[i].x, rect.height, rect.corner[i].y};
    return sweepSphereFaceFeature(sphere, corner, code, move, info);
}

} // namespace KxCollision
