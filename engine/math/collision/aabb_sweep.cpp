#include "engine/math/collision/aabb_sweep.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/mpr.h"
#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

namespace {

// The moving part shared by the four tests, once the static contact has
// found the two apart.
template <class Partner>
bool sweepByPortal(const KxAABB& box, const Partner& other, const KxVector3& move, float* travelled,
                   KxContactInfo* boxInfo, KxContactInfo* otherInfo)
{
    const float moveSq = move.lengthSq();
    if (moveSq < FLT_EPSILON)
        return false;
    const KxCollisionMpr mpr(KxCollisionMpr::kDefaultTolerance, KxCollisionMpr::kDefaultMaxIterations);
    KxContactInfo boxHit, otherHit;
    if (!mpr.sweep(box, other, move, KxVector3::ZERO, &boxHit, &otherHit))
        return false;
    const float distance = std::sqrt(moveSq) * boxHit.travelled;
    if (travelled)
        *travelled = distance;
    if (boxInfo)
        boxInfo->set(boxHit.point, boxHit.normal, boxHit.depth, distance, true);
    if (otherInfo)
        otherInfo->set(otherHit.point, otherHit.normal, otherHit.depth, 0.0f, true);
    return true;
}

bool touchingAtStart(bool contact, float* travelled)
{
    if (contact && travelled)
        *travelled = 0.0f;
    return contact;
}

} // namespace

bool sweepAABBAABB(const KxAABB& box, const KxAABB& other, const KxVector3& move, float* travelled,
                   KxContactInfo* boxInfo, KxContactInfo* otherInfo)
{
    if (touchingAtStart(contactAABBAABB(box, other, boxInfo, otherInfo, true, true), travelled)) {
        return true;
    }
    return sweepByPortal(box, other, move, travelled, boxInfo, otherInfo);
}

bool sweepAABBCapsule(const KxAABB& box, const KxCapsule& capsule, const KxVector3& move, float* travelled,
                      KxContactInfo* boxInfo, KxContactInfo* capsuleInfo)
{
    if (touchingAtStart(contactAABBCapsule(box, capsule, boxInfo, capsuleInfo), travelled)) {
        return true;
    }
    return sweepByPortal(box, capsule, move, travelled, boxInfo, capsuleInfo);
}

bool sweepAABBOBB(const KxAABB& box, const KxOBB& obb, const KxVector3& move, float* travelled, KxContactInfo* boxInfo,
                  KxContactInfo* obbInfo)
{
    if (touchingAtStart(contactAABBOBB(box, obb, boxInfo, obbInfo), travelled))
        return true;
    return sweepByPortal(box, obb, move, travelled, boxInfo, obbInfo);
}

bool sweepAABBSphere(const KxAABB& box, const KxSphere& sphere, const KxVector3& move, float* travelled,
                     KxContactInfo* boxInfo, KxContactInfo* sphereInfo)
{
    // The sphere-box contact takes the sphere first.
    if (touchingAtStart(contactSphereAABB(sphere, box, sphereInfo, boxInfo), travelled)) {
        return true;
    }
    return sweepByPortal(box, sphere, move, travelled, boxInfo, sphereInfo);
}

} // namespace KxCollision
