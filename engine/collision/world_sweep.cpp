// The sweep queries: a sphere or capsule moves from a start towards a
// target and stops at its first contact with the world, a little short of
// it.
#include <cfloat>
#include <cmath>

#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/hit_triangle.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/collision/box_sweep.h"
#include "engine/math/collision/capsule_sweep.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/collision/triangle_box_contact.h"
#include "engine/math/collision/triangle_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/collision/triangle_point.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using SbcInfo = sCollision::SbcInfo;
using Query = sCollision::ScrCollisionInfo;
using Cast = sCollision::ScrCollisionInfoCastConvex;
using Context = sCollision::cQueryCallbacks;
using TriangleInfo = sCollision::TriangleInfo;

// Clearance the resolved position keeps from the contact.
constexpr float kClearance = 0.1f;
// Cast query tolerance.
constexpr float kCastTolerance = 0.01f;
// A touching contact is kept this much shallower than measured.
constexpr float kTouchSlack = 0.001f;
// Motions shorter (squared) than this only take touching contacts.
constexpr float kShortMotionSq = 0.001f;
constexpr float kCapsuleMinMotionSq = 1e-6f;

void fillShape(KxGeometry* shape, const Cast& cast)
{
    if (shape && shape->getType() == uint32_t(KxGeomType::AABB))
        static_cast<KxGeomAABB*>(shape)->mAABB = Cast::sweptBox(*cast.mpCurrentShape, cast.activeMotion());
}

int32_t enterStatic(Context&, KxGeometry* shape, SbcInfo&, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    cast.mpCurrentShape = cast.mpShape;
    fillShape(shape, cast);
    return 0;
}

// The shape and its motion carried into the body's frame.
int32_t enterMoving(Context& context, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    if (!candidate.mFlgMatrixValid)
        return enterStatic(context, shape, candidate, query);
    const KxMatrix44& m = *candidate.mpInvMatrix;
    if (cast.mpShape->getType() == uint32_t(KxGeomType::SPHERE)) {
        const KxSphere& s = static_cast<KxGeomSphere*>(cast.mpShape)->mSphere;
        const KxVector3 c = m.transformPoint(s.getPos());
        static_cast<KxGeomSphere*>(cast.mpWorkShape)->mSphere = {c.x, c.y, c.z, s.r};
    } else {
        const KxCapsule& c = static_cast<KxGeomCapsule*>(cast.mpShape)->mCapsule;
        static_cast<KxGeomCapsule*>(cast.mpWorkShape)->mCapsule = {m.transformPoint(c.p0), m.transformPoint(c.p1), c.r};
    }
    cast.mLocalMotion = m.transformVector(cast.mMotion);
    cast.mpCurrentShape = cast.mpWorkShape;
    fillShape(shape, cast);
    return 0;
}

// The box goes into the body's frame as an oriented box, its motion with it.
int32_t enterMovingBox(Context& context, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    if (!candidate.mFlgMatrixValid)
        return enterStatic(context, shape, candidate, query);
    const KxAABB& box = static_cast<KxGeomAABB*>(cast.mpShape)->mAABB;
    const KxMatrix44& m = *candidate.mpInvMatrix;
    KxMatrix44 placed;
    placed.setRow(3, {(box.minpos + box.maxpos) * 0.5f, 1.0f});
    static_cast<KxGeomOBB*>(cast.mpWorkShape)->mOBB = {placed * m, (box.maxpos - box.minpos) * 0.5f};
    cast.mLocalMotion = m.transformVector(cast.mMotion);
    cast.mpCurrentShape = cast.mpWorkShape;
    fillShape(shape, cast);
    return 0;
}

// The camera's entry: start through the previous placement, end through
// the current one (both the current one for a still body).
int32_t enterMovingCamera(Context& context, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    if (!candidate.mFlgMatrixValid)
        return enterStatic(context, shape, candidate, query);
    const KxMatrix44& current = *candidate.mpInvMatrix;
    const KxMatrix44& previous = candidate.mFlgStill ? current : *candidate.mpInvMatrix2;
    const KxSphere& s = static_cast<KxGeomSphere*>(cast.mpShape)->mSphere;
    const KxVector3 from = previous.transformPoint(s.getPos());
    const KxVector3 to = current.transformPoint(s.getPos() + cast.mMotion);
    static_cast<KxGeomSphere*>(cast.mpWorkShape)->mSphere = {from.x, from.y, from.z, s.r};
    cast.mLocalMotion = to - from;
    cast.mpCurrentShape = cast.mpWorkShape;
    fillShape(shape, cast);
    return 0;
}

void keep(Cast& cast, SbcInfo& candidate, const KxContactInfo& contact, const KxPlane& plane, float fraction)
{
    cast.mbHit = true;
    cast.mInfo = candidate;
    cast.mContactTime = fraction;
    cast.mNormal = -contact.normal;
    cast.mContactPos = contact.point;
    cast.mPlane = {plane.x, plane.y, plane.z, plane.d};
}

// A contact touching at the start replaces the held one only when deeper,
// or when it lies in front of its surface while the held one lay behind.
int32_t keepTouching(Cast& cast, SbcInfo& candidate, const KxContactInfo& contact, const KxPlane& plane,
                     bool inFront = false)
{
    if (!(contact.depth < cast.mBestTime) && !(inFront && cast.mbBackSide))
        return 0;
    keep(cast, candidate, contact, plane, 0.0f);
    cast.mBestTime = contact.depth - kTouchSlack;
    cast.mSeparation = contact.depth;
    cast.mbOverlap = true;
    return 1;
}

// A moving contact at fraction f, as the system's contact preference
// decides against the held one.
int32_t keepMoving(sCollision& system, Cast& cast, SbcInfo& candidate, const KxContactInfo& contact,
                   const KxPlane& plane, float f)
{
    if (!system.acceptCastContact(f, contact.normal, candidate, cast, plane.getNormal(), cast.mTolerance))
        return 0;
    keep(cast, candidate, contact, plane, f);
    cast.mSeparation = 0.0f;
    return 1;
}

// The parameter makes the surfaces one-sided.
bool oneSided(const Cast& cast)
{
    return cast.mpParam && cast.mpParam->mbConvexOption;
}

int32_t sphereTriangle(Context& context, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    const KxSphere& s = static_cast<KxGeomSphere*>(cast.mpCurrentShape)->mSphere;
    const KxVector3& motion = cast.activeMotion();
    // More than the radius behind the plane: never met.
    if (plane.calcDistance(s.getPos()) < -s.r)
        return 0;
    KxContactInfo contact, surface;
    if (motion.lengthSq() < kShortMotionSq) {
        if (!KxCollision::contactTriangleSphere(tri, s, &surface, &contact))
            return 0;
        contact.travelled = 0.0f;
    } else {
        float travelled = 0.0f;
        if (plane.getNormal().dot(motion) > 0.0f ||
            !KxCollision::sweepSphereTriangle(s, tri, motion, &travelled, &contact, &surface))
            return 0;
    }
    if (contact.travelled == 0.0f) {
        // Touching at the start: the static contact and its surface point.
        // One-sided surfaces ignore a centre behind them.
        const float side = plane.calcDistance(s.getPos());
        if (oneSided(cast) && side < 0.0f)
            return 0;
        if (!KxCollision::contactTriangleSphere(tri, s, &surface, &contact))
            return 0;
        contact.point = surface.point;
        contact.travelled = 0.0f;
        if (!keepTouching(cast, candidate, contact, plane, side > 0.0f))
            return 0;
        cast.mbBackSide = side <= 0.0f;
        return 1;
    }
    contact.point = surface.point;
    return keepMoving(*context.mpOwner, cast, candidate, contact, plane, contact.travelled / motion.length());
}

int32_t capsuleTriangle(Context& context, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    const KxCapsule& c = static_cast<KxGeomCapsule*>(cast.mpCurrentShape)->mCapsule;
    const KxVector3& motion = cast.activeMotion();
    const bool facing = motion.lengthSq() == 0.0f || plane.getNormal().dot(motion.getNormalized()) <= 0.0f;
    KxContactInfo contact, surface;
    if (KxCollision::contactTriangleCapsule(tri, c, &surface, &contact) && contact.depth < 0.0f) {
        if (!facing)
            return 0;
        if (oneSided(cast)) {
            // The axis point nearest the surface must not lie behind it.
            float along = 0.0f;
            KxCollision::distSqTriangleSegment(tri, {c.p0, c.p1}, &along);
            const float length = (c.p1 - c.p0).length();
            const KxVector3 nearest = length > 0.0f ? c.p0 + (c.p1 - c.p0) * (along / length) : c.p0;
            if (plane.calcDistance(nearest) < 0.0f)
                return 0;
        }
        contact.travelled = 0.0f;
        contact.point = surface.point;
        return keepTouching(cast, candidate, contact, plane);
    }
    // Once a touching contact is held, moving ones are refused.
    if (cast.mBestTime != FLT_MAX || motion.lengthSq() < kCapsuleMinMotionSq || !facing)
        return 0;
    float travelled = 0.0f;
    if (!KxCollision::sweepCapsuleTriangle(c, tri, motion, &travelled, &contact, &surface))
        return 0;
    contact.point = surface.point;
    if (contact.travelled == 0.0f)
        return keepTouching(cast, candidate, contact, plane);
    return keepMoving(*context.mpOwner, cast, candidate, contact, plane, contact.travelled / motion.length());
}

// The sphere against a planar pair as one face.
int32_t sphereQuad(Context& context, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    const KxSphere& s = static_cast<KxGeomSphere*>(cast.mpCurrentShape)->mSphere;
    const KxVector3& motion = cast.activeMotion();
    KxContactInfo contact;
    KxTriangle tri;
    bool edge = false;
    float side = 0.0f;
    if (!sCollision::sweepSphereQuad(candidate, s, motion, &contact, &edge, &tri, &side))
        return 0;
    nCollision::PairTriangles pair;
    pair.read(candidate);
    // The face's plane is its first triangle's.
    const KxPlane plane = nCollision::trianglePlane(pair.corners[0]);
    if (contact.travelled != 0.0f)
        return keepMoving(*context.mpOwner, cast, candidate, contact, plane, contact.travelled / motion.length());
    if (oneSided(cast) && side < 0.0f)
        return 0;
    if (!keepTouching(cast, candidate, contact, plane, side > 0.0f))
        return 0;
    cast.mbBackSide = side <= 0.0f;
    return 1;
}

// A geometry of a geometry unit: the shape at its start against it, still
// for a motion too short for a direction, else swept. A touch replaces a
// held touch when deeper; any contact replaces a later one.
int32_t castNode(Context& context, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    const KxGeometry* shape = nCollision::unitGeometry(candidate);
    // The thread's own copy of the shape at its start in the unit's frame.
    const KxGeometry* moving =
        shape ? context.mpOwner->getScratchShape(*cast.mpCurrentShape, sCollision::kNodeTestBank, {}) : nullptr;
    if (!moving)
        return 0;
    const KxGeometry& geometry = *shape;
    const KxVector3& motion = cast.activeMotion();
    KxContactInfo contact;
    float f = 0.0f;
    if (motion.lengthSq() < FLT_EPSILON) {
        if (!moving->contact(geometry, &contact))
            return 0;
    } else {
        if (!moving->sweep(geometry, motion, &contact))
            return 0;
        f = contact.travelled / motion.length();
    }
    const float c = f == 0.0f ? contact.depth : 0.0f;
    const float a = cast.mBestTime, b = cast.mContactTime;
    if (!((b <= 0.0f && a > c) || b > f))
        return 0;
    const KxVector3 n = -contact.normal;
    keep(cast, candidate, contact, {n.x, n.y, n.z, -n.dot(contact.point)}, f);
    cast.mbObjectHit = true;
    cast.mSeparation = c;
    cast.mBestTime = c != 0.0f ? c + kTouchSlack : 0.0f;
    cast.mbOverlap = f == 0.0f;
    return 1;
}

// A flat height-field cell as one level rectangle; planar cells go by
// their two triangles. Cells skip the contact arbiter: a contact is taken
// only when no nearer one is held. The record names the triangle holding
// the contact.
template <bool kCapsule>
int32_t shapeCell(Context& context, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    sCollision::cCellCorners cell;
    if (!context.mpCandidate || !cell.read(*context.mpCandidate))
        return 0;
    SbcInfo& candidate = *context.mpCandidate;
    if (!cell.cell->mFlat) {
        int32_t result = 0;
        for (int32_t t = 0; t < 2; ++t) {
            candidate.mCellTriangle = t;
            result |= kCapsule ? capsuleTriangle(context, candidate, query) : sphereTriangle(context, candidate, query);
        }
        return result;
    }
    const KxVector4* c = cell.corner;
    const KxRectXZ rect{{{c[0].x, c[0].z}, {c[1].x, c[1].z}, {c[2].x, c[2].z}, {c[3].x, c[3].z}}, c[0].y};
    const KxVector3& motion = cast.activeMotion();
    KxContactInfo contact;
    uint32_t region = 0;
    const bool met = kCapsule
                         ? KxCollision::sweepCapsuleRectXZ(static_cast<KxGeomCapsule*>(cast.mpCurrentShape)->mCapsule,
                                                           rect, motion, &contact, &region, true)
                         : KxCollision::sweepSphereRectXZ(static_cast<KxGeomSphere*>(cast.mpCurrentShape)->mSphere,
                                                          rect, motion, &contact, &region, true);
    if (!met)
        return 0;
    const float length = motion.length();
    const float t = contact.travelled > 0.0f && length > 0.0f ? contact.travelled / length : 0.0f;
    if (t > cast.mContactTime)
        return 0;
    const KxTriangle first{cell.triangles[0][0].getVector3(), cell.triangles[0][1].getVector3(),
                           cell.triangles[0][2].getVector3()};
    candidate.mCellTriangle = KxCollision::triangleRegion(first, contact.point) == 0 ? 0 : 1;
    const KxPlane plane{0.0f, 1.0f, 0.0f, -c[0].y};
    if (t == 0.0f) {
        contact.travelled = 0.0f;
        return keepTouching(cast, candidate, contact, plane);
    }
    keep(cast, candidate, contact, plane, t);
    cast.mSeparation = 0.0f;
    return 1;
}

// The oriented box against a triangle in a moved body's frame: the static
// test first (an overlap or a gap below kBoxTouch touches at the start),
// then the box-triangle cast with the penetration front. contact gets the
// box's record with the triangle's point; false when they never meet.
bool orientedBoxTriangle(const KxOBB& box, const KxTriangle& tri, const KxVector3& motion, KxContactInfo* contact)
{
    constexpr float kBoxTouch = 0.001f;
    KxContactInfo onTriangle;
    if (KxCollision::contactTriangleOBB(tri, box, &onTriangle, contact) || contact->depth < kBoxTouch) {
        contact->point = onTriangle.point;
        contact->travelled = 0.0f;
        return true;
    }
    KxCollisionGjk solver(0.002f, 64, 0.001f, 0.001f);
    if (!solver.castBoxTriangle(box, tri, motion, contact, &onTriangle, true))
        return false;
    // A touch whose penetration front gave no contact has no normal to push along.
    if (contact->travelled == 0.0f && contact->depth == FLT_MAX)
        return false;
    contact->point = onTriangle.point;
    return true;
}

// The box against a triangle: in the world for a still body, as an oriented
// box in the frame of a moved one (enterMovingBox).
int32_t boxTriangle(Context& context, SbcInfo& candidate, Query& query)
{
    Cast& cast = static_cast<Cast&>(query);
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    const KxVector3& motion = cast.activeMotion();
    if (motion.lengthSq() >= kShortMotionSq && plane.getNormal().dot(motion) > 0.0f)
        return 0;
    KxContactInfo contact, surface;
    float fraction = 0.0f;
    if (cast.mpCurrentShape->getType() == uint32_t(KxGeomType::OBB)) {
        if (!orientedBoxTriangle(static_cast<KxGeomOBB*>(cast.mpCurrentShape)->mOBB, tri, motion, &contact))
            return 0;
        fraction = contact.travelled;
    } else {
        const KxAABB& box = static_cast<KxGeomAABB*>(cast.mpCurrentShape)->mAABB;
        float travelled = 0.0f;
        if (!KxCollision::sweepAABBTriangle(box, tri, motion, &travelled, &contact, &surface, 0.0001f, 0.001f))
            return 0;
        contact.point = surface.point;
        fraction = travelled == 0.0f ? 0.0f : travelled / motion.length();
    }
    if (fraction == 0.0f) {
        contact.travelled = 0.0f;
        return keepTouching(cast, candidate, contact, plane);
    }
    return keepMoving(*context.mpOwner, cast, candidate, contact, plane, fraction);
}

// The cached walk when a candidate list is given.
int32_t runCast(sCollision& system, KxVector3& target, const KxVector3& start, KxGeometry& world, KxGeometry& local,
                Context::Callbacks set, TriangleInfo* result, const sCollision::Param& param,
                const sCollision::cCandidateList* candidates = nullptr, const KxSphere* prepare = nullptr)
{
    Context context(&system);
    context.mCallbacks[0] = set;
    context.mpParam = &param;
    context.mpCandidateList = candidates;
    Cast cast(start, target - start, &world, &local, result, kCastTolerance);
    if (prepare)
        sCollision::setSphereBounds(cast, *prepare);
    return system.castConvex(target, cast, context,
                             candidates ? &sCollision::requeryCachedHits : &sCollision::queryAllHits);
}

Context::Callbacks castCallbacks(int32_t (*onTriangle)(Context&, SbcInfo&, Query&),
                                 int32_t (*onCell)(Context&, Query&) = nullptr)
{
    Context::Callbacks set;
    set.onTriangle = onTriangle;
    set.onHeightField = onCell;
    set.onEnterMovingBody = enterMoving;
    set.onEnterStaticBody = enterStatic;
    set.onObject = castNode;
    return set;
}

Context::Callbacks sphereCallbacks()
{
    Context::Callbacks set = castCallbacks(sphereTriangle, shapeCell<false>);
    set.onQuad = sphereQuad;
    return set;
}

} // namespace

sCollision::cQueryCallbacks::Callbacks sCollision::cQueryCallbacks::castSet(uint32_t shapeType)
{
    switch (KxGeomType(shapeType)) {
        case KxGeomType::SPHERE:
            return sphereCallbacks();
        case KxGeomType::CAPSULE:
            return castCallbacks(capsuleTriangle, shapeCell<true>);
        case KxGeomType::AABB: {
            Callbacks set = castCallbacks(boxTriangle);
            set.onEnterMovingBody = enterMovingBox;
            return set;
        }
        default:
            return {};
    }
}

bool sCollision::sweepSphereQuad(SbcInfo& record, const KxSphere& sphere, const KxVector3& motion,
                                 KxContactInfo* contact, bool* edge, KxTriangle* triangle, float* planeDistance)
{
    nCollision::PairTriangles pair;
    if (!pair.read(record))
        return false;
    const KxPlane plane = nCollision::trianglePlane(pair.corners[0]);
    const KxVector3 n = plane.getNormal();
    const bool moving = motion.lengthSq() >= kShortMotionSq;
    if (moving && n.dot(motion) > 0.0f)
        return false;
    const float side = plane.calcDistance(sphere.getPos());
    *planeDistance = side;
    if (side < -sphere.r)
        return false;
    KxContactInfo surface;
    if (!moving) {
        // Still: the deeper contact of the two triangles.
        int32_t best = -1;
        for (int32_t k = 0; k < 2; ++k) {
            KxContactInfo own, onTriangle;
            if (KxCollision::contactTriangleSphere(pair.corners[k], sphere, &onTriangle, &own) &&
                (best < 0 || own.depth < contact->depth)) {
                best = k;
                *contact = own;
                contact->point = onTriangle.point;
            }
        }
        if (best < 0)
            return false;
        contact->travelled = 0.0f;
        pair.name(record, best);
        *triangle = pair.corners[best];
        *edge = best == 1;
        return true;
    }
    // Where the sphere meets the face's plane: at once when it touches the
    // plane already, else along the motion.
    KxVector3 onFace = sphere.getPos() - n * side;
    KxContactInfo onSphere, onPlane;
    float travelled = 0.0f;
    if (std::fabs(side) > sphere.r) {
        if (!KxCollision::sweepSpherePlane(sphere, plane, motion, &travelled, &onSphere, &onPlane))
            return false;
        onFace = onPlane.point;
    }
    const int32_t holding = pair.holding(onFace);
    if (holding >= 0) {
        pair.name(record, holding);
        *triangle = pair.corners[holding];
        *edge = false;
        if (travelled == 0.0f) {
            if (!KxCollision::contactTriangleSphere(pair.corners[holding], sphere, &surface, contact))
                return false;
            contact->travelled = 0.0f;
        } else {
            *contact = onSphere;
            contact->travelled = travelled;
        }
        contact->point = travelled == 0.0f ? surface.point : onPlane.point;
        return true;
    }
    // Beyond the face: the earliest of its outline edges (the diagonal the
    // two triangles share lies inside it). One edge chosen by the region of
    // the plane contact could miss the edge the sphere meets first.
    int32_t best = -1;
    for (int32_t k = 0; k < 2; ++k) {
        const KxTriangle& t = pair.corners[k];
        const KxVector3* c[3] = {&t.p0, &t.p1, &t.p2};
        const uint16_t* own = pair.record[k]->mVertex;
        const uint16_t* other = pair.record[1 - k]->mVertex;
        const auto shared = [&](int32_t v) { return own[v] == other[0] || own[v] == other[1] || own[v] == other[2]; };
        for (int32_t e = 0; e < 3; ++e) {
            const KxVector3& a = *c[e];
            const KxVector3& b = *c[(e + 1) % 3];
            if (shared(e) && shared((e + 1) % 3))
                continue;
            KxContactInfo onSphereEdge, onEdge;
            float along = 0.0f;
            if (!KxCollision::sweepSphereCapsule(sphere, {a, b, 0.0f}, motion, &along, &onSphereEdge, &onEdge) ||
                (best >= 0 && !(along < contact->travelled)))
                continue;
            best = k;
            *contact = onSphereEdge;
            contact->point = onEdge.point;
            contact->travelled = along;
        }
    }
    if (best < 0)
        return false;
    pair.name(record, best);
    *triangle = pair.corners[best];
    *edge = true;
    return true;
}

KxGeomAABB* sCollision::getCastBounds(const ScrCollisionInfoCastConvex& query, int32_t bank, bool withExtra)
{
    const uint32_t type = query.mpShape->getType();
    if (bank < 0 || bank >= kScratchPerSlot ||
        (type != uint32_t(KxGeomType::SPHERE) && type != uint32_t(KxGeomType::CAPSULE) &&
         type != uint32_t(KxGeomType::AABB)))
        return nullptr;
    KxGeomAABB& scratch = getScratchAABB(getThreadSlot(), bank);
    KxAABB& box = scratch.mAABB;
    if (query.mExtent.lengthSq() == 0.0f || type != uint32_t(KxGeomType::SPHERE)) {
        box = Cast::sweptBox(*query.mpShape, query.mMotion);
    } else {
        box = query.mBounds;
        nCollision::growBox(box, query.mBounds.minpos + query.mMotion, 0.0f);
        nCollision::growBox(box, query.mBounds.maxpos + query.mMotion, 0.0f);
    }
    const Param* param = query.mpParam;
    if (withExtra && param && param->hasExtraBox() && query.isKindOf(&ScrCollisionInfoAdjustPosition::DTI())) {
        nCollision::growBox(box, param->mExtraBox.minpos, 0.0f);
        nCollision::growBox(box, param->mExtraBox.maxpos, 0.0f);
    }
    return &scratch;
}

KxGeometry* sCollision::getScratchShape(const KxGeometry& source, int32_t bank, const KxVector3& offset)
{
    if (bank < 0 || bank >= kScratchPerSlot)
        return nullptr;
    const int32_t slot = getThreadSlot();
    switch (KxGeomType(source.getType())) {
        case KxGeomType::LINE_SEGMENT: {
            KxGeomLineSegment& s = getScratchLineSegment(slot, bank);
            s.copy(source);
            s.mLineSegment.p0 += offset;
            s.mLineSegment.p1 += offset;
            return &s;
        }
        case KxGeomType::SPHERE: {
            KxGeomSphere& s = getScratchSphere(slot, bank);
            s.copy(source);
            s.mSphere.x += offset.x;
            s.mSphere.y += offset.y;
            s.mSphere.z += offset.z;
            return &s;
        }
        case KxGeomType::CAPSULE: {
            KxGeomCapsule& s = getScratchCapsule(slot, bank);
            s.copy(source);
            s.mCapsule.p0 += offset;
            s.mCapsule.p1 += offset;
            return &s;
        }
        case KxGeomType::AABB: {
            KxGeomAABB& s = getScratchAABB(slot, bank);
            s.copy(source);
            s.mAABB.minpos += offset;
            s.mAABB.maxpos += offset;
            return &s;
        }
        case KxGeomType::OBB: {
            KxGeomOBB& s = getScratchOBB(slot, bank);
            s.copy(source);
            s.mOBB.coord.setRow(3, {s.mOBB.coord.getRow(3).getVector3() + offset, 1.0f});
            return &s;
        }
        case KxGeomType::TRIANGLE: {
            KxGeomTriangle& s = getScratchTriangle(slot, bank);
            s.copy(source);
            s.mTriangle.p0 += offset;
            s.mTriangle.p1 += offset;
            s.mTriangle.p2 += offset;
            return &s;
        }
        default:
            return nullptr;
    }
}

void sCollision::setSphereBounds(ScrCollisionInfoCastConvex& query, const KxSphere& sphere)
{
    const KxVector3 grow(sphere.r + Cast::kSphereBoxGrowth, sphere.r + Cast::kSphereBoxGrowth,
                         sphere.r + Cast::kSphereBoxGrowth);
    query.mBounds = {sphere.getPos() - grow, sphere.getPos() + grow};
    query.mExtent = {sphere.r, sphere.r, sphere.r};
}

int32_t sCollision::castConvex(KxVector3& target, ScrCollisionInfoCastConvex& query, cQueryCallbacks& context,
                               Traversal traversal)
{
    context.mpQuery = &query;
    query.mpParam = context.mpParam;
    query.resetHit();
    const KxGeomAABB* walk = getCastBounds(query, kCastBoundsBank, false);
    if (!walk)
        return 0;
    (this->*traversal)(walk, context);
    if (!query.mbHit)
        return 0;
    const Param& param = *context.mpParam;
    param.notifyHit(&query, &query.mInfo);
    const SbcInfo& hit = query.mInfo;
    const KxVector3 n = query.getHitNormal(hit);
    KxVector3 planeNormal(query.mPlane.x, query.mPlane.y, query.mPlane.z);
    KxVector3 pos = query.mContactPos;
    float planeW = query.mPlane.w;
    if (hit.mFlgMatrixValid) {
        const KxMatrix44& m = *hit.mpMatrix;
        planeNormal = m.transformVector(planeNormal);
        pos = m.transformPoint(pos);
        planeW = -planeNormal.dot(pos);
    }
    target = query.mContactTime != 0.0f ? query.mStart + query.mMotion * query.mContactTime + n * kClearance
                                        : query.mStart + n * (kClearance - query.mSeparation);
    if (TriangleInfo* out = query.mpResult) {
        *out = hit;
        out->mPos = {pos, 0.0f};
        out->mDir = {n, 0.0f};
        out->mPlane = {planeNormal, planeW};
        out->mRate = query.mContactTime;
        out->mDepth = -query.mSeparation;
    }
    const int32_t code = resultCode(hit, planeNormal, param);
    return hit.mpGeometryUnit ? code | 0x20 : code;
}

int32_t sCollision::castSphere(KxVector3& target, const KxVector3& start, const KxSphere& sphere, TriangleInfo* result,
                               const Param& param)
{
    const KxVector3 centre = start + sphere.getPos();
    KxGeomSphere world(centre, sphere.r), local(centre, sphere.r);
    return runCast(*this, target, start, world, local, sphereCallbacks(), result, param, nullptr, &world.mSphere);
}

int32_t sCollision::castSphereCamera(KxVector3& target, const KxVector3& start, const KxSphere& sphere,
                                     TriangleInfo* result, const Param& param)
{
    const KxVector3 centre = start + sphere.getPos();
    KxGeomSphere world(centre, sphere.r), local(centre, sphere.r);
    Context::Callbacks set = sphereCallbacks();
    set.onEnterMovingBody = enterMovingCamera;
    return runCast(*this, target, start, world, local, set, result, param, nullptr, &world.mSphere);
}

int32_t sCollision::castSphereCached(KxVector3& target, const KxVector3& start, const KxSphere& sphere,
                                     const cCandidateList* candidates, TriangleInfo* result, const Param& param)
{
    const KxVector3 centre = start + sphere.getPos();
    KxGeomSphere world(centre, sphere.r), local(centre, sphere.r);
    return runCast(*this, target, start, world, local, sphereCallbacks(), result, param, candidates);
}

int32_t sCollision::castCapsule(KxVector3& target, const KxVector3& start, const KxCapsule& capsule,
                                TriangleInfo* result, const Param& param)
{
    KxGeomCapsule world(start + capsule.p0, start + capsule.p1, capsule.r),
        local(start + capsule.p0, start + capsule.p1, capsule.r);
    return runCast(*this, target, start, world, local, castCallbacks(capsuleTriangle, shapeCell<true>), result, param);
}

int32_t sCollision::castCapsuleCached(KxVector3& target, const KxVector3& start, const KxCapsule& capsule,
                                      const cCandidateList* candidates, TriangleInfo* result, const Param& param)
{
    KxGeomCapsule world(start + capsule.p0, start + capsule.p1, capsule.r),
        local(start + capsule.p0, start + capsule.p1, capsule.r);
    return runCast(*this, target, start, world, local, castCallbacks(capsuleTriangle, shapeCell<true>), result, param,
                   candidates);
}

int32_t sCollision::castAABB(KxVector3& target, const KxVector3& start, const KxAABB& box, TriangleInfo* result,
                             const Param& param)
{
    KxGeomAABB world(start + box.minpos, start + box.maxpos);
    // Rewritten in each moved body's frame.
    KxGeomOBB local;
    Context::Callbacks set = castCallbacks(boxTriangle);
    set.onEnterMovingBody = enterMovingBox;
    return runCast(*this, target, start, world, local, set, result, param);
}

int32_t sCollision::castGeometry(KxVector3& target, const KxVector3& start, const KxGeometry& shape,
                                 TriangleInfo* result, const Param& param)
{
    sCollision* system = mpInstance ? mpInstance : this;
    switch (KxGeomType(shape.getType())) {
        case KxGeomType::SPHERE:
            return system->castSphere(target, start, static_cast<const KxGeomSphere&>(shape).mSphere, result, param);
        case KxGeomType::CAPSULE:
            return system->castCapsule(target, start, static_cast<const KxGeomCapsule&>(shape).mCapsule, result, param);
        case KxGeomType::AABB:
            return system->castAABB(target, start, static_cast<const KxGeomAABB&>(shape).mAABB, result, param);
        default:
            return 0;
    }
}
