#include "engine/collision/cast_info.h"

#include <algorithm>
#include <cmath>

#include "engine/collision/collision_param.h"
#include "engine/collision/hit_triangle.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_sphere.h"

// Every query kind can be made from its type record.
#define KX_QUERY_KIND(Class, Parent)                                                                                   \
    KX_DTI_DEFINE_RECORD(sCollision::Class, "sCollision::" #Class, Parent, 0, 0, KxDTIFor<sCollision::Class>)
KX_QUERY_KIND(ScrCollisionInfoBase, KxObject)
KX_QUERY_KIND(ScrCollisionInfo, sCollision::ScrCollisionInfoBase)
KX_QUERY_KIND(ScrCollisionInfoOriginal, sCollision::ScrCollisionInfo)
KX_QUERY_KIND(ScrCollisionInfoPreTraverse, sCollision::ScrCollisionInfo)
KX_QUERY_KIND(ScrCollisionInfoFind4, sCollision::ScrCollisionInfoBase)
KX_QUERY_KIND(ScrCollisionInfoFind, sCollision::ScrCollisionInfo)
KX_QUERY_KIND(ScrCollisionInfoCastConvex, sCollision::ScrCollisionInfo)
KX_QUERY_KIND(ScrCollisionInfoAdjustPosition, sCollision::ScrCollisionInfoCastConvex)

KxVector3 sCollision::ScrCollisionInfoBase::getWorldHitNormal(const SbcInfo& hit, const KxVector3& stored)
{
    if (!hit.mFlgMatrixValid || !hit.mpMatrix)
        return stored;
    const KxVector3 n = hit.mpMatrix->transformVector(stored);
    return n.length() < FLT_EPSILON ? n : n.getNormalized();
}

KxAABB sCollision::ScrCollisionInfoCastConvex::sweptBox(const KxGeometry& shape, const KxVector3& motion)
{
    KxAABB box{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    if (shape.getType() == uint32_t(KxGeomType::SPHERE)) {
        const KxSphere& s = static_cast<const KxGeomSphere&>(shape).mSphere;
        nCollision::growBox(box, s.getPos(), s.r + kSphereBoxGrowth);
        nCollision::growBox(box, s.getPos() + motion, s.r + kSphereBoxGrowth);
    } else if (shape.getType() == uint32_t(KxGeomType::CAPSULE)) {
        const KxCapsule& c = static_cast<const KxGeomCapsule&>(shape).mCapsule;
        for (const KxVector3& p : {c.p0, c.p1, c.p0 + motion, c.p1 + motion})
            nCollision::growBox(box, p, c.r + kCapsuleBoxGrowth);
    } else if (shape.getType() == uint32_t(KxGeomType::AABB) || shape.getType() == uint32_t(KxGeomType::OBB)) {
        KxVector3 lo, hi;
        static_cast<const KxGeomConvex&>(shape).getAABB(&lo, &hi);
        for (const KxVector3& p : {lo, hi, lo + motion, hi + motion})
            nCollision::growBox(box, p, 0.0f);
    }
    return box;
}

void sCollision::ScrCollisionInfoCastConvex::getSweepBox(KxAABB* box) const
{
    const uint32_t type = mpWorkShape ? mpWorkShape->getType() : 0;
    if (type == uint32_t(KxGeomType::SPHERE) || type == uint32_t(KxGeomType::CAPSULE))
        *box = sweptBox(*mpWorkShape, mLocalMotion);
}

void sCollision::ScrCollisionInfoAdjustPosition::resolveHit(const KxVector3& worldNormal)
{
    if (!mbHit)
        return;
    const float length = mMotion.length();
    if (mbOverlap || mContactTime == 0.0f) {
        mHitDistance = 0.0f;
        mContactDistance = 0.0f;
        return;
    }
    mHitDistance = mContactTime * length;
    mContactDistance = mHitDistance;
    if (length > 0.0f)
        mApproach = worldNormal.dot(mMotion * (1.0f / length));
}

// ---- The carried volume ----

namespace {

constexpr float kParallel = 1e-4f;
constexpr float kInsideTolerance = -0.01f;

void growBoxBy(KxAABB* box, const KxVector3& p, float r)
{
    if (box)
        nCollision::growBox(*box, p, r);
}

} // namespace

bool sCollision::ScrCollisionInfoAdjustPosition::intersectSegmentTriangle(const KxLineSegment& segment,
                                                                          const KxTriangle& triangle,
                                                                          const KxPlane& plane, KxContactInfo* out)
{
    const KxVector3 e = segment.p1 - segment.p0;
    const KxVector3 n = plane.getNormal();
    const float b = n.dot(e);
    if (b > 0.0f || std::fabs(b) < kParallel)
        return false;
    const float t = -plane.calcDistance(segment.p0) / b;
    if (t < 0.0f || t > 1.0f)
        return false;
    const KxVector3 p = segment.p0 + e * t;
    const KxVector3* c[3] = {&triangle.p0, &triangle.p1, &triangle.p2};
    for (int32_t k = 0; k < 3; ++k) {
        const KxVector3& a = *c[k];
        if ((a - p).cross(*c[(k + 1) % 3] - a).dot(n) < kInsideTolerance)
            return false;
    }
    out->point = p;
    out->normal = e.getNormalized();
    out->depth = 0.0f;
    out->travelled = t;
    out->hit = true;
    return true;
}

void sCollision::ScrCollisionInfoAdjustPosition::setLimitSegmentLocal(KxAABB* box, const SbcInfo& body)
{
    const Param* p = mpParam;
    if (!p || !body.mFlgMatrixValid)
        return setLimitSegmentWorld(box);
    mLimitSegment[0] = body.mpInvMatrix->transformPoint(p->mSegmentStart);
    mLimitSegment[1] = body.mpInvMatrix->transformPoint(p->mSegmentEnd);
    mpActiveLimitSegment = mLimitSegment;
    growBoxBy(box, mLimitSegment[0], 0.0f);
    growBoxBy(box, mLimitSegment[1], 0.0f);
}

void sCollision::ScrCollisionInfoAdjustPosition::setLimitSegmentWorld(KxAABB* box)
{
    if (!mpParam)
        return;
    mpActiveLimitSegment = mpParam->getSegment();
    growBoxBy(box, mpActiveLimitSegment[0], 0.0f);
    growBoxBy(box, mpActiveLimitSegment[1], 0.0f);
}

void sCollision::ScrCollisionInfoAdjustPosition::setLimitSphereLocal(KxAABB* box, const SbcInfo& body)
{
    const Param* p = mpParam;
    if (!p || !body.mFlgMatrixValid)
        return setLimitSphereWorld(box);
    const KxVector3 centre = body.mpInvMatrix->transformPoint(p->mSphere.getVector3());
    mLimitSphere = {centre, p->mSphere.w};
    mLimitSweep = body.mpInvMatrix->transformVector(p->mSphereMove);
    mpActiveLimitSphere = &mLimitSphere;
    mpActiveLimitSweep = &mLimitSweep;
    growBoxBy(box, centre, mLimitSphere.w);
    growBoxBy(box, centre + mLimitSweep, mLimitSphere.w);
}

void sCollision::ScrCollisionInfoAdjustPosition::setLimitSphereWorld(KxAABB* box)
{
    if (!mpParam)
        return;
    mpActiveLimitSphere = mpParam->getSphere();
    mpActiveLimitSweep = &mpParam->mSphereMove;
    const KxVector3 centre = mpActiveLimitSphere->getVector3();
    growBoxBy(box, centre, mpActiveLimitSphere->w);
    growBoxBy(box, centre + *mpActiveLimitSweep, mpActiveLimitSphere->w);
}

bool sCollision::ScrCollisionInfoAdjustPosition::getExtendedLimit(KxLineSegment* out) const
{
    if (!mpParam)
        return false;
    const float rise = activeMotion().y;
    if (mpParam->mShapeKind == Param::SHAPE_LINE_SEGMENT && mpActiveLimitSegment) {
        const KxVector3 e = mpActiveLimitSegment[1] - mpActiveLimitSegment[0];
        const float length = e.length();
        const KxVector3 u = length > 0.0f ? e * (1.0f / length) : KxVector3(0, 0, 0);
        *out = {mpActiveLimitSegment[0], mpActiveLimitSegment[0] + u * std::max(length, rise)};
        return true;
    }
    if (mpParam->mShapeKind == Param::SHAPE_SWEPT_SPHERE && mpActiveLimitSphere && mpActiveLimitSweep) {
        const KxVector3& sweep = *mpActiveLimitSweep;
        const float length = sweep.length();
        const KxVector3 w = sweep.lengthSq() > FLT_EPSILON ? sweep * (1.0f / length) : KxVector3(0, 0, 0);
        const KxVector3 centre = mpActiveLimitSphere->getVector3();
        *out = {centre, centre + w * (std::max(length, rise) + mpActiveLimitSphere->w)};
        return true;
    }
    return false;
}

uint32_t sCollision::ScrCollisionInfoAdjustPosition::recordLimit(int32_t k, const SbcInfo& hit, const KxVector3& normal,
                                                                 const KxVector3& onPlane, float t)
{
    // Plane and class stay in the frame of what was hit (a moved body's own)
    // until refreshLimitHits carries them into the world.
    LimitHit& limit = mLimitHit[k];
    limit.mClass = classify(normal, hit.getAttribute());
    limit.mPlane = {normal, -normal.dot(onPlane)};
    limit.mDistance = t;
    limit.mbValid = true;
    limit.mRecord = hit;
    return limit.mClass;
}

uint32_t sCollision::ScrCollisionInfoAdjustPosition::classify(const KxVector3& normal, uint32_t attribute) const
{
    const uint16_t type = mpParam ? uint16_t(mpParam->mMoveFlags) : 0;
    return mpSystem ? mpSystem->classifySurfaceByMask(type, normal, attribute) : 0;
}

uint32_t sCollision::ScrCollisionInfoAdjustPosition::checkExtendedLimitTriangle(const SbcInfo& hit)
{
    KxLineSegment extended;
    if (!getExtendedLimit(&extended))
        return 0;
    const KxTriangle tri = nCollision::hitTriangle(hit);
    if (nCollision::isDegenerateSkinTriangle(hit, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    KxContactInfo contact;
    if (!intersectSegmentTriangle(extended, tri, plane, &contact) || !(contact.travelled < mLimitHit[1].mDistance))
        return 0;
    return recordLimit(1, hit, plane.getNormal(), tri.p0, contact.travelled);
}

uint32_t sCollision::ScrCollisionInfoAdjustPosition::checkLimitTriangle(const SbcInfo& hit)
{
    if (!mpParam || mpParam->mShapeKind != Param::SHAPE_LINE_SEGMENT || !mpActiveLimitSegment)
        return 0;
    const KxTriangle tri = nCollision::hitTriangle(hit);
    if (nCollision::isDegenerateSkinTriangle(hit, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    KxContactInfo contact;
    uint32_t result = 0;
    if (intersectSegmentTriangle({mpActiveLimitSegment[0], mpActiveLimitSegment[1]}, tri, plane, &contact) &&
        contact.travelled < mLimitHit[0].mDistance)
        result = recordLimit(0, hit, plane.getNormal(), tri.p0, contact.travelled);
    checkExtendedLimitTriangle(hit);
    return result;
}

uint32_t sCollision::ScrCollisionInfoAdjustPosition::checkLimitSphereTriangle(const SbcInfo& hit)
{
    if (!mpParam || mpParam->mShapeKind != Param::SHAPE_SWEPT_SPHERE || !mpActiveLimitSphere || !mpActiveLimitSweep)
        return 0;
    const KxVector3& sweep = *mpActiveLimitSweep;
    const float length = sweep.length();
    if (length < FLT_EPSILON)
        return 0;
    const KxTriangle tri = nCollision::hitTriangle(hit);
    if (nCollision::isDegenerateSkinTriangle(hit, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    const float facing = plane.getNormal().dot(sweep * (1.0f / length));
    if (facing > 0.0f || std::fabs(facing) < kParallel)
        return 0;
    const KxSphere sphere{mpActiveLimitSphere->x, mpActiveLimitSphere->y, mpActiveLimitSphere->z,
                          mpActiveLimitSphere->w};
    float travelled = 0.0f;
    KxContactInfo onSphere, onTriangle;
    if (!KxCollision::sweepSphereTriangle(sphere, tri, sweep, &travelled, &onSphere, &onTriangle))
        return 0;
    const float t = onSphere.travelled / length;
    uint32_t result = 0;
    LimitHit& near = mLimitHit[0];
    if (t < near.mDistance) {
        result = recordLimit(0, hit, plane.getNormal(), tri.p0, t);
    } else if (t == near.mDistance) {
        // A tie goes to the steeper surface: steep over floor, wall over
        // floor or steep.
        const uint16_t type = uint16_t(mpParam->mMoveFlags);
        const uint32_t cls =
            mpSystem ? mpSystem->classifySurface(type, getWorldHitNormal(hit, plane.getNormal()).y) & 0xF : 0;
        if ((cls == SURFACE_STEEP && (near.mClass & SURFACE_FLOOR)) ||
            (cls == SURFACE_WALL && (near.mClass & (SURFACE_FLOOR | SURFACE_STEEP)))) {
            recordLimit(0, hit, plane.getNormal(), tri.p0, t);
            near.mClass = cls;
            result = cls;
        }
    }
    checkExtendedLimitTriangle(hit);
    return result;
}

uint32_t sCollision::ScrCollisionInfoAdjustPosition::checkLimitGeometry(const KxGeometry& geometry)
{
    if (!mpParam)
        return 0;
    // Candidates as fractions of the volume (near) and of its extension (far).
    float near = FLT_MAX, far = FLT_MAX;
    KxContactInfo nearContact, farContact;
    const KxVector3 still(0, 0, 0);
    if (mpParam->mShapeKind == Param::SHAPE_LINE_SEGMENT && mpActiveLimitSegment) {
        KxGeomLineSegment segment;
        segment.mLineSegment = {mpActiveLimitSegment[0], mpActiveLimitSegment[1]};
        const float length = (mpActiveLimitSegment[1] - mpActiveLimitSegment[0]).length();
        if (!(length > 0.0f) || !segment.sweep(geometry, still, &nearContact))
            return 0;
        near = far = nearContact.travelled / length;
        farContact = nearContact;
    } else if (mpParam->mShapeKind == Param::SHAPE_SWEPT_SPHERE && mpActiveLimitSphere && mpActiveLimitSweep) {
        const KxVector3& sweep = *mpActiveLimitSweep;
        const float length = sweep.length();
        const KxVector3 centre = mpActiveLimitSphere->getVector3();
        const float r = mpActiveLimitSphere->w;
        if (length < FLT_EPSILON || !KxGeomSphere(centre, r).sweep(geometry, sweep, &nearContact))
            return 0;
        // Both casts on the triangle tests' scale: travelled distance over
        // the sweep's length. A missed extension records no far hit.
        near = nearContact.travelled / length;
        KxGeomLineSegment extension;
        extension.mLineSegment = {centre, centre + sweep * ((length + r) / length)};
        if (extension.sweep(geometry, still, &farContact))
            far = farContact.travelled / length;
    } else {
        return 0;
    }
    // The surface faces the volume's start: the contact normal reversed.
    if (far < mLimitHit[1].mDistance)
        recordLimit(1, mInfo, -farContact.normal, farContact.point, far);
    uint32_t result = 0;
    if (near < mLimitHit[0].mDistance)
        result = recordLimit(0, mInfo, -nearContact.normal, nearContact.point, near);
    if (!mInfo.mpGeometryUnit)
        checkExtendedLimitTriangle(mInfo);
    return result;
}

void sCollision::ScrCollisionInfoAdjustPosition::refreshLimitHits()
{
    for (LimitHit& limit : mLimitHit) {
        if (!limit.mbValid)
            continue;
        limit.mbValid = false;
        const SbcInfo& record = limit.mRecord;
        if (!record.mFlgMatrixValid || !record.mpMatrix)
            continue;
        // A unit's contact normal is turned by the unit's placement; a
        // triangle's is read again from its body.
        const KxVector3 old = limit.mPlane.getVector3();
        const KxVector3 n =
            getWorldHitNormal(record, record.mpGeometryUnit ? old : record.getFaceNormal().getVector3());
        limit.mClass = classify(n, record.getAttribute());
        limit.mPlane = {n, limit.mPlane.w * old.dot(n)};
    }
    mContactState[0] = mLimitHit[0].mClass;
    mContactState[1] = mLimitHit[1].mClass;
    mbGroundNear = (mLimitHit[0].mClass & SURFACE_FLOOR) != 0;
    mbGround = (mLimitHit[1].mClass & SURFACE_FLOOR) != 0;
    if (mLimitHit[1].mClass != 0)
        mContactPlane = mLimitHit[1].mPlane;
}
