#include "engine/physics/static_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE_ABSTRACT(nPhysics::StaticQueryInfo, sCollision::ScrCollisionInfoOriginal, 0, 0)

namespace nPhysics {

namespace {

constexpr uint32_t kTypeSegment = static_cast<uint32_t>(KxGeomType::LINE_SEGMENT);
constexpr uint32_t kTypeSphere = static_cast<uint32_t>(KxGeomType::SPHERE);
constexpr uint32_t kTypeCapsule = static_cast<uint32_t>(KxGeomType::CAPSULE);
constexpr uint32_t kTypeAABB = static_cast<uint32_t>(KxGeomType::AABB);
constexpr uint32_t kTypeOBB = static_cast<uint32_t>(KxGeomType::OBB);
constexpr uint32_t kTypeRayY = static_cast<uint32_t>(KxGeomType::RAY_Y);

// Triangle rejection thresholds.
constexpr float kMinEdgeSq = FLT_EPSILON;
constexpr float kMaxEdgeCosine = 0.99999988f;
constexpr float kMinCrossSq = 0.0001f;

KxVector3 minOf(const KxVector3& a, const KxVector3& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

KxVector3 maxOf(const KxVector3& a, const KxVector3& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

KxAABB boundsOfPoints(const KxVector3* points, int count)
{
    KxAABB box{points[0], points[0]};
    for (int i = 1; i < count; ++i) {
        box.minpos = minOf(box.minpos, points[i]);
        box.maxpos = maxOf(box.maxpos, points[i]);
    }
    return box;
}

KxAABB grown(const KxAABB& box, float margin)
{
    const KxVector3 m{margin, margin, margin};
    return {box.minpos - m, box.maxpos + m};
}

KxAABB shapeBounds(const KxGeometry& shape)
{
    KxAABB box;
    shape.getAABB(&box.minpos, &box.maxpos);
    return box;
}

// The eight corners of a box through a transform, boxed again.
KxAABB transformedBounds(const KxAABB& box, const KxMatrix44& m)
{
    KxVector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const KxVector3 c{(i & 1) ? box.maxpos.x : box.minpos.x, (i & 2) ? box.maxpos.y : box.minpos.y,
                          (i & 4) ? box.maxpos.z : box.minpos.z};
        corners[i] = m.transformPoint(c);
    }
    return boundsOfPoints(corners, 8);
}

const KxRayY& rayYOf(const KxGeometry& shape)
{
    return static_cast<const KxGeomRayY&>(shape).mRayY;
}

// A geometry primitive of a transformed object against the world box.
bool testTransformedPrimitive(const KxAABB& box, const KxGeometry& primitive, const KxMatrix44& toWorld)
{
    switch (primitive.getType()) {
        case kTypeSphere: {
            const KxSphere& s = static_cast<const KxGeomSphere&>(primitive).mSphere;
            const KxVector3 c = toWorld.transformPoint(s.getPos());
            return KxCollision::testAABBSphere(box, KxSphere{c.x, c.y, c.z, s.r});
        }
        case kTypeCapsule: {
            const KxCapsule& c = static_cast<const KxGeomCapsule&>(primitive).mCapsule;
            return KxCollision::testAABBCapsule(box, {toWorld.transformPoint(c.p0), toWorld.transformPoint(c.p1), c.r});
        }
        case kTypeAABB: {
            const KxAABB& b = static_cast<const KxGeomAABB&>(primitive).mAABB;
            KxOBB obb{};
            for (int r = 0; r < 3; ++r) {
                obb.coord.setRow(r, KxVector4(toWorld.getRow(r).getVector3(), 0.0f));
            }
            obb.coord.setRow(3, KxVector4(toWorld.transformPoint((b.minpos + b.maxpos) * 0.5f), 1.0f));
            obb.extent = (b.maxpos - b.minpos) * 0.5f;
            return KxCollision::testAABBOBB(box, obb);
        }
        case kTypeOBB: {
            const KxOBB& o = static_cast<const KxGeomOBB&>(primitive).mOBB;
            KxOBB obb{};
            float extent[3] = {o.extent.x, o.extent.y, o.extent.z};
            for (int r = 0; r < 3; ++r) {
                const KxVector3 axis = toWorld.transformVector(o.coord.getRow(r).getVector3());
                const float length = axis.length();
                obb.coord.setRow(r, KxVector4(length > 0.0f ? axis * (1.0f / length) : axis, 0.0f));
                extent[r] *= length;
            }
            obb.coord.setRow(3, KxVector4(toWorld.transformPoint(o.coord.getRow(3).getVector3()), 1.0f));
            obb.extent = {extent[0], extent[1], extent[2]};
            return KxCollision::testAABBOBB(box, obb);
        }
        default:
            return false;
    }
}

int32_t reportHit(StaticQueryContext& context, sCollision::SbcInfo& hit, bool overlap)
{
    return overlap ? context.mpQuery->recordHit(&hit) : 0;
}

} // namespace

StaticQueryInfo::StaticQueryInfo(void* owner, StaticHitFunction function, uintptr_t valueA, uintptr_t valueB)
    : sCollision::ScrCollisionInfoOriginal(owner, function, valueA, valueB)
{}

StaticQueryInfo::~StaticQueryInfo()
{
    delete mpWorkingCopy;
}

int32_t StaticQueryInfo::recordHit(sCollision::SbcInfo* hit)
{
    ++mHitCount;
    return callHit(hit, 0);
}

KxGeometry* StaticQueryInfo::getWorkingCopy()
{
    if (!mpWorkingCopy && mpWorldShape) {
        mpWorkingCopy = KxGeometry::createByType(mpWorldShape->getType());
    }
    return mpWorkingCopy;
}

bool isDegenerateTriangle(const KxVector3& a, const KxVector3& b, const KxVector3& c)
{
    const KxVector3 ab = b - a;
    const KxVector3 bc = c - b;
    const KxVector3 ca = a - c;
    const float abSq = ab.lengthSq();
    const float bcSq = bc.lengthSq();
    if (abSq < kMinEdgeSq || bcSq < kMinEdgeSq || ca.lengthSq() < kMinEdgeSq) {
        return true;
    }
    if (std::fabs(ab.dot(bc)) >= kMaxEdgeCosine * std::sqrt(abSq * bcSq)) {
        return true;
    }
    return (c - a).cross(ab).lengthSq() < kMinCrossSq;
}

void setStaticQueryCallbacks(const sCollision* collision, const KxGeometry& shape, StaticQueryContext& context,
                             StaticQueryInfo& query, uintptr_t userValue)
{
    context.mpCollision = collision;
    context.mpQuery = &query;
    context.mUserValue = userValue;
    context.mState = 0;
    query.mUserValue = userValue;
    const bool box = shape.getType() == kTypeAABB;
    context.mCallbacks.mpTestPrimitive = box ? testPrimitiveAgainstBox : testPrimitiveAgainstShape;
    context.mCallbacks.mpEnterTransformed = box ? enterObjectForBox : enterObjectForShape;
    context.mCallbacks.mpEnterUntransformed = enterObjectUntransformed;
}

int32_t runStaticQuery(const sCollision* collision, const KxGeometry& shape, StaticQueryContext& context,
                       StaticQueryInfo& query, uintptr_t, StaticTraversal traversal, bool withDirection)
{
    context.mQueryBox.setMargin(kStaticShapeMargin);
    query.mpWorldShape = &shape;
    query.mpShapeInUse = &shape;
    context.mbLineMode = false;
    context.mpLine = nullptr;
    KxAABB box;
    if (shape.getType() == kTypeSegment) {
        const KxLineSegment& s = static_cast<const KxGeomLineSegment&>(shape).mLineSegment;
        const KxVector3 along = s.p1 - s.p0;
        box = grown(boundsOfPoints(&s.p0, 2), kStaticQueryMargin);
        context.mWorldBox = boundsOfPoints(&s.p0, 2);
        if (along.lengthSq() >= collision->mLongSegmentSq) {
            context.mbLineMode = true;
            context.mLineSegment.mLineSegment = s;
            context.mpLine = &context.mLineSegment;
        }
        if (withDirection) {
            query.mDirection = along.getNormalized();
            query.mbHasDirection = true;
        }
    } else if (shape.getType() == kTypeRayY) {
        const KxRayY& r = rayYOf(shape);
        context.mLineRay.mRay = {r.getFrom(), {0.0f, r.dir, 0.0f}};
        context.mbLineMode = true;
        context.mpLine = &context.mLineRay;
        const KxVector3 ends[2] = {r.getFrom(), r.getFrom() + KxVector3(0.0f, r.dir, 0.0f)};
        context.mWorldBox = boundsOfPoints(ends, 2);
        box = grown(context.mWorldBox, kStaticQueryMargin);
        if (withDirection) {
            query.mDirection = {0.0f, r.dir, 0.0f};
            query.mbHasDirection = true;
        }
    } else {
        query.getWorkingCopy();
        box = shapeBounds(shape);
        if (withDirection) {
            const KxVector3 motion = query.mMotion;
            query.mDirection = motion.length() < FLT_EPSILON ? motion : motion * (1.0f / motion.length());
            query.mbHasDirection = true;
            box = {minOf(box.minpos, box.minpos + motion), maxOf(box.maxpos, box.maxpos + motion)};
        }
        context.mWorldBox = box;
        box = grown(box, kStaticQueryMargin);
    }
    context.mQueryBox.mAABB = box;
    return traversal(collision, context.mQueryBox, context);
}

int32_t queryStaticWorld(const sCollision* collision, const KxGeometry& shape, uintptr_t userValue, void* hitOwner,
                         StaticHitFunction hitFunction, uintptr_t valueA, uintptr_t valueB, StaticTraversal traversal)
{
    StaticQueryInfo query(hitOwner, hitFunction, valueA, valueB);
    StaticQueryContext context;
    setStaticQueryCallbacks(collision, shape, context, query, userValue);
    return runStaticQuery(collision, shape, context, query, userValue, traversal, false);
}

int32_t testPrimitiveAgainstBox(StaticQueryContext& context, sCollision::SbcInfo& hit, const StaticObject& object,
                                const StaticPrimitive& primitive)
{
    if (primitive.mbTriangle) {
        const KxVector3* v = primitive.mVertices;
        if (hit.isSbcHit() && isDegenerateTriangle(v[0], v[1], v[2])) {
            return 0;
        }
        return reportHit(context, hit,
                         KxCollision::testTriangleAABB(KxTriangle{v[0], v[1], v[2]}, context.mQueryBox.mAABB));
    }
    if (!primitive.mpGeometry) {
        return 0;
    }
    if (object.mpToWorld) {
        return reportHit(context, hit,
                         testTransformedPrimitive(context.mWorldBox, *primitive.mpGeometry, *object.mpToWorld));
    }
    return reportHit(context, hit, context.mpQuery->mpShapeInUse->test(*primitive.mpGeometry));
}

int32_t testPrimitiveAgainstShape(StaticQueryContext& context, sCollision::SbcInfo& hit, const StaticObject&,
                                  const StaticPrimitive& primitive)
{
    const KxGeometry* shape = context.mpQuery->mpShapeInUse;
    if (primitive.mbTriangle) {
        const KxVector3* v = primitive.mVertices;
        if (hit.isSbcHit() && isDegenerateTriangle(v[0], v[1], v[2])) {
            return 0;
        }
        return reportHit(context, hit, shape->testTriangle(KxTriangle{v[0], v[1], v[2]}));
    }
    return reportHit(context, hit, primitive.mpGeometry && shape->test(*primitive.mpGeometry));
}

void enterObjectForBox(StaticQueryContext& context, const StaticObject& object)
{
    if (object.mpToObject) {
        context.mQueryBox.mAABB = transformedBounds(context.mWorldBox, *object.mpToObject);
    }
    context.mpQuery->mpShapeInUse = context.mpQuery->mpWorldShape;
    context.mpQuery->notifyObjectEntered();
}

void enterObjectForShape(StaticQueryContext& context, const StaticObject& object)
{
    StaticQueryInfo& query = *context.mpQuery;
    query.notifyObjectEntered();
    if (!object.mpToObject) {
        return;
    }
    const KxMatrix44& m = *object.mpToObject;
    const KxGeometry& world = *query.mpWorldShape;
    if (world.getType() == kTypeSegment) {
        const KxLineSegment& s = static_cast<const KxGeomLineSegment&>(world).mLineSegment;
        const KxLineSegment moved{m.transformPoint(s.p0), m.transformPoint(s.p1)};
        if (context.mbLineMode) {
            context.mLineSegment.mLineSegment = moved;
            context.mpLine = &context.mLineSegment;
        } else {
            context.mQueryBox.mAABB = boundsOfPoints(&moved.p0, 2);
        }
        if (KxGeometry* copy = query.getWorkingCopy()) {
            static_cast<KxGeomLineSegment*>(copy)->mLineSegment = moved;
            query.mpShapeInUse = copy;
        }
    } else if (world.getType() == kTypeRayY) {
        const KxRayY& r = rayYOf(world);
        context.mLineRay.mRay = {m.transformPoint(r.getFrom()), m.getRow(1).getVector3() * r.dir};
        context.mpLine = &context.mLineRay;
        query.mpShapeInUse = &context.mLineRay;
    } else if (KxGeometry* copy = query.getWorkingCopy()) {
        copy->transform(world, m);
        context.mQueryBox.mAABB = shapeBounds(*copy);
        query.mpShapeInUse = copy;
    }
}

void enterObjectUntransformed(StaticQueryContext& context)
{
    StaticQueryInfo& query = *context.mpQuery;
    query.notifyObjectEntered();
    query.mpShapeInUse = query.mpWorldShape;
    if (context.mbLineMode) {
        context.mpLine = query.mpWorldShape->getType() == kTypeRayY ? query.mpWorldShape : &context.mLineSegment;
    } else {
        context.mQueryBox.mAABB = shapeBounds(*query.mpWorldShape);
    }
}

} // namespace nPhysics
