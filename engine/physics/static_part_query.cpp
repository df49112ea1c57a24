#include "engine/physics/static_part_query.h"

#include "engine/collision/cast_info.h"
#include "engine/collision/hit_triangle.h"
#include "engine/collision/query_callbacks.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_ray.h"
#include "engine/math/geometry/geom_ray_y.h"

namespace nPhysics {

namespace {

using Context = sCollision::cQueryCallbacks;
using SbcInfo = sCollision::SbcInfo;
using Query = sCollision::ScrCollisionInfo;

// The collision world's context of one walk with the static query it serves.
class WorldWalk : public Context {
public:
    WorldWalk(sCollision* owner, StaticQueryContext& query) : Context(owner), mStatic(query) {}

    StaticQueryContext& mStatic;
};

StaticQueryContext& staticOf(Context& context)
{
    return static_cast<WorldWalk&>(context).mStatic;
}

// The frame a record lies in: none for height-field cells, skinned
// triangles and unplaced bodies and units, whose corners are in the world.
StaticObject objectOf(const SbcInfo& hit)
{
    if (hit.mHeightFieldNo != -1 || hit.mbDynamic || !hit.mFlgMatrixValid)
        return {};
    return {hit.mpMatrix, hit.mpInvMatrix};
}

// The walk goes on in the frame just entered with the query's box (or its
// segment in line mode); a vertical ray's local ray is the query's own.
void writeWalkShape(KxGeometry* shape, const StaticQueryContext& query)
{
    if (!shape)
        return;
    if (shape->getType() == uint32_t(KxGeomType::AABB))
        static_cast<KxGeomAABB*>(shape)->mAABB = query.mQueryBox.mAABB;
    else if (shape->getType() == uint32_t(KxGeomType::LINE_SEGMENT))
        static_cast<KxGeomLineSegment*>(shape)->mLineSegment = query.mLineSegment.mLineSegment;
}

int32_t enterWorld(Context& context, KxGeometry* shape, SbcInfo&, Query&)
{
    StaticQueryContext& query = staticOf(context);
    query.mCallbacks.mpEnterUntransformed(query);
    writeWalkShape(shape, query);
    return 0;
}

int32_t enterPlaced(Context& context, KxGeometry* shape, SbcInfo& hit, Query& q)
{
    const StaticObject object = objectOf(hit);
    if (!object.mpToObject)
        return enterWorld(context, shape, hit, q);
    StaticQueryContext& query = staticOf(context);
    query.mCallbacks.mpEnterTransformed(query, object);
    writeWalkShape(shape, query);
    return 0;
}

int32_t testTriangle(Context& context, SbcInfo& hit, Query&)
{
    StaticQueryContext& query = staticOf(context);
    const KxTriangle t = nCollision::hitTriangle(hit);
    StaticPrimitive primitive;
    primitive.mVertices[0] = t.p0;
    primitive.mVertices[1] = t.p1;
    primitive.mVertices[2] = t.p2;
    return query.mCallbacks.mpTestPrimitive(query, hit, objectOf(hit), primitive);
}

int32_t testGeometry(Context& context, SbcInfo& hit, Query&)
{
    StaticQueryContext& query = staticOf(context);
    StaticPrimitive primitive;
    primitive.mbTriangle = false;
    primitive.mpGeometry = nCollision::unitGeometry(hit);
    return primitive.mpGeometry ? query.mCallbacks.mpTestPrimitive(query, hit, objectOf(hit), primitive) : 0;
}

} // namespace

int32_t traverseCollisionWorld(const sCollision* collision, const KxGeomAABB& queryBox, StaticQueryContext& context)
{
    const auto* param = reinterpret_cast<const sCollision::Param*>(context.mUserValue);
    StaticQueryInfo* query = context.mpQuery;
    if (!collision || !param || !query || !query->mpWorldShape)
        return 0;
    // The queries only read the world; the walk's stamps are per thread slot.
    WorldWalk walk(const_cast<sCollision*>(collision), context);
    Context::Callbacks& set = walk.mCallbacks[0];
    set.onTriangle = testTriangle;
    set.onObject = testGeometry;
    set.onEnterMovingBody = enterPlaced;
    set.onEnterStaticBody = enterWorld;
    walk.mpQuery = query;
    walk.mpParam = param;
    // Entering a frame rewrites the context's box: the walk keeps its own.
    const KxGeomAABB box(queryBox.mAABB.minpos, queryBox.mAABB.maxpos);
    const KxGeometry* shape = &box;
    if (context.mbLineMode && context.mpLine) {
        shape = context.mpLine;
        if (query->mpWorldShape->getType() == uint32_t(KxGeomType::RAY_Y)) {
            walk.mbRayMode = 1;
            walk.mpRayY = const_cast<KxGeomRayY*>(static_cast<const KxGeomRayY*>(query->mpWorldShape));
            walk.mpRay = &context.mLineRay;
            shape = query->mpWorldShape;
        }
    }
    return walk.mpOwner->queryAllHits(shape, walk);
}

bool forEachPartInShape(sCollision& collision, const KxGeometry& shape, const sCollision::Param& param,
                        void* userObject, StaticHitFunction hitFunction, uintptr_t userWord)
{
    return queryStaticWorld(&collision, shape, reinterpret_cast<uintptr_t>(&param), userObject, hitFunction, 0,
                            userWord, traverseCollisionWorld) != 0;
}

} // namespace nPhysics
