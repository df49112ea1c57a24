// The surface lock: a model standing on moving collision remembers its
// contact in the terms of what it stands on, and asks each frame where that
// contact has gone.
#include <cfloat>
#include <cmath>

#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/framework/coord.h"
#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"
#include "engine/model/model.h"

namespace {

using Move = nCollision::cScrCollisionMoveMatrix;

constexpr int32_t kCurrent = 0;
constexpr int32_t kPrevious = 2;
// A geometry unit turns its locks only while it moves on its own.
constexpr uint32_t kUnitFlagCarries = 0x400;

KxVector3 unitOrSelf(const KxVector3& v)
{
    return v.length() < FLT_EPSILON ? v : v * (1.0f / v.length());
}

// Hamilton product: b's turn first, then a's (the matrices of setQuaternion
// compose the same way, first on the left).
KxQuaternion product(const KxQuaternion& a, const KxQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

KxQuaternion conjugate(const KxQuaternion& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// The shortest turn from unit a onto unit b; nearly opposite ones turn half
// way round an axis across a.
KxQuaternion shortestArc(const KxVector3& a, const KxVector3& b)
{
    const float c = a.dot(b);
    if (c < -0.999f) {
        const KxVector3 h = std::fabs(a.x) < 0.01f   ? KxVector3{1, 0, 0}
                            : std::fabs(a.y) < 0.01f ? KxVector3{0, 1, 0}
                                                     : a;
        const KxVector3 axis = unitOrSelf(a.cross(h));
        const float half = 1.5707963f;
        return {axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)};
    }
    const float s = std::sqrt((1.0f + c) * 2.0f);
    const KxVector3 v = a.cross(b) * (1.0f / s);
    return {v.x, v.y, v.z, s * 0.5f};
}

KxQuaternion rotationOf(const KxMatrix44& m)
{
    const KxQuaternion q = rotationToQuaternion(m);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return length > 0.0f ? KxQuaternion{q.x / length, q.y / length, q.z / length, q.w / length} : q;
}

// The placement that carries a static part: its own when it has one,
// otherwise its body's; null when neither is placed.
const Move* partPlacement(const sCollision::Sbc& body, const sCollision::Sbc::Parts& part)
{
    if (part.mMoveMatrix.mFlgValid)
        return &part.mMoveMatrix;
    return body.mMoveMatrix.mFlgValid ? &body.mMoveMatrix : nullptr;
}

const sCollision::Sbc* bodyOf(const sCollision::SbcInfo& record)
{
    return sCollision::mpInstance && record.mSbcNoRes >= 0
               ? sCollision::mpInstance->getSbcArray().getSbc(uint32_t(record.mSbcNoRes))
               : nullptr;
}

const Move* placementOf(const sCollision::SbcInfo& record)
{
    if (record.mpGeometryUnit)
        return record.mpGeometryUnit->mMoveMatrix.mFlgValid ? &record.mpGeometryUnit->mMoveMatrix : nullptr;
    const sCollision::Sbc* body = bodyOf(record);
    const sCollision::Sbc::Parts* part = body ? body->getParts(uint32_t(record.mPartsNo)) : nullptr;
    return part ? partPlacement(*body, *part) : nullptr;
}

KxVector3 toLocal(const Move* move, const KxVector3& p)
{
    return move ? move->getInvMatrix(kCurrent)->transformPoint(p) : p;
}

KxTriangle triangleOf(const sCollision::SbcInfo& record)
{
    KxVector4 a{}, b{}, c{};
    record.getTriangle(&a, &b, &c);
    return {a.getVector3(), b.getVector3(), c.getVector3()};
}

KxVector3 faceNormal(const KxTriangle& t)
{
    return unitOrSelf((t.p1 - t.p0).cross(t.p2 - t.p0));
}

// The lock of a point on a box: its region against the box shrunk by 1,
// then the point's place on the inside, face or edge of the full box.
void lockOnBox(const KxAABB& box, const KxVector3& p, sCollision::SbcLockInfo& lock)
{
    const KxAABB shrunk{box.minpos + KxVector3{1, 1, 1}, box.maxpos - KxVector3{1, 1, 1}};
    const uint32_t code = KxCollision::outcodeAABB(shrunk, p);
    lock.mLockRegion = int32_t(code);
    KxVector3 a, b, c, d;
    KxLineSegment edge;
    if (code == 0) {
        const KxVector3 size = box.maxpos - box.minpos;
        const KxVector3 q = p - box.minpos;
        lock.mLockCoord = {q.x / size.x, q.y / size.y, q.z / size.z, 0.0f};
    } else if (KxCollision::boxFaceOfRegion(box, code, &a, &b, &c, &d)) {
        const float ab = (b - a).length(), ac = (c - a).length();
        const float along = KxCollision::closestPositionOnSegment({a, b}, p);
        lock.mLockParam = along == 0.0f ? 0.0f : along / ab;
        const float off = std::sqrt(KxCollision::distSqPointLine({a, (b - a) * (1.0f / ab)}, p));
        lock.mLockCoord.x = off == 0.0f ? 0.0f : off / ac;
    } else if (KxCollision::edgeOfAABB(box, code, &edge)) {
        const float along = KxCollision::closestPositionOnSegment(edge, p);
        lock.mLockParam = along == 0.0f ? 0.0f : along / (edge.p1 - edge.p0).length();
    }
}

// Where a box lock lies now, with the normal; false for a region code that
// names no inside, face, edge or corner.
bool followOnBox(const KxAABB& box, const sCollision::SbcLockInfo& lock, KxVector3* position, KxVector3* normal)
{
    const uint32_t code = uint32_t(lock.mLockRegion);
    KxVector3 a, b, c, d;
    KxLineSegment edge;
    if (code == 0) {
        const KxVector3 size = box.maxpos - box.minpos;
        *position =
            box.minpos + KxVector3{size.x * lock.mLockCoord.x, size.y * lock.mLockCoord.y, size.z * lock.mLockCoord.z};
    } else if (KxCollision::boxFaceOfRegion(box, code, &a, &b, &c, &d)) {
        *position = a + (b - a) * lock.mLockParam + (c - a) * lock.mLockCoord.x;
        static constexpr KxVector3 kOutward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        uint32_t bit = 0;
        while (!(code & (1u << bit)))
            ++bit;
        *normal = kOutward[bit];
        return true;
    } else if (KxCollision::edgeOfAABB(box, code, &edge)) {
        *position = edge.p0 + (edge.p1 - edge.p0) * lock.mLockParam;
    } else if (!KxCollision::cornerOfAABB(box, code, position)) {
        return false;
    }
    *normal = unitOrSelf(*position - (box.minpos + box.maxpos) * 0.5f);
    return true;
}

KxVector4 barycentricOf(const KxTriangle& t, const KxVector3& p)
{
    float u = 0.0f, v = 0.0f, w = 0.0f;
    KxCollision::barycentricTriangle(t, p, &u, &v, &w);
    return {u, v, w, 0.0f};
}

KxVector3 pointAt(const KxTriangle& t, const KxVector4& coord)
{
    return t.p0 * coord.x + t.p1 * coord.y + t.p2 * coord.z;
}

} // namespace

void sCollision::SbcLockInfo::calcMoveDelta(const nCollision::cScrCollisionMoveMatrix& move, KxMatrix44* out)
{
    *out = *move.getInvMatrix(kPrevious) * *move.getMatrix(kCurrent);
}

void sCollision::SbcLockInfo::getMoveRotation(KxQuaternion* out) const
{
    const Move* move = placementOf(*this);
    if (!move || mpGeometryUnit) {
        *out = KxQuaternion::IDENTITY;
        return;
    }
    KxMatrix44 delta;
    calcMoveDelta(*move, &delta);
    *out = rotationOf(delta);
}

void sCollision::SbcLockInfo::lock(const TriangleInfo& hit, const KxQuaternion& orientation)
{
    const bool dynamic = hit.mbDynamic != 0;
    if (!hit.mpPartsData && !hit.mpGeometryUnit && hit.mHeightFieldNo == -1 && !dynamic)
        return;
    SbcInfo::operator=(hit);
    mLockPos = {hit.mPos.getVector3(), 0.0f};
    mLockRot = orientation;
    mpLockDynamicSbc = nullptr;
    const KxVector3 world = mLockPos.getVector3();
    if (hit.mpPartsData || hit.mHeightFieldNo != -1 || hit.isSbcHit()) {
        // A moved part's triangle is stored in the part's frame: the
        // contact goes there too, so that it rides along.
        const KxVector3 p = hit.mpPartsData ? toLocal(placementOf(hit), world) : world;
        const KxTriangle t = triangleOf(hit);
        mLockCoord = barycentricOf(t, p);
        if (!hit.mpPartsData && hit.mHeightFieldNo == -1) {
            mpLockDynamicSbc = hit.mpDynamicSbc;
            mLockNormal = faceNormal(t);
        }
        return;
    }
    const KxGeometry* shape = hit.mpGeometryUnit ? hit.getGeometry() : nullptr;
    if (!shape) {
        reset();
        return;
    }
    const KxVector3 p = toLocal(placementOf(hit), world);
    switch (KxGeomType(shape->getType())) {
        case KxGeomType::SPHERE:
            mLockDir = {unitOrSelf(p - static_cast<const KxGeomSphere*>(shape)->mSphere.getPos()), 0.0f};
            break;
        case KxGeomType::CAPSULE: {
            const KxCapsule& c = static_cast<const KxGeomCapsule*>(shape)->mCapsule;
            const KxVector3 axis = unitOrSelf(c.p1 - c.p0);
            mLockParam = KxCollision::closestPositionOnSegment({c.p0, c.p1}, p);
            mLockDir = {unitOrSelf(p - (c.p0 + axis * mLockParam)), 0.0f};
            mLockAxisRot = shortestArc({0, 0, 1}, axis);
            break;
        }
        case KxGeomType::AABB:
            lockOnBox(static_cast<const KxGeomAABB*>(shape)->mAABB, p, *this);
            break;
        case KxGeomType::OBB: {
            const KxOBB& box = static_cast<const KxGeomOBB*>(shape)->mOBB;
            lockOnBox({-box.extent, box.extent}, box.coord.getInverse().transformPoint(p), *this);
            mLockAxisRot = rotationOf(box.coord);
            break;
        }
        case KxGeomType::TRIANGLE:
            mLockCoord = barycentricOf(static_cast<const KxGeomTriangle*>(shape)->mTriangle, p);
            break;
        default:
            // A kind without a lock rule holds nothing to follow.
            reset();
            break;
    }
}

bool sCollision::SbcLockInfo::follow(const KxVector3&, KxVector3* position, KxQuaternion* orientation,
                                     KxVector3* normal, uintptr_t* owner)
{
    *owner = 0;
    KxQuaternion delta = KxQuaternion::IDENTITY;
    if (mpPartsData) {
        const Sbc* body = bodyOf(*this);
        const Sbc::Parts* part = body && body->mpCollision ? body->getParts(uint32_t(mPartsNo)) : nullptr;
        if (!part || !part->mbEnable)
            return false;
        const bool bodyMoves = body->mMoveMatrix.mFlgValid && !body->mMoveMatrix.mFlgStill;
        const bool partMoves = part->mMoveMatrix.mFlgValid && !part->mMoveMatrix.mFlgStill;
        if (!bodyMoves && !partMoves)
            return false;
        *owner = uintptr_t(uint32_t(body->mOwnerId));
        const Move* move = partPlacement(*body, *part);
        const KxMatrix44& m = *move->getMatrix(kCurrent);
        const KxTriangle t = triangleOf(*this);
        *position = m.transformPoint(pointAt(t, mLockCoord));
        *normal = unitOrSelf(m.transformVector(faceNormal(t)));
        getMoveRotation(&delta);
    } else if (isSbcHit()) {
        const cUnit* unitOwner = mpDynamicSbc->getOwner();
        *owner = reinterpret_cast<uintptr_t>(unitOwner);
        const KxTriangle t = triangleOf(*this);
        *position = pointAt(t, mLockCoord);
        *normal = faceNormal(t);
        delta = shortestArc(mLockNormal, *normal);
    } else if (mpGeometryUnit) {
        const uScrollCollisionGeometry& unit = *mpGeometryUnit;
        *owner = reinterpret_cast<uintptr_t>(unit.mpOwner);
        const KxGeometry* shape = getGeometry();
        if (!shape)
            return false;
        const Move& move = unit.mMoveMatrix;
        if (unit.getState() == cUnit::STATE_ACTIVE && unit.hasFlag(kUnitFlagCarries) && move.mFlgValid &&
            !move.mFlgStill) {
            KxMatrix44 step;
            calcMoveDelta(move, &step);
            delta = rotationOf(step);
        }
        KxVector3 p, n;
        switch (KxGeomType(shape->getType())) {
            case KxGeomType::SPHERE: {
                const KxSphere& s = static_cast<const KxGeomSphere*>(shape)->mSphere;
                n = mLockDir.getVector3();
                p = s.getPos() + n * s.r;
                break;
            }
            case KxGeomType::CAPSULE: {
                const KxCapsule& c = static_cast<const KxGeomCapsule*>(shape)->mCapsule;
                n = mLockDir.getVector3();
                p = c.p0 + unitOrSelf(c.p1 - c.p0) * mLockParam + n * c.r;
                break;
            }
            case KxGeomType::AABB:
                if (!followOnBox(static_cast<const KxGeomAABB*>(shape)->mAABB, *this, &p, &n))
                    return false;
                break;
            case KxGeomType::OBB: {
                const KxOBB& box = static_cast<const KxGeomOBB*>(shape)->mOBB;
                if (!followOnBox({-box.extent, box.extent}, *this, &p, &n))
                    return false;
                p = box.coord.transformPoint(p);
                n = unitOrSelf(box.coord.transformVector(n));
                // The box's own turn since the lock counts as well.
                delta = product(delta, product(rotationOf(box.coord), conjugate(mLockAxisRot)));
                break;
            }
            case KxGeomType::TRIANGLE: {
                const KxTriangle& t = static_cast<const KxGeomTriangle*>(shape)->mTriangle;
                p = pointAt(t, mLockCoord);
                n = faceNormal(t);
                break;
            }
            default:
                return false;
        }
        if (move.mFlgValid) {
            const KxMatrix44& m = *move.getMatrix(kCurrent);
            p = m.transformPoint(p);
            n = unitOrSelf(m.transformVector(n));
        }
        *position = p;
        *normal = n;
    } else {
        reset();
        return false;
    }
    *orientation = product(delta, mLockRot);
    return true;
}
