#include "engine/math/collision/pushout_xz.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/capsule_sweep.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/obb_slice.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/sphere_sweep.h"

namespace KxCollision {

namespace {

// The search starts this many overlap sizes away on the push side and sweeps
// back, so the sweep always starts clear of the fixed shape.
constexpr float kStartFactor = 2.0f;

KxSphere sphereAt(const KxVector3& c, float r)
{
    return {c.x, c.y, c.z, r};
}

KxCapsule shiftCapsule(const KxCapsule& capsule, const KxVector3& offset)
{
    return {capsule.p0 + offset, capsule.p1 + offset, capsule.r};
}

void copyRecords(const KxContactInfo& a, const KxContactInfo& b, KxContactInfo* outA, KxContactInfo* outB)
{
    if (outA)
        *outA = a;
    if (outB)
        *outB = b;
}

// The records of a computed push D of the moved shape.
void fillPush(const KxVector3& push, const KxVector3& fixedPoint, const KxVector3& movedPoint, KxContactInfo* fixedInfo,
              KxContactInfo* movedInfo)
{
    const float length = push.length();
    const KxVector3 dir = push.getNormalized();
    if (fixedInfo)
        fixedInfo->set(fixedPoint, dir, -length, 0.0f, true);
    if (movedInfo)
        movedInfo->set(movedPoint, -dir, -length, 0.0f, true);
}

// The horizontal part of the fixed shape's contact normal, or fallback when
// it has none.
KxVector3 horizontalOf(const KxVector3& normal, const KxVector3& fallback)
{
    const KxVector3 h{normal.x, 0.0f, normal.z};
    return (h.x * h.x + h.z * h.z < FLT_EPSILON ? fallback : h).getNormalized();
}

// Where the moved shape's reference point stops: start + v̂·t.
KxVector3 stopPoint(const KxVector3& start, const KxVector3& v, float travelled)
{
    return start + v.getNormalized() * travelled;
}

float getHalfDiagonal(const KxAABB& box)
{
    return (box.maxpos - (box.minpos + box.maxpos) * 0.5f).length();
}

// Capsule against a box (the box fixed): the common scheme with the pair's
// contact and moving tests.
template <class Box, class Contact, class Sweep>
bool pushOutCapsuleBox(const KxCapsule& capsule, const Box& box, float boxSize, KxContactInfo* capsuleInfo,
                       KxContactInfo* boxInfo, Contact contactTest, Sweep sweepTest)
{
    KxContactInfo boxRecord, capsuleRecord;
    if (!contactTest(box, capsule, &boxRecord, &capsuleRecord)) {
        copyRecords(capsuleRecord, boxRecord, capsuleInfo, boxInfo);
        return false;
    }
    if (boxRecord.normal.y == 0.0f) {
        copyRecords(capsuleRecord, boxRecord, capsuleInfo, boxInfo);
        return true;
    }
    const KxVector3 axis = capsule.p1 - capsule.p0;
    const KxVector3 h = horizontalOf(boxRecord.normal, getCapsuleSideXZ(capsule.p0, axis, boxRecord.point));
    const float far = (boxSize + capsule.r) * kStartFactor + axis.length();
    const KxCapsule start = shiftCapsule(capsule, h * far);
    const KxVector3 v = -(h * far) * kStartFactor;
    KxContactInfo moving, fixed;
    if (!sweepTest(start, box, v, nullptr, &moving, &fixed)) {
        copyRecords(capsuleRecord, boxRecord, capsuleInfo, boxInfo);
        return true;
    }
    const KxVector3 push = stopPoint(start.p0, v, moving.travelled) - capsule.p0;
    fillPush(push, moving.point, moving.point - push, boxInfo, capsuleInfo);
    return true;
}

} // namespace

KxVector3 getCapsuleSideXZ(const KxVector3& p0, const KxVector3& a, const KxVector3& q)
{
    const float s = a.dot(q - p0) / a.dot(a);
    const KxVector3 w = p0 + a * s - q;
    KxVector3 c;
    if (w.lengthSq() >= FLT_EPSILON) {
        c = a.cross(w);
    } else {
        const KxVector3 e = std::fabs(a.x) > 0.999f ? KxVector3::AXES[1] : KxVector3::AXES[0];
        c = a.cross(e.cross(a));
    }
    return KxVector3{c.x, 0.0f, c.z}.getNormalized();
}

bool pushOutXZSphereSphere(const KxSphere& a, const KxSphere& b, KxContactInfo* infoA, KxContactInfo* infoB)
{
    KxContactInfo recordA, recordB;
    if (!contactSphereSphere(a, b, &recordA, &recordB)) {
        copyRecords(recordA, recordB, infoA, infoB);
        return false;
    }
    const KxVector3 h = horizontalOf(recordA.normal, KxVector3::AXES[0]);
    const float far = (a.r + b.r) * kStartFactor + recordA.depth;
    const KxVector3 start = b.getPos() + h * far;
    const KxVector3 v = -(h * far) * kStartFactor;
    KxContactInfo moving, fixed;
    if (!sweepSphereSphere(sphereAt(start, b.r), a, v, nullptr, &moving, &fixed)) {
        copyRecords(recordA, recordB, infoA, infoB);
        return true;
    }
    const KxVector3 push = stopPoint(start, v, moving.travelled) - b.getPos();
    fillPush(push, moving.point, moving.point - push, infoA, infoB);
    return true;
}

bool pushOutXZCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, KxContactInfo* capsuleInfo,
                            KxContactInfo* sphereInfo)
{
    if (isDegenerateSegment(capsule.p0, capsule.p1)) {
        return pushOutXZSphereSphere(sphereAt(capsule.p0, capsule.r), sphere, capsuleInfo, sphereInfo);
    }
    KxContactInfo capsuleRecord, sphereRecord;
    if (!contactCapsuleSphere(capsule, sphere, &capsuleRecord, &sphereRecord)) {
        copyRecords(capsuleRecord, sphereRecord, capsuleInfo, sphereInfo);
        return false;
    }
    if (capsuleRecord.normal.y == 0.0f) {
        copyRecords(capsuleRecord, sphereRecord, capsuleInfo, sphereInfo);
        return true;
    }
    const KxVector3 axis = capsule.p1 - capsule.p0;
    const KxVector3 h = horizontalOf(capsuleRecord.normal, getCapsuleSideXZ(capsule.p0, axis, sphere.getPos()));
    const float far = (capsule.r + sphere.r) * kStartFactor + axis.length() + capsuleRecord.depth;
    const KxVector3 start = sphere.getPos() + h * far;
    const KxVector3 v = -(h * far) * kStartFactor;
    KxContactInfo moving, fixed;
    if (!sweepSphereCapsule(sphereAt(start, sphere.r), capsule, v, nullptr, &moving, &fixed)) {
        copyRecords(capsuleRecord, sphereRecord, capsuleInfo, sphereInfo);
        return true;
    }
    const KxVector3 push = stopPoint(start, v, moving.travelled) - sphere.getPos();
    fillPush(push, moving.point, moving.point - push, capsuleInfo, sphereInfo);
    return true;
}

bool pushOutXZCapsuleCapsule(const KxCapsule& a, const KxCapsule& b, KxContactInfo* infoA, KxContactInfo* infoB)
{
    const bool pointA = isDegenerateSegment(a.p0, a.p1);
    const bool pointB = isDegenerateSegment(b.p0, b.p1);
    if (pointA && pointB) {
        return pushOutXZSphereSphere(sphereAt(a.p0, a.r), sphereAt(b.p0, b.r), infoA, infoB);
    }
    if (pointA)
        return pushOutXZCapsuleSphere(b, sphereAt(a.p0, a.r), infoB, infoA);
    if (pointB)
        return pushOutXZCapsuleSphere(a, sphereAt(b.p0, b.r), infoA, infoB);

    KxContactInfo recordA, recordB;
    if (!contactCapsuleCapsule(a, b, &recordA, &recordB)) {
        copyRecords(recordA, recordB, infoA, infoB);
        return false;
    }
    if (recordA.normal.y == 0.0f) {
        copyRecords(recordA, recordB, infoA, infoB);
        return true;
    }
    const KxVector3 h = horizontalOf(recordA.normal, getCapsuleSideXZ(a.p0, a.p1 - a.p0, recordB.point));
    const float far = (a.r + b.r) * kStartFactor + (b.p1 - b.p0).length();
    const KxCapsule start = shiftCapsule(b, h * far);
    const KxVector3 v = -(h * far) * kStartFactor;
    KxContactInfo moving, fixed;
    if (!sweepCapsuleCapsule(start, a, v, nullptr, &moving, &fixed)) {
        copyRecords(recordA, recordB, infoA, infoB);
        return true;
    }
    const KxVector3 push = stopPoint(start.p0, v, moving.travelled) - b.p0;
    fillPush(push, moving.point, moving.point - push, infoA, infoB);
    return true;
}

bool pushOutXZCapsuleAABB(const KxCapsule& capsule, const KxAABB& box, KxContactInfo* capsuleInfo,
                          KxContactInfo* boxInfo)
{
    if (isDegenerateSegment(capsule.p0, capsule.p1)) {
        return pushOutXZAABBSphere(box, sphereAt(capsule.p0, capsule.r), boxInfo, capsuleInfo);
    }
    return pushOutCapsuleBox(capsule, box, getHalfDiagonal(box), capsuleInfo, boxInfo, &contactAABBCapsule,
                             &sweepCapsuleAABB);
}

bool pushOutXZCapsuleOBB(const KxCapsule& capsule, const KxOBB& box, KxContactInfo* capsuleInfo, KxContactInfo* boxInfo)
{
    if (isDegenerateSegment(capsule.p0, capsule.p1)) {
        return pushOutXZOBBSphere(box, sphereAt(capsule.p0, capsule.r), boxInfo, capsuleInfo);
    }
    return pushOutCapsuleBox(capsule, box, box.extent.length(), capsuleInfo, boxInfo, &contactOBBCapsule,
                             &sweepCapsuleOBB);
}

bool pushOutXZAABBSphere(const KxAABB& box, const KxSphere& sphere, KxContactInfo* boxInfo, KxContactInfo* sphereInfo)
{
    if (!testAABBSphere(box, sphere))
        return contactSphereAABB(sphere, box, sphereInfo, boxInfo);
    const KxVector3 c = sphere.getPos();
    const float r = sphere.r;
    const KxVector3 middle = (box.minpos + box.maxpos) * 0.5f;
    // Leave the grown box through the nearer of its x and z faces on c's side
    // (the larger signed distance; the z face on a tie), never up or down.
    const bool maxX = c.x - middle.x >= 0.0f;
    const bool maxZ = c.z - middle.z >= 0.0f;
    const float distX = maxX ? c.x - (box.maxpos.x + r) : (box.minpos.x - r) - c.x;
    const float distZ = maxZ ? c.z - (box.maxpos.z + r) : (box.minpos.z - r) - c.z;
    const KxVector3 n =
        distX > distZ ? KxVector3{maxX ? 1.0f : -1.0f, 0.0f, 0.0f} : KxVector3{0.0f, 0.0f, maxZ ? 1.0f : -1.0f};

    const float far = (getHalfDiagonal(box) + r) * kStartFactor;
    const KxVector3 start = c + n * far;
    const KxVector3 v = -(n * far) * kStartFactor;
    float travelled = 0.0f;
    // The sweep starts clear of the box and crosses it; should it still miss,
    // the static contact is the best answer there is.
    if (!sweepSphereAABB(sphereAt(start, r), box, v, &travelled, nullptr, nullptr))
        return contactSphereAABB(sphere, box, sphereInfo, boxInfo);
    const KxVector3 push = stopPoint(start, v, travelled) - c;

    const bool inside = box.minpos.x <= c.x && c.x <= box.maxpos.x && box.minpos.y <= c.y && c.y <= box.maxpos.y &&
                        box.minpos.z <= c.z && c.z <= box.maxpos.z;
    if (inside) {
        const KxVector3 surface = c - n * r;
        fillPush(push, surface + push, surface, boxInfo, sphereInfo);
    } else {
        KxVector3 nearest;
        closestPointAABB(box, c, &nearest);
        fillPush(push, nearest, nearest - push, boxInfo, sphereInfo);
    }
    return true;
}

bool pushOutXZOBBSphere(const KxOBB& box, const KxSphere& sphere, KxContactInfo* boxInfo, KxContactInfo* sphereInfo)
{
    if (!testOBBSphere(box, sphere))
        return contactOBBSphere(box, sphere, boxInfo, sphereInfo);
    const KxVector3 c = sphere.getPos();
    const float r = sphere.r;
    KxLineSegment edges[6];
    const uint32_t count = sliceOBBByPlane(box, KxPlane{0.0f, 1.0f, 0.0f, -c.y}, edges);
    if (count == 0)
        return contactOBBSphere(box, sphere, boxInfo, sphereInfo);

    uint32_t nearestEdge = 0;
    float nearestSq = distSqPointSegment(edges[0], c);
    for (uint32_t i = 1; i < count; ++i) {
        const float distSq = distSqPointSegment(edges[i], c);
        if (distSq < nearestSq) {
            nearestSq = distSq;
            nearestEdge = i;
        }
    }
    KxVector3 offset, q;
    float position = 0.0f;
    closestPointSegment(edges[nearestEdge], c, &offset, &q, &position);
    const KxVector3 toEdge = q - c;
    const float dist = toEdge.length();
    const KxVector3 dir = toEdge.getNormalized();

    const float far = box.extent.length() + r * 2.0f + dist;
    const KxVector3 start = c + dir * far;
    const KxVector3 v = -dir * far;
    KxContactInfo moving;
    if (!sweepSphereOBB(sphereAt(start, r), box, v, nullptr, &moving, nullptr))
        return contactOBBSphere(box, sphere, boxInfo, sphereInfo);
    const KxVector3 stop = stopPoint(start, v, moving.travelled);
    const KxVector3 push = stop - c;
    const KxVector3 pushDir = push.getNormalized();
    fillPush(push, stop - pushDir * r, c - pushDir * r, boxInfo, sphereInfo);
    return true;
}

} // namespace KxCollision
