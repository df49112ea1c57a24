#include "engine/math/collision/capsule_sweep.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/rect_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/collision/triangle_contact.h"

namespace KxCollision {

namespace {

KxSphere sphereAt(const KxVector3& centre, float r)
{
    return {centre.x, centre.y, centre.z, r};
}

// Parameters of the cast that finds the moment of contact; it may stop early
// (within 0.75 of squared distance), since the sphere test then gives the
// exact contact.
constexpr float kCastHitDistanceSq = 0.75f;
constexpr uint32_t kCastIterations = 64;
constexpr float kCastTolerance = 0.001f;

// The axis point (distance from p0 along the axis) whose sphere touches first.
KxVector3 axisPointAt(const KxCapsule& capsule, float position)
{
    return capsule.p0 + getSegmentAxis(capsule.p0, capsule.p1).dir * position;
}

// The static contact of each partner, the capsule's record and the partner's.
bool contactStart(const KxCapsule& c, const KxAABB& box, KxContactInfo* ci, KxContactInfo* bi)
{
    return contactAABBCapsule(box, c, bi, ci);
}
bool contactStart(const KxCapsule& c, const KxCapsule& o, KxContactInfo* ci, KxContactInfo* oi)
{
    return contactCapsuleCapsule(c, o, ci, oi);
}
bool contactStart(const KxCapsule& c, const KxOBB& box, KxContactInfo* ci, KxContactInfo* bi)
{
    return contactOBBCapsule(box, c, bi, ci);
}
bool contactStart(const KxCapsule& c, const KxSphere& s, KxContactInfo* ci, KxContactInfo* si)
{
    return contactCapsuleSphere(c, s, ci, si);
}
bool contactStart(const KxCapsule& c, const KxTriangle& t, KxContactInfo* ci, KxContactInfo* ti)
{
    return contactTriangleCapsule(t, c, ti, ci);
}

// The axis segment's point nearest the partner: its distance from p0, the
// signed separation of the axis from the partner's surface and the normal
// from the partner towards the axis.
struct AxisNearest {
    float position = 0.0f;
    float separation = 0.0f;
    KxVector3 normal;
};

// Runs one partner's segment contact on the axis and keeps what the sweep needs.
template <class Contact>
AxisNearest measureAxisWith(Contact contact)
{
    AxisNearest nearest;
    KxContactInfo info;
    contact(&info, &nearest.position);
    nearest.separation = info.depth;
    nearest.normal = info.normal;
    return nearest;
}

AxisNearest measureAxis(const KxAABB& box, const KxLineSegment& axis)
{
    return measureAxisWith([&](KxContactInfo* i, float* p) { contactAABBSegment(box, axis, i, p); });
}
AxisNearest measureAxis(const KxCapsule& other, const KxLineSegment& axis)
{
    return measureAxisWith([&](KxContactInfo* i, float* p) { contactCapsuleSegment(other, axis, i, p); });
}
AxisNearest measureAxis(const KxOBB& box, const KxLineSegment& axis)
{
    return measureAxisWith([&](KxContactInfo* i, float* p) { contactOBBSegment(box, axis, i, p); });
}
AxisNearest measureAxis(const KxSphere& sphere, const KxLineSegment& axis)
{
    return measureAxisWith([&](KxContactInfo* i, float* p) { contactSphereSegment(sphere, axis, i, p); });
}
AxisNearest measureAxis(const KxTriangle& triangle, const KxLineSegment& axis)
{
    return measureAxisWith([&](KxContactInfo* i, float* p) { contactTriangleSegment(triangle, axis, i, p); });
}

bool sweepSphereOf(const KxSphere& s, const KxAABB& box, const KxVector3& move, float* travelled, KxContactInfo* si,
                   KxContactInfo* bi)
{
    return sweepSphereAABB(s, box, move, travelled, si, bi);
}
bool sweepSphereOf(const KxSphere& s, const KxCapsule& other, const KxVector3& move, float* travelled,
                   KxContactInfo* si, KxContactInfo* oi)
{
    return sweepSphereCapsule(s, other, move, travelled, si, oi);
}
bool sweepSphereOf(const KxSphere& s, const KxOBB& box, const KxVector3& move, float* travelled, KxContactInfo* si,
                   KxContactInfo* bi)
{
    return sweepSphereOBB(s, box, move, travelled, si, bi);
}
bool sweepSphereOf(const KxSphere& s, const KxSphere& other, const KxVector3& move, float* travelled, KxContactInfo* si,
                   KxContactInfo* oi)
{
    return sweepSphereSphere(s, other, move, travelled, si, oi);
}
bool sweepSphereOf(const KxSphere& s, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                   KxContactInfo* si, KxContactInfo* ti)
{
    return sweepSphereTriangle(s, triangle, move, travelled, si, ti);
}

// The cast stops short of the contact (by the solver's margin and hit
// distance), and the axis point nearest the partner there need not be the one
// that touches first. Each sphere test of an axis point gives a contact no
// earlier than the capsule's; the axis point nearest the partner at that
// moment touches no later, so the answer is refined until it stops moving.
// When that sphere misses, the capsule is advanced by a Newton step on its
// clearance, which is convex along the motion: the step never passes the
// contact, and a clearance that no longer shrinks means no contact.
constexpr int kRefineRounds = 16;
// Improvement (in units of the displacement) below which the contact has settled.
constexpr float kRefineSettled = 1e-5f;

template <class Partner>
bool sweepGeneral(const KxCapsule& capsule, const Partner& partner, const KxVector3& move, float* travelled,
                  KxContactInfo* capsuleInfo, KxContactInfo* partnerInfo)
{
    if (contactStart(capsule, partner, capsuleInfo, partnerInfo)) {
        if (travelled)
            *travelled = 0.0f;
        return true;
    }
    const float moveSq = move.lengthSq();
    if (moveSq < kSweepShortMotionSq)
        return false;
    const KxCollisionGjk solver(kCastHitDistanceSq, kCastIterations, kCastTolerance, kCastTolerance);
    KxContactInfo first;
    if (!solver.sweep(capsule, partner, -move, &first, nullptr))
        return false;

    const float moveLength = std::sqrt(moveSq);
    float fraction = first.travelled;
    bool found = false;
    float best = FLT_MAX;
    KxContactInfo bestCapsule;
    KxContactInfo bestPartner;
    for (int round = 0; round < kRefineRounds; ++round) {
        const KxVector3 shift = move * fraction;
        const KxLineSegment moved{capsule.p0 + shift, capsule.p1 + shift};
        const AxisNearest nearest =
            isDegenerateSegment(moved.p0, moved.p1) ? AxisNearest{} : measureAxis(partner, moved);
        KxContactInfo sphereInfo;
        KxContactInfo otherInfo;
        float s = 0.0f;
        if (sweepSphereOf(sphereAt(axisPointAt(capsule, nearest.position), capsule.r), partner, move, &s, &sphereInfo,
                          &otherInfo)) {
            const bool settled = found && s >= best - kRefineSettled * moveLength;
            if (!found || s < best) {
                found = true;
                best = s;
                bestCapsule = sphereInfo;
                bestPartner = otherInfo;
            }
            if (settled)
                break;
            fraction = s / moveLength;
        } else {
            const float clearance = nearest.separation - capsule.r;
            const float approach = -nearest.normal.dot(move);
            if (found || clearance <= 0.0f)
                break;
            if (approach <= 0.0f)
                return false;
            fraction += clearance / approach;
            if (fraction > 1.0f)
                return false;
        }
    }
    if (!found)
        return false;
    if (travelled)
        *travelled = best;
    if (capsuleInfo)
        capsuleInfo->copyFrom(bestCapsule);
    if (partnerInfo)
        partnerInfo->copyFrom(bestPartner);
    return true;
}

// The entry tests: a degenerate capsule is its sphere at p0.
template <class Partner>
bool sweepEntry(const KxCapsule& capsule, const Partner& partner, const KxVector3& move, float* travelled,
                KxContactInfo* capsuleInfo, KxContactInfo* partnerInfo)
{
    if (isDegenerateSegment(capsule.p0, capsule.p1)) {
        return sweepSphereOf(sphereAt(capsule.p0, capsule.r), partner, move, travelled, capsuleInfo, partnerInfo);
    }
    return sweepGeneral(capsule, partner, move, travelled, capsuleInfo, partnerInfo);
}

} // namespace

bool sweepCapsuleAABB(const KxCapsule& capsule, const KxAABB& box, const KxVector3& move, float* travelled,
                      KxContactInfo* capsuleInfo, KxContactInfo* boxInfo)
{
    return sweepEntry(capsule, box, move, travelled, capsuleInfo, boxInfo);
}

bool sweepCapsuleCapsule(const KxCapsule& capsule, const KxCapsule& other, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* otherInfo)
{
    const bool pointA = isDegenerateSegment(capsule.p0, capsule.p1);
    const bool pointB = isDegenerateSegment(other.p0, other.p1);
    const KxSphere sphereA = sphereAt(capsule.p0, capsule.r);
    const KxSphere sphereB = sphereAt(other.p0, other.r);
    if (pointA && pointB) {
        return sweepSphereSphere(sphereA, sphereB, move, travelled, capsuleInfo, otherInfo);
    }
    if (pointA)
        return sweepSphereCapsule(sphereA, other, move, travelled, capsuleInfo, otherInfo);
    if (pointB)
        return sweepGeneral(capsule, sphereB, move, travelled, capsuleInfo, otherInfo);
    return sweepGeneral(capsule, other, move, travelled, capsuleInfo, otherInfo);
}

bool sweepCapsuleOBB(const KxCapsule& capsule, const KxOBB& box, const KxVector3& move, float* travelled,
                     KxContactInfo* capsuleInfo, KxContactInfo* boxInfo)
{
    return sweepEntry(capsule, box, move, travelled, capsuleInfo, boxInfo);
}

bool sweepCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& move, float* travelled,
                        KxContactInfo* capsuleInfo, KxContactInfo* sphereInfo)
{
    return sweepEntry(capsule, sphere, move, travelled, capsuleInfo, sphereInfo);
}

bool sweepCapsuleTriangle(const KxCapsule& capsule, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                          KxContactInfo* capsuleInfo, KxContactInfo* triangleInfo)
{
    return sweepEntry(capsule, triangle, move, travelled, capsuleInfo, triangleInfo);
}

bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxAABB& box, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* boxInfo)
{
    return sweepGeneral(capsule, box, move, travelled, capsuleInfo, boxInfo);
}

bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxCapsule& other, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* otherInfo)
{
    return sweepGeneral(capsule, other, move, travelled, capsuleInfo, otherInfo);
}

bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxOBB& box, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* boxInfo)
{
    return sweepGeneral(capsule, box, move, travelled, capsuleInfo, boxInfo);
}

bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* sphereInfo)
{
    return sweepGeneral(capsule, sphere, move, travelled, capsuleInfo, sphereInfo);
}

bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* triangleInfo)
{
    return sweepGeneral(capsule, triangle, move, travelled, capsuleInfo, triangleInfo);
}

namespace {

KxVector3 faceNormalOf(const KxQuadFace& face)
{
    return face.normal;
}
KxVector3 faceNormalOf(const KxRectXZ&)
{
    return KxVector3::AXES[1];
}

bool contactFace(const KxCapsule& capsule, const KxQuadFace& face, float* position, KxContactInfo* info)
{
    return contactCapsuleQuad(capsule, face, position, info);
}
bool contactFace(const KxCapsule& capsule, const KxRectXZ& rect, float* position, KxContactInfo* info)
{
    return contactCapsuleRectXZ(capsule, rect, position, info);
}

bool sweepSphereFace(const KxSphere& sphere, const KxQuadFace& face, const KxVector3& move, KxContactInfo* info,
                     uint32_t* region, bool backFace)
{
    return sweepSphereQuad(sphere, face, move, info, region, backFace);
}
bool sweepSphereFace(const KxSphere& sphere, const KxRectXZ& rect, const KxVector3& move, KxContactInfo* info,
                     uint32_t* region, bool backFace)
{
    return sweepSphereRectXZ(sphere, rect, move, info, region, backFace);
}

// The quad counts a start overlap only where its axis meets the face within
// r and moves the cast's axis on by r along the motion; the rectangle also
// takes an axis within r of its plane and moves it by the cast alone.
template <class Face>
bool sweepCapsuleFace(const KxCapsule& capsule, const Face& face, const KxVector3& move, KxContactInfo* info,
                      uint32_t* region, bool backFace, bool quad)
{
    if (backFace && move.dot(faceNormalOf(face)) > 0.0f)
        return false;
    KxContactInfo contact;
    float position = 0.0f;
    const bool meets = contactFace(capsule, face, &position, &contact);
    const bool within = capsule.r > std::fabs(contact.depth);
    if (quad ? (meets && within) : (meets || within)) {
        contact.normal = -contact.normal;
        contact.depth -= capsule.r;
        if (info)
            info->copyFrom(contact);
        return true;
    }
    const KxCollisionGjk solver(kCastHitDistanceSq, kCastIterations, kCastTolerance, kCastTolerance);
    KxContactInfo first;
    if (!solver.sweep(capsule, face, -move, &first, nullptr))
        return false;
    KxVector3 shift = move * first.travelled;
    if (quad)
        shift += move.getNormalized() * capsule.r;
    const KxCapsule moved{capsule.p0 + shift, capsule.p1 + shift, capsule.r};
    KxContactInfo scratch;
    contactFace(moved, face, &position, &scratch);
    return sweepSphereFace(sphereAt(axisPointAt(capsule, position), capsule.r), face, move, info, region, backFace);
}

} // namespace

bool sweepCapsuleQuad(const KxCapsule& capsule, const KxQuadFace& face, const KxVector3& move, KxContactInfo* info,
                      uint32_t* region, bool backFace)
{
    return sweepCapsuleFace(capsule, face, move, info, region, backFace, true);
}

bool sweepCapsuleRectXZ(const KxCapsule& capsule, const KxRectXZ& rect, const KxVector3& move, KxContactInfo* info,
                        uint32_t* region, bool backFace)
{
    return sweepCapsuleFace(capsule, rect, move, info, region, backFace, false);
}

} // namespace KxCollision
