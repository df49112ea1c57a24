// The world's line and shape queries: the check queries (does a capsule,
// segment or sphere touch anything), the finding queries (where does a
// segment or vertical ray first meet the world) and the callbacks that test
// each candidate the traversal offers.
#include <cfloat>
#include <cmath>

#include "engine/collision/cast_info.h"
#include "engine/collision/collision_height_field.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/hit_triangle.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/triangle_point.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using Param = sCollision::Param;
using SbcInfo = sCollision::SbcInfo;
using Query = sCollision::ScrCollisionInfo;
using Find = sCollision::ScrCollisionInfoFind;
using Context = sCollision::cQueryCallbacks;
using TriangleInfo = sCollision::TriangleInfo;

// Added on every side of a segment's box when it walks by box.
constexpr float kSegmentBoxMargin = 1.0f;
// The check segment's inside test: scaled edge products above this pass.
constexpr float kCheckEdgeTolerance = -0.01f;
// The finds' inside test on unit-normal edge products.
constexpr float kFindEdgeTolerance = -0.1f;
// |n . d| below these: the segment runs along the plane.
constexpr float kPairParallel = 0.0001f;
constexpr float kFindParallel = 0.0001f;
constexpr float kRayParallel = 0.00001f;
// The parallel edge hits: an edge whose closest-points measure (the
// squared distance) to the segment is at most this touches it.
constexpr float kEdgeTouch = 0.001f;
constexpr float kEdgeParallel = 0.001f;
// Lengths below this have no direction.
constexpr float kMinLength = 1.1920929e-7f;

int32_t accept(SbcInfo& candidate, Query& query)
{
    query.mbHit = true;
    query.mInfo = candidate;
    return 1;
}

void boxAround(const KxVector3& a, const KxVector3& b, float margin, KxAABB& out)
{
    out.minpos = {std::fmin(a.x, b.x) - margin, std::fmin(a.y, b.y) - margin, std::fmin(a.z, b.z) - margin};
    out.maxpos = {std::fmax(a.x, b.x) + margin, std::fmax(a.y, b.y) + margin, std::fmax(a.z, b.z) + margin};
}

// The traversal shape of a body for the query's current shape: a segment
// copies its ends into a segment shape, every other kind its box.
void fillTraverseShape(KxGeometry* shape, const KxGeometry& current)
{
    if (!shape)
        return;
    const auto type = KxGeomType(current.getType());
    if (type == KxGeomType::LINE_SEGMENT) {
        const KxLineSegment& s = static_cast<const KxGeomLineSegment&>(current).mLineSegment;
        if (shape->getType() == uint32_t(KxGeomType::LINE_SEGMENT))
            static_cast<KxGeomLineSegment*>(shape)->mLineSegment = s;
        else
            boxAround(s.p0, s.p1, kSegmentBoxMargin, static_cast<KxGeomAABB*>(shape)->mAABB);
        return;
    }
    if (shape->getType() != uint32_t(KxGeomType::AABB))
        return;
    KxAABB& box = static_cast<KxGeomAABB*>(shape)->mAABB;
    if (type == KxGeomType::CAPSULE) {
        const KxCapsule& c = static_cast<const KxGeomCapsule&>(current).mCapsule;
        boxAround(c.p0, c.p1, c.r, box);
    } else if (type == KxGeomType::SPHERE) {
        const KxSphere& s = static_cast<const KxGeomSphere&>(current).mSphere;
        boxAround(s.getPos(), s.getPos(), s.r, box);
    }
}

// The query's world copy carried into a moved body's frame (the record's
// world-to-local matrix) as the work copy.
void carryIntoBody(Query& query, const SbcInfo& candidate)
{
    const KxMatrix44& m = *candidate.mpInvMatrix;
    switch (KxGeomType(query.mpShape->getType())) {
        case KxGeomType::LINE_SEGMENT: {
            const KxLineSegment& s = static_cast<KxGeomLineSegment*>(query.mpShape)->mLineSegment;
            static_cast<KxGeomLineSegment*>(query.mpWorkShape)->mLineSegment = {m.transformPoint(s.p0),
                                                                                m.transformPoint(s.p1)};
            break;
        }
        case KxGeomType::CAPSULE: {
            const KxCapsule& c = static_cast<KxGeomCapsule*>(query.mpShape)->mCapsule;
            static_cast<KxGeomCapsule*>(query.mpWorkShape)->mCapsule = {m.transformPoint(c.p0), m.transformPoint(c.p1),
                                                                        c.r};
            break;
        }
        case KxGeomType::SPHERE: {
            const KxSphere& s = static_cast<KxGeomSphere*>(query.mpShape)->mSphere;
            const KxVector3 p = m.transformPoint(s.getPos());
            static_cast<KxGeomSphere*>(query.mpWorkShape)->mSphere = {p.x, p.y, p.z, s.r};
            break;
        }
        default:
            break;
    }
}

// ---- Check callbacks ----

int32_t enterMovingCheck(Context&, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    carryIntoBody(query, candidate);
    query.mpCurrentShape = query.mpWorkShape;
    fillTraverseShape(shape, *query.mpCurrentShape);
    return 0;
}

int32_t enterStaticCheck(Context&, KxGeometry* shape, SbcInfo&, Query& query)
{
    query.mpCurrentShape = query.mpShape;
    fillTraverseShape(shape, *query.mpCurrentShape);
    return 0;
}

int32_t capsuleTriangle(Context&, SbcInfo& candidate, Query& query)
{
    const KxCapsule& c = static_cast<KxGeomCapsule*>(query.mpCurrentShape)->mCapsule;
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    return KxCollision::testTriangleCapsule(tri, c) ? accept(candidate, query) : 0;
}

int32_t sphereTriangle(Context&, SbcInfo& candidate, Query& query)
{
    const KxSphere& s = static_cast<KxGeomSphere*>(query.mpCurrentShape)->mSphere;
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    return KxCollision::testTriangleSphere(tri, s) ? accept(candidate, query) : 0;
}

const KxLineSegment& currentSegment(const Query& query)
{
    return static_cast<const KxGeomLineSegment*>(query.mpCurrentShape)->mLineSegment;
}

int32_t segmentTriangle(Context&, SbcInfo& candidate, Query& query)
{
    const KxLineSegment& s = currentSegment(query);
    const KxTriangle t = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, t))
        return 0;
    const KxVector3 face = nCollision::toVector3(candidate.getFaceNormal());
    // A segment running along the face normal comes from behind.
    if (face.dot((s.p1 - s.p0).getNormalized()) > 0.0f)
        return 0;
    float distance = 0.0f;
    if (!KxCollision::intersectSegmentPlane(s, nCollision::trianglePlane(t), &distance, nullptr, nullptr))
        return 0;
    const KxVector3 p = s.p0 + (s.p1 - s.p0).getNormalized() * distance;
    const KxVector3* corners[3] = {&t.p0, &t.p1, &t.p2};
    for (int k = 0; k < 3; ++k) {
        const KxVector3& u = *corners[k];
        const KxVector3& v = *corners[(k + 1) % 3];
        if (face.dot((u - p).cross(v - p)) < kCheckEdgeTolerance)
            return 0;
    }
    return accept(candidate, query);
}

int32_t segmentPair(Context&, SbcInfo& candidate, Query& query)
{
    nCollision::PairTriangles pair;
    if (!pair.read(candidate))
        return 0;
    const KxLineSegment& s = currentSegment(query);
    const KxVector3 n{pair.record[0]->mNormal[0], pair.record[0]->mNormal[1], pair.record[0]->mNormal[2]};
    const KxVector3 d = s.p1 - s.p0;
    const float length = d.length();
    if (length < kMinLength)
        return 0;
    const float along = n.dot(d) / length;
    if (along > 0.0f || std::fabs(along) < kPairParallel)
        return 0;
    const float t = -n.dot(s.p0 - pair.corners[0].p0) / n.dot(d);
    if (!(t <= FLT_MAX) || t < 0.0f || t > 1.0f)
        return 0;
    const int k = pair.holding(s.p0 + d * t);
    if (k < 0)
        return 0;
    pair.name(candidate, k);
    return accept(candidate, query);
}

int32_t segmentCell(Context& context, Query& query)
{
    sCollision::cCellCorners cell;
    float distance = 0.0f;
    if (!context.mpCandidate || !cell.read(*context.mpCandidate) || !cell.cross(currentSegment(query), &distance))
        return 0;
    return accept(*context.mpCandidate, query);
}

// A geometry of a geometry unit: does the current shape touch it.
int32_t checkObject(Context&, SbcInfo& candidate, Query& query)
{
    const KxGeometry* geometry = nCollision::unitGeometry(candidate);
    if (!geometry || !query.mpCurrentShape->test(*geometry))
        return 0;
    query.mbObjectHit = true;
    return accept(candidate, query);
}

// Runs one check query: the shape's two copies, callback set 0, the walk
// by the traversal shape; true on a hit, after notifying the parameter.
bool runCheck(sCollision& system, KxGeometry& world, KxGeometry& local, const KxGeometry& traverse,
              const Context::Callbacks& set, const Param& param, bool byFlag)
{
    Context context(&system);
    context.mCallbacks[0] = set;
    context.mpParam = &param;
    Query query({}, {}, &world, &local);
    context.mpQuery = &query;
    query.mpParam = &param;
    const int32_t result = system.traverseCheck(&traverse, context);
    const bool hit = byFlag ? query.mbHit : result != 0;
    if (hit)
        param.notifyHit(&query, &query.mInfo);
    return hit;
}

// ---- Finding callbacks ----

void setFindDirection(Find& find)
{
    const KxLineSegment& s = currentSegment(find);
    find.mSegmentDir = s.p1 - s.p0;
    find.mSegmentLength = find.mSegmentDir.length();
    find.mSegmentUnit = find.mSegmentDir.getNormalized();
}

int32_t enterMovingFind(Context& context, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    if (candidate.mFlgMatrixValid)
        enterMovingCheck(context, shape, candidate, query);
    else
        enterStaticCheck(context, shape, candidate, query);
    setFindDirection(static_cast<Find&>(query));
    return 0;
}

int32_t enterStaticFind(Context& context, KxGeometry* shape, SbcInfo& candidate, Query& query)
{
    enterStaticCheck(context, shape, candidate, query);
    setFindDirection(static_cast<Find&>(query));
    return 0;
}

void keep(Find& find, SbcInfo& candidate, const KxVector3& p, const KxPlane& plane, float t)
{
    find.mbHit = true;
    find.mInfo = candidate;
    find.mPos = p;
    find.mPlane = {plane.x, plane.y, plane.z, plane.d};
    find.mDir = -find.mSegmentUnit;
    find.mBest = t;
}

// The earliest point of a segment parallel to the plane within kEdgeTouch
// of an edge, as a fraction of its length; false when none is that close.
bool parallelEdgeHit(const KxLineSegment& s, const KxTriangle& t, float length, float* out)
{
    const KxVector3* c[3] = {&t.p0, &t.p1, &t.p2};
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        float along = 0.0f, onEdge = 0.0f;
        if (KxCollision::closestSegmentSegment(s, {*c[k], *c[(k + 1) % 3]}, &along, &onEdge, kEdgeParallel) >
            kEdgeTouch)
            continue;
        const float f = length > 0.0f ? along / length : 0.0f;
        if (!any || f < *out)
            *out = f;
        any = true;
    }
    return any;
}

bool insideWithTolerance(const KxTriangle& t, const KxVector3& p, const KxVector3& n, float tolerance)
{
    const KxVector3* c[3] = {&t.p0, &t.p1, &t.p2};
    for (int k = 0; k < 3; ++k) {
        const KxVector3& a = *c[k];
        const KxVector3& b = *c[(k + 1) % 3];
        if ((a - p).cross(b - a).dot(n) < tolerance)
            return false;
    }
    return true;
}

template <bool kTwoSided, bool kEdges>
int32_t findTriangle(Context&, SbcInfo& candidate, Query& query)
{
    Find& find = static_cast<Find&>(query);
    const KxLineSegment& s = currentSegment(find);
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    const KxVector3 n = plane.getNormal();
    const float b = n.dot(find.mSegmentDir);
    if (!kTwoSided && b > 0.0f)
        return 0;
    float t = 0.0f;
    if (std::fabs(b) >= kFindParallel) {
        t = -plane.calcDistance(s.p0) / b;
        if (t > find.mBest || t < 0.0f || t > 1.0f)
            return 0;
    } else if (!kEdges || !parallelEdgeHit(s, tri, find.mSegmentLength, &t) || t > find.mBest) {
        return 0;
    }
    const KxVector3 p = s.p0 + find.mSegmentDir * t;
    if (!insideWithTolerance(tri, p, n, kFindEdgeTolerance))
        return 0;
    keep(find, candidate, p, plane, t);
    return 1;
}

template <bool kTwoSided>
int32_t findPair(Context&, SbcInfo& candidate, Query& query)
{
    Find& find = static_cast<Find&>(query);
    nCollision::PairTriangles pair;
    if (!pair.read(candidate))
        return 0;
    const KxLineSegment& s = currentSegment(find);
    const KxVector3 n{pair.record[0]->mNormal[0], pair.record[0]->mNormal[1], pair.record[0]->mNormal[2]};
    const KxPlane plane{n.x, n.y, n.z, -n.dot(pair.corners[0].p0)};
    const float b = n.dot(find.mSegmentDir);
    if ((!kTwoSided && b > 0.0f) || std::fabs(b) < kFindParallel)
        return 0;
    const float t = -plane.calcDistance(s.p0) / b;
    if (t > find.mBest || t < 0.0f || t > 1.0f)
        return 0;
    const KxVector3 p = s.p0 + find.mSegmentDir * t;
    const int k = pair.holding(p);
    if (k < 0)
        return 0;
    pair.name(candidate, k);
    keep(find, candidate, p, plane, t);
    return 1;
}

int32_t findCell(Context& context, Query& query)
{
    Find& find = static_cast<Find&>(query);
    sCollision::cCellCorners cell;
    float distance = 0.0f;
    const KxLineSegment& s = currentSegment(find);
    if (!context.mpCandidate || !cell.read(*context.mpCandidate) || !cell.cross(s, &distance) ||
        find.mSegmentLength <= 0.0f)
        return 0;
    const float t = distance / find.mSegmentLength;
    if (t > find.mBest)
        return 0;
    const KxVector3 p = s.p0 + find.mSegmentUnit * distance;
    const KxVector3 n = cell.cell->mFlat ? KxVector3{0.0f, 1.0f, 0.0f} : cell.normal();
    const float d = cell.cell->mFlat ? -cell.corner[0].y : -n.dot(nCollision::toVector3(cell.corner[0]));
    SbcInfo& candidate = *context.mpCandidate;
    const KxTriangle first{nCollision::toVector3(cell.triangles[0][0]), nCollision::toVector3(cell.triangles[0][1]),
                           nCollision::toVector3(cell.triangles[0][2])};
    candidate.mCellTriangle = KxCollision::triangleRegion(first, p) == 0 ? 0 : 1;
    keep(find, candidate, p, {n.x, n.y, n.z, d}, t);
    return 1;
}

// A geometry of a geometry unit met by a segment: the first contact along
// it, at its fraction of the segment. It replaces a farther one, or at the
// start a shallower one.
int32_t findObjectOnSegment(Find& find, SbcInfo& candidate, const KxLineSegment& s)
{
    const KxGeometry* geometry = nCollision::unitGeometry(candidate);
    KxGeomLineSegment path;
    path.mLineSegment = s;
    KxContactInfo contact;
    if (!geometry || !path.sweep(*geometry, {}, &contact))
        return 0;
    const float length = (s.p1 - s.p0).length();
    const float t = length > 0.0f ? contact.travelled / length : 0.0f;
    if (!(find.mBest > t || (find.mBest <= 0.0f && find.mBestTime > contact.depth)))
        return 0;
    const KxVector3 n = -contact.normal;
    keep(find, candidate, contact.point, {n.x, n.y, n.z, -n.dot(contact.point)}, t);
    find.mDir = n;
    find.mBestTime = contact.depth;
    find.mbObjectHit = true;
    return 1;
}

int32_t findObject(Context&, SbcInfo& candidate, Query& query)
{
    return findObjectOnSegment(static_cast<Find&>(query), candidate, currentSegment(query));
}

// ---- Vertical-ray callbacks ----

// The ray in the body's frame (identity without a placement) becomes the
// current shape and the walk's shape.
int32_t enterMovingRay(Context& context, KxGeometry*, SbcInfo& candidate, Query& query)
{
    const KxRayY& world = context.mpRayY->mRayY;
    const KxMatrix44& m = *candidate.mpInvMatrix;
    context.mpRay->mRay = {m.transformPoint(world.getFrom()), m.transformVector({0.0f, world.dir, 0.0f})};
    query.mpCurrentShape = context.mpRay;
    return 0;
}

int32_t enterStaticRay(Context&, KxGeometry*, SbcInfo&, Query& query)
{
    query.mpCurrentShape = query.mpShape;
    return 0;
}

int32_t rayTriangle(Context& context, SbcInfo& candidate, Query& query)
{
    Find& find = static_cast<Find&>(query);
    const KxTriangle tri = nCollision::hitTriangle(candidate);
    if (nCollision::isDegenerateSkinTriangle(candidate, tri))
        return 0;
    const KxPlane plane = nCollision::trianglePlane(tri);
    const KxVector3 n = plane.getNormal();
    float t = 0.0f;
    KxVector3 p;
    KxVector3 dir;
    if (query.mpCurrentShape->getType() == uint32_t(KxGeomType::RAY_Y)) {
        const KxRayY& ray = context.mpRayY->mRayY;
        const float q = ray.dir * n.y;
        if (q > 0.0f || std::fabs(q) < kRayParallel)
            return 0;
        t = -plane.calcDistance(ray.getFrom()) / q;
        if (t < 0.0f)
            return 0;
        p = {ray.x, ray.y + t * ray.dir, ray.z};
        dir = {0.0f, ray.dir, 0.0f};
    } else {
        const KxRay& ray = context.mpRay->mRay;
        if (ray.dir.dot(n) > 0.0f || !KxCollision::intersectRayPlane(ray, plane, &t, nullptr, nullptr))
            return 0;
        p = ray.from + ray.dir * t;
        dir = ray.dir;
    }
    if (t > find.mBest || KxCollision::triangleRegion(tri, p) != 0)
        return 0;
    find.mSegmentUnit = dir.getNormalized();
    keep(find, candidate, p, plane, t);
    return 1;
}

// The ray as the segment it covers: its fraction counts as a triangle's.
int32_t rayObject(Context& context, SbcInfo& candidate, Query& query)
{
    KxLineSegment s;
    if (query.mpCurrentShape->getType() == uint32_t(KxGeomType::RAY_Y)) {
        const KxRayY& ray = context.mpRayY->mRayY;
        s = {ray.getFrom(), ray.getFrom() + KxVector3(0.0f, ray.dir, 0.0f)};
    } else {
        const KxRay& ray = context.mpRay->mRay;
        s = {ray.from, ray.from + ray.dir};
    }
    return findObjectOnSegment(static_cast<Find&>(query), candidate, s);
}

// Carries the best contact into the world, copies it into the result and
// answers the result code.
int32_t finishFind(sCollision& system, Find& find, TriangleInfo* result, const Param& param, bool unitBit)
{
    if (!find.mbHit)
        return 0;
    param.notifyHit(&find, &find.mInfo);
    KxVector3 p = find.mPos;
    KxVector3 n{find.mPlane.x, find.mPlane.y, find.mPlane.z};
    const KxVector3 dir = find.getHitNormal(find.mInfo);
    float w = find.mPlane.w;
    if (find.mInfo.mFlgMatrixValid) {
        const KxMatrix44& m = *find.mInfo.mpMatrix;
        p = m.transformPoint(p);
        n = m.transformVector(n);
        w = -n.dot(p);
    }
    if (result) {
        *result = find.mInfo;
        result->mPlane = {n.x, n.y, n.z, w};
        result->mPos = {p.x, p.y, p.z, 0.0f};
        result->mDir = {dir.x, dir.y, dir.z, 0.0f};
        result->mRate = find.mBest;
    }
    const int32_t code = system.resultCode(find.mInfo, n, param);
    return unitBit && find.mInfo.mpGeometryUnit ? code | 0x20 : code;
}

} // namespace

// ---- Cell frame ----

bool sCollision::cCellCorners::read(const SbcInfo& candidate)
{
    const auto* entry = sCollision::mpInstance->getHeightField(uint32_t(candidate.mHeightFieldNo));
    const rCollisionHeightField* field = entry ? entry->mpResource : nullptr;
    if (!field)
        return false;
    const uint32_t index = field->getCellIndex(candidate.mCellX, candidate.mCellZ);
    cell = field->getCell(index);
    return cell && field->getCellQuad(index, corner, triangles);
}

KxVector3 sCollision::cCellCorners::normal() const
{
    return {cell->mNormal0[0], cell->mNormal0[1], cell->mNormal0[2]};
}

bool sCollision::cCellCorners::cross(const KxLineSegment& s, float* distance) const
{
    const KxVector3 unit = (s.p1 - s.p0).getNormalized();
    if (cell->mFlat) {
        const KxPlane plane{0.0f, 1.0f, 0.0f, -corner[0].y};
        if (unit.y > 0.0f || !KxCollision::rayPlaneDistance(s, plane, distance, kMinLength))
            return false;
        const KxVector3 p = s.p0 + unit * *distance;
        return corner[0].x <= p.x && p.x <= corner[3].x && corner[0].z <= p.z && p.z <= corner[3].z;
    }
    if (!cell->mPlanar)
        return false;
    const sCollision::cCellFrame frame(corner, normal());
    if (unit.dot(frame.plane.getNormal()) > 0.0f ||
        !KxCollision::rayPlaneDistance(s, frame.plane, distance, kMinLength))
        return false;
    const KxVector3 q = s.p0 + unit * *distance - frame.p0;
    const float a = q.dot(frame.unit1), b = q.dot(frame.unit2);
    return 0.0f <= a && a <= frame.length1 && 0.0f <= b && b <= frame.length2;
}

sCollision::cCellFrame::cCellFrame(const KxVector4* corners, const KxVector3& normal)
    : p0(nCollision::toVector3(corners[0])), p1(nCollision::toVector3(corners[1])),
      p2(nCollision::toVector3(corners[2])),
      p3(nCollision::toVector3(corners[3])), plane{normal.x, normal.y, normal.z, -p0.dot(normal)}, e1(p2 - p0),
      e2(p1 - p0), length1(e1.length()), length2(e2.length()), unit1(length1 > 0.0f ? e1 * (1.0f / length1) : e1),
      unit2(length2 > 0.0f ? e2 * (1.0f / length2) : e2)
{}

// ---- Fronts ----

bool sCollision::checkCapsule(const KxCapsule& capsule, const Param& param)
{
    KxGeomCapsule world(capsule.p0, capsule.p1, capsule.r), local(capsule.p0, capsule.p1, capsule.r);
    KxGeomAABB traverse;
    boxAround(capsule.p0, capsule.p1, capsule.r, traverse.mAABB);
    cQueryCallbacks::Callbacks set;
    set.onTriangle = capsuleTriangle;
    set.onObject = checkObject;
    set.onEnterMovingBody = enterMovingCheck;
    set.onEnterStaticBody = enterStaticCheck;
    return runCheck(*this, world, local, traverse, set, param, false);
}

bool sCollision::checkSphere(const KxSphere& sphere, const Param& param)
{
    KxGeomSphere world(sphere), local(sphere);
    KxGeomAABB traverse;
    boxAround(sphere.getPos(), sphere.getPos(), sphere.r, traverse.mAABB);
    cQueryCallbacks::Callbacks set;
    set.onTriangle = sphereTriangle;
    set.onObject = checkObject;
    set.onEnterMovingBody = enterMovingCheck;
    set.onEnterStaticBody = enterStaticCheck;
    return runCheck(*this, world, local, traverse, set, param, true);
}

bool sCollision::checkLineSegment(const KxLineSegment& segment, const Param& param)
{
    KxGeomLineSegment world, local;
    world.mLineSegment = local.mLineSegment = segment;
    KxGeomAABB box;
    boxAround(segment.p0, segment.p1, kSegmentBoxMargin, box.mAABB);
    const bool shortSegment = (segment.p1 - segment.p0).lengthSq() < mLongSegmentSq;
    cQueryCallbacks::Callbacks set;
    set.onQuad = segmentPair;
    set.onTriangle = segmentTriangle;
    set.onObject = checkObject;
    set.onEnterMovingBody = enterMovingCheck;
    set.onEnterStaticBody = enterStaticCheck;
    set.onHeightField = segmentCell;
    return runCheck(*this, world, local, shortSegment ? static_cast<const KxGeometry&>(box) : world, set, param, false);
}

void sCollision::setFindCallbacks(cQueryCallbacks& context, const Param& param, bool twoSided)
{
    cQueryCallbacks::Callbacks& set = context.mCallbacks[0];
    set = {};
    const bool edges = param.mbParallelEdgeHits;
    set.onQuad = twoSided ? findPair<true> : findPair<false>;
    set.onTriangle = twoSided ? (edges ? findTriangle<true, true> : findTriangle<true, false>)
                              : (edges ? findTriangle<false, true> : findTriangle<false, false>);
    set.onEnterMovingBody = enterMovingFind;
    set.onEnterStaticBody = enterStaticFind;
    set.onObject = findObject;
    set.onHeightField = findCell;
    context.mCallbackIndex = 0;
    context.mpParam = &param;
}

int32_t sCollision::findSegmentQuery(const KxLineSegment& segment, bool, TriangleInfo* result, cQueryCallbacks& context,
                                     Traversal traversal)
{
    KxGeomLineSegment world, local;
    world.mLineSegment = local.mLineSegment = segment;
    Find find(&world, &local, result);
    context.mpQuery = &find;
    find.mpParam = context.mpParam;
    setFindDirection(find);
    KxGeomAABB box;
    boxAround(segment.p0, segment.p1, kSegmentBoxMargin, box.mAABB);
    const bool shortSegment = (segment.p1 - segment.p0).lengthSq() < mLongSegmentSq;
    (this->*traversal)(shortSegment ? static_cast<const KxGeometry*>(&box) : &world, context);
    return finishFind(*this, find, result, *context.mpParam, true);
}

int32_t sCollision::findLineSegment(const KxLineSegment& segment, bool twoSided, TriangleInfo* result,
                                    const Param& param)
{
    cQueryCallbacks context(this);
    setFindCallbacks(context, param, twoSided);
    return findSegmentQuery(segment, twoSided, result, context, &sCollision::queryAllHits);
}

int32_t sCollision::findLineSegmentCached(const KxLineSegment& segment, const cCandidateList* candidates, bool twoSided,
                                          TriangleInfo* result, const Param& param)
{
    cQueryCallbacks context(this);
    setFindCallbacks(context, param, twoSided);
    context.mpCandidateList = candidates;
    return findSegmentQuery(segment, twoSided, result, context, &sCollision::requeryCachedHits);
}

int32_t sCollision::findLineSegmentHint(const KxLineSegment& segment, const SbcInfo* previous, bool twoSided,
                                        TriangleInfo* result, const Param& param)
{
    cQueryCallbacks context(this);
    setFindCallbacks(context, param, twoSided);
    context.mpHint = previous;
    return findSegmentQuery(segment, twoSided, result, context, &sCollision::requeryCachedHit);
}

void sCollision::setRayYCallbacks(cQueryCallbacks& context, const Param& param)
{
    cQueryCallbacks::Callbacks& set = context.mCallbacks[0];
    set = {};
    set.onTriangle = rayTriangle;
    set.onObject = rayObject;
    set.onEnterMovingBody = enterMovingRay;
    set.onEnterStaticBody = enterStaticRay;
    context.mCallbackIndex = 0;
    context.mpParam = &param;
}

int32_t sCollision::findRayYQuery(const KxVector4& ray, TriangleInfo* result, cQueryCallbacks& context)
{
    KxGeomRayY world;
    world.mRayY = {ray.x, ray.y, ray.z, ray.w};
    KxGeomRay local;
    Find find(&world, &local, result);
    context.mbRayMode = 1;
    context.mpRayY = &world;
    context.mpRay = &local;
    context.mpQuery = &find;
    find.mpParam = context.mpParam;
    queryAllHits(nullptr, context);
    return finishFind(*this, find, result, *context.mpParam, false);
}

int32_t sCollision::findRayY(const KxVector4& ray, TriangleInfo* result, const Param& param)
{
    cQueryCallbacks context(this);
    setRayYCallbacks(context, param);
    return findRayYQuery(ray, result, context);
}

int32_t sCollision::resultCode(const SbcInfo& hit, const KxVector3& normal, const Param& param) const
{
    return int32_t(classifySurfaceByMask(uint16_t(param.mMoveFlags & 0xFFFF), normal, hit.getAttribute()));
}
