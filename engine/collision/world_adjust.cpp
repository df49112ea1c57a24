// Position adjustment: a sphere or capsule moves from a start by a motion,
// stops a little short of what it meets and turns the rest of the motion
// along the surface, until the motion is spent, nothing is met or the
// budget runs out.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/hit_triangle.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using SbcInfo = sCollision::SbcInfo;
using Param = sCollision::Param;
using Adjust = sCollision::ScrCollisionInfoAdjustPosition;
using Context = sCollision::cQueryCallbacks;

// The candidate stops this far short of the contact along the motion.
constexpr float kCandidateBack = 0.01f;
// The extra push out of an overlap met on the first iteration.
constexpr float kOverlapPush = 0.1f;
constexpr float kMinMotionSq = 0.00001f;
// Even an unlimited budget ends here: a retry or a blocked climb need not
// shorten the motion, so a bad mesh could otherwise loop forever.
constexpr int32_t kIterationCap = 64;

KxVector3 horizontalDir(const KxVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.z * v.z);
    return length < FLT_EPSILON ? KxVector3(0, 0, 0) : KxVector3(v.x / length, 0, v.z / length);
}

bool hasHorizontal(const KxVector3& v, float limit)
{
    return std::fabs(v.x) > limit || std::fabs(v.z) > limit;
}

// Puts the body shape (relative to the body position) at p.
void placeShape(KxGeometry& shape, const KxGeometry& body, const KxVector3& p)
{
    if (body.getType() == uint32_t(KxGeomType::SPHERE)) {
        const KxSphere& s = static_cast<const KxGeomSphere&>(body).mSphere;
        static_cast<KxGeomSphere&>(shape).mSphere = {p.x + s.x, p.y + s.y, p.z + s.z, s.r};
    } else if (body.getType() == uint32_t(KxGeomType::CAPSULE)) {
        const KxCapsule& c = static_cast<const KxGeomCapsule&>(body).mCapsule;
        static_cast<KxGeomCapsule&>(shape).mCapsule = {p + c.p0, p + c.p1, c.r};
    }
}

// The point of the shape at p nearest to a contact, and the shape's radius.
KxVector3 nearestShapePoint(const KxGeometry& body, const KxVector3& p, const KxVector3& contact, float* radius)
{
    if (body.getType() == uint32_t(KxGeomType::SPHERE)) {
        const KxSphere& s = static_cast<const KxGeomSphere&>(body).mSphere;
        *radius = s.r;
        return p + s.getPos();
    }
    const KxCapsule& c = static_cast<const KxGeomCapsule&>(body).mCapsule;
    *radius = c.r;
    KxVector3 offset, closest;
    float position = 0.0f;
    KxCollision::closestPointSegment({p + c.p0, p + c.p1}, contact, &offset, &closest, &position);
    return closest;
}

// The handlers of a carried volume: each runs the shape's own handler (set
// 1), then, for the adjustment's own query kind, follows the carried
// segment or swept sphere through the body entered or the triangle met.
template <int32_t kCarried>
struct CarriedHooks {
    static Adjust* adjustOf(sCollision::ScrCollisionInfo& query)
    {
        return query.getDTI() == &Adjust::DTI() ? static_cast<Adjust*>(&query) : nullptr;
    }
    static KxAABB* boxOf(KxGeometry* shape)
    {
        return shape && shape->getType() == uint32_t(KxGeomType::AABB) ? &static_cast<KxGeomAABB*>(shape)->mAABB
                                                                       : nullptr;
    }
    static void checkTriangle(Adjust& adjust, const SbcInfo& hit)
    {
        if (kCarried == Param::SHAPE_LINE_SEGMENT)
            adjust.checkLimitTriangle(hit);
        else
            adjust.checkLimitSphereTriangle(hit);
    }
    static int32_t onTriangle(Context& context, SbcInfo& candidate, sCollision::ScrCollisionInfo& query)
    {
        const auto base = context.mCallbacks[1].onTriangle;
        const int32_t result = base ? base(context, candidate, query) : 0;
        if (Adjust* adjust = adjustOf(query))
            checkTriangle(*adjust, candidate);
        return result;
    }
    static int32_t onEnterMoving(Context& context, KxGeometry* shape, SbcInfo& candidate,
                                 sCollision::ScrCollisionInfo& query)
    {
        const auto base = context.mCallbacks[1].onEnterMovingBody;
        const int32_t result = base ? base(context, shape, candidate, query) : 0;
        if (Adjust* adjust = adjustOf(query)) {
            if (kCarried == Param::SHAPE_LINE_SEGMENT)
                adjust->setLimitSegmentLocal(boxOf(shape), candidate);
            else
                adjust->setLimitSphereLocal(boxOf(shape), candidate);
        }
        return result;
    }
    static int32_t onEnterStatic(Context& context, KxGeometry* shape, SbcInfo& candidate,
                                 sCollision::ScrCollisionInfo& query)
    {
        const auto base = context.mCallbacks[1].onEnterStaticBody;
        const int32_t result = base ? base(context, shape, candidate, query) : 0;
        if (Adjust* adjust = adjustOf(query)) {
            if (kCarried == Param::SHAPE_LINE_SEGMENT)
                adjust->setLimitSegmentWorld(boxOf(shape));
            else
                adjust->setLimitSphereWorld(boxOf(shape));
        }
        return result;
    }
    // A whole cell: both of its triangles.
    static int32_t onCell(Context& context, sCollision::ScrCollisionInfo& query)
    {
        const auto base = context.mCallbacks[1].onHeightField;
        const int32_t result = base ? base(context, query) : 0;
        Adjust* adjust = adjustOf(query);
        if (adjust && context.mpCandidate) {
            SbcInfo& cell = *context.mpCandidate;
            const int32_t named = cell.mCellTriangle;
            for (int32_t t = 0; t < 2; ++t) {
                cell.mCellTriangle = t;
                checkTriangle(*adjust, cell);
            }
            cell.mCellTriangle = named;
        }
        return result;
    }
    static int32_t onObject(Context& context, SbcInfo& candidate, sCollision::ScrCollisionInfo& query)
    {
        const auto base = context.mCallbacks[1].onObject;
        const int32_t result = base ? base(context, candidate, query) : 0;
        Adjust* adjust = adjustOf(query);
        if (const KxGeometry* geometry = nCollision::unitGeometry(candidate); adjust && geometry)
            adjust->checkLimitGeometry(*geometry);
        return result;
    }
    static Context::Callbacks set()
    {
        Context::Callbacks hooks;
        hooks.onTriangle = onTriangle;
        hooks.onObject = onObject;
        hooks.onEnterMovingBody = onEnterMoving;
        hooks.onEnterStaticBody = onEnterStatic;
        hooks.onHeightField = onCell;
        return hooks;
    }
};

// One phase against the world (or the listed candidates) with the cast
// handlers of the shape, behind the carried volume's when there is one.
uint32_t runAdjust(sCollision& system, KxVector3& destination, const KxVector3& start, KxGeometry& world,
                   KxGeometry& local, const KxGeometry& body, const sCollision::cCandidateList* list,
                   const Param& param)
{
    Context context(&system);
    context.mCallbacks[0] = Context::castSet(body.getType());
    if (param.mShapeKind == Param::SHAPE_LINE_SEGMENT || param.mShapeKind == Param::SHAPE_SWEPT_SPHERE) {
        context.mCallbacks[1] = context.mCallbacks[0];
        context.mCallbacks[0] = param.mShapeKind == Param::SHAPE_LINE_SEGMENT
                                    ? CarriedHooks<Param::SHAPE_LINE_SEGMENT>::set()
                                    : CarriedHooks<Param::SHAPE_SWEPT_SPHERE>::set();
    }
    context.mpParam = &param;
    context.mpCandidateList = list;
    Adjust query(start, destination - start, &world, &local, param.mSkinWidth, param.mbMoveOption3);
    query.mpBodyShape = &body;
    query.mpSystem = &system;
    return system.solveAdjustPosition(destination, start, context,
                                      list ? &sCollision::requeryCachedHits : &sCollision::queryAllHits, query);
}

uint32_t adjustSphere(sCollision& system, KxVector3& destination, const KxVector3& start, const KxSphere& sphere,
                      const sCollision::cCandidateList* list, const Param& param)
{
    const KxGeomSphere body(sphere.getPos(), sphere.r);
    KxGeomSphere world(start + sphere.getPos(), sphere.r), local(start + sphere.getPos(), sphere.r);
    return runAdjust(system, destination, start, world, local, body, list, param);
}

uint32_t adjustCapsule(sCollision& system, KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                       const sCollision::cCandidateList* list, const Param& param)
{
    const KxGeomCapsule body(capsule.p0, capsule.p1, capsule.r);
    KxGeomCapsule world(start + capsule.p0, start + capsule.p1, capsule.r),
        local(start + capsule.p0, start + capsule.p1, capsule.r);
    return runAdjust(system, destination, start, world, local, body, list, param);
}

// The type word of a carried volume follows what the volume stands on:
// nothing under it settles the shape down onto a floor it meets (or just
// marks the type), a non-floor under it marks the type, a floor under both
// the volume and its extension settles down in ground-probe mode.
uint32_t rewriteType(Param& local, uint32_t cls, const Adjust& query)
{
    const uint32_t flags = local.mMoveFlags;
    const uint32_t settle = (flags & 0xD0000002) | 0x10000002;
    if (query.mContactState[0] == 0) {
        const bool ground = (cls & sCollision::SURFACE_FLOOR) && query.mbGround && local.mbMoveOption1;
        local.setMoveFlags(ground ? settle : (flags & 0xC0000002) | 2, true);
        return 0x400;
    }
    if (!(query.mContactState[0] & sCollision::SURFACE_FLOOR))
        local.setMoveFlags(flags | 2, true);
    else if ((flags & Param::MOVE_GROUND_PROBE) && query.mbGround && query.mbGroundNear)
        local.setMoveFlags(settle, true);
    return 0;
}

} // namespace

uint32_t sCollision::adjustPositionSphere(KxVector3& destination, const KxVector3& start, const KxSphere& sphere,
                                          const Param& param)
{
    return adjustSphere(*this, destination, start, sphere, nullptr, param);
}

uint32_t sCollision::adjustPositionCapsule(KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                                           const Param& param)
{
    return adjustCapsule(*this, destination, start, capsule, nullptr, param);
}

uint32_t sCollision::adjustPositionSphereInList(KxVector3& destination, const KxVector3& start, const KxSphere& sphere,
                                                const cCandidateList* list, const Param& param)
{
    return adjustSphere(*this, destination, start, sphere, list, param);
}

uint32_t sCollision::adjustPositionCapsuleInList(KxVector3& destination, const KxVector3& start,
                                                 const KxCapsule& capsule, const cCandidateList* list,
                                                 const Param& param)
{
    return adjustCapsule(*this, destination, start, capsule, list, param);
}

uint32_t sCollision::adjustPositionSplit(KxVector3& destination, const KxVector3& start, const KxCapsule& capsule,
                                         const Param& param, uint32_t minIterations, float t)
{
    const KxVector3 motion = destination - start;
    KxVector3 middle = start + motion * t;
    const uint32_t first = adjustPositionCapsule(middle, start, capsule, param);
    const int32_t slot = getThreadSlot();
    Param second(param);
    destination = middle + motion * (1.0f - t);
    uint32_t result;
    if (first != 0) {
        second.mMaxIterations = int32_t(std::max(minIterations, uint32_t(mAdjustIterations[slot])));
        result = first | adjustPositionCapsule(destination, middle, capsule, second);
    } else {
        result = adjustPositionCapsule(destination, middle, capsule, second);
    }
    mAdjustStateA[slot] = 2;
    mAdjustStateB[slot] = 0;
    return result;
}

uint32_t sCollision::adjustPositionCapsuleHalves(KxVector3& destination, const KxVector3& start,
                                                 const KxCapsule& capsule, const Param& param)
{
    Param halves(param);
    halves.setSweepMode(false, 0.1f);
    return adjustPositionSplit(destination, start, capsule, halves, 3, 0.5f);
}

uint32_t sCollision::solveAdjustPosition(KxVector3& destination, const KxVector3& start, cQueryCallbacks& context,
                                         Traversal traversal, ScrCollisionInfoAdjustPosition& query)
{
    const Param& caller = *context.mpParam;
    const KxVector3 p0 = start;
    const KxVector3 d0 = destination - start;
    const KxVector3 t0 = destination;
    const KxVector3 h0 = horizontalDir(d0);
    const float threshold = std::sqrt(d0.x * d0.x + d0.z * d0.z) >= mSpeedLimit ? mDirThresholdFast : mDirThresholdSlow;
    Param local(caller);
    const bool limited = local.mMaxIterations != 0;
    int32_t budget = local.mMaxIterations;
    int32_t retries = local.mRetryCount;
    query.mpParam = &caller;
    query.mbTriangleFlag = !caller.mbMoveOption7;
    query.mFirstMotion = d0;
    query.mTarget = t0;
    context.mpParam = &local;
    context.mpQuery = &query;
    const int32_t slot = getThreadSlot();
    mAdjustIterations[slot] = 0;
    bool first = true;
    bool firstQuery = true;
    const KxGeometry& body = *query.mpBodyShape;
    const bool carried =
        caller.mShapeKind == Param::SHAPE_LINE_SEGMENT || caller.mShapeKind == Param::SHAPE_SWEPT_SPHERE;

    KxVector3 p = start;
    KxVector3 d = d0;
    uint32_t result = 0;
    for (int32_t loop = 0; loop < kIterationCap; ++loop) {
        query.mStart = p;
        query.mMotion = d;
        query.mLocalMotion = d;
        placeShape(*query.mpShape, body, p);
        if (body.getType() == uint32_t(KxGeomType::SPHERE))
            setSphereBounds(query, static_cast<const KxGeomSphere*>(query.mpShape)->mSphere);
        query.mpCurrentShape = query.mpShape;
        query.resetAdjustIteration();
        KxGeomAABB* walk = getCastBounds(query, kCastBoundsBank, true);
        KxAABB& box = walk->mAABB;
        if (firstQuery && caller.mShapeKind == Param::SHAPE_LINE_SEGMENT) {
            nCollision::growBox(box, caller.mSegmentStart, 0.0f);
            nCollision::growBox(box, caller.mSegmentEnd, 0.0f);
        } else if (firstQuery && caller.mShapeKind == Param::SHAPE_SWEPT_SPHERE) {
            nCollision::growBox(box, caller.mSphere.getVector3(), caller.mSphere.w);
            nCollision::growBox(box, caller.mSphere.getVector3() + caller.mSphereMove, caller.mSphere.w);
        }
        firstQuery = false;
        (this->*traversal)(walk, context);
        query.refreshLimitHits();
        if (!query.mbHit)
            break;

        const SbcInfo& hit = query.mInfo;
        KxVector3 n = query.mNormal;
        if (hit.mFlgMatrixValid)
            n = hit.mpMatrix->transformVector(n);
        query.resolveHit(n);
        caller.notifyHit(&query, &query.mInfo);
        KxVector3 c = query.mHitDistance == 0.0f ? p + n * kCandidateBack
                                                 : p + d.getNormalized() * (query.mHitDistance - kCandidateBack);
        const uint32_t cls = classifySurfaceByMask(uint16_t(caller.mMoveFlags), n, hit.getAttribute());
        const uint32_t type = local.mMoveFlags & 0xFFFF;
        if (query.mTypeWrites < query.mTypeWriteLimit && carried && (type == 0 || (type & 5))) {
            result |= rewriteType(local, cls, query);
            ++query.mTypeWrites;
        }

        if (query.mbOverlap && query.mSeparation != 0.0f) {
            result |= cls | 0x20;
            const KxVector3 before = p;
            // The separation is negative inside: out by the depth (and the
            // clearance on the first iteration).
            if (first)
                p += n * (kOverlapPush - query.mSeparation);
            else
                c -= n * query.mSeparation;
            if (local.mbMoveOption6) {
                KxVector3 to = p;
                if (castGeometry(to, before, body, nullptr, Param(caller)) != 0)
                    p = to;
                p += n * kOverlapPush;
            }
            if (first) {
                if (retries > 0)
                    --retries;
                else
                    first = false;
                continue;
            }
        } else {
            result |= query.mbOverlap ? cls | 0x20 : cls;
            first = false;
            if (d0.lengthSq() != 0.0f && d.lengthSq() != 0.0f)
                d = d.getNormalized() * std::max(0.0f, d.length() - (c - p).length());
        }

        const KxVector3 previous = p;
        p = hit.mFlgMatrixValid && !hit.mFlgStill ? c : c + n * query.mPushDistance;
        if (!query.mbOverlap && query.mApproach != FLT_MAX && query.mApproach <= -0.5f) {
            // A head-on hit: the push must not carry the shape through
            // something else.
            KxVector3 to = p;
            if (castGeometry(to, previous, body, nullptr, caller) != 0) {
                p = previous;
                d = {0, 0, 0};
                break;
            }
        }
        const uint32_t kind = cls & 0x1F;
        if (!(caller.mMoveFlags & Param::MOVE_GROUND_PROBE) && (kind == SURFACE_WALL || kind == SURFACE_CEILING) &&
            d.lengthSq() < mStopSpeedSq && horizontalDir(p - p0).dot(h0) < threshold) {
            d.x = 0.0f;
            d.z = 0.0f;
        }
        if (limited && --budget <= 0) {
            d = {0, 0, 0};
            if (hit.getAttribute() & mForceWallMask)
                p.y = previous.y;
            break;
        }
        const int32_t answer = respondAdjustHit(p, d, n, c, local, hit, query);
        if (answer == 1)
            break;
        if (answer == 2) {
            p = previous;
            break;
        }
        ++mAdjustIterations[slot];
        if (d.lengthSq() < kMinMotionSq)
            break;
    }

    KxVector3 f = p + d;
    const bool wallRetry = (result & SURFACE_WALL) && caller.mbMoveOption2;
    const bool settleRetry = (local.mMoveFlags & Param::MOVE_SETTLE_DOWN) && d0.y < 0.0f && f.y > t0.y;
    if (caller.mbMoveOption8 && (wallRetry || settleRetry)) {
        Param retry(caller);
        retry.mbMoveOption8 = false;
        KxVector3 down(f.x, t0.y, f.z);
        if (body.getType() == uint32_t(KxGeomType::SPHERE))
            result |= adjustPositionSphere(down, f, static_cast<const KxGeomSphere&>(body).mSphere, retry);
        else
            result |= adjustPositionCapsule(down, f, static_cast<const KxGeomCapsule&>(body).mCapsule, retry);
        f = down;
    }
    destination = f;
    if ((caller.mMoveFlags & Param::MOVE_SLIDE) && hasHorizontal(d0, FLT_EPSILON) &&
        (f - p0).lengthSq() < caller.mSlideRadiusSq && horizontalDir(f - p0).dot(h0) < caller.mSlideDistance)
        destination = p0;
    context.mpParam = &caller;
    return result | ((query.mContactState[1] << 4 | query.mContactState[0]) << 20);
}

int32_t sCollision::respondAdjustHit(KxVector3& position, KxVector3& motion, const KxVector3& normal,
                                     const KxVector3& candidate, const Param& param, const SbcInfo& hit,
                                     ScrCollisionInfoAdjustPosition& query)
{
    const KxVector3& n = normal;
    KxVector3& d = motion;
    const KxVector3 entry = d;
    const uint32_t attribute = hit.getAttribute();
    const bool probe = param.mMoveFlags & Param::MOVE_GROUND_PROBE;
    KxVector3 classNormal = n;
    if (probe && d.y < 0.0f) {
        const KxVector4 face = hit.mFlgMatrixValid ? hit.getNormal() : hit.getFaceNormal();
        classNormal.y = face.y;
    }
    const uint32_t kind = classifySurfaceByMask(uint16_t(param.mMoveFlags), classNormal, attribute) & 0x1F;
    const auto slide = [&] {
        correctVerticalContact(position, d, n, param, hit);
        d -= n * n.dot(d);
    };
    int32_t answer = 0;
    bool asWall = kind == SURFACE_WALL;
    switch (kind) {
        case SURFACE_FLOOR: {
            if (query.mbStop) {
                d = {0, 0, 0};
                break;
            }
            const KxVector3 u = d.lengthSq() > 0.0f ? d.getNormalized() : KxVector3(0, 0, 0);
            if (std::fabs(u.x) <= 0.001f && std::fabs(u.z) <= 0.001f && u.y <= FLT_EPSILON) {
                d = {0, 0, 0};
                const float snap = hit.mFlgMatrixValid && !hit.mFlgStill ? mSnapDistanceMoving : mSnapDistance;
                return query.mContactDistance <= snap ? 2 : 1;
            }
            const float e = n.x * d.x + n.z * d.z;
            d = {d.x - n.x * e, -n.y * e, d.z - n.z * e};
            break;
        }
        case SURFACE_STEEP:
        case SURFACE_CEILING:
            if (!param.mbMoveOption0 || query.mContactState[0] != 0)
                slide();
            else
                asWall = true;
            break;
        case SURFACE_TYPE4:
            slide();
            if (d.dot(query.mFirstMotion) < 0.0f) {
                d = {0, 0, 0};
                return 1;
            }
            break;
        default:
            break;
    }
    if (asWall) {
        slide();
        const bool blocked = (param.mbMoveOption4 && (!param.mbMoveOption5 || (attribute & mForceWallMask))) ||
                             (param.mbMoveOption0 && param.mShapeKind == Param::SHAPE_LINE_SEGMENT &&
                              query.mContactState[0] == 0 && query.mbGround);
        if (blocked && !probe) {
            KxLine crease;
            if (query.mContactState[1] == 0 || (query.mContactState[1] & SURFACE_WALL)) {
                if (d.y > 0.0f) {
                    const KxVector3 tangent(n.z, 0.0f, -n.x);
                    d = tangent * tangent.dot(d);
                }
            } else if (KxCollision::intersectPlanePlane(
                           {n.x, n.y, n.z, -n.dot(candidate)},
                           {query.mContactPlane.x, query.mContactPlane.y, query.mContactPlane.z, query.mContactPlane.w},
                           &crease)) {
                // Along the line where the wall meets the ground the
                // carried volume stands on, by what is left of the motion
                // (the iteration's whole motion would carry it past the
                // wanted end).
                const KxVector3 flat(entry.x, 0.0f, entry.z);
                d = crease.dir * crease.dir.dot(flat);
                answer = 4;
            }
        }
        if ((param.mMoveFlags & Param::MOVE_SWEEP) && (hasHorizontal(query.mFirstMotion, 0.001f) || probe)) {
            const KxVector3 previousNormal = query.mStoredPlane.getVector3();
            const bool hadPlane = query.mbPlaneStored;
            query.mStoredPlane = {n, -n.dot(candidate)};
            query.mbPlaneStored = true;
            KxVector3 wanted = horizontalDir(entry);
            if (wanted.lengthSq() == 0.0f)
                wanted = horizontalDir(query.mFirstMotion);
            const KxVector3 slid = d.lengthSq() > 0.0f ? d.getNormalized() : KxVector3(0, 0, 0);
            if (slid.dot(wanted) < param.mSweepMargin) {
                if (!probe && query.mContactState[1] == 1)
                    query.mbStop = true;
                const float climb = query.mTarget.y - query.mStart.y;
                const KxVector3 crease = previousNormal.cross(n);
                KxVector3 dir;
                if (hadPlane && query.mContactDistance < 0.1f && crease.lengthSq() > 1e-12f) {
                    dir = crease.getNormalized();
                    answer = 4;
                } else {
                    dir = KxVector3(n.x * n.y, -(n.x * n.x + n.z * n.z), n.y * n.z);
                    dir = dir.lengthSq() > 0.0f ? dir.getNormalized() : KxVector3(0, 0, 0);
                }
                d = dir * (climb * dir.y);
            }
        }
    }
    if (((param.mMoveFlags & Param::MOVE_SETTLE_DOWN) && d.y < 0.0f) || (kind == SURFACE_WALL && param.mbMoveOption2)) {
        KxVector3 contact = query.mContactPos;
        if (hit.mFlgMatrixValid)
            contact = hit.mpMatrix->transformPoint(contact);
        float radius = 0.0f;
        const KxVector3 nearest = nearestShapePoint(*query.mpBodyShape, position, contact, &radius);
        const KxVector3 away = nearest - contact;
        const float distance = away.length();
        if (distance > 0.0f)
            d = away * (1.0f / distance) * std::min(radius - distance + kCandidateBack, query.mMotion.length());
        return 0;
    }
    return answer;
}

void sCollision::correctVerticalContact(KxVector3& position, const KxVector3& motion, const KxVector3& normal,
                                        const Param& param, const SbcInfo& hit) const
{
    if (!param.mbMoveOption3 || motion.x != 0.0f || motion.z != 0.0f || !(motion.y < 0.0f) || normal.x != 0.0f ||
        normal.z != 0.0f || !(normal.y > 0.0f))
        return;
    const KxVector3 reference = hit.mpGeometryUnit ? KxVector3(1, 0, 0) : hit.getNormal().getVector3();
    const KxVector3 gap = reference - normal;
    if (std::fabs(gap.x) > 0.0001f || std::fabs(gap.y) > 0.0001f || std::fabs(gap.z) > 0.0001f)
        position += normal + reference;
}
