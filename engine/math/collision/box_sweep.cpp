#include "engine/math/collision/box_sweep.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/collision/triangle_box_contact.h"

namespace KxCollision {

namespace {

// The moved box stops this far short of the plane, so that its contact with
// the plane is measured from one side.
constexpr float kPlaneStandOff = 0.001f;

} // namespace

bool sweepAABBPlane(const KxAABB& box, const KxPlane& plane, const KxVector3& move, float* travelled,
                    KxContactInfo* boxInfo, KxContactInfo* planeInfo)
{
    if (contactAABBPlane(box, plane, boxInfo, planeInfo, false)) {
        if (travelled)
            *travelled = 0.0f;
        return true;
    }
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 half = box.maxpos - centre;
    const KxVector3 n = plane.getNormal();
    const float reach = std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z;
    float s = 0.0f;
    if (!sweepSpherePlane({centre.x, centre.y, centre.z, reach}, plane, move, &s, nullptr, nullptr)) {
        return false;
    }
    const KxVector3 shift = move.getNormalized() * (s - kPlaneStandOff);
    KxContactInfo moved;
    contactAABBPlane({box.minpos + shift, box.maxpos + shift}, plane, &moved, nullptr, false);
    if (travelled)
        *travelled = s;
    // The box's record of the moved box already points from the box into the plane.
    if (boxInfo)
        boxInfo->set(moved.point, moved.normal, 0.0f, s, true);
    if (planeInfo)
        planeInfo->set(moved.point, -moved.normal, 0.0f, 0.0f, true);
    return true;
}

bool sweepAABBPlaneXZ(const KxAABB& box, const KxPlaneXZ& plane, const KxVector3& move, float* travelled,
                      KxContactInfo* boxInfo, KxContactInfo* planeInfo)
{
    return sweepAABBPlane(box, {0.0f, 1.0f, 0.0f, plane.d}, move, travelled, boxInfo, planeInfo);
}

bool sweepAABBTriangle(const KxAABB& box, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                       KxContactInfo* boxInfo, KxContactInfo* triangleInfo, float hitDistanceSq, float simplexTolerance)
{
    KxContactInfo startBox;
    KxContactInfo startTriangle;
    if (contactTriangleAABB(triangle, box, &startTriangle, &startBox)) {
        if (travelled)
            *travelled = 0.0f;
        if (boxInfo)
            boxInfo->copyFrom(startBox);
        if (triangleInfo)
            triangleInfo->copyFrom(startTriangle);
        return true;
    }
    const float moveSq = move.lengthSq();
    if (moveSq < FLT_EPSILON)
        return false;
    KxCollisionGjk solver(hitDistanceSq, 64, 0.001f, simplexTolerance);
    KxContactInfo castBox;
    KxContactInfo castTriangle;
    if (!solver.sweepAABBTriangle(box, triangle, move, &castBox, &castTriangle, false))
        return false;
    if (castBox.travelled == 0.0f && castBox.depth == 0.0f && castBox.normal.lengthSq() == 0.0f) {
        // Touching at the start with no separating normal: the static contact's
        // points and normals.
        if (travelled)
            *travelled = 0.0f;
        if (boxInfo)
            boxInfo->set(startBox.point, startBox.normal, 0.0f, 0.0f, true);
        if (triangleInfo) {
            triangleInfo->set(startTriangle.point, startTriangle.normal, 0.0f, 0.0f, true);
        }
        return true;
    }
    const float distance = std::sqrt(moveSq) * castBox.travelled;
    if (travelled)
        *travelled = distance;
    if (boxInfo)
        boxInfo->set(castBox.point, castBox.normal, castBox.depth, distance, true);
    if (triangleInfo) {
        triangleInfo->set(castTriangle.point, castTriangle.normal, castTriangle.depth, 0.0f, true);
    }
    return true;
}

} // namespace KxCollision
