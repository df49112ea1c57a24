#include "engine/math/collision/sweep_both.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/capsule_sweep.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/sphere_sweep.h"

namespace KxCollision {

namespace {

// Displacements of two moving spheres below this squared length count as none.
constexpr float kStillMotionSq = 0.001f;
// Relative motions and approach rates below this find no contact.
constexpr float kNoApproach = 0.001f;

void clearHit(KxContactInfo* info)
{
    if (info)
        info->hit = false;
}

void setTime(float* time, float value)
{
    if (time)
        *time = value;
}

KxSphere movedSphere(const KxSphere& s, const KxVector3& offset)
{
    return {s.x + offset.x, s.y + offset.y, s.z + offset.z, s.r};
}

KxCapsule movedCapsule(const KxCapsule& c, const KxVector3& offset)
{
    return {c.p0 + offset, c.p1 + offset, c.r};
}

// A record of a contact found while moving: the contact's point and normal,
// the depth when the moved shapes overlap, the time in travelled.
void fillMoving(const KxContactInfo& contact, bool touching, float time, KxContactInfo* out)
{
    if (out)
        out->set(contact.point, contact.normal, touching ? contact.depth : 0.0f, time, true);
}

// Sphere and capsule, each with its displacement; the records keep their
// own shape's side.
bool sweepBothSphereCapsuleCore(const KxSphere& sphere, const KxCapsule& capsule, const KxVector3& sphereMove,
                                const KxVector3& capsuleMove, bool sphereFirst, float* time, KxContactInfo* sphereInfo,
                                KxContactInfo* capsuleInfo)
{
    const KxVector3 rel = sphereFirst ? sphereMove - capsuleMove : capsuleMove - sphereMove;
    float travelled = 0.0f;
    const bool hit = sphereFirst ? sweepSphereCapsule(sphere, capsule, rel, &travelled, nullptr, nullptr)
                                 : sweepCapsuleSphere(capsule, sphere, rel, &travelled, nullptr, nullptr);
    if (!hit) {
        clearHit(sphereInfo);
        clearHit(capsuleInfo);
        return false;
    }
    const float length = rel.length();
    const float h = length > 0.0f ? travelled / length : 0.0f;
    KxContactInfo capsuleRecord, sphereRecord;
    const bool touching = contactCapsuleSphere(movedCapsule(capsule, capsuleMove * h),
                                               movedSphere(sphere, sphereMove * h), &capsuleRecord, &sphereRecord);
    setTime(time, h);
    fillMoving(sphereRecord, touching, h, sphereInfo);
    fillMoving(capsuleRecord, touching, h, capsuleInfo);
    return true;
}

} // namespace

bool sweepBothSphereSphere(const KxSphere& a, const KxSphere& b, const KxVector3& moveA, const KxVector3& moveB,
                           float* time, KxContactInfo* infoA, KxContactInfo* infoB)
{
    const bool movesA = moveA.lengthSq() >= kStillMotionSq;
    const bool movesB = moveB.lengthSq() >= kStillMotionSq;
    if (!movesA && !movesB) {
        setTime(time, 0.0f);
        return contactSphereSphere(a, b, infoA, infoB);
    }
    if (!movesB)
        return sweepSphereSphere(a, b, moveA, time, infoA, infoB);
    if (!movesA)
        return sweepSphereSphere(b, a, moveB, time, infoB, infoA);

    if (contactSphereSphere(a, b, infoA, infoB))
        return true;
    clearHit(infoA);
    clearHit(infoB);
    // |s + v·t| = R for the relative motion v of B against A.
    const KxVector3 v = moveB - moveA;
    const KxVector3 s = b.getPos() - a.getPos();
    const float g = v.dot(v);
    if (g <= kNoApproach)
        return false;
    const float k = v.dot(s);
    if (std::fabs(k) < kNoApproach)
        return false;
    const float reach = a.r + b.r;
    const float disc = k * k - (s.dot(s) - reach * reach) * g;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (root - k) / g;
    const float t2 = (-k - root) / g;
    const bool inStep1 = t1 >= 0.0f && t1 <= 1.0f;
    const bool inStep2 = t2 >= 0.0f && t2 <= 1.0f;
    if (!inStep1 && !inStep2)
        return false;

    setTime(time, t2);
    const KxVector3 atA = a.getPos() + moveA * t2;
    const KxVector3 atB = b.getPos() + moveB * t2;
    const KxVector3 n = (atB - atA).getNormalized();
    // Each normal points towards the partner, as in every other contact record.
    if (infoA)
        infoA->set(atA + n * a.r, n, 0.0f, t2, true);
    if (infoB)
        infoB->set(atB - n * b.r, -n, 0.0f, t2, true);
    return true;
}

bool sweepBothSphereCapsule(const KxSphere& sphere, const KxCapsule& capsule, const KxVector3& moveA,
                            const KxVector3& moveB, float* time, KxContactInfo* sphereInfo, KxContactInfo* capsuleInfo)
{
    return sweepBothSphereCapsuleCore(sphere, capsule, moveA, moveB, true, time, sphereInfo, capsuleInfo);
}

bool sweepBothCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& moveA,
                            const KxVector3& moveB, float* time, KxContactInfo* capsuleInfo, KxContactInfo* sphereInfo)
{
    return sweepBothSphereCapsuleCore(sphere, capsule, moveB, moveA, false, time, sphereInfo, capsuleInfo);
}

bool sweepBothCapsuleCapsule(const KxCapsule& a, const KxCapsule& b, const KxVector3& moveA, const KxVector3& moveB,
                             float* time, KxContactInfo* infoA, KxContactInfo* infoB)
{
    if (moveA.lengthSq() < FLT_EPSILON && moveB.lengthSq() < FLT_EPSILON) {
        setTime(time, 0.0f);
        return contactCapsuleCapsule(a, b, infoA, infoB);
    }
    if (contactCapsuleCapsule(a, b, infoA, infoB))
        return true;

    const KxCollisionGjk solver(0.75f, 64, 0.001f, 0.001f);
    KxContactInfo cast;
    if (!castCapsuleCapsuleGjk(solver, a, b, moveB - moveA, &cast, nullptr))
        return false;
    const float v = cast.travelled;
    KxContactInfo recordA, recordB;
    contactCapsuleCapsule(movedCapsule(a, moveA * v), movedCapsule(b, moveB * v), &recordA, &recordB);
    if (v < FLT_EPSILON) {
        setTime(time, 0.0f);
        if (infoA)
            infoA->set(recordA.point, recordA.normal, recordA.depth, 0.0f, true);
        if (infoB)
            infoB->set(recordB.point, recordB.normal, recordB.depth, 0.0f, true);
    } else {
        setTime(time, v);
        if (infoA)
            infoA->set(recordA.point, recordA.normal, 0.0f, v, true);
        if (infoB)
            infoB->set(recordB.point, recordB.normal, 0.0f, v, true);
    }
    return true;
}

} // namespace KxCollision
