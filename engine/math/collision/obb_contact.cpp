#include "engine/math/collision/obb_contact.h"

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

bool contactOBBCapsule(const KxOBB& box, const KxCapsule& capsule, KxContactInfo* boxInfo, KxContactInfo* capsuleInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxCapsule local{inverse.transformPoint(capsule.p0), inverse.transformPoint(capsule.p1), capsule.r};
    const bool hit = contactAABBCapsule(getOBBLocalBox(box), local, boxInfo, capsuleInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    carryRecordOutOfOBB(box.coord, capsuleInfo);
    return hit;
}

bool contactOBBLine(const KxOBB& box, const KxLine& line, KxContactInfo* boxInfo, float* param)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxLine local{inverse.transformPoint(line.from), carryDirectionIntoOBB(inverse, line.dir)};
    const bool hit = contactAABBLine(getOBBLocalBox(box), local, boxInfo, param);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return hit;
}

bool contactOBBSegment(const KxOBB& box, const KxLineSegment& segment, KxContactInfo* boxInfo, float* position)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxLineSegment local{inverse.transformPoint(segment.p0), inverse.transformPoint(segment.p1)};
    const bool hit = contactAABBSegment(getOBBLocalBox(box), local, boxInfo, position);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return hit;
}

bool contactOBBRay(const KxOBB& box, const KxRay& ray, KxContactInfo* boxInfo, float* param)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxRay local{inverse.transformPoint(ray.from), inverse.transformVector(ray.dir)};
    const bool hit = contactAABBRay(getOBBLocalBox(box), local, boxInfo, param);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return hit;
}

bool contactOBBSphere(const KxOBB& box, const KxSphere& sphere, KxContactInfo* boxInfo, KxContactInfo* sphereInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxVector3 centre = inverse.transformPoint(sphere.getPos());
    const KxSphere local{centre.x, centre.y, centre.z, sphere.r};
    const bool hit = contactSphereAABB(local, getOBBLocalBox(box), sphereInfo, boxInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    carryRecordOutOfOBB(box.coord, sphereInfo);
    return hit;
}

bool contactOBBPoint(const KxOBB& box, const KxVector3& point, KxContactInfo* boxInfo)
{
    const KxVector3 local = box.coord.getInverse().transformPoint(point);
    const bool hit = contactAABBPoint(getOBBLocalBox(box), local, boxInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return hit;
}

} // namespace KxCollision
